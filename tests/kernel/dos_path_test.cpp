/*
 * dos_path_test.cpp: DOS paths to host paths and back, and the current
 * drive and directory.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

struct PathCase {
    const char *dos;
    const char *host;      /* below the prefix, nullptr: mapping fails */
};

TEST_F(KernelTest, DosPathsMapToHostPaths)
{
    /* Existing entries in mixed case, two that differ only in case. */
    make_dir(drive_c + "/Apps");
    make_dir(drive_c + "/Apps/Tool");
    write_host(drive_c + "/Apps/Tool/ReadMe.Txt", "x");
    make_dir(drive_c + "/dup");
    make_dir(drive_c + "/DUP");
    make_dir(drive_c + "/Dup");

    const PathCase cases[] = {
        {"C:\\", "/dosdevices/c:"},
        {"C:", "/dosdevices/c:"},
        {"c:\\windows", "/dosdevices/c:/windows"},
        {"C:\\WINDOWS\\SYSTEM", "/dosdevices/c:/windows/system"},
        {"C:\\APPS\\TOOL\\README.TXT", "/dosdevices/c:/Apps/Tool/ReadMe.Txt"},
        {"C:\\apps\\tool\\readme.txt", "/dosdevices/c:/Apps/Tool/ReadMe.Txt"},
        /* exact match wins over other spellings, otherwise the smallest name */
        {"C:\\DUP", "/dosdevices/c:/DUP"},
        {"C:\\dup", "/dosdevices/c:/dup"},
        {"C:\\dUp", "/dosdevices/c:/DUP"},
        /* new components are used as written, also below a new one */
        {"C:\\APPS\\NewDir\\File.Dat", "/dosdevices/c:/Apps/NewDir/File.Dat"},
        {"C:\\Missing\\apps", "/dosdevices/c:/Missing/apps"},
        /* "." and ".." lexically, never above the drive root */
        {"C:\\APPS\\.\\TOOL\\..\\X", "/dosdevices/c:/Apps/X"},
        {"C:\\..\\..\\WINDOWS", "/dosdevices/c:/windows"},
        {"C:\\APPS\\..\\..\\..\\etc", "/dosdevices/c:/etc"},
        {"C:\\WINDOWS\\", "/dosdevices/c:/windows"},
        {"C:\\\\WINDOWS", "/dosdevices/c:/windows"},
        /* trailing dots and spaces are not part of a DOS name */
        {"C:\\WINDOWS.\\TEMP ", "/dosdevices/c:/windows/temp"},
        /* no drive: the current drive; no backslash: the current directory (C:\) */
        {"\\WINDOWS", "/dosdevices/c:/windows"},
        {"WINDOWS\\SYSTEM", "/dosdevices/c:/windows/system"},
        {"C:WINDOWS", "/dosdevices/c:/windows"},
        {"Z:\\tmp", "/dosdevices/z:/tmp"},
        /* invalid: unmapped drive, no drive letter, forward slash, dot names */
        {"D:\\X", nullptr},
        {"1:\\X", nullptr},
        {"C:\\a/b", nullptr},
        {"C:\\..\\..\\x/..\\y", nullptr},
        {"C:\\...\\X", nullptr},
        {"", nullptr},
    };
    for (const PathCase &c : cases) {
        std::string host;
        bool ok = w16_dos_to_host(c.dos, host);
        if (!c.host) {
            EXPECT_FALSE(ok) << c.dos << " -> " << host;
        } else {
            EXPECT_TRUE(ok) << c.dos;
            EXPECT_EQ(host, prefix + c.host) << c.dos;
        }
    }
    std::string host;
    EXPECT_FALSE(w16_dos_to_host(nullptr, host));
}

TEST_F(KernelTest, NewNamesMustBeNamesDosCouldCreate)
{
    /* Host entries that exist keep their names, whatever DOS thinks of them. */
    make_dir(drive_c + "/disk 1: tools");
    write_host(drive_c + "/lpt2", "a host file");
    struct Case {
        const char *dos;
        bool maps;
    } cases[] = {
        {"C:\\A:B", false}, {"C:\\X*.TXT", false}, {"C:\\WHAT?", false}, {"C:\\\"Q\"", false},
        {"C:\\<A>", false}, {"C:\\A|B", false}, {"C:\\TAB\tX", false}, {"C:\\NEW\\A*B\\C", false},
        /* device names, in any case and with any extension, also as a directory */
        {"C:\\NUL", false}, {"C:\\nul.txt", false}, {"C:\\Con", false}, {"C:\\AUX.", false},
        {"C:\\PRN.X.Y", false}, {"C:\\COM1", false}, {"C:\\COM4.DAT", false}, {"C:\\LPT1", false},
        {"C:\\LPT3", false}, {"C:\\NUL\\X.TXT", false},
        /* names that only look like one */
        {"C:\\COM5", true}, {"C:\\LPT4", true}, {"C:\\NULL", true}, {"C:\\CONFIG.SYS", true},
        {"C:\\AUXFILE", true}, {"C:\\A+B;C=D", true}, {"C:\\COM1X", true},
        /* existing entries */
        {"C:\\DISK 1: TOOLS\\SETUP.EXE", true}, {"C:\\LPT2", true},
    };
    for (const Case &c : cases) {
        std::string host;
        EXPECT_EQ(w16_dos_to_host(c.dos, host), c.maps) << c.dos << " -> " << host;
    }
    EXPECT_EQ(read_host(drive_c + "/lpt2"), "a host file");

    /* The DOS services answer "path not found" for them, not "invalid drive". */
    EXPECT_EQ(_dos_mkdir("C:\\NUL"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(_dos_mkdir("C:\\A?B"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(_lcreat("C:\\COM2.TXT", 0), HFILE_ERROR);
    EXPECT_EQ(_dos_mkdir("Q:\\X"), DOSERR_INVALID_DRIVE);
    std::vector<std::string> made = entries(drive_c);
    EXPECT_EQ(made.size(), 3u) << "WINDOWS, the two host entries and nothing else";
}

TEST_F(KernelTest, FullDosPathsResolveDriveAndDots)
{
    const PathCase cases[] = {
        {"c:\\a\\..\\b", "c:\\b"},   /* the drive letter is folded */
        {"\\X\\Y", "C:\\X\\Y"},
        {"X.TXT", "C:\\X.TXT"},
        {"D:", "D:\\"},
        {"D:\\..", "D:\\"},
    };
    for (const PathCase &c : cases) {
        std::string full;
        ASSERT_TRUE(w16_dos_full_path(c.dos, full)) << c.dos;
        std::string expected = c.host;
        expected[0] = (char)toupper(expected[0]);
        EXPECT_EQ(full, expected) << c.dos;
    }
}

TEST_F(KernelTest, AddedDriveLinksMapAndLongestLinkWinsBackwards)
{
    std::string media = root + "/media";
    make_dir(media);
    make_dir(media + "/disk1");
    ASSERT_EQ(symlink(media.c_str(), (prefix + "/dosdevices/a:").c_str()), 0);
    ASSERT_EQ(symlink((media + "/disk1").c_str(), (prefix + "/dosdevices/d:").c_str()), 0);

    std::string host;
    ASSERT_TRUE(w16_dos_to_host("a:\\DISK1\\SETUP.EXE", host));
    EXPECT_EQ(host, prefix + "/dosdevices/a:/disk1/SETUP.EXE");

    /* The program file's path comes back through the longest link. */
    EXPECT_EQ(w16_host_to_dos(media + "/disk1/setup.exe"), "D:\\setup.exe");
    EXPECT_EQ(w16_host_to_dos(media + "/other/setup.exe"), "A:\\other\\setup.exe");
    /* The Windows directories keep their DOS names whatever the host calls
     * them; other names are the host's. */
    EXPECT_EQ(w16_host_to_dos(drive_c + "/windows/temp"), "C:\\WINDOWS\\TEMP");
    EXPECT_EQ(w16_host_to_dos(drive_c + "/windows/system/Lib.Dll"), "C:\\WINDOWS\\SYSTEM\\Lib.Dll");
    EXPECT_EQ(w16_host_to_dos(drive_c + "/windows/Sub"), "C:\\WINDOWS\\Sub");
    EXPECT_EQ(w16_host_to_dos(drive_c + "/windowsx/y"), "C:\\windowsx\\y");
    EXPECT_EQ(w16_host_to_dos(drive_c), "C:\\");
    EXPECT_EQ(w16_host_to_dos("/usr/bin/../lib"), "Z:\\usr\\lib");
    EXPECT_EQ(w16_host_to_dos("/"), "Z:\\");

    /* Without the z: link, Z: is still the fallback. */
    ASSERT_EQ(unlink((prefix + "/dosdevices/z:").c_str()), 0);
    EXPECT_EQ(w16_host_to_dos("/usr/lib"), "Z:\\usr\\lib");
}

TEST_F(KernelTest, PrefixIsCreatedAndUserLinksSurvive)
{
    EXPECT_TRUE(host_exists(drive_c + "/windows/system"));
    EXPECT_TRUE(host_exists(drive_c + "/windows/temp"));
    char target[256] = {};
    ASSERT_GT(readlink((prefix + "/dosdevices/c:").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../drive_c");

    /* A user's own c: link is left alone on the next start. */
    std::string elsewhere = root + "/elsewhere";
    make_dir(elsewhere);
    ASSERT_EQ(unlink((prefix + "/dosdevices/c:").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (prefix + "/dosdevices/c:").c_str()), 0);
    w16_kernel_reset();
    w16_prefix();
    std::string host;
    ASSERT_TRUE(w16_dos_to_host("C:\\X", host));
    EXPECT_EQ(w16_host_to_dos(elsewhere + "/X"), "C:\\X");
}

TEST_F(KernelTest, CurrentDirectoryIsTheProgramFilesDirectory)
{
    EXPECT_EQ(w16_current_dir(), "C:\\");
    make_dir(drive_c + "/Setup");
    write_host(drive_c + "/Setup/INSTALL.EXE", "MZ");
    w16_set_module_path((drive_c + "/Setup/INSTALL.EXE").c_str());
    EXPECT_EQ(w16_current_dir(), "C:\\Setup");

    std::string host;
    ASSERT_TRUE(w16_dos_to_host("DATA.TXT", host));
    EXPECT_EQ(host, prefix + "/dosdevices/c:/Setup/DATA.TXT");
    ASSERT_TRUE(w16_dos_to_host("..\\X", host));
    EXPECT_EQ(host, prefix + "/dosdevices/c:/X");

    char name[256];
    int n = GetModuleFileName(W16_PROGRAM_INSTANCE, name, sizeof name);
    EXPECT_STREQ(name, "C:\\Setup\\INSTALL.EXE");
    EXPECT_EQ(n, (int)strlen(name));
    /* A short buffer gets a truncated, terminated name. */
    EXPECT_EQ(GetModuleFileName(W16_PROGRAM_INSTANCE, name, 5), 4);
    EXPECT_STREQ(name, "C:\\S");

    EXPECT_TRUE(w16_set_current_dir("C:\\WINDOWS"));
    EXPECT_FALSE(w16_set_current_dir("C:\\NOWHERE"));
    EXPECT_EQ(w16_current_dir(), "C:\\WINDOWS");
}

TEST_F(KernelTest, NoDosPathLeavesItsDriveByName)
{
    /* Many short paths built from the characters that matter: whatever maps
     * stays below its drive's link, with no "." or ".." left in it. */
    const char alphabet[] = {'\\', '\\', '.', '.', '/', 'a', 'B', ':', 'C', 'Z', ' '};
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; i++) {
        char path[16];
        seed = seed * 1103515245u + 12345u;
        int length = (int)((seed >> 16) % 15);
        for (int k = 0; k < length; k++) {
            seed = seed * 1103515245u + 12345u;
            path[k] = alphabet[(seed >> 16) % sizeof alphabet];
        }
        path[length] = '\0';
        std::string host;
        if (!w16_dos_to_host(path, host))
            continue;
        std::string below = host.substr(prefix.size());
        ASSERT_TRUE(below.rfind("/dosdevices/c:", 0) == 0 || below.rfind("/dosdevices/z:", 0) == 0) << path;
        std::string rest = below.substr(14);
        EXPECT_TRUE(rest.empty() || rest[0] == '/') << path;
        EXPECT_EQ((rest + "/").find("/../"), std::string::npos) << path << " -> " << host;
        EXPECT_EQ((rest + "/").find("/./"), std::string::npos) << path << " -> " << host;
        EXPECT_EQ(rest.find("//"), std::string::npos) << path << " -> " << host;
    }
}

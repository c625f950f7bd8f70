/*
 * libraries_programs_test.cpp: LoadLibrary, GetProcAddress and FreeLibrary
 * on a small host library, WinExec of a small host program, and the trace
 * lines of both.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

#include <chrono>
#include <thread>

/* The test program exports the kernel's C names for the library to call. */
static const void *volatile keep_exports = &w16_dll_exports;

class KernelCallTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        (void)keep_exports;
    }

    static void copy_host(const std::string &from, const std::string &to, mode_t mode)
    {
        write_host(to, read_host(from));
        chmod(to.c_str(), mode);
    }

    /* Waits for a started program's output file (it appears whole). */
    static std::string wait_for(const std::string &path)
    {
        for (int i = 0; i < 5000 && !host_exists(path); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return read_host(path);
    }
};

typedef int16_t (*AnswerFunction)(void *);
typedef int16_t (*WriteFunction)(int16_t);

template <typename F> static F function_cast(FARPROC p) { return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(p)); }

TEST_F(KernelCallTest, LibraryLoadsCallsBackAndFrees)
{
    copy_host(KERNEL_TEST_DLL, drive_c + "/windows/system/TESTLIB.DLL", 0644);
    HINSTANCE lib = LoadLibrary("testlib.dll");  /* found in the system directory */
    ASSERT_GE(lib, 32);
    AnswerFunction answer = function_cast<AnswerFunction>(GetProcAddress(lib, "TestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(nullptr), 42);
    EXPECT_EQ(GetProcAddress(lib, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCE(1)), nullptr);

    /* The library writes through the program's own file handle. */
    HFILE log = _lcreat("C:\\LOG.TXT", 0);
    WriteFunction write = function_cast<WriteFunction>(GetProcAddress(lib, "TestWrite"));
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write(log), 8);
    _lclose(log);
    EXPECT_EQ(read_host(drive_c + "/LOG.TXT"), "from dll");

    /* A second load counts; the path through another name is the same library. */
    HINSTANCE again = LoadLibrary("C:\\WINDOWS\\SYSTEM\\TESTLIB");
    EXPECT_EQ(again, lib);
    char name[128];
    GetModuleFileName(lib, name, sizeof name);
    EXPECT_STREQ(name, "C:\\WINDOWS\\SYSTEM\\TESTLIB.DLL");
    FreeLibrary(again);
    EXPECT_NE(GetProcAddress(lib, "TestAnswer"), nullptr);
    FreeLibrary(lib);
    EXPECT_EQ(GetProcAddress(lib, "TestAnswer"), nullptr);

    std::string trace = trace_since_start();
    EXPECT_NE(trace.find("loadlibrary path=\"testlib.dll\" result=" + std::to_string(lib) + "\n"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("getprocaddress library=" + std::to_string(lib) + " name=\"TestAnswer\" result=found\n"),
              std::string::npos);
    EXPECT_NE(trace.find("name=\"NoSuchFunction\" result=null\n"), std::string::npos);
    EXPECT_NE(trace.find("freelibrary library=" + std::to_string(lib) + " uses=0\n"), std::string::npos);
}

TEST_F(KernelCallTest, LibraryFailuresGiveWindowsCodes)
{
    write_host(drive_c + "/windows/NOTALIB.DLL", "MZ this is no ELF file");
    struct { const char *path; HINSTANCE expected; } cases[] = {
        {"CTL3D.DLL", 2}, {"C:\\NOWHERE\\X.DLL", 2}, {"", 2}, {"Q:\\X.DLL", 2}, {"NOTALIB.DLL", 11},
    };
    for (auto &c : cases)
        EXPECT_EQ(LoadLibrary(c.path), c.expected) << c.path;
    EXPECT_EQ(GetProcAddress(5, "TestAnswer"), nullptr);
    FreeLibrary(77);  /* not loaded: nothing happens */
}

TEST_F(KernelCallTest, TheProgramsOwnLibrariesComeOnlyFromTheWindowsAndSystemDirectories)
{
    /* The program file in C:\\DOWNLOAD, its current directory; a library of
     * the same name there, in the current directory and on PATH. */
    make_dir(drive_c + "/DOWNLOAD");
    write_host(drive_c + "/DOWNLOAD/SETUP.EXE", "stub");
    w16_set_module_path((drive_c + "/DOWNLOAD/SETUP.EXE").c_str());
    std::string bin = root + "/bin";
    make_dir(bin);
    copy_host(KERNEL_TEST_DLL, drive_c + "/DOWNLOAD/PLANTED.DLL", 0644);
    copy_host(KERNEL_TEST_DLL, bin + "/PLANTED.DLL", 0644);
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    HINSTANCE planted = w16_load_system_library("PLANTED.DLL");
    HINSTANCE named = LoadLibrary("PLANTED.DLL");   /* a script's DLL: the whole search */
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(planted, 2);
    EXPECT_GE(named, 32);
    FreeLibrary(named);
    EXPECT_EQ(w16_load_system_library("C:\\DOWNLOAD\\PLANTED.DLL"), 2) << "a bare name only";

    const struct {
        const char *host_dir, *dos_path;
    } places[] = {{"/windows", "C:\\WINDOWS\\OWN.DLL"}, {"/windows/system", "C:\\WINDOWS\\SYSTEM\\OWN.DLL"}};
    for (const auto &place : places) {
        copy_host(KERNEL_TEST_DLL, drive_c + place.host_dir + "/OWN.DLL", 0644);
        HINSTANCE own = w16_load_system_library("own");
        EXPECT_GE(own, 32) << place.dos_path;
        char name[128] = "";
        GetModuleFileName(own, name, sizeof name);
        EXPECT_STREQ(name, place.dos_path);
        FreeLibrary(own);
        unlink((drive_c + place.host_dir + "/OWN.DLL").c_str());
    }
    std::string trace = trace_since_start();
    EXPECT_NE(trace.find("loadlibrary path=\"PLANTED.DLL\" result=2 search=system\n"), std::string::npos) << trace;
}

/* In a prefix the run has just made, the search of the Windows and system
 * directories knows what they hold without reading them: a stand-in is
 * still found there, and once the run has mapped a DOS path (as every
 * write, start or look at a directory does), a library another process put
 * there since is found as in any prefix. */
TEST_F(KernelCallTest, ASearchInAWindowsDirectoryJustMadeFindsWhatIsThere)
{
    ASSERT_TRUE(w16_windows_dir_as_made()) << "the fixture's prefix is new";
    EXPECT_EQ(w16_load_system_library("CTL3D.DLL"), 2);
    HINSTANCE standin = w16_load_system_library("NOTEPAD.EXE");
    EXPECT_NE(standin, 2) << "the stand-in is there (a script, so no library)";

    copy_host(KERNEL_TEST_DLL, drive_c + "/windows/system/LATER.DLL", 0644);
    UINT attributes = 0;
    EXPECT_EQ(_dos_getfileattr("C:\\WINDOWS\\SYSTEM\\LATER.DLL", &attributes), 0);
    EXPECT_FALSE(w16_windows_dir_as_made());
    HINSTANCE later = w16_load_system_library("LATER.DLL");
    EXPECT_GE(later, 32);
    FreeLibrary(later);
}

TEST_F(KernelCallTest, WinExecStartsHostProgramsWithTheirArguments)
{
    make_dir(drive_c + "/APPS");
    copy_host(KERNEL_TEST_CHILD, drive_c + "/APPS/CHILD.EXE", 0755);
    ASSERT_TRUE(w16_set_current_dir("C:\\APPS"));
    std::string out = root + "/out1";
    std::string command = "  child.exe " + out + "   one\ttwo  ";
    EXPECT_EQ(WinExec(command.c_str(), SW_SHOWNORMAL), 33u);
    EXPECT_EQ(wait_for(out), "one\ntwo\ncwd=" + drive_c + "/APPS\n");

    /* Found in the Windows directory, with .EXE added to a bare name. */
    copy_host(KERNEL_TEST_CHILD, drive_c + "/windows/WINCHILD.EXE", 0755);
    out = root + "/out2";
    EXPECT_EQ(WinExec(("WINCHILD " + out + " x").c_str(), SW_SHOWMAXIMIZED), 33u);
    EXPECT_EQ(wait_for(out).substr(0, 2), "x\n");

    /* Full DOS paths among the arguments reach the program as host paths;
     * other words, unmapped drives and relative names stay as written. */
    write_host(drive_c + "/APPS/ReadMe.Txt", "read me");
    out = root + "/out5";
    EXPECT_EQ(WinExec(("CHILD " + out + " C:\\APPS\\README.TXT q:\\X README.TXT /S C:NAME").c_str(), 1), 33u);
    EXPECT_EQ(wait_for(out), prefix + "/dosdevices/c:/APPS/ReadMe.Txt\nq:\\X\nREADME.TXT\n/S\nC:NAME\ncwd=" +
                                 drive_c + "/APPS\n");

    /* Found on the host's PATH. */
    std::string bin = root + "/bin";
    make_dir(bin);
    copy_host(KERNEL_TEST_CHILD, bin + "/pathchild", 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    out = root + "/out3";
    EXPECT_EQ(WinExec(("PATHCHILD " + out).c_str(), SW_SHOWNORMAL), 33u);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_NE(wait_for(out).find("cwd="), std::string::npos);

    /* A script with #! runs too, without a shell in between for its words. */
    write_host(drive_c + "/APPS/RUN.BAT", "#!/bin/sh\necho \"$1\" > \"$2\"\n");
    chmod((drive_c + "/APPS/RUN.BAT").c_str(), 0755);
    out = root + "/out4";
    EXPECT_EQ(WinExec(("C:\\APPS\\RUN.BAT $HOME;ls " + out).c_str(), SW_SHOWNORMAL), 33u);
    for (int i = 0; i < 5000 && read_host(out).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(read_host(out), "$HOME;ls\n");

    std::string trace = trace_since_start();
    EXPECT_NE(trace.find("winexec cmd=\"WINCHILD " + root + "/out2 x\" show=3 result=33\n"), std::string::npos)
        << trace;
}

TEST_F(KernelCallTest, WinExecFailuresGiveWindowsCodes)
{
    write_host(drive_c + "/windows/TEXT.EXE", "just text");
    chmod((drive_c + "/windows/TEXT.EXE").c_str(), 0755);
    write_host(drive_c + "/windows/NOEXEC.EXE", "#!/bin/sh\n");
    chmod((drive_c + "/windows/NOEXEC.EXE").c_str(), 0644);
    struct { const char *command; UINT expected; } cases[] = {
        {"", 2}, {"   ", 2}, {"NOSUCHPROGRAM.EXE arg", 2}, {"C:\\NOWHERE\\X.EXE", 2},
        {"TEXT.EXE", 11}, {"NOEXEC", 5}, {"C:\\WINDOWS", 2},
    };
    for (auto &c : cases)
        EXPECT_EQ(WinExec(c.command, SW_SHOWNORMAL), c.expected) << c.command;
    EXPECT_NE(trace_since_start().find("winexec cmd=\"NOSUCHPROGRAM.EXE arg\" show=1 result=2\n"), std::string::npos);
}

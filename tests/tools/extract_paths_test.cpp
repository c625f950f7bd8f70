/*
 * extract_paths_test.cpp: member names to places below the output
 * directory, the include and exclude patterns, and SHA-256.
 */
#include <gtest/gtest.h>

#include "tools/common/sha256.h"
#include "tools/list/extract_paths.h"
#include "tools/list/name_patterns.h"

namespace {

TEST(ExtractPaths, DosPathsLandAtTheirDriveOrAreRefused)
{
    const struct {
        const char *path;
        const char *place;   /* nullptr: refused */
    } cases[] = {
        {"C:\\WINDOWS\\SYSTEM\\X.DLL", "C/WINDOWS/SYSTEM/X.DLL"},
        {"c:\\apps\\tool.exe", "C/apps/tool.exe"},
        {"X.TXT", "Z/HOME/U/X.TXT"},                 /* the current directory */
        {"..\\X.TXT", "Z/HOME/X.TXT"},
        {"Z:\\HOME\\U\\X.TXT", "Z/HOME/U/X.TXT"},
        {"Z:X.TXT", nullptr},                        /* a drive without a directory */
        {"D:X.TXT", nullptr},
        {"\\X.TXT", "Z/X.TXT"},
        {"C:\\A\\.\\B\\\\..\\C.TXT", "C/A/C.TXT"},
        {"C:\\README.\\NOTES. ", "C/README/NOTES"},  /* trailing dots and blanks go */
        {"C:\\A:B\\C", nullptr},                     /* names DOS cannot create */
        {"C:\\CON", nullptr},
        {"C:\\APP\\nul.txt", nullptr},
        {"C:\\COM1", nullptr},
        {"C:\\AUX\\X.TXT", nullptr},
        {"C:\\A*B", nullptr},
        {"C:\\A?B", nullptr},
        {"C:\\A|B", nullptr},
        {"C:\\A\x01B", nullptr},
        {"C:\\A\nB", nullptr},
        {"C:\\CONFIG\\COM5.TXT", "C/CONFIG/COM5.TXT"},  /* no device */
        {"C:\\..\\X", nullptr},
        {"..\\..\\..\\X", nullptr},
        {"\\..\\X", nullptr},
        {"C:\\A\\..\\..\\X", nullptr},
        {"C:\\A/B", nullptr},
        {"/etc/passwd", nullptr},
        {"1:\\X", nullptr},
        {"C:\\APP\\", nullptr},
        {"X\\..", nullptr},
        {"X\\.", nullptr},
        {"C:\\...\\X", nullptr},
        {"C:\\  \\X", nullptr},
        {"C:", nullptr},
        {"C:\\", nullptr},
        {"C:\\A\\..", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        std::vector<std::string> place;
        std::string why;
        bool ok = dos_path_place(c.path, "Z:\\HOME\\U", place, why);
        EXPECT_EQ(ok, c.place != nullptr) << c.path << ": " << why;
        if (ok && c.place) {
            EXPECT_EQ(place_text(place), c.place) << c.path;
        } else if (!ok) {
            EXPECT_FALSE(why.empty()) << c.path;
        }
    }
    std::vector<std::string> place;
    std::string why;
    ASSERT_TRUE(dos_path_place(std::string(255, 'N'), "Z:", place, why)) << why;
    EXPECT_FALSE(dos_path_place(std::string(256, 'N'), "Z:", place, why));
    /* The installer's own directory is there whatever its names are: only
     * the names a run would make must be ones DOS can make. */
    ASSERT_TRUE(dos_path_place("X.TXT", "Z:\\SRV\\DISK 1: TOOLS", place, why)) << why;
    EXPECT_EQ(place_text(place), "Z/SRV/DISK 1: TOOLS/X.TXT");
    EXPECT_FALSE(dos_path_place("NEW:\\X.TXT", "Z:\\SRV\\DISK 1: TOOLS", place, why));
    EXPECT_FALSE(dos_path_place("SUB?\\X.TXT", "Z:\\SRV\\DISK 1: TOOLS", place, why));
    EXPECT_NE(why.find("holds a control character or one of"), std::string::npos) << why;
}

TEST(ExtractPaths, RawNamesStayBelowTheDirectory)
{
    const struct {
        const char *name;
        const char *place;
    } cases[] = {
        {"%APPDIR%\\DEMO.EXE", "%APPDIR%/DEMO.EXE"},
        {"C:\\WINDOWS\\X.DLL", "C/WINDOWS/X.DLL"},
        {"c:x.txt", "c/x.txt"},
        {"\\TOP.TXT", "TOP.TXT"},
        {"A\\..\\B", "B"},
        {"1:X", nullptr},
        {"NUL", nullptr},
        {"..\\X", nullptr},
        {"C:\\..\\X", nullptr},
        {"%A%\\..\\..\\X", nullptr},
        {"A/B", nullptr},
        {"A\\", nullptr},
        {"C:", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        std::vector<std::string> place;
        std::string why;
        bool ok = raw_name_place(c.name, place, why);
        EXPECT_EQ(ok, c.place != nullptr) << c.name << ": " << why;
        if (ok && c.place) {
            EXPECT_EQ(place_text(place), c.place) << c.name;
        }
    }
}

TEST(NamePatterns, WildcardsAcrossBackslashesWithoutCase)
{
    const struct {
        const char *pattern;
        const char *path;
        bool matches;
    } cases[] = {
        {"*", "C:\\A\\B.TXT", true},
        {"*.dll", "C:\\WINDOWS\\SYSTEM\\X.DLL", true},
        {"*.DLL", "C:\\X.DLLX", false},
        {"C:\\APP\\*", "C:\\APP\\SUB\\X", true},
        {"c:/app/*", "C:\\APP\\X", true},
        {"C:\\APP\\*", "C:\\APPS\\X", false},
        {"README.TXT", "C:\\DEMO\\README.TXT", true},   /* the last name alone */
        {"DEMO\\README.TXT", "C:\\DEMO\\README.TXT", false},
        {"*\\DEMO\\README.TXT", "C:\\DEMO\\README.TXT", true},
        {"?:\\X", "D:\\X", true},
        {"?:\\X", "D:\\XY", false},
        {"*A*B*C", "xAyyBzzC", true},
        {"*A*B*C", "xAyyCzzB", false},
        {"", "X", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pattern_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

TEST(Sha256, KnownDigestsAcrossBlockBoundaries)
{
    const struct {
        std::string message;
        const char *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        /* 56 bytes: the length no longer fits the block, a second one follows. */
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sha256_hex((const uint8_t *)c.message.data(), c.message.size()), c.digest)
            << c.message.size() << " bytes";
}

} // namespace

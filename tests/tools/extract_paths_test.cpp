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
        {"C:\\A\\B:C", nullptr},                     /* a drive in the file name */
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
}

TEST(ExtractPaths, NamesARunCouldMake)
{
    const struct {
        const char *name;
        const char *problem;   /* nullptr: DOS makes it */
    } cases[] = {
        {"CON", "is a DOS device name"}, {"nul.txt", "is a DOS device name"}, {"COM1", "is a DOS device name"},
        {"aux", "is a DOS device name"}, {"A*B", "holds a control character"}, {"A:B", "holds a control character"},
        {"A?B", "holds a control character"}, {"A|B", "holds a control character"},
        {"A\x01" "B", "holds a control character"}, {"A\nB", "holds a control character"}, {"COM5.TXT", nullptr},
        {"CONFIG", nullptr}, {"A+B;C=D[E]", nullptr}, {"DISK 1", nullptr},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(names_creatable({"C", "DIR", c.name}, 1, why), c.problem == nullptr) << c.name;
        if (c.problem) {
            EXPECT_NE(why.find(c.problem), std::string::npos) << why;
        }
    }
    std::string why;
    EXPECT_TRUE(names_creatable({"C", "A:B", "X"}, 2, why)) << "names before `first` are there already";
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

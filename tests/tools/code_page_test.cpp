/*
 * code_page_test.cpp: install16-pack --codepage and install16-list
 * --codepage: the manifest's UTF-8 into the page (or an error naming the
 * line and the character), the listing, the JSON and the extraction in
 * UTF-8 from the page, the page guessed and named, names and patterns of
 * the command line taken into the page, and the pages refused.
 */
#include "tool_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test packs the same Cyrillic manifest and then looks at how the tools carry its characters.
// The fixture adds only the source file and the manifest text; packing, listing and shell runs
// come from ToolTest.
class CodePage : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        // Eight bytes with the newline: the extraction test expects "(8 bytes)" and looks for
        // "read me" in the output.
        write_text(path("readme.txt"), "read me\n");
    }
    static std::string manifest()
    {
        return "title \"Установка Редактора\"\n"
               "message type=OK caption=\"Установка\" text=\"Добро пожаловать в программу установки. Эта "
               "программа установит файлы на ваш компьютер.\"\n"
               "prompt flags=DIRECTORY macro=%APPDIR% default=C:\\РЕДАКТОР label=\"Каталог:\" title=\"Установка\"\n"
               "file source=readme.txt dest=%APPDIR%\\ПРОЧТИ.TXT\n";
    }
};

}  // namespace

TEST_F(CodePage, ThePackerWritesTheManifestInThePageItIsGiven)
{
    ToolRun run = pack(manifest());
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("test.manifest:1: title: the character 'У' (U+0423) has no form in code page 1252, "
                              "so the installer cannot show it"),
              std::string::npos)
        << run.output;
    // All the Cyrillic fits 1251, so the 'é' of the appended fifth line is the first character to
    // fail.
    run = pack(manifest() + "message type=OK caption=x text=\"Café\"\n", "SETUP.EXE", {"--codepage", "1251"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("test.manifest:5: text: the character 'é' (U+00E9) has no form in code page 1251"),
              std::string::npos)
        << run.output;
    // A page the packer does not take is a usage error, exit 2, while a character missing from an
    // accepted page is exit 1. The lister does accept "auto"; the packer does not.
    for (const char *bad : {"932", "auto"}) {
        run = pack(manifest(), "SETUP.EXE", {"--codepage", bad});
        EXPECT_EQ(run.exit_code, 2) << bad << ": " << run.output;
    }
    // The same manifest packs once the page is right, so the failures above come from the page and
    // not from the manifest.
    ASSERT_EQ(pack(manifest(), "SETUP.EXE", {"--codepage", "1251"}).exit_code, 0);
}

TEST_F(CodePage, TheListingReadsThePageAndSaysWhichItIs)
{
    ASSERT_EQ(pack(manifest(), "SETUP.EXE", {"--codepage", "1251"}).exit_code, 0);
    // Without the option the lister reads the bytes as 1252, even for an installer packed in 1251.
    // 'У' is byte 0xD3 in 1251, and 0xD3 is 'Ó' in 1252, hence the garbled title expected here.
    ToolRun plain = run_list({path("SETUP.EXE")});
    EXPECT_NE(plain.output.find("  code page        1252 (Western European)\n"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("title            \"Óñòàíîâêà Ðåäàêòîðà\""), std::string::npos) << plain.output;

    ToolRun listing = run_list({path("SETUP.EXE"), "--codepage=1251"});
    EXPECT_NE(listing.output.find("  code page        1251 (Cyrillic)\n"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("title            \"Установка Редактора\""), std::string::npos) << listing.output;
    // The listing escapes backslashes, so one backslash of the path is two in the output and four
    // in this literal.
    EXPECT_NE(listing.output.find("dest=\"%APPDIR%\\\\ПРОЧТИ.TXT\""), std::string::npos) << listing.output;

    ToolRun guessed = run_list({path("SETUP.EXE"), "--codepage", "auto"});
    // A guessed page has more text behind its name than a chosen one, so the match stops at the
    // comma.
    EXPECT_NE(guessed.output.find("  code page        1251 (Cyrillic, "), std::string::npos) << guessed.output;
    EXPECT_NE(guessed.output.find("title            \"Установка Редактора\""), std::string::npos);

    ToolRun json = run_list({path("SETUP.EXE"), "--json", "--codepage=auto"});
    EXPECT_EQ(json.exit_code, 0) << json.output;
    EXPECT_NE(json.output.find("\"page\": 1251"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"title\": \"Установка Редактора\""), std::string::npos) << json.output;

    ToolRun refused = run_list({path("SETUP.EXE"), "--codepage=936"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find("code page 936 (Simplified Chinese) has characters of two bytes"),
              std::string::npos)
        << refused.output;
}

/* Names and patterns are UTF-8 and fold as the page folds its letters. */
TEST_F(CodePage, NamesAndPatternsAreTakenIntoThePage)
{
    ASSERT_EQ(pack(manifest(), "SETUP.EXE", {"--codepage", "1251"}).exit_code, 0);
    // The pattern is in small letters and the manifest's directory in capitals, so it matches only
    // if Cyrillic letters are folded. The directory itself comes from the default of the %APPDIR%
    // prompt, and the drive C: becomes the directory C under out.
    ToolRun x = run_list({path("SETUP.EXE"), "--codepage=1251", "-x", "-d", path("out"), "c:\\редактор\\*"});
    EXPECT_EQ(x.exit_code, 0) << x.output;
    EXPECT_NE(x.output.find("  written  C/РЕДАКТОР/ПРОЧТИ.TXT (8 bytes)"), std::string::npos) << x.output;
    // Opening the file through the shell checks the name on disk as UTF-8, not merely the name the
    // tool prints.
    EXPECT_EQ(shell("cat 'out/C/РЕДАКТОР/ПРОЧТИ.TXT'"), 0);

    ToolRun m = run_list({path("SETUP.EXE"), "--codepage=1251", "-m", "прочти.txt", "-o", "-"});
    EXPECT_EQ(m.exit_code, 0) << m.output;
    EXPECT_NE(m.output.find("read me"), std::string::npos) << m.output;

    // No name in page 1251 can hold 'É', so the pattern is refused as wrong use, exit 2, instead
    // of matching nothing.
    ToolRun bad = run_list({path("SETUP.EXE"), "--codepage=1251", "-x", "-d", path("out"), "C:\\CAFÉ\\*"});
    EXPECT_EQ(bad.exit_code, 2) << bad.output;
    EXPECT_NE(bad.output.find("'C:\\CAFÉ\\*' holds 'É' (U+00C9), which code page 1251 has not"), std::string::npos)
        << bad.output;
}

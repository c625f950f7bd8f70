/*
 * check_test.cpp: what --test can and cannot prove. Damage that still
 * decodes passes --test, which says so; a comparison with the SHA-256 sums
 * of a listing of the good copy (--check) catches it.
 */
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"

namespace {

class Check : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        write_text(path("a.txt"), "The quick brown fox jumps over the lazy dog.\r\n");
        write_text(path("b.txt"), "Second file.\r\n");
        /* Level 0: stored blocks, whose bytes decode whatever they hold. */
        ASSERT_EQ(pack("file source=a.txt dest=C:\\A.TXT\nfile source=b.txt dest=C:\\B.TXT\n", "SETUP.EXE",
                       {"--level", "0"})
                      .exit_code,
                  0);
        ToolRun listing = run_list({path("SETUP.EXE"), "--json", "--sha256"});
        ASSERT_EQ(listing.exit_code, 0) << listing.output;
        write_text(path("good.json"), listing.output);

        /* Four bytes of the first file overwritten inside its stored block. */
        Installer in;
        std::string error;
        ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
        std::vector<uint8_t> bytes = read_bytes(path("SETUP.EXE"));
        size_t at = in.data_area + in.parsed.records[0].data_start() + 5 + 4;
        for (size_t i = 0; i < 4; i++)
            bytes[at + i] = 'X';
        write_bytes(path("DAMAGED.EXE"), bytes);
    }
};

TEST_F(Check, DamageThatDecodesPassesTestButNotCheck)
{
    ToolRun test = run_list({path("DAMAGED.EXE"), "--test"});
    EXPECT_EQ(test.exit_code, 0) << test.output;
    EXPECT_NE(test.output.find("no errors in"), std::string::npos);
    EXPECT_NE(test.output.find("note: the archive carries no checksum"), std::string::npos) << test.output;

    ToolRun check = run_list({path("DAMAGED.EXE"), "--check", path("good.json")});
    EXPECT_EQ(check.exit_code, 1) << check.output;
    EXPECT_NE(check.output.find("record 0 \"C:\\\\A.TXT\": damaged: differs from the listing (listed sha256 "),
              std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("record 1 \"C:\\\\B.TXT\": ok, 14 bytes, matches the listing"), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("1 damaged item"), std::string::npos) << check.output;

    ToolRun good = run_list({path("SETUP.EXE"), "--check=" + path("good.json")});
    EXPECT_EQ(good.exit_code, 0) << good.output;
    EXPECT_NE(good.output.find("script: DECODE_OK, "), std::string::npos);
    EXPECT_NE(good.output.find("matches the listing"), std::string::npos);

    ToolRun json = run_list({path("DAMAGED.EXE"), "--json", "--check", path("good.json")});
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_NE(json.output.find("\"check\": \"differs\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"format_has_checksum\": false"), std::string::npos);
}

TEST_F(Check, ListingThatCannotVouchIsNoMatch)
{
    /* A listing without sums, a listing of another installer, and files
     * that are no listing. */
    write_text(path("nosums.json"), run_list({path("SETUP.EXE"), "--json"}).output);
    write_text(path("c.txt"), "c");
    ASSERT_EQ(pack("file source=c.txt dest=C:\\OTHER.TXT\n", "OTHER.EXE").exit_code, 0);
    write_text(path("other.json"), run_list({path("OTHER.EXE"), "--json", "--sha256"}).output);
    write_text(path("broken.json"), "{\"records\": [");
    write_text(path("array.json"), "[1, 2]");
    const struct {
        const char *listing;
        int exit_code;
        const char *message;
    } cases[] = {
        {"nosums.json", 1, "record 0 \"C:\\\\A.TXT\": damaged: the listing holds no SHA-256 for it"},
        {"other.json", 1, "record 1 \"C:\\\\B.TXT\": damaged: the listing has no such member"},
        {"broken.json", 1, "not a JSON listing"},
        {"array.json", 1, "not a JSON listing of install16-list"},
        {"absent.json", 1, "absent.json"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.listing);
        ToolRun run = run_list({path("SETUP.EXE"), "--check", path(c.listing)});
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

} // namespace

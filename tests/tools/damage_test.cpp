/*
 * damage_test.cpp: damaged and truncated installers give a clear message and
 * a non-zero exit, never a crash; --test names each damaged member.
 */
#include <cstdio>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"
#include "tools/common/script_parse.h"
#include "tools/list/listing.h"
#include "tools/pack/installer_writer.h"

namespace {

class Damage : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        std::string text;
        for (int i = 0; i < 400; i++)
            text += "line " + std::to_string(i * 7919 % 1000) + " of the file\r\n";
        write_text(path("a.txt"), text);
        write_bytes(path("pic.bmp"), make_bmp(4, 20, 10, 16));
    }
    /* Packs a small sound installer and returns its bytes. */
    std::vector<uint8_t> sound()
    {
        ToolRun run = pack("title T\nbitmap source=pic.bmp\nmessage type=YES_NO caption=C text=T\n"
                           "file source=a.txt dest=A\nend-block\n");
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return read_bytes(path("SETUP.EXE"));
    }
    ToolRun list_bytes(const std::vector<uint8_t> &bytes, std::vector<std::string> extra = {})
    {
        write_bytes(path("DAMAGED.EXE"), bytes);
        std::vector<std::string> args = {path("DAMAGED.EXE")};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_list(args);
    }
};

TEST_F(Damage, TruncatedInstallers)
{
    std::vector<uint8_t> good = sound();
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    size_t a = in.archive_offset, data = in.data_area;
    const struct {
        size_t length;
        const char *message;
    } cases[] = {
        {50, "not an installer"},
        {a, "bad archive offset"},
        {a + 2, "bad archive offset"},
        {a + 4, "the script is cut short"},
        {data - 1, "the script is cut short"},
        {data, "runs past the end of the archive"},
        {good.size() - 1, "runs past the end of the archive"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        for (bool test : {false, true}) {
            std::vector<uint8_t> cut(good.begin(), good.begin() + c.length);
            ToolRun run = list_bytes(cut, test ? std::vector<std::string>{"--test"} : std::vector<std::string>{});
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
    }
    EXPECT_EQ(list_bytes(good).exit_code, 0);
    EXPECT_EQ(list_bytes(good, {"--test"}).exit_code, 0);
    ToolRun missing = run_list({path("NOSUCH.EXE")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.output.find("NOSUCH.EXE"), std::string::npos);
}

TEST_F(Damage, DamagedScriptLengthAndScriptStream)
{
    std::vector<uint8_t> good = sound();
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    const size_t a = in.archive_offset;
    /* A damaged archive offset field alone is survived: the archive is
     * found by its layout (archive_search_test.cpp). */
    const struct {
        size_t at;
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {a, {0xFF, 0xFF, 0, 0}, "the script is cut short"},
        {a, {0, 0, 0, 0}, "the script does not decode"},
        {a + 4, {0x07}, "the script does not decode: DECODE_BAD_CODE"},  /* block type 3 */
        {a + 4, {0x01, 0x05, 0x00, 0x00, 0x00}, "the script does not decode: DECODE_BAD_DATA"},  /* bad NLEN */
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.at);
        ToolRun run = list_bytes(bad);
        EXPECT_EQ(run.exit_code, 1) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST_F(Damage, EveryFlippedByteOfTheArchiveIsReadSafely)
{
    std::vector<uint8_t> good = sound();
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    FILE *null = fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    int refused = 0;
    for (size_t i = in.field_position; i < good.size(); i++) {
        if (i >= in.field_position + 4 && i < in.archive_offset)
            continue; /* zero padding, never read */
        std::vector<uint8_t> bad = good;
        bad[i] ^= (uint8_t)(0x55 + i);
        write_bytes(path("FLIP.EXE"), bad);
        Installer flipped;
        if (!read_installer(path("FLIP.EXE"), flipped, error)) {
            EXPECT_FALSE(error.empty());
            refused++;
            continue;
        }
        print_listing(flipped, null);
        test_installer(flipped, null);
    }
    fclose(null);
    EXPECT_GT(refused, 0);
}

TEST_F(Damage, CorruptRecordsStopTheListing)
{
    write_text(path("a"), "a");
    const struct {
        std::string records;
        const char *message;
    } cases[] = {
        {"raw opcode=1", "invalid opcode 1 at script offset"},
        {"raw opcode=14", "invalid opcode 14"},
        {"raw opcode=126", "invalid opcode 126"},
        {"raw opcode=128", "invalid opcode 128"},
        {"raw opcode=255 hex=0000", "invalid opcode 255"},
        {"raw opcode=0 hex=\"00 01 02\"", "a file record at script offset 32 runs past the end"},
        {"raw opcode=3 hex=01 bytes=\"caption\\0text\"", "runs past the end of the script (string 2)"},
        {"raw opcode=6 hex=00", "a bitmap record"},
        {"raw opcode=4 bytes=\"" + std::string(1100, 'x') + "\\0\"", "more than the 1024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.records);
        ASSERT_EQ(pack("file source=a dest=A\n" + c.records + "\n").exit_code, 0);
        ToolRun list = run_list({path("SETUP.EXE")});
        EXPECT_EQ(list.exit_code, 1);
        EXPECT_NE(list.output.find(" file flags=0 dest=\"A\""), std::string::npos) << "records before the damage are shown";
        EXPECT_NE(list.output.find(c.message), std::string::npos) << list.output;
        ToolRun test = run_list({path("SETUP.EXE"), "--test"});
        EXPECT_EQ(test.exit_code, 1);
        EXPECT_NE(test.output.find("script: damaged"), std::string::npos) << test.output;
        /* Extraction writes the file before the damage, as a run copies it
         * before it stops, and fails naming the damage. */
        ToolRun extract = run_list({path("SETUP.EXE"), "-x", "--overwrite", "-d", path("out")});
        EXPECT_EQ(extract.exit_code, 1);
        size_t damage = extract.output.find("the script is damaged: ");
        EXPECT_NE(damage, std::string::npos) << extract.output;
        EXPECT_NE(extract.output.find(c.message, damage), std::string::npos) << extract.output;
        EXPECT_NE(extract.output.find("1 file written"), std::string::npos) << extract.output;
    }
}

TEST_F(Damage, DamagedHeaderStopsEveryMode)
{
    write_text(path("a"), "a");
    const struct {
        const char *shape;
        size_t keep;          /* bytes of the script kept */
        const char *message;
    } cases[] = {
        {"a title without its terminator", 13 + 1, "the window title runs past the end of the script"},
        {"a status text without its terminator", 13 + 2 + 1, "the status text runs past the end of the script"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        ASSERT_EQ(pack("title T\nstatus S\nfile source=a dest=C:\\A.TXT\n").exit_code, 0);
        forge_script(path("SETUP.EXE"), [&](std::string &script) { script.resize(c.keep); });
        for (std::vector<std::string> mode : {std::vector<std::string>{}, {"--test"}, {"-x", "-d", path("out")}}) {
            std::vector<std::string> args = {path("SETUP.EXE")};
            args.insert(args.end(), mode.begin(), mode.end());
            ToolRun run = run_list(args);
            EXPECT_EQ(run.exit_code, 1) << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
        EXPECT_FALSE(file_exists(path("out/C/A.TXT")));
    }
}

TEST(ScriptWalk, HeaderDamageAndBlockCounting)
{
    auto bytes = [](const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const std::string fixed(13, '\0');
    const struct {
        std::vector<uint8_t> script;
        bool readable;
        const char *message;
    } cases[] = {
        {bytes(std::string(12, '\0')), false, "header is cut short"},
        {bytes(fixed + "title"), false, "window title runs past"},
        {bytes(fixed + std::string("title\0status", 12)), false, "status text runs past"},
        {bytes(fixed + std::string("\0\0", 2)), true, ""},
        {bytes(fixed + std::string("\0\0\x7F", 3)), true, ""},
    };
    for (const auto &c : cases) {
        ParsedScript p;
        std::string error;
        EXPECT_EQ(parse_script(c.script.data(), c.script.size(), p, error), c.readable) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(p.records.empty());
    }
    /* Blocks: Yes/No/Cancel and Yes/No open, OK/Cancel and OK do not; a DLL
     * call opens one with flags 2 only; an end with none open is counted. */
    std::string s = fixed + std::string("\0\0", 2);
    const char records[][3] = {{3, 1, 0}, {3, 0, 0}, {3, 2, 0}, {3, 3, 0}, {9, 1, 0}, {9, 2, 0}, {8, 0, 0},
                               {8, 0, 0}, {8, 0, 0}, {8, 0, 0}};
    for (const auto &r : records) {
        s += r[0];
        if (r[0] == 3)
            s += std::string(1, r[1]) + std::string("c\0t\0", 4);
        if (r[0] == 9)
            s += std::string(1, r[1]) + std::string("d\0f\0a\0", 6);
    }
    ParsedScript p;
    std::string error;
    ASSERT_TRUE(parse_script((const uint8_t *)s.data(), s.size(), p, error)) << error;
    const int depths[] = {0, 1, 1, 1, 2, 2, 2, 1, 0, 0};
    ASSERT_EQ(p.records.size(), std::size(depths));
    for (size_t i = 0; i < std::size(depths); i++)
        EXPECT_EQ(p.records[i].depth, depths[i]) << i;
    EXPECT_EQ(p.open_blocks, 0);
    EXPECT_EQ(p.unmatched_ends, 1);
}

TEST_F(Damage, TestNamesEachDamagedMember)
{
    /* Members copied raw: a block of type 3, a stored block whose length
     * check fails, a good stream cut short, and a bitmap block that decodes
     * but is shorter than its header says. */
    write_bytes(path("garbage.bin"), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    write_bytes(path("stored.bin"), {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'});
    std::vector<uint8_t> text(5000, 'q'), packed;
    ASSERT_TRUE(deflate_raw(text, 9, packed));
    packed.resize(packed.size() / 2);
    write_bytes(path("cut.bin"), packed);
    write_bytes(path("short.bin"), short_bitmap_member());

    ASSERT_EQ(pack("file source=a.txt dest=GOOD\n"
                   "file source=garbage.bin member=raw dest=GARBAGE\n"
                   "file source=stored.bin member=raw dest=STORED\n"
                   "file source=cut.bin member=raw dest=CUT\n"
                   "bitmap source=short.bin member=raw\n"
                   "bitmap source=pic.bmp\n")
                  .exit_code,
              0);
    ToolRun test = run_list({path("SETUP.EXE"), "--test"});
    EXPECT_EQ(test.exit_code, 1);
    const char *lines[] = {
        "record 0 \"GOOD\": ok, ",
        "record 1 \"GARBAGE\": damaged: DECODE_BAD_CODE",
        "record 2 \"STORED\": damaged: DECODE_BAD_DATA",
        "record 3 \"CUT\": damaged: DECODE_BAD_DATA",
        "record 4 bitmap: damaged: the bitmap block's pixel bits",
        "record 5 bitmap: ok",
        "4 damaged items in",
    };
    for (const char *line : lines)
        EXPECT_NE(test.output.find(line), std::string::npos) << line << "\n" << test.output;

    /* The listing itself is sound: the members lie where the records say. */
    EXPECT_EQ(run_list({path("SETUP.EXE")}).exit_code, 0);
    ToolRun extract = run_list({path("SETUP.EXE"), "--member", "2", "-o", path("x")});
    EXPECT_EQ(extract.exit_code, 1);
    EXPECT_NE(extract.output.find("DECODE_BAD_DATA"), std::string::npos) << extract.output;
    EXPECT_FALSE(file_exists(path("x")));
}

} // namespace

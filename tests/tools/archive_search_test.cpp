/*
 * archive_search_test.cpp: an archive behind a stub that is not this
 * build's, or behind a damaged archive offset field, is found by its layout
 * where the search looks; --offset forces one place; what is no installer,
 * or no regular file, is refused.
 */
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "core/archive_search.h"
#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"

namespace {

class Search : public ToolTest {
protected:
    /* Packs a small installer and returns its archive alone (from the
     * length field to the end). */
    std::vector<uint8_t> archive()
    {
        write_text(path("a.txt"), std::string(3000, 'a') + "end");
        write_bytes(path("pic.bmp"), make_bmp(4, 20, 10, 16));
        EXPECT_EQ(pack("title T\nbitmap source=pic.bmp\nfile source=a.txt dest=C:\\A.TXT\n").exit_code, 0);
        Installer in;
        std::string error;
        EXPECT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
        stub_field = in.field_position;
        std::vector<uint8_t> archive;
        EXPECT_TRUE(read_stream(in, in.archive_offset, (size_t)(in.stream_size - in.archive_offset), archive, error))
            << error;
        return archive;
    }
    size_t stub_field = 0;
};

std::vector<uint8_t> random_bytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t &b : bytes)
        b = (uint8_t)random();
    return bytes;
}

TEST_F(Search, ArchiveBehindForeignStubsIsFound)
{
    std::vector<uint8_t> arc = archive();
    std::vector<uint8_t> ours = read_bytes(path("SETUP.EXE"));
    std::vector<uint8_t> overwritten(ours.begin(), ours.end() - arc.size());
    put_u32(&overwritten[stub_field], 0x12345678);
    std::vector<uint8_t> zeroed = overwritten;
    put_u32(&zeroed[stub_field], 0);
    std::vector<uint8_t> padded = random_bytes(3000, 7);
    padded.resize(4096 + 333, 0);
    /* Past the first MiB the search looks only at multiples of 512. */
    std::vector<uint8_t> far = random_bytes(SEARCH_EVERY_OFFSET + 3, 6);
    far.resize(SEARCH_EVERY_OFFSET + SEARCH_ALIGNMENT, 0);

    /* The packer pads a script with zero bytes to the length it promised
     * when the progress total would not hold still. */
    std::vector<uint8_t> padded_arc = arc;
    uint32_t script_length = get_u32(arc.data());
    put_u32(padded_arc.data(), script_length + 9);
    padded_arc.insert(padded_arc.begin() + 4 + script_length, 9, 0);
    const struct {
        const char *shape;
        std::vector<uint8_t> stub;
        bool field;   /* the stub holds this build's field (which now leads nowhere) */
        bool padded = false;
    } cases[] = {
        {"nothing before the archive", {}, false},
        {"1 random byte", random_bytes(1, 1), false},
        {"1000 random bytes", random_bytes(1000, 2), false},
        {"0x65C0 random bytes (the field's initial value)", random_bytes(ARCHIVE_OFFSET_DEFAULT, 3), false},
        {"4099 random bytes", random_bytes(4099, 4), false},
        {"70001 random bytes", random_bytes(70001, 5), false},
        {"our stub, field overwritten", overwritten, true},
        {"our stub, field zeroed", zeroed, true},
        {"random stub, zero padding to an odd offset", padded, false},
        {"1 MiB and 3 random bytes, zero padding to a multiple of 512", far, false},
        {"1000 random bytes, the script padded with zeros", random_bytes(1000, 2), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<uint8_t> bytes = c.stub;
        const std::vector<uint8_t> &archive = c.padded ? padded_arc : arc;
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        write_bytes(path("FOREIGN.EXE"), bytes);
        Installer in;
        std::string error;
        ASSERT_TRUE(read_installer(path("FOREIGN.EXE"), in, error)) << error;
        EXPECT_EQ(in.found_by, ARCHIVE_FOUND_BY_LAYOUT);
        EXPECT_EQ(in.archive_offset, c.stub.size());
        EXPECT_EQ(in.has_field, c.field);

        ToolRun list = run_list({path("FOREIGN.EXE")});
        EXPECT_EQ(list.exit_code, 0) << list.output;
        EXPECT_NE(list.output.find("found by its layout"), std::string::npos) << list.output;
        /* The members are sound; a field of ours that leads elsewhere is damage
         * (the installer could not start), a foreign stub is not judged. */
        ToolRun test = run_list({path("FOREIGN.EXE"), "--test"});
        EXPECT_EQ(test.exit_code, c.field ? 1 : 0) << test.output;
        EXPECT_NE(test.output.find("record 1 \"C:\\\\A.TXT\": ok, 3003 bytes"), std::string::npos) << test.output;
        EXPECT_NE(test.output.find(c.field ? "archive offset field: damaged: holds" : "archive offset field: none"),
                  std::string::npos)
            << test.output;
        ToolRun extract = run_list({path("FOREIGN.EXE"), "-x", "-q", "--overwrite", "-d", path("out")});
        EXPECT_EQ(extract.exit_code, 0) << extract.output;
        EXPECT_EQ(read_bytes(path("out/C/A.TXT")).size(), 3003u);
    }
}

TEST_F(Search, WholeLayoutWinsOverBytesThatOnlyLookLikeOne)
{
    /* A second copy of the archive with bytes behind it comes first: the copy
     * whose last member ends where the file does is the one taken. */
    std::vector<uint8_t> arc = archive();
    std::vector<uint8_t> bytes = random_bytes(600, 9);
    bytes.insert(bytes.end(), arc.begin(), arc.end());
    bytes.insert(bytes.end(), 50, 0xAB);
    size_t second = bytes.size();
    bytes.insert(bytes.end(), arc.begin(), arc.end());
    write_bytes(path("TWO.EXE"), bytes);
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("TWO.EXE"), in, error)) << error;
    EXPECT_EQ(in.archive_offset, second);
    /* With only the first copy and trailing bytes, that copy is still found. */
    bytes.resize(second);
    write_bytes(path("ONE.EXE"), bytes);
    ASSERT_TRUE(read_installer(path("ONE.EXE"), in, error)) << error;
    EXPECT_EQ(in.archive_offset, 600u);
    EXPECT_NE(run_list({path("ONE.EXE")}).output.find("warning: the last member ends at data offset"),
              std::string::npos);
}

TEST_F(Search, OffsetOptionForcesOnePlace)
{
    std::vector<uint8_t> arc = archive();
    std::vector<uint8_t> bytes = random_bytes(777, 11);
    bytes.insert(bytes.end(), arc.begin(), arc.end());
    write_bytes(path("FOREIGN.EXE"), bytes);
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char *message;
    } cases[] = {
        {{"--offset=777"}, 0, "at 777 (0x309), as given with --offset"},
        {{"--offset", "0x309", "--test"}, 0, "no errors in"},
        {{"--offset=778"}, 1, "FOREIGN.EXE: the script"},
        {{"--offset=99999999"}, 1, "bad archive offset 99999999"},
        {{"--offset=seven"}, 2, "--offset needs a number"},
        {{"--offset=0x100000000"}, 2, "--offset needs a number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {path("FOREIGN.EXE")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = run_list(args);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST_F(Search, NoArchiveAnywhereIsNotAnInstaller)
{
    /* Files that hold runs of zeros, text and code, where bytes decode as a
     * script more often than chance would have it, but whose layout is no
     * archive's: the script does not fill its length, no member follows it
     * as members follow a script, or the data area holds bytes nothing
     * names. */
    ASSERT_EQ(shell("(cd '" DOCS_DIR "' && zip -q -X '" + path("TEXT.ZIP") + "' *.md)"), 0) << err;
    struct Case {
        const char *shape;
        std::string file;
        const char *message;
    };
    std::vector<Case> cases = {
        {"a zip of text files (this project's documentation)", path("TEXT.ZIP"),
         "no archive found by its layout: not an installer"},
        {"a program of the host", "/bin/ls", "no archive found by its layout: not an installer"},
        {"the bare stub", STUB_FILE, "holds its initial value 26048 (a stub that no archive was appended to)"},
    };
    /* An archive behind a foreign stub whose script length counts bytes
     * behind the script's final block that are not padding. */
    std::vector<uint8_t> arc = archive();
    uint32_t script_length = get_u32(arc.data());
    put_u32(arc.data(), script_length + 3);
    arc.insert(arc.begin() + 4 + script_length, {1, 2, 3});
    std::vector<uint8_t> overlong = random_bytes(700, 8);
    overlong.insert(overlong.end(), arc.begin(), arc.end());
    write_bytes(path("OVERLONG.EXE"), overlong);
    cases.push_back({"a script length beyond the script", path("OVERLONG.EXE"), "not an installer"});
    /* An archive at an odd offset beyond the first MiB is not looked for. */
    std::vector<uint8_t> beyond = random_bytes(SEARCH_EVERY_OFFSET + 333, 10);
    std::vector<uint8_t> whole = archive();
    beyond.insert(beyond.end(), whole.begin(), whole.end());
    write_bytes(path("BEYOND.EXE"), beyond);
    cases.push_back({"an archive at an odd offset past the first MiB", path("BEYOND.EXE"), "not an installer"});
    for (size_t n : {0, 5, 5000, 300000}) {
        write_bytes(path("RANDOM" + std::to_string(n)), random_bytes(n, (unsigned)n));
        cases.push_back({"random bytes", path("RANDOM" + std::to_string(n)), "not an installer"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " " + c.file);
        for (std::vector<std::string> mode : {std::vector<std::string>{}, {"--test"}, {"-x", "-d", path("out")}}) {
            std::vector<std::string> args = {c.file};
            args.insert(args.end(), mode.begin(), mode.end());
            ToolRun run = run_list(args);
            EXPECT_EQ(run.exit_code, 1) << run.output;
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
    }
    EXPECT_FALSE(file_exists(path("out")));
}

TEST_F(Search, WhatIsNoRegularFileOrTooLargeIsRefusedAtOnce)
{
    /* A FIFO with no writer would block an open that waits for one. */
    ASSERT_EQ(mkfifo(path("FIFO.EXE").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("SETUP").c_str(), 0700), 0);
    write_text(path("HUGE.EXE"), "");
    ASSERT_EQ(truncate(path("HUGE.EXE").c_str(), 3LL << 30), 0);   /* sparse: no disk space taken */
    struct Case {
        std::string file, message;
    } cases[] = {
        {path("FIFO.EXE"), " is not a regular file, so not an installer"},
        {"/dev/zero", " is not a regular file, so not an installer"},
        {path("SETUP"), " is a directory, not a file"},
        {path("HUGE.EXE"), " is larger than 2 GB, which no installer of this format can be"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ToolRun run = run_tool("timeout", {"20", LIST_EXE, "--test", c.file});
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_EQ(run.output, "install16-list: " + c.file + c.message + "\n");
    }
}

} // namespace

/*
 * round_trip_test.cpp: a manifest with every record kind and flag is packed
 * and read back with the same values, through the installer reader and
 * through the listing.
 */
#include <ctime>
#include <utime.h>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"
#include "tools/common/member_decoder.h"
#include "tools/pack/bmp_block.h"

namespace {

const char *every_record_manifest = R"(# every record kind and flag
title "Round \"trip\" title"
status "Status\ttext \xE9"
position 11
pacing on
header-flags 0xD0          # unused bits 4, 6, 7 as well
space-required 123456
progress-total computed
level 6
bitmap source=pic.bmp x=10 y=65535 flags=REMOVE_ALL|TRANSPARENT|REMOVE_LAST
message type=YES_NO_CANCEL flags=0x10 caption="Cap" text="Line1\r\nLine2"
  prompt flags=DIRECTORY|BACKUP_DIR|CONFIRM_EXISTING label=L default=D \
    macro=%M% title=T description="Desc"
  file source=a.txt dest=%M%\A.TXT description="A" \
    flags=VERSION_CHECK|UNUSED_BIT1|IN_TEST_MODE|IF_ABSENT date=1999-12-31 time=23:59:58
  file source=sub/b.bin dest=B flags=0x0F date=0x1234 time=0x5678
  file source=stamped.txt dest=C flags=COPY_IF_ABSENT
end-block
call-dll dll=X.DLL function=Fn argument=Arg flags=SKIP_IF_ZERO
  progman-open
  progman-command command="[CreateGroup(G)]"
  progman-close
end-block
call-dll dll=Y.DLL function=F2 argument="" flags=ABORT_IF_NONZERO
call-dll dll=Z.DLL function=F3 flags=7
edit-ini file=X.INI section=S entries="a=1\r\nb=2"
run program=P.EXE arguments=args flags=MAXIMIZED
add-regdb key=K value="V \\ \x01"
delete-file path=C:\X flags=IN_TEST_MODE
message type=OK caption=c text=t
raw opcode=3 hex="03" bytes="C\0T\0"
  run program=Q.EXE
end-script
raw opcode=0x41 bytes="junk"
)";

struct ExpectedRecord {
    int opcode;
    int flags;      /* -1: the record has no flags byte */
    int depth;
    std::vector<std::string> strings;
};

const ExpectedRecord expected_records[] = {
    {OP_SHOW_BITMAP, BITMAP_REMOVE_ALL | BITMAP_TRANSPARENT | BITMAP_REMOVE_LAST, 0, {}},
    {OP_MESSAGE, 0x10 | MESSAGE_YES_NO_CANCEL, 0, {"Cap", "Line1\r\nLine2"}},
    {OP_PROMPT, PROMPT_DIRECTORY | PROMPT_BACKUP_DIR | PROMPT_CONFIRM_EXISTING, 1, {"L", "D", "%M%", "T", "Desc"}},
    {OP_FILE_COPY, 0x0F, 1, {"%M%\\A.TXT", "A"}},
    {OP_FILE_COPY, 0x0F, 1, {"B", ""}},
    {OP_FILE_COPY, COPY_IF_ABSENT, 1, {"C", ""}},
    {OP_END_BLOCK, -1, 0, {}},
    {OP_CALL_DLL, CALL_SKIP_IF_ZERO, 0, {"X.DLL", "Fn", "Arg"}},
    {OP_PROGMAN_OPEN, -1, 1, {}},
    {OP_PROGMAN_COMMAND, -1, 1, {"[CreateGroup(G)]"}},
    {OP_PROGMAN_CLOSE, -1, 1, {}},
    {OP_END_BLOCK, -1, 0, {}},
    {OP_CALL_DLL, CALL_ABORT_IF_NONZERO, 0, {"Y.DLL", "F2", ""}},
    {OP_CALL_DLL, 7, 0, {"Z.DLL", "F3", ""}},
    {OP_EDIT_INI, -1, 0, {"X.INI", "S", "a=1\r\nb=2"}},
    {OP_RUN_PROGRAM, LAUNCH_MAXIMIZED, 0, {"P.EXE", "args"}},
    {OP_ADD_REGDB, -1, 0, {"K", "V \\ \x01"}},
    {OP_DELETE_FILE, DELETE_IN_TEST_MODE, 0, {"C:\\X"}},
    {OP_MESSAGE, MESSAGE_OK, 0, {"c", "t"}},
    {OP_MESSAGE, MESSAGE_YES_NO, 0, {"C", "T"}},
    {OP_RUN_PROGRAM, 0, 1, {"Q.EXE", ""}},
};

class RoundTrip : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        bmp = make_bmp(8, 13, 5, 200);
        write_bytes(path("pic.bmp"), bmp);
        a_text = "first file\r\n";
        write_text(path("a.txt"), a_text);
        ASSERT_EQ(system(("mkdir -p '" + path("sub") + "'").c_str()), 0);
        for (int i = 0; i < 70000; i++)
            b_bytes.push_back((uint8_t)((uint32_t)i * (uint32_t)i >> 3));
        write_bytes(path("sub/b.bin"), b_bytes);
        write_text(path("stamped.txt"), "stamped");
        struct tm tm = {};
        tm.tm_year = 2001 - 1900;
        tm.tm_mon = 1;
        tm.tm_mday = 3;
        tm.tm_hour = 4;
        tm.tm_min = 5;
        tm.tm_sec = 6;
        tm.tm_isdst = -1;
        struct utimbuf times = {mktime(&tm), mktime(&tm)};
        ASSERT_EQ(utime(path("stamped.txt").c_str(), &times), 0);
    }

    std::vector<uint8_t> bmp, b_bytes;
    std::string a_text;
};

TEST_F(RoundTrip, EveryRecordKindAndFlagReadsBackUnchanged)
{
    ToolRun run = pack(every_record_manifest, "SETUP.EXE", {"--script-out", path("script.bin")});
    ASSERT_EQ(run.exit_code, 0) << run.output;

    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    ASSERT_TRUE(in.script_complete) << in.script_error;
    EXPECT_EQ(in.script, read_bytes(path("script.bin")));

    const ScriptHeader &h = in.parsed.header;
    EXPECT_EQ(h.flags, 0xD0 | HDR_PACING | 11);
    EXPECT_EQ(h.space_required, 123456u);
    EXPECT_EQ(h.progress_total, in.stream_size) << "computed: where the stream ends";
    EXPECT_EQ(h.volume_size, 0u);
    EXPECT_EQ(h.title, "Round \"trip\" title");
    EXPECT_EQ(h.status, "Status\ttext \xE9");

    ASSERT_EQ(in.parsed.records.size(), std::size(expected_records));
    for (size_t i = 0; i < std::size(expected_records); i++) {
        const ExpectedRecord &e = expected_records[i];
        const ScriptRecord &r = in.parsed.records[i];
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(r.opcode, e.opcode);
        if (e.flags >= 0) {
            EXPECT_EQ(r.flags(), e.flags);
        }
        EXPECT_EQ(r.depth, e.depth);
        EXPECT_EQ(r.strings, e.strings);
    }
    EXPECT_TRUE(in.parsed.explicit_end);
    EXPECT_EQ(in.parsed.trailing_bytes, 5u);
    EXPECT_EQ(in.parsed.open_blocks, 1) << "the raw Yes/No message leaves its block open";

    const ScriptRecord &bitmap = in.parsed.records[0];
    EXPECT_EQ(bitmap.u16(BM_X), 10);
    EXPECT_EQ(bitmap.u16(BM_Y), 65535);
    const ScriptRecord &a = in.parsed.records[3], &b = in.parsed.records[4], &c = in.parsed.records[5];
    EXPECT_EQ(a.u16(FC_FILE_DATE), DOS_DATE(1999, 12, 31));
    EXPECT_EQ(a.u16(FC_FILE_TIME), DOS_TIME(23, 59, 58));
    EXPECT_EQ(b.u16(FC_FILE_DATE), 0x1234);
    EXPECT_EQ(b.u16(FC_FILE_TIME), 0x5678);
    EXPECT_EQ(c.u16(FC_FILE_DATE), DOS_DATE(2001, 2, 3)) << "taken from the host file, local time";
    EXPECT_EQ(c.u16(FC_FILE_TIME), DOS_TIME(4, 5, 6));

    /* Members lie one behind the other in record order, the last ending at
     * the end of the archive, and decode to what was packed. */
    EXPECT_EQ(bitmap.data_start(), 0u);
    EXPECT_EQ(a.data_start(), bitmap.data_end());
    EXPECT_EQ(b.data_start(), a.data_end());
    EXPECT_EQ(c.data_start(), b.data_end());
    EXPECT_EQ(in.data_area + c.data_end(), in.stream_size);
    std::vector<uint8_t> block, decoded;
    ASSERT_TRUE(bmp_to_block(bmp, block, error)) << error;
    const std::pair<size_t, std::vector<uint8_t>> members[] = {
        {0, block}, {3, std::vector<uint8_t>(a_text.begin(), a_text.end())}, {4, b_bytes}};
    for (const auto &[index, content] : members) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(member_bytes(in, index, data, error)) << error;
        EXPECT_EQ(decode_stream(data.data(), data.size(), decoded), TOOL_DECODE_OK);
        EXPECT_EQ(decoded, content) << "record " << index;
    }
}

TEST_F(RoundTrip, ListingShowsNamesNestingAndExtractsMembers)
{
    ASSERT_EQ(pack(every_record_manifest).exit_code, 0);
    ToolRun list = run_list({path("SETUP.EXE")});
    EXPECT_EQ(list.exit_code, 0) << list.output;
    const char *lines[] = {
        "flags            0xFB: position 11, pacing on, unused bits 0xD0",
        "bitmap flags=BITMAP_REMOVE_ALL|BITMAP_TRANSPARENT|BITMAP_REMOVE_LAST x=10 y=65535",
        "message flags=MESSAGE_YES_NO_CANCEL|0x10 caption=\"Cap\" text=\"Line1\\r\\nLine2\" [opens a block]",
        "prompt flags=PROMPT_DIRECTORY|PROMPT_BACKUP_DIR|PROMPT_CONFIRM_EXISTING label=\"L\"",
        ("file flags=COPY_VERSION_CHECK|COPY_UNUSED_BIT1|COPY_IN_TEST_MODE|COPY_IF_ABSENT "
         "dest=\"%M%\\\\A.TXT\" description=\"A\" date=1999-12-31 time=23:59:58 data="),
        "call-dll flags=CALL_SKIP_IF_ZERO dll=\"X.DLL\" function=\"Fn\" argument=\"Arg\" [opens a block]",
        "progman-command command=\"[CreateGroup(G)]\"",
        "call-dll flags=0x07(acts as CALL_IGNORE_RESULT)",
        "run flags=LAUNCH_MAXIMIZED program=\"P.EXE\" arguments=\"args\"",
        "add-regdb key=\"K\" value=\"V \\\\ \\x01\"",
        "delete-file flags=DELETE_IN_TEST_MODE path=\"C:\\\\X\"",
        "end-script (5 bytes behind it are never read)",
        "note: 1 block is still open at the end of the script",
    };
    for (const char *line : lines) {
        std::string want = line;
        EXPECT_NE(list.output.find(want), std::string::npos) << "missing: " << want << "\n" << list.output;
    }

    /* Each open block indents the records inside it by two columns. */
    auto column = [&](const std::string &text) {
        size_t at = list.output.find(text);
        size_t line = list.output.rfind('\n', at);
        return at == std::string::npos ? -1 : (int)(at - line);
    };
    int outer = column("call-dll flags=CALL_SKIP_IF_ZERO");
    EXPECT_GT(outer, 0);
    EXPECT_EQ(column("progman-open"), outer + 2);
    EXPECT_EQ(column("prompt flags"), outer + 2);
    EXPECT_EQ(column("run flags=0 program=\"Q.EXE\""), outer + 2);
    EXPECT_EQ(column("delete-file"), outer);

    ToolRun extract = run_list({path("SETUP.EXE"), "--member", "4", "-o", path("b.out")});
    EXPECT_EQ(extract.exit_code, 0) << extract.output;
    EXPECT_EQ(read_bytes(path("b.out")), b_bytes);
    extract = run_list({path("SETUP.EXE"), "--member=script", "-o", path("s.out")});
    EXPECT_EQ(extract.exit_code, 0) << extract.output;
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error));
    EXPECT_EQ(read_bytes(path("s.out")), in.script);
    for (const char *bad : {"1", "99", "x"}) {
        extract = run_list({path("SETUP.EXE"), "--member", bad, "-o", path("bad.out")});
        EXPECT_NE(extract.exit_code, 0) << "record " << bad << " has no member";
    }
}

TEST_F(RoundTrip, GivenProgressTotalAndLevelsAreKept)
{
    for (const char *level : {"0", "1", "9"}) {
        ToolRun run = pack("progress-total 4000000000\nfile source=sub/b.bin dest=X\n", "SETUP.EXE",
                           {"--level", level});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        Installer in;
        std::string error;
        ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
        EXPECT_EQ(in.parsed.header.progress_total, 4000000000u);
        EXPECT_EQ(in.parsed.header.flags, 0) << "no pacing, position 0 unless asked";
        EXPECT_EQ(in.parsed.records.size(), 1u);
        EXPECT_FALSE(in.parsed.explicit_end);
        EXPECT_EQ(run_list({path("SETUP.EXE"), "--test"}).exit_code, 0);
    }
}

} // namespace

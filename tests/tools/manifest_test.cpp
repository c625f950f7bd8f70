/*
 * manifest_test.cpp: manifest syntax, and bad manifests refused with their
 * file and line named and no output left behind.
 */
#include <algorithm>
#include <cstdlib>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/c_escape.h"
#include "tools/common/installer_reader.h"
#include "tools/pack/ansi_text.h"
#include "tools/pack/manifest.h"
#include "tools/pack/starter_manifest.h"

namespace {

class ManifestErrors : public ToolTest {};

TEST_F(ManifestErrors, NameTheLineAndLeaveNoOutput)
{
    write_text(path("a"), "a");
    write_text(path("bad.bmp"), "not a picture at all, just some text, long enough for the headers");
    const struct {
        std::string text;
        int line;
        const char *message;
    } cases[] = {
        {"title \"unterminated\n", 1, "without its closing quote"},
        {"title T\nfrobnicate x=1\n", 2, "unknown setting or record kind 'frobnicate'"},
        {"# comment\n\nfile dest=X\n", 3, "needs source="},
        {"file source=a\n", 1, "needs dest="},
        {"file source=a dest=X flags=BOGUS\n", 1,
         "unknown flag 'BOGUS' for a file record (it knows VERSION_CHECK, UNUSED_BIT1, IN_TEST_MODE, IF_ABSENT)"},
        {"bitmap source=a flags=VERSION_CHECK\n", 1, "unknown flag 'VERSION_CHECK' for a bitmap record"},
        {"position 16\n", 1, "position must be 0-15"},
        {"message type=YES_NO color=red\n", 1, "unknown key 'color' in a message record"},
        {"progman-open x=1\n", 1, "(it takes none)"},
        {"title A\ntitle B\n", 2, "title is given twice"},
        {"file source=a dest=X dest=Y\n", 1, "dest is given twice"},
        {"status \"" + std::string(128, 's') + "\"\n", 1, "at most 127"},
        {"\nfile source=missing.txt dest=X\n", 2, "missing.txt"},
        {"file source=a dest=X date=1979-01-01\n", 1, "date must be"},
        {"file source=a dest=X date=1990-13-01\n", 1, "date must be"},
        {"file source=a dest=X time=24:00\n", 1, "time must be"},
        {"message caption=\"a\\qb\"\n", 1, "unknown escape \\q"},
        {"prompt label=\"a\\0b\"\n", 1, "zero byte"},
        {"raw hex=00\n", 1, "needs opcode=N"},
        {"raw opcode=256\n", 1, "opcode must be a number 0-255"},
        {"raw opcode=3 hex=0g\n", 1, "hex must be"},
        {"bitmap source=bad.bmp\n", 1, "not a BMP file"},
        {"message text=\"" + std::string(1100, 'x') + "\"\n", 1,
         "the message record is 1104 bytes long, a record may have at most 1024"},
        {"title T\nprompt \\\n  label=x \\\n  bogus=1\n", 2, "unknown key 'bogus'"},
        {"title T\nprogman-open \\", 2, "continuation backslash"},
        {"level 10\n", 1, "level must be 0-9"},
        {"message type=5\n", 1, "type must be 0-3"},
        {"message type=YES_NO|0x10\n", 1, "type must be 0-3"},
        {"title\n", 1, "title takes one value"},
        {"x=1\n", 1, "a line begins with a setting or record kind"},
        {"volume-size lots\n", 1, "volume-size must be a number"},
        {"space-required 4294967296\n", 1, "space-required must be a number"},
        {"progress-total soon\n", 1, "progress-total must be computed or a number"},
        {"pacing maybe\n", 1, "pacing must be on or off"},
        {"file source=a dest=\"X\"junk\n", 1, "text directly behind a closing quote"},
        {"run program=P arguments=a\"b\n", 1, "a quote inside the value of arguments"},
        {"run \"P\"\n", 1, "'P' needs a key"},
        {"bitmap source=a x=70000\n", 1, "x must be a number 0-65535"},
        {"file source=a dest=X member=zip\n", 1, "member must be deflate or raw"},
        /* Destinations the installer cannot install to. */
        {"file source=a dest=C:/APP/A.TXT\n", 1, "dest 'C:/APP/A.TXT' holds a forward slash"},
        {"title T\nfile source=a \\\n  dest=C:X.TXT\n", 2,
         "dest 'C:X.TXT' is relative to the current directory of drive C:"},
        {"file source=a dest=C:\n", 1, "names a drive, not a file"},
        {"file source=a dest=%APPDIR%\\\n", 1, "ends in a backslash"},
        {"file source=a dest=%APPDIR%\\..\n", 1, "names a directory, not a file"},
        {"file source=a dest=\"\"\n", 1, "dest is empty"},
        {"file source=a dest=C:\\APP\\A?B.TXT\n", 1, "the name 'A?B.TXT' holds '?', which DOS refuses"},
        {"file source=a dest=%APPDIR%\\A|B\n", 1, "holds '|'"},
        {"file source=a dest=C:\\APP:X\\A\n", 1, "the name 'APP:X' holds ':'"},
        {"file source=a dest=C:\\A+B\\C\n", 1, "holds '+'"},
        {"file source=a dest=\"C:\\\\A\\\\\\x01\"\n", 1, "the control character 0x01"},
        {"file source=a dest=%APPDIR%\\NUL.TXT\n", 1, "the name 'NUL.TXT' is the DOS device NUL"},
        {"file source=a dest=%APPDIR%\\com1\n", 1, "is the DOS device COM1"},
        {"file source=a dest=C:\\LPT9\\X\n", 1, "is the DOS device LPT9"},
        {"file source=a dest=%APPDIR%\\...\n", 1, "made of dots only"},
        /* Text: UTF-8 in, Windows-1252 out. */
        {"title \"\xC4\x81\"\n", 1, "title: the character '\xC4\x81' (U+0101) has no form in code page 1252"},
        {"message text=\xE2\x9C\x93\n", 1, "text: the character '\xE2\x9C\x93' (U+2713)"},
        {"raw opcode=3 bytes=\"\xE2\x9C\x93\"\n", 1, "bytes: the character"},
        {"title \"caf\xE9\"\n", 1, "the byte 0xE9 (column 11) is not UTF-8"},
        {"title T\n\x01\n", 2, "a control character (U+0001, column 1)"},
        {"title T\nstatus \"\xC2\x85\"\n", 2, "a control character (U+0085, column 9)"},
        {std::string("\x7F" "ELF\x02\x01\x01\0\0\0garbage", 16), 1, "a zero byte: this is not a manifest"},
        {"title T\n\xEF\xBB\xBFmessage\n", 2, "a byte-order mark (U+FEFF, column 1) inside the text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        write_text(path("SETUP.EXE"), "previous build");
        ToolRun run = pack(c.text, "SETUP.EXE", {"--script-out", path("script.bin")});
        EXPECT_EQ(run.exit_code, 1);
        std::string where = path("test.manifest") + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(run.output.find(where), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(read_bytes(path("SETUP.EXE")), std::vector<uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ',
                                                                        'b', 'u', 'i', 'l', 'd'}));
        EXPECT_EQ(entries(), (std::vector<std::string>{"SETUP.EXE", "a", "bad.bmp", "stub.bin", "test.manifest"}));
    }
}

TEST_F(ManifestErrors, CommandLineMistakesAreUsageErrors)
{
    write_text(path("m"), "title T\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {path("m")},
        {path("m"), "-o"},
        {path("m"), "-o", path("X.EXE"), "--offset", "many"},
        {path("m"), "-o", path("X.EXE"), "--level", "12"},
        {path("m"), "-o", path("X.EXE"), "--frob"},
        {path("m"), path("m"), "-o", path("X.EXE")},
    };
    for (const auto &args : cases) {
        ToolRun run = run_pack(args);
        EXPECT_EQ(run.exit_code, 2) << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos);
    }
    EXPECT_FALSE(file_exists(path("X.EXE")));
}

TEST(ManifestSyntax, QuotingEscapesContinuationsAndFlagForms)
{
    const char *text = "title \"A \\\"quoted\\\" \\x41\\102\\t\\r\\n\"   # trailing comment\n"
                       "status plain\n"
                       "header-flags 0x10\n"
                       "position 15\n"
                       "pacing yes\n"
                       "  # indented comment\n"
                       "edit-ini file=\"\" section=S#1 entries=\"k=v\\r\\nk2=v2\" \\\n"
                       "    # a continued line may be a comment\n"
                       "prompt flags=directory|0x02|PROMPT_CONFIRM_EXISTING macro=%D%\n"
                       "message type=3 flags=0x80 caption=C:\\DIR\\ text=\"\"\n"
                       "call-dll flags=call_skip_if_zero dll=a\n"
                       "delete-file path=x flags=1\n";
    Manifest m;
    std::string error;
    ASSERT_TRUE(parse_manifest_text(text, "t", "/base", m, error)) << error;
    EXPECT_EQ(m.title, "A \"quoted\" AB\t\r\n");
    EXPECT_EQ(m.status, "plain");
    EXPECT_EQ(m.flags_byte(), 0x10 | 15 | HDR_PACING);
    ASSERT_EQ(m.records.size(), 5u);
    EXPECT_EQ(m.records[0].opcode, OP_EDIT_INI);
    EXPECT_EQ(m.records[0].strings, (std::vector<std::string>{"", "S#1", "k=v\r\nk2=v2"}));
    EXPECT_EQ(m.records[0].line, 7);
    EXPECT_EQ(m.records[1].flags, PROMPT_DIRECTORY | PROMPT_BACKUP_DIR | PROMPT_CONFIRM_EXISTING);
    EXPECT_EQ(m.records[1].line, 9);
    EXPECT_EQ(m.records[2].flags, 0x80 | MESSAGE_YES_NO);
    EXPECT_EQ(m.records[2].strings[0], "C:\\DIR\\") << "bare words keep their backslashes";
    EXPECT_EQ(m.records[3].flags, CALL_SKIP_IF_ZERO);
    EXPECT_EQ(m.records[4].flags, DELETE_IN_TEST_MODE);

    ASSERT_TRUE(parse_manifest_text("file source=f.txt dest=X\nbitmap source=/abs/p.bmp member=raw\n", "t",
                                    "/base", m, error))
        << error;
    EXPECT_EQ(m.records[0].source, "/base/f.txt");
    EXPECT_EQ(m.records[0].member, MEMBER_DEFLATE);
    EXPECT_EQ(m.records[1].source, "/abs/p.bmp");
    EXPECT_EQ(m.records[1].member, MEMBER_RAW);
}

/* When to write \\ and when \: a bare word keeps its backslashes and takes
 * no escapes, a quoted string doubles them, and both give the same bytes. */
TEST(ManifestSyntax, BareWordsAndQuotedStringsAsTheFormatPageShowsThem)
{
    const struct {
        const char *bare;      /* nullptr: a bare word cannot say it */
        const char *quoted;
        const char *value;
    } cases[] = {
        {"C:\\APP\\A.EXE", "\"C:\\\\APP\\\\A.EXE\"", "C:\\APP\\A.EXE"},
        {nullptr, "\"%APPDIR%\\\\My Files\\\\A.TXT\"", "%APPDIR%\\My Files\\A.TXT"},
        {"[AddItem(%APPDIR%\\DEMO.EXE,Demo)]", "\"[AddItem(%APPDIR%\\\\DEMO.EXE,Demo)]\"",
         "[AddItem(%APPDIR%\\DEMO.EXE,Demo)]"},
        {nullptr, "\"Key1=A\\r\\nKey2=B\"", "Key1=A\r\nKey2=B"},
        {nullptr, "\"Press \\\"OK\\\".\"", "Press \"OK\"."},
        {"a\\nb", nullptr, "a\\nb"},   /* four characters: a bare word takes no escapes */
    };
    for (const auto &c : cases) {
        for (const char *form : {c.bare, c.quoted}) {
            if (!form)
                continue;
            SCOPED_TRACE(form);
            Manifest m;
            std::string error;
            ASSERT_TRUE(parse_manifest_text(std::string("add-regdb key=K value=") + form + "\n", "t", "/", m, error))
                << error;
            EXPECT_EQ(m.records[0].strings[1], c.value);
        }
    }
}

/* What install16-pack --init writes as a value reads back as that value. */
TEST(ManifestSyntax, ValuesWrittenForTheManifestReadBack)
{
    for (const std::string text : {"plain", "C:\\APP", "two words", "a \"quote\"", "back\\slash and blank",
                                   "#hash", "tab\there", "line\nbreak", "caf\xC3\xA9 bar", "=x", ""}) {
        SCOPED_TRACE(text);
        Manifest m;
        std::string error;
        std::string line = "add-regdb key=K value=" + manifest_value(text) + "\n";
        ASSERT_TRUE(parse_manifest_text(line, "t", "/", m, error)) << error << ": " << line;
        std::string ansi, bad;
        ASSERT_TRUE(utf8_to_ansi(text, ansi, bad));
        EXPECT_EQ(m.records[0].strings[1], ansi) << line;
    }
    /* A host path that is not UTF-8 is written as escapes, which source=
     * reads back as its bytes. */
    Manifest m;
    std::string error;
    ASSERT_TRUE(parse_manifest_text("file dest=X source=" + manifest_value("d\xE9j\xE0 vu/a") + "\n", "t", "", m, error))
        << error;
    EXPECT_EQ(m.records[0].source, "d\xE9j\xE0 vu/a");
}

} // namespace

namespace {

/* Manifests stitched from fragments of real lines, with bytes cut and
 * flipped: each either reads or fails with a message that names its line. */
TEST(ManifestSyntax, MangledManifestsFailCleanly)
{
    const char *fragments[] = {
        "title ",   "\"a\\x4",   "\\",     "\"",     "file ",   "source=",  "dest=",     "flags=",   "IF_ABSENT|",
        "0x",       "=",         "#",      " ",      "\n",      "raw ",     "opcode=",   "hex=",     "bytes=\"\\0",
        "message ", "type=",     "prompt", "\t",     "\\\n",    "999999999999", "date=", "1999-", "time=12:",
        "position ", "15",       "\r\n",   "end-block\n", "\\x", "\\777",   "bitmap ", "x=",   "level 9\n",
    };
    uint32_t seed = 2024;
    auto next = [&]() {
        seed = seed * 1103515245 + 12345;
        return seed >> 8;
    };
    for (int round = 0; round < 3000; round++) {
        std::string text;
        int pieces = 1 + next() % 24;
        for (int i = 0; i < pieces; i++)
            text += fragments[next() % std::size(fragments)];
        if (!text.empty() && next() % 3 == 0)
            text[next() % text.size()] ^= (char)(1 + next() % 255);
        if (!text.empty() && next() % 4 == 0)
            text.resize(next() % text.size());
        Manifest m;
        std::string error;
        if (!parse_manifest_text(text, "t", "/none", m, error)) {
            ASSERT_EQ(error.rfind("t:", 0), 0u) << error;
            int line = std::atoi(error.c_str() + 2);
            int lines = 1 + (int)std::count(text.begin(), text.end(), '\n');
            EXPECT_TRUE(line >= 1 && line <= lines) << error << "\n" << text;
        }
    }
}

} // namespace

namespace {

/* What the listing prints, the manifest reads back: every byte value, also
 * where a hex escape is followed by a hex digit. */
TEST(Quoting, ListedStringsReadBackByteForByte)
{
    std::string all;
    for (int c = 1; c < 256; c++)
        all += (char)c;
    const std::string cases[] = {all, "\x01" "AB", "\x7F" "f0", "C:\\DIR\\", "say \"hi\"\r\n", ""};
    for (const std::string &text : cases) {
        std::string quoted = c_quote(text), back, error;
        ASSERT_GE(quoted.size(), 2u);
        EXPECT_EQ(quoted.front(), '"');
        EXPECT_EQ(quoted.back(), '"');
        for (char c : quoted)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "printable only";
        ASSERT_TRUE(c_unescape(quoted.substr(1, quoted.size() - 2), back, error)) << error;
        EXPECT_EQ(back, text);
    }
    EXPECT_EQ(c_quote("a\\b\"\r\n\t\xE9"), "\"a\\\\b\\\"\\r\\n\\t\\xE9\"");
}

} // namespace

namespace {

/* The manifest is UTF-8; the installer's strings are Windows-1252. Escapes
 * are bytes of the installer's text as they are. */
TEST(ManifestText, Utf8BecomesWindows1252)
{
    const struct {
        std::string manifest;
        std::string title;
    } cases[] = {
        {"title \"\xE2\x82\xAC" "uro caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2\"\n",
         "\x80" "uro caf\xE9 \x96 \x93q\x94 \x99"},
        {"title \xC5\xB8\xC2\xA0\xC3\xBF\n", "\x9F\xA0\xFF"},
        {"title \"\\xE9\\x80\\x81\"\n", "\xE9\x80\x81"},
        {"title \"\\x41\xC3\xA9\\101\"\n", "A\xE9" "A"},
        {"\xEF\xBB\xBFtitle T\r\n", "T"},
        {"\xEF\xBB\xBF# a comment first\ntitle \"\xC3\x84\"\n", "\xC4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.manifest);
        Manifest m;
        std::string error;
        ASSERT_TRUE(parse_manifest_text(c.manifest, "t", "/base", m, error)) << error;
        EXPECT_EQ(m.title, c.title);
    }
    Manifest m;
    std::string error;
    ASSERT_TRUE(parse_manifest_text("message caption=\xC3\x9C" "ber text=\"Gr\xC3\xBC\xC3\x9F" "e\"\n"
                                    "raw opcode=3 bytes=\"\xC3\xA9\\0\\xE9\\0\"\n",
                                    "t", "/base", m, error))
        << error;
    EXPECT_EQ(m.records[0].strings, (std::vector<std::string>{"\xDC" "ber", "Gr\xFC\xDF" "e"}));
    EXPECT_EQ(m.records[1].raw_bytes, (std::vector<uint8_t>{0xE9, 0, 0xE9, 0}));
}

TEST(ManifestDestinations, ThoseThatCanWorkAreAccepted)
{
    const char *accepted[] = {
        "%APPDIR%\\A.TXT", "C:\\APP\\A.TXT", "A.TXT", "..\\A.TXT", "%SYS%\\X.DLL", "\"C:\\\\My Apps\\\\A.TXT\"",
        "%APPDIR%\\CONFIG.SYS", "%APPDIR%\\COM10", "%APPDIR%\\NUL%X%", "D:\\%%\\A", "%APPDIR%\\R\xC3\x89SUM\xC3\x89.TXT",
        "%APPDIR%\\.\\A", "%APPDIR%\\~$TMP.&@!",
    };
    for (const char *dest : accepted) {
        Manifest m;
        std::string error;
        EXPECT_TRUE(parse_manifest_text(std::string("file source=a dest=") + dest + "\n", "t", "/base", m, error))
            << dest << ": " << error;
    }
}

TEST(ManifestWarnings, NoRecordsAndTheSameDestinationTwice)
{
    const struct {
        std::string manifest;
        std::vector<std::string> warnings;
    } cases[] = {
        {"", {"t:1: warning: the manifest has no records: the installer will do nothing"}},
        {"title T\nposition 4\n", {"t:1: warning: the manifest has no records"}},
        {"file source=a dest=%APPDIR%\\A.TXT\n"
         "file source=b dest=%appdir%\\a.txt\n",
         {"t:2: warning: dest %appdir%\\a.txt is the file that line 1 installs as well (%APPDIR%\\A.TXT; DOS names "
          "ignore case)"}},
        {"file source=a dest=X\nmessage text=hi\nfile source=a dest=X\nfile source=a \\\n dest=x\n",
         {"t:3: warning: dest X is the file that line 1", "t:4: warning: dest x is the file that line 1"}},
        /* Letters beyond ASCII are not folded: DOS folds A-Z only. */
        {"file source=a dest=%APPDIR%\\\xC3\xA9\nfile source=a dest=%APPDIR%\\\xC3\x89\n", {}},
        {"file source=a dest=A\nraw opcode=0 bytes=\"A\"\nfile source=a dest=B\n", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.manifest);
        Manifest m;
        std::string error;
        ASSERT_TRUE(parse_manifest_text(c.manifest, "t", "/base", m, error)) << error;
        ASSERT_EQ(m.warnings.size(), c.warnings.size());
        for (size_t i = 0; i < c.warnings.size(); i++)
            EXPECT_EQ(m.warnings[i].rfind(c.warnings[i], 0), 0u) << m.warnings[i];
    }
}

class ManifestFiles : public ToolTest {};

/* Host names stay UTF-8 while the installer's text becomes ANSI; a warned
 * manifest still packs. */
TEST_F(ManifestFiles, SourcesKeepTheirHostNames)
{
    write_text(path("r\xC3\xA9sum\xC3\xA9.txt"), "text");
    ToolRun run = pack("file source=r\xC3\xA9sum\xC3\xA9.txt dest=%APPDIR%\\R\xC3\x89SUM\xC3\x89.TXT\n"
                       "file source=r\xC3\xA9sum\xC3\xA9.txt dest=%APPDIR%\\r\xC3\x89sum\xC3\x89.txt\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(":2: warning: dest %APPDIR%\\r\xC3\x89sum\xC3\x89.txt is the file that line 1"),
              std::string::npos)
        << run.output;
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    EXPECT_EQ(in.parsed.records[0].strings[0], "%APPDIR%\\R\xC9SUM\xC9.TXT");
}

} // namespace

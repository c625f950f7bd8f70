/*
 * startup_test.cpp: the real stub run headless: start-up and shutdown, the
 * run loop's records and outcomes, the main window and its backdrop.
 *
 * Every run must end with exit code 0 and leave no "MIA" script file (nor
 * the "MIB" probe of the temporary directory) behind; finish() checks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "scenario.h"
#include "tests/support/noise.h"

namespace {

// Message boxes in the order shown, one string per box in the form "caption: text", to be compared
// with RunResult::boxes().
typedef std::vector<std::string> Texts;

// A test builds a script or manifest, packs it into an installer, runs that with scripted input,
// passes the result to finish() and then compares boxes, trace or files. The helpers report
// through EXPECT, so a failure in them does not stop the test.
class Startup : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so tests share no scenario. Runs within one
    // test do share it: files left by one case are still there for the next, which is why some
    // loops delete them first.
    Scenario s;

    /* A script whose fillers have no effect on a real run. */
    static ScriptBuilder script(const std::string &title = "Test Setup", const std::string &status = "")
    {
        ScriptBuilder b(title, status);
        // Set before the caller appends anything, because filler() and pad_to() read the kind at
        // the moment they add a record.
        b.filler_kind = OP_DELETE_FILE;
        return b;
    }
    // Two overloads: ScriptBuilder's constructor is explicit, so a string cannot turn into a
    // builder and manifest text picks the other one.
    std::string pack(const ScriptBuilder &b)
    {
        std::string installer = s.pack_script(b);
        // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in
        // a function that returns a string. On failure the caller goes on with an empty path.
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        return installer;
    }
    std::string pack(const std::string &manifest)
    {
        std::string installer = s.pack(manifest);
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        return installer;
    }
    // Checks what runs have in common. A run that is expected to abort must pass STATUS_ABORTED,
    // since the default accepts just a finished one.
    void finish(const RunResult &r, int status = STATUS_FINISHED)
    {
        EXPECT_FALSE(r.timed_out);
        // The trace goes into the failure message because an exit code alone does not tell how far
        // the run came.
        EXPECT_EQ(r.exit_code, status) << r.trace_text();
        EXPECT_TRUE(s.temp_files("MIA").empty()) << "the temporary script file is left behind";
        EXPECT_TRUE(s.temp_files("MIB").empty()) << "the probe of the temporary directory is left behind";
    }
};

// The box that closes an aborted run. status_of() looks for this exact string, so caption and text
// must match what the stub shows.
const std::string ABORTED = "Install: Installation Aborted!";
const std::string CORRUPT = "Error: Corrupt installation file.";

/* The exit status of a run that shows these boxes. */
int status_of(const Texts &shown)
{
    // Just the ABORTED box decides. {"Q: q", ABORTED} gives STATUS_ABORTED, while a list with
    // nothing but an error box gives STATUS_FINISHED; tests of such start-up failures name the
    // status themselves.
    for (const std::string &box : shown)
        if (box == ABORTED)
            return STATUS_ABORTED;
    return STATUS_FINISHED;
}

TEST_F(Startup, CaptionFromTheHeaderAndAFinishedRunEndsQuietly)
{
    ScriptBuilder b = script("My Application Setup", "Version 1.0");
    // The %WIN% macro checks that text is expanded before it is shown: the box must read
    // C:\WINDOWS.
    b.message(MESSAGE_OK, "Welcome", "Hello from %WIN%");
    RunResult r = s.run(pack(b), "box OK\n");
    finish(r);
    EXPECT_EQ(r.boxes(), Texts{"Welcome: Hello from C:\\WINDOWS"});
    // Other windows and controls may set texts too, so one matching event among them is enough.
    bool captioned = false;
    for (const TraceLine &t : r.events("window-text"))
        captioned |= t.get("text") == "My Application Setup";
    EXPECT_TRUE(captioned) << r.trace_text();
}

TEST_F(Startup, ScriptsWithAndWithoutEndRecord)
{
    // Header only: the run loop meets the end of the script at its first read.
    ScriptBuilder none = script();
    ScriptBuilder without_end = script();
    without_end.message(MESSAGE_OK, "A", "a");
    ScriptBuilder with_end = script();
    // The record behind the end record is valid and would show box B if the stub read on.
    with_end.message(MESSAGE_OK, "A", "a").end_script().message(MESSAGE_OK, "B", "never");
    struct Case {
        const char *what;
        ScriptBuilder *b;
        Texts shown;
    } cases[] = {
        {"no records", &none, {}},
        {"no end record", &without_end, {"A: a"}},
        {"an end record", &with_end, {"A: a"}},
    };
    for (const Case &c : cases) {
        // All cases get the same input. With no records there is no box to take the answer, and
        // the line stays unused.
        RunResult r = s.run(pack(*c.b), "box OK\n");
        finish(r);
        EXPECT_EQ(r.boxes(), c.shown) << c.what;
    }
}

TEST_F(Startup, MessageBoxAnswers)
{
    // One row per button. OK and Yes enter the block, No jumps behind its end, Cancel aborts the
    // run. The MESSAGE_OK row shows that an end of block with no question before it does no harm.
    struct Case {
        int type;
        const char *answer;
        const char *buttons;
        Texts shown;
    } cases[] = {
        {MESSAGE_OK_CANCEL, "OK", "OKCANCEL", {"Q: q", "in: ", "after: "}},
        {MESSAGE_OK_CANCEL, "Cancel", "OKCANCEL", {"Q: q", ABORTED}},
        {MESSAGE_YES_NO_CANCEL, "Yes", "YESNOCANCEL", {"Q: q", "in: ", "after: "}},
        {MESSAGE_YES_NO_CANCEL, "No", "YESNOCANCEL", {"Q: q", "after: "}},
        {MESSAGE_YES_NO_CANCEL, "Cancel", "YESNOCANCEL", {"Q: q", ABORTED}},
        {MESSAGE_OK, "OK", "OK", {"Q: q", "in: ", "after: "}},
        {MESSAGE_YES_NO, "Yes", "YESNO", {"Q: q", "in: ", "after: "}},
        {MESSAGE_YES_NO, "No", "YESNO", {"Q: q", "after: "}},
    };
    for (const Case &c : cases) {
        ScriptBuilder b = script();
        b.message(c.type, "Q", "q").message(MESSAGE_OK, "in", "").end_block().message(MESSAGE_OK, "after", "");
        // The first line answers the box under test, the other two the boxes "in" and "after". A
        // No or Cancel leaves some of them unused.
        RunResult r = s.run(pack(b), std::string("box ") + c.answer + "\nbox OK\nbox OK\n");
        finish(r, status_of(c.shown));
        EXPECT_EQ(r.boxes(), c.shown) << "type " << c.type << ", " << c.answer;
        std::vector<TraceLine> shown = r.events("msgbox");
        // Fatal, because the checks below index the first element. That element is the question
        // itself; the later boxes have plain OK buttons.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].get("buttons"), c.buttons) << shown[0].raw;
        EXPECT_EQ(shown[0].get("answer"), c.answer) << shown[0].raw;
    }
}

TEST_F(Startup, NoSkipsBlocks)
{
    // A No to "outer" must pass the first end of block, which belongs to "inner", and stop at the
    // second. The plain OK message in between must not count as opening a block: three openings
    // against two ends would swallow "after".
    ScriptBuilder nested = script();
    nested.message(MESSAGE_YES_NO, "outer", "")
        .message(MESSAGE_YES_NO, "inner", "")
        .message(MESSAGE_OK, "in inner", "")
        .end_block()
        .message(MESSAGE_OK, "in outer", "")
        .end_block()
        .message(MESSAGE_OK, "after", "");
    // With no end of block the skip runs to the end of the script, which counts as a normal finish
    // and not as corruption.
    ScriptBuilder unended = script();
    unended.message(MESSAGE_YES_NO, "Q", "").message(MESSAGE_OK, "never", "");
    // The skipped block is longer than several 1024-byte pieces. The question starts at offset
    // 1000 and is 5 bytes long; with the three fillers of 1000 bytes the box "skipped" starts at
    // 4016, so the nesting depth must survive the reading of more script.
    ScriptBuilder across = script();
    across.pad_to(1000).message(MESSAGE_YES_NO, "Q", "");
    across.filler(1000).message(MESSAGE_YES_NO, "nested", "").filler(1000).end_block().filler(1000);
    across.message(MESSAGE_OK, "skipped", "").end_block().message(MESSAGE_OK, "after", "");
    struct Case {
        const char *what;
        ScriptBuilder *b;
        const char *input;
        Texts shown;
    } cases[] = {
        {"Yes, Yes", &nested, "box Yes\nbox Yes\n", {"outer: ", "inner: ", "in inner: ", "in outer: ", "after: "}},
        {"Yes, No", &nested, "box Yes\nbox No\n", {"outer: ", "inner: ", "in outer: ", "after: "}},
        {"No", &nested, "box No\n", {"outer: ", "after: "}},
        {"No without an end of block", &unended, "box No\n", {"Q: "}},
        {"No across buffer refills", &across, "box No\n", {"Q: ", "after: "}},
    };
    // Input lines are given for the questions; the boxes with a lone OK button have none.
    for (const Case &c : cases) {
        RunResult r = s.run(pack(*c.b), c.input);
        finish(r);
        EXPECT_EQ(r.boxes(), c.shown) << c.what;
    }
}

TEST_F(Startup, RecordsAtTheRefillBoundary)
{
    // The opcode lands on the last byte of the first 1024, on the first byte after them, and one
    // further. The header of script() takes 25 bytes, so pad_to() adds a single filler of 998, 999
    // or 1000 bytes.
    for (size_t offset : {1023, 1024, 1025}) {
        ScriptBuilder b = script();
        // The 900-byte filler and the record "Next" show that reading stays in step after the
        // boundary, not just that the record on it is found.
        b.pad_to(offset).message(MESSAGE_OK, "Here", "at %SYS%").filler(900).message(MESSAGE_OK, "Next", "");
        RunResult r = s.run(pack(b), "box OK\nbox OK\n");
        finish(r);
        // The parentheses around Texts are needed: the preprocessor would otherwise split the
        // macro argument at the comma inside the braces.
        EXPECT_EQ(r.boxes(), (Texts{"Here: at C:\\WINDOWS\\SYSTEM", "Next: "})) << "record at " << offset;
    }
}

TEST_F(Startup, InvalidOpcodesAreACorruptInstallationFile)
{
    for (int opcode : {1, 14, 126, 128, 255}) {
        ScriptBuilder b = script();
        // The bytes and the valid record behind the opcode rule out a script that merely ends too
        // early, so the error must come from the opcode. The box "before" shows that records ahead
        // of it still run.
        b.message(MESSAGE_OK, "before", "").u8((uint8_t)opcode).u8(0).u8(0).message(MESSAGE_OK, "never", "");
        RunResult r = s.run(pack(b), "box OK\n");
        finish(r, STATUS_ABORTED);
        EXPECT_EQ(r.boxes(), (Texts{"before: ", CORRUPT, ABORTED})) << "opcode " << opcode;
    }
}

/* Finds the archive in a packed installer: its offset field lies behind the
 * marker, the script's compressed length at that offset. */
static bool archive_of(const std::string &file, size_t &offset, uint32_t &script_length)
{
    size_t marker = file.find(ARCHIVE_OFFSET_MARKER);
    // The npos test must come first: npos + 16 wraps around to 15 and would pass the size check.
    if (marker == std::string::npos || marker + 16 > file.size())
        return false;
    offset = get_u32((const uint8_t *)file.data() + marker + ARCHIVE_OFFSET_MARKER_LENGTH);
    // The offset comes from the file, so it is checked before the four length bytes are read
    // there. The compressed script itself starts at offset + 4.
    if (offset + 4 > file.size())
        return false;
    script_length = get_u32((const uint8_t *)file.data() + offset);
    return true;
}

TEST_F(Startup, DamagedScriptsAreNotRun)
{
    ScriptBuilder b = script();
    // Captions and numbers differ from box to box so that the script does not compress to almost
    // nothing; the cut at half its length must fall well inside the data.
    for (int i = 0; i < 60; i++)
        b.message(MESSAGE_OK, "Box " + std::to_string(i), "Text number " + std::to_string(i * 7919));
    std::string installer = pack(b);
    std::string packed = read_host_file(installer);
    size_t offset;
    uint32_t length;
    ASSERT_TRUE(archive_of(packed, offset, length));
    // Makes sure the cuts below hit what their names say. A failure here means the test script is
    // too small, not that the stub is wrong.
    ASSERT_GT(length, 40u);

    // The first cut keeps the length field and half of the data it announces, the second keeps two
    // of the four length bytes. The third keeps the full size and is damaged after the table is
    // built.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"cut inside the compressed script", packed.substr(0, offset + 4 + length / 2)},
        {"cut inside the length field", packed.substr(0, offset + 2)},
        {"first block of invalid type", packed},
    };
    // Sets bits 1 and 2 of the first compressed byte, the block type, and leaves the other bits
    // alone: 0x05 becomes 0x07. Both bits set is the invalid type.
    cases[2].bytes[offset + 4] = (char)(cases[2].bytes[offset + 4] | 0x06);
    for (const Case &c : cases) {
        std::string damaged = s.write_file("DAMAGED.EXE", c.bytes);
        // The damaged copy is a new file and needs its execute permission before it can be
        // started.
        chmod(damaged.c_str(), 0755);
        RunResult r = s.run(damaged, "");
        finish(r, STATUS_ABORTED);
        // No "Box" entry may appear: the damage has to be found before the first record runs, even
        // where the first half of the script is intact.
        EXPECT_EQ(r.boxes(), (Texts{CORRUPT, ABORTED})) << c.what;
    }
}

/* The gradient down one column of a snapshot: runs of one colour. */
struct ColourRun {
    // As 0xRRGGBB: 0x0000FF is full blue.
    uint32_t colour;
    // Height of the run in pixels, at least 1 once column_runs() has returned.
    int length;
};

// Walks the column from top to bottom and starts a run at each change of colour. Three blue pixels
// above two black ones give {0x0000FF, 3}, {0, 2}. Neighbouring runs differ in colour, and the
// lengths add up to the picture's height.
static std::vector<ColourRun> column_runs(const Picture &p, int x)
{
    std::vector<ColourRun> runs;
    for (int y = 0; y < p.height; y++) {
        uint32_t c = p.at(x, y);
        // A new run starts at length 0 because the increment below counts its first pixel as well.
        if (runs.empty() || runs.back().colour != c)
            runs.push_back({c, 0});
        runs.back().length++;
    }
    return runs;
}

TEST_F(Startup, BackdropBandsFollowTheScreenHeight)
{
    struct Case {
        const char *screen;
        int width, height, band;
    } cases[] = {
        {"640x480", 640, 480, 6},
        {"800x600", 800, 600, 8},
        {"1024x768", 1024, 768, 11},
    };
    ScriptBuilder b = script("Bands", "Status text");
    std::string installer = pack(b);
    for (const Case &c : cases) {
        RunOptions o;
        o.screen = c.screen;
        RunResult r = s.run(installer, o);
        finish(r);
        Picture p;
        ASSERT_TRUE(read_png(s.snapshots() + "/final.png", p)) << r.trace_text();
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        // Three quarters across, x = 480 on a 640-pixel screen, keeps clear of the status text at
        // the bottom left.
        std::vector<ColourRun> runs = column_runs(p, c.width * 3 / 4);
        size_t first = 0;
        // Skips whatever lies above the backdrop; the first band is the one in full blue.
        while (first < runs.size() && runs[first].colour != 0x0000FF)
            first++;
        // Covers the 64 bands and the run below them, so neither the loop nor the access after it
        // can leave the vector.
        ASSERT_LT(first + 64, runs.size()) << c.screen;
        for (int band = 0; band < 64; band++) {
            const ColourRun &run = runs[first + (size_t)band];
            // Blue falls by 4 from band to band: 255, 251, and so on to 3 in band 63. All 64
            // therefore differ from each other and from the black below, and none can merge with
            // its neighbour in column_runs().
            EXPECT_EQ(run.colour, (uint32_t)(255 - 4 * band)) << c.screen << " band " << band;
            EXPECT_EQ(run.length, c.band) << c.screen << " band " << band;
        }
        const ColourRun &below = runs[first + 64];
        EXPECT_EQ(below.colour, 0u) << c.screen << ": black below the last blue band";
        // The 40 lines allow for rows outside the bands and this black run. At 640x480 that leaves
        // 480 - 384 - 40 = 56 lines as the least height.
        EXPECT_GE(below.length, c.height - 64 * c.band - 40) << c.screen;
    }
}

TEST_F(Startup, StatusLineAtTheBottomLeft)
{
    /* On a screen of 160 lines the bands are 2 lines high and the last blue
     * ones reach into the status line's rows, so its black strip shows, and
     * so does its absence. */
    for (const char *status : {"Version 1.0", ""}) {
        RunOptions o;
        o.screen = "320x160";
        RunResult r = s.run(pack(script("Status", status)), o);
        finish(r);
        Picture p;
        ASSERT_TRUE(read_png(s.snapshots() + "/final.png", p)) << r.trace_text();
        ASSERT_EQ(p.height, 160);
        int top = 0;
        // The column 3 pixels from the right edge lies outside the status text and serves as the
        // reference for what the backdrop looks like in each row.
        while (top < p.height && p.at(p.width - 3, top) != 0x0000FF)
            top++;
        // 64 bands of 2 lines: the last blue row lies 127 below the first.
        int last_blue = top + 64 * 2 - 1;
        ASSERT_LT(last_blue, p.height - 1);
        // Counters over the bottom 16 rows and left 40 columns. White counts text pixels; covered
        // and shown count pixels that differ from or equal the reference column, in rows where
        // that still shows a band.
        int white = 0, covered = 0, shown = 0;
        for (int y = p.height - 16; y < p.height; y++) {
            for (int x = 0; x < 40; x++) {
                uint32_t c = p.at(x, y);
                white += c == 0xFFFFFF;
                // Rows where the reference is black are left out, since a black strip could not be
                // told from the backdrop there.
                if (y <= last_blue && p.at(p.width - 3, y) != 0) {
                    covered += c != p.at(p.width - 3, y);
                    shown += c == p.at(p.width - 3, y);
                }
            }
        }
        if (*status) {
            EXPECT_GT(white, 0) << "white text";
            EXPECT_EQ(shown, 0) << "the black strip covers the bands";
        } else {
            EXPECT_EQ(white, 0) << "an empty status line draws nothing";
            EXPECT_EQ(covered, 0) << "not even the black strip";
        }
        // If no band reached these rows, both counters would be 0 and the zero checks above would
        // pass without testing anything.
        EXPECT_GT(shown + covered, 0);
    }
}

/* A manifest that installs one file with pacing on, so that the message
 * pump runs (the progress dialog exists) and waits for its timer. */
static std::string paced_manifest(const std::string &then)
{
    // The caller's text is appended as it is, behind the file record, so it must consist of whole
    // manifest lines or be empty.
    return "title \"Paced\"\npacing on\n"
           "file source=DATA.TXT dest=%WIN%\\DATA.TXT description=\"Data\"\n" + then;
}

TEST_F(Startup, ProgramFilesOnDrivesAOrBNeverPace)
{
    s.write_file("DATA.TXT", std::string(100000, 'd'));
    std::string installer = pack(paced_manifest(""));
    std::string packed = read_host_file(installer);
    struct Case {
        char drive;
        bool paces;
    } cases[] = {{'c', true}, {'a', false}, {'B', false}};
    // Case c runs the installer where pack() put it; the others run a copy on a mapped drive. The
    // capital B checks that the letter's case makes no difference.
    for (const Case &c : cases) {
        std::string path = installer;
        if (c.drive != 'c') {
            std::string dir = s.root() + "/floppy-" + std::string(1, c.drive);
            s.map_drive(c.drive, dir);
            path = dir + "/SETUP.EXE";
            // The unnamed stream closes at the end of this statement, so the copy is complete
            // before its mode is changed and it is started.
            std::ofstream(path, std::ios::binary) << packed;
            chmod(path.c_str(), 0755);
        }
        RunResult r = s.run(path, "");
        finish(r);
        EXPECT_TRUE(s.exists("C:\\WINDOWS\\DATA.TXT")) << r.trace_text();
        // Pacing is recognised by its timer, id 8297. The file must be installed either way; just
        // the waiting differs.
        EXPECT_EQ(!r.events_where("timer-set", "id", "8297").empty(), c.paces) << "drive " << c.drive;
    }
}

TEST_F(Startup, CancellingFromTheWindowsDuringTheRun)
{
    s.write_file("DATA.TXT", std::string(300000, 'd'));
    std::string installer = pack(paced_manifest("message type=OK caption=Later text=never\n"));
    // Three ways to close the main window, each at the first message pump, while the file record
    // is being worked on and before the box "Later" can come up.
    for (const char *input : {"at pump 1 close main\n", "at pump 1 key Alt+F4\n", "at pump 1 dblclick 9 9\n"}) {
        RunResult r = s.run(installer, input);
        finish(r, STATUS_ABORTED);
        EXPECT_EQ(r.boxes(), Texts{ABORTED}) << input << r.trace_text();
        /* The main window stayed: it is destroyed only at shutdown, after
         * the aborted message. */
        size_t aborted_at = 0, destroyed_at = 0;
        // Positions are stored as index + 1 so that 0 means "not found". Later matches overwrite
        // earlier ones, so the last of each kind is compared.
        for (size_t i = 0; i < r.trace.size(); i++) {
            const TraceLine &t = r.trace[i];
            if (t.event == "msgbox" && t.get("text") == "Installation Aborted!")
                aborted_at = i + 1;
            if (t.event == "window-destroy" && t.get("window") == "class:MIRDInstall")
                destroyed_at = i + 1;
        }
        // Needed for the comparison below, which would hold for any destroyed window if the
        // aborted message were missing from the trace.
        EXPECT_GT(aborted_at, 0u) << input;
        EXPECT_GT(destroyed_at, aborted_at) << input << r.trace_text();
    }
}

TEST_F(Startup, CommandLineSelectsTestMode)
{
    /* In test mode a file record decompresses without installing. */
    s.write_file("DATA.TXT", "data");
    std::string installer = pack(paced_manifest(""));
    // A slash followed by t in either case selects test mode, whatever comes after it. Another
    // letter, or a T without the slash, does not.
    struct Case {
        std::vector<std::string> arguments;
        bool installed;
    } cases[] = {
        {{}, true}, {{"/T"}, false}, {{"/t"}, false}, {{"/Test"}, false}, {{"/x"}, true}, {{"T"}, true},
    };
    for (const Case &c : cases) {
        // A file installed by the previous case would still be there and make a test-mode run look
        // like an installation.
        std::string dest = s.host_path("C:\\WINDOWS\\DATA.TXT");
        if (!dest.empty())
            remove(dest.c_str());
        RunOptions o;
        o.arguments = c.arguments;
        RunResult r = s.run(installer, o);
        finish(r);
        std::string line = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(s.exists("C:\\WINDOWS\\DATA.TXT"), c.installed) << "command line " << line;
    }
}

TEST_F(Startup, FilesThatCannotBeOpenedOrWritten)
{
    ScriptBuilder b = script();
    // Each message record is 47 bytes, so with the 25-byte header the script has 965 bytes, far
    // more than the 100 that the third case lets through.
    for (int i = 0; i < 20; i++)
        b.message(MESSAGE_OK, "Box", std::string(40, 'a' + (char)i));
    std::string installer = pack(b);
    const std::string OPEN_FAILED = "Error: Could not open file, check disk space and access.";
    struct Case {
        const char *faults;
        Texts shown;
    } cases[] = {
        {"open_fail=SETUP.EXE", {OPEN_FAILED}},                 /* the program file */
        {"open_fail=*\\~MIA*", {OPEN_FAILED}},                   /* the temporary script file */
        {"write_limit=100:*\\~MIA*", {"Error: Could not write file, disk full!", ABORTED}},
    };
    for (const Case &c : cases) {
        RunOptions o;
        o.environment = {{"W16_FAULTS", c.faults}};
        RunResult r = s.run(installer, o);
        // The status is given outright: status_of() would call a run with just the OPEN_FAILED box
        // finished, yet it must exit as aborted.
        finish(r, STATUS_ABORTED);
        EXPECT_EQ(r.boxes(), c.shown) << c.faults;
    }
}

TEST_F(Startup, APrefixOthersMayWriteIsRefusedBeforeAnythingRuns)
{
    ScriptBuilder b = script();
    b.message(MESSAGE_OK, "Box", "never shown");
    std::string installer = pack(b);
    ASSERT_EQ(chmod(s.prefix().c_str(), 0777), 0);
    RunResult r = s.run(installer, RunOptions());
    // Restored straight after the run, before the checks, since a fatal one would leave the test
    // with the directory still open to others.
    chmod(s.prefix().c_str(), 0700);
    // A code of its own; finish() is not used here because the run is refused before the stub
    // starts.
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(r.events("window-create").empty()) << r.trace_text();
    EXPECT_EQ(r.boxes(), Texts{});
    EXPECT_EQ(r.err, "install16: the prefix " + s.prefix() +
                         " can be written by other users (mode 0777); remove their write permission: chmod go-w " +
                         s.prefix() + "\n");
    // Even a refused run closes its trace, with one run-end event that carries the same code.
    ASSERT_EQ(r.events("run-end").size(), 1u);
    EXPECT_EQ(r.events("run-end")[0].get("code"), "4");
}

TEST_F(Startup, AStartUpBufferThatCannotBeAllocatedEndsTheProgramQuietly)
{
    ScriptBuilder b = script();
    b.message(MESSAGE_OK, "Box", "shown");
    std::string installer = pack(b);
    // Failing the first, a middle and the last buffer makes start-up stop with none, some or most
    // of the others already allocated. The last case shows that the fault setting by itself
    // changes nothing.
    struct Case {
        const char *faults;
        bool runs;
    } cases[] = {
        {"alloc_fail=2048", false},    /* the script buffer, the first */
        {"alloc_fail=4096", false},    /* the macro values */
        {"alloc_fail=260", false},     /* the version-check buffers, the last */
        {"alloc_fail=12345", true},    /* a size start-up does not ask for */
    };
    for (const Case &c : cases) {
        RunOptions o;
        o.environment = {{"W16_FAULTS", c.faults}};
        RunResult r = s.run(installer, o);
        finish(r, c.runs ? STATUS_FINISHED : STATUS_ABORTED);
        // A failed allocation shows no box at all, not even the aborted one; the exit status is
        // the sole sign.
        EXPECT_EQ(r.boxes(), c.runs ? Texts{"Box: shown"} : Texts{}) << c.faults;
        EXPECT_EQ(r.events("window-create").empty(), !c.runs) << c.faults << r.trace_text();
    }
}

TEST_F(Startup, TheLogEndsWithTheAbortedLine)
{
    s.write_file("DATA.TXT", std::string(5000, 'd'));
    std::string manifest = "title \"Logged\"\n"
                           "file source=DATA.TXT dest=C:\\APP\\DATA.TXT description=\"Data\"\n"
                           "message type=OK_CANCEL caption=Q text=q\n";
    std::string installer = pack(manifest);
    struct Case {
        const char *answer;
        const char *faults;
        Texts shown;
        bool aborted_line;
    } cases[] = {
        {"OK", "", {"Q: q"}, false},
        {"Cancel", "", {"Q: q", ABORTED}, true},
        /* a full disk while the file is copied: the run stops before the
         * next record */
        {"OK", "write_limit=1000:*MIRDINST*", {"Error: Could not write file, disk full!", ABORTED}, true},
    };
    for (const Case &c : cases) {
        // Removes the log of the case before, whose last line could otherwise be taken for this
        // run's.
        std::string log = s.host_path("C:\\APP\\INSTALL.LOG");
        if (!log.empty())
            remove(log.c_str());
        RunOptions o;
        o.input = std::string("box ") + c.answer + "\n";
        if (*c.faults)
            o.environment = {{"W16_FAULTS", c.faults}};
        RunResult r = s.run(installer, o);
        finish(r, status_of(c.shown));
        EXPECT_EQ(r.boxes(), c.shown) << c.answer << " " << c.faults;
        std::string text = s.read("C:\\APP\\INSTALL.LOG");
        ASSERT_FALSE(text.empty()) << r.trace_text();
        const std::string line = "Installation Aborted!\r\n";
        // The length is compared first: with a log shorter than the line the subtraction would
        // wrap around and compare() would throw.
        bool ends = text.size() >= line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0;
        EXPECT_EQ(ends, c.aborted_line) << text;
    }
}

TEST_F(Startup, ACancelTogetherWithAFullDiskShowsTheFullDiskFirst)
{
    s.write_file("DATA.BIN", noise(300000));
    std::string installer = pack("title \"Both\"\npacing off\n"
                                 "file source=DATA.BIN dest=C:\\APP\\DATA.BIN\n"
                                 "message type=OK caption=Later text=never\n");
    RunOptions o;
    /* The disk fills in the file's first block; the close comes at the pump
     * behind the record, so both are pending when the run stops. */
    o.input = "at pump 2 close main\n";
    o.environment = {{"W16_FAULTS", "write_limit=1000:*MIRDINST*"}};
    RunResult r = s.run(installer, o);
    finish(r, STATUS_ABORTED);
    size_t closed_at = 0, first_box_at = 0;
    for (size_t i = 0; i < r.trace.size(); i++) {
        // Keeps the first match, as the order of the close and the first box is what counts.
        if (r.trace[i].event == "input" && r.trace[i].get("action") == "at pump 2 close main" && !closed_at)
            closed_at = i + 1;
        if (r.trace[i].event == "msgbox" && !first_box_at)
            first_box_at = i + 1;
    }
    // Without this a close that was never delivered would leave 0, and the comparison below would
    // pass.
    ASSERT_GT(closed_at, 0u) << r.trace_text();
    EXPECT_LT(closed_at, first_box_at) << "the cancel was pending when the run stopped";
    EXPECT_EQ(r.boxes(), (Texts{"Error: Could not write file, disk full!", ABORTED}));
}

TEST_F(Startup, ThreeDimensionalControlsLibrary)
{
    std::string installer = pack(script());
    std::string library = read_host_file(I16_CTL3D_LIBRARY);
    ASSERT_FALSE(library.empty());
    std::string system = s.host_path("C:\\WINDOWS\\SYSTEM");
    std::string windows = s.host_path("C:\\WINDOWS");
    // The calls column is the log the host library writes, which shows which of its functions ran
    // and in what order. A refusing library gets no autosubclass call but is still unregistered
    // and freed.
    struct Case {
        const char *installed;      /* the file name it is installed as; "" for none */
        bool refuse;
        bool builtin;               /* W16_CTL3D=1: the built-in library answers */
        const char *loaded;         /* the name whose load succeeds */
        std::string calls;          /* the host library's calls */
        const char *where = "SYSTEM";   /* SYSTEM, WINDOWS, or BESIDE the installer */
    } cases[] = {
        {"", false, false, "", ""},
        {"CTL3D.DLL", false, false, "CTL3D.DLL", "register 256\nautosubclass 256\nunregister 256\n"},
        {"CTL3DV2.DLL", false, false, "CTL3DV2.DLL", "register 256\nautosubclass 256\nunregister 256\n"},
        {"CTL3D.DLL", true, false, "CTL3D.DLL", "register 256\nunregister 256\n"},
        {"CTL3D.DLL", false, false, "CTL3D.DLL", "register 256\nautosubclass 256\nunregister 256\n", "WINDOWS"},
        /* planted next to the installer, in its current directory: never run */
        {"CTL3D.DLL", false, false, "", "", "BESIDE"},
        {"CTL3DV2.DLL", false, false, "", "", "BESIDE"},
        {"", false, true, "CTL3D.DLL", ""},
        {"CTL3D.DLL", false, true, "CTL3D.DLL", ""}, /* before the host's library */
    };
    for (const Case &c : cases) {
        // All three directories are cleared of both names, so a case sees just the copy it
        // installs itself.
        for (const std::string &dir : {system, windows, s.work()}) {
            remove((dir + "/CTL3D.DLL").c_str());
            remove((dir + "/CTL3DV2.DLL").c_str());
        }
        std::string dir = std::string(c.where) == "BESIDE" ? s.work() : std::string(c.where) == "WINDOWS" ? windows : system;
        if (*c.installed)
            std::ofstream(dir + "/" + c.installed, std::ios::binary) << library;
        std::string log = s.root() + "/ctl3d.log";
        // The log is compared as a whole, so lines from an earlier case must not remain.
        remove(log.c_str());
        RunOptions o;
        o.environment = {{"I16_CTL3D_LOG", log}};
        if (c.refuse)
            o.environment.emplace_back("I16_CTL3D_REFUSE", "1");
        if (c.builtin)
            o.environment.emplace_back("W16_CTL3D", "1");
        RunResult r = s.run(installer, o);
        finish(r);
        std::vector<TraceLine> loads = r.events("loadlibrary");
        ASSERT_FALSE(loads.empty()) << r.trace_text();
        EXPECT_EQ(loads[0].get("path"), "CTL3D.DLL");
        bool first_loaded = std::string(c.loaded) == "CTL3D.DLL";
        if (first_loaded) {
            // LoadLibrary reports success in 16-bit Windows by a handle of 32 or more; smaller
            // values are error codes.
            EXPECT_GE(atoi(loads[0].get("result").c_str()), 32);
            EXPECT_EQ(loads.size(), 1u) << "CTL3DV2.DLL is looked for only when CTL3D.DLL is missing";
        } else {
            EXPECT_LT(atoi(loads[0].get("result").c_str()), 32);
            ASSERT_GE(loads.size(), 2u);
            EXPECT_EQ(loads[1].get("path"), "CTL3DV2.DLL");
            // The second name is tried after the first fails, and may fail too: with nothing
            // installed, or a library just beside the installer, both results stay below 32.
            EXPECT_EQ(atoi(loads[1].get("result").c_str()) >= 32, *c.loaded != 0);
        }
        EXPECT_EQ(read_host_file(log), c.calls) << c.installed << " in " << c.where << (c.refuse ? ", refusing" : "")
                                                << (c.builtin ? ", built-in" : "");
        // A loaded library has three functions looked up and is freed once, also when it refuses.
        // After two failed loads there is nothing to look up or free.
        EXPECT_EQ(r.count("getprocaddress"), *c.loaded ? 3 : 0);
        EXPECT_EQ(r.count("freelibrary"), *c.loaded ? 1 : 0);
    }
}

/* Without the Windows 3.1 bitmap fonts the stub runs as before, drawing
 * with DejaVu Sans, and says so once. */
TEST_F(Startup, WithoutTheBitmapFontsTheRunSaysWhichFontDraws)
{
    std::string installer = pack(script());
    RunOptions o;
    // Nothing creates this directory, so the font lookup there must fail.
    o.environment = {{"W16_FONTS", s.root() + "/no-fonts"}};
    RunResult r = s.run(installer, o);
    finish(r);
    // One newline means one line of output: the notice is not repeated, and no other message
    // accompanies it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("install16: no Windows 3.1 font vgasys.fon in " + s.root() + "/no-fonts"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\"System\" is drawn with DejaVu Sans"), std::string::npos) << r.err;
    EXPECT_TRUE(host_file_exists(s.snapshots() + "/final.png")) << "the screen was drawn";
}

} // namespace

/*
 * tree_test.cpp: a directory packed in one line. A tree record, and the
 * starter manifest of install16-pack --init, give installers whose
 * extraction is the directory again: names, bytes and dates; names the
 * installer cannot make are refused naming the file; a directory where a
 * file belongs gets a message that says so.
 */
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"

namespace {

// Packs whole directories and compares what comes out with what went in. The tests build a source
// tree with shell commands, pack it through a tree record or a manifest written by --init, and
// extract the installer with the listing tool; files_below then turns each side into a map from
// relative path to Entry, so one comparison covers names, bytes and times. The remaining tests
// check the messages for names, destinations and sources that cannot work, mostly by searching the
// output for a part of the text.
struct Entry {
    std::string bytes;
    time_t mtime = 0;
    // Comparing two maps uses this for their values, so a single EXPECT_EQ on two scans also
    // catches a changed byte or time.
    bool operator==(const Entry &o) const { return bytes == o.bytes && mtime == o.mtime; }
};

/* Every regular file below dir by its relative path, with its bytes and
 * modification time. */
void scan(const std::string &dir, const std::string &prefix, std::map<std::string, Entry> &out)
{
    // A directory that cannot be opened adds nothing, so a missing directory looks like an empty
    // one. Tests therefore also check the number of files.
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = dir + "/" + name, rel = prefix.empty() ? name : prefix + "/" + name;
        struct stat st;
        // stat follows links, so a link to a file is recorded with that file's bytes and time, and
        // a link to nothing is left out.
        if (stat(full.c_str(), &st) != 0)
            continue;
        // Directories give no entry of their own, so an empty one makes no difference to a
        // comparison.
        if (S_ISDIR(st.st_mode)) {
            scan(full, rel, out);
        } else {
            std::vector<uint8_t> b = read_bytes(full);
            out[rel] = {std::string(b.begin(), b.end()), st.st_mtime};
        }
    }
    closedir(d);
}

// The empty prefix makes the keys relative to dir, so trees in different places can be compared
// directly.
std::map<std::string, Entry> files_below(const std::string &dir)
{
    std::map<std::string, Entry> files;
    scan(dir, "", files);
    return files;
}

/* Local noon and a few minutes, an even second (DOS keeps even seconds;
 * noon keeps clear of daylight-saving changes). */
time_t noon(int year, int month, int day, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

// Has to come after the file is written, since writing sets the time anew. The microseconds are 0,
// so nothing below a second is left to differ.
void set_mtime(const std::string &path, time_t t)
{
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

/* The destinations of the installer's file records, in record order. */
std::vector<std::string> destinations(const std::string &installer)
{
    // The first string of a file record is its destination, the second its description.
    Installer in;
    std::string error;
    std::vector<std::string> out;
    EXPECT_TRUE(read_installer(installer, in, error)) << error;
    for (const ScriptRecord &r : in.parsed.records)
        if (r.opcode == OP_FILE_COPY)
            out.push_back(r.strings[0]);
    return out;
}

class TreeRecord : public ToolTest {
protected:
    /* 200 files in three levels below app/: long names, blanks, mixed case,
     * several dots, a dot file, an empty file, a few larger ones, and dates
     * from 1981 to 2099. */
    void make_app()
    {
        ASSERT_EQ(shell("mkdir -p app"), 0);
        const char *top[] = {"BIN", "Data Files", "docs"};
        const char *middle[] = {"Level Two", "x.y", "(extra)"};
        // Counts the files added so far; contents and dates derive from it, so neighbouring files
        // differ in both.
        int n = 0;
        auto add = [&](const std::string &rel, size_t size) {
            std::string bytes;
            // Adding i >> 8 shifts the pattern after each 256 bytes, so a long file does not
            // merely repeat one block.
            for (size_t i = 0; i < size; i++)
                bytes += (char)((i * 31 + n * 7 + (i >> 8)) & 0xFF);
            write_text(path("app/" + rel), bytes);
            // The remainders keep the date valid: days stop at 28, which every month has, and
            // doubling n gives an even second. File 5 gets 1986-06-06 12:05:10, and file 118 is
            // the first to reach 2099.
            set_mtime(path("app/" + rel), noon(1981 + n % 119, 1 + n % 12, 1 + n % 28, n % 60, (n * 2) % 60));
            n++;
        };
        add("SETUP.INF", 100);
        add("Read Me First.txt", 0);
        add(".hidden", 10);
        add("PROGRAM.EXE", 70000);
        for (const char *t : top) {
            ASSERT_EQ(shell(std::string("mkdir -p 'app/") + t + "'"), 0);
            // Sizes run from 0 to 15 * 97 = 1455 bytes, so file 0 in each top directory is empty
            // as well.
            for (int i = 0; i < 16; i++)
                add(std::string(t) + "/file " + std::to_string(i) + ".dat", (size_t)(i * 97));
            for (const char *m : middle) {
                ASSERT_EQ(shell(std::string("mkdir -p 'app/") + t + "/" + m + "'"), 0);
                for (int i = 0; i < 16; i++)
                    add(std::string(t) + "/" + m + "/A Rather Long Name Of File Number " + std::to_string(i) +
                            ".tar.gz",
                        (size_t)(i * 211 % 3000));
            }
        }
        // Four files at the top, 16 in each of three directories, and 16 in each of their nine
        // subdirectories: 4 + 48 + 144 = 196.
        ASSERT_EQ(n, 4 + 3 * 16 + 3 * 3 * 16);
        ASSERT_EQ(n, 196);
        // With PROGRAM.EXE these make the five programs that the --init test expects in the
        // Program Manager group.
        for (int i = 0; i < 4; i++)
            add("docs/Level Two/Tool" + std::to_string(i) + ".exe", 500 + (size_t)i);
        ASSERT_EQ(files_below(path("app")).size(), 200u);
    }

    // Extracts everything below the directory given. A drive letter becomes a directory there:
    // C:\APP ends up in C/APP.
    ToolRun extract(const std::string &installer, const std::string &to)
    {
        return run_list({path(installer), "-x", "-q", "-d", path(to)});
    }
};

TEST_F(TreeRecord, ExtractionOfATreeIsTheDirectory)
{
    make_app();
    ToolRun run = pack("title T\ntree source=app dest=C:\\APP\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The output includes standard error, and warnings appear even though pack passes --quiet, so
    // an empty text means there were none.
    EXPECT_EQ(run.output, "") << "no warnings for a plain tree";
    ToolRun x = extract("SETUP.EXE", "out");
    ASSERT_EQ(x.exit_code, 0) << x.output;
    // Times can be compared exactly because make_app gives its files even seconds only.
    EXPECT_EQ(files_below(path("out/C/APP")), files_below(path("app")));
    // Counted from the top of the output, so a file extracted outside C/APP would raise the
    // number.
    EXPECT_EQ(files_below(path("out")).size(), 200u) << "nothing beside the tree";

    /* The order is stable: depth first, each directory's names in byte
     * order; so packing again gives the same bytes. */
    std::vector<std::string> dests = destinations(path("SETUP.EXE"));
    ASSERT_EQ(dests.size(), 200u);
    // Byte order puts the dot (0x2E) before capitals and capitals before small letters, so .hidden
    // precedes BIN and docs comes last.
    EXPECT_EQ(dests[0], "C:\\APP\\.hidden");
    EXPECT_EQ(dests[1], "C:\\APP\\BIN\\(extra)\\A Rather Long Name Of File Number 0.tar.gz");
    // Names compare as text and not as numbers: 9 comes after 15, because the character 1 sorts
    // before 9.
    EXPECT_EQ(dests[199], "C:\\APP\\docs\\x.y\\A Rather Long Name Of File Number 9.tar.gz");
    // The second installer has another file name, so equal bytes also show that neither the
    // output's name nor the time of packing gets into it.
    ASSERT_EQ(pack("title T\ntree source=app dest=C:\\APP\n", "AGAIN.EXE").exit_code, 0);
    EXPECT_EQ(read_bytes(path("AGAIN.EXE")), read_bytes(path("SETUP.EXE")));
}

TEST_F(TreeRecord, TheDestinationAndTheFileOperandsApplyToEveryFile)
{
    ASSERT_EQ(shell("mkdir -p t/sub && echo a > t/A.TXT && echo b > t/sub/B.TXT"), 0);
    // A destination works with or without a closing backslash and gives exactly one between
    // directory and name. In a quoted value a backslash is written twice, in an unquoted one once;
    // the last case must come out with single ones.
    const struct {
        const char *operands;
        std::vector<std::string> dests;
    } cases[] = {
        {"dest=C:\\", {"C:\\A.TXT", "C:\\sub\\B.TXT"}},
        {"dest=C:", {"C:\\A.TXT", "C:\\sub\\B.TXT"}},
        {"dest=%APPDIR%\\DATA\\", {"%APPDIR%\\DATA\\A.TXT", "%APPDIR%\\DATA\\sub\\B.TXT"}},
        {"dest=\"%APPDIR%\\\\My Data\"", {"%APPDIR%\\My Data\\A.TXT", "%APPDIR%\\My Data\\sub\\B.TXT"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operands);
        ToolRun run = pack(std::string("tree source=t ") + c.operands + "\n");
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(destinations(path("SETUP.EXE")), c.dests);
    }
    // Operands on the tree record are copied to each of its files, and the date and time given
    // replace those of the host files.
    ToolRun run = pack("tree source=t dest=C:\\X flags=IF_ABSENT description=Data date=1994-03-01 time=06:10:00\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    // One record for each of the two files; the subdirectory itself gets none.
    ASSERT_EQ(in.parsed.records.size(), 2u);
    for (const ScriptRecord &r : in.parsed.records) {
        EXPECT_EQ(r.flags(), COPY_IF_ABSENT);
        EXPECT_EQ(r.strings[1], "Data");
        EXPECT_EQ(r.u16(FC_FILE_DATE), DOS_DATE(1994, 3, 1));
        EXPECT_EQ(r.u16(FC_FILE_TIME), DOS_TIME(6, 10, 0));
    }
}

TEST_F(TreeRecord, InitWritesAManifestWhoseInstallerHoldsTheDirectory)
{
    make_app();
    // Run through shell() so that the tool starts in the test's directory and sees the relative
    // name app, which the manifest then repeats.
    ASSERT_EQ(shell("'" PACK_EXE "' --init app -o app.manifest"), 0) << err;
    EXPECT_NE(std::string(out.begin(), out.end()).find("200 files, 5 programs in a Program Manager group"),
              std::string::npos);
    std::vector<uint8_t> manifest = read_bytes(path("app.manifest"));
    std::string text(manifest.begin(), manifest.end());
    // The expected space is the plain sum of the file sizes, with no rounding to disk clusters.
    uint64_t total = 0;
    for (const auto &f : files_below(path("app")))
        total += f.second.bytes.size();
    // The blank after the number keeps a longer number with the same first digits from matching.
    EXPECT_NE(text.find("space-required " + std::to_string(total) + " "), std::string::npos) << text;
    // Titles, the group name and the default directory derive from the name app. The last command
    // needs quotes because its path holds a blank, and inside them each backslash is doubled; the
    // one for PROGRAM.EXE needs neither.
    for (const char *line : {"title \"App Setup\"", "message type=OK_CANCEL caption=\"App Setup\"",
                             "prompt flags=DIRECTORY|CONFIRM_EXISTING macro=%APPDIR% default=C:\\APP",
                             "tree source=app dest=%APPDIR%\n", "progman-command command=[CreateGroup(App)]\n",
                             "progman-command command=[AddItem(%APPDIR%\\PROGRAM.EXE,PROGRAM)]\n",
                             "progman-command command=\"[AddItem(%APPDIR%\\\\docs\\\\Level Two\\\\Tool3.exe,Tool3)]\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    ASSERT_EQ(run_pack({path("app.manifest"), "-q", "-o", path("SETUP.EXE"), "--stub", stub}).exit_code, 0);
    ToolRun x = extract("SETUP.EXE", "out");
    ASSERT_EQ(x.exit_code, 0) << x.output;
    // The files land in C/APP because the manifest's prompt proposes C:\APP for %APPDIR%.
    EXPECT_EQ(files_below(path("out/C/APP")), files_below(path("app")));

    /* To standard output the same manifest, naming the directory as given;
     * an existing manifest is never written over. */
    ASSERT_EQ(shell("'" PACK_EXE "' --init app"), 0) << err;
    EXPECT_NE(std::string(out.begin(), out.end()).find("tree source=app dest=%APPDIR%\n"), std::string::npos);
    ToolRun init = run_pack({"--init", path("app"), "-o", path("app.manifest")});
    EXPECT_EQ(init.exit_code, 1);
    EXPECT_NE(init.output.find("app.manifest: exists already"), std::string::npos) << init.output;
    // The refusal alone is not enough: the file must still hold the bytes of the first run.
    EXPECT_EQ(read_bytes(path("app.manifest")), manifest);
    /* A manifest elsewhere names the directory from where it lies. */
    ASSERT_EQ(shell("mkdir sub && '" PACK_EXE "' -q --init app -o sub/app.manifest"), 0) << err;
    // The source is written relative to the manifest's own directory, so one in sub/ has to step
    // up first.
    std::vector<uint8_t> moved = read_bytes(path("sub/app.manifest"));
    EXPECT_NE(std::string(moved.begin(), moved.end()).find("tree source=../app dest=%APPDIR%\n"), std::string::npos);
    // Options that do not go together end with 2, while input that is refused ends with 1.
    EXPECT_EQ(run_pack({"--init", path("app"), "--level", "3"}).exit_code, 2) << "--init does not pack";
}

TEST_F(TreeRecord, InitOnTheExampleGivesItsFilesBack)
{
    ToolRun init = run_pack({"--init", EXAMPLES_DIR "/demo", "-o", path("demo.manifest")});
    ASSERT_EQ(init.exit_code, 0) << init.output;
    ASSERT_EQ(run_pack({path("demo.manifest"), "-q", "-o", path("SETUP.EXE"), "--stub", stub}).exit_code, 0);
    ToolRun x = extract("SETUP.EXE", "out");
    ASSERT_EQ(x.exit_code, 0) << x.output;
    // The default directory is the source's name in capitals, so demo is extracted to C/DEMO.
    std::map<std::string, Entry> source = files_below(EXAMPLES_DIR "/demo"), got = files_below(path("out/C/DEMO"));
    ASSERT_EQ(got.size(), source.size());
    for (auto &[name, entry] : source) {
        SCOPED_TRACE(name);
        // Checked before got[name] is used, as indexing a map with a missing key would insert an
        // empty entry and hide the loss.
        ASSERT_TRUE(got.count(name));
        EXPECT_EQ(got[name].bytes, entry.bytes);
        // The example's files have whatever times they were given on this machine, so an odd
        // second is rounded down first: 1001 becomes 1000.
        EXPECT_EQ(got[name].mtime, entry.mtime / 2 * 2) << "the date, to the even second DOS keeps";
    }
    ToolRun list = run_list({path("SETUP.EXE")});
    EXPECT_NE(list.output.find("progman-command command=\"[AddItem(%APPDIR%\\\\DEMO.EXE,DEMO)]\""), std::string::npos)
        << list.output;
}

TEST_F(TreeRecord, NamesTheInstallerCannotMakeAreRefusedNamingTheFile)
{
    // The message says what is wrong with the last name made. The two cases with accents differ: ā
    // is proper UTF-8 but has no place in code page 1252, while \351 is the lone byte 0xE9, which
    // is not UTF-8 at all.
    const struct {
        const char *make;      /* shell commands in t/ */
        const char *message;
    } cases[] = {
        {"touch 'a:b.txt'", "'a:b.txt': the name 'a:b.txt' holds ':', which DOS refuses in names"},
        {"mkdir -p d && touch 'd/x*y'", "'d/x*y': the name 'x*y' holds '*'"},
        {"mkdir -p 'q?' && touch 'q?/x'", "'q?': the name 'q?' holds '?'"},
        {"touch 'a|b' ", "holds '|'"},
        {"touch 'a<b'", "holds '<'"},
        {"touch 'a+b'", "holds '+'"},
        {"touch \"$(printf 'c\\001')\"", "'c\\x01': its name holds the control character 0x01, which DOS refuses"},
        {"mkdir -p x && touch x/CON.TXT", "'x/CON.TXT': the name 'CON.TXT' is the DOS device CON"},
        {"touch nul", "'nul': the name 'nul' is the DOS device NUL"},
        {"touch lpt1", "is the DOS device LPT1"},
        {"touch 'notes.'", "'notes.': its name ends in a dot, which DOS drops: it would be installed as 'notes'"},
        {"touch 'notes '", "'notes ': its name ends in a blank, which DOS drops"},
        {"touch '100%.txt'", "'100%.txt': its name holds '%', which the installer takes for the start of a macro"},
        {"touch 'ā.txt'", "'ā.txt': its name holds 'ā' (U+0101), which has no form in code page 1252"},
        {"touch \"$(printf 'l\\351')\"", "'l\\xE9': its name holds the byte 0xE9, which is not UTF-8"},
        {"touch Readme README", "'README' and 'Readme' differ only in case, and DOS takes them for one name"},
        {"mkdir -p Data DATA", "'DATA' and 'Data' differ only in case"},
        {"mkdir -p real && ln -s real link", "'link' is a symbolic link to a directory, which a tree does not follow"},
        {"ln -s nowhere gone", "'gone' is a symbolic link to nothing"},
        {"mkfifo pipe", "'pipe' is no regular file (a fifo, socket or device)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.make);
        // Each case starts from an emptied t/ with one acceptable file in it, so a refusal can
        // only come from the name under test.
        ASSERT_EQ(shell(std::string("rm -rf t && mkdir t && echo ok > t/GOOD.TXT && cd t && ") + c.make), 0) << err;
        ToolRun run = pack("title T\n\ntree source=t dest=C:\\APP\n");
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find("test.manifest:3: tree t: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // The tree is refused as a whole: no installer is left behind, although GOOD.TXT could
        // have been packed.
        EXPECT_FALSE(file_exists(path("SETUP.EXE")));
        // --init checks the names as well, so it does not write a manifest that could not be
        // packed afterwards.
        ToolRun init = run_pack({"--init", path("t")});
        EXPECT_EQ(init.exit_code, 1);
        EXPECT_NE(init.output.find(c.message), std::string::npos) << "--init refuses alike: " << init.output;
    }
    /* A link to a file stands for the file. */
    ASSERT_EQ(shell("rm -rf t && mkdir t && echo ok > t/GOOD.TXT && ln -s GOOD.TXT t/LINK.TXT"), 0);
    ASSERT_EQ(pack("tree source=t dest=C:\\APP\n").exit_code, 0);
    ASSERT_EQ(extract("SETUP.EXE", "out").exit_code, 0);
    // The link's own name is installed, with the bytes of the file it points to.
    EXPECT_EQ(read_bytes(path("out/C/APP/LINK.TXT")), read_bytes(path("t/GOOD.TXT")));
}

TEST_F(TreeRecord, DestinationsThatDoNotWorkAreRefused)
{
    ASSERT_EQ(shell("mkdir -p t/sub && echo a > t/A.TXT"), 0);
    // Makes the destination too long: 3 bytes for C:\, 250 for the directory and 6 for \A.TXT are
    // the 259 that the message names.
    std::string deep(250, 'D');
    // The destination is judged together with each file's name, so messages about it begin with
    // 'A.TXT'. C:APP is refused because without a backslash it depends on the drive's current
    // directory. An empty dest= counts as a missing one.
    const struct {
        std::string record;
        std::string message;
    } cases[] = {
        {"tree source=t dest=\"\"", "a tree record needs dest=, the directory to install into"},
        {"tree source=t", "a tree record needs dest="},
        {"tree dest=C:\\X", "a tree record needs source="},
        {"tree source=t dest=C:/APP", "'A.TXT': dest 'C:/APP\\A.TXT' holds a forward slash"},
        {"tree source=t dest=C:APP", "is relative to the current directory of drive C:"},
        {"tree source=t dest=C:\\" + deep, "'A.TXT': its destination C:\\" + deep + "\\A.TXT is 259 bytes long"},
        {"tree source=t/A.TXT dest=C:\\X",
         "tree t/A.TXT is a file, not a directory; a file record packs one file: file source=t/A.TXT dest=..."},
        {"tree source=missing dest=C:\\X", "missing: No such file or directory"},
        {"tree source=t dest=C:\\X type=1", "unknown key 'type' in a tree record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        ToolRun run = pack(c.record + "\n");
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST_F(TreeRecord, WarningsForWhatATreeDoesNotInstallAsItIs)
{
    // Of logs/old only logs should be named, as the topmost directory without files covers those
    // below it. The directory empty lies beside t and gets a tree record of its own.
    ASSERT_EQ(shell("mkdir -p t/logs/old t/cache && echo a > t/A.TXT && echo e > 't/café.txt' && mkdir empty"), 0);
    ToolRun run = pack("tree source=t dest=C:\\APP\ntree source=empty dest=C:\\E\n");
    // Both findings are warnings, so the installer is still made, and --quiet does not hide them.
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("test.manifest:1: warning: the tree t"
                              ": the installer makes only the directories its files go into, so the empty "
                              "directories 'cache', 'logs' are not made"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("café"), std::string::npos) << "a name beyond ASCII installs as it is";
    EXPECT_NE(run.output.find("test.manifest:2: warning: the tree empty"
                              " holds no files: the record installs nothing"),
              std::string::npos)
        << run.output;
    /* é is the byte 0xE9 in the installer, and the name extracted is UTF-8
     * again, as the installer makes it. */
    ASSERT_EQ(extract("SETUP.EXE", "out").exit_code, 0);
    // The extracted name must be the UTF-8 one again, or this path would not exist and the read
    // would give no bytes to match.
    EXPECT_EQ(read_bytes(path("out/C/APP/café.txt")), read_bytes(path("t/café.txt")));
}

TEST_F(TreeRecord, ADirectoryWhereAFileBelongsIsNamedAsOne)
{
    ASSERT_EQ(shell("mkdir -p src/DATA && echo a > src/DATA/A.TXT"), 0);
    ToolRun run = pack("file source=src/DATA dest=C:\\APP\\DATA\n");
    EXPECT_EQ(run.exit_code, 1);
    // The message ends with a record that can be copied into the manifest, and names the source as
    // the manifest wrote it and not by its full path.
    EXPECT_NE(run.output.find("test.manifest:1: " + path("src/DATA") +
                              " is a directory, not a file; a tree record packs every file below a directory: "
                              "tree source=src/DATA dest=%APPDIR%"),
              std::string::npos)
        << run.output;
    ASSERT_EQ(shell("mkdir 'my data'"), 0);
    run = pack("file source=\"my data\" dest=C:\\X\n");
    // A name with a blank has to be quoted in the proposed record, or it would be read as two
    // words.
    EXPECT_NE(run.output.find("tree source=\"my data\" dest=%APPDIR%"), std::string::npos) << run.output;
    run = pack("bitmap source=src\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(path("src") + " is a directory, not a .BMP file"), std::string::npos) << run.output;
    // The same message is expected with and without an output name, so the directory must be
    // noticed before the other arguments matter.
    for (std::vector<std::string> args : {std::vector<std::string>{path("src")}, {path("src"), "-o", path("X.EXE")}}) {
        run = run_pack(args);
        EXPECT_EQ(run.exit_code, 1);
        // The whole output is compared, not a part of it, so any further line would fail the test.
        EXPECT_EQ(run.output, "install16-pack: " + path("src") + " is a directory, not a manifest; install16-pack "
                                  "--init " + path("src") +
                                  " writes a starter manifest for it, whose tree record packs every file below it\n");
    }
    /* The command it points to is one a shell takes as it is. */
    run = run_pack({path("my data")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("install16-pack --init '" + path("my data") + "' writes"), std::string::npos)
        << run.output;
    run = run_list({path("src")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(path("src") + " is a directory, not a file"), std::string::npos) << run.output;
    // On Linux a directory can be opened for reading and only the read itself fails. This makes
    // sure the tool recognises it earlier and does not report that second-hand error.
    EXPECT_EQ(run.output.find("read error"), std::string::npos) << run.output;
}

} // namespace

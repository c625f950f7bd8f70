/*
 * extract_test.cpp: install16-list --extract writes every member to its
 * place below the output directory, with its date, and never anywhere else.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"
#include "tools/pack/installer_writer.h"
#include "ver/version_image_builder.h"

namespace {

/* Every regular file below dir (relative paths, '/'), with its content;
 * symbolic links appear as "-> target". */
void collect(const std::string &dir, const std::string &prefix, std::map<std::string, std::string> &out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = dir + "/" + name, rel = prefix.empty() ? name : prefix + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t n = readlink(full.c_str(), target, sizeof target - 1);
            out[rel] = "-> " + std::string(target, n > 0 ? (size_t)n : 0);
        } else if (S_ISDIR(st.st_mode)) {
            collect(full, rel, out);
        } else {
            std::vector<uint8_t> bytes = read_bytes(full);
            out[rel] = std::string(bytes.begin(), bytes.end());
        }
    }
    closedir(d);
}

std::map<std::string, std::string> tree_of(const std::string &dir)
{
    std::map<std::string, std::string> files;
    collect(dir, "", files);
    return files;
}

std::vector<std::string> names_of(const std::map<std::string, std::string> &tree)
{
    std::vector<std::string> names;
    for (const auto &f : tree)
        names.push_back(f.first);
    return names;
}

std::string text_of(const std::string &path)
{
    std::vector<uint8_t> b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

time_t mtime_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

time_t local_time(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

/* A manifest string in quotes, with its backslashes and quotes escaped. */
std::string quoted(const std::string &text)
{
    std::string q = "\"";
    for (char c : text)
        q += (c == '\\' || c == '"') ? std::string("\\") + c : std::string(1, c);
    return q + "\"";
}

class Extract : public ToolTest {
protected:
    std::string out() const { return path("out"); }
    ToolRun extract(std::vector<std::string> extra = {}, const std::string &installer = "SETUP.EXE")
    {
        std::vector<std::string> args = {path(installer), "--extract", "-d", out()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_list(args);
    }
    /* Packs examples/demo.manifest, its sources taken from examples/demo. */
    ToolRun pack_example(const std::string &volume_size = "0")
    {
        std::string text = text_of(EXAMPLES_DIR "/demo.manifest");
        for (size_t at; (at = text.find("source=demo/")) != std::string::npos;)
            text.replace(at, 12, "source=" EXAMPLES_DIR "/demo/");
        size_t at = text.find("volume-size 0");
        text.replace(at, 13, "volume-size " + volume_size);
        return pack(text);
    }
};

/* The example installer, in one program file and on two volumes, extracts
 * to a tree equal to its sources, each file dated as its record says. */
TEST_F(Extract, ExampleInstallerGivesBackItsSources)
{
    ASSERT_EQ(pack_example().exit_code, 0);
    size_t size = read_bytes(path("SETUP.EXE")).size();
    const std::map<std::string, std::string> sources = {
        {"BITMAPS/BITMAP0.BMP", "LOGO.BMP"},
        {"C/DEMO/DEMO.EXE", "DEMO.EXE"},
        {"C/DEMO/README.TXT", "README.TXT"},
        {"C/DEMO/DEMO.INI", "DEMO.INI"},
        {"C/WINDOWS/SYSTEM/DEMOCTL.DLL", "DEMOCTL.DLL"},
    };
    for (bool volumes : {false, true}) {
        SCOPED_TRACE(volumes ? "two volumes" : "one program file");
        if (volumes) {
            ASSERT_EQ(pack_example(std::to_string(size - 600)).exit_code, 0);
            ASSERT_TRUE(file_exists(path("SETUP.W02")));
            ASSERT_EQ(system(("rm -rf '" + out() + "'").c_str()), 0);
        }
        ToolRun run = extract();
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::map<std::string, std::string> tree = tree_of(out());
        ASSERT_EQ(tree.size(), sources.size()) << run.output;
        for (const auto &s : sources)
            EXPECT_EQ(tree[s.first], text_of(EXAMPLES_DIR "/demo/" + s.second)) << s.first;

        /* Dated by the manifest, or by the source file (to DOS's two seconds). */
        EXPECT_EQ(mtime_of(out() + "/C/DEMO/DEMO.EXE"), local_time(1994, 3, 1, 6, 10, 0));
        EXPECT_EQ(mtime_of(out() + "/C/WINDOWS/SYSTEM/DEMOCTL.DLL"), local_time(1994, 3, 1, 6, 10, 0));
        for (const char *name : {"README.TXT", "DEMO.INI"}) {
            time_t source = mtime_of(std::string(EXAMPLES_DIR "/demo/") + name);
            EXPECT_EQ(mtime_of(out() + "/C/DEMO/" + name), source - source % 2) << name;
        }
    }
}

TEST_F(Extract, OptionsChooseAndNameTheFiles)
{
    write_text(path("f"), "data");
    /* A BMP file as the packer keeps its header (biSizeImage filled in), so
     * that the one extracted is the same file. */
    std::vector<uint8_t> bmp = make_bmp(8, 4, 3, 5);
    put_u32(&bmp[14 + 20], 12);
    write_bytes(path("pic.bmp"), bmp);
    ASSERT_EQ(pack("prompt flags=DIRECTORY macro=%APP% default=" + quoted("C:\\APP\\  ") + "\n"
                   "file source=f dest=%SYS%\\LIB.DLL\n"
                   "file source=f dest=C:\\APP\\README.TXT\n"
                   "file source=f dest=C:\\APP\\sub\\Data.Bin\n"
                   "file source=f dest=%APP%\\PROG.EXE\n"
                   "file source=f dest=c:\\app\\Lower.Txt\n"
                   "bitmap source=pic.bmp\n")
                  .exit_code,
              0);
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> files;
        const char *unmatched = nullptr;   /* the error for a pattern that matches nothing */
    } cases[] = {
        {{},
         {"BITMAPS/BITMAP6.BMP", "C/APP/Lower.Txt", "C/APP/PROG.EXE", "C/APP/README.TXT", "C/APP/sub/Data.Bin",
          "C/WINDOWS/SYSTEM/LIB.DLL"}},
        {{"--lowercase"},
         {"bitmaps/bitmap6.bmp", "c/app/lower.txt", "c/app/prog.exe", "c/app/readme.txt", "c/app/sub/data.bin",
          "c/windows/system/lib.dll"}},
        {{"--include=*.dll"}, {"C/WINDOWS/SYSTEM/LIB.DLL"}},
        {{"-I", "C:\\APP\\*", "-X", "readme.txt", "--exclude", "*\\SUB\\*"},
         {"C/APP/Lower.Txt", "C/APP/PROG.EXE"}},
        {{"--include", "c:/app/sub/*"}, {"C/APP/sub/Data.Bin"}},
        {{"--raw-names", "--exclude=BITMAPS\\*"},
         {"%APP%/PROG.EXE", "%SYS%/LIB.DLL", "C/APP/Lower.Txt", "C/APP/README.TXT", "C/APP/sub/Data.Bin"}},
        /* Names behind the installer choose as -I does: a whole DOS path
         * without regard to case, or a pattern. */
        {{"c:\\app\\readme.txt", "*.EXE"}, {"C/APP/PROG.EXE", "C/APP/README.TXT"}},
        {{"BITMAPS\\BITMAP6.BMP"}, {"BITMAPS/BITMAP6.BMP"}},
        /* A pattern or name that matches no member fails, naming it, and
         * the rest is still extracted. */
        {{"-I", "DATA\\*", "-I", "*.DLL"}, {"C/WINDOWS/SYSTEM/LIB.DLL"}, "-I 'DATA\\*' matches no member"},
        {{"-X", "*.BAK"}, {"BITMAPS/BITMAP6.BMP", "C/APP/Lower.Txt", "C/APP/PROG.EXE", "C/APP/README.TXT",
                           "C/APP/sub/Data.Bin", "C/WINDOWS/SYSTEM/LIB.DLL"}, "-X '*.BAK' matches no member"},
        {{"C:\\APP\\GONE.TXT", "*.DLL"}, {"C/WINDOWS/SYSTEM/LIB.DLL"}, "'C:\\APP\\GONE.TXT' matches no member"},
        {{"--raw-names", "C:\\WINDOWS\\SYSTEM\\LIB.DLL"}, {},
         "'C:\\WINDOWS\\SYSTEM\\LIB.DLL' matches no member (members are named by their destination as written, "
         "such as '%SYS%\\LIB.DLL')"},
        /* Last: the script it writes is looked at below. */
        {{"--script", "--include=NOTHING"}, {"SCRIPT.BIN"}, "-I 'NOTHING' matches no member"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        ASSERT_EQ(system(("rm -rf '" + out() + "'").c_str()), 0);
        ToolRun run = extract(c.options);
        EXPECT_EQ(run.exit_code, c.unmatched ? 1 : 0) << run.output;
        if (c.unmatched) {
            EXPECT_NE(run.output.find(std::string("install16-list: ") + c.unmatched), std::string::npos) << run.output;
        }
        EXPECT_EQ(names_of(tree_of(out())), c.files) << run.output;
    }
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    EXPECT_EQ(text_of(out() + "/SCRIPT.BIN"), std::string(in.script.begin(), in.script.end()));
    /* One member to standard output, a bitmap as the .BMP file it came from. */
    ToolRun one = run_list({path("SETUP.EXE"), "--member=6", "--output=-"});
    EXPECT_EQ(one.exit_code, 0);
    EXPECT_EQ(one.output, text_of(path("pic.bmp")));

    /* --member takes a name as well as a number, when it names one member. */
    const struct {
        const char *name;
        int exit_code;
        const char *output;
    } by_name[] = {
        {"bitmaps\\bitmap6.bmp", 0, nullptr},
        {"*.BMP", 0, nullptr},
        {"C:\\APP\\PROG.EXE", 0, "data"},
        {"c:/windows/system/lib.dll", 0, "data"},
        {"C:\\APP\\GONE.TXT", 1,
         "install16-list: 'C:\\APP\\GONE.TXT' names no member (members are named by their DOS path as a "
         "default run places it, such as 'C:\\WINDOWS\\SYSTEM\\LIB.DLL')"},
        {"C:\\APP\\*", 1,
         "install16-list: 'C:\\APP\\*' names 4 members: record 2 'C:\\APP\\README.TXT', record 3 "
         "'C:\\APP\\sub\\Data.Bin', record 4 'C:\\APP\\PROG.EXE', record 5 'C:\\APP\\Lower.Txt'; give its "
         "whole DOS path or its record number"},
    };
    for (const auto &c : by_name) {
        SCOPED_TRACE(c.name);
        ToolRun run = run_list({path("SETUP.EXE"), "--member", c.name, "-o", "-"});
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        if (c.output)
            EXPECT_EQ(run.output, std::string(c.output) + (c.exit_code ? "\n" : "")) << run.output;
        else
            EXPECT_EQ(run.output, text_of(path("pic.bmp")));
    }
    /* Names behind the installer go with --extract only. */
    ToolRun listing = run_list({path("SETUP.EXE"), "C:\\APP\\PROG.EXE"});
    EXPECT_EQ(listing.exit_code, 2);
    EXPECT_NE(listing.output.find("names of members to extract go with --extract"), std::string::npos)
        << listing.output;
}

/* A name that chooses nothing is answered with an example of how members
 * are named: the first file, not the bitmap the installer shows first. */
TEST_F(Extract, TheNamingExampleIsAFile)
{
    write_text(path("f"), "data");
    write_bytes(path("pic.bmp"), make_bmp(8, 4, 3, 5));
    ASSERT_EQ(pack("bitmap source=pic.bmp\nfile source=f dest=C:\\APP\\README.TXT\n").exit_code, 0);
    ToolRun run = extract({"C:\\APP\\GONE.TXT"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("'C:\\APP\\GONE.TXT' matches no member (members are named by their DOS path as a "
                              "default run places it, such as 'C:\\APP\\README.TXT')"),
              std::string::npos)
        << run.output;
    ASSERT_EQ(pack("bitmap source=pic.bmp\n").exit_code, 0);
    run = run_list({path("SETUP.EXE"), "--member", "C:\\APP\\GONE.TXT", "-o", "-"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("such as 'BITMAPS\\BITMAP0.BMP')"), std::string::npos) << run.output;
}

/* The names given before the installer: the message says the installer
 * comes first. */
TEST_F(Extract, NamesBeforeTheInstallerAreToldTheOrder)
{
    write_text(path("f"), "data");
    ASSERT_EQ(pack("file source=f dest=C:\\APP\\README.TXT\n").exit_code, 0);
    ToolRun run = run_list({"-x", "-d", out(), "C:\\APP\\README.TXT", path("SETUP.EXE")});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("install16-list: " + path("SETUP.EXE") +
                              " is a file here: the installer comes first, the names of the members to extract "
                              "behind it (install16-list -x INSTALLER [MEMBER]...)"),
              std::string::npos)
        << run.output;
    /* A damaged installer first is not taken for a name. */
    write_text(path("BROKEN.EXE"), "no installer");
    run = run_list({"-x", "-d", out(), path("BROKEN.EXE"), path("SETUP.EXE")});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_EQ(run.output.find("comes first"), std::string::npos) << run.output;
}

TEST_F(Extract, ExistingFilesAreKeptUnlessAsked)
{
    write_text(path("new"), "new");
    write_text(path("first"), "first");
    ASSERT_EQ(pack("file source=new dest=C:\\A\\X.TXT\n"
                   "file source=first dest=C:\\A\\TWICE.TXT\n"
                   "file source=new dest=c:\\a\\twice.txt\n"
                   "file source=first dest=C:\\A\\KEEP.TXT\n"
                   "file source=new dest=C:\\A\\KEEP.TXT flags=IF_ABSENT\n")
                  .exit_code,
              0);
    const struct {
        std::vector<std::string> options;
        int exit_code;
        const char *x_content;
        const char *message;
    } cases[] = {
        {{}, 1, "old", "C/A/X.TXT exists (--overwrite replaces it, --skip-existing keeps it)"},
        {{"--skip-existing"}, 0, "old", "skipped  C/A/X.TXT (exists)"},
        {{"--overwrite"}, 0, "new", "written  C/A/X.TXT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        ASSERT_EQ(system(("rm -rf '" + out() + "' && mkdir -p '" + out() + "/C/A'").c_str()), 0);
        write_text(out() + "/C/A/X.TXT", "old");
        ToolRun run = extract(c.options);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(text_of(out() + "/C/A/X.TXT"), c.x_content);
        /* Within one extraction a later record replaces an earlier one, as
         * in a run (under its own spelling: the run deletes the old file and
         * names the new one as written), unless it is to be copied only
         * when absent. */
        EXPECT_EQ(text_of(out() + "/C/A/twice.txt"), "new");
        EXPECT_EQ(text_of(out() + "/C/A/KEEP.TXT"), "first");
        EXPECT_EQ(tree_of(out()).size(), 3u) << "no temporary file is left";
    }
}

TEST_F(Extract, HostileNamesNeverWriteOutsideTheDirectory)
{
    write_text(path("f"), "escaped");
    const struct {
        const char *dest;
        bool raw;
        const char *reason;
    } cases[] = {
        {"..\\..\\..\\..\\..\\..\\..\\..\\ESCAPE1", false, "climbs above the root"},
        {"C:\\..\\ESCAPE2", false, "climbs above the root"},
        {"\\..\\ESCAPE3", false, "climbs above the root"},
        {"C:\\A\\..\\..\\ESCAPE4", false, "climbs above the root"},
        {"C:\\A/../../../ESCAPE5", false, "holds a '/'"},
        {"/tmp/ESCAPE6", false, "holds a '/'"},
        {"1:\\ESCAPE7", false, "no drive letter"},
        {"C:\\...\\ESCAPE8", false, "only dots or blanks"},
        {"C:\\", false, "names no file"},
        {"..\\ESCAPE9", true, "climbs above the root"},
        {"%X%\\..\\..\\ESCAPE10", true, "climbs above the root"},
        {"C:\\..\\ESCAPE11", true, "climbs above the root"},
        {"\\..\\ESCAPE12", true, "climbs above the root"},
    };
    for (bool raw : {false, true}) {
        /* The packer refuses such destinations: they are written into the
         * script afterwards. */
        std::string manifest = "file source=f dest=C:\\GOOD\\OK.TXT\n";
        std::vector<std::pair<std::string, std::string>> hostile;
        for (const auto &c : cases) {
            if (c.raw != raw)
                continue;
            std::string placeholder = "C:\\PLACE" + std::to_string(hostile.size());
            manifest += "file source=f dest=" + placeholder + "\n";
            hostile.push_back({placeholder, c.dest});
        }
        ASSERT_EQ(pack(manifest).exit_code, 0) << manifest;
        forge_script_strings(path("SETUP.EXE"), hostile);
        ASSERT_EQ(system(("rm -rf '" + out() + "'").c_str()), 0);
        ToolRun run = extract(raw ? std::vector<std::string>{"--raw-names"} : std::vector<std::string>{});
        EXPECT_EQ(run.exit_code, 1);
        int record = 1;
        for (const auto &c : cases) {
            if (c.raw != raw)
                continue;
            size_t at = run.output.find("record " + std::to_string(record++) + " ");
            std::string line = at == std::string::npos ? "" : run.output.substr(at, run.output.find('\n', at) - at);
            EXPECT_NE(line.find("refused: "), std::string::npos) << c.dest << "\n" << run.output;
            EXPECT_NE(line.find(c.reason), std::string::npos) << c.dest << "\n" << run.output;
        }
        EXPECT_EQ(names_of(tree_of(out())), std::vector<std::string>{"C/GOOD/OK.TXT"}) << run.output;
    }
    /* Nothing reached the test's own directory, the root or /tmp. */
    for (const auto &f : tree_of(dir))
        EXPECT_EQ(f.first.find("ESCAPE"), std::string::npos) << f.first;
    for (int i = 1; i <= 12; i++)
        for (const char *where : {"/", "/tmp/"})
            EXPECT_FALSE(file_exists(where + std::string("ESCAPE") + std::to_string(i)));
}

/* Each file lands where a run that takes every default, in a new prefix,
 * leaves it: version-checked ones in the system directory, with what that
 * run does to the files around them. */
TEST_F(Extract, FilesLandWhereADefaultRunLeavesThem)
{
    VersionWanted two, one;
    two.version_ms = version_hi(2, 0);
    one.version_ms = version_hi(1, 0);
    write_bytes(path("two.dll"), ne_image(&two));
    write_bytes(path("one.dll"), ne_image(&one));
    const std::string v2 = text_of(path("two.dll")), v1 = text_of(path("one.dll"));
    for (const char *name : {"first", "second", "third"})
        write_text(path(name), name);
    const struct {
        const char *shape;
        const char *records;
        std::map<std::string, std::string> tree;
        const char *line;    /* a line the extraction prints */
    } cases[] = {
        {"a version-checked member goes to the system directory",
         "file source=two.dll dest=C:\\APP\\V.DLL flags=VERSION_CHECK\n",
         {{"C/WINDOWS/SYSTEM/V.DLL", v2}}, "written  C/WINDOWS/SYSTEM/V.DLL"},
        {"the plain copy it replaces elsewhere is deleted, so a later copy-if-absent is installed",
         "file source=first dest=C:\\APP\\V.DLL\n"
         "file source=two.dll dest=C:\\APP\\V.DLL flags=VERSION_CHECK\n"
         "file source=third dest=C:\\APP\\V.DLL flags=IF_ABSENT\n",
         {{"C/WINDOWS/SYSTEM/V.DLL", v2}, {"C/APP/V.DLL", "third"}},
         "skipped  C/APP/V.DLL (record 0: record 1 installs its file as C/WINDOWS/SYSTEM/V.DLL and deletes this copy)"},
        {"an older version is refused where a newer one is in use",
         "file source=two.dll dest=C:\\A\\V.DLL flags=VERSION_CHECK\n"
         "file source=one.dll dest=C:\\B\\V.DLL flags=VERSION_CHECK\n",
         {{"C/WINDOWS/SYSTEM/V.DLL", v2}}, "the version check refuses it (VIF_SRCOLD: an older version)"},
        {"a newer version replaces an older one",
         "file source=one.dll dest=C:\\A\\V.DLL flags=VERSION_CHECK\n"
         "file source=two.dll dest=C:\\B\\V.DLL flags=VERSION_CHECK\n",
         {{"C/WINDOWS/SYSTEM/V.DLL", v2}}, "record 1's version-checked install replaces it"},
        {"a deleted file is not there",
         "file source=first dest=C:\\A\\X.TXT\nfile source=second dest=C:\\A\\Y.TXT\n"
         "delete-file path=C:\\A\\X.TXT\n",
         {{"C/A/Y.TXT", "second"}}, "skipped  C/A/X.TXT (record 0: record 2 deletes it)"},
        {"a replaced file is backed up into the backup directory",
         "prompt flags=DIRECTORY|BACKUP_DIR macro=%BAK% default=C:\\BAK\n"
         "file source=first dest=C:\\A\\X.TXT\nfile source=second dest=C:\\A\\X.TXT\n",
         {{"C/A/X.TXT", "second"}, {"C/BAK/X.TXT", "first"}}, "record 2 backs up record 1's file here"},
        {"a copy-if-absent of a file a new prefix has is not installed",
         "file source=first dest=%WIN%\\NOTEPAD.EXE flags=IF_ABSENT\nfile source=second dest=C:\\A\\Y.TXT\n",
         {{"C/A/Y.TXT", "second"}}, "COPY_IF_ABSENT, and the new prefix's own file is there"},
        {"a directory keeps its first spelling, a replaced file takes the new one",
         "file source=first dest=C:\\App\\a.txt\nfile source=second dest=C:\\APP\\A.TXT\n",
         {{"C/App/A.TXT", "second"}}, "written  C/App/A.TXT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        ASSERT_EQ(pack(c.records).exit_code, 0) << c.records;
        ASSERT_EQ(system(("rm -rf '" + out() + "'").c_str()), 0);
        ToolRun run = extract();
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(tree_of(out()), c.tree) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    }
}

TEST_F(Extract, NamesTheRunRefusesAreRefused)
{
    write_text(path("f"), "x");
    std::string deep = "C:";
    while (deep.size() < 260)
        deep += "\\ABCDEFGH";
    const struct {
        std::string dest;
        const char *reason;
    } cases[] = {
        {deep + "\\X.TXT", "longer than the 255 bytes"},
        {"%SELF%\\X.TXT", "longer than the 255 bytes"},   /* a macro whose value names itself */
        {"C:\\CON", "is a DOS device name"},
        {"C:\\APP\\nul.txt", "is a DOS device name"},
        {"C:\\COM1", "is a DOS device name"},
        {"C:\\AUX\\X.TXT", "\"AUX\" is a DOS device name"},
        {"C:\\A*B.TXT", "holds a control character or one of"},
        {"C:\\A:B.TXT", "\"A:B.TXT\" holds a ':'"},
        {"C:\\A?B.TXT", "holds a control character or one of"},
        {"C:\\A|B.TXT", "holds a control character or one of"},
        {"C:\\A\x01" "B.TXT", "holds a control character or one of"},
        {"C:\\X\n  written  FORGED (1 bytes)", "holds a control character or one of"},
        {"C:NAME.TXT", "\"C:NAME.TXT\" holds a ':'"},
    };
    std::string manifest = "prompt macro=%SELF% default=C:\\%SELF%\nfile source=f dest=C:\\GOOD\\OK.TXT\n"
                           "file source=f dest=\"C:\\\\ESC\\x9BRED.TXT\"\n";
    std::vector<std::pair<std::string, std::string>> forged;
    for (const auto &c : cases) {
        std::string placeholder = "C:\\PLACE" + std::to_string(forged.size());
        manifest += "file source=f dest=" + placeholder + "\n";
        forged.push_back({placeholder, c.dest});
    }
    ASSERT_EQ(pack(manifest).exit_code, 0) << manifest;
    forge_script_strings(path("SETUP.EXE"), forged);
    ToolRun run = extract();
    EXPECT_EQ(run.exit_code, 1) << run.output;
    int record = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dest);
        size_t at = run.output.find("record " + std::to_string(record++) + " ");
        ASSERT_NE(at, std::string::npos) << run.output;
        std::string line = run.output.substr(at, run.output.find('\n', at) - at);
        EXPECT_NE(line.find("refused: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    /* Every name is printed escaped: no name makes a line of its own or
     * sends a byte to the terminal that it would act on. */
    EXPECT_EQ(run.output.find("\n  written  FORGED"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  written  C/ESC›RED.TXT (1 bytes)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x9B'), std::string::npos);
    EXPECT_EQ(names_of(tree_of(out())), (std::vector<std::string>{"C/ESC›RED.TXT", "C/GOOD/OK.TXT"}))
        << run.output;

    /* The installer's own directory is there, whatever its names are: only
     * the names a run makes must be names DOS makes. */
    ASSERT_EQ(mkdir(path("disk 1: tools").c_str(), 0777), 0);
    ASSERT_EQ(pack("file source=f dest=%INST%\\HERE.TXT\n", "disk 1: tools/SETUP.EXE").exit_code, 0);
    ASSERT_EQ(system(("rm -rf '" + out() + "'").c_str()), 0);
    ToolRun here = extract({}, "disk 1: tools/SETUP.EXE");
    EXPECT_EQ(here.exit_code, 0) << here.output;
    EXPECT_TRUE(file_exists(out() + "/Z" + dir + "/disk 1: tools/HERE.TXT")) << here.output;
}

TEST_F(Extract, SymbolicLinksInTheDirectoryAreNeverFollowed)
{
    write_text(path("f"), "member");
    ASSERT_EQ(pack("file source=f dest=C:\\APP\\X.TXT\n").exit_code, 0);
    ASSERT_EQ(mkdir(path("outside").c_str(), 0777), 0);
    write_text(path("outside/victim"), "victim");
    const struct {
        const char *link;      /* below out/ */
        const char *target;
        std::vector<std::string> options;
        int exit_code;
        const char *message;
    } cases[] = {
        {"C", "../outside", {}, 1, "refused: C is a symbolic link"},
        {"c", "../outside", {"--overwrite"}, 1, "refused: c is a symbolic link"},   /* found without regard to case */
        {"C/APP", "../../outside", {}, 1, "refused: C/APP is a symbolic link"},
        {"C/APP/X.TXT", "../../../outside/victim", {}, 1, "C/APP/X.TXT exists"},
        {"C/APP/X.TXT", "../../../outside/victim", {"--overwrite"}, 0, "written  C/APP/X.TXT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        std::string link = out() + "/" + c.link;
        std::string parent = link.substr(0, link.find_last_of('/'));
        ASSERT_EQ(system(("rm -rf '" + out() + "' && mkdir -p '" + parent + "'").c_str()), 0);
        ASSERT_EQ(symlink(c.target, link.c_str()), 0);
        ToolRun run = extract(c.options);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(names_of(tree_of(path("outside"))), std::vector<std::string>{"victim"});
        EXPECT_EQ(text_of(path("outside/victim")), "victim");
    }
    /* The replaced link is now the member itself. */
    struct stat st;
    ASSERT_EQ(lstat((out() + "/C/APP/X.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(text_of(out() + "/C/APP/X.TXT"), "member");
}

TEST_F(Extract, DamagedMemberIsReportedAndNotWritten)
{
    /* A stream with a block of type 3, one whose first block decodes and
     * whose second is of type 3 (into a directory of its own, and over a
     * file that is there), and a bitmap block that decodes but is shorter
     * than its header says. */
    write_bytes(path("garbage.bin"), {0xFF, 0xFF, 0xFF});
    write_bytes(path("half.bin"), {0x00, 0x04, 0x00, 0xFB, 0xFF, 'a', 'b', 'c', 'd', 0x07});
    write_text(path("good"), "good");
    write_bytes(path("short.bin"), short_bitmap_member());
    ASSERT_EQ(pack("file source=garbage.bin member=raw dest=C:\\BAD.TXT\n"
                   "bitmap source=short.bin member=raw\n"
                   "file source=good dest=C:\\GOOD.TXT\n"
                   "file source=half.bin member=raw dest=C:\\DEEP\\HALF.TXT\n"
                   "file source=half.bin member=raw dest=C:\\OLD.TXT\n")
                  .exit_code,
              0);
    ASSERT_EQ(mkdir(out().c_str(), 0777), 0);
    ASSERT_EQ(mkdir((out() + "/C").c_str(), 0777), 0);
    write_text(out() + "/C/OLD.TXT", "old");
    ToolRun run = extract({"--overwrite"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("record 0 \"C:\\\\BAD.TXT\": not written: DECODE_BAD_CODE"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("record 1 \"BITMAPS\\\\BITMAP1.BMP\": not written: the bitmap block's pixel bits"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("record 3 \"C:\\\\DEEP\\\\HALF.TXT\": not written: DECODE_BAD_CODE"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(names_of(tree_of(out())), (std::vector<std::string>{"C/GOOD.TXT", "C/OLD.TXT"}));
    EXPECT_EQ(text_of(out() + "/C/OLD.TXT"), "old");
    struct stat st;
    EXPECT_NE(stat((out() + "/C/DEEP").c_str(), &st), 0) << "a directory made for a member that did not decode";
}

/* Runs install16-list with its standard error on a terminal; returns what
 * the terminal received. */
std::string run_on_terminal(const std::vector<std::string> &args)
{
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char *> argv = {(char *)LIST_EXE};
        for (const std::string &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execv(LIST_EXE, argv.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            seen.append(buffer, (size_t)n);
    close(master);
    int status;
    waitpid(pid, &status, 0);
    return seen;
}

TEST_F(Extract, ProgressLineOnlyOnATerminal)
{
    write_text(path("f"), "x");
    ASSERT_EQ(pack("file source=f dest=C:\\ONE\nfile source=f dest=C:\\TWO\n").exit_code, 0);
    std::string terminal = run_on_terminal({path("SETUP.EXE"), "-x", "-d", out()});
    EXPECT_NE(terminal.find("[1/2] C/ONE"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("[2/2] C/TWO"), std::string::npos) << terminal;
    ASSERT_EQ(system(("rm -rf '" + out() + "'").c_str()), 0);
    ToolRun piped = extract();
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(piped.output.find("[1/2]"), std::string::npos) << piped.output;
    ASSERT_EQ(system(("rm -rf '" + out() + "'").c_str()), 0);
    EXPECT_EQ(run_on_terminal({path("SETUP.EXE"), "-x", "-q", "-d", out()}), "") << "--quiet shows no progress";
}

} // namespace

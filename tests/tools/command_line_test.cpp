/*
 * command_line_test.cpp: the tools' command lines as users type them:
 * --help and --version, getopt_long's forms, '-' for standard input and
 * output, --quiet and --verbose.
 */
#include "tool_fixture.h"

#include <filesystem>

namespace {

class CommandLine : public ToolTest {};

TEST_F(CommandLine, HelpAndVersionAnswerAndExit)
{
    const struct {
        const char *exe, *name;
        std::vector<const char *> help_mentions;
    } tools[] = {
        {PACK_EXE, "install16-pack",
         {"--output=FILE", "--stub=FILE", "--level=N", "--quiet", "--verbose", "standard input", "SOURCE_DATE_EPOCH",
          "-V, --version", "Exit status", "2  wrong command-line use"}},
        {LIST_EXE, "install16-list", {"Usage: install16-list", "-V, --version"}},
        {RUN_EXE, "install16-run", {"--prefix=DIR", "W16_WINE", "Exit status", "-V, --version"}},
    };
    for (const auto &t : tools) {
        SCOPED_TRACE(t.name);
        ToolRun help = run_tool(t.exe, {"--help"});
        EXPECT_EQ(help.exit_code, 0);
        for (const char *m : t.help_mentions)
            EXPECT_NE(help.output.find(m), std::string::npos) << m << "\n" << help.output;
        for (const char *option : {"--version", "-V"}) {
            ToolRun version = run_tool(t.exe, {option});
            EXPECT_EQ(version.exit_code, 0);
            EXPECT_EQ(version.output.rfind(std::string(t.name) + " " + I16_PROJECT_VERSION, 0), 0u) << version.output;
            EXPECT_EQ(version.output.back(), '\n');
        }
    }
}

TEST_F(CommandLine, OptionFormsGiveTheSameInstaller)
{
    write_text(path("a.txt"), std::string(3000, 'a'));
    write_text(path("m"), "file source=a.txt dest=C:\\A.TXT date=1994-01-01 time=0:0\n");
    ASSERT_EQ(run_pack({path("m"), "-o", path("REF.EXE"), "--stub", stub, "--level", "3", "-q"}).exit_code, 0);
    std::vector<uint8_t> reference = read_bytes(path("REF.EXE"));
    const std::vector<std::vector<std::string>> forms = {
        {"--output=" + path("X.EXE"), "--stub=" + stub, "--level=3", path("m")},
        {"-l3", "-qo", path("X.EXE"), "--stub", stub, path("m")},
        {path("m"), "--out", path("X.EXE"), "--st=" + stub, "--lev", "3"},   /* unambiguous abbreviations */
        {"--stub", stub, "-l", "3", "-o", path("X.EXE"), "--", path("m")},
    };
    for (const auto &args : forms) {
        unlink(path("X.EXE").c_str());
        ToolRun run = run_pack(args);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(read_bytes(path("X.EXE")), reference) << args[0];
    }
}

TEST_F(CommandLine, DashIsStandardInputAndOutput)
{
    write_text(path("a.txt"), "hello");
    const std::string manifest = "file source=a.txt dest=C:\\A.TXT date=1994-01-01 time=0:0\n";
    write_text(path("m"), manifest);
    ASSERT_EQ(run_pack({path("m"), "-o", path("REF.EXE"), "--stub", stub}).exit_code, 0);
    std::vector<uint8_t> reference = read_bytes(path("REF.EXE"));

    /* Relative sources of a manifest on standard input count from the
     * current directory; the summary goes to stderr beside the installer. */
    EXPECT_EQ(shell(std::string("'") + PACK_EXE + "' - -o - --stub stub.bin <m"), 0) << err;
    EXPECT_EQ(out, reference);
    EXPECT_NE(err.find("standard output: archive at offset"), std::string::npos) << err;

    EXPECT_EQ(shell(std::string("'") + PACK_EXE + "' m -o - --stub stub.bin --script-out=script.bin -q"), 0) << err;
    EXPECT_EQ(out, reference);
    EXPECT_TRUE(file_exists(path("script.bin")));

    /* Errors name standard input as the manifest, and leave no output. */
    write_text(path("bad"), "title T\nfile source=a.txt dest=C:/A.TXT\n");
    EXPECT_EQ(shell(std::string("'") + PACK_EXE + "' - -o - --stub stub.bin <bad"), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(err.find("<stdin>:2: dest 'C:/A.TXT' holds a forward slash"), std::string::npos) << err;

    /* An installer that needs volume files cannot go to standard output. */
    write_text(path("big"), std::string(9000, 'x'));
    write_text(path("vol"), "level 0\nvolume-size 4000\nfile source=big dest=C:\\B\n");
    EXPECT_EQ(shell(std::string("'") + PACK_EXE + "' vol -o - --stub stub.bin"), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(err.find("needs volume files, which standard output cannot hold"), std::string::npos) << err;
}

TEST_F(CommandLine, QuietAndVerbose)
{
    write_text(path("a.txt"), "hello");
    write_text(path("m"), "file source=a.txt dest=C:\\A.TXT\nfile source=a.txt dest=c:\\a.txt\n");
    const std::string pack = std::string("'") + PACK_EXE + "' m -o SETUP.EXE --stub stub.bin";
    const std::string warning = "m:2: warning: dest c:\\a.txt is the file that line 1 installs as well";
    const struct {
        const char *options;
        const char *out_mentions; /* nullptr: nothing on stdout */
    } cases[] = {
        {"", "SETUP.EXE: archive at offset 3072"},
        {" -q", nullptr},
        {" --verbose", "line 1: file ./a.txt: "},
        {" -v", "progress total "},
        {" -v -q", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(shell(pack + c.options), 0) << err;
        std::string text(out.begin(), out.end());
        if (c.out_mentions)
            EXPECT_NE(text.find(c.out_mentions), std::string::npos) << text;
        else
            EXPECT_EQ(text, "");
        EXPECT_NE(err.find(warning), std::string::npos) << "warnings are printed whatever the options\n" << err;
        EXPECT_EQ(err.find('\r'), std::string::npos) << "no progress line when stderr is no terminal";
    }
}

TEST_F(CommandLine, MistakesAreUsageErrors)
{
    write_text(path("m"), "title T\n");
    const std::vector<std::vector<std::string>> cases = {
        {path("m"), "-o", path("X.EXE"), "--level=12"},
        {path("m"), "-o", path("X.EXE"), "--offset="},
        {path("m"), "-o", path("X.EXE"), "--bogus=1"},
        {path("m"), "-o", path("X.EXE"), "--quiet=yes"},
        {path("m"), "-o", path("X.EXE"), "--s", stub},   /* ambiguous: --stub or --script-out */
        {path("m"), "-o", "-", "--script-out", "-"},
    };
    for (const auto &args : cases) {
        ToolRun run = run_pack(args);
        EXPECT_EQ(run.exit_code, 2) << args.back() << "\n" << run.output;
        EXPECT_NE(run.output.find("Try 'install16-pack --help'"), std::string::npos) << run.output;
    }
    EXPECT_FALSE(file_exists(path("X.EXE")));
}

} // namespace

namespace {

/* --prefix names an existing machine: a prefix that is not there is an
 * error of its own. */
class RunCommandLine : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        std::filesystem::create_directories(path("prefix") + "/dosdevices");
    }
};

/* install16-run's options end at the command line's first word: the words
 * behind it are the program's, dashes and all. */
TEST_F(RunCommandLine, OptionsEndAtTheCommandLine)
{
    ToolRun run = run_tool(RUN_EXE, {"--prefix=" + path("prefix"), "NOSUCH.EXE", "--version", "-h"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("cannot start \"NOSUCH.EXE --version -h\": the program was not found"),
              std::string::npos)
        << run.output;
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--prefix"},
                                                  std::vector<std::string>{"--bogus", "X.EXE"},
                                                  std::vector<std::string>{"--prefix=" + path("prefix")}}) {
        run = run_tool(RUN_EXE, args);
        EXPECT_EQ(run.exit_code, 2) << run.output;
        EXPECT_NE(run.output.find("Try 'install16-run --help'"), std::string::npos) << run.output;
    }
}

/* The command line is UTF-8 and is taken into the code page: a character
 * the page has not is named, and a page install16 cannot read is a wrong
 * use. */
TEST_F(RunCommandLine, TheCommandLineIsTakenIntoTheCodePage)
{
    std::string prefix = "--prefix=" + path("prefix");
    ToolRun run = run_tool(RUN_EXE, {prefix, "--dir=C:\\", "C:\\ПРОГРАММА\\X.EXE"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("install16-run: the command line holds 'П' (U+041F), which code page 1252 has not "
                              "(--codepage chooses another)"),
              std::string::npos)
        << run.output;
    for (const char *page : {"--codepage=1251", "--codepage=auto"}) {
        run = run_tool(RUN_EXE, {prefix, page, "--dir=C:\\", "C:\\ПРОГРАММА\\X.EXE"});
        EXPECT_EQ(run.exit_code, 1) << run.output;
        EXPECT_NE(run.output.find("cannot start \"C:\\ПРОГРАММА\\X.EXE\": the program was not found"),
                  std::string::npos)
            << run.output;
    }
    run = run_tool(RUN_EXE, {prefix, "--codepage=932", "X.EXE"});
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_NE(run.output.find("code page 932 (Japanese) has characters of two bytes"), std::string::npos)
        << run.output;
}

} // namespace

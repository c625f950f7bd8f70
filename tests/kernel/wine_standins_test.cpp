/*
 * wine_standins_test.cpp: WinExec of Windows programs through a stand-in
 * Wine (a script that records its arguments, WINEPREFIX and working
 * directory), what happens without Wine, and the stand-ins for Windows'
 * own programs that a new prefix gets.
 */
#include "kernel_fixture.h"

#include "platform/codepage.h"
#include "platform/trace.h"
#include "platform/windows.h"

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <thread>

namespace {

const char *const STANDINS[] = {"NOTEPAD.EXE", "WRITE.EXE", "PBRUSH.EXE", "WINHELP.EXE"};

/* The smallest files the headers make Windows programs of. */
std::string windows_image(const char *signature, size_t signature_size)
{
    std::string image(0x80, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    image.replace(0x40, signature_size, signature, signature_size);
    return image;
}

class WineTest : public KernelTest {
protected:
    std::string bin, record;

    void SetUp() override
    {
        KernelTest::SetUp();
        bin = root + "/bin";
        record = root + "/wine.record";
        make_dir(bin);
        make_dir(drive_c + "/APPS");
        write_host(drive_c + "/APPS/APP32.EXE", windows_image("PE\0\0", 4));
        write_host(drive_c + "/APPS/APP16.EXE", windows_image("NE", 2));
        old_path = getenv("PATH") ? getenv("PATH") : "";
        unsetenv("W16_WINE");
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        unsetenv("W16_WINE");
        unsetenv("WINEPREFIX");
        KernelTest::TearDown();
    }

    /* A wine that writes what it was started with into `record`: every
     * WINEPREFIX of the environment it was given, its arguments, where it
     * runs. */
    void place_wine(const std::string &path)
    {
        write_host(path, "#!/bin/sh\n"
                         "{ tr '\\0' '\\n' </proc/$$/environ | grep '^WINEPREFIX='; for a in \"$@\"; do echo \"arg=$a\"; done;"
                         " echo \"cwd=$(pwd -P)\"; } > '" + record + ".part' && mv '" + record + ".part' '" +
                             record + "'\n");
        chmod(path.c_str(), 0755);
    }
    std::string wait_for_record()
    {
        for (int i = 0; i < 5000 && !host_exists(record); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string content = read_host(record);
        unlink(record.c_str());
        return content;
    }
    static std::string physical(const std::string &path)
    {
        char resolved[PATH_MAX];
        return realpath(path.c_str(), resolved) ? resolved : path;
    }

    std::string old_path;
};

TEST_F(WineTest, WindowsProgramsStartThroughTheWineThatIsNamed)
{
    struct Case {
        const char *how;
        std::string wine_at;     /* where the stand-in lies */
        std::string w16_wine;    /* W16_WINE, "" for unset */
    } cases[] = {
        {"wine on PATH", bin + "/wine", ""},
        {"W16_WINE names a path", root + "/opt/wine64", root + "/opt/wine64"},
        {"W16_WINE names a program on PATH", bin + "/wine-stable", "wine-stable"},
    };
    make_dir(root + "/opt");
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    /* Wine gets our prefix, not one the environment had. */
    setenv("WINEPREFIX", "/elsewhere", 1);
    ASSERT_TRUE(w16_set_current_dir("C:\\APPS"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        place_wine(c.wine_at);
        if (c.w16_wine.empty())
            unsetenv("W16_WINE");
        else
            setenv("W16_WINE", c.w16_wine.c_str(), 1);
        for (const char *program : {"APP32.EXE", "C:\\APPS\\APP16"}) {
            std::string command = std::string(program) + " C:\\APPS\\README.TXT /x readme.txt";
            EXPECT_EQ(WinExec(command.c_str(), SW_SHOWNORMAL), 33u) << program;
            /* The program by its DOS path, the arguments as written: Wine
             * shares the drives, so a DOS path needs no mapping. */
            std::string dos = program[0] == 'C' ? "C:\\APPS\\APP16.EXE" : "C:\\APPS\\APP32.EXE";
            EXPECT_EQ(wait_for_record(), "WINEPREFIX=" + physical(prefix) + "\narg=" + dos +
                                             "\narg=C:\\APPS\\README.TXT\narg=/x\narg=readme.txt\ncwd=" +
                                             physical(drive_c + "/APPS") + "\n");
        }
        unlink(c.wine_at.c_str());
    }
    std::string trace = trace_since_start();
    EXPECT_NE(trace.find("wine program=\"C:\\\\APPS\\\\APP16.EXE\" kind=NE wine=\"" + root + "/opt/wine64\" prefix=\"" +
                         physical(prefix) + "\" window=normal\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("wine program=\"C:\\\\APPS\\\\APP32.EXE\" kind=PE wine=\"" + bin + "/wine\""), std::string::npos);
}

/* Every host argument is UTF-8: the command line's text of the code page
 * reaches Wine as UTF-8 (which Wine takes back into the program's page and
 * finds under the UTF-8 names install16 made), and a host program gets its
 * words, and the host paths of its full DOS paths, in UTF-8 too. */
TEST_F(WineTest, ProgramsGetTheirCommandLineInUtf8)
{
    w16_codepage_choose(1251, "setting", "");
    make_dir(drive_c + "/ПРОГРАММА");
    write_host(drive_c + "/ПРОГРАММА/APP16.EXE", windows_image("NE", 2));
    write_host(drive_c + "/ПРОГРАММА/ПРОЧТИ.TXT", "read me");
    place_wine(bin + "/wine");
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    /* C:\ПРОГРАММА\APP16.EXE /x Жук.txt, in the bytes of 1251 */
    EXPECT_EQ(WinExec("C:\\\xCF\xD0\xCE\xC3\xD0\xC0\xCC\xCC\xC0\\APP16.EXE /x \xC6\xF3\xEA.txt", SW_SHOWNORMAL), 33u);
    std::string got = wait_for_record();
    EXPECT_EQ(got.substr(got.find("arg=")), "arg=C:\\ПРОГРАММА\\APP16.EXE\narg=/x\narg=Жук.txt\ncwd=" +
                                                physical(drive_c) + "\n");
    /* The same recorder as a host program of its own. */
    place_wine(drive_c + "/ПРОГРАММА/TOOL");
    EXPECT_EQ(WinExec("c:\\\xEF\xF0\xEE\xe3\xf0\xe0\xec\xec\xe0\\tool \xC6\xF3\xEA c:\\\xEF\xF0\xEE\xe3\xf0\xe0\xec\xec\xe0\\\xCF\xD0\xCE\xD7\xD2\xC8.TXT",
                      SW_SHOWNORMAL),
              33u);
    got = wait_for_record();
    EXPECT_EQ(got.substr(got.find("arg=")),
              "arg=Жук\narg=" + prefix + "/dosdevices/c:/ПРОГРАММА/ПРОЧТИ.TXT\ncwd=" + physical(drive_c) + "\n");
    w16_codepage_choose(W16_CODEPAGE_DEFAULT, "default", "");
}

TEST_F(WineTest, AMaximisedOrMinimisedProgramStartsThroughWinesStart)
{
    struct Case {
        UINT show;
        const char *window;      /* the trace's word */
        const char *start;       /* the words in front of the program; "" for none */
    } cases[] = {
        {SW_SHOWNORMAL, "normal", ""},
        {SW_SHOWMAXIMIZED, "max", "arg=start\narg=/max\n"},
        {SW_SHOWMINIMIZED, "min", "arg=start\narg=/min\n"},
        {SW_MINIMIZE, "min", "arg=start\narg=/min\n"},
        {SW_SHOW, "normal", ""},
    };
    place_wine(bin + "/wine");
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.show);
        size_t mark = trace_since_start().size();
        EXPECT_EQ(WinExec("C:\\APPS\\APP16.EXE /x", c.show), 33u);
        std::string record = wait_for_record();
        EXPECT_EQ(record.substr(record.find("arg=")),
                  std::string(c.start) + "arg=C:\\APPS\\APP16.EXE\narg=/x\ncwd=" + physical(drive_c) + "\n");
        std::string trace = trace_since_start().substr(mark);
        EXPECT_NE(trace.find(std::string(" window=") + c.window + "\nwinexec cmd=\"C:\\\\APPS\\\\APP16.EXE /x\" show=" +
                             std::to_string(c.show) + " result=33\n"),
                  std::string::npos)
            << trace;
    }
}

TEST_F(WineTest, WithoutWineAWindowsProgramIsNoProgramAndStderrSaysWhy)
{
    write_host(drive_c + "/APPS/DOSAPP.EXE", std::string("MZ") + std::string(0x7E, '\0'));
    write_host(drive_c + "/APPS/FARHDR.EXE", windows_image("NE", 2).substr(0, 0x3C) + std::string("\xF0\xFF\xFF\x7F", 4));
    struct Case {
        const char *command;
        const char *w16_wine;
        const char *said;        /* on stderr and in the trace line's reason; "" for no wine line */
    } cases[] = {
        {"C:\\APPS\\APP32.EXE", "/nowhere/wine", "W16_WINE names no program that can run: /nowhere/wine"},
        {"C:\\APPS\\APP16.EXE x", nullptr, "there is no wine on PATH"},
        /* not Windows programs: no Wine would run them either */
        {"C:\\APPS\\DOSAPP.EXE", nullptr, ""},
        {"C:\\APPS\\FARHDR.EXE", nullptr, ""},
    };
    place_wine(bin + "/wine");   /* on no PATH of these cases */
    make_dir(root + "/empty");
    setenv("PATH", (root + "/empty").c_str(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        if (c.w16_wine)
            setenv("W16_WINE", c.w16_wine, 1);
        else
            unsetenv("W16_WINE");
        UINT result = 0;
        std::string err = stderr_of(root + "/stderr", [&] { result = WinExec(c.command, SW_SHOWNORMAL); });
        EXPECT_EQ(result, 11u);
        if (*c.said) {
            std::string program = std::string(c.command).substr(0, std::string(c.command).find(' '));
            EXPECT_EQ(err, "install16: " + program + " is a Windows program (" + (strstr(c.command, "16") ? "NE" : "PE") +
                               "): Wine would run it, but " + c.said + " (install Wine, or name it with W16_WINE)\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
    std::string trace = trace_since_start();
    EXPECT_NE(trace.find("wine program=\"C:\\\\APPS\\\\APP16.EXE\" kind=NE wine=none reason=\"there is no wine on PATH\"\n"
                         "winexec cmd=\"C:\\\\APPS\\\\APP16.EXE x\" show=1 result=11\n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("wine program=\"C:\\\\APPS\\\\DOSAPP.EXE\""), std::string::npos);
    EXPECT_FALSE(host_exists(record));
}

/* ---- Stand-ins ---- */

TEST_F(KernelTest, ANewPrefixGetsStandinsAndKeepsWhatTheUserMadeOfThem)
{
    for (const char *name : STANDINS) {
        std::string path = drive_c + "/windows/" + name;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0) << name;
        EXPECT_TRUE(st.st_mode & S_IXUSR) << name;
        EXPECT_EQ(read_host(path).rfind("#!/bin/sh\n", 0), 0u) << name;
    }
    /* The user replaces one and deletes another; the prefix, used again,
     * keeps both choices. */
    write_host(drive_c + "/windows/NOTEPAD.EXE", "#!/bin/sh\nexec my-editor \"$@\"\n");
    unlink((drive_c + "/windows/WINHELP.EXE").c_str());
    w16_kernel_reset();
    w16_prefix();
    EXPECT_EQ(read_host(drive_c + "/windows/NOTEPAD.EXE"), "#!/bin/sh\nexec my-editor \"$@\"\n");
    EXPECT_FALSE(host_exists(drive_c + "/windows/WINHELP.EXE"));
}

class StandinTest : public KernelTest {
protected:
    /* A PATH of its own: bin/ for a viewer the test may place, tools/ with
     * the two utilities the stand-ins use (so no viewer of the host's is
     * ever found). */
    void SetUp() override
    {
        KernelTest::SetUp();
        make_dir(root + "/bin");
        make_dir(root + "/tools");
        for (const char *tool : {"tr", "sed"}) {
            std::string found;
            ASSERT_TRUE(w16_find_host_program(tool, found)) << tool;
            ASSERT_EQ(symlink(found.c_str(), (root + "/tools/" + tool).c_str()), 0) << tool;
        }
    }
    std::string trace_path() const { return root + "/standin.trace"; }

    /* Runs a stand-in with a clean environment of the given variables; its
     * exit status. */
    int run_standin(const char *name, const std::vector<std::string> &args, const std::vector<std::string> &env,
                    const std::string &cwd)
    {
        std::string command = "cd '" + cwd + "' && env -i PATH='" + root + "/bin:" + root + "/tools' W16_TRACE='" +
                              trace_path() + "'";
        for (const std::string &e : env)
            command += " '" + e + "'";
        command += " '" + drive_c + "/windows/" + name + "'";
        for (const std::string &a : args)
            command += " '" + a + "'";
        command += " 2>'" + root + "/standin.err'";
        int status = system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(StandinTest, AStandinOpensItsFileWithTheViewerWhenThereIsADisplay)
{
    std::string trace = trace_path();
    std::string opened = root + "/opened";
    write_host(root + "/bin/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + opened + "'\n");
    chmod((root + "/bin/xdg-open").c_str(), 0755);
    make_dir(drive_c + "/APP");
    std::string app = drive_c + "/APP";
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string file;        /* what it opens or would open */
        const char *reason;      /* why it opened nothing; "" when it opened the file */
    } cases[] = {
        {"NOTEPAD.EXE", {app + "/README.TXT"}, {"DISPLAY=:0"}, 0, app + "/README.TXT", ""},
        {"WRITE.EXE", {"/P", "NOTES.WRI"}, {"WAYLAND_DISPLAY=wayland-0"}, 0, app + "/NOTES.WRI", ""},
        {"WINHELP.EXE", {"-k", "index", "APP.HLP"}, {"DISPLAY=:0"}, 0, app + "/APP.HLP", ""},
        {"PBRUSH.EXE", {"LOGO.BMP"}, {"DISPLAY=:0", "W16_DISPLAY=headless"}, 0, app + "/LOGO.BMP", "headless"},
        {"NOTEPAD.EXE", {"README.TXT"}, {}, 0, app + "/README.TXT", "headless"},
        {"NOTEPAD.EXE", {}, {"DISPLAY=:0"}, 0, "", "no file"},
        {"NOTEPAD.EXE", {"A \"Q\"\\B\tC"}, {}, 0, app + "/A \\\"Q\\\"\\\\B?C", "headless"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + (" " + (c.args.empty() ? "" : c.args.back())));
        unlink(opened.c_str());
        unlink(trace.c_str());
        EXPECT_EQ(run_standin(c.program, c.args, c.env, app), c.status);
        if (*c.reason) {
            EXPECT_FALSE(host_exists(opened));
            EXPECT_EQ(read_host(trace), std::string("standin program=") + c.program + " file=\"" + c.file +
                                            "\" opened=0 reason=\"" + c.reason + "\"\n");
        } else {
            EXPECT_EQ(read_host(opened), c.file + "\n");
            EXPECT_EQ(read_host(trace), std::string("standin program=") + c.program + " file=\"" + c.file +
                                            "\" opened=1\n");
        }
    }

    /* A display without a viewer: the run fails, and says so. */
    unlink((root + "/bin/xdg-open").c_str());
    unlink(trace.c_str());
    EXPECT_EQ(run_standin("NOTEPAD.EXE", {"README.TXT"}, {"DISPLAY=:0"}, app), 1);
    EXPECT_EQ(read_host(trace), "standin program=NOTEPAD.EXE file=\"" + app + "/README.TXT\" opened=0 reason=\"no xdg-open\"\n");
    EXPECT_EQ(read_host(root + "/standin.err"),
              "NOTEPAD.EXE: cannot open " + app + "/README.TXT: xdg-open is not installed (xdg-utils)\n");
}

/* What a stand-in opens for the command lines installers give it: the whole
 * tail is one DOS name, found as DOS finds it. Each run is headless, so the
 * stand-in only says in the trace what it would open. */
TEST_F(WineTest, AStandinOpensTheOneFileItsCommandTailNames)
{
    make_dir(drive_c + "/APP");
    make_dir(drive_c + "/APP/SUB");
    write_host(drive_c + "/APP/README.TXT", "top");
    write_host(drive_c + "/APP/SUB/README.TXT", "sub");
    write_host(drive_c + "/APP/ME.TXT", "the last word alone");
    make_dir(root + "/z dir");
    write_host(root + "/z dir/READ ME.TXT", "blanks");
    std::string c = prefix + "/dosdevices/c:/APP", z = prefix + "/dosdevices/z:" + root;
    std::string z_dos = "Z:" + root;
    for (char &ch : z_dos)
        if (ch == '/')
            ch = '\\';
    struct Case {
        std::string command;
        std::string file;        /* the trace's file: a host path, or the DOS name not found */
        const char *reason;      /* why it opened nothing */
    } cases[] = {
        {"NOTEPAD.EXE SUB\\README.TXT", c + "/SUB/README.TXT", "headless"},
        {"NOTEPAD.EXE readme.txt", c + "/README.TXT", "headless"},
        {"NOTEPAD.EXE " + z_dos + "\\z dir\\READ ME.TXT", z + "/z dir/READ ME.TXT", "headless"},
        {"notepad \"..\\app\\sub\\readme.txt\" ", c + "/SUB/README.TXT", "headless"},
        {"WRITE.EXE /P Sub\\ReadMe.Txt", c + "/SUB/README.TXT", "headless"},
        {"WINHELP.EXE -k index README.TXT", c + "/README.TXT", "headless"},
        {"NOTEPAD.EXE", "", "no file"},
        {"NOTEPAD.EXE MISSING.TXT", "C:\\APP\\MISSING.TXT", "no such file"},
        {"NOTEPAD.EXE SUB", "C:\\APP\\SUB", "no such file"},
        {"NOTEPAD.EXE A|B.TXT", "C:\\APP\\A|B.TXT", "no such file"},
    };
    setenv("W16_DISPLAY", "headless", 1);
    ASSERT_TRUE(w16_set_current_dir("C:\\APP"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command);
        size_t mark = trace_since_start().size();
        UINT result = 0;
        std::string err = stderr_of(root + "/stderr", [&] { result = WinExec(k.command.c_str(), SW_SHOWNORMAL); });
        EXPECT_EQ(result, 33u);
        std::string trace;
        for (int i = 0; i < 5000 && trace.find("standin ") == std::string::npos; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            trace = trace_since_start().substr(mark);
        }
        std::string program = k.command.substr(0, k.command.find(' '));
        if (program == "notepad")
            program = "NOTEPAD.EXE";
        std::string file = w16_quote(k.file.c_str());
        EXPECT_NE(trace.find("standin program=" + program + " file=" + file + " opened=0 reason=\"" + k.reason + "\"\n"),
                  std::string::npos)
            << trace;
        if (std::string(k.reason) == "no such file") {
            EXPECT_EQ(err, "install16: " + program + " cannot open " + k.file + ": there is no such file\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
    unsetenv("W16_DISPLAY");
}

} // namespace

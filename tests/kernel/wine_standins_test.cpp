/*
 * wine_standins_test.cpp: WinExec of Windows programs through a stand-in
 * Wine (a script that records its arguments, WINEPREFIX and working
 * directory), what happens without Wine, and the stand-ins for Windows'
 * own programs that a new prefix gets.
 */
#include "kernel_fixture.h"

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
                         physical(prefix) + "\"\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("wine program=\"C:\\\\APPS\\\\APP32.EXE\" kind=PE wine=\"" + bin + "/wine\""), std::string::npos);
}

/* stderr of the test process while fn runs. */
template <typename F> std::string stderr_of(const std::string &file, F fn)
{
    fflush(stderr);
    int saved = dup(2);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    fn();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
            symlink(found.c_str(), (root + "/tools/" + tool).c_str());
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

} // namespace

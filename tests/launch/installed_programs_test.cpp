/*
 * installed_programs_test.cpp: running what was installed, through the
 * real stub: the example installer viewing its read-me with the stand-in
 * Notepad of a fresh prefix, its Program Manager group as menu entries
 * that a later DeleteGroup removes, and Windows programs started through a
 * stand-in Wine (a script that records its arguments and WINEPREFIX) or
 * refused without one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "scenario.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> Texts;

const std::string ABORTED = "Install: Installation Aborted!";
const std::string EXEC_FAILED = "Error: Could not execute program.";

std::string physical(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

/* A file's content once it holds `text`: programs the installer started
 * run on after it. */
std::string wait_for(const std::string &path, const std::string &text)
{
    for (int i = 0; i < 5000 && read_host_file(path).find(text) == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return read_host_file(path);
}

class Installed : public ::testing::Test {
protected:
    Scenario s;

    /* The example installer, packed from examples/ as the demo packs it. */
    std::string pack_example()
    {
        fs::copy(I16_EXAMPLES "/demo", s.work() + "/demo", fs::copy_options::recursive);
        std::string installer = s.pack(read_host_file(I16_EXAMPLES "/demo.manifest"));
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        return installer;
    }
    RunResult run_example(const std::vector<std::pair<std::string, std::string>> &environment = {})
    {
        RunOptions o;
        o.input = read_host_file(I16_EXAMPLES "/demo.input");
        o.environment = environment;
        RunResult r = s.run(pack_example(), o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, r.status_shown()) << r.err << r.trace_text();
        return r;
    }
};

TEST_F(Installed, TheExampleViewsItsReadMeWithTheStandinNotepadOfAFreshPrefix)
{
    /* a prefix the installer makes itself, as on a user's first run */
    std::string fresh = s.root() + "/fresh";
    RunResult r = run_example({{"W16PREFIX", fresh}});
    ASSERT_FALSE(r.boxes().empty());
    EXPECT_EQ(r.boxes().back(), "Demo Notepad Setup: Setup is complete. View the read-me file now?");
    EXPECT_EQ(r.events_where("msgbox", "answer", "Yes").size(), 2u);
    std::vector<TraceLine> execs = r.events("winexec");
    ASSERT_EQ(execs.size(), 1u) << r.trace_text();
    EXPECT_EQ(execs[0].get("cmd"), "NOTEPAD.EXE C:\\DEMO\\README.TXT");
    EXPECT_EQ(execs[0].get("result"), "33");
    std::string trace = wait_for(r.trace_path, "standin ");
    EXPECT_NE(trace.find("standin program=NOTEPAD.EXE file=\"" + fresh +
                         "/dosdevices/c:/DEMO/README.TXT\" opened=0 reason=\"headless\"\n"),
              std::string::npos)
        << trace;
}

/* desktop-file-validate's exit status and what it said. */
std::string validate(const std::string &path)
{
    std::string command = "desktop-file-validate '" + path + "' 2>&1";
    FILE *p = popen(command.c_str(), "r");
    std::string said;
    char buffer[256];
    while (p && fgets(buffer, sizeof buffer, p))
        said += buffer;
    int status = p ? pclose(p) : -1;
    return std::to_string(status) + said;
}

TEST_F(Installed, TheExamplesGroupBecomesValidMenuEntriesThatDeleteGroupRemoves)
{
    std::string data = s.root() + "/data", config = s.root() + "/config";
    std::vector<std::pair<std::string, std::string>> env = {
        {"W16_DESKTOP_ENTRIES", "1"}, {"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", config}};
    run_example(env);
    std::string items = data + "/applications/install16/demo-notepad";
    std::string icon = data + "/icons/hicolor/32x32/apps/install16-demo-notepad-demo_notepad.png";
    for (const std::string &file : {items + "/demo_notepad.desktop", items + "/read_me.desktop",
                                    data + "/desktop-directories/install16-demo-notepad.directory"})
        EXPECT_EQ(validate(file), "0") << file;
    EXPECT_TRUE(host_file_exists(config + "/menus/applications-merged/install16-demo-notepad.menu"));
    EXPECT_NE(read_host_file(items + "/demo_notepad.desktop").find("\nIcon=" + icon + "\n"), std::string::npos);

    /* The icon of DEMO.EXE (make_demo_exe.py): a notepad page on a
     * transparent ground. */
    Picture picture;
    ASSERT_TRUE(read_png(icon, picture, true));
    ASSERT_EQ(picture.width, 32);
    ASSERT_EQ(picture.height, 32);
    struct Pixel {
        int x, y;
        uint32_t argb;
    } pixels[] = {
        {0, 0, 0x00000000},   {31, 31, 0x00000000}, /* outside the page */
        {5, 10, 0xFF000000},  {13, 3, 0xFF000000},  /* its outline */
        {15, 10, 0xFFFFFFFF},                        /* the paper */
        {15, 9, 0xFF0000FF},                         /* a ruled line */
        {9, 15, 0xFFFF0000},                         /* the margin */
        {12, 1, 0xFF808080},  {12, 3, 0xFF808080},  /* the binding */
    };
    for (const Pixel &p : pixels) {
        uint32_t got = picture.at(p.x, p.y);
        EXPECT_EQ(p.argb == 0 ? got >> 24 : got, p.argb) << p.x << "," << p.y;
    }

    /* An uninstaller's DeleteGroup takes every file away again. */
    std::string remover = s.pack("title \"Remove\"\n"
                                 "progman-open\n"
                                 "progman-command command=\"[DeleteGroup(Demo Notepad)]\"\n"
                                 "progman-close\n",
                                 "REMOVE.EXE");
    ASSERT_FALSE(remover.empty()) << s.pack_error();
    RunOptions o;
    o.environment = env;
    RunResult r = s.run(remover, o);
    EXPECT_EQ(r.exit_code, 0) << r.trace_text();
    std::vector<std::string> left;
    for (const std::string &top : {data, config})
        for (const auto &e : fs::recursive_directory_iterator(top))
            if (e.is_regular_file())
                left.push_back(e.path().string());
    EXPECT_EQ(left, Texts{});
}

/* The launcher a menu entry names is the install16-run that came with the
 * program: beside it only where install16 is built or installed, never one
 * that lies beside a downloaded installer. */
TEST_F(Installed, AMenuEntryNeverNamesTheLauncherBesideADownloadedInstaller)
{
    std::string setup = s.pack("title \"Menu\"\n"
                               "progman-open\n"
                               "progman-command command=\"[CreateGroup(Menu)][AddItem(NOTEPAD.EXE,Notes)]\"\n"
                               "progman-close\n");
    ASSERT_FALSE(setup.empty()) << s.pack_error();
    std::string bin = s.root() + "/bin";
    auto place_launcher = [](const std::string &dir) {
        fs::create_directories(dir);
        std::ofstream(dir + "/install16-run") << "#!/bin/sh\nexit 0\n";
        chmod((dir + "/install16-run").c_str(), 0755);
    };
    place_launcher(bin);
    struct Case {
        const char *where;
        bool cmake_dir;              /* CMakeFiles/install16.dir beside the installer */
        const char *cache;           /* what CMakeCache.txt names as the build directory: "" none, "." its own */
        bool launcher_on_path;
        const char *named;           /* BESIDE, PATH, or the bare name */
    } cases[] = {
        {"downloads", false, "", true, "PATH"},
        {"downloads, no launcher on PATH", false, "", false, "install16-run"},
        {"a build directory", true, ".", true, "BESIDE"},
        {"a cache file dropped beside it", false, ".", true, "PATH"},
        {"a build directory moved from elsewhere", true, "/elsewhere", true, "PATH"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        std::string dir = s.root() + "/" + std::to_string(&c - cases);
        place_launcher(dir);
        fs::copy_file(setup, dir + "/SETUP.EXE");
        if (c.cmake_dir)
            fs::create_directories(dir + "/CMakeFiles/install16.dir");
        if (*c.cache)
            std::ofstream(dir + "/CMakeCache.txt") << "CMAKE_PROJECT_NAME:STATIC=install16\ninstall16_BINARY_DIR:STATIC="
                                                   << (std::string(c.cache) == "." ? dir : c.cache) << "\n";
        std::string data = dir + "/data";
        RunOptions o;
        o.environment = {{"W16_DESKTOP_ENTRIES", "1"}, {"XDG_DATA_HOME", data}, {"XDG_CONFIG_HOME", dir + "/config"},
                         {"PATH", c.launcher_on_path ? bin : s.root() + "/nothing"}};
        RunResult r = s.run(dir + "/SETUP.EXE", o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::string entry = read_host_file(data + "/applications/install16/menu/notes.desktop");
        std::string named = std::string(c.named) == "BESIDE" ? dir + "/install16-run"
                            : std::string(c.named) == "PATH" ? bin + "/install16-run"
                                                             : c.named;
        EXPECT_NE(entry.find("\nExec=" + named + " --prefix "), std::string::npos) << entry;
    }
}

/* ---- Windows programs ---- */

class WindowsPrograms : public ::testing::Test {
protected:
    Scenario s;
    std::string bin;

    void SetUp() override
    {
        bin = s.root() + "/bin";
        fs::create_directories(bin);
        fs::create_directories(s.host_path("C:\\") + "/APPS");
        std::string apps = s.host_path("C:\\APPS");
        /* a 16-bit program (the example's) and the headers of a 32-bit one */
        fs::copy_file(I16_EXAMPLES "/demo/DEMO.EXE", apps + "/APP16.EXE");
        std::string pe(0x80, '\0');
        pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x40, pe[0x40] = 'P', pe[0x41] = 'E';
        std::ofstream(apps + "/APP32.EXE", std::ios::binary) << pe;
        /* Each run of the stand-in Wine writes its own record, named by
         * the program's file name (its first argument with a backslash). */
        std::string wine = bin + "/wine";
        std::ofstream(wine) << "#!/bin/sh\n"
                               "for a in \"$@\"; do case $a in *\\\\*) program=$a; break ;; esac; done\n"
                               "out='" + s.root() + "/'\"${program##*\\\\}\".record\n"
                               "{ echo \"WINEPREFIX=$WINEPREFIX\"; for a in \"$@\"; do echo \"arg=$a\"; done; }"
                               " > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
        chmod(wine.c_str(), 0755);
    }
    std::string installer()
    {
        std::string setup = s.pack("title \"Programs\"\n"
                                   "run program=C:\\APPS\\APP16.EXE arguments=\"C:\\\\APPS\\\\README.TXT /s\"\n"
                                   "run program=%WIN%\\..\\APPS\\APP32 arguments=x flags=LAUNCH_MAXIMIZED\n"
                                   "message type=OK caption=after text=done\n");
        EXPECT_FALSE(setup.empty()) << s.pack_error();
        return setup;
    }
};

TEST_F(WindowsPrograms, AnNeAndAPeProgramStartThroughTheWineOnPath)
{
    RunOptions o;
    const char *path = getenv("PATH");
    o.environment = {{"PATH", bin + ":" + (path ? path : "")}};
    RunResult r = s.run(installer(), o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.boxes(), Texts{"after: done"});
    std::string wine_prefix = "WINEPREFIX=" + physical(s.prefix()) + "\n";
    EXPECT_EQ(wait_for(s.root() + "/APP16.EXE.record", "arg="),
              wine_prefix + "arg=C:\\APPS\\APP16.EXE\narg=C:\\APPS\\README.TXT\narg=/s\n");
    /* The maximised one through Wine's start, which shows it maximised. */
    EXPECT_EQ(wait_for(s.root() + "/APP32.EXE.record", "arg="),
              wine_prefix + "arg=start\narg=/max\narg=C:\\APPS\\APP32.EXE\narg=x\n");
    std::vector<TraceLine> wine = r.events("wine");
    ASSERT_EQ(wine.size(), 2u) << r.trace_text();
    EXPECT_EQ(wine[0].get("kind"), "NE");
    EXPECT_EQ(wine[0].get("window"), "normal");
    EXPECT_EQ(wine[1].get("kind"), "PE");
    EXPECT_EQ(wine[1].get("window"), "max");
    EXPECT_EQ(wine[1].get("wine"), bin + "/wine");
    EXPECT_EQ(wine[1].get("prefix"), physical(s.prefix()));
}

/* A program run through Wine sees the Windows directory the installer
 * wrote: Wine's own drive_c/windows, where Wine looks for WIN.INI and 16-bit
 * system DLLs. The stand-in Wine does what Wine does when it starts: it
 * makes its Windows directory under that name if there is none, then reads
 * C:\windows\win.ini and finds files there without regard to case. */
TEST_F(WindowsPrograms, AProgramRunThroughWineSeesTheWindowsDirectoryTheInstallerWrote)
{
    std::string record = s.root() + "/seen.record";
    std::string wine = bin + "/wine";
    std::ofstream(wine) << "#!/bin/sh\n"
                           "c=\"$WINEPREFIX/drive_c\"\n"
                           "{ echo \"drive_c:\" $(ls \"$c\")\n"
                           "  mkdir -p \"$c/windows/system32\"\n"
                           "  ini=$(find \"$c/windows\" -maxdepth 1 -iname win.ini)\n"
                           "  echo \"win.ini:${ini#$c/}\"; [ -n \"$ini\" ] && tr -d '\\r' <\"$ini\"\n"
                           "  lib=$(find \"$c/windows/system\" -maxdepth 1 -iname applib.dll)\n"
                           "  echo \"dll:${lib#$c/}\"\n"
                           "} >'" + record + ".part' && mv '" + record + ".part' '" + record + "'\n";
    chmod(wine.c_str(), 0755);
    fs::copy_file(I16_EXAMPLES "/demo/DEMO.EXE", s.work() + "/APP16.EXE");
    s.write_file("APPLIB.DLL", "library");
    std::string setup = s.pack("title \"Wine\"\n"
                               "edit-ini file=\"\" section=App entries=\"Key=Value\\r\\n\"\n"
                               "file source=APPLIB.DLL dest=%SYS%\\APPLIB.DLL\n"
                               "file source=APP16.EXE dest=C:\\APPS\\APP16.EXE\n"
                               "run program=C:\\APPS\\APP16.EXE\n");
    ASSERT_FALSE(setup.empty()) << s.pack_error();
    const char *path = getenv("PATH");

    struct Case {
        const char *prefix;          /* the machine before the run */
        std::vector<std::string> dirs;   /* its directories below drive_c */
        const char *ini;             /* where WIN.INI is, below drive_c */
        std::string seen;            /* what the program through Wine sees */
    } cases[] = {
        /* made by the installer: Wine's names from the start */
        {"new", {}, "windows/WIN.INI",
         "drive_c: APPS windows\nwin.ini:windows/WIN.INI\n[App]\nKey=Value\ndll:windows/system/APPLIB.DLL\n"},
        /* made by Wine first: install16 uses Wine's directories and files */
        {"made by Wine", {"windows/system", "windows/system32", "windows/temp"}, "windows/win.ini",
         "drive_c: APPS windows\nwin.ini:windows/win.ini\n[wine]\n\n[App]\nKey=Value\n"
         "dll:windows/system/APPLIB.DLL\n"},
        /* made by an older install16: its WINDOWS stays the one install16
         * uses, and install16 makes no second one (Wine then makes its own) */
        {"older", {"WINDOWS/SYSTEM", "WINDOWS/TEMP"}, "WINDOWS/WIN.INI",
         "drive_c: APPS WINDOWS\nwin.ini:\ndll:\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        std::string prefix = s.root() + "/" + std::to_string(&c - cases);
        for (const std::string &dir : c.dirs)
            fs::create_directories(prefix + "/drive_c/" + dir);
        if (std::string(c.prefix) == "made by Wine")
            std::ofstream(prefix + "/drive_c/windows/win.ini", std::ios::binary) << "[wine]\r\n";
        if (fs::exists(prefix))
            fs::permissions(prefix, fs::perms::owner_all);
        RunOptions o;
        o.environment = {{"W16PREFIX", prefix}, {"PATH", bin + ":" + (path ? path : "")}};
        RunResult r = s.run(setup, o);
        EXPECT_EQ(r.exit_code, 0) << r.err << r.trace_text();
        EXPECT_EQ(wait_for(record, "dll:"), c.seen);
        EXPECT_NE(read_host_file(prefix + "/drive_c/" + c.ini).find("[App]\r\nKey=Value\r\n"), std::string::npos);
        fs::remove(record);
    }
}

TEST_F(WindowsPrograms, WithoutWineTheInstallationEndsWithItsErrorAndSaysWhy)
{
    RunOptions o;
    o.environment = {{"W16_WINE", s.root() + "/no/wine"}};
    RunResult r = s.run(installer(), o);
    EXPECT_EQ(r.exit_code, STATUS_ABORTED);
    EXPECT_EQ(r.boxes(), (Texts{EXEC_FAILED, ABORTED}));
    EXPECT_NE(r.err.find("install16: C:\\APPS\\APP16.EXE is a Windows program (NE): Wine would run it, but W16_WINE "
                         "names no program that can run: " + s.root() + "/no/wine (install Wine, or name it with "
                         "W16_WINE)\n"),
              std::string::npos)
        << r.err;
    std::vector<TraceLine> wine = r.events("wine");
    ASSERT_EQ(wine.size(), 1u) << r.trace_text();
    EXPECT_EQ(wine[0].get("wine"), "none");
    EXPECT_EQ(r.events("winexec").at(0).get("result"), "11");
}

} // namespace

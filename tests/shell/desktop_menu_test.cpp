/*
 * desktop_menu_test.cpp: Program Manager's groups and items mirrored as
 * menu entries: what is written (checked with desktop-file-validate), the
 * icons, the Exec lines started through install16-run, changes and deletes,
 * groups of two prefixes, and when nothing is written.
 */
#include "desktop_exec.h"
#include "icon_builder.h"

#include "platform/codepage.h"
#include "platform/dde/dde_internal.h"
#include "platform/kernel/kernel_internal.h"
#include "test_machine.h"
#include "trace_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const std::string &trace_path = program_trace_file("w16-shell-trace");

IconWanted app_icon()
{
    IconWanted w;
    w.bits = 4;
    w.picture = test_picture(4, 7);
    return w;
}

class DesktopMenu : public MachineTest {
protected:
    std::string data, config, bin, record, old_path;
    size_t trace_start = 0;

    void SetUp() override
    {
        ASSERT_TRUE(start_machine("w16-desktop"));
        w16_progman_reset();
        data = root + "/data";
        config = root + "/config";
        bin = root + "/bin";
        record = root + "/wine.record";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("W16_DESKTOP_ENTRIES", "1", 1);
        /* install16-run is found on PATH, a stand-in wine beside it. */
        old_path = getenv("PATH") ? getenv("PATH") : "";
        std::string run_dir = fs::path(I16_RUN).parent_path().string();
        setenv("PATH", (run_dir + ":" + bin + ":" + old_path).c_str(), 1);
        make_dir(bin);
        write_host(bin + "/wine", "#!/bin/sh\n{ echo \"WINEPREFIX=$WINEPREFIX\"; for a in \"$@\"; do echo \"arg=$a\"; done;"
                                  " echo \"cwd=$(pwd -P)\"; } > '" + record + ".part' && mv '" + record + ".part' '" +
                                      record + "'\n");
        chmod((bin + "/wine").c_str(), 0755);
        make_dir(drive_c + "/APP");
        Bytes exe = ne_image_with(icon_resources({{app_icon()}}));
        write_host(drive_c + "/APP/APP.EXE", std::string(exe.begin(), exe.end()));
        write_host(drive_c + "/APP/README.TXT", "read me");
        IconWanted small = app_icon();
        small.width = small.height = 16;
        Bytes ico = icon_file(icon_entries({small}));
        write_host(drive_c + "/APP/OTHER.ICO", std::string(ico.begin(), ico.end()));
        trace_start = read_host(trace_path).size();
    }
    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        for (const char *v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "W16_DESKTOP_ENTRIES"})
            unsetenv(v);
        w16_progman_reset();
        ASSERT_TRUE(remove_machine());
    }

    static void exec(const std::string &text, int expected = W16_PROGMAN_OK)
    {
        std::string error;
        ASSERT_EQ(w16_progman_execute(text.c_str(), error), expected) << text << ": " << error;
    }

    /* Every file below the data and config homes, relative to root. */
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const std::string &top : {data, config}) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_regular_file())
                    out.push_back(it->path().string().substr(root.size() + 1));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string entry(const std::string &item) const
    {
        return read_host(data + "/applications/install16/tools/" + item + ".desktop");
    }
    static std::string key(const std::string &content, const std::string &name)
    {
        size_t at = content.find("\n" + name + "=");
        if (at == std::string::npos)
            return "";
        at += name.size() + 2;
        return content.substr(at, content.find('\n', at) - at);
    }
    std::string trace() const { return read_host(trace_path).substr(trace_start); }


    static std::string physical(const std::string &path)
    {
        char resolved[PATH_MAX];
        return realpath(path.c_str(), resolved) ? resolved : path;
    }

    /* Runs an Exec line as a desktop would, with extra environment; the
     * launcher's exit status. */
    int launch(const std::string &exec_value, const std::vector<std::string> &env = {})
    {
        std::vector<std::string> argv = read_exec_line(exec_value);
        pid_t pid = fork();
        if (pid == 0) {
            for (const std::string &e : env)
                putenv(strdup(e.c_str()));
            std::vector<char *> args;
            for (std::string &a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    /* The file once it holds `text` (programs started run on their own). */
    std::string wait_for(const std::string &path, const std::string &text = "")
    {
        for (int i = 0; i < 5000 && (!host_exists(path) || read_host(path).find(text) == std::string::npos); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return read_host(path);
    }

    static const char *tools_group()
    {
        return "[CreateGroup(Tools)][AddItem(C:\\APP\\APP.EXE /x,Editor,,,,,C:\\APP)]"
               "[AddItem(NOTEPAD.EXE C:\\APP\\README.TXT,Read Me)]"
               "[AddItem(C:\\APP\\APP.EXE,Other Icon,C:\\APP\\OTHER.ICO)]";
    }
};

/* Whether desktop-file-validate takes the file without a word. */
void expect_valid(const std::string &path)
{
    std::string command = "desktop-file-validate '" + path + "' 2>&1";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p))
        said += buffer;
    EXPECT_EQ(pclose(p), 0) << path << ": " << said;
    EXPECT_EQ(said, "") << path;
}

/* A PNG as 0xAARRGGBB pixels. */
std::vector<uint32_t> png_pixels(const std::string &path, int &width, int &height)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> out;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    image.format = PNG_FORMAT_BGRA;   /* in memory, little-endian: 0xAARRGGBB */
    out.resize((size_t)image.width * image.height);
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        out.clear();
    width = (int)image.width;
    height = (int)image.height;
    return out;
}

TEST_F(DesktopMenu, GroupsAndItemsBecomeValidEntriesWithTheProgramsIcons)
{
    exec(tools_group());
    EXPECT_EQ(files(), (std::vector<std::string>{
                           "config/menus/applications-merged/install16-tools.menu",
                           "data/applications/install16/tools/editor.desktop",
                           "data/applications/install16/tools/other_icon.desktop",
                           "data/applications/install16/tools/read_me.desktop",
                           "data/desktop-directories/install16-tools.directory",
                           "data/icons/hicolor/16x16/apps/install16-tools-other_icon.png",
                           "data/icons/hicolor/32x32/apps/install16-tools-editor.png",
                       }));
    for (const std::string &f : files())
        if (f.find(".desktop") != std::string::npos || f.find(".directory") != std::string::npos)
            expect_valid(root + "/" + f);

    EXPECT_EQ(key(entry("editor"), "Name"), "Editor");
    EXPECT_EQ(key(entry("editor"), "Icon"), data + "/icons/hicolor/32x32/apps/install16-tools-editor.png");
    EXPECT_EQ(key(entry("other_icon"), "Icon"), data + "/icons/hicolor/16x16/apps/install16-tools-other_icon.png");
    /* the stand-in NOTEPAD.EXE has no icon of its own */
    EXPECT_EQ(key(entry("read_me"), "Icon"), "application-x-executable");

    int width = 0, height = 0;
    std::vector<uint32_t> pixels = png_pixels(key(entry("editor"), "Icon"), width, height);
    std::vector<uint32_t> expected = expected_pixels(app_icon());
    ASSERT_EQ(pixels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        if ((expected[i] >> 24) == 0 ? (pixels[i] >> 24) != 0 : pixels[i] != expected[i])
            FAIL() << "pixel " << i << ": " << std::hex << pixels[i] << " for " << expected[i];

    std::string directory = read_host(data + "/desktop-directories/install16-tools.directory");
    EXPECT_EQ(key(directory, "Name"), "Tools");
    EXPECT_EQ(key(directory, "X-Install16-Group-File"), "C:\\\\WINDOWS\\\\TOOLS.GRP");
    std::string menu = read_host(config + "/menus/applications-merged/install16-tools.menu");
    EXPECT_NE(menu.find("    <Name>install16-tools</Name>\n"
                        "    <Directory>install16-tools.directory</Directory>\n"
                        "    <Include>\n"
                        "      <Filename>install16-tools-editor.desktop</Filename>\n"
                        "      <Filename>install16-tools-read_me.desktop</Filename>\n"
                        "      <Filename>install16-tools-other_icon.desktop</Filename>\n"
                        "    </Include>\n"),
              std::string::npos)
        << menu;
}

TEST_F(DesktopMenu, AnExecLineStartsTheItemThroughTheLauncherAsWinExecWould)
{
    exec(tools_group());
    exec("[AddItem(\"C:\\APP\\APP.EXE $HOME;ls 100% (x) & 'q'\",Odd,,,,,C:\\)]");
    std::vector<std::string> argv = read_exec_line(key(entry("editor"), "Exec"));
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv[0], I16_RUN);

    /* A Windows program: through Wine, in the item's directory. */
    EXPECT_EQ(launch(key(entry("editor"), "Exec")), 0);
    EXPECT_EQ(wait_for(record), "WINEPREFIX=" + physical(prefix) + "\narg=C:\\APP\\APP.EXE\narg=/x\ncwd=" +
                                    physical(drive_c + "/APP") + "\n");
    unlink(record.c_str());
    EXPECT_EQ(launch(key(entry("odd"), "Exec")), 0);
    EXPECT_EQ(wait_for(record), "WINEPREFIX=" + physical(prefix) + "\narg=C:\\APP\\APP.EXE\narg=$HOME;ls\narg=100%\n"
                                "arg=(x)\narg=&\narg='q'\ncwd=" + physical(drive_c) + "\n");

    /* A host program, the stand-in Notepad, with its argument mapped. */
    std::string standin_trace = root + "/standin.trace";
    EXPECT_EQ(launch(key(entry("read_me"), "Exec"), {"W16_DISPLAY=headless", "W16_TRACE=" + standin_trace}), 0);
    std::string lines = wait_for(standin_trace, "standin");
    EXPECT_NE(lines.find("winexec cmd=\"NOTEPAD.EXE C:\\\\APP\\\\README.TXT\" show=1 result=33\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("standin program=NOTEPAD.EXE file=\"" + prefix +
                         "/dosdevices/c:/APP/README.TXT\" opened=0 reason=\"headless\"\n"),
              std::string::npos)
        << lines;

    /* The launcher fails, and says so, when the program is gone. */
    unlink((drive_c + "/APP/APP.EXE").c_str());
    EXPECT_EQ(launch(key(entry("editor"), "Exec")), 1);
}

TEST_F(DesktopMenu, ChangesRewriteTheGroupAndDeletingRemovesEverything)
{
    exec(tools_group());
    exec("[ReplaceItem(Editor)][AddItem(C:\\APP\\APP.EXE /y,Editor)]");
    EXPECT_EQ(read_exec_line(key(entry("editor"), "Exec")).back(), "C:\\APP\\APP.EXE /y");
    EXPECT_TRUE(host_exists(data + "/icons/hicolor/32x32/apps/install16-tools-editor.png"));

    exec("[DeleteItem(Other Icon)]");
    EXPECT_FALSE(host_exists(data + "/applications/install16/tools/other_icon.desktop"));
    EXPECT_FALSE(host_exists(data + "/icons/hicolor/16x16/apps/install16-tools-other_icon.png"));
    std::string menu = read_host(config + "/menus/applications-merged/install16-tools.menu");
    EXPECT_EQ(menu.find("other_icon"), std::string::npos) << menu;

    /* A string that fails changes no file. */
    std::vector<std::string> before = files();
    std::string editor = entry("editor");
    exec("[AddItem(C:\\APP\\APP.EXE,New)][DeleteItem(Nobody)]", W16_PROGMAN_FAILED);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(entry("editor"), editor);

    exec("[DeleteGroup(Tools)]");
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_FALSE(host_exists(data + "/applications/install16/tools"));
    EXPECT_NE(trace().find("desktop action=remove path=\"" + data + "/desktop-directories/install16-tools.directory\""),
              std::string::npos);
}

TEST_F(DesktopMenu, GroupsOfTwoPrefixesAndOfLikeNamesStayApart)
{
    std::string first = prefix, second = root + "/prefix2";
    exec("[CreateGroup(Tools)][AddItem(NOTEPAD.EXE,Notes)]");
    setenv("W16PREFIX", second.c_str(), 1);
    w16_kernel_reset();
    w16_progman_reset();
    exec("[CreateGroup(Tools)][AddItem(NOTEPAD.EXE,Notes)]");
    setenv("W16PREFIX", first.c_str(), 1);
    w16_kernel_reset();
    exec("[CreateGroup(Tools!)][AddItem(WRITE.EXE,Write)]");
    EXPECT_EQ(key(read_host(data + "/desktop-directories/install16-tools-2.directory"), "X-Install16-Prefix"),
              physical(second));
    EXPECT_TRUE(host_exists(data + "/applications/install16/tools-3/write.desktop"));

    setenv("W16PREFIX", second.c_str(), 1);
    w16_kernel_reset();
    exec("[DeleteGroup(Tools)]");
    setenv("W16PREFIX", first.c_str(), 1);
    w16_kernel_reset();
    EXPECT_EQ(files(), (std::vector<std::string>{
                           "config/menus/applications-merged/install16-tools-3.menu",
                           "config/menus/applications-merged/install16-tools.menu",
                           "data/applications/install16/tools-3/write.desktop",
                           "data/applications/install16/tools/notes.desktop",
                           "data/desktop-directories/install16-tools-3.directory",
                           "data/desktop-directories/install16-tools.directory",
                       }));
}

/* Pairs of groups whose names once made the same desktop file id and icon
 * name: each keeps entries and icons of its own, the same in every run,
 * and deleting one leaves the other's alone. */
TEST_F(DesktopMenu, EveryGroupAndItemHasAnIdOfItsOwn)
{
    struct Group {
        const char *name;
        std::vector<const char *> items;
    };
    struct Case {
        Group first, second;
        std::vector<std::string> ids;   /* of both, as the .menu files list them */
    } cases[] = {
        {{"Acme", {"Tools Help"}}, {"Acme Tools", {"Help"}},
         {"install16-acme-tools_help.desktop", "install16-acme-tools-help.desktop"}},
        {{"A-B", {"C"}}, {"A", {"B C"}}, {"install16-a-b-c.desktop", "install16-a-b_c.desktop"}},
        {{"Tools", {"Help", "Help"}}, {"Tools Help", {"2"}},
         {"install16-tools-help.desktop", "install16-tools-help_2.desktop", "install16-tools-help-2.desktop"}},
    };
    auto make = [](const Group &g) {
        std::string text = std::string("[CreateGroup(") + g.name + ")]";
        for (const char *item : g.items)
            text += std::string("[AddItem(C:\\APP\\APP.EXE,") + item + ")]";
        return text;
    };
    auto menu_ids = [this] {
        std::vector<std::string> ids;
        for (const std::string &f : files()) {
            if (f.find("/applications-merged/") == std::string::npos)
                continue;
            std::string menu = read_host(root + "/" + f);
            for (size_t at = menu.find("<Filename>"); at != std::string::npos; at = menu.find("<Filename>", at + 1))
                ids.push_back(menu.substr(at + 10, menu.find('<', at + 10) - at - 10));
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.name + std::string(" and ") + c.second.name);
        exec(make(c.second));
        std::vector<std::string> second_files = files();
        exec(make(c.first));
        std::vector<std::string> ids = menu_ids(), wanted = c.ids, icons;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(ids, wanted);
        /* Each id names its own file (the path below applications/, '/'
         * read as '-'), with an icon of its own. */
        for (const std::string &f : files()) {
            if (f.find(".desktop") == std::string::npos)
                continue;
            std::string id = f.substr(strlen("data/applications/"));
            std::replace(id.begin(), id.end(), '/', '-');
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << f;
            icons.push_back(key(read_host(root + "/" + f), "Icon"));
            EXPECT_TRUE(host_exists(icons.back())) << icons.back();
            expect_valid(root + "/" + f);
        }
        std::sort(icons.begin(), icons.end());
        EXPECT_EQ(std::adjacent_find(icons.begin(), icons.end()), icons.end());

        /* Deleting the one leaves every file of the other; made again, it
         * gets the same ids. */
        exec(std::string("[DeleteGroup(") + c.first.name + ")]");
        EXPECT_EQ(files(), second_files);
        exec(make(c.first));
        EXPECT_EQ(menu_ids(), ids);
        exec(std::string("[DeleteGroup(") + c.second.name + ")][DeleteGroup(" + c.first.name + ")]");
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

/* Entries an older install16 wrote, whose names two groups could share:
 * they are found and removed with their group, and an icon both named
 * stays while the other group's entry names it. */
TEST_F(DesktopMenu, EntriesOfAnOlderInstall16GoWithTheirGroupAndLeaveTheOthersIcon)
{
    exec("[CreateGroup(Acme)][AddItem(C:\\APP\\APP.EXE,Tools Help)]");
    exec("[CreateGroup(Acme Tools)][AddItem(C:\\APP\\APP.EXE,Help)]");
    /* As the older names had it: item words joined by '-', so both entries
     * named one icon. */
    std::string apps = data + "/applications/install16", icons = data + "/icons/hicolor/32x32/apps/";
    std::string shared = icons + "install16-acme-tools-help.png";
    std::string old_entry = read_host(apps + "/acme/tools_help.desktop");
    std::string new_icon = icons + "install16-acme-tools_help.png";
    old_entry.replace(old_entry.find(new_icon), new_icon.size(), shared);
    unlink((apps + "/acme/tools_help.desktop").c_str());
    unlink(new_icon.c_str());
    write_host(apps + "/acme/tools-help.desktop", old_entry);
    std::string other = read_host(apps + "/acme-tools/help.desktop");
    ASSERT_EQ(key(other, "Icon"), shared);

    exec("[DeleteGroup(Acme)]");
    EXPECT_FALSE(host_exists(apps + "/acme"));
    EXPECT_FALSE(host_exists(data + "/desktop-directories/install16-acme.directory"));
    EXPECT_EQ(read_host(apps + "/acme-tools/help.desktop"), other);
    EXPECT_TRUE(host_exists(shared));

    /* Once no entry of another group names it, it goes with its own. */
    exec("[DeleteGroup(Acme Tools)]");
    EXPECT_EQ(files(), std::vector<std::string>{});
}

/* A .directory file holds the prefix as it is, so it may be nothing but
 * UTF-8: such a group gets no entries at all, rather than files the
 * desktop cannot read. A group file's DOS name is text of the code page
 * and is written as UTF-8, and found again by it. */
TEST_F(DesktopMenu, AGroupWhosePrefixIsNotUtf8IsLeftOut)
{
    exec("[CreateGroup(Tools,C:\\WINDOWS\\CAF\xC9.GRP)][AddItem(NOTEPAD.EXE,Notes)]");
    std::string directory = data + "/desktop-directories/install16-tools.directory";
    EXPECT_EQ(key(read_host(directory), "X-Install16-Group-File"), "C:\\\\WINDOWS\\\\CAFÉ.GRP");
    exec("[ShowGroup(Tools,1)][AddItem(NOTEPAD.EXE,More)]");
    EXPECT_TRUE(host_exists(data + "/applications/install16/tools/more.desktop"));
    EXPECT_FALSE(host_exists(data + "/desktop-directories/install16-tools-2.directory")) << "found again";
    exec("[DeleteGroup(Tools)]");
    EXPECT_EQ(files(), std::vector<std::string>{});

    std::string own = prefix;
    setenv("W16PREFIX", (root + "/pr\xE9" "fix").c_str(), 1);
    w16_kernel_reset();
    w16_progman_reset();
    size_t mark = read_host(trace_path).size();
    exec("[CreateGroup(Tools)][AddItem(NOTEPAD.EXE,Notes)]");
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_NE(read_host(trace_path).substr(mark).find("desktop action=skip group=\"Tools\" reason=\"its prefix is "
                                                      "not UTF-8, or its group file holds a control character\""),
              std::string::npos);
    exec("[DeleteGroup(Tools)]");
    setenv("W16PREFIX", own.c_str(), 1);
    w16_kernel_reset();
}

TEST_F(DesktopMenu, EntriesOnlyWhenAskedAndOnlyForWhatAnEntryCanHold)
{
    struct Case {
        const char *setting;     /* nullptr: unset */
        bool written;
    } cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"no", false}, {"yes", true}, {"TRUE", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting)
            setenv("W16_DESKTOP_ENTRIES", c.setting, 1);
        else
            unsetenv("W16_DESKTOP_ENTRIES");
        exec("[CreateGroup(Tools)][AddItem(NOTEPAD.EXE,Notes)]");
        EXPECT_EQ(host_exists(data + "/applications/install16/tools/notes.desktop"), c.written);
        exec("[DeleteGroup(Tools)]");
    }

    /* A relative XDG_DATA_HOME does not count: the default under HOME. */
    setenv("W16_DESKTOP_ENTRIES", "1", 1);
    setenv("XDG_DATA_HOME", "relative/data", 1);
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", (root + "/home").c_str(), 1);
    exec("[CreateGroup(Tools)][AddItem(NOTEPAD.EXE,Notes)]");
    setenv("HOME", old_home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_TRUE(host_exists(root + "/home/.local/share/applications/install16/tools/notes.desktop"));

    /* Names and command lines are text of the code page and become UTF-8;
     * a command line with a control character cannot be written into an
     * Exec line, and its item is left out. */
    exec("[CreateGroup(Caf\xE9s)][AddItem(C:\\APP\\CAF\xC9.EXE,Caf\xE9)][AddItem(NOTEPAD.EXE,Plain \x80)]"
         "[AddItem(C:\\APP\\A\x01.EXE,Bell)]");
    std::string group = data + "/applications/install16/caf-s";
    EXPECT_EQ(read_exec_line(key(read_host(group + "/caf.desktop"), "Exec")).back(), "C:\\APP\\CAFÉ.EXE");
    EXPECT_EQ(key(read_host(group + "/plain.desktop"), "Name"), "Plain \xE2\x82\xAC");
    EXPECT_EQ(key(read_host(data + "/desktop-directories/install16-caf-s.directory"), "Name"), "Caf\xC3\xA9s");
    EXPECT_FALSE(host_exists(group + "/bell.desktop"));
    expect_valid(group + "/caf.desktop");
    expect_valid(group + "/plain.desktop");
    expect_valid(data + "/desktop-directories/install16-caf-s.directory");
    EXPECT_NE(trace().find("desktop action=skip item=\"Bell\" reason=\"its command line or directory holds a "
                           "control character\""),
              std::string::npos)
        << trace();
}

/* An installer of another code page: the entry's texts are UTF-8 through
 * that page, and the launcher takes the command line back in the same
 * bytes, finds the program under its UTF-8 host name and hands Wine its
 * DOS path in UTF-8. */
TEST_F(DesktopMenu, EntriesOfAnotherCodePageStartTheirProgramInThatPage)
{
    w16_codepage_choose(1251, "setting", "");
    make_dir(drive_c + "/ПРОГРАММА");
    write_host(drive_c + "/ПРОГРАММА/APP.EXE", read_host(drive_c + "/APP/APP.EXE"));
    exec("[CreateGroup(\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB)]"
         "[AddItem(C:\\\xCF\xD0\xCE\xC3\xD0\xC0\xCC\xCC\xC0\\APP.EXE,\xD0\xE5\xE4\xE0\xEA\xF2\xEE\xF0)]");
    w16_codepage_choose(1252, "default", "");
    std::string directory = read_host(data + "/desktop-directories/install16-group.directory");
    EXPECT_EQ(key(directory, "Name"), "Программы");
    std::string entry = read_host(data + "/applications/install16/group/item.desktop");
    EXPECT_EQ(key(entry, "Name"), "Редактор");
    std::vector<std::string> argv = read_exec_line(key(entry, "Exec"));
    ASSERT_GE(argv.size(), 5u);
    EXPECT_EQ(argv[3], "--codepage");
    EXPECT_EQ(argv[4], "1251");
    EXPECT_EQ(argv.back(), "C:\\ПРОГРАММА\\APP.EXE");
    expect_valid(data + "/applications/install16/group/item.desktop");
    EXPECT_EQ(launch(key(entry, "Exec")), 0);
    EXPECT_EQ(wait_for(record), "WINEPREFIX=" + physical(prefix) + "\narg=C:\\ПРОГРАММА\\APP.EXE\ncwd=" +
                                    physical(drive_c + "/ПРОГРАММА") + "\n");
}

} // namespace

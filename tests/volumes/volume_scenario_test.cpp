/*
 * volume_scenario_test.cpp: installers cut into volume files, run through
 * the real stub headless: three volumes read from the program's directory,
 * a volume asked for in the disk prompt and found where the user says,
 * Cancel in the disk prompt, a last volume cut short or a volume that
 * cannot be read, and a member that ends exactly where its volume ends.
 *
 * The installer lies in C:\SETUP (the scenario's work directory), so its
 * directory as the disk prompt shows it is "C:\SETUP\". Volumes are a little
 * longer than the stub with its padding, so that the first volume holds the
 * stub, the script and the start of the data area.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenario.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<std::string> Texts;

const std::string ABORTED = "Install: Installation Aborted!";
const std::string CORRUPT = "Error: Corrupt installation file.";
const std::string PROGRAM_DIR = "C:\\SETUP\\";

std::string disk_text(int number)
{
    return "\nPlace installation disk #" + std::to_string(number) +
           " into the floppy drive and press the OK button.";
}

/* Deterministic bytes that do not compress. */
std::string noise(size_t n, uint64_t seed)
{
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    std::string b(n, '\0');
    for (auto &c : b) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = (char)(state >> 11);
    }
    return b;
}

uint64_t host_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

class VolumeScenario : public ::testing::Test {
protected:
    Scenario s;
    uint32_t volume = 0;   /* the volume size */
    std::string big, small;

    void SetUp() override
    {
        /* The archive begins at the stub's size rounded up to 512. */
        uint64_t stub = host_size(stub_path());
        ASSERT_GT(stub, 0u) << stub_path();
        volume = (uint32_t)((stub + 511) / 512 * 512 + 16384);
        big = noise(2 * volume, 1);
        small = "The small file lies in the last volume.\r\n";
        s.write_file("big.bin", big);
        s.write_file("small.txt", small);
    }

    /* A three-volume installer: BIG.BIN runs from the first volume through
     * the second into the third, which also holds SMALL.TXT. */
    std::string pack_three()
    {
        std::string manifest = "title \"Volume Test\"\n"
                               "level 1\n"
                               "volume-size " + std::to_string(volume) + "\n"
                               "file source=big.bin dest=C:\\APP\\BIG.BIN description=\"Big file\"\n"
                               "file source=small.txt dest=C:\\APP\\SMALL.TXT description=\"Small file\"\n";
        std::string installer = s.pack(manifest);
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        EXPECT_EQ(host_size(installer), volume);
        EXPECT_EQ(host_size(s.work() + "/SETUP.W02"), volume);
        uint64_t last = host_size(s.work() + "/SETUP.W03");
        EXPECT_GT(last, 0u);
        EXPECT_LT(last, volume);
        EXPECT_FALSE(host_file_exists(s.work() + "/SETUP.W04"));
        return installer;
    }

    /* Moves a volume file from the program's directory to a directory of
     * drive C (relative to the drive's root; "" removes it). */
    void move_volume(const std::string &name, const std::string &dir)
    {
        std::string from = s.work() + "/" + name;
        if (dir.empty()) {
            ASSERT_TRUE(fs::remove(from));
            return;
        }
        std::string to_dir = s.prefix() + "/drive_c/" + dir;
        fs::create_directories(to_dir);
        fs::rename(from, to_dir + "/" + name);
    }

    RunResult run(const std::string &installer, const std::string &input, const std::string &faults = "")
    {
        RunOptions options;
        options.input = input;
        if (!faults.empty())
            options.environment.push_back({"W16_FAULTS", faults});
        RunResult r = s.run(installer, options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, r.status_shown()) << r.err << r.trace_text();
        return r;
    }

    /* The disk prompt's texts shown in one control, one per prompt. */
    static Texts shown(const RunResult &r, const std::string &id)
    {
        Texts out;
        for (const TraceLine &t : r.events_where("dlgitem-text", "window", "dialog:106"))
            if (t.get("id") == id)
                out.push_back(t.get("text"));
        return out;
    }
    static Texts dialog_ends(const RunResult &r)
    {
        Texts out;
        for (const TraceLine &t : r.events_where("dialog-end", "template", "106"))
            out.push_back(t.get("result") + " " + t.get("value"));
        return out;
    }

    void expect_installed()
    {
        EXPECT_TRUE(s.read("C:\\APP\\BIG.BIN") == big);
        EXPECT_EQ(s.read("C:\\APP\\SMALL.TXT"), small);
        std::string log = s.read("C:\\APP\\INSTALL.LOG");
        EXPECT_NE(log.find("C:\\APP\\BIG.BIN"), std::string::npos) << log;
        EXPECT_NE(log.find("C:\\APP\\SMALL.TXT"), std::string::npos) << log;
        EXPECT_TRUE(s.list("C:\\APP").size() == 3u) << "only the two files and the log";
    }
};

TEST_F(VolumeScenario, ThreeVolumesInstallFromTheProgramsDirectoryWithoutAPrompt)
{
    std::string installer = pack_three();
    RunResult r = run(installer, "");
    EXPECT_EQ(r.events_where("dialog-open", "template", "106").size(), 0u) << r.trace_text();
    EXPECT_EQ(r.boxes(), Texts{});
    expect_installed();
}

TEST_F(VolumeScenario, AMissingVolumeIsAskedForAndReadFromTheDirectoryNamed)
{
    std::string installer = pack_three();
    /* Volume 2 is elsewhere; volume 3 stays beside the program, where the
     * next switch looks first again. The first answer names a directory
     * without the volume and is asked again with that directory shown. */
    move_volume("SETUP.W02", "DISK2");
    RunResult r = run(installer, "edit 1000 \"C:\\\\EMPTY\"\nbutton OK\n"
                                 "edit 1000 \"C:\\\\DISK2\"\nbutton OK\n");
    std::vector<TraceLine> open = r.events_where("dialog-open", "template", "106");
    ASSERT_EQ(open.size(), 2u) << r.trace_text();
    EXPECT_EQ(open[0].get("caption"), "Insert New Disk");
    EXPECT_EQ(open[0].get("owner"), "class:MIRDInstall");
    EXPECT_EQ(shown(r, "1000"), (Texts{PROGRAM_DIR, "C:\\EMPTY\\"}));
    EXPECT_EQ(shown(r, "1002"), (Texts{"Source Pathname:", "Source Pathname:"}));
    EXPECT_EQ(shown(r, "1001"), (Texts{disk_text(2), disk_text(2)}));
    EXPECT_EQ(dialog_ends(r), (Texts{"1 C:\\EMPTY", "1 C:\\DISK2"}));
    EXPECT_EQ(r.boxes(), Texts{});
    /* The destination path, held in the buffer the prompt borrowed, is
     * intact: the file is installed and logged under its own name. */
    expect_installed();
}

TEST_F(VolumeScenario, CancelInTheDiskPromptEndsTheInstallation)
{
    std::string installer = pack_three();
    move_volume("SETUP.W02", "");
    RunResult r = run(installer, "edit 1000 \"C:\\\\TYPED\"\nbutton Cancel\nbox OK\n");
    EXPECT_EQ(dialog_ends(r), Texts{"2 C:\\TYPED"});
    EXPECT_EQ(r.boxes(), Texts{ABORTED});
    EXPECT_FALSE(s.exists("C:\\APP\\BIG.BIN"));
    EXPECT_FALSE(s.exists("C:\\APP\\SMALL.TXT"));
    EXPECT_FALSE(s.exists("C:\\TYPED"));
    /* Nothing but the log is left in the destination (no partial file). */
    EXPECT_EQ(s.list("C:\\APP"), Texts{"INSTALL.LOG"});
    std::string log = s.read("C:\\APP\\INSTALL.LOG");
    EXPECT_EQ(log.find("TYPED"), std::string::npos) << log;
}

TEST_F(VolumeScenario, AVolumeThatEndsEarlyOrCannotBeReadIsADamagedArchive)
{
    struct Case {
        const char *name;
        uint64_t cut;          /* bytes cut off the last volume */
        const char *faults;
    } cases[] = {
        {"last volume cut short", 100, ""},
        {"second volume unreadable", 0, "read_fail=*.W02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string installer = pack_three();
        if (c.cut) {
            std::string last = s.work() + "/SETUP.W03";
            fs::resize_file(last, host_size(last) - c.cut);
            /* A further volume that must not be looked at. */
            s.write_file("SETUP.W04", std::string(100, 'x'));
        }
        RunResult r = run(installer, "", c.faults);
        /* No disk prompt: the input just ends, and the member is damaged. */
        EXPECT_EQ(r.events_where("dialog-open", "template", "106").size(), 0u) << r.trace_text();
        EXPECT_EQ(r.boxes(), (Texts{CORRUPT, ABORTED}));
        fs::remove_all(s.prefix() + "/drive_c/APP");
        fs::remove(s.work() + "/SETUP.W04");
    }
}

TEST_F(VolumeScenario, AMemberEndingWithTheFirstVolumeAsksForNothingUntilTheNextIsRead)
{
    /* The first file's member is a stored Deflate block given as it is, so
     * its length is known; the volume size is chosen so that the member
     * ends exactly at the end of the program file and the second file's
     * member begins the second volume. The script's own length depends a
     * little on the volume size it holds: pack until they agree. */
    std::string data = noise(3000, 7);
    std::string stored = std::string("\x01", 1) + (char)(data.size() & 0xFF) + (char)(data.size() >> 8) +
                         (char)(~data.size() & 0xFF) + (char)((~data.size() >> 8) & 0xFF) + data;
    s.write_file("first.raw", stored);
    uint64_t offset = (host_size(stub_path()) + 511) / 512 * 512;
    std::string installer;
    uint32_t size = (uint32_t)offset + 1000;
    for (int attempt = 0; attempt < 6; attempt++) {
        std::string manifest = "title \"Volume Test\"\n"
                               "progress-total 1000000\n"
                               "volume-size " + std::to_string(size) + "\n"
                               "file source=first.raw member=raw dest=C:\\APP\\FIRST.BIN description=First\n"
                               "file source=small.txt dest=C:\\APP\\SMALL.TXT description=Second\n";
        installer = s.pack(manifest);
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        std::ifstream in(installer, std::ios::binary);
        in.seekg((std::streamoff)offset);
        unsigned char field[4] = {0, 0, 0, 0};
        in.read((char *)field, 4);
        uint32_t script_length = field[0] | field[1] << 8 | field[2] << 16 | (uint32_t)field[3] << 24;
        uint32_t wanted = (uint32_t)offset + 4 + script_length + (uint32_t)stored.size();
        if (wanted == size)
            break;
        size = wanted;
    }
    ASSERT_EQ(host_size(installer), size);
    ASSERT_TRUE(host_file_exists(s.work() + "/SETUP.W02"));

    /* With volume 2 in the program's directory: no prompt at all. */
    RunResult r = run(installer, "");
    EXPECT_EQ(r.events_where("dialog-open", "template", "106").size(), 0u) << r.trace_text();
    EXPECT_TRUE(s.read("C:\\APP\\FIRST.BIN") == data);
    EXPECT_EQ(s.read("C:\\APP\\SMALL.TXT"), small);

    /* Without it: the first file is installed; the prompt comes only when
     * the second file's member is read, after its progress text. */
    fs::remove_all(s.prefix() + "/drive_c/APP");
    move_volume("SETUP.W02", "");
    r = run(installer, "");
    EXPECT_TRUE(s.read("C:\\APP\\FIRST.BIN") == data);
    EXPECT_FALSE(s.exists("C:\\APP\\SMALL.TXT"));
    int second_text = -1, prompt = -1;
    for (size_t i = 0; i < r.trace.size(); i++) {
        const TraceLine &t = r.trace[i];
        if (second_text < 0 && t.event == "dlgitem-text" && t.get("text").find("Second") != std::string::npos)
            second_text = (int)i;
        if (prompt < 0 && t.event == "dialog-open" && t.get("template") == "106")
            prompt = (int)i;
    }
    ASSERT_GE(second_text, 0) << r.trace_text();
    ASSERT_GE(prompt, 0) << r.trace_text();
    EXPECT_LT(second_text, prompt);
    EXPECT_EQ(shown(r, "1001"), Texts{disk_text(2)});
    EXPECT_EQ(r.boxes(), Texts{ABORTED}); /* the prompt was answered by Escape */
}

} // namespace

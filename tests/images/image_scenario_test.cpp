/*
 * image_scenario_test.cpp: disk images as drives in runs of the real
 * programs. An installation to a drive backed by a floppy image is refused
 * with the installer's own message and leaves the image byte for byte as
 * it was; install16 given the three floppy images of an installer of three
 * volumes installs what the installer run from a directory of its volumes
 * installs, the disks changing by themselves; a CD image with its
 * installer in a directory runs the same way (its three volumes there
 * installing as from a host directory); a word behind the images that is
 * no switch is refused; damaged images end the run
 * at once, naming the damage; install16-list lists, tests and extracts an
 * installer straight from its images.
 *
 * Every image is written by mtools or xorriso.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disk_images.h"
#include "scenario.h"

namespace {

const std::string ABORTED = "Install: Installation Aborted!";

std::string list_path() { return I16_LIST; }

/* The size of the original stub: its archive begins at 0x65C0. */
const size_t SMALL_STUB_SIZE = 26048;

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

/* A command's exit status and output (stdout and stderr together). */
int run_command(const std::string &command, std::string &output)
{
    output.clear();
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
        output.append(chunk, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ImageDrives, AnInstallationToAnImageDriveIsRefusedAndTheImageStays)
{
    Scenario s;
    std::string image = s.work() + "/target.img";
    ASSERT_TRUE(make_fat_image(image, "-f 1440", {{"README.TXT", "already there\r\n"}})) << image_tool_output();
    std::string link = s.prefix() + "/dosdevices/a:";
    ASSERT_EQ(symlink(image.c_str(), link.c_str()), 0);
    std::string before = read_host_file(image);

    s.write_file("app.txt", "The application.\r\n");
    std::string setup = s.pack("title \"Image Target\"\n"
                               "file source=app.txt dest=A:\\APP.TXT description=\"Application\"\n");
    ASSERT_FALSE(setup.empty()) << s.pack_error();
    RunResult r = s.run(setup);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err << r.trace_text();
    std::vector<std::string> boxes = r.boxes();
    ASSERT_EQ(boxes.size(), 2u) << r.trace_text();
    EXPECT_EQ(boxes[0], "Error: Could not open file, check disk space and access.");
    EXPECT_EQ(boxes[1], ABORTED);
    std::vector<TraceLine> created = r.events_where("write-refused", "op", "create");
    ASSERT_FALSE(created.empty()) << r.trace_text();
    EXPECT_EQ(created.back().get("path"), "A:\\MIRDINST.%$C");
    EXPECT_EQ(r.events_where("write-refused", "image", link).size(), r.count("write-refused"));
    EXPECT_NE(r.err.find("drive A: is the disk image " + link + ", which is read-only"), std::string::npos) << r.err;
    EXPECT_EQ(read_host_file(image), before);
}

/* The lines of INSTALL.LOG with the installer's own path, which differs
 * between the two runs, taken out of its header. */
std::string log_without_source(std::string log)
{
    size_t start = log.find("*** Installation of ");
    size_t end = log.find(" ***", start);
    if (start != std::string::npos && end != std::string::npos)
        log.erase(start, end - start);
    return log;
}

/* An installer of three volumes, each on a 1.44 MB floppy image of its
 * own, and the same volumes side by side in a directory. */
class ThreeDisks : public ::testing::Test {
protected:
    Scenario s;
    std::string disks[3];
    std::string big, small;

    void SetUp() override
    {
        big = noise(3000000, 1);
        small = "The small file lies on the last disk.\r\n";
        s.write_file("big.bin", big);
        s.write_file("small.txt", small);
        /* The installer is built on a stub of the period's size, as the
         * installers on floppies are, so that each volume fits its disk
         * whatever this build's stub weighs. */
        std::string stub_bytes = "MZ" + std::string(SMALL_STUB_SIZE - 2, '\0');
        /* The packer's marker and the field behind it, at its initial 0x65C0. */
        stub_bytes.replace(64, 16, std::string("INSTALL16AOF") + std::string("\xC0\x65\0\0", 4));
        std::string stub = s.write_file("small.stub", stub_bytes);
        std::string setup = s.pack("title \"Three Disks\"\n"
                                   "volume-size 1400000\n"
                                   "file source=big.bin dest=C:\\APP\\BIG.BIN description=\"Big file\"\n"
                                   "file source=small.txt dest=C:\\APP\\SMALL.TXT description=\"Small file\"\n"
                                   "edit-ini file=APP.INI section=Paths entries=\"Home=C:\\\\APP\"\n",
                                   "SETUP.EXE", {"--stub=" + stub, "--offset=" + std::to_string(SMALL_STUB_SIZE)});
        ASSERT_FALSE(setup.empty()) << s.pack_error();
        const char *names[3] = {"SETUP.EXE", "SETUP.W02", "SETUP.W03"};
        for (int i = 0; i < 3; i++) {
            disks[i] = s.work() + "/disk" + std::to_string(i + 1) + ".img";
            ASSERT_TRUE(make_fat_image(disks[i], "-f 1440", {{names[i], read_host_file(s.work() + "/" + names[i])}},
                                       "DISK" + std::to_string(i + 1)))
                << image_tool_output();
        }
    }

    /* A run of the installer in `in`, headless, every default taken. */
    static RunResult run_defaults(Scenario &in, const std::vector<std::string> &arguments)
    {
        RunOptions options;
        options.input = "defaults\n";
        options.arguments = arguments;
        return in.run(stub_path(), options);
    }

    /* What a run in t installed is what the installer run from the
     * directory of its volumes (in s) installs. */
    void expect_installed_as_from_the_directory(Scenario &t)
    {
        RunResult from_dir = run_defaults(s, {s.work() + "/SETUP.EXE"});
        ASSERT_EQ(from_dir.exit_code, STATUS_FINISHED) << from_dir.err << from_dir.trace_text();
        for (const char *file : {"C:\\APP\\BIG.BIN", "C:\\APP\\SMALL.TXT", "C:\\WINDOWS\\APP.INI"})
            EXPECT_EQ(t.read(file), s.read(file)) << file;
        EXPECT_EQ(t.read("C:\\APP\\BIG.BIN"), big);
        EXPECT_EQ(t.list("C:\\APP"), s.list("C:\\APP"));
        EXPECT_EQ(log_without_source(t.read("C:\\APP\\INSTALL.LOG")),
                  log_without_source(s.read("C:\\APP\\INSTALL.LOG")));
    }
};

TEST_F(ThreeDisks, InstallListTestsAndExtractsStraightFromTheImages)
{
    std::string images = disks[0] + " " + disks[1] + " " + disks[2];
    std::string out;
    EXPECT_EQ(run_command(list_path() + " -t " + images, out), 0) << out;
    EXPECT_NE(out.find("install16-list: A:\\SETUP.EXE on " + disks[0] + " (its name is SETUP.EXE)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("no errors in A:\\SETUP.EXE"), std::string::npos) << out;

    std::string dir = s.work() + "/extracted";
    EXPECT_EQ(run_command(list_path() + " -x -q -d " + dir + " " + images, out), 0) << out;
    EXPECT_EQ(read_host_file(dir + "/C/APP/BIG.BIN"), big);
    EXPECT_EQ(read_host_file(dir + "/C/APP/SMALL.TXT"), small);

    /* Without the third disk the volume is missing, and said so. */
    EXPECT_EQ(run_command(list_path() + " -t " + disks[0] + " " + disks[1], out), 1) << out;
    EXPECT_NE(out.find("volume 3 is missing: A:\\SETUP.W03"), std::string::npos) << out;
}

TEST_F(ThreeDisks, RunFromTheImagesInstallsAsFromADirectoryOfTheVolumes)
{
    Scenario t;
    RunResult from_disks = run_defaults(t, {disks[0], disks[1], disks[2]});
    EXPECT_FALSE(from_disks.timed_out);
    ASSERT_EQ(from_disks.exit_code, STATUS_FINISHED) << from_disks.err << from_disks.trace_text();
    EXPECT_NE(from_disks.err.find("install16: running A:\\SETUP.EXE from " + disks[0] + " (its name is SETUP.EXE)"),
              std::string::npos)
        << from_disks.err;
    expect_installed_as_from_the_directory(t);
    std::string log = t.read("C:\\APP\\INSTALL.LOG");
    EXPECT_NE(log.find("*** Installation of A:\\SETUP.EXE ***"), std::string::npos) << log;

    std::vector<TraceLine> changes = from_disks.events("disk-change");
    ASSERT_EQ(changes.size(), 2u) << from_disks.trace_text();
    EXPECT_EQ(changes[0].get("disk"), "2");
    EXPECT_EQ(changes[0].get("for"), "A:\\SETUP.W02");
    EXPECT_EQ(changes[1].get("disk"), "3");
    EXPECT_EQ(changes[1].get("image"), disks[2]);
    EXPECT_TRUE(from_disks.events_where("dialog-open", "template", "106").empty()) << "no Insert New Disk dialog";
    EXPECT_TRUE(from_disks.events_where("dialog-end", "template", "106").empty());
    EXPECT_EQ(from_disks.count("write-refused"), 0) << from_disks.trace_text();
}

TEST_F(ThreeDisks, ADiskMissingFromTheSetIsAskedFor)
{
    RunOptions options;
    options.arguments = {disks[0], disks[1]};
    RunResult r = s.run(stub_path(), options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err << r.trace_text();
    EXPECT_EQ(r.count("disk-change"), 1);
    std::vector<TraceLine> ends = r.events_where("dialog-end", "template", "106");
    ASSERT_EQ(ends.size(), 1u) << "the prompt for disk #3, cancelled by the headless Escape" << r.trace_text();

    /* The user names the missing image in the prompt. */
    Scenario t;
    options.input = "edit 1000 \"" + disks[2] + "\"\nbutton OK\n";
    r = t.run(stub_path(), options);
    EXPECT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    EXPECT_EQ(t.read("C:\\APP\\SMALL.TXT"), small);
    std::vector<TraceLine> changes = r.events("disk-change");
    ASSERT_EQ(changes.size(), 2u) << r.trace_text();
    EXPECT_EQ(changes[1].get("image"), disks[2]);
}

TEST_F(ThreeDisks, TheVolumesInADirectoryOfACdInstallAsFromAHostDirectory)
{
    Scenario t;
    std::string iso = t.work() + "/tools.iso";
    std::vector<ImageFile> files;
    for (const char *name : {"SETUP.EXE", "SETUP.W02", "SETUP.W03"})
        files.push_back({std::string("Disk Set/") + name, read_host_file(s.work() + "/" + name)});
    ASSERT_TRUE(make_iso_image(iso, files)) << image_tool_output();
    RunResult from_cd = run_defaults(t, {iso});
    EXPECT_FALSE(from_cd.timed_out);
    ASSERT_EQ(from_cd.exit_code, STATUS_FINISHED) << from_cd.err << from_cd.trace_text();
    expect_installed_as_from_the_directory(t);
    std::string log = t.read("C:\\APP\\INSTALL.LOG");
    EXPECT_NE(log.find("*** Installation of D:\\Disk Set\\SETUP.EXE ***"), std::string::npos) << log;
    EXPECT_TRUE(from_cd.events_where("dialog-open", "template", "106").empty()) << "no Insert New Disk dialog";
}

TEST_F(ThreeDisks, AWordBehindTheImagesThatIsNoSwitchIsRefused)
{
    /* The installer reads only /T and /M: anything else there is a disk
     * mistyped, or a file that is no disk. */
    std::string notes = s.write_file("notes.txt", "Not a disk.\r\n");
    struct Case {
        std::string word, said;
    } cases[] = {
        {s.work() + "/disk2.im", "there is no such file"},
        {notes, "not a disk image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        RunOptions options;
        options.arguments = {disks[0], c.word, disks[2]};
        RunResult r = s.run(stub_path(), options);
        EXPECT_EQ(r.exit_code, 4) << r.err;
        EXPECT_EQ(r.err, "install16: " + c.word + ": " + c.said +
                             " (behind the disk images, only the installer's /T or /M may follow)\n");
        EXPECT_EQ(r.count("disk-image"), 0) << r.trace_text();
    }
}

TEST(CdImage, TheInstallerInADirectoryOfACdRunsFromIt)
{
    Scenario s;
    s.write_file("readme.txt", "Read me.\r\n");
    std::string setup = s.pack("title \"From a CD\"\n"
                               "file source=readme.txt dest=C:\\APP\\README.TXT description=\"Read me\"\n");
    ASSERT_FALSE(setup.empty()) << s.pack_error();
    std::string iso = s.work() + "/office.iso";
    /* A Joliet name beyond ASCII, in the installer's code page. */
    ASSERT_TRUE(make_iso_image(iso, {{"Disque Installé/SETUP.EXE", read_host_file(setup)},
                                     {"Read Me First.txt", "Welcome."}}))
        << image_tool_output();
    RunOptions options;
    options.input = "defaults\n";
    options.arguments = {iso};
    RunResult r = s.run(stub_path(), options);
    EXPECT_FALSE(r.timed_out);
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    EXPECT_NE(r.err.find("install16: running D:\\Disque Installé\\SETUP.EXE from " + iso), std::string::npos)
        << r.err;
    EXPECT_EQ(s.read("C:\\APP\\README.TXT"), "Read me.\r\n");
    EXPECT_NE(s.read("C:\\APP\\INSTALL.LOG").find("D:\\Disque Install\xE9\\SETUP.EXE"), std::string::npos);
    std::vector<TraceLine> mounted = r.events("disk-image");
    ASSERT_FALSE(mounted.empty());
    EXPECT_EQ(mounted[0].get("type"), "cdrom");
}

/* A 1.44 MB image with SETUP.EXE of 1500 bytes in clusters 2 to 4, damaged
 * in one way: the FAT at 0x200, the root directory at 0x2600. */
struct Damage {
    const char *name;
    void (*damage)(std::string &image);
    const char *problem;
};

const Damage DAMAGES[] = {
    {"chain_loop", [](std::string &i) { set_fat12_entry(i, 4, 3); }, "the FAT chain of \\SETUP.EXE loops back to cluster 3"},
    {"cluster_beyond_image", [](std::string &i) { set_fat12_entry(i, 3, 0xFF0); }, "beyond the image's last cluster 2848"},
    {"entry_points_outside", [](std::string &i) { i[0x2600 + 26] = (char)0xF0; i[0x2600 + 27] = 0x0F; },
     "the directory entry of \\SETUP.EXE points to cluster 4080"},
    {"truncated", [](std::string &i) { i.resize(1000000); }, "the image is truncated"},
    {"zero_sectors_per_cluster", [](std::string &i) { i[13] = 0; }, "the boot sector gives 0 sectors per cluster"},
};

class DamagedDisks : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDisks, EndTheRunAtOnceNamingTheDamage)
{
    Scenario s;
    std::string image = s.work() + "/disk1.img";
    ASSERT_TRUE(make_fat_image(image, "-f 1440", {{"SETUP.EXE", noise(1500, 3)}})) << image_tool_output();
    std::string bytes = read_host_file(image);
    GetParam().damage(bytes);
    s.write_file("disk1.img", bytes);
    RunOptions options;
    options.arguments = {image};
    options.timeout_seconds = 20;
    RunResult r = s.run(stub_path(), options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_NE(r.err.find("install16: " + image + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().problem), std::string::npos) << r.err;
    EXPECT_EQ(r.count("messagebox"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedDisks, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage> &info) { return std::string(info.param.name); });

} // namespace

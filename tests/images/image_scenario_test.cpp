/*
 * image_scenario_test.cpp: disk images as drives in runs of the real
 * programs. An installation to a drive backed by a floppy image is refused
 * with the installer's own message and leaves the image byte for byte as
 * it was; install16-list lists, tests and extracts an installer of three
 * volumes straight from the three floppy images that hold them.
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

} // namespace

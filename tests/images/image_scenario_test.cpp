/*
 * image_scenario_test.cpp: disk images as drives in runs of the real stub,
 * headless. An installation to a drive backed by a floppy image is refused
 * with the installer's own message for a file it cannot create, and the
 * image stays byte for byte as it was.
 *
 * Every image is written by mtools or xorriso.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "disk_images.h"
#include "scenario.h"

namespace {

const std::string ABORTED = "Install: Installation Aborted!";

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

} // namespace

/*
 * volume_test.cpp: archives split into the program file and volume files.
 */
#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"
#include "tools/common/member_decoder.h"
#include "tools/common/volume_name.h"

namespace {

TEST(VolumeName, LastThreeCharactersBecomeTheVolumeNumber)
{
    const struct {
        const char *program;
        int number;
        const char *volume;
    } cases[] = {
        {"SETUP.EXE", 2, "SETUP.W02"},
        {"out/SETUP.EXE", 3, "out/SETUP.W03"},
        {"/a.b/INSTALL.EXE", 99, "/a.b/INSTALL.W99"},
        {"SETUP.EXE", 100, "SETUP.W100"},
        {"SETUP", 2, "SEW02"},
        {"ABC", 5, "W05"},
        {"dir/AB", 2, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(volume_file_path(c.program, c.number), c.volume) << c.program << " " << c.number;
}

class Volumes : public ToolTest {
protected:
    /* Incompressible members so that the sizes are predictable. */
    void make_members()
    {
        uint32_t x = 12345;
        for (int m = 0; m < 2; m++) {
            std::vector<uint8_t> data(6000);
            for (uint8_t &b : data) {
                x = x * 1103515245 + 12345;
                b = (uint8_t)(x >> 16);
            }
            members.push_back(data);
            write_bytes(path("m" + std::to_string(m) + ".bin"), data);
        }
    }
    std::vector<std::vector<uint8_t>> members;
};

TEST_F(Volumes, ThreeVolumesHoldExactlyTheVolumeSizeButTheLast)
{
    make_members();
    /* stub 3000 -> archive at 3072; ~12000 bytes of members: 15.1 KB in
     * volumes of 6000 bytes makes three volumes. */
    ToolRun run = pack("volume-size 6000\nfile source=m0.bin dest=A\nfile source=m1.bin dest=B\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    uint64_t v = 6000;
    std::vector<uint8_t> joined;
    for (const char *name : {"SETUP.EXE", "SETUP.W02", "SETUP.W03"}) {
        std::vector<uint8_t> part = read_bytes(path(name));
        joined.insert(joined.end(), part.begin(), part.end());
        if (std::string(name) != "SETUP.W03")
            EXPECT_EQ(part.size(), v) << name;
        else
            EXPECT_TRUE(part.size() > 0 && part.size() <= v) << part.size();
    }
    EXPECT_FALSE(file_exists(path("SETUP.W04")));

    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    EXPECT_EQ(in.volumes.size(), 3u);
    std::vector<uint8_t> stream;
    ASSERT_TRUE(read_stream(in, 0, (size_t)in.stream_size, stream, error)) << error;
    EXPECT_EQ(stream, joined);
    EXPECT_EQ(in.parsed.header.volume_size, v);
    EXPECT_EQ(in.parsed.header.progress_total, joined.size());
    /* The stream is the stub padded to the archive offset, then the archive. */
    std::vector<uint8_t> stub_bytes = read_bytes(stub);
    ASSERT_GE(joined.size(), in.archive_offset);
    for (size_t i = 0; i < in.archive_offset; i++) {
        uint8_t want = i < stub_bytes.size() ? stub_bytes[i] : 0;
        if (i >= in.field_position && i < in.field_position + 4)
            continue;
        ASSERT_EQ(joined[i], want) << "offset " << i;
    }
    for (size_t m = 0; m < 2; m++) {
        std::vector<uint8_t> data, decoded;
        ASSERT_TRUE(member_bytes(in, m, data, error)) << error;
        EXPECT_EQ(decode_stream(data.data(), data.size(), decoded), TOOL_DECODE_OK);
        EXPECT_EQ(decoded, members[m]);
    }
    ToolRun test = run_list({path("SETUP.EXE"), "--test"});
    EXPECT_EQ(test.exit_code, 0) << test.output;
    /* Extraction decodes each member from the volume files that hold it,
     * across the change of volume. */
    ToolRun extracted = run_list({path("SETUP.EXE"), "--extract", "--raw-names", "-d", path("out")});
    EXPECT_EQ(extracted.exit_code, 0) << extracted.output;
    EXPECT_EQ(read_bytes(path("out/A")), members[0]);
    EXPECT_EQ(read_bytes(path("out/B")), members[1]);
    ToolRun list = run_list({path("SETUP.EXE")});
    EXPECT_NE(list.output.find("SETUP.W03"), std::string::npos) << list.output;
}

TEST_F(Volumes, MissingOrWrongSizedVolumeIsReported)
{
    make_members();
    ASSERT_EQ(pack("volume-size 6000\nfile source=m0.bin dest=A\nfile source=m1.bin dest=B\n").exit_code, 0);
    std::vector<uint8_t> w02 = read_bytes(path("SETUP.W02"));
    std::vector<uint8_t> w03 = read_bytes(path("SETUP.W03"));

    ASSERT_EQ(rename(path("SETUP.W03").c_str(), path("keep.W03").c_str()), 0);
    ToolRun run = run_list({path("SETUP.EXE")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("volume 3 is missing"), std::string::npos) << run.output;
    ASSERT_EQ(rename(path("keep.W03").c_str(), path("SETUP.W03").c_str()), 0);

    w02.pop_back();
    write_bytes(path("SETUP.W02"), w02);
    run = run_list({path("SETUP.EXE")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("is the last volume"), std::string::npos) << run.output;
}

TEST_F(Volumes, VolumeTooSmallForStubAndScriptIsRefusedWithoutOutput)
{
    make_members();
    /* The archive begins at 3072; with the length field and the compressed
     * script the first volume needs a little more than that. */
    ToolRun run = pack("volume-size 3076\nfile source=m0.bin dest=A\n");
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.output.find("volume-size 3076 is too small"), std::string::npos) << run.output;
    EXPECT_EQ(entries(), (std::vector<std::string>{"m0.bin", "m1.bin", "stub.bin", "test.manifest"}));
}

TEST_F(Volumes, HundredthVolumeHasThreeDigits)
{
    std::vector<uint8_t> data(330000);
    uint32_t x = 99;
    for (uint8_t &b : data) {
        x = x * 1103515245 + 12345;
        b = (uint8_t)(x >> 16);
    }
    write_bytes(path("big.bin"), data);
    ToolRun run = pack("volume-size 3200\nfile source=big.bin dest=BIG member=raw\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char *name : {"SETUP.W02", "SETUP.W99", "SETUP.W100", "SETUP.W104"}) {
        EXPECT_EQ(read_bytes(path(name)).size(), 3200u) << name;
    }
    EXPECT_FALSE(file_exists(path("SETUP.W01")));
    EXPECT_FALSE(file_exists(path("SETUP.W0100")));
    Installer in;
    std::string error;
    ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    std::vector<uint8_t> member;
    ASSERT_TRUE(member_bytes(in, 0, member, error)) << error;
    EXPECT_EQ(member, data);
}

TEST_F(Volumes, ArchiveThatFitsOneVolumeWritesNoVolumeFiles)
{
    make_members();
    ToolRun run = pack("volume-size 100000\nfile source=m0.bin dest=A\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(file_exists(path("SETUP.W02")));
    EXPECT_EQ(run_list({path("SETUP.EXE"), "--test"}).exit_code, 0);
}

} // namespace

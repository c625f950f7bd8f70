/*
 * compression_test.cpp: the packer's compressors and threads. An installer
 * is the same bytes whatever --jobs says, with zlib and with libdeflate; a
 * member larger than one zlib piece decodes whole through the installer's
 * decoder, seams included; a failure names the first failing record.
 */
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"
#include "tools/common/member_decoder.h"
#include "tools/pack/member_compress.h"

namespace {

class Compression : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        /* Two and a half pieces of a 20,000-byte random block repeated: most
         * matches reach back across a piece's start, into the history it is
         * primed with. Then text, so the last piece compresses differently. */
        uint32_t seed = 12345;
        std::vector<uint8_t> block(20000);
        for (uint8_t &b : block) {
            seed = seed * 1103515245u + 12345u;
            b = (uint8_t)(seed >> 23);
        }
        while (large.size() < 2 * PACK_PIECE_SIZE)
            large.insert(large.end(), block.begin(), block.end());
        large.resize(2 * PACK_PIECE_SIZE);
        for (int i = 0; large.size() < 2 * PACK_PIECE_SIZE + PACK_PIECE_SIZE / 2; i++) {
            std::string line = "line " + std::to_string(i * 7919 % 1000) + " of the read-me file\r\n";
            large.insert(large.end(), line.begin(), line.end());
        }
        write_bytes(path("large.bin"), large);
        small = "a small file\r\n";
        write_text(path("small.txt"), small);
        write_bytes(path("exact.bin"), std::vector<uint8_t>(large.begin(), large.begin() + PACK_PIECE_SIZE));
    }

    /* The decoded member of file record `index`. */
    std::vector<uint8_t> decoded(const Installer &in, size_t index)
    {
        std::vector<uint8_t> data, out;
        std::string error;
        EXPECT_TRUE(member_bytes(in, index, data, error)) << error;
        EXPECT_EQ(decode_stream(data.data(), data.size(), out), TOOL_DECODE_OK) << "record " << index;
        return out;
    }

    const std::string manifest = "file source=small.txt dest=C:\\A\\SMALL.TXT\n"
                                 "file source=large.bin dest=C:\\A\\LARGE.BIN\n"
                                 "file source=exact.bin dest=C:\\A\\EXACT.BIN\n";
    std::vector<uint8_t> large;
    std::string small;
};

TEST_F(Compression, SameBytesWhateverTheJobsAndEveryMemberDecodes)
{
    const struct {
        const char *name;
        std::vector<std::string> options;
    } cases[] = {
        {"zlib, the manifest's level", {}},
        {"zlib -1", {"--level", "1"}},
        {"zlib -0, stored", {"--level", "0"}},
        {"libdeflate -6", {"--compressor", "libdeflate", "--level", "6"}},
        {"libdeflate -12", {"--compressor", "libdeflate", "--level", "12"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> first;
        for (const char *jobs : {"1", "2", "7"}) {
            std::vector<std::string> options = c.options;
            options.insert(options.end(), {"--jobs", jobs});
            ToolRun run = pack(manifest, "SETUP.EXE", options);
            ASSERT_EQ(run.exit_code, 0) << run.output;
            std::vector<uint8_t> bytes = read_bytes(path("SETUP.EXE"));
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << "--jobs " << jobs << " gives other bytes than --jobs 1";
        }
        Installer in;
        std::string error;
        ASSERT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
        EXPECT_EQ(decoded(in, 0), std::vector<uint8_t>(small.begin(), small.end()));
        EXPECT_TRUE(decoded(in, 1) == large) << "the member of several pieces";
        EXPECT_TRUE(decoded(in, 2) == std::vector<uint8_t>(large.begin(), large.begin() + PACK_PIECE_SIZE));
    }
}

TEST_F(Compression, LibdeflateLevelsAboveNineNeedLibdeflate)
{
    ToolRun zlib = pack(manifest, "SETUP.EXE", {"--level", "10"});
    EXPECT_EQ(zlib.exit_code, 2) << zlib.output;
    EXPECT_NE(zlib.output.find("needs --compressor libdeflate"), std::string::npos) << zlib.output;
    const std::vector<std::vector<std::string>> refused = {
        {"--compressor", "lzma"},
        {"--compressor", "libdeflate", "--level", "13"},
        {"--jobs", "0"},
        {"--jobs", "many"},
    };
    for (const auto &options : refused) {
        ToolRun run = pack(manifest, "SETUP.EXE", options);
        EXPECT_EQ(run.exit_code, 2) << options[0] << " " << options[1] << ": " << run.output;
    }
    EXPECT_FALSE(file_exists(path("SETUP.EXE")));
}

TEST_F(Compression, TheFirstFailingRecordIsNamedWhateverTheJobs)
{
    std::string broken = manifest + "file source=large.bin dest=C:\\A\\AGAIN.BIN\n"
                                    "file source=gone.txt dest=C:\\A\\GONE.TXT\n"
                                    "file source=also-gone.txt dest=C:\\A\\ALSO.TXT\n";
    for (const char *jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        ToolRun run = pack(broken, "SETUP.EXE", {"--jobs", jobs});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.output.find("test.manifest:5: " + path("gone.txt")), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("also-gone"), std::string::npos) << run.output;
        EXPECT_FALSE(file_exists(path("SETUP.EXE")));
    }
}

} // namespace

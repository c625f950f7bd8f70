/*
 * stub_test.cpp: the stub, its archive offset marker and the archive offset.
 */
#include <cstring>
#include <unistd.h>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/common/installer_reader.h"
#include "tools/pack/installer_writer.h"

namespace {

class Stub : public ToolTest {};

TEST_F(Stub, MarkerMustOccurExactlyOnce)
{
    for (int markers : {0, 2, 3}) {
        write_bytes(stub, fake_stub(3000, markers));
        ToolRun run = pack("title T\n");
        EXPECT_NE(run.exit_code, 0) << markers;
        EXPECT_NE(run.output.find("occurs " + std::to_string(markers) + " times"), std::string::npos) << run.output;
        EXPECT_FALSE(file_exists(path("SETUP.EXE")));
    }
    /* A marker at the very end leaves no room for the field. */
    std::vector<uint8_t> cut(500, 'x');
    std::memcpy(&cut[500 - ARCHIVE_OFFSET_MARKER_LENGTH - 2], ARCHIVE_OFFSET_MARKER, ARCHIVE_OFFSET_MARKER_LENGTH);
    write_bytes(stub, cut);
    EXPECT_NE(pack("title T\n").exit_code, 0);
    EXPECT_FALSE(file_exists(path("SETUP.EXE")));
    EXPECT_NE(run_pack({path("test.manifest"), "-o", path("SETUP.EXE"), "--stub", path("absent")}).exit_code, 0);
}

TEST_F(Stub, BuiltInstallerIsNoStub)
{
    ASSERT_EQ(pack("title T\n").exit_code, 0);
    ToolRun run = run_pack({path("test.manifest"), "-o", path("AGAIN.EXE"), "--stub", path("SETUP.EXE")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("holds 0xC00, not the stub's 0x65C0"), std::string::npos) << run.output;
    EXPECT_FALSE(file_exists(path("AGAIN.EXE")));
}

TEST_F(Stub, ArchiveOffsetIsPatchedAndThePaddingIsZero)
{
    const struct {
        size_t stub_size;
        const char *offset;   /* nullptr: the default */
        uint32_t expected;
    } cases[] = {
        {3000, nullptr, 3072}, {3072, nullptr, 3072}, {3073, nullptr, 3584}, {3000, "3000", 3000},
        {3000, "0x65C0", 0x65C0}, {600, "4097", 4097},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.stub_size) + " " + (c.offset ? c.offset : "default"));
        std::vector<uint8_t> s = fake_stub(c.stub_size);
        write_bytes(stub, s);
        std::vector<std::string> extra;
        if (c.offset)
            extra = {"--offset", c.offset};
        ToolRun run = pack("title T\n", "SETUP.EXE", extra);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        std::vector<uint8_t> out = read_bytes(path("SETUP.EXE"));
        ASSERT_GT(out.size(), c.expected + 4);
        EXPECT_EQ(get_u32(&out[100 + ARCHIVE_OFFSET_MARKER_LENGTH]), c.expected);
        for (size_t i = 0; i < c.expected; i++) {
            if (i >= 100 + ARCHIVE_OFFSET_MARKER_LENGTH && i < 100 + ARCHIVE_OFFSET_MARKER_LENGTH + 4)
                continue;
            ASSERT_EQ(out[i], i < s.size() ? s[i] : 0) << "offset " << i;
        }
        EXPECT_EQ(get_u32(&out[c.expected]) + c.expected + 4, out.size()) << "script length, then the script";
        Installer in;
        std::string error;
        EXPECT_TRUE(read_installer(path("SETUP.EXE"), in, error)) << error;
    }
}

TEST_F(Stub, DefaultStubLiesNextToThePacker)
{
    /* A copy of the packer in a directory of its own, with a stub beside it. */
    ASSERT_EQ(system(("mkdir -p '" + path("bin") + "' && cp '" PACK_EXE "' '" + path("bin/install16-pack") + "'").c_str()),
              0);
    write_bytes(path("bin/install16.stub"), fake_stub(1000));
    write_text(path("m"), "title T\n");
    ToolRun run = run_tool(path("bin/install16-pack"), {path("m"), "-o", path("SETUP.EXE")});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::vector<uint8_t> out = read_bytes(path("SETUP.EXE"));
    ASSERT_GT(out.size(), 1024u);
    EXPECT_EQ(get_u32(&out[100 + ARCHIVE_OFFSET_MARKER_LENGTH]), 1024u);

    ASSERT_EQ(unlink(path("bin/install16.stub").c_str()), 0);
    run = run_tool(path("bin/install16-pack"), {path("m"), "-o", path("OTHER.EXE")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find("bin/install16.stub"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("bin/../lib/install16/install16.stub); name it with --stub FILE"), std::string::npos)
        << run.output;
    EXPECT_FALSE(file_exists(path("OTHER.EXE")));
}

TEST_F(Stub, InstalledPackerFindsTheInstalledStub)
{
    /* prefix/bin/install16-pack and prefix/lib/install16/install16.stub, as
     * cmake --install and the Debian package lay them out. */
    ASSERT_EQ(system(("mkdir -p '" + path("usr/bin") + "' '" + path("usr/lib/install16") + "' && cp '" PACK_EXE "' '" +
                      path("usr/bin/install16-pack") + "'")
                         .c_str()),
              0);
    write_bytes(path("usr/lib/install16/install16.stub"), fake_stub(1500));
    write_text(path("m"), "title T\n");
    ToolRun run = run_tool(path("usr/bin/install16-pack"), {path("m"), "-o", path("SETUP.EXE")});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(get_u32(&read_bytes(path("SETUP.EXE"))[100 + ARCHIVE_OFFSET_MARKER_LENGTH]), 1536u);
}

TEST_F(Stub, OffsetInsideTheStubIsRefused)
{
    ToolRun run = pack("title T\n", "SETUP.EXE", {"--offset", "2999"});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.output.find("lies inside the stub"), std::string::npos) << run.output;
    EXPECT_FALSE(file_exists(path("SETUP.EXE")));
}

TEST(DefaultOffset, RoundsUpTo512)
{
    const uint64_t cases[][2] = {{0, 0}, {1, 512}, {511, 512}, {512, 512}, {513, 1024}, {14280, 14336}};
    for (const auto &c : cases)
        EXPECT_EQ(default_archive_offset(c[0]), c[1]) << c[0];
}

} // namespace

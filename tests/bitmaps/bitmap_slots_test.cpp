/*
 * bitmap_slots_test.cpp: OP_SHOW_BITMAP records run in the test program
 * over a real archive file, with the slot table looked at directly: which
 * slot each picture takes and which go, the fields a slot gets, a block
 * larger than 64 KB, a temporary file that cannot be opened or read, and
 * the check of a block against its length.
 */
#include "picture_builder.h"
#include "actions/handlers.h"
#include "screen/backdrop_bitmaps.h"
#include "tests/install/install_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class BitmapSlots : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        free_backdrop_bitmaps();
    }

    void TearDown() override
    {
        free_backdrop_bitmaps();
        InstallTest::TearDown();
    }

    /* Runs one OP_SHOW_BITMAP record for a member holding `block`. */
    void show(const std::string &block, int x, int y, uint8_t flags)
    {
        Member m = add_member(block);
        open_archive();
        memset(script, 0, sizeof script);
        script[0] = OP_SHOW_BITMAP;
        script[BM_FLAGS] = flags;
        put_u16(script + BM_X, (uint16_t)x);
        put_u16(script + BM_Y, (uint16_t)y);
        put_u32(script + BM_DATA_START, m.start);
        put_u32(script + BM_DATA_END, m.end);
        script[opcode_fixed_length[OP_SHOW_BITMAP]] = OP_END_SCRIPT;
        hold_record();
        EXPECT_EQ(show_bitmap_record(), 0);
    }

    /* Shows a small picture that is told apart by its x. */
    void show_at(int x, uint8_t flags = 0) { show(picture_block(solid_picture(4, 2, 0x00FF00)), x, 0, flags); }

    /* The x of each occupied slot, in slot order. */
    static std::vector<int> occupied()
    {
        std::vector<int> xs;
        for (int i = 0; i < BITMAP_SLOT_COUNT && bitmap_slots[i].data; i++)
            xs.push_back(bitmap_slots[i].x);
        return xs;
    }

    std::vector<std::string> temp_files() const { return entries(drive_c + "/windows/temp", "~MIC"); }
};

TEST_F(BitmapSlots, RemovalFlagsAndTheEightSlots)
{
    struct Case {
        const char *what;
        int before;                 /* pictures shown first, at x = 0, 1, ... */
        uint8_t flags;
        std::vector<int> after;     /* x of each slot after the record at x = 100 */
    } cases[] = {
        {"no flags add", 3, 0, {0, 1, 2, 100}},
        {"REMOVE_ALL: the new one in slot 0", 3, BITMAP_REMOVE_ALL, {100}},
        {"REMOVE_LAST: the third replaced", 3, BITMAP_REMOVE_LAST, {0, 1, 100}},
        {"both flags: as REMOVE_LAST", 3, BITMAP_REMOVE_ALL | BITMAP_REMOVE_LAST, {0, 1, 100}},
        {"REMOVE_ALL on an empty table", 0, BITMAP_REMOVE_ALL, {100}},
        {"REMOVE_LAST on an empty table", 0, BITMAP_REMOVE_LAST, {100}},
        {"eight shown, no flags: dropped", 8, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"eight shown, TRANSPARENT alone: dropped", 8, BITMAP_TRANSPARENT, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"eight shown, REMOVE_LAST: the eighth replaced", 8, BITMAP_REMOVE_LAST, {0, 1, 2, 3, 4, 5, 6, 100}},
        {"eight shown, REMOVE_ALL", 8, BITMAP_REMOVE_ALL, {100}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        free_backdrop_bitmaps();
        for (int i = 0; i < k.before; i++)
            show_at(i);
        show_at(100, k.flags);
        EXPECT_EQ(occupied(), k.after);
        EXPECT_EQ(bitmap_slots[BITMAP_SLOTS_USED].data, nullptr) << "the ninth slot stays empty";
        EXPECT_TRUE(temp_files().empty());
    }
}

TEST_F(BitmapSlots, ASlotTakesTheBlockAndTheRecordsPlace)
{
    /* 300 x 240 at 8 bits: more than 64 KB behind the header, read whole. */
    TestPicture big = make_picture(300, 240, {0x0000FF, 0x00FF00, 0xFF0000}, [](int x, int y) { return (x + y) % 3; });
    std::string block = picture_block(big);
    ASSERT_GT(block.size(), 65536u);
    show(block, -5, 0xFFFF, BITMAP_TRANSPARENT);

    const BitmapSlot &s = bitmap_slots[0];
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.width, 300);
    EXPECT_EQ(s.height, 240);
    EXPECT_EQ(s.colour_count, 3);
    EXPECT_EQ(s.bits_offset, 40u + 3 * 4);
    EXPECT_EQ(s.x, -5);
    EXPECT_EQ(s.y, -1);
    EXPECT_EQ(s.transparent, 1);
    EXPECT_EQ(memcmp(s.data, block.data() + BB_INFO, block.size() - BB_INFO), 0);

    /* Flag values other than BITMAP_TRANSPARENT give an opaque slot. */
    show_at(7, 0xFF & ~BITMAP_TRANSPARENT & ~BITMAP_REMOVE_ALL & ~BITMAP_REMOVE_LAST);
    ASSERT_NE(bitmap_slots[1].data, nullptr);
    EXPECT_EQ(bitmap_slots[1].transparent, 0);
}

TEST_F(BitmapSlots, TemporaryFileFaults)
{
    show_at(0);
    show_at(1);

    /* The file cannot be had: the record does nothing, not even its removal. */
    set_faults("open_fail=~MIC");
    show_at(100, BITMAP_REMOVE_ALL);
    EXPECT_EQ(occupied(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(temp_files().empty());

    /* The file cannot be read back: the removal is done, the picture dropped. */
    set_faults("read_fail=~MIC");
    show_at(100, BITMAP_REMOVE_LAST);
    EXPECT_EQ(occupied(), (std::vector<int>{0}));
    EXPECT_TRUE(temp_files().empty());

    set_faults("");
    show_at(100);
    EXPECT_EQ(occupied(), (std::vector<int>{0, 100}));
}

TEST_F(BitmapSlots, ShutdownFreesEverySlot)
{
    for (int i = 0; i < 5; i++)
        show_at(i);
    free_backdrop_bitmaps();
    EXPECT_TRUE(occupied().empty());
    free_backdrop_bitmaps();   /* an empty table: nothing to do */
    show_at(9);
    EXPECT_EQ(occupied(), (std::vector<int>{9}));
}

/* ---- bitmap_block_fits ---- */

/* A BITMAPINFO of the given form followed by exactly the table and bits
 * it needs, plus `extra` bytes (negative: fewer). */
struct Form {
    int32_t width, height;
    uint16_t bpp;
    uint32_t clr_used;
    uint16_t colour_count;
    uint32_t table;        /* entries the block holds */
    uint64_t bits;         /* bytes of bits the header demands */
};

std::vector<uint8_t> info_block(const Form &f, long extra, uint32_t *bits_offset)
{
    std::string s;
    append_u32(s, 40);
    append_u32(s, (uint32_t)f.width);
    append_u32(s, (uint32_t)f.height);
    append_u16(s, 1);
    append_u16(s, f.bpp);
    append_u32(s, 0);
    append_u32(s, 0);
    append_u32(s, 0);
    append_u32(s, 0);
    append_u32(s, f.clr_used);
    append_u32(s, 0);
    s.append((size_t)f.table * 4, '\x11');
    *bits_offset = (uint32_t)s.size();
    size_t total = s.size() + (size_t)f.bits;
    s.resize((size_t)((long)total + extra), '\x22');
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(BitmapBlockFits, ExactBlocksFitAndOneByteLessDoesNot)
{
    const Form forms[] = {
        /* width, height, bpp, biClrUsed, colour_count, table entries, bits */
        {1, 1, 1, 0, 2, 2, 4},
        {33, 2, 1, 2, 2, 2, 16},          /* 33 bits: rows of 8 bytes */
        {3, 5, 4, 0, 16, 16, 20},
        {5, 3, 8, 0, 256, 256, 24},
        {5, 3, 8, 7, 7, 7, 24},           /* biClrUsed below 2^8: that many read */
        {5, 3, 8, 300, 0, 256, 24},       /* biClrUsed above 2^8: 256 read */
        {5, 3, 8, 4, 10, 10, 24},         /* colour_count above the table read: rewritten too */
        {3, 3, 16, 0, 0, 0, 24},
        {3, 3, 24, 0, 0, 0, 36},          /* 9 bytes a row, padded to 12 */
        {3, -3, 24, 0, 0, 0, 36},         /* top-down */
        {7, 2, 32, 0, 0, 0, 56},
        {600, 52, 4, 16, 16, 16, 15600},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(testing::Message() << f.width << " x " << f.height << " at " << f.bpp);
        uint32_t bits_offset;
        std::vector<uint8_t> exact = info_block(f, 0, &bits_offset);
        EXPECT_EQ(bitmap_block_fits(exact.data(), (uint32_t)exact.size(), bits_offset, f.colour_count), 1);
        /* One byte less: the bits end before the last row does. */
        EXPECT_EQ(bitmap_block_fits(exact.data(), (uint32_t)exact.size() - 1, bits_offset, f.colour_count), 0);
        /* A block that ends one entry before its colour table does; the
         * bits are placed at its start, so that for the small forms only
         * the table is too long. */
        if (f.table > 0) {
            uint32_t table_end = 40 + (f.table - 1) * 4;
            EXPECT_EQ(bitmap_block_fits(exact.data(), table_end, 0, f.colour_count), 0);
        }
    }
}

TEST(BitmapBlockFits, HeadersThatCannotBeDrawn)
{
    const Form sound = {4, 4, 8, 2, 2, 2, 16};
    uint32_t bits_offset;
    std::vector<uint8_t> good = info_block(sound, 0, &bits_offset);
    ASSERT_EQ(bitmap_block_fits(good.data(), (uint32_t)good.size(), bits_offset, 2), 1);
    auto with = [&](size_t at, uint32_t value, int width = 4) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < width; i++)
            b[at + (size_t)i] = (uint8_t)(value >> (8 * i));
        return bitmap_block_fits(b.data(), (uint32_t)b.size(), bits_offset, 2);
    };
    EXPECT_EQ(with(0, 39), 0) << "biSize below a BITMAPINFOHEADER";
    EXPECT_EQ(with(0, (uint32_t)good.size() + 1), 0) << "biSize beyond the block";
    EXPECT_EQ(with(0, 0xFFFFFFFFu), 0);
    EXPECT_EQ(with(4, 0), 0) << "no width";
    EXPECT_EQ(with(4, (uint32_t)-4), 0) << "negative width";
    EXPECT_EQ(with(8, 0), 0) << "no height";
    EXPECT_EQ(with(8, 0x80000000u), 0) << "the most negative height";
    EXPECT_EQ(with(8, 0x7FFFFFFFu), 0);
    EXPECT_EQ(with(4, 0x7FFFFFFFu), 0);
    for (uint32_t bpp : {0u, 2u, 7u, 9u, 33u, 0xFFFFu})
        EXPECT_EQ(with(14, bpp, 2), 0) << bpp << " bits per pixel";
    EXPECT_EQ(with(16, 1), 0) << "compressed";

    EXPECT_EQ(bitmap_block_fits(good.data(), 39, 0, 0), 0) << "shorter than a BITMAPINFOHEADER";
    EXPECT_EQ(bitmap_block_fits(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(bitmap_block_fits(good.data(), (uint32_t)good.size(), 0xFFFFFFFFu, 2), 0) << "bits offset";

    /* A table of 300 entries in the block: colour_count may name 256 of
     * them, not more (the transparent drawing saves 256). */
    std::vector<uint8_t> wide = info_block({2, 2, 24, 0, 0, 300, 16}, 0, &bits_offset);
    EXPECT_EQ(bitmap_block_fits(wide.data(), (uint32_t)wide.size(), bits_offset, 256), 1);
    EXPECT_EQ(bitmap_block_fits(wide.data(), (uint32_t)wide.size(), bits_offset, 257), 0);
}

}  // namespace

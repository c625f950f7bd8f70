/*
 * bmp_test.cpp: BMP files converted into bitmap blocks, each depth, and the
 * files that are refused.
 */
#include <algorithm>

#include "core/script_format.h"
#include "tool_fixture.h"
#include "tools/list/bitmap_file.h"
#include "tools/pack/bmp_block.h"

namespace {

TEST(BmpBlock, EachDepthKeepsHeaderColoursAndBits)
{
    const struct {
        int bpp, width, height, colours_in_file, colour_count;
    } cases[] = {
        {1, 17, 3, 2, 2}, {1, 32, 2, 0, 2},  {4, 600, 52, 16, 16}, {4, 3, 3, 0, 16}, {4, 5, 2, 7, 7},
        {8, 13, 5, 256, 256}, {8, 1, 1, 0, 256}, {24, 7, 3, 0, 0}, {24, 4, 4, 12, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bpp, " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> bmp = make_bmp(c.bpp, c.width, c.height, c.colours_in_file);
        if (c.colours_in_file == 0 && c.colour_count > 0) {
            /* biClrUsed 0 with a full table in the file: insert the table. */
            bmp.insert(bmp.begin() + 54, c.colour_count * 4, 0x5A);
            put_u32(&bmp[10], get_u32(&bmp[10]) + c.colour_count * 4);
        }
        std::vector<uint8_t> block;
        std::string error;
        ASSERT_TRUE(bmp_to_block(bmp, block, error)) << error;
        uint32_t stride = ((c.width * c.bpp + 31) / 32) * 4;
        uint32_t bits_size = stride * c.height;
        EXPECT_EQ(get_u16(&block[BB_WIDTH]), c.width);
        EXPECT_EQ(get_u16(&block[BB_HEIGHT]), c.height);
        EXPECT_EQ(get_u16(&block[BB_COLOUR_COUNT]), c.colour_count);
        EXPECT_EQ(get_u32(&block[BB_BITS_OFFSET]), 40u + c.colour_count * 4);
        ASSERT_EQ(block.size(), BB_INFO + 40u + c.colour_count * 4 + bits_size);
        const uint8_t *info = &block[BB_INFO];
        EXPECT_EQ(get_u32(info), 40u);
        EXPECT_EQ(get_u32(info + 4), (uint32_t)c.width);
        EXPECT_EQ(get_u32(info + 8), (uint32_t)c.height);
        EXPECT_EQ(get_u16(info + 14), c.bpp);
        EXPECT_EQ(get_u32(info + 20), bits_size);
        EXPECT_EQ(get_u32(info + 32), (uint32_t)c.colour_count);
        uint32_t file_bits = get_u32(&bmp[10]);
        EXPECT_TRUE(std::equal(info + 40, info + 40 + c.colour_count * 4, bmp.begin() + 54)) << "colour table";
        EXPECT_TRUE(std::equal(info + 40 + c.colour_count * 4, (const uint8_t *)block.data() + block.size(), bmp.begin() + file_bits))
            << "pixel bits";
        EXPECT_TRUE(check_bitmap_block(block, error)) << error;
    }
}

TEST(BmpBlock, LongerInfoHeaderAndGapBeforeTheBits)
{
    /* A 108-byte info header (BITMAPV4HEADER) and 6 spare bytes before the bits. */
    std::vector<uint8_t> bmp = make_bmp(4, 8, 2, 16);
    bmp.insert(bmp.begin() + 54, 68, 0);
    put_u32(&bmp[14], 108);
    bmp.insert(bmp.begin() + 54 + 68 + 64, 6, 0xEE);
    put_u32(&bmp[10], 54 + 68 + 64 + 6);
    std::vector<uint8_t> block;
    std::string error;
    ASSERT_TRUE(bmp_to_block(bmp, block, error)) << error;
    EXPECT_EQ(get_u32(&block[BB_INFO]), 40u);
    EXPECT_EQ(block.size(), BB_INFO + 40u + 64 + 8);
    EXPECT_EQ(block[BB_INFO + 40 + 64], bmp[54 + 68 + 64 + 6]);
}

TEST(BmpBlock, UnsupportedOrDamagedFilesAreRefused)
{
    auto with = [](std::vector<uint8_t> bmp, size_t at, uint32_t value, int width) {
        if (width == 2)
            put_u16(&bmp[at], (uint16_t)value);
        else
            put_u32(&bmp[at], value);
        return bmp;
    };
    std::vector<uint8_t> good = make_bmp(8, 4, 4, 256);
    std::vector<uint8_t> cut = good;
    cut.pop_back();
    const struct {
        std::vector<uint8_t> bmp;
        const char *message;
    } cases[] = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 40), "not a BMP"},
        {with(good, 0, 'X', 2), "not a BMP"},
        {with(good, 28, 16, 2), "16 bits per pixel"},
        {with(good, 28, 32, 2), "32 bits per pixel"},
        {with(good, 30, 1, 4), "compressed"},
        {with(good, 22, (uint32_t)-4, 4), "top-down"},
        {with(good, 18, 0, 4), "each side"},
        {with(good, 18, 70000, 4), "each side"},
        {with(good, 14, 12, 4), "info header"},
        {with(good, 26, 2, 2), "planes"},
        {with(good, 46, 300, 4), "colours"},
        {with(make_bmp(4, 4, 4, 16), 46, 17, 4), "colours"},
        {with(good, 10, 60, 4), "bits are cut short"},
        {cut, "bits are cut short"},
        {with(good, 10, 0xFFFFFFF0u, 4), "bits are cut short"},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> block;
        std::string error;
        EXPECT_FALSE(bmp_to_block(c.bmp, block, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace

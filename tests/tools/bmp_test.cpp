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
        {with(good, 28, 2, 2), "2 bits per pixel; save it as an uncompressed BMP"},
        {with(good, 30, 1, 4), "compressed BMP files are not supported (biCompression 1); save it as"},
        {with(good, 30, 3, 4), "compressed"},
        {with(with(make_bmp(16, 4, 4, 0), 30, 3, 4), 54, 0x0F0F, 4), "colour masks that are not one run"},
        {with(with(make_bmp(32, 4, 4, 0), 30, 3, 4), 14, 44, 4), "info header of 44 bytes with colour masks"},
        {with(make_bmp(32, 1, 1, 0), 30, 3, 4), "masks are cut short"},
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

namespace {

/* A BMP of 16 or 32 bits per pixel, or any depth top-down: pixels given
 * row by row from the top, as the file's own values. header is the info
 * header's size; masks, when given, make it BI_BITFIELDS (behind a 40-byte
 * header, or inside a longer one). */
std::vector<uint8_t> direct_bmp(int bpp, int width, const std::vector<std::vector<uint32_t>> &rows, bool top_down,
                                uint32_t header = 40, const std::vector<uint32_t> &masks = {})
{
    int height = (int)rows.size();
    uint32_t stride = ((width * bpp + 31) / 32) * 4;
    uint32_t mask_bytes = masks.empty() || header > 40 ? 0 : 12;
    uint32_t bits_at = 14 + header + mask_bytes;
    std::vector<uint8_t> f(bits_at + stride * height);
    f[0] = 'B';
    f[1] = 'M';
    put_u32(&f[2], (uint32_t)f.size());
    put_u32(&f[10], bits_at);
    uint8_t *h = &f[14];
    put_u32(h, header);
    put_u32(h + 4, (uint32_t)width);
    put_u32(h + 8, (uint32_t)(top_down ? -height : height));
    put_u16(h + 12, 1);
    put_u16(h + 14, (uint16_t)bpp);
    put_u32(h + 16, masks.empty() ? 0 : 3);
    for (size_t i = 0; i < masks.size(); i++)
        put_u32(h + 40 + 4 * i, masks[i]);
    for (int y = 0; y < height; y++) {
        uint8_t *row = &f[bits_at + stride * (top_down ? y : height - 1 - y)];
        for (int x = 0; x < width; x++) {
            if (bpp == 32)
                put_u32(row + 4 * x, rows[y][x]);
            else if (bpp == 16)
                put_u16(row + 2 * x, (uint16_t)rows[y][x]);
            else
                row[x] = (uint8_t)rows[y][x];
        }
    }
    return f;
}

/* The block's pixel at (x, y), y counted from the top, as 0xRRGGBB. */
uint32_t block_pixel(const std::vector<uint8_t> &block, int x, int y)
{
    int width = get_u16(&block[BB_WIDTH]), height = get_u16(&block[BB_HEIGHT]);
    uint32_t stride = ((width * 24 + 31) / 32) * 4;
    const uint8_t *p = &block[BB_INFO + get_u32(&block[BB_BITS_OFFSET]) + stride * (height - 1 - y) + 3 * x];
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

TEST(BmpBlock, DirectColourPicturesBecome24Bits)
{
    const std::vector<std::vector<uint32_t>> rgb = {{0x102030, 0xFFFFFF, 0x000000}, {0xAB0000, 0x00CD00, 0x0000EF}};
    /* The same picture in each layout: values as the file holds them. */
    auto as = [&](uint32_t (*encode)(uint32_t)) {
        std::vector<std::vector<uint32_t>> rows = rgb;
        for (auto &row : rows)
            for (uint32_t &v : row)
                v = encode(v);
        return rows;
    };
    auto xrgb = [](uint32_t v) { return 0xEE000000u | v; };                  /* top byte unused */
    auto rgba = [](uint32_t v) {                                               /* R, G, B, A from the bottom byte */
        return (v >> 16) | (v & 0xFF00) | (v & 0xFF) << 16 | 0x80000000u;
    };
    const struct {
        const char *name;
        std::vector<uint8_t> bmp;
    } cases[] = {
        {"32-bit BI_RGB", direct_bmp(32, 3, as(xrgb), false)},
        {"32-bit top-down", direct_bmp(32, 3, as(xrgb), true)},
        {"32-bit masks behind the header", direct_bmp(32, 3, as(rgba), false, 40, {0xFF, 0xFF00, 0xFF0000})},
        {"32-bit masks in a V5 header", direct_bmp(32, 3, as(rgba), true, 124, {0xFF, 0xFF00, 0xFF0000})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block;
        std::string error;
        ASSERT_TRUE(bmp_to_block(c.bmp, block, error)) << error;
        EXPECT_EQ(get_u16(&block[BB_WIDTH]), 3);
        EXPECT_EQ(get_u16(&block[BB_HEIGHT]), 2);
        EXPECT_EQ(get_u16(&block[BB_COLOUR_COUNT]), 0);
        const uint8_t *info = &block[BB_INFO];
        EXPECT_EQ(get_u32(info + 8), 2u) << "bottom-up";
        EXPECT_EQ(get_u16(info + 14), 24);
        EXPECT_EQ(get_u32(info + 16), 0u) << "BI_RGB";
        EXPECT_EQ(get_u32(info + 20), 2u * 12) << "rows of 9 bytes padded to 12";
        ASSERT_EQ(block.size(), BB_INFO + 40u + 24);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                EXPECT_EQ(block_pixel(block, x, y), rgb[y][x]) << x << "," << y;
        EXPECT_TRUE(check_bitmap_block(block, error)) << error;
    }
}

TEST(BmpBlock, SixteenBitChannelsAreScaledToEightBits)
{
    /* 5-5-5 without masks, 5-6-5 with them: full channels are 255, the
     * others scale to the nearest 8-bit value. */
    std::vector<uint8_t> block;
    std::string error;
    ASSERT_TRUE(bmp_to_block(direct_bmp(16, 4, {{0x7FFF, 0x7C00, 0x0010, 0x8000}}, false), block, error)) << error;
    EXPECT_EQ(block_pixel(block, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(block_pixel(block, 1, 0), 0xFF0000u);
    EXPECT_EQ(block_pixel(block, 2, 0), 0x000084u) << "16 of 31 is 132 of 255";
    EXPECT_EQ(block_pixel(block, 3, 0), 0x000000u) << "the top bit is unused";
    ASSERT_TRUE(bmp_to_block(direct_bmp(16, 2, {{0x07E0, 0x0020}}, true, 40, {0xF800, 0x07E0, 0x001F}), block,
                             error))
        << error;
    EXPECT_EQ(block_pixel(block, 0, 0), 0x00FF00u);
    EXPECT_EQ(block_pixel(block, 1, 0), 0x000400u) << "1 of 63 is 4 of 255";
}

TEST(BmpBlock, TopDownPicturesAreTurnedOver)
{
    /* An 8-bit picture whose rows the file holds from the top. */
    std::vector<uint8_t> bmp = direct_bmp(8, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, true);
    /* direct_bmp writes no colour table: add one for the 8-bit picture. */
    bmp.insert(bmp.begin() + 54, 256 * 4, 0x33);
    put_u32(&bmp[10], get_u32(&bmp[10]) + 256 * 4);
    std::vector<uint8_t> block;
    std::string error;
    ASSERT_TRUE(bmp_to_block(bmp, block, error)) << error;
    EXPECT_EQ(get_u32(&block[BB_INFO + 8]), 3u);
    const uint8_t *bits = &block[BB_INFO + get_u32(&block[BB_BITS_OFFSET])];
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 12), (std::vector<uint8_t>{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}))
        << "the block's first row is the picture's bottom row";
    EXPECT_TRUE(check_bitmap_block(block, error)) << error;
}

} // namespace

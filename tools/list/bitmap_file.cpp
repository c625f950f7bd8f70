/*
 * bitmap_file.cpp: bitmap blocks checked and written as .BMP files.
 */
#include "bitmap_file.h"

#include "core/script_format.h"

#define BMP_FILE_HEADER 14

bool check_bitmap_block(const std::vector<uint8_t> &b, std::string &error)
{
    if (b.size() < BB_INFO + 40) {
        error = "bitmap block of " + std::to_string(b.size()) + " bytes, shorter than its headers";
        return false;
    }
    uint16_t width = get_u16(&b[BB_WIDTH]), height = get_u16(&b[BB_HEIGHT]);
    uint32_t bits_offset = get_u32(&b[BB_BITS_OFFSET]);
    uint16_t colours = get_u16(&b[BB_COLOUR_COUNT]);
    const uint8_t *info = &b[BB_INFO];
    uint32_t info_size = get_u32(info);
    uint16_t bpp = get_u16(info + 14);
    uint64_t rest = b.size() - BB_INFO;
    if (colours > 256) {
        error = "bitmap block with " + std::to_string(colours) + " colours (at most 256)";
        return false;
    }
    if ((uint64_t)info_size + colours * 4ull > rest) {
        error = "the bitmap block's colour table runs past its end";
        return false;
    }
    uint64_t stride = (((uint64_t)width * bpp + 31) / 32) * 4;
    if (bits_offset > rest || rest - bits_offset < stride * height) {
        error = "the bitmap block's pixel bits (" + std::to_string(stride * height) + " bytes at " +
                std::to_string(bits_offset) + ") run past its end";
        return false;
    }
    return true;
}

bool bitmap_block_to_bmp(const std::vector<uint8_t> &block, std::vector<uint8_t> &bmp, std::string &error)
{
    if (!check_bitmap_block(block, error))
        return false;
    uint64_t size = BMP_FILE_HEADER + (block.size() - BB_INFO);
    uint64_t bits_at = BMP_FILE_HEADER + (uint64_t)get_u32(&block[BB_BITS_OFFSET]);
    if (size > UINT32_MAX) {
        error = "bitmap block too large for a .BMP file";
        return false;
    }
    bmp.assign(BMP_FILE_HEADER, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_u32(&bmp[2], (uint32_t)size);
    put_u32(&bmp[10], (uint32_t)bits_at);
    bmp.insert(bmp.end(), block.begin() + BB_INFO, block.end());
    return true;
}

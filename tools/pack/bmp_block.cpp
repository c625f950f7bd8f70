/*
 * bmp_block.cpp: BMP files into bitmap blocks.
 *
 * Format notes: BITMAPFILEHEADER is 14 bytes ("BM", file size, two reserved
 * words, bfOffBits: where the bits begin). BITMAPINFOHEADER is biSize (40),
 * biWidth, biHeight (positive: bottom-up), biPlanes (1), biBitCount,
 * biCompression (0: BI_RGB), biSizeImage, two resolutions, biClrUsed,
 * biClrImportant. The colour table follows the info header (biSize bytes in);
 * rows are padded to 4 bytes.
 */
#include "bmp_block.h"

#include "core/script_format.h"

#define BMP_FILE_HEADER 14
#define BMP_INFO_HEADER 40
#define BMP_MAX_COLOURS 256
#define BMP_MAX_SIDE 0xFFFF /* the block's width and height are u16 */

static int32_t get_i32(const uint8_t *p) { return (int32_t)get_u32(p); }

bool bmp_to_block(const std::vector<uint8_t> &bmp, std::vector<uint8_t> &block, std::string &error)
{
    const uint8_t *f = bmp.data();
    size_t size = bmp.size();
    if (size < BMP_FILE_HEADER + BMP_INFO_HEADER || f[0] != 'B' || f[1] != 'M') {
        error = "not a BMP file (no BM file header and info header)";
        return false;
    }
    uint32_t bits_at = get_u32(f + 10);
    const uint8_t *info = f + BMP_FILE_HEADER;
    uint32_t info_size = get_u32(info);
    int32_t width = get_i32(info + 4), height = get_i32(info + 8);
    uint16_t planes = get_u16(info + 12), bpp = get_u16(info + 14);
    uint32_t compression = get_u32(info + 16), colours_used = get_u32(info + 32);
    if (info_size < BMP_INFO_HEADER || info_size > size - BMP_FILE_HEADER) {
        error = "unsupported BMP info header of " + std::to_string(info_size) +
                " bytes (needs BITMAPINFOHEADER, 40 bytes)";
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) {
        error = "unsupported BMP depth of " + std::to_string(bpp) + " bits per pixel (1, 4, 8 or 24)";
        return false;
    }
    if (compression != 0) {
        error = "compressed BMP files are not supported (biCompression " + std::to_string(compression) + ")";
        return false;
    }
    if (planes != 1) {
        error = "BMP with " + std::to_string(planes) + " planes (needs 1)";
        return false;
    }
    if (height < 0) {
        error = "top-down BMP files are not supported (negative height)";
        return false;
    }
    if (width <= 0 || height == 0 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE) {
        error = "BMP of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels (each side must be 1-65535)";
        return false;
    }
    uint32_t colours = colours_used;
    if (colours == 0 && bpp <= 8)
        colours = 1u << bpp;
    if (colours > BMP_MAX_COLOURS || (bpp <= 8 && colours > (1u << bpp))) {
        error = "BMP with " + std::to_string(colours_used) + " colours for " + std::to_string(bpp) +
                " bits per pixel";
        return false;
    }
    uint64_t table_at = BMP_FILE_HEADER + (uint64_t)info_size;
    if (table_at + colours * 4ull > size) {
        error = "the BMP colour table is cut short";
        return false;
    }
    uint64_t stride = (((uint64_t)width * bpp + 31) / 32) * 4;
    uint64_t bits_size = stride * (uint64_t)height;
    if (bits_at < table_at + colours * 4ull || bits_at > size || size - bits_at < bits_size) {
        error = "the BMP pixel bits are cut short (" + std::to_string(bits_size) + " bytes needed at offset " +
                std::to_string(bits_at) + ", the file has " + std::to_string(size) + ")";
        return false;
    }

    uint32_t bits_offset = BMP_INFO_HEADER + colours * 4;
    block.assign(BB_INFO + bits_offset + bits_size, 0);
    uint8_t *b = block.data();
    put_u16(b + BB_WIDTH, (uint16_t)width);
    put_u16(b + BB_HEIGHT, (uint16_t)height);
    put_u32(b + BB_BITS_OFFSET, bits_offset);
    put_u16(b + BB_COLOUR_COUNT, (uint16_t)colours);
    uint8_t *h = b + BB_INFO;
    for (int i = 0; i < BMP_INFO_HEADER; i++)
        h[i] = info[i];
    put_u32(h, BMP_INFO_HEADER);               /* biSize: the header as written */
    put_u32(h + 20, (uint32_t)bits_size);      /* biSizeImage */
    put_u32(h + 32, colours);                  /* biClrUsed: the table as written */
    if (get_u32(h + 36) > colours)
        put_u32(h + 36, 0);                    /* biClrImportant: all */
    for (uint32_t i = 0; i < colours * 4; i++)
        h[BMP_INFO_HEADER + i] = f[table_at + i];
    for (uint64_t i = 0; i < bits_size; i++)
        h[bits_offset + i] = f[bits_at + i];
    return true;
}

/*
 * bmp_block.cpp: BMP files into bitmap blocks.
 *
 * Format notes: BITMAPFILEHEADER is 14 bytes ("BM", file size, two reserved
 * words, bfOffBits: where the bits begin). BITMAPINFOHEADER is biSize (40),
 * biWidth, biHeight (positive: bottom-up; negative: top-down), biPlanes (1),
 * biBitCount, biCompression (0: BI_RGB; 3: BI_BITFIELDS, masks of red,
 * green and blue), biSizeImage, two resolutions, biClrUsed, biClrImportant.
 * The colour table follows the info header (biSize bytes in); rows are
 * padded to 4 bytes. The masks of BI_BITFIELDS lie in the longer info
 * headers (V2 and later) at bytes 40 to 51, and behind a 40-byte header as
 * three u32 before the colour table. Without masks, 16 bits are 5-5-5 and
 * 32 bits are 8-8-8 with the top byte unused.
 *
 * The block keeps 1, 4, 8 and 24 bits per pixel as they are, the depths of
 * Windows 3.1's DIBs, and holds its rows bottom-up. Top-down files are
 * turned over row by row; 16- and 32-bit pixels become 24-bit pixels, their
 * channels scaled to 8 bits (an alpha channel is dropped: the backdrop has
 * only the blue of BITMAP_TRANSPARENT).
 */
#include "bmp_block.h"

#include "core/script_format.h"

#define BMP_FILE_HEADER 14
#define BMP_INFO_HEADER 40
#define BMP_MASKS_END 52     /* the three colour masks end here in a V2 or later header */
#define BMP_MAX_COLOURS 256
#define BMP_MAX_SIDE 0xFFFF  /* the block's width and height are u16 */
#define BI_RGB 0
#define BI_BITFIELDS 3

#define BMP_CONVERT_HINT \
    "; save it as an uncompressed BMP of 1, 4, 8, 16, 24 or 32 bits " \
    "(ImageMagick: convert FILE -compress none BMP3:OUT.BMP)"

static int32_t get_i32(const uint8_t *p) { return (int32_t)get_u32(p); }

/* One colour channel of a 16- or 32-bit pixel: where its mask lies and how
 * wide it is. */
struct Channel {
    int shift = 0, bits = 0;
};

static bool channel_from_mask(uint32_t mask, Channel &c)
{
    if (mask == 0)
        return false;
    c.shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        c.shift++;
    }
    c.bits = 0;
    while (mask & 1) {
        mask >>= 1;
        c.bits++;
    }
    return mask == 0; /* one run of bits only */
}

/* The channel's value scaled to 0-255. */
static uint8_t channel_value(uint32_t pixel, const Channel &c)
{
    uint64_t top = (1ull << c.bits) - 1;
    uint64_t v = (pixel >> c.shift) & top;
    if (c.bits >= 8)
        return (uint8_t)(v >> (c.bits - 8));
    return (uint8_t)((v * 255 + top / 2) / top);
}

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
                " bytes (needs BITMAPINFOHEADER, 40 bytes)" BMP_CONVERT_HINT;
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        error = "unsupported BMP depth of " + std::to_string(bpp) + " bits per pixel" BMP_CONVERT_HINT;
        return false;
    }
    bool direct = bpp == 16 || bpp == 32; /* pixels through masks, turned into 24 bits */
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && direct)) {
        error = "compressed BMP files are not supported (biCompression " + std::to_string(compression) + ")" +
                BMP_CONVERT_HINT;
        return false;
    }
    if (planes != 1) {
        error = "BMP with " + std::to_string(planes) + " planes (needs 1)";
        return false;
    }
    bool top_down = height < 0;
    int64_t rows = top_down ? -(int64_t)height : height;
    if (width <= 0 || rows == 0 || width > BMP_MAX_SIDE || rows > BMP_MAX_SIDE) {
        error = "BMP of " + std::to_string(width) + " x " + std::to_string(rows) +
                " pixels (each side must be 1-65535)";
        return false;
    }

    uint64_t table_at = BMP_FILE_HEADER + (uint64_t)info_size;
    Channel red, green, blue;
    if (direct) {
        uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (bpp == 32)
            masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
        if (compression == BI_BITFIELDS) {
            if (info_size == BMP_INFO_HEADER) {
                if (table_at + 12 > size) {
                    error = "the BMP colour masks are cut short";
                    return false;
                }
                table_at += 12; /* the masks lie between the header and the table */
            } else if (info_size < BMP_MASKS_END) {
                error = "unsupported BMP info header of " + std::to_string(info_size) + " bytes with colour masks";
                return false;
            }
            for (int i = 0; i < 3; i++)
                masks[i] = get_u32(info + BMP_INFO_HEADER + 4 * i);
        }
        if (!channel_from_mask(masks[0], red) || !channel_from_mask(masks[1], green) ||
            !channel_from_mask(masks[2], blue) || red.shift + red.bits > bpp || green.shift + green.bits > bpp ||
            blue.shift + blue.bits > bpp) {
            error = "BMP colour masks that are not one run of bits each within the pixel" BMP_CONVERT_HINT;
            return false;
        }
    }

    uint32_t colours = colours_used;
    if (colours == 0 && bpp <= 8)
        colours = 1u << bpp;
    if (colours > BMP_MAX_COLOURS || (bpp <= 8 && colours > (1u << bpp))) {
        error = "BMP with " + std::to_string(colours_used) + " colours for " + std::to_string(bpp) +
                " bits per pixel";
        return false;
    }
    if (table_at + colours * 4ull > size) {
        error = "the BMP colour table is cut short";
        return false;
    }
    uint64_t stride = (((uint64_t)width * bpp + 31) / 32) * 4;
    uint64_t bits_size = stride * (uint64_t)rows;
    if (bits_at < table_at + colours * 4ull || bits_at > size || size - bits_at < bits_size) {
        error = "the BMP pixel bits are cut short (" + std::to_string(bits_size) + " bytes needed at offset " +
                std::to_string(bits_at) + ", the file has " + std::to_string(size) + ")";
        return false;
    }

    /* The block: the direct-colour pictures have no colour table (biClrUsed
     * of a 16- or 32-bit file names colours to prefer, not a table to use). */
    uint32_t out_bpp = direct ? 24 : bpp;
    uint32_t out_colours = direct ? 0 : colours;
    uint64_t out_stride = (((uint64_t)width * out_bpp + 31) / 32) * 4;
    uint64_t out_bits_size = out_stride * (uint64_t)rows;
    uint32_t bits_offset = BMP_INFO_HEADER + out_colours * 4;
    block.assign(BB_INFO + bits_offset + out_bits_size, 0);
    uint8_t *b = block.data();
    put_u16(b + BB_WIDTH, (uint16_t)width);
    put_u16(b + BB_HEIGHT, (uint16_t)rows);
    put_u32(b + BB_BITS_OFFSET, bits_offset);
    put_u16(b + BB_COLOUR_COUNT, (uint16_t)out_colours);
    uint8_t *h = b + BB_INFO;
    for (int i = 0; i < BMP_INFO_HEADER; i++)
        h[i] = info[i];
    put_u32(h, BMP_INFO_HEADER);               /* biSize: the header as written */
    put_u32(h + 8, (uint32_t)rows);            /* biHeight: bottom-up */
    put_u16(h + 14, (uint16_t)out_bpp);        /* biBitCount */
    put_u32(h + 16, BI_RGB);                   /* biCompression */
    put_u32(h + 20, (uint32_t)out_bits_size);  /* biSizeImage */
    put_u32(h + 32, out_colours);              /* biClrUsed: the table as written */
    if (get_u32(h + 36) > out_colours)
        put_u32(h + 36, 0);                    /* biClrImportant: all */
    for (uint32_t i = 0; i < out_colours * 4; i++)
        h[BMP_INFO_HEADER + i] = f[table_at + i];
    for (int64_t row = 0; row < rows; row++) {
        const uint8_t *in = f + bits_at + stride * (uint64_t)(top_down ? rows - 1 - row : row);
        uint8_t *out = h + bits_offset + out_stride * (uint64_t)row;
        if (!direct) {
            for (uint64_t i = 0; i < stride; i++)
                out[i] = in[i];
            continue;
        }
        for (int32_t x = 0; x < width; x++) {
            uint32_t pixel = bpp == 16 ? get_u16(in + 2 * x) : get_u32(in + 4 * x);
            out[3 * x] = channel_value(pixel, blue);
            out[3 * x + 1] = channel_value(pixel, green);
            out[3 * x + 2] = channel_value(pixel, red);
        }
    }
    return true;
}

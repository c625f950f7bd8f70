/*
 * picture_builder.h: small pictures for the backdrop bitmap tests, as .BMP
 * files (for install16-pack) and as bitmap blocks (what a record's member
 * decompresses to), and raw Deflate wrapping for blocks packed as they are.
 *
 * A picture is 8 bits per pixel: a colour table of 0xRRGGBB entries and one
 * index per pixel, given top row first; both forms store the rows bottom-up
 * and padded to 4 bytes, as device-independent bitmaps do.
 */
#ifndef I16_TESTS_PICTURE_BUILDER_H
#define I16_TESTS_PICTURE_BUILDER_H

#include "core/script_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TestPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> palette;      /* 0xRRGGBB */
    std::vector<uint8_t> index;         /* width * height, top row first */

    uint8_t at(int x, int y) const { return index[(size_t)y * (size_t)width + (size_t)x]; }
    uint32_t colour(int x, int y) const { return palette[at(x, y)]; }
};

/* A picture whose pixel (x, y) has colour-table index pick(x, y). */
inline TestPicture make_picture(int width, int height, const std::vector<uint32_t> &palette,
                                const std::function<int(int, int)> &pick)
{
    TestPicture p;
    p.width = width;
    p.height = height;
    p.palette = palette;
    p.index.resize((size_t)width * (size_t)height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p.index[(size_t)y * (size_t)width + (size_t)x] = (uint8_t)pick(x, y);
    return p;
}

/* One colour all over. */
inline TestPicture solid_picture(int width, int height, uint32_t colour)
{
    return make_picture(width, height, {colour}, [](int, int) { return 0; });
}

inline void append_u16(std::string &s, uint16_t v)
{
    s += (char)(v & 0xFF);
    s += (char)(v >> 8);
}

inline void append_u32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s += (char)((v >> (8 * i)) & 0xFF);
}

inline size_t picture_stride(const TestPicture &p) { return ((size_t)p.width + 3) & ~(size_t)3; }

/* BITMAPINFOHEADER (40 bytes), colour table, bits. */
inline std::string picture_dib(const TestPicture &p)
{
    std::string s;
    size_t stride = picture_stride(p);
    append_u32(s, 40);
    append_u32(s, (uint32_t)p.width);
    append_u32(s, (uint32_t)p.height);
    append_u16(s, 1);
    append_u16(s, 8);
    append_u32(s, 0);                                     /* BI_RGB */
    append_u32(s, (uint32_t)(stride * (size_t)p.height)); /* biSizeImage */
    append_u32(s, 0);
    append_u32(s, 0);
    append_u32(s, (uint32_t)p.palette.size());            /* biClrUsed */
    append_u32(s, 0);
    for (uint32_t c : p.palette) {
        s += (char)(c & 0xFF);          /* blue */
        s += (char)((c >> 8) & 0xFF);   /* green */
        s += (char)((c >> 16) & 0xFF);  /* red */
        s += '\0';
    }
    for (int row = p.height - 1; row >= 0; row--) {
        std::string line((size_t)stride, '\0');
        for (int x = 0; x < p.width; x++)
            line[(size_t)x] = (char)p.at(x, row);
        s += line;
    }
    return s;
}

/* The .BMP file of a picture. */
inline std::string picture_bmp(const TestPicture &p)
{
    std::string dib = picture_dib(p);
    uint32_t bits_at = 14 + 40 + 4 * (uint32_t)p.palette.size();
    std::string s = "BM";
    append_u32(s, 14 + (uint32_t)dib.size());
    append_u32(s, 0);
    append_u32(s, bits_at);
    return s + dib;
}

/* The bitmap block of a picture, as install16-pack makes it. */
inline std::string picture_block(const TestPicture &p)
{
    std::string s;
    append_u16(s, (uint16_t)p.width);
    append_u16(s, (uint16_t)p.height);
    append_u32(s, 40 + 4 * (uint32_t)p.palette.size());
    append_u16(s, (uint16_t)p.palette.size());
    return s + picture_dib(p);
}

/* Data as raw Deflate stored blocks (at most 65,535 bytes each), for members
 * packed as they are: the decoder gives back exactly `data`. */
inline std::string stored_deflate(const std::string &data)
{
    std::string out;
    size_t at = 0;
    do {
        size_t n = data.size() - at < 65535 ? data.size() - at : 65535;
        bool last = at + n == data.size();
        out += (char)(last ? 1 : 0);
        append_u16(out, (uint16_t)n);
        append_u16(out, (uint16_t)~n);
        out += data.substr(at, n);
        at += n;
    } while (at < data.size());
    return out;
}

#endif

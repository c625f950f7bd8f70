/*
 * icon_builder.cpp: writes the test icons of icon_builder.h.
 */
#include "icon_builder.h"

#include <algorithm>
#include <cassert>

Picture32 test_picture(int bits, int seed)
{
    static const uint32_t colours[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00C000, 0xFF0000FF, 0xFFFFFF00,
                                       0xFF808080, 0xFF00FFFF, 0xFF800080, 0xFFC0C0C0};
    int count = bits == 1 ? 2 : 10;
    return [=](int x, int y) -> uint32_t {
        if ((x + 2 * y + seed) % 7 == 0)
            return 0;
        uint32_t c = colours[(x * 3 + y + seed) % count];
        if (bits == 32)    /* alpha that varies, and some other colours */
            return ((c & 0xFFFFFF) ^ (uint32_t)(x * 5 + seed) << 8) | (uint32_t)(64 + (x + y) % 192) << 24;
        return c;
    };
}

static bool transparent(const IconWanted &w, uint32_t pixel)
{
    return w.bits == 32 && w.own_alpha ? false : (pixel >> 24) == 0;
}

Bytes dib_image(const IconWanted &w)
{
    /* The palette: the picture's opaque colours in order of appearance. */
    std::vector<uint32_t> palette;
    if (w.bits <= 8) {
        palette.push_back(0xFF000000);
        for (int y = 0; y < w.height; y++)
            for (int x = 0; x < w.width; x++) {
                uint32_t p = w.picture(x, y) | 0xFF000000;
                if (!transparent(w, w.picture(x, y)) && std::find(palette.begin(), palette.end(), p) == palette.end())
                    palette.push_back(p);
            }
        assert(palette.size() <= (1u << w.bits));
    }
    Bytes b;
    put32(b, 0, 40);
    put32(b, 4, (uint32_t)w.width);
    put32(b, 8, (uint32_t)(2 * w.height));
    put16(b, 12, 1);
    put16(b, 14, (uint16_t)w.bits);
    put32(b, 16, 0);
    put32(b, 20, 0);
    put32(b, 24, 0);
    put32(b, 28, 0);
    put32(b, 32, (uint32_t)palette.size());
    put32(b, 36, 0);
    for (uint32_t c : palette)
        put32(b, b.size(), c & 0xFFFFFF);
    size_t xor_stride = ((size_t)w.width * w.bits + 31) / 32 * 4, and_stride = ((size_t)w.width + 31) / 32 * 4;
    size_t xor_at = b.size(), and_at = xor_at + xor_stride * w.height;
    b.resize(and_at + and_stride * w.height, 0);
    for (int y = 0; y < w.height; y++) {
        size_t row = (size_t)(w.height - 1 - y);
        for (int x = 0; x < w.width; x++) {
            uint32_t p = w.picture(x, y);
            if (transparent(w, p)) {
                b[and_at + row * and_stride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
                continue;
            }
            uint8_t *out = &b[xor_at + row * xor_stride];
            if (w.bits <= 8) {
                uint32_t index = (uint32_t)(std::find(palette.begin(), palette.end(), p | 0xFF000000) - palette.begin());
                int per_byte = 8 / w.bits;
                out[x / per_byte] |= (uint8_t)(index << ((per_byte - 1 - x % per_byte) * w.bits));
            } else {
                uint8_t *px = out + (size_t)x * (w.bits / 8);
                px[0] = (uint8_t)p;
                px[1] = (uint8_t)(p >> 8);
                px[2] = (uint8_t)(p >> 16);
                if (w.bits == 32 && w.own_alpha)
                    px[3] = (uint8_t)(p >> 24);
            }
        }
    }
    return b;
}

std::vector<uint32_t> expected_pixels(const IconWanted &w)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < w.height; y++)
        for (int x = 0; x < w.width; x++) {
            uint32_t p = w.picture(x, y);
            out.push_back(transparent(w, p) ? 0 : w.bits == 32 && w.own_alpha ? p : p | 0xFF000000);
        }
    return out;
}

static void put_entry_head(Bytes &b, const IconEntry &e)
{
    b.push_back((uint8_t)(e.wanted.width == 256 ? 0 : e.wanted.width));
    b.push_back((uint8_t)(e.wanted.height == 256 ? 0 : e.wanted.height));
    b.push_back((uint8_t)(e.wanted.bits < 8 ? 1 << e.wanted.bits : 0));
    b.push_back(0);
    put16(b, b.size(), 1);
    put16(b, b.size(), (uint16_t)e.wanted.bits);
    put32(b, b.size(), (uint32_t)e.data.size());
}

Bytes group_directory(const std::vector<IconEntry> &images)
{
    Bytes b;
    put16(b, 0, 0);
    put16(b, 2, 1);
    put16(b, 4, (uint16_t)images.size());
    for (const IconEntry &e : images) {
        put_entry_head(b, e);
        put16(b, b.size(), e.id);
    }
    return b;
}

Bytes icon_file(const std::vector<IconEntry> &images)
{
    Bytes b;
    put16(b, 0, 0);
    put16(b, 2, 1);
    put16(b, 4, (uint16_t)images.size());
    size_t data_at = 6 + 16 * images.size();
    for (const IconEntry &e : images) {
        put_entry_head(b, e);
        put32(b, b.size(), (uint32_t)data_at);
        data_at += e.data.size();
    }
    for (const IconEntry &e : images)
        b.insert(b.end(), e.data.begin(), e.data.end());
    return b;
}

std::vector<IconEntry> icon_entries(const std::vector<IconWanted> &images, uint16_t first_id)
{
    std::vector<IconEntry> entries;
    for (const IconWanted &w : images)
        entries.push_back({w, dib_image(w), (uint16_t)(first_id + entries.size())});
    return entries;
}

std::vector<ImageResource> icon_resources(const std::vector<std::vector<IconWanted>> &icons)
{
    std::vector<ImageResource> resources;
    for (size_t i = 0; i < icons.size(); i++) {
        std::vector<IconEntry> entries = icon_entries(icons[i], (uint16_t)(10 * (i + 1)));
        resources.push_back({14, (uint16_t)(i + 1), group_directory(entries)});
        for (const IconEntry &e : entries)
            resources.push_back({3, e.id, e.data});
    }
    return resources;
}

/*
 * extract_icon.cpp: the icons of programs, as ExtractIcon finds them, read
 * into RGBA pixels.
 *
 * Format notes. An executable keeps each icon as a group (RT_GROUP_ICON)
 * that lists its images, each image a resource of its own (RT_ICON):
 *   WORD reserved (0), WORD type (1), WORD count, then count entries of
 *   14 bytes: BYTE width, BYTE height (0 standing for 256), BYTE colours,
 *   BYTE reserved, WORD planes, WORD bits per pixel, DWORD bytes, WORD id
 *   of the RT_ICON resource.
 * An icon file (.ICO) has the same header with 16-byte entries whose last
 * field is a DWORD offset of the image in the file.
 * An image is a PNG file (newer icons), or a device-independent bitmap
 * without its file header: a BITMAPINFOHEADER (DWORD size, LONG width, LONG
 * height of both masks, WORD planes, WORD bits, DWORD compression, ...,
 * DWORD colours used at +32), the colour table for 1, 4 and 8 bits (BGR0
 * quads), the XOR bitmap, then the AND mask of one bit per pixel; rows run
 * bottom up, each padded to four bytes. A set AND bit leaves the pixel
 * transparent. An image of 32 bits carries its own alpha, unless every
 * alpha byte is 0 (older icons), when the mask counts.
 *
 * Every count, offset and size is checked against what the file holds; a
 * damaged icon yields W16_ICON_NONE.
 */
#include "shell_internal.h"

#include "../ver/version_internal.h"

#include <algorithm>
#include <cstring>

#define ICON_HEADER_SIZE 6
#define ICON_GROUP_ENTRY_SIZE 14
#define ICON_FILE_ENTRY_SIZE 16
#define ICON_TYPE 1
#define ICON_COUNT_MAX 256                /* images of one icon looked at */
#define DIB_HEADER_SIZE 40
#define DIB_COLOURS_USED 32
#define PNG_SIGNATURE "\x89PNG\r\n\x1a\n"
#define PNG_SIGNATURE_SIZE 8
#define PNG_IHDR_END 24                   /* signature, chunk length and type, width, height */

/* One image an icon lists: where it is and what its entry says of it. */
struct IconCandidate {
    DWORD offset;
    DWORD length;
    int area;
    int bits;
};

static WORD get16(const BYTE *p) { return w16_ver_word(p); }
static DWORD get32(const BYTE *p) { return w16_ver_dword(p); }
static DWORD get32_big(const BYTE *p) { return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3]; }

static bool read_bytes(const W16ByteSource *source, DWORD offset, DWORD length, std::vector<BYTE> &out)
{
    out.resize(length);
    return length == 0 || source->read(source->context, offset, out.data(), length) == 0;
}

/* An image stored as PNG: its size from the IHDR chunk, its bytes up to
 * the end of the IEND chunk (an NE file rounds resources up to its
 * alignment). */
static bool decode_png(const std::vector<BYTE> &data, W16IconImage *icon)
{
    if (data.size() < PNG_IHDR_END || memcmp(data.data(), PNG_SIGNATURE, PNG_SIGNATURE_SIZE) != 0 ||
        memcmp(data.data() + 12, "IHDR", 4) != 0)
        return false;
    DWORD width = get32_big(data.data() + 16), height = get32_big(data.data() + 20);
    if (width == 0 || height == 0 || width > W16_ICON_SIDE_MAX || height > W16_ICON_SIDE_MAX)
        return false;
    static const char iend[] = "IEND";
    auto end = std::search(data.begin() + PNG_IHDR_END, data.end(), iend, iend + 4);
    if (end == data.end() || data.end() - end < 8)
        return false;
    icon->width = (int)width;
    icon->height = (int)height;
    icon->rgba.clear();
    icon->png.assign(data.begin(), end + 8);   /* the chunk type and its CRC */
    return true;
}

/* The bit-per-pixel value of pixel x in a row of the XOR bitmap. */
static DWORD pixel_index(const BYTE *row, int x, int bits)
{
    switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    default: return row[x];
    }
}

/* An image stored as a device-independent bitmap with its AND mask. */
static bool decode_dib(const std::vector<BYTE> &data, W16IconImage *icon)
{
    if (data.size() < DIB_HEADER_SIZE)
        return false;
    const BYTE *d = data.data();
    DWORD header = get32(d);
    int32_t width = (int32_t)get32(d + 4), both_heights = (int32_t)get32(d + 8);
    int bits = get16(d + 14);
    DWORD compression = get32(d + 16), used = get32(d + DIB_COLOURS_USED);
    if (header < DIB_HEADER_SIZE || header > data.size() || width < 1 || width > W16_ICON_SIDE_MAX ||
        both_heights < 2 || both_heights > 2 * W16_ICON_SIDE_MAX || get16(d + 12) != 1 || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    int height = both_heights / 2;
    DWORD colours = bits <= 8 ? (used ? used : 1u << bits) : 0;
    if (bits <= 8 && colours > (1u << bits))
        return false;
    size_t xor_stride = ((size_t)width * bits + 31) / 32 * 4, and_stride = ((size_t)width + 31) / 32 * 4;
    size_t palette = header, pixels = palette + (size_t)colours * 4, mask = pixels + xor_stride * height;
    bool has_mask = mask + and_stride * height <= data.size();
    if (mask > data.size() || (!has_mask && bits != 32))
        return false;

    icon->width = width;
    icon->height = height;
    icon->png.clear();
    icon->rgba.assign((size_t)width * height * 4, 0);
    bool own_alpha = false;
    if (bits == 32)
        for (int y = 0; y < height && !own_alpha; y++)
            for (int x = 0; x < width && !own_alpha; x++)
                own_alpha = d[pixels + y * xor_stride + x * 4 + 3] != 0;
    for (int y = 0; y < height; y++) {
        size_t from = (size_t)(height - 1 - y);     /* rows run bottom up */
        const BYTE *row = d + pixels + from * xor_stride;
        const BYTE *mask_row = has_mask ? d + mask + from * and_stride : nullptr;
        for (int x = 0; x < width; x++) {
            BYTE *out = &icon->rgba[((size_t)y * width + x) * 4];
            const BYTE *bgr;
            if (bits <= 8) {
                DWORD index = pixel_index(row, x, bits);
                if (index >= colours)
                    return false;
                bgr = d + palette + index * 4;
            } else {
                bgr = row + (size_t)x * (bits / 8);
            }
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            if (own_alpha)
                out[3] = bgr[3];
            else
                out[3] = mask_row && (mask_row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    return true;
}

static bool decode_image(const W16ByteSource *source, const IconCandidate &c, W16IconImage *icon)
{
    std::vector<BYTE> data;
    if (c.length == 0 || c.length > W16_ICON_BYTES_MAX || !read_bytes(source, c.offset, c.length, data))
        return false;
    if (data.size() >= PNG_SIGNATURE_SIZE && memcmp(data.data(), PNG_SIGNATURE, PNG_SIGNATURE_SIZE) == 0)
        return decode_png(data, icon);
    return decode_dib(data, icon);
}

/* Decodes the best image that decodes: the largest, then most colours. */
static int decode_best(const W16ByteSource *source, std::vector<IconCandidate> &candidates, W16IconImage *icon)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const IconCandidate &a, const IconCandidate &b) {
        return a.area != b.area ? a.area > b.area : a.bits > b.bits;
    });
    for (const IconCandidate &c : candidates)
        if (decode_image(source, c, icon))
            return W16_ICON_OK;
    return W16_ICON_NONE;
}

/* An icon directory's header: the number of its entries, 0 when it is
 * not one. */
static DWORD directory_count(const BYTE *header)
{
    if (get16(header) != 0 || get16(header + 2) != ICON_TYPE)
        return 0;
    return std::min<DWORD>(get16(header + 4), ICON_COUNT_MAX);
}

/* What an entry says of its image's size and colours. */
static void entry_size(const BYTE *entry, IconCandidate &c)
{
    int width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
    c.area = width * height;
    c.bits = get16(entry + 6);
    if (c.bits == 0 && entry[2])       /* older entries give the colours only */
        for (int colours = entry[2]; colours > 1; colours >>= 1)
            c.bits++;
}

static int icon_of_file(const W16ByteSource *source, UINT index, W16IconImage *icon)
{
    BYTE header[ICON_HEADER_SIZE];
    if (index != 0 || source->read(source->context, 0, header, sizeof header) != 0)
        return W16_ICON_NONE;
    DWORD count = directory_count(header);
    std::vector<BYTE> entries;
    if (count == 0 || !read_bytes(source, ICON_HEADER_SIZE, count * ICON_FILE_ENTRY_SIZE, entries))
        return W16_ICON_NONE;
    std::vector<IconCandidate> candidates;
    for (DWORD i = 0; i < count; i++) {
        const BYTE *e = &entries[i * ICON_FILE_ENTRY_SIZE];
        IconCandidate c = {get32(e + 12), get32(e + 8), 0, 0};
        entry_size(e, c);
        if (c.offset < source->size && c.length <= source->size - c.offset)
            candidates.push_back(c);
    }
    return decode_best(source, candidates, icon);
}

static int icon_of_executable(const W16ByteSource *source, UINT index, W16IconImage *icon)
{
    const W16ResourceWanted group_wanted = {W16_VER_RT_GROUP_ICON, true, index, W16_ICON_BYTES_MAX};
    DWORD offset, length;
    int kind;
    std::vector<BYTE> group;
    if (w16_ver_find_resource(source, &group_wanted, &offset, &length, &kind) != W16_VER_OK ||
        length < ICON_HEADER_SIZE || !read_bytes(source, offset, length, group))
        return W16_ICON_NONE;
    DWORD count = directory_count(group.data());
    if (count > (length - ICON_HEADER_SIZE) / ICON_GROUP_ENTRY_SIZE)
        count = (length - ICON_HEADER_SIZE) / ICON_GROUP_ENTRY_SIZE;
    std::vector<IconCandidate> candidates;
    for (DWORD i = 0; i < count; i++) {
        const BYTE *e = &group[ICON_HEADER_SIZE + i * ICON_GROUP_ENTRY_SIZE];
        const W16ResourceWanted image = {W16_VER_RT_ICON, false, get16(e + 12), W16_ICON_BYTES_MAX};
        IconCandidate c = {0, 0, 0, 0};
        entry_size(e, c);
        if (w16_ver_find_resource(source, &image, &c.offset, &c.length, &kind) == W16_VER_OK)
            candidates.push_back(c);
    }
    return decode_best(source, candidates, icon);
}

int w16_extract_icon_from(const W16ByteSource *source, UINT index, W16IconImage *icon)
{
    BYTE signature[2];
    if (source->size < 2 || source->read(source->context, 0, signature, sizeof signature) != 0)
        return W16_ICON_NONE;
    if (signature[0] == 'M' && signature[1] == 'Z')
        return icon_of_executable(source, index, icon);
    return icon_of_file(source, index, icon);
}

int w16_extract_icon(LPCSTR dos_path, UINT index, W16IconImage *icon)
{
    W16FileSource file;
    if (w16_ver_open_file(dos_path, &file) != W16_VER_OK)
        return W16_ICON_CANNOT_OPEN;
    int result = w16_extract_icon_from(&file.source, index, icon);
    w16_ver_close_file(&file);
    return result;
}

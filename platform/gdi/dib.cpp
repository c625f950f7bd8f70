/*
 * dib.cpp: StretchDIBits, device-independent bitmaps drawn onto a DC with
 * the raster operations the program uses (SRCCOPY, SRCAND, SRCPAINT), 1:1
 * or stretched.
 *
 * Format notes: the bitmap is a BITMAPINFOHEADER (biSize bytes, at least
 * 40), its colour table right behind it (biClrUsed entries, or 2^bits when
 * 0, for 1, 4 and 8 bits per pixel), and bits passed separately. Rows are
 * padded to 4 bytes and stored bottom-up when biHeight > 0, top-down when
 * it is negative. As in Windows, the source rectangle's y counts from the
 * bottom row of a bottom-up bitmap and from the top row of a top-down one.
 *
 * The caller passes no size for the bits: what the header describes is
 * what is read, never more. Source pixels outside the bitmap leave the
 * destination unchanged; colour indices past the table are black.
 *
 * Stretching picks the source pixel under each destination pixel's centre
 * (the COLORONCOLOR way) in every stretch mode; the result is the same for
 * the 1:1 drawing the program does.
 */
#include "gdi_private.h"

#include <cstring>

#define W16_DIB_MAX_SIDE 32767      /* larger bitmaps are refused */

struct DibSource {
    const uint8_t *bits;
    int width, height;              /* height > 0 */
    bool top_down;
    int bpp;
    long stride;
    uint32_t palette[256];          /* pixels of the colour table */
};

static bool read_dib(const BITMAPINFO *info, const void *bits, DibSource *src)
{
    const BITMAPINFOHEADER &h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB)
        return false;
    if (h.biWidth <= 0 || h.biWidth > W16_DIB_MAX_SIDE || h.biHeight == 0 || h.biHeight > W16_DIB_MAX_SIDE ||
        h.biHeight < -W16_DIB_MAX_SIDE)
        return false;
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    src->bits = static_cast<const uint8_t *>(bits);
    src->width = h.biWidth;
    src->top_down = h.biHeight < 0;
    src->height = src->top_down ? -h.biHeight : h.biHeight;
    src->bpp = bpp;
    src->stride = ((static_cast<long>(src->width) * bpp + 31) / 32) * 4;
    memset(src->palette, 0, sizeof src->palette);
    if (bpp <= 8) {
        DWORD entries = 1u << bpp;
        if (h.biClrUsed != 0 && h.biClrUsed < entries)
            entries = h.biClrUsed;
        const uint8_t *table = reinterpret_cast<const uint8_t *>(info) + h.biSize;
        for (DWORD i = 0; i < entries; i++) {
            const uint8_t *q = table + i * 4; /* blue, green, red, reserved */
            src->palette[i] = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
        }
    }
    return true;
}

/* The pixel at column sx of storage row `row` (both inside the bitmap). */
static uint32_t dib_pixel(const DibSource &src, int row, int sx)
{
    const uint8_t *p = src.bits + static_cast<long>(row) * src.stride;
    switch (src.bpp) {
    case 1: return src.palette[(p[sx >> 3] >> (7 - (sx & 7))) & 1];
    case 4: return src.palette[(sx & 1) ? (p[sx >> 1] & 0x0F) : (p[sx >> 1] >> 4)];
    case 8: return src.palette[p[sx]];
    case 24: p += static_cast<long>(sx) * 3; break;
    default: p += static_cast<long>(sx) * 4; break;
    }
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

/* Source offset (from the rectangle's first row or column) under the centre
 * of destination pixel i of n, for a source span of m. */
static long source_offset(long i, long n, long m)
{
    return ((2 * i + 1) * m) / (2 * n);
}

int StretchDIBits(HDC handle, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc || !bits || !info || usage != DIB_RGB_COLORS)
        return 0;
    if (rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT)
        return 0;
    if (width <= 0 || height <= 0 || src_width <= 0 || src_height <= 0)
        return 0;
    DibSource src;
    if (!read_dib(info, bits, &src))
        return 0;

    RECT area = w16_dc_to_surface(dc, x, y, static_cast<long>(x) + width, static_cast<long>(y) + height);
    long dest_left = static_cast<long>(x) + dc->origin_x, dest_top = static_cast<long>(y) + dc->origin_y;
    W16Surface *s = dc->surface;
    w16_dc_for_each_clip(dc, area, [&](const RECT &r) {
        for (int py = r.top; py < r.bottom; py++) {
            long k = source_offset(py - dest_top, height, src_height); /* rows down from the rectangle's top */
            long row = src.top_down ? static_cast<long>(src_y) + k : static_cast<long>(src_y) + src_height - 1 - k;
            if (row < 0 || row >= src.height)
                continue;
            /* Bottom-up bitmaps store their bottom row first, so in both
             * orders the row number is the storage row. */
            int storage = static_cast<int>(row);
            uint32_t *out = s->pixels + static_cast<size_t>(py) * s->width;
            for (int px = r.left; px < r.right; px++) {
                long sx = static_cast<long>(src_x) + source_offset(px - dest_left, width, src_width);
                if (sx < 0 || sx >= src.width)
                    continue;
                uint32_t pixel = dib_pixel(src, storage, static_cast<int>(sx));
                if (rop == SRCCOPY)
                    out[px] = pixel;
                else if (rop == SRCAND)
                    out[px] &= pixel;
                else
                    out[px] |= pixel;
            }
        }
    });
    return src_height;
}

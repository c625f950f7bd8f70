/*
 * backdrop_bitmaps.cpp: the bitmap slot table and the drawing of its
 * pictures over the backdrop's gradient.
 *
 * Each picture stays in memory in device-independent form and is drawn 1:1
 * with StretchDIBits on every paint. An opaque picture is one SRCCOPY. A
 * transparent one is drawn twice over the same rectangle with its colour
 * table rewritten in place between the draws, so that no mask bitmap and no
 * work per pixel is needed:
 *   mask pass (SRCAND):   pure-blue entries white, all others black, so the
 *                         key-colour pixels leave the screen as it was and
 *                         the others paint it black;
 *   image pass (SRCPAINT): the white entries black, the others their own
 *                         colours again, ORed onto the black of the mask.
 * The table is copied back before the paint goes on to the next slot.
 *
 * Format notes: data is the block from offset 10 on: a BITMAPINFOHEADER
 * whose biSize gives its length, the colour table right behind it (RGBQUADs:
 * blue, green, red, reserved), and the bits at bits_offset. Blocks are
 * checked when they are loaded (bitmap_block_fits), so the drawing never
 * reads or writes beyond a block's end.
 */
#include "backdrop_bitmaps.h"

#include "../core/script_format.h"

#include <cstring>

BitmapSlot bitmap_slots[BITMAP_SLOT_COUNT];

/* BITMAPINFOHEADER fields, as offsets into the block's BITMAPINFO. */
#define BIH_SIZE 0
#define BIH_WIDTH 4
#define BIH_HEIGHT 8
#define BIH_BIT_COUNT 14
#define BIH_COMPRESSION 16
#define BIH_CLR_USED 32
#define BIH_LENGTH 40               /* sizeof(BITMAPINFOHEADER) */

/* ---- The slot table ---- */

void free_bitmap_slot(int slot)
{
    if (slot < 0 || slot >= BITMAP_SLOT_COUNT)
        return;
    BitmapSlot &s = bitmap_slots[slot];
    if (s.memory) {
        GlobalUnlock(s.memory);
        GlobalFree(s.memory);
    }
    s.memory = 0;
    s.data = nullptr;
}

void free_backdrop_bitmaps(void)
{
    for (int i = 0; i < BITMAP_SLOT_COUNT && bitmap_slots[i].data; i++)
        free_bitmap_slot(i);
}

void remove_backdrop_bitmaps(int last_only)
{
    for (int i = 0; i < BITMAP_SLOTS_USED && bitmap_slots[i].data; i++) {
        /* Slot 8 is never filled, so behind slot 7 the test finds it empty. */
        if (!last_only || !bitmap_slots[i + 1].data)
            free_bitmap_slot(i);
    }
}

int first_empty_bitmap_slot(void)
{
    for (int i = 0; i < BITMAP_SLOTS_USED; i++)
        if (!bitmap_slots[i].data)
            return i;
    return -1;
}

/* ---- Checking a block ---- */

int bitmap_block_fits(const uint8_t *info, uint32_t length, uint32_t bits_offset, uint16_t colour_count)
{
    if (!info || length < BIH_LENGTH || colour_count > BITMAP_MAX_COLOURS)
        return 0;
    uint32_t header = get_u32(info + BIH_SIZE);
    if (header < BIH_LENGTH || header > length)
        return 0;
    int32_t width = (int32_t)get_u32(info + BIH_WIDTH);
    int32_t height = (int32_t)get_u32(info + BIH_HEIGHT);
    uint16_t bpp = get_u16(info + BIH_BIT_COUNT);
    if (get_u32(info + BIH_COMPRESSION) != BI_RGB)
        return 0;   /* compressed bits have no size that the header fixes */
    if (width <= 0 || height == 0)
        return 0;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;

    /* The table the drawing reads: biClrUsed entries, or all 2^bits of a
     * bitmap of up to 8 bits when biClrUsed is 0 or larger. */
    uint64_t entries = 0;
    if (bpp <= 8) {
        uint32_t used = get_u32(info + BIH_CLR_USED);
        entries = 1u << bpp;
        if (used != 0 && used < entries)
            entries = used;
    }
    if (colour_count > entries)
        entries = colour_count;
    if ((uint64_t)header + entries * 4 > length)
        return 0;

    uint64_t rows = height < 0 ? (uint64_t)(-(int64_t)height) : (uint64_t)height;
    uint64_t stride = (((uint64_t)width * bpp + 31) / 32) * 4;
    if ((uint64_t)bits_offset + stride * rows > length)
        return 0;
    return 1;
}

/* ---- Drawing ---- */

static bool is_key_colour(const uint8_t *entry) { return entry[0] == 255 && entry[1] == 0 && entry[2] == 0; }

static bool is_white(const uint8_t *entry) { return entry[0] == 255 && entry[1] == 255 && entry[2] == 255; }

static void draw_slot(HDC hdc, const BitmapSlot &s, DWORD rop)
{
    const uint8_t *bits = static_cast<const uint8_t *>(s.data) + s.bits_offset;
    StretchDIBits(hdc, s.x, s.y, s.width, s.height, 0, 0, s.width, s.height, bits,
                  static_cast<const BITMAPINFO *>(s.data), DIB_RGB_COLORS, rop);
}

static void draw_transparent(HDC hdc, const BitmapSlot &s)
{
    static uint8_t save_area[BITMAP_SAVE_AREA_SIZE];
    uint8_t *table = static_cast<uint8_t *>(s.data) + get_u32(static_cast<const uint8_t *>(s.data) + BIH_SIZE);
    int count = s.colour_count <= BITMAP_MAX_COLOURS ? s.colour_count : BITMAP_MAX_COLOURS;
    size_t table_bytes = (size_t)count * 4;
    memcpy(save_area, table, table_bytes);

    for (int j = 0; j < count; j++) {
        uint8_t *e = table + j * 4;
        if (is_key_colour(e))
            e[1] = e[2] = 255;
        else
            e[0] = e[1] = e[2] = 0;
    }
    draw_slot(hdc, s, SRCAND);

    for (int j = 0; j < count; j++) {
        uint8_t *e = table + j * 4;
        if (is_white(e))
            e[0] = e[1] = e[2] = 0;
        else
            memcpy(e, save_area + j * 4, 3);
    }
    draw_slot(hdc, s, SRCPAINT);

    memcpy(table, save_area, table_bytes);
}

void draw_backdrop_bitmaps(HDC hdc)
{
    for (int i = 0; i < BITMAP_SLOTS_USED && bitmap_slots[i].data; i++) {
        const BitmapSlot &s = bitmap_slots[i];
        SetStretchBltMode(hdc, COLORONCOLOR);
        if (s.transparent)
            draw_transparent(hdc, s);
        else
            draw_slot(hdc, s, SRCCOPY);
    }
}

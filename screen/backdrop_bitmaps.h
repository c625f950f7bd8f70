/*
 * backdrop_bitmaps.h: the script's pictures on the backdrop.
 *
 * The bitmap slot table holds up to eight pictures placed by OP_SHOW_BITMAP;
 * the backdrop paint draws them over the gradient, and shutdown frees them.
 *
 * Owner: the table owns the heap blocks its slots name. The occupied slots
 * always form a prefix (slots 0 to n - 1); slot order is drawing order. An
 * empty slot is recognised by its null data alone; its other fields keep
 * stale values.
 */
#ifndef I16_BACKDROP_BITMAPS_H
#define I16_BACKDROP_BITMAPS_H

#include "../platform/windows.h"

#define BITMAP_SLOT_COUNT 9         /* the ninth stays empty: it ends every scan */
#define BITMAP_SLOTS_USED 8         /* pictures on the backdrop at most */
#define BITMAP_MAX_COLOURS 256      /* colour_count at most: the save area's entries */
#define BITMAP_SAVE_AREA_SIZE 1024  /* BITMAP_MAX_COLOURS RGBQUADs */

/* One picture: the block from its BITMAPINFO on, and where it goes. */
struct BitmapSlot {
    void *data;             /* BITMAPINFO, colour table, bits; nullptr: empty */
    uint16_t width;         /* drawn size, from the block's header */
    uint16_t height;
    uint16_t colour_count;  /* colour-table entries the transparent drawing rewrites */
    uint32_t bits_offset;   /* the bits lie at data + bits_offset */
    int16_t x;              /* left edge in client coordinates */
    int16_t y;              /* top edge */
    uint16_t transparent;   /* 1: pure-blue entries let the backdrop show through */
    HGLOBAL memory;         /* the heap block that data lies in */
};

extern BitmapSlot bitmap_slots[BITMAP_SLOT_COUNT];

/* Draws the occupied slots in slot order (called by the backdrop paint). */
void draw_backdrop_bitmaps(HDC hdc);
/* Frees the data of every slot from slot 0 up to the first empty one. */
void free_backdrop_bitmaps(void);

/* The removal of an OP_SHOW_BITMAP record: with last_only, frees only the
 * last occupied slot (nothing when the table is empty); else frees them all. */
void remove_backdrop_bitmaps(int last_only);

/* The first empty slot among the eight that can be used, or -1 when all
 * are occupied. */
int first_empty_bitmap_slot(void);

/* Releases one slot's heap block and marks the slot empty. */
void free_bitmap_slot(int slot);

/* Whether a block can be drawn without reading beyond its end: `info` is the
 * block from its BITMAPINFO on, `length` bytes of it. Checks the header
 * (biSize, size, bit count, no compression), the colour table (the entries
 * the drawing reads and the colour_count entries the transparent drawing
 * rewrites) and the bits (rows of width and bit count, padded to 4 bytes,
 * times the height) against the length. 1 when the block is sound, else 0. */
int bitmap_block_fits(const uint8_t *info, uint32_t length, uint32_t bits_offset, uint16_t colour_count);

#endif

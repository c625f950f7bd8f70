/*
 * show_bitmap_record.cpp: OP_SHOW_BITMAP, a picture placed on the backdrop.
 *
 * The record's bitmap block is decompressed into a temporary "MIC" file,
 * read from there into a heap block of its own (which may exceed 64 KB) and
 * kept in the first empty slot of the bitmap slot table; the main window is
 * then invalidated so that the run loop's UpdateWindow repaints it. Removal
 * flags free all pictures, or only the last one, before the decoding starts,
 * so the repaints while the decoder pumps messages see the old pictures
 * gone and the new one not yet there.
 *
 * A block that cannot be drawn without reading beyond its end (shorter than
 * its header, or with a colour table or bits that end before what its header
 * demands: a damaged archive, a decoding cut short by Cancel) is dropped, as
 * is one whose heap block cannot be had. The record never ends the run.
 */
#include "../core/archive_stream.h"
#include "../core/deflate_decoder.h"
#include "../core/interpreter.h"
#include "../core/script_format.h"
#include "../screen/backdrop_bitmaps.h"
#include "handlers.h"

#define BITMAP_TEMP_PREFIX "MIC"
#define BITMAP_TEMP_NAME_SIZE 260   /* GetTempFileName writes at most 144 bytes */

/* Creates the temporary file anew and opens it for reading and writing;
 * HFILE_ERROR when it cannot be had (a file that was named is deleted). */
static HFILE open_bitmap_temp(char *name)
{
    name[0] = 0;
    if (GetTempFileName(0, BITMAP_TEMP_PREFIX, 0, name) == 0) {
        name[0] = 0;
        return HFILE_ERROR;
    }
    name[BITMAP_TEMP_NAME_SIZE - 1] = 0;
    HFILE file = _lcreat(name, 0);
    if (file != HFILE_ERROR) {
        _lclose(file);
        file = _lopen(name, OF_READWRITE);
    }
    if (file == HFILE_ERROR)
        _dos_delete(name);
    return file;
}

/* Reads the decompressed block from `file` into `slot`; a block that cannot
 * be allocated, read whole or drawn safely leaves the slot empty. */
static void load_bitmap_slot(int slot, HFILE file, int16_t x, int16_t y, uint16_t transparent)
{
    LONG size = _llseek(file, 0, FILE_END);
    if (size <= BB_INFO)
        return;
    DWORD length = (DWORD)(size - BB_INFO);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, length);
    void *data = memory ? GlobalLock(memory) : nullptr;
    if (!data) {
        if (memory)
            GlobalFree(memory);
        return;
    }

    uint8_t header[BB_INFO];
    _llseek(file, 0, FILE_BEGIN);
    bool whole = _lread(file, header, BB_INFO) == BB_INFO && _hread(file, data, (LONG)length) == (LONG)length;
    uint32_t bits_offset = get_u32(header + BB_BITS_OFFSET);
    uint16_t colour_count = get_u16(header + BB_COLOUR_COUNT);
    if (!whole || !bitmap_block_fits(static_cast<const uint8_t *>(data), length, bits_offset, colour_count)) {
        GlobalUnlock(memory);
        GlobalFree(memory);
        return;
    }

    BitmapSlot &s = bitmap_slots[slot];
    s.memory = memory;
    s.data = data;
    s.width = get_u16(header + BB_WIDTH);
    s.height = get_u16(header + BB_HEIGHT);
    s.bits_offset = bits_offset;
    s.colour_count = colour_count;
    s.x = x;
    s.y = y;
    s.transparent = transparent;
}

int show_bitmap_record(void)
{
    uint8_t flags = current_record[BM_FLAGS];
    int16_t x = (int16_t)get_u16(current_record + BM_X);
    int16_t y = (int16_t)get_u16(current_record + BM_Y);
    uint32_t data_start = get_u32(current_record + BM_DATA_START);
    uint32_t data_end = get_u32(current_record + BM_DATA_END);

    char name[BITMAP_TEMP_NAME_SIZE];
    HFILE file = open_bitmap_temp(name);
    if (file == HFILE_ERROR)
        return 0;

    if (flags & (BITMAP_REMOVE_ALL | BITMAP_REMOVE_LAST))
        remove_backdrop_bitmaps(flags & BITMAP_REMOVE_LAST);

    seek_data(data_start);
    decode_member(volume_handle, file, data_end - data_start);

    int slot = first_empty_bitmap_slot();
    if (slot >= 0)
        load_bitmap_slot(slot, file, x, y, (flags & BITMAP_TRANSPARENT) ? 1 : 0);

    _lclose(file);
    _dos_delete(name);
    InvalidateRgn(main_window, 0, FALSE);
    return 0;
}

/*
 * deflate_output_window.cpp: the window buffer, where decoded bytes go.
 *
 * The buffer is a row of 32,768-byte pieces and a slack behind them. The
 * history half (`window`) holds the 32,768 bytes decoded before the output
 * half, the piece behind it, began; the output half is written out whole
 * each time it fills (the rest when the member ends). A half written whole
 * becomes the history, and decoding goes on in the piece behind it, so
 * every distance reads straight backwards, never around a wrap; only the
 * last piece of the row is copied to the front, once every
 * DECODE_OUTPUT_HALVES writes. The fast loop's word-wide copies may run
 * past the output half into the piece behind it or the slack, where
 * nothing is decoded yet. A member that ends with a part of a half copies
 * that part over the history at the same indexes, as a ring would hold it. Byte i of the history half is
 * what byte i of a 32,768-byte ring window would hold: the content carries
 * over from member to member, and distances are not checked against the
 * output produced so far, so a distance that reaches before the member's
 * start reads what earlier work left in that ring.
 *
 * A write that comes up short sets disk_full; the bytes count as written
 * and decoding goes on to the end of the block, where the member driver
 * stops.
 */
#include "deflate_internal.h"

#include <cstring>

#include "archive_stream.h"
#include "installer_state.h"

uint8_t *window = nullptr;
uint16_t window_fill = 0;
HFILE output_handle = HFILE_ERROR;
decode_sink *output_sink = nullptr;

/* ---- Buffers ------------------------------------------------------------------ */

/* The global memory blocks behind window and input_buffer. A block larger
 * than a page is whole pages of its own, so both buffers begin at a page,
 * a multiple of 64 bytes (block copies and the host's reads and writes run
 * at the same speed whatever was allocated before), and start as zero
 * pages that are made only where decoding touches them: clearing both
 * buffers whole, twice a run (the archive search has buffers of its own),
 * cost a one-file installation some hundred microseconds. */
static HGLOBAL window_memory = 0;
static HGLOBAL input_memory = 0;
/* The first piece of the window buffer, where the history goes back to at
 * the row's end. */
static uint8_t *window_start = nullptr;

/* A zeroed block of `size` bytes; *memory receives its handle. */
static uint8_t *allocate_buffer(size_t size, HGLOBAL *memory)
{
    *memory = GlobalAlloc(GPTR, (DWORD)size);
    return *memory ? static_cast<uint8_t *>(GlobalLock(*memory)) : nullptr;
}

void allocate_decoder_buffers(void)
{
    window = allocate_buffer(DECODE_BUFFER_SIZE, &window_memory);
    window_start = window;
    input_buffer = allocate_buffer(STREAM_BUFFER_SIZE, &input_memory);
}

void free_decoder_buffers(void)
{
    if (window_memory)
        GlobalFree(window_memory);
    if (input_memory)
        GlobalFree(input_memory);
    window_memory = 0;
    input_memory = 0;
    window = nullptr;
    window_start = nullptr;
    input_buffer = nullptr;
}

/* ---- Output ------------------------------------------------------------------- */

void carry_window(void)
{
    if (window_fill < DECODE_WINDOW_SIZE) {
        memcpy(window, output_half(), window_fill);
    } else if (output_half() + DECODE_WINDOW_SIZE < window_start + DECODE_BUFFER_SIZE - DECODE_WINDOW_SLACK) {
        window = output_half(); /* a whole half is the history as it lies */
    } else {
        memcpy(window_start, output_half(), DECODE_WINDOW_SIZE);
        window = window_start;
    }
    window_fill = 0;
}

void flush_window(void)
{
    if (window_fill == 0)
        return;
    if (output_sink)
        output_sink(output_half(), window_fill);
    else if (_lwrite(output_handle, output_half(), window_fill) != window_fill)
        disk_full = 1; /* the bytes count as written; decoding goes on to the block's end */
    carry_window();
}

void flush_full_window(void)
{
    unsigned beyond = window_fill - DECODE_WINDOW_SIZE;
    const uint8_t *beyond_at = output_half() + DECODE_WINDOW_SIZE;
    window_fill = DECODE_WINDOW_SIZE;
    flush_window();
    /* The bytes beyond lie at the new output half's start already, unless
     * the history went back to the buffer's front. */
    if (output_half() != beyond_at)
        memcpy(output_half(), beyond_at, beyond);
    window_fill = (uint16_t)beyond;
}

/* Copies n bytes forward, byte after byte in effect: when the source lies
 * less than n bytes behind the destination, the copy repeats the bytes it
 * has just written, as a Deflate copy requires. */
static inline void copy_forward(uint8_t *dest, const uint8_t *src, unsigned n)
{
    if ((size_t)(dest - src) >= n) {
        memcpy(dest, src, n);
    } else if (dest - src == 1) {
        memset(dest, src[0], n);
    } else {
        for (unsigned i = 0; i < n; i++)
            dest[i] = src[i];
    }
}

void copy_match(unsigned length, unsigned distance)
{
    while (length > 0) {
        uint8_t *dest = output_half() + window_fill;
        unsigned run = DECODE_WINDOW_SIZE - window_fill;
        if (run > length)
            run = length;
        copy_forward(dest, dest - distance, run);
        window_fill = (uint16_t)(window_fill + run);
        length -= run;
        if (window_fill == DECODE_WINDOW_SIZE)
            flush_window();
    }
}

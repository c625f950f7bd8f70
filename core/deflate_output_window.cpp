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

#include <cstdlib>
#include <cstring>

#include "archive_stream.h"
#include "installer_state.h"

uint8_t *window = nullptr;
uint16_t window_fill = 0;
HFILE output_handle = HFILE_ERROR;
decode_sink *output_sink = nullptr;

/* ---- Buffers ------------------------------------------------------------------ */

/* The allocations behind window and input_buffer, which begin at the first
 * multiple of BUFFER_ALIGNMENT in them: block copies and the host's reads and
 * writes run at the same speed whatever the heap looked like before. */
#define BUFFER_ALIGNMENT 64
static uint8_t *window_block = nullptr;
/* The first piece of the window buffer, where the history goes back to at
 * the row's end. */
static uint8_t *window_start = nullptr;
static uint8_t *input_block = nullptr;

/* Allocates `size` cleared bytes at an aligned address; *block receives the
 * allocation. Returns the aligned start, or nullptr. calloc, where a
 * buffer this large comes fresh from the system, clears nothing itself:
 * only the pages decoding touches are ever made, where clearing them all
 * cost a short run some hundred microseconds. */
static uint8_t *allocate_aligned(size_t size, uint8_t **block)
{
    *block = static_cast<uint8_t *>(calloc(size + BUFFER_ALIGNMENT - 1, 1));
    if (!*block)
        return nullptr;
    size_t misalignment = (size_t)((uintptr_t)*block % BUFFER_ALIGNMENT);
    return *block + (misalignment ? BUFFER_ALIGNMENT - misalignment : 0);
}

void allocate_decoder_buffers(void)
{
    window = allocate_aligned(DECODE_BUFFER_SIZE, &window_block);
    window_start = window;
    input_buffer = allocate_aligned(STREAM_BUFFER_SIZE, &input_block);
}

void free_decoder_buffers(void)
{
    free(window_block);
    free(input_block);
    window_block = nullptr;
    input_block = nullptr;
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

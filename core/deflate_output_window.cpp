/*
 * deflate_output_window.cpp: the window buffer, where decoded bytes go.
 *
 * The buffer is a history half, holding the 32,768 bytes decoded before
 * the output half began, then the output half, which is written out whole
 * each time it fills (the rest when the member ends), then a slack that
 * the fast loop's word-wide copies may run into. After each write the
 * output half is copied over the history half, so every distance reads
 * straight backwards, never around a wrap. Byte i of the history half is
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
#include <new>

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
static uint8_t *input_block = nullptr;

/* Allocates `size` cleared bytes at an aligned address; *block receives the
 * allocation. Returns the aligned start, or nullptr. */
static uint8_t *allocate_aligned(size_t size, uint8_t **block)
{
    *block = new (std::nothrow) uint8_t[size + BUFFER_ALIGNMENT - 1]();
    if (!*block)
        return nullptr;
    size_t misalignment = (size_t)((uintptr_t)*block % BUFFER_ALIGNMENT);
    return *block + (misalignment ? BUFFER_ALIGNMENT - misalignment : 0);
}

void allocate_decoder_buffers(void)
{
    window = allocate_aligned(DECODE_BUFFER_SIZE, &window_block);
    input_buffer = allocate_aligned(STREAM_BUFFER_SIZE, &input_block);
}

void free_decoder_buffers(void)
{
    delete[] window_block;
    delete[] input_block;
    window_block = nullptr;
    input_block = nullptr;
    window = nullptr;
    input_buffer = nullptr;
}

/* ---- Output ------------------------------------------------------------------- */

void carry_window(void)
{
    memcpy(window, output_half(), window_fill);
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
    window_fill = DECODE_WINDOW_SIZE;
    flush_window();
    memcpy(output_half(), output_half() + DECODE_WINDOW_SIZE, beyond);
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

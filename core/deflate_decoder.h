/*
 * deflate_decoder.h: decompresses one raw Deflate stream (RFC 1951) from the
 * archive stream into a file.
 *
 * A member (or the script) is read through next_byte() of the archive
 * stream and written in 32,768-byte pieces through _lwrite. The decoder lets
 * the message pump run before each block (the pump hook, with 1), stops soon
 * after the user cancels (cancel_requested) and reports a short write
 * through disk_full.
 *
 * Owner: the window and the input buffer are allocated once for the run by
 * allocate_decoder_buffers and freed by free_decoder_buffers; code tables
 * exist only while their block is decoded.
 */
#ifndef I16_DEFLATE_DECODER_H
#define I16_DEFLATE_DECODER_H

#include "../platform/windows.h"

/* Results of decode_member */
#define DECODE_OK 0          /* final block done, or stopped between blocks by cancel or full disk */
#define DECODE_BAD_DATA 1    /* damaged or truncated data, or cancelled at a byte fetch */
#define DECODE_BAD_CODE 2    /* block type 3, or over-subscribed code lengths */
#define DECODE_NO_MEMORY 3   /* no memory for a code table */

#define DECODE_WINDOW_SIZE 32768     /* the sliding window: the most a distance reaches back, and one write */
#define DECODE_WINDOW_SLACK 320      /* room behind the last output half for the fast loop's last turn */
#define DECODE_OUTPUT_HALVES 4       /* output halves in the buffer behind the first history */
#define DECODE_BUFFER_SIZE ((1 + DECODE_OUTPUT_HALVES) * DECODE_WINDOW_SIZE + DECODE_WINDOW_SLACK)

/*
 * The window buffer, DECODE_BUFFER_SIZE bytes: pieces of DECODE_WINDOW_SIZE
 * bytes one behind the other, then the slack. `window` points at the
 * history half (the last DECODE_WINDOW_SIZE bytes decoded before the
 * output half began); the output half (window_fill bytes decoded and not
 * yet written) is the piece behind it. When the output half has been
 * written whole it becomes the history and the piece behind it the next
 * output half; only at the buffer's end is the last half copied to the
 * front. Byte i of the history half is the window's byte i as a 32,768-byte
 * ring would hold it; the content carries over from member to member.
 */
extern uint8_t *window;
extern uint16_t window_fill;         /* bytes in the output half not yet written out */
extern HFILE output_handle;          /* where decoded bytes are written */

/* When set, decoded bytes go to this function instead of output_handle:
 * each piece flush_window would write, in order (the archive search walks
 * a script as it is decoded, without a file to hold it). Null: _lwrite. */
typedef void decode_sink(const uint8_t *bytes, uint16_t count);
extern decode_sink *output_sink;

/* Which decoding loop decode_codes runs while input and room allow. The
 * default picks the fastest the processor has; tests and the fuzz target
 * set the others. DECODE_LOOP_READER_ONLY decodes every symbol the format
 * reader's way, byte by byte. */
#define DECODE_LOOP_AUTO 0
#define DECODE_LOOP_GENERIC 1
#define DECODE_LOOP_BMI2 2           /* x86-64 processors with BMI2; elsewhere the generic loop */
#define DECODE_LOOP_READER_ONLY 3
extern int decode_loop_choice;

/* Allocates window and input_buffer (once, at start-up). */
void allocate_decoder_buffers(void);
/* Frees both (at shutdown). */
void free_decoder_buffers(void);

/* Decodes the raw Deflate stream of `compressed_length` bytes at the archive
 * stream's position, read from `input` (the stream's volume_handle), into
 * `output`, a file open for writing. Returns a DECODE_ result. */
int16_t decode_member(HFILE input, HFILE output, uint32_t compressed_length);

/* Writes the output half's unwritten bytes (a short write sets disk_full)
 * and carries them into the history half. */
void flush_window(void);

/* Whole bytes of input that the last decode_member took from the archive
 * stream but did not use: those still held in its bit buffer when it
 * returned (a lookup reads a few bits beyond a short code). The bytes a
 * member's stream fills are those taken less these. */
unsigned decode_unused_input(void);

#endif

/*
 * deflate_decoder.h: decompresses one raw Deflate stream (RFC 1951) from the
 * archive stream into a file.
 *
 * A member (or the script) is read through next_byte() of the archive
 * stream and written in 32,768-byte pieces through _lwrite. The decoder lets
 * the message pump run before each block (pump_messages(1)), stops soon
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

#define DECODE_WINDOW_SIZE 32768     /* the sliding window, also the output buffer */

extern uint8_t *window;              /* DECODE_WINDOW_SIZE bytes; keeps its content between members */
extern uint16_t window_fill;         /* bytes in window not yet written out */
extern HFILE output_handle;          /* where decoded bytes are written */

/* Allocates window and input_buffer (once, at start-up). */
void allocate_decoder_buffers(void);
/* Frees both (at shutdown). */
void free_decoder_buffers(void);

/* Decodes the raw Deflate stream of `compressed_length` bytes at the archive
 * stream's position, read from `input` (the stream's volume_handle), into
 * `output`, a file open for writing. Returns a DECODE_ result. */
int16_t decode_member(HFILE input, HFILE output, uint32_t compressed_length);

/* Writes the window's unwritten bytes; a short write sets disk_full. */
void flush_window(void);

#endif

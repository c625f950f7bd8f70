/*
 * archive_stream.h: the archive as one logical byte sequence.
 *
 * The archive begins inside the program file and may continue in volume
 * files; this module keeps the current position in that sequence, places it
 * at the script or at a member of the data area, and hands the decoder its
 * compressed bytes from a 32,768-byte chunk at a time.
 *
 * Layout, at logical positions (A = the archive offset field's value):
 *   A          u32 script_length N, little-endian
 *   A + 4      the script, N bytes of raw Deflate
 *   A + 4 + N  the data area: the members, one raw Deflate stream each
 *
 * With volume_size V > 0, volume k (k >= 1, the program file being volume 1)
 * holds logical positions (k - 1) * V .. k * V - 1 at its file offsets
 * 0 .. V - 1. With V = 0 the stream is the program file alone.
 *
 * Positions are 32-bit; they are formed with unsigned arithmetic, which
 * gives the same bits as the signed 32-bit arithmetic the format is defined
 * with, without overflow.
 *
 * Owner: the stream state is one global instance, live for the whole run.
 * input_buffer is allocated and freed with the decoder's window
 * (allocate_decoder_buffers / free_decoder_buffers).
 */
#ifndef I16_ARCHIVE_STREAM_H
#define I16_ARCHIVE_STREAM_H

#include "../platform/windows.h"

#define STREAM_CHUNK_SIZE 32768      /* most bytes one refill reads */
#define STREAM_BUFFER_SIZE 32832     /* input_buffer: a chunk and 64 spare bytes */

extern uint32_t stream_pos;          /* logical position of the next byte the chunk reader reads */
extern uint32_t volume_base;         /* logical position of the current volume's first byte */
extern HFILE volume_handle;          /* the current volume; -1 while none is open */
extern HFILE input_handle;           /* what the chunk reader reads from (the decoder's input) */
extern uint32_t member_remaining;    /* compressed bytes of the current member not yet read */
extern uint8_t *input_buffer;        /* STREAM_BUFFER_SIZE bytes: the last chunk read */
extern uint16_t input_index;         /* next unread byte in input_buffer */
extern uint16_t input_count;         /* bytes of the last chunk */

extern uint32_t script_length;       /* compressed bytes of the script */
extern uint32_t archive_start;       /* logical position of the length field (A) */

/* stream_pos = position; the current volume is sought to position - volume_base. */
void position_stream(uint32_t position);

/* Reads the u32 script_length at the stream's position, which it also takes
 * as the archive's start (A) for seek_data; stream_pos advances by 4.
 * Called right after position_stream(A). */
void read_script_length(void);

/* Positions the stream at data-area offset `offset`. */
void seek_data(uint32_t offset);

/* Reads the member's next chunk; returns its first byte (0-255), or -1 when
 * no byte can be had. */
int16_t refill_input(void);

/* The next compressed byte of the member (0-255), or -1 at its end. A bounds
 * test and a buffer read; only a used-up chunk costs a call. */
inline int16_t next_byte(void)
{
    if (input_index < input_count)
        return input_buffer[input_index++];
    return refill_input();
}

/* Bytes read so far from the archive stream's files: the current volume's
 * file position plus volume_base (volume_base alone while no volume is open). */
uint32_t archive_position(void);

#endif

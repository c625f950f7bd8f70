/*
 * member_decoder.h: decoding one raw Deflate stream (the script or a member)
 * held in memory.
 *
 * The result codes are the installer's own decoder results (DECODE_OK,
 * DECODE_BAD_DATA, ...), so that a damaged member is reported in the terms
 * the installer would meet it in (a stream whose bytes run out before its
 * final block is DECODE_BAD_DATA); DECODE_TOO_LARGE is the tools' own.
 */
#ifndef I16_TOOLS_MEMBER_DECODER_H
#define I16_TOOLS_MEMBER_DECODER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#define TOOL_DECODE_OK 0
#define TOOL_DECODE_BAD_DATA 1
#define TOOL_DECODE_BAD_CODE 2
#define TOOL_DECODE_NO_MEMORY 3
#define TOOL_DECODE_TOO_LARGE 4   /* output beyond DECODED_SIZE_LIMIT */

/* No installer of this kind holds a file this large; a stream that decodes
 * beyond it is taken as damaged rather than filling the host's memory. */
#define DECODED_SIZE_LIMIT (1024ull * 1024 * 1024)

/* Decodes `length` compressed bytes into out (replacing its content).
 * Returns a TOOL_DECODE_ code; out holds what was decoded up to a failure. */
int decode_stream(const uint8_t *data, size_t length, std::vector<uint8_t> &out);

/* Bytes held in an anonymous host file for decoding streams at offsets. */
struct DecodeSource {
    int16_t handle = -1;       /* HFILE of the file; -1 when none */
    uint64_t length = 0;
};

/* Copies data into a new source; false when the host has no room. */
bool open_decode_source(const uint8_t *data, size_t length, DecodeSource &source);
void close_decode_source(DecodeSource &source);

/* Decodes the `length` compressed bytes at `offset` of the source, as
 * decode_stream does. The decoder reads the source a chunk at a time, so a
 * stream that goes wrong early costs only its first chunk. */
int decode_from_source(const DecodeSource &source, uint64_t offset, size_t length, std::vector<uint8_t> &out);

/* Takes one decoded piece, in order; false when it cannot keep it. */
typedef std::function<bool(const uint8_t *bytes, size_t count)> DecodedPieces;

/* Pieces appended to out. */
DecodedPieces append_to(std::vector<uint8_t> &out);

/* Decodes the `length` compressed bytes at `offset` of the open file
 * `handle` (an HFILE), handing each decoded piece to `take` as the decoder
 * writes it: nothing is held in memory but the decoder's own buffers. A
 * piece that `take` refuses stops decoding at the end of its block with
 * TOOL_DECODE_NO_MEMORY; a stream that decodes beyond DECODED_SIZE_LIMIT
 * stops the same way with TOOL_DECODE_TOO_LARGE. *size receives the bytes
 * handed over. */
int decode_from_handle(int16_t handle, uint64_t offset, uint64_t length, const DecodedPieces &take, uint64_t *size);

/* "DECODE_OK", "DECODE_BAD_DATA", ... */
const char *decode_result_name(int result);

#endif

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

/* "DECODE_OK", "DECODE_BAD_DATA", ... */
const char *decode_result_name(int result);

#endif

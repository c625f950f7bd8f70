/*
 * member_decoder_zlib.cpp: raw Deflate decoding through zlib.
 *
 * zlib does not tell a damaged code table from other damage, so every
 * damaged stream is DECODE_BAD_DATA here.
 */
#include "member_decoder.h"

#include <zlib.h>

int decode_stream(const uint8_t *data, size_t length, std::vector<uint8_t> &out)
{
    out.clear();
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK)
        return TOOL_DECODE_NO_MEMORY;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = (uInt)length;
    uint8_t chunk[65536];
    int result = TOOL_DECODE_INPUT_ENDED;
    while (true) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (rc == Z_STREAM_END) {
            result = TOOL_DECODE_OK;
            break;
        }
        if (rc == Z_DATA_ERROR) {
            result = TOOL_DECODE_BAD_DATA;
            break;
        }
        if (rc == Z_MEM_ERROR) {
            result = TOOL_DECODE_NO_MEMORY;
            break;
        }
        if (out.size() > DECODED_SIZE_LIMIT) {
            result = TOOL_DECODE_TOO_LARGE;
            break;
        }
        if (rc == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0))
            break; /* input used up before the final block */
    }
    inflateEnd(&z);
    return result;
}

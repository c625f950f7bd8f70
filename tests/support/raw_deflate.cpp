/*
 * raw_deflate.cpp: zlib as the reference encoder of raw Deflate members.
 */
#include "raw_deflate.h"

#include <gtest/gtest.h>

std::vector<uint8_t> deflate_raw_bytes(const void *data, size_t size, int level, int strategy, int window_bits)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -window_bits, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&s, size) + 64);
    s.next_in = static_cast<Bytef *>(const_cast<void *>(data));
    s.avail_in = (uInt)size;
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

/*
 * raw_deflate.h: members compressed by zlib as raw Deflate (no zlib
 * header), the way install16-pack writes them, for tests that build their
 * own archives and streams.
 */
#ifndef I16_TESTS_SUPPORT_RAW_DEFLATE_H
#define I16_TESTS_SUPPORT_RAW_DEFLATE_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/* The raw Deflate stream of `size` bytes at `data`, by zlib with the given
 * level, strategy and window size in bits; the test fails when zlib does. */
std::vector<uint8_t> deflate_raw_bytes(const void *data, size_t size, int level,
                                       int strategy = Z_DEFAULT_STRATEGY, int window_bits = 15);

#endif

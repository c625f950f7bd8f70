/*
 * sha256.h: SHA-256 of a byte string, as hex text.
 *
 * install16-list prints the SHA-256 of every decoded member so that an
 * installer can be compared with a listing of a copy known to be good: the
 * archive itself carries no checksum.
 */
#ifndef I16_TOOLS_SHA256_H
#define I16_TOOLS_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

/* 64 lower-case hex digits. */
std::string sha256_hex(const uint8_t *data, size_t length);

#endif

/*
 * sha256.cpp: SHA-256 of a byte string for the tools, through the platform's
 * own (platform/report/sha256.cpp), which the run report uses too.
 */
#include "sha256.h"

#include "platform/kernel/kernel_internal.h"

std::string sha256_hex(const uint8_t *data, size_t length) { return w16_sha256_hex(data, length); }

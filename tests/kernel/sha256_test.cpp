/*
 * sha256_test.cpp: a file of several read chunks hashes to the digest of
 * its bytes (the FIPS 180-4 examples are checked with the tools' tests,
 * which hash through the same code).
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/kernel/kernel_internal.h"

namespace {

TEST(Sha256File, AFileIsHashedAsItsBytes)
{
    std::string bytes;
    for (int i = 0; i < 200000; i++)
        bytes += (char)(i * 7919 >> 3);
    std::string path = testing::TempDir() + "sha256_test.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    std::string hex;
    ASSERT_TRUE(w16_sha256_file(path, hex));
    /* Python's hashlib over the same bytes. */
    EXPECT_EQ(hex, "45c962ca3616205df7ce353c53baf60afcc0d12f36a48b25d49c88c8b17ea456");
    EXPECT_EQ(hex, w16_sha256_hex(bytes.data(), bytes.size()));
    remove(path.c_str());
    EXPECT_FALSE(w16_sha256_file(path, hex));
}

} // namespace

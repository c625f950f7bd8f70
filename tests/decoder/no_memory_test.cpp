/*
 * no_memory_test.cpp: a code table that cannot be allocated ends the member
 * with DECODE_NO_MEMORY, nothing more written, and the tables built so far
 * released (the sanitizer build checks for leaks).
 *
 * The decoder allocates with new (std::nothrow); this test program replaces
 * that allocation function with one that can be told to fail.
 */
#include "decoder_fixture.h"

#include <new>

static int allocations_until_failure = -1; /* -1: never fail */
static bool allocation_failed = false;

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    if (allocations_until_failure == 0) {
        allocation_failed = true;
        return nullptr;
    }
    if (allocations_until_failure > 0)
        allocations_until_failure--;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

TEST_F(DecoderTest, ATableThatCannotBeAllocatedEndsTheMemberWithNoMemory)
{
    /* Binary data at level 9: dynamic blocks whose literal/length codes
     * need subtables, so a block makes several allocations. */
    Bytes data = sample_binary(20000, 50);
    data.insert(data.end(), 4000, 'x');
    Bytes dynamic = zlib_raw(data, 9, Z_DEFAULT_STRATEGY, 15);
    Bytes fixed = zlib_raw(data, 9, Z_FIXED, 15);
    struct Case {
        const char *name;
        const Bytes *stream;
    } cases[] = {{"dynamic", &dynamic}, {"fixed", &fixed}};
    for (const Case &c : cases) {
        int failures = 0;
        for (int n = 0; n < 40; n++) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(n));
            open_archive(*c.stream);
            allocation_failed = false;
            allocations_until_failure = n;
            DecodeRun run = decode_open((uint32_t)c.stream->size());
            bool failed = allocation_failed;
            allocations_until_failure = -1;
            if (!failed) {
                EXPECT_EQ(run.result, DECODE_OK);
                EXPECT_EQ(run.output, data);
                break;
            }
            failures++;
            EXPECT_EQ(run.result, DECODE_NO_MEMORY);
            EXPECT_TRUE(run.output.empty());
        }
        EXPECT_GE(failures, 2) << c.name;
    }
}

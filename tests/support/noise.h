/*
 * noise.h: bytes that do not compress, so that a member spans several
 * Deflate blocks or a copy takes long enough to be interrupted. The same
 * seed gives the same bytes in every test.
 */
#ifndef I16_TESTS_SUPPORT_NOISE_H
#define I16_TESTS_SUPPORT_NOISE_H

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string noise(size_t size, uint32_t seed = 1)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (char)(seed >> 16);
    }
    return s;
}

#endif

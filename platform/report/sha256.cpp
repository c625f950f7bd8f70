/*
 * sha256.cpp: SHA-256 (FIPS 180-4), for the checksums of the run report, of
 * install16-list's members and of the files an install record names.
 *
 * Format notes: the message is padded with a 1 bit, zero bits up to 56 bytes
 * modulo 64, and its length in bits as a big-endian u64; each 64-byte block
 * is expanded into 64 words and mixed into the eight state words by 64
 * rounds. The digest is the state words, big-endian. Bytes come in pieces
 * (a file is read in chunks, or hashed as it is written); whole blocks are
 * taken straight from them.
 *
 * Every install hashes every file it writes, so the rounds use the
 * processor's SHA instructions where it has them (x86-64 SHA extensions,
 * as the C library found them, processor.cpp): about five times the speed of the plain rounds,
 * which stay for every other processor.
 */
#include "../kernel/kernel_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

alignas(16) const uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

uint32_t rotate_right(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

/* The plain rounds, block by block. */
void compress_plain(uint32_t *state, const uint8_t *p, size_t blocks)
{
    for (; blocks > 0; blocks--, p += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 |
                   p[4 * i + 3];
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], k = state[7];
        for (int i = 0; i < 64; i++) {
            uint32_t t1 = k + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) + ((e & f) ^ (~e & g)) +
                          round_constants[i] + w[i];
            uint32_t t2 =
                (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += k;
    }
}

#if defined(__x86_64__)
/* The rounds with the SHA extensions. They keep the state as two vectors,
 * ABEF and CDGH; each sha256rnds2 does two rounds and gives the new ABEF,
 * so the two vectors swap roles every call. The message words of four
 * rounds at a time are made from the four before by sha256msg1, the words
 * seven back and sha256msg2. */
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha(uint32_t *state, const uint8_t *p, size_t blocks)
{
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128((const __m128i *)&state[0]);
    __m128i hgfe = _mm_loadu_si128((const __m128i *)&state[4]);
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; blocks--, p += 64) {
        __m128i abef_before = abef, cdgh_before = cdgh;
        __m128i words[4];
        for (int group = 0; group < 16; group++) {
            __m128i &w = words[group & 3];
            if (group < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(p + 16 * group)), byte_swap);
            } else {
                __m128i partial = _mm_sha256msg1_epu32(words[group & 3], words[(group + 1) & 3]);
                partial = _mm_add_epi32(partial, _mm_alignr_epi8(words[(group + 3) & 3], words[(group + 2) & 3], 4));
                w = _mm_sha256msg2_epu32(partial, words[(group + 3) & 3]);
            }
            __m128i sums = _mm_add_epi32(w, _mm_load_si128((const __m128i *)&round_constants[4 * group]));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sums, 0x0E));
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128((__m128i *)&state[0], _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128((__m128i *)&state[4], _mm_alignr_epi8(dchg, feba, 8));
}

#endif

void compress(uint32_t *state, const uint8_t *p, size_t blocks)
{
#if defined(__x86_64__)
    static const bool sha = w16_processor_has_sha();
    if (sha) {
        compress_sha(state, p, blocks);
        return;
    }
#endif
    compress_plain(state, p, blocks);
}

} // namespace

void w16_sha256_begin(W16Sha256 &h)
{
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(h.state, initial, sizeof initial);
    h.used = 0;
    h.total = 0;
}

void w16_sha256_add(W16Sha256 &h, const void *bytes, size_t length)
{
    if (length == 0)
        return;   /* bytes may be null then */
    const uint8_t *data = static_cast<const uint8_t *>(bytes);
    h.total += length;
    if (h.used > 0) {
        size_t n = 64 - h.used < length ? 64 - h.used : length;
        memcpy(h.block + h.used, data, n);
        h.used += n;
        data += n;
        length -= n;
        if (h.used < 64)
            return;
        compress(h.state, h.block, 1);
        h.used = 0;
    }
    /* Whole blocks straight from the input. */
    compress(h.state, data, length / 64);
    data += length / 64 * 64;
    length %= 64;
    memcpy(h.block, data, length);
    h.used = length;
}

/* Padding: a one bit, zeros, and the message length in bits (big-endian). */
std::string w16_sha256_end(W16Sha256 &h)
{
    uint64_t bits = h.total * 8;
    uint8_t pad[72] = {0x80};
    size_t zeros = (h.used < 56 ? 56 - h.used : 120 - h.used);
    for (int i = 0; i < 8; i++)
        pad[zeros + i] = (uint8_t)(bits >> (56 - 8 * i));
    w16_sha256_add(h, pad, zeros + 8);
    static const char digits[] = "0123456789abcdef";
    char hex[64];
    for (int i = 0; i < 64; i++)
        hex[i] = digits[(h.state[i / 8] >> (28 - 4 * (i % 8))) & 15];
    return std::string(hex, sizeof hex);
}

std::string w16_sha256_hex(const void *data, size_t length)
{
    W16Sha256 h;
    w16_sha256_begin(h);
    w16_sha256_add(h, data, length);
    return w16_sha256_end(h);
}

bool w16_sha256_file(const std::string &host_path, std::string &hex)
{
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    W16Sha256 h;
    w16_sha256_begin(h);
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        w16_sha256_add(h, chunk, (size_t)n);
    }
    close(fd);
    hex = w16_sha256_end(h);
    return true;
}

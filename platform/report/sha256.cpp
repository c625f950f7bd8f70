/*
 * sha256.cpp: SHA-256 (FIPS 180-4), for the checksums of the run report and
 * of install16-list's members.
 *
 * Format notes: the message is padded with a 1 bit, zero bits up to 56 bytes
 * modulo 64, and its length in bits as a big-endian u64; each 64-byte block
 * is expanded into 64 words and mixed into the eight state words by 64
 * rounds. The digest is the state words, big-endian. Bytes come in pieces
 * (a file is read in chunks); whole blocks are taken straight from them.
 */
#include "../kernel/kernel_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

struct Sha256 {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block[64];
    size_t used = 0;             /* bytes in block */
    uint64_t total = 0;          /* bytes hashed so far */
};

uint32_t rotate_right(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(Sha256 &h, const uint8_t *p)
{
    uint32_t w[64];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; i++) {
        uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h.state[0], b = h.state[1], c = h.state[2], d = h.state[3];
    uint32_t e = h.state[4], f = h.state[5], g = h.state[6], k = h.state[7];
    for (int i = 0; i < 64; i++) {
        uint32_t t1 = k + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) + ((e & f) ^ (~e & g)) +
                      round_constants[i] + w[i];
        uint32_t t2 = (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h.state[0] += a;
    h.state[1] += b;
    h.state[2] += c;
    h.state[3] += d;
    h.state[4] += e;
    h.state[5] += f;
    h.state[6] += g;
    h.state[7] += k;
}

void update(Sha256 &h, const uint8_t *data, size_t length)
{
    h.total += length;
    while (length > 0) {
        if (h.used == 0 && length >= 64) {
            compress(h, data);   /* whole blocks straight from the input */
            data += 64;
            length -= 64;
            continue;
        }
        size_t n = 64 - h.used < length ? 64 - h.used : length;
        memcpy(h.block + h.used, data, n);
        h.used += n;
        data += n;
        length -= n;
        if (h.used == 64) {
            compress(h, h.block);
            h.used = 0;
        }
    }
}

/* Padding: a one bit, zeros, and the message length in bits (big-endian). */
std::string finish(Sha256 &h)
{
    uint64_t bits = h.total * 8;
    uint8_t pad = 0x80;
    update(h, &pad, 1);
    uint8_t zero = 0;
    while (h.used != 56)
        update(h, &zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; i++)
        length[i] = (uint8_t)(bits >> (56 - 8 * i));
    update(h, length, 8);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint32_t word : h.state)
        for (int shift = 28; shift >= 0; shift -= 4)
            hex += digits[(word >> shift) & 15];
    return hex;
}

} // namespace

std::string w16_sha256_hex(const void *data, size_t length)
{
    Sha256 h;
    update(h, static_cast<const uint8_t *>(data), length);
    return finish(h);
}

bool w16_sha256_file(const std::string &host_path, std::string &hex)
{
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Sha256 h;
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
        update(h, chunk, (size_t)n);
    }
    close(fd);
    hex = finish(h);
    return true;
}

/*
 * decoder_fixture.h: a fresh prefix and decoder buffers for each decoder
 * test, and the tools to make input for it.
 *
 * A test hands compressed bytes to decode(): they are written to a file on
 * drive C (behind an optional lead-in, so that the member lies at a file
 * offset other than 0), the file is opened as the archive stream's volume,
 * the stream is positioned at the member, and the member is decoded into a
 * file made with _lcreat, whose content comes back. Also here: raw Deflate
 * through zlib, a bit writer for hand-made streams (with the fixed codes),
 * deterministic sample data, and the decoding loops a test can run through.
 */
#ifndef I16_TESTS_DECODER_FIXTURE_H
#define I16_TESTS_DECODER_FIXTURE_H

#include "core/archive_stream.h"
#include "core/deflate_decoder.h"
#include "core/installer_state.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"
#include "raw_deflate.h"
#include "test_machine.h"
#include "test_pump.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

/* ---- Sample data ---------------------------------------------------------- */

/* A small deterministic generator (xorshift), the same on every host. */
struct SampleRandom {
    uint64_t state;
    explicit SampleRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 11);
    }
};

inline Bytes random_bytes(size_t n, uint64_t seed)
{
    SampleRandom r(seed);
    Bytes b(n);
    for (auto &c : b)
        c = (uint8_t)r.next();
    return b;
}

/* English-like text: words of a small vocabulary with punctuation. */
inline Bytes sample_text(size_t n, uint64_t seed)
{
    static const char *words[] = {"the",   "installer", "copies", "files",  "into",   "a",
                                  "directory", "and",   "writes",  "its",    "log",    "of",
                                  "every", "action",    "window",  "disk",   "program", "manager",
                                  "group", "with",      "version", "checked", "shared", "system"};
    SampleRandom r(seed);
    Bytes b;
    while (b.size() < n) {
        const char *w = words[r.next() % (sizeof words / sizeof words[0])];
        b.insert(b.end(), w, w + strlen(w));
        uint32_t p = r.next() % 16;
        b.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
    }
    b.resize(n);
    return b;
}

/* Binary-like data: little-endian records with slowly changing fields. */
inline Bytes sample_binary(size_t n, uint64_t seed)
{
    SampleRandom r(seed);
    Bytes b;
    uint32_t counter = 0;
    while (b.size() < n) {
        counter += r.next() % 4;
        uint32_t fields[4] = {counter, 0x00401000u + (r.next() % 64) * 4, r.next() % 3, 0xC3C3C3C3u};
        for (uint32_t f : fields)
            for (int i = 0; i < 4; i++)
                b.push_back((uint8_t)(f >> (8 * i)));
    }
    b.resize(n);
    return b;
}

inline Bytes text_bytes(const char *s) { return Bytes(s, s + strlen(s)); }

/* ---- zlib as the reference encoder ---------------------------------------- */

/* Raw Deflate (no zlib header) of `data`. */
inline Bytes zlib_raw(const Bytes &data, int level, int strategy, int window_bits)
{
    return deflate_raw_bytes(data.data(), data.size(), level, strategy, window_bits);
}

/* ---- Hand-made streams ------------------------------------------------------ */

/* Writes bits least significant first, as Deflate packs them. */
struct BitWriter {
    Bytes bytes;
    uint64_t position = 0; /* bits written */

    void bits(uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; i++) {
            if (position % 8 == 0)
                bytes.push_back(0);
            if (value >> i & 1)
                bytes.back() |= (uint8_t)(1u << (position % 8));
            position++;
        }
    }
    /* A prefix code of `length` bits, sent most significant bit first. */
    void code(uint32_t code, unsigned length)
    {
        for (unsigned i = length; i-- > 0;)
            bits(code >> i & 1, 1);
    }
    void align() { position = (position + 7) / 8 * 8; }
    void byte(uint8_t b) { bits(b, 8); }

    /* Block header: last-block flag and type. */
    void header(bool last, unsigned type)
    {
        bits(last ? 1 : 0, 1);
        bits(type, 2);
    }
    /* A stored block of `data` (LEN, NLEN from `len`/`nlen` when given). */
    void stored(bool last, const Bytes &data)
    {
        stored_raw(last, (uint16_t)data.size(), (uint16_t)~data.size(), data);
    }
    void stored_raw(bool last, uint16_t len, uint16_t nlen, const Bytes &data)
    {
        header(last, 0);
        align();
        bits(len, 16);
        bits(nlen, 16);
        for (uint8_t b : data)
            byte(b);
    }

    /* Fixed literal/length code of RFC 1951, 3.2.6. */
    void fixed_symbol(unsigned symbol)
    {
        if (symbol < 144)
            code(0x30 + symbol, 8);
        else if (symbol < 256)
            code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            code(symbol - 256, 7);
        else
            code(0xC0 + symbol - 280, 8);
    }
    void fixed_length(unsigned length)
    {
        static const unsigned base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const unsigned extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        unsigned i = 28;
        while (base[i] > length)
            i--;
        fixed_symbol(257 + i);
        bits(length - base[i], extra[i]);
    }
    void distance(unsigned distance)
    {
        static const unsigned base[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
        unsigned i = 29;
        while (base[i] > distance)
            i--;
        code(i, 5);
        bits(distance - base[i], i < 4 ? 0 : (i - 2) / 2);
    }
    void fixed_copy(unsigned length, unsigned dist)
    {
        fixed_length(length);
        distance(dist);
    }
};

/* ---- Decoding loops ------------------------------------------------------------ */

/* The ways decode_member can decode a block's codes: the fastest loop the
 * processor has, the generic fast loop, and the format's byte-at-a-time
 * reader alone. Whatever the loop, everything the program can see must be
 * the same. */
struct DecodingLoop {
    int choice;
    const char *name;
};

inline std::vector<DecodingLoop> decoding_loops()
{
    return {{DECODE_LOOP_AUTO, "fastest loop"},
            {DECODE_LOOP_GENERIC, "generic loop"},
            {DECODE_LOOP_READER_ONLY, "format reader only"}};
}

/* ---- The fixture --------------------------------------------------------------- */

struct DecodeRun {
    int16_t result;
    Bytes output;
};

class DecoderTest : public MachineTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_machine("i16-decoder"));
        cancel_requested = 0;
        disk_full = 0;
        volume_size = 0;
        volume_base = 0;
        volume_handle = HFILE_ERROR;
        pump_calls = 0;
        pump_hook = nullptr;
        allocate_decoder_buffers();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(input_buffer, nullptr);
    }

    void TearDown() override
    {
        pump_hook = nullptr;
        decode_loop_choice = DECODE_LOOP_AUTO;
        if (volume_handle != HFILE_ERROR)
            _lclose(volume_handle);
        volume_handle = HFILE_ERROR;
        free_decoder_buffers();
        unsetenv("W16_FAULTS");
        ASSERT_TRUE(remove_machine());
    }

    void set_faults(const char *faults)
    {
        set_machine_faults(faults);
        w16_prefix();
    }

    /* Files on C:\ by name, as bytes. */
    void write_host(const std::string &name, const Bytes &content)
    {
        MachineTest::write_host(drive_c + "/" + name, std::string(content.begin(), content.end()));
    }

    Bytes read_host(const std::string &name)
    {
        std::string text = MachineTest::read_host(drive_c + "/" + name);
        return Bytes(text.begin(), text.end());
    }

    /* Opens C:\IN.BIN (lead-in, then the member, then trailing bytes) as the
     * stream's volume and positions the stream at the member. */
    void open_archive(const Bytes &member, size_t lead_in = 0, const Bytes &trailer = {})
    {
        Bytes file(lead_in, 0xA5);
        file.insert(file.end(), member.begin(), member.end());
        file.insert(file.end(), trailer.begin(), trailer.end());
        write_host("IN.BIN", file);
        if (volume_handle != HFILE_ERROR)
            _lclose(volume_handle);
        volume_handle = _lopen("C:\\IN.BIN", OF_READ);
        ASSERT_NE(volume_handle, HFILE_ERROR);
        volume_base = 0;
        position_stream((uint32_t)lead_in);
    }

    /* Decodes the member at the stream's position into C:\OUT.BIN. */
    DecodeRun decode_open(uint32_t compressed_length, const char *output_name = "OUT.BIN")
    {
        std::string dos = std::string("C:\\") + output_name;
        HFILE out = _lcreat(dos.c_str(), 0);
        EXPECT_NE(out, HFILE_ERROR);
        DecodeRun run;
        run.result = decode_member(volume_handle, out, compressed_length);
        _lclose(out);
        run.output = read_host(output_name);
        return run;
    }

    /* The whole round: member bytes in, result and output out. */
    DecodeRun decode(const Bytes &member, size_t lead_in = 0, const Bytes &trailer = {})
    {
        open_archive(member, lead_in, trailer);
        return decode_open((uint32_t)member.size());
    }

    /* As decode, but the member's length counts the trailing bytes too. */
    DecodeRun decode_padded(const Bytes &member, const Bytes &trailer)
    {
        open_archive(member, 0, trailer);
        return decode_open((uint32_t)(member.size() + trailer.size()));
    }
};

#endif

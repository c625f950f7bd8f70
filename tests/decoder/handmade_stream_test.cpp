/*
 * handmade_stream_test.cpp: streams written bit by bit, for what zlib never
 * sends: damaged headers, odd but valid codes, and the limits of the format.
 */
#include "decoder_fixture.h"

/* Canonical codes of RFC 1951, 3.2.2, for a list of code lengths. */
static std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths)
{
    unsigned count[17] = {0};
    for (uint8_t l : lengths)
        count[l]++;
    count[0] = 0;
    uint32_t next[17] = {0};
    uint32_t code = 0;
    for (int bits = 1; bits <= 16; bits++) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); i++)
        if (lengths[i])
            codes[i] = next[lengths[i]]++;
    return codes;
}

/* One symbol of the code-length code with its extra bits. */
struct LengthItem {
    unsigned symbol;
    unsigned extra;
};

static std::vector<LengthItem> plain_lengths(const std::vector<uint8_t> &lengths)
{
    std::vector<LengthItem> items;
    for (uint8_t l : lengths)
        items.push_back({l, 0});
    return items;
}

/* A complete code-length code: symbols 0-12 of four bits, 13-18 of five. */
static std::vector<uint8_t> usual_code_length_code()
{
    std::vector<uint8_t> l(19, 4);
    for (int s = 13; s < 19; s++)
        l[s] = 5;
    return l;
}

/* The header of a dynamic block: counts, the code-length code (all 19
 * lengths sent), then the code lengths as items of that code. */
static void dynamic_header(BitWriter &w, bool last, unsigned hlit, unsigned hdist,
                           const std::vector<LengthItem> &items,
                           const std::vector<uint8_t> &code_length_code = usual_code_length_code())
{
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.header(last, 2);
    w.bits(hlit - 257, 5);
    w.bits(hdist - 1, 5);
    w.bits(19 - 4, 4);
    for (unsigned s : order)
        w.bits(code_length_code[s], 3);
    std::vector<uint32_t> codes = canonical_codes(code_length_code);
    for (const LengthItem &item : items) {
        w.code(codes[item.symbol], code_length_code[item.symbol]);
        if (item.symbol == 16)
            w.bits(item.extra, 2);
        else if (item.symbol == 17)
            w.bits(item.extra, 3);
        else if (item.symbol == 18)
            w.bits(item.extra, 7);
    }
}

/* A dynamic block's literal/length and distance codes, for writing its body. */
struct DynamicCodes {
    std::vector<uint8_t> literal_lengths, distance_lengths;
    std::vector<uint32_t> literal_codes, distance_codes;

    DynamicCodes(std::vector<uint8_t> literals, std::vector<uint8_t> distances)
        : literal_lengths(std::move(literals)), distance_lengths(std::move(distances))
    {
        literal_codes = canonical_codes(literal_lengths);
        distance_codes = canonical_codes(distance_lengths);
    }
    void header(BitWriter &w, bool last) const
    {
        std::vector<uint8_t> all = literal_lengths;
        all.insert(all.end(), distance_lengths.begin(), distance_lengths.end());
        dynamic_header(w, last, (unsigned)literal_lengths.size(), (unsigned)distance_lengths.size(),
                       plain_lengths(all));
    }
    void literal(BitWriter &w, unsigned symbol) const
    {
        w.code(literal_codes[symbol], literal_lengths[symbol]);
    }
    void distance(BitWriter &w, unsigned symbol) const
    {
        w.code(distance_codes[symbol], distance_lengths[symbol]);
    }
};

/* Literal/length lengths where 'A', 'B' and end of block have two-bit codes
 * and 'C' too: a complete code of four symbols. */
static std::vector<uint8_t> four_symbol_literals()
{
    std::vector<uint8_t> l(257, 0);
    l['A'] = 2;
    l['B'] = 2;
    l['C'] = 2;
    l[256] = 2;
    return l;
}

/* ---- Streams that decode ---------------------------------------------------- */

struct GoodStream {
    const char *name;
    Bytes stream;
    Bytes expected;
};

static std::vector<GoodStream> good_streams()
{
    std::vector<GoodStream> cases;
    {
        BitWriter w; /* an empty stored block writes nothing, and the next block follows */
        w.stored(false, {});
        w.stored(true, text_bytes("abc"));
        cases.push_back({"empty stored block", w.bytes, text_bytes("abc")});
    }
    {
        BitWriter w; /* stored blocks after a fixed block that ends mid-byte */
        w.header(false, 1);
        w.fixed_symbol('x');
        w.fixed_symbol(256);
        w.stored(false, text_bytes("yz"));
        w.header(true, 1);
        w.fixed_symbol('!');
        w.fixed_symbol(256);
        cases.push_back({"fixed, stored, fixed", w.bytes, text_bytes("xyz!")});
    }
    {
        BitWriter w; /* overlapping copies repeat what they have just written */
        w.header(true, 1);
        for (char c : std::string("abc"))
            w.fixed_symbol((uint8_t)c);
        w.fixed_copy(10, 3);
        w.fixed_copy(258, 1);
        w.fixed_symbol(256);
        std::string expected = "abcabcabcabca" + std::string(258, 'a');
        cases.push_back({"overlapping copies", w.bytes, text_bytes(expected.c_str())});
    }
    {
        BitWriter w; /* a first code-length symbol 16 repeats length 0 */
        std::vector<uint8_t> lit = four_symbol_literals();
        std::vector<LengthItem> items = {{16, 3}}; /* six zeros for symbols 0-5 */
        std::vector<uint8_t> rest(lit.begin() + 6, lit.end());
        for (uint8_t l : rest)
            items.push_back({l, 0});
        items.push_back({0, 0}); /* one distance length */
        dynamic_header(w, true, 257, 1, items);
        DynamicCodes codes(lit, {0});
        codes.literal(w, 'B');
        codes.literal(w, 'A');
        codes.literal(w, 256);
        cases.push_back({"first length symbol 16", w.bytes, text_bytes("BA")});
    }
    {
        BitWriter w; /* all distance lengths 0: a block of literals only */
        DynamicCodes codes(four_symbol_literals(), std::vector<uint8_t>(30, 0));
        codes.header(w, true);
        for (char c : std::string("CAB"))
            codes.literal(w, (uint8_t)c);
        codes.literal(w, 256);
        cases.push_back({"no distance codes", w.bytes, text_bytes("CAB")});
    }
    {
        BitWriter w; /* a single one-bit distance code is accepted */
        std::vector<uint8_t> lit = four_symbol_literals();
        lit.resize(258, 0);
        lit['C'] = 0;
        lit[257] = 2; /* length 3 */
        DynamicCodes codes(lit, {1});
        codes.header(w, true);
        codes.literal(w, 'A');
        codes.literal(w, 'B');
        codes.literal(w, 257);
        codes.distance(w, 0); /* distance 1 */
        codes.literal(w, 256);
        cases.push_back({"single one-bit distance code", w.bytes, text_bytes("ABBBB")});
    }
    {
        BitWriter w; /* 286 literal/length and 30 distance codes, the most allowed */
        std::vector<uint8_t> lit(286, 9);
        for (int s = 0; s < 226; s++)
            lit[s] = 8; /* 226 * 2 + 60 = 512 ninths: complete */
        std::vector<uint8_t> dist(30, 5);
        dist[0] = 4;
        dist[1] = 4; /* 2 * 2 + 28 = 32 */
        DynamicCodes codes(lit, dist);
        codes.header(w, true);
        codes.literal(w, 'q');
        codes.literal(w, 285); /* length 258 */
        codes.distance(w, 0);
        codes.literal(w, 256);
        cases.push_back({"largest counts", w.bytes, Bytes(259, 'q')});
    }
    {
        BitWriter w; /* the last code is shorter than the lookup width and ends in the member's last bits */
        std::vector<uint8_t> lit(257, 9); /* 256 nine-bit literals and a one-bit end of block */
        lit[256] = 1;
        DynamicCodes codes(lit, {0});
        codes.header(w, true);
        codes.literal(w, 'Z');
        codes.literal(w, 256);
        cases.push_back({"short last code at the member's end", w.bytes, text_bytes("Z")});
    }
    {
        /* The last code is longer than the lookup width: it lies in a
         * subtable of two bits, but takes only one of them, the member's
         * very last bit. A 1, B 2, ... I 9 bits, end of block 10, J and K 11. */
        std::vector<uint8_t> lit(257, 0);
        for (int i = 0; i < 9; i++)
            lit['A' + i] = (uint8_t)(1 + i);
        lit[256] = 10;
        lit['J'] = 11;
        lit['K'] = 11;
        DynamicCodes codes(lit, {0});
        BitWriter w;
        codes.header(w, true);
        std::string expected = "IJKJ";
        for (char c : expected)
            codes.literal(w, (uint8_t)c);
        while ((w.position + 10) % 8 != 0) {
            codes.literal(w, 'A');
            expected += 'A';
        }
        codes.literal(w, 256);
        cases.push_back({"last code in a subtable, ending in the member's last bit", w.bytes,
                         text_bytes(expected.c_str())});
    }
    {
        /* Codes of every length up to 15: literal codes reach a subtable,
         * distance codes a subtable of a subtable. Literals 'a' to 'm' take
         * 1 to 13 bits, length 3 takes 14, 'n' and end of block 15; distance
         * codes 0 to 13 take 1 to 14 bits, 14 and 15 take 15. */
        std::vector<uint8_t> lit(258, 0);
        for (int i = 0; i < 13; i++)
            lit['a' + i] = (uint8_t)(1 + i);
        lit[257] = 14;
        lit['n'] = 15;
        lit[256] = 15;
        std::vector<uint8_t> dist(16, 0);
        for (int i = 0; i < 14; i++)
            dist[i] = (uint8_t)(1 + i);
        dist[14] = 15;
        dist[15] = 15;
        static const unsigned bases[16] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
        static const unsigned extras[16] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
        DynamicCodes codes(lit, dist);
        BitWriter w;
        codes.header(w, true);
        std::string expected;
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i < 300; i++) {
                char c = (char)('a' + (i * 7 + round) % 14);
                codes.literal(w, (uint8_t)c);
                expected += c;
            }
            for (unsigned d = 0; d < 16; d++) {
                unsigned extra = extras[d] ? 1u : 0u;
                unsigned distance = bases[d] + extra;
                codes.literal(w, 257);
                codes.distance(w, d);
                w.bits(extra, extras[d]);
                for (int k = 0; k < 3; k++)
                    expected += expected[expected.size() - distance];
            }
        }
        codes.literal(w, 256);
        cases.push_back({"codes of 15 bits, three table levels deep", w.bytes, text_bytes(expected.c_str())});
    }
    return cases;
}

TEST_F(DecoderTest, HandMadeStreamsDecode)
{
    for (const DecodingLoop &loop : decoding_loops()) {
        decode_loop_choice = loop.choice;
        for (const GoodStream &c : good_streams()) {
            /* Alone, and with bytes behind the member, so that the fast
             * loops decode it up to its last code. */
            for (size_t trailing : {0, 64}) {
                DecodeRun run = decode_padded(c.stream, Bytes(trailing, 0));
                EXPECT_EQ(run.result, DECODE_OK) << c.name << ", " << loop.name << ", trailing " << trailing;
                EXPECT_EQ(run.output, c.expected) << c.name << ", " << loop.name << ", trailing " << trailing;
            }
        }
    }
}

/* ---- Streams that are refused -------------------------------------------------- */

struct BadStream {
    const char *name;
    Bytes stream;
    int16_t result;
    bool cut = false; /* the damage is the end of the input */
};

static Bytes dynamic_with_counts(unsigned hlit, unsigned hdist)
{
    BitWriter w;
    w.header(true, 2);
    w.bits(hlit - 257, 5);
    w.bits(hdist - 1, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19 * 3 + 64; i++)
        w.bits(0, 1);
    return w.bytes;
}

static Bytes dynamic_with_lengths(const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist)
{
    BitWriter w;
    DynamicCodes(lit, dist).header(w, true);
    for (int i = 0; i < 8; i++)
        w.byte(0);
    return w.bytes;
}

static Bytes fixed_with_symbol(unsigned symbol)
{
    BitWriter w;
    w.header(true, 1);
    w.fixed_symbol('a');
    w.fixed_symbol(symbol);
    w.bits(0, 5);
    w.code(0, 5);
    w.fixed_symbol(256);
    return w.bytes;
}

static Bytes fixed_with_distance_code(unsigned code)
{
    BitWriter w;
    w.header(true, 1);
    w.fixed_symbol('a');
    w.fixed_symbol(257);
    w.code(code, 5);
    w.fixed_symbol(256);
    return w.bytes;
}

static std::vector<BadStream> bad_streams()
{
    std::vector<BadStream> cases;
    {
        BitWriter w;
        w.stored_raw(true, 3, 0xFFFC ^ 1, text_bytes("abc"));
        cases.push_back({"NLEN not the complement of LEN", w.bytes, DECODE_BAD_DATA});
    }
    {
        BitWriter w;
        w.header(true, 3);
        w.bits(0, 13);
        cases.push_back({"block type 3", w.bytes, DECODE_BAD_CODE});
    }
    cases.push_back({"HLIT 287", dynamic_with_counts(287, 30), DECODE_BAD_DATA});
    cases.push_back({"HLIT 288", dynamic_with_counts(288, 30), DECODE_BAD_DATA});
    cases.push_back({"HDIST 31", dynamic_with_counts(286, 31), DECODE_BAD_DATA});
    cases.push_back({"HDIST 32", dynamic_with_counts(286, 32), DECODE_BAD_DATA});
    {
        BitWriter w; /* 138 + 138 zeros for 258 lengths */
        dynamic_header(w, true, 257, 1, {{18, 127}, {18, 127}});
        cases.push_back({"code-length repeat past the end", w.bytes, DECODE_BAD_DATA});
    }
    {
        BitWriter w; /* a repeat of the previous length that runs past the end */
        std::vector<LengthItem> items(250, {0, 0});
        items.push_back({2, 0});
        items.push_back({16, 3}); /* six more: 257 lengths, then one distance too many */
        items.push_back({16, 0});
        dynamic_header(w, true, 257, 1, items);
        cases.push_back({"previous-length repeat past the end", w.bytes, DECODE_BAD_DATA});
    }
    {
        std::vector<uint8_t> cl(19, 0);
        cl[0] = 2;
        cl[2] = 2;
        cl[8] = 2; /* three of four two-bit codes */
        BitWriter w;
        dynamic_header(w, true, 257, 1, {}, cl);
        w.bits(0, 32);
        cases.push_back({"incomplete code-length code", w.bytes, DECODE_BAD_DATA});
    }
    {
        std::vector<uint8_t> cl(19, 1);
        BitWriter w;
        dynamic_header(w, true, 257, 1, {}, cl);
        w.bits(0, 32);
        cases.push_back({"over-subscribed code-length code", w.bytes, DECODE_BAD_CODE});
    }
    {
        std::vector<uint8_t> lit = four_symbol_literals();
        lit['D'] = 2;
        cases.push_back({"over-subscribed literal/length code", dynamic_with_lengths(lit, {1}), DECODE_BAD_CODE});
        lit = four_symbol_literals();
        lit['C'] = 0;
        cases.push_back({"incomplete literal/length code", dynamic_with_lengths(lit, {1}), DECODE_BAD_DATA});
        cases.push_back({"incomplete distance code",
                         dynamic_with_lengths(four_symbol_literals(), {2, 2, 2}), DECODE_BAD_DATA});
        cases.push_back({"over-subscribed distance code",
                         dynamic_with_lengths(four_symbol_literals(), {1, 1, 1}), DECODE_BAD_CODE});
    }
    cases.push_back({"fixed literal/length symbol 286", fixed_with_symbol(286), DECODE_BAD_DATA});
    cases.push_back({"fixed literal/length symbol 287", fixed_with_symbol(287), DECODE_BAD_DATA});
    cases.push_back({"fixed distance code 30", fixed_with_distance_code(30), DECODE_BAD_DATA});
    cases.push_back({"fixed distance code 31", fixed_with_distance_code(31), DECODE_BAD_DATA});
    {
        std::vector<uint8_t> lit = four_symbol_literals();
        lit.resize(258, 0);
        lit['C'] = 0;
        lit[257] = 2;
        DynamicCodes codes(lit, std::vector<uint8_t>(4, 0));
        BitWriter w;
        codes.header(w, true);
        codes.literal(w, 'A');
        codes.literal(w, 257); /* a length with no distance code to follow */
        w.bits(0, 16);
        cases.push_back({"length code without distance codes", w.bytes, DECODE_BAD_DATA});
    }
    {
        std::vector<uint8_t> lit = four_symbol_literals();
        lit.resize(258, 0);
        lit['C'] = 0;
        lit[257] = 2;
        DynamicCodes codes(lit, {1});
        BitWriter w;
        codes.header(w, true);
        codes.literal(w, 'A');
        codes.literal(w, 257);
        w.code(1, 1); /* the free code of a single one-bit distance code */
        codes.literal(w, 256);
        cases.push_back({"free code of a single one-bit distance code", w.bytes, DECODE_BAD_DATA});
    }
    cases.push_back({"compressed length 0", {}, DECODE_BAD_DATA, true});
    {
        BitWriter w;
        w.header(true, 1);
        for (int i = 0; i < 40; i++)
            w.fixed_symbol('a' + i % 26);
        Bytes cut(w.bytes.begin(), w.bytes.begin() + 20);
        cases.push_back({"input ends inside a fixed block", cut, DECODE_BAD_DATA, true});
    }
    {
        BitWriter w;
        w.stored(true, Bytes(100, 'z'));
        w.bytes.resize(50);
        cases.push_back({"input ends inside a stored block", w.bytes, DECODE_BAD_DATA, true});
    }
    {
        Bytes packed = zlib_raw(sample_text(5000, 4), 9, Z_DEFAULT_STRATEGY, 15);
        packed.resize(30);
        cases.push_back({"input ends inside a dynamic header", packed, DECODE_BAD_DATA, true});
    }
    {
        BitWriter w; /* a non-final block and then nothing */
        w.header(false, 1);
        w.fixed_symbol('a');
        w.fixed_symbol(256);
        cases.push_back({"input ends after a non-final block", w.bytes, DECODE_BAD_DATA, true});
    }
    return cases;
}

TEST_F(DecoderTest, DamagedStreamsAreRefusedWithTheirResult)
{
    for (const DecodingLoop &loop : decoding_loops()) {
        decode_loop_choice = loop.choice;
        for (const BadStream &c : bad_streams()) {
            /* The member alone, and with bytes after the damage: a fast loop
             * runs into it and leaves it to the format's reader. */
            for (size_t padding : {0, 64}) {
                if (padding && c.cut)
                    continue;
                Bytes member = c.stream;
                member.insert(member.end(), padding, 0xFF);
                DecodeRun run = decode(member, 3, Bytes(64, 0xFF));
                std::string what = std::string(c.name) + ", " + loop.name + ", padding " + std::to_string(padding);
                EXPECT_EQ(run.result, c.result) << what;
                EXPECT_TRUE(run.output.empty()) << what << ": the window's bytes are dropped";
                EXPECT_LE(stream_pos, 3 + member.size()) << what << ": read past the member";
            }
        }
    }
}

/* Arbitrary damage must end every member, in bounds, with some result. */
TEST_F(DecoderTest, FlippedBitsNeverReadPastTheMember)
{
    Bytes data = sample_text(20000, 5);
    Bytes packed = zlib_raw(data, 6, Z_DEFAULT_STRATEGY, 15);
    SampleRandom r(99);
    for (int i = 0; i < 300; i++) {
        Bytes damaged = packed;
        size_t at = r.next() % damaged.size();
        damaged[at] ^= (uint8_t)(1u << (r.next() % 8));
        if (i % 3 == 0)
            damaged.resize(at + 1);
        DecodeRun run = decode(damaged, 0, Bytes(100, 0));
        EXPECT_LE(run.result, DECODE_NO_MEMORY);
        EXPECT_LE(stream_pos, damaged.size());
    }
}

/*
 * make_seeds.cpp: the decoder fuzzer's seed corpus, written into the
 * directory given: raw Deflate streams from zlib (stored, fixed, dynamic,
 * several levels and window sizes) of short texts, runs and noise, and two
 * members cut off after more than two input chunks, each behind the
 * fuzzer's two option bytes (some with a cancel, short reads or a full
 * disk).
 */
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

static std::vector<unsigned char> raw_deflate(const std::string &data, int level, int strategy, int bits)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -bits, 8, strategy);
    std::vector<unsigned char> out(deflateBound(&s, data.size()) + 16);
    s.next_in = (Bytef *)data.data();
    s.avail_in = (uInt)data.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string text;
    for (int i = 0; i < 60; i++)
        text += "The installer copies file " + std::to_string(i * 37 % 101) + " into the directory. ";
    std::string noise;
    unsigned x = 12345;
    for (int i = 0; i < 3000; i++) {
        x = x * 1103515245 + 12345;
        noise += (char)(x >> 16);
    }
    const std::string inputs[] = {"", "a", text, std::string(5000, 'z'), noise, text + noise + text};
    struct Setting {
        int level, strategy, bits;
    } settings[] = {{0, Z_DEFAULT_STRATEGY, 15}, {1, Z_FIXED, 15}, {6, Z_DEFAULT_STRATEGY, 15},
                    {9, Z_HUFFMAN_ONLY, 15}, {9, Z_RLE, 12}, {9, Z_DEFAULT_STRATEGY, 9}};
    int n = 0;
    for (const std::string &input : inputs) {
        for (const Setting &s : settings) {
            std::vector<unsigned char> stream = raw_deflate(input, s.level, s.strategy, s.bits);
            std::string name = std::string(argv[1]) + "/seed" + std::to_string(n++);
            FILE *f = fopen(name.c_str(), "wb");
            if (!f)
                return 1;
            /* Some with a cancel at the second block, some with reads of
             * at most 13 bytes, some with a cancel in the third refill. */
            fputc((n % 3 == 0 ? 2 : 0) | (n % 4 == 1 ? 4 << 3 : 0), f);
            fputc(n % 5 == 2 ? 3 : 0, f);
            fwrite(stream.data(), 1, stream.size(), f);
            fclose(f);
        }
    }
    /* One member longer than two input chunks, in stored and in fixed
     * blocks, so that refills in mid-block are in the corpus from the start. */
    std::string long_noise;
    for (int i = 0; i < 70000; i++) {
        x = x * 1103515245 + 12345;
        long_noise += (char)(x >> 16);
    }
    const Setting long_settings[] = {{0, Z_DEFAULT_STRATEGY, 15}, {1, Z_FIXED, 15}};
    for (const Setting &s : long_settings) {
        std::vector<unsigned char> stream = raw_deflate(long_noise, s.level, s.strategy, s.bits);
        stream.resize(69000);
        std::string name = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE *f = fopen(name.c_str(), "wb");
        if (!f)
            return 1;
        fputc(0, f);
        fputc(0, f);
        fwrite(stream.data(), 1, stream.size(), f);
        fclose(f);
    }
    return 0;
}

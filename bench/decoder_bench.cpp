/*
 * decoder_bench.cpp: how fast decode_member is, next to zlib and libdeflate.
 *
 * The benchmark builds its corpus itself, deterministically: English-like
 * text, the bytes of the host's programs under /usr/bin (in name order), and
 * data that is already compressed. Each corpus is compressed by zlib at
 * levels 1, 6 and 9 and by libdeflate at level 12 into raw Deflate members.
 * Every member is then decoded in the same run by
 *   - decode_member, file to file as the stub does it: the member lies in a
 *     file of a temporary prefix opened with _lopen, the output is a file made
 *     with _lcreat, the pump hook is called before every block (it is unset
 *     and does nothing, as the stub's pump does before the progress dialog
 *     exists; no pacing);
 *   - zlib's inflate, on the same file path and whole buffer to whole buffer;
 *   - libdeflate_deflate_decompress, whole buffer to whole buffer, and on
 *     the same file path: the member read with _lread in 32,768-byte chunks,
 *     decoded in memory, the output written with _lwrite in 32,768-byte
 *     pieces (what the file path alone costs, libdeflate being no streaming
 *     decoder).
 * Each figure is the best of several runs. It prints output MB/s for each and
 * our time divided by each peer's (below 1.00: we are faster), and the peak
 * of the heap while decode_member runs.
 *
 * Usage: decoder_bench [--quick] [--only CORPUS]
 *   --quick  a corpus of a few MB instead of tens
 *   --only   one corpus (text, binaries or compressed), e.g. for profiling
 */
#include "core/archive_stream.h"
#include "core/deflate_decoder.h"
#include "core/installer_state.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

typedef std::vector<uint8_t> Bytes;

/* ---- Heap accounting: every operator new of the process is counted ---- */

static size_t heap_now = 0, heap_peak = 0;

void *operator new(size_t size)
{
    size_t *p = (size_t *)malloc(size + 16);
    if (!p)
        throw std::bad_alloc();
    p[0] = size;
    heap_now += size;
    if (heap_now > heap_peak)
        heap_peak = heap_now;
    return (char *)p + 16;
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    size_t *p = (size_t *)malloc(size + 16);
    if (!p)
        return nullptr;
    p[0] = size;
    heap_now += size;
    if (heap_now > heap_peak)
        heap_peak = heap_now;
    return (char *)p + 16;
}
void *operator new[](size_t size, const std::nothrow_t &t) noexcept { return operator new(size, t); }
void operator delete(void *q) noexcept
{
    if (!q)
        return;
    size_t *p = (size_t *)((char *)q - 16);
    heap_now -= p[0];
    free(p);
}
void operator delete[](void *q) noexcept { operator delete(q); }
void operator delete(void *q, size_t) noexcept { operator delete(q); }
void operator delete[](void *q, size_t) noexcept { operator delete(q); }

/* ---- Corpus ---- */

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 7) {}
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 11);
    }
};

/* English-like text: words drawn with a skewed distribution, sentences and
 * paragraphs. */
static Bytes english_text(size_t n)
{
    static const char *words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
        "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they",
        "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when",
        "will", "would", "who", "so", "no", "installation", "program", "directory", "windows", "system",
        "file", "disk", "manager", "group", "version", "setup", "configuration", "application", "library",
        "dialog", "message", "button", "progress", "archive", "volume", "compressed", "network", "printer"};
    const size_t nwords = sizeof words / sizeof words[0];
    Rng r(1);
    Bytes b;
    b.reserve(n + 64);
    bool start = true;
    while (b.size() < n) {
        uint32_t x = r.next() % 1000;
        size_t w = (size_t)(x * x / 1000) * nwords / 1000; /* favour the first words */
        std::string word = words[w];
        if (start)
            word[0] = (char)(word[0] - 32);
        start = false;
        b.insert(b.end(), word.begin(), word.end());
        uint32_t p = r.next() % 100;
        if (p < 6) {
            b.push_back('.');
            start = true;
            if (p < 1) {
                b.push_back('\n');
                b.push_back('\n');
                continue;
            }
        } else if (p < 12) {
            b.push_back(',');
        }
        b.push_back(' ');
    }
    b.resize(n);
    return b;
}

/* The bytes of the host's programs, in name order, up to n bytes. */
static Bytes system_binaries(size_t n)
{
    std::vector<std::string> names;
    if (DIR *d = opendir("/usr/bin")) {
        while (dirent *e = readdir(d))
            names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    Bytes b;
    for (const std::string &name : names) {
        std::string path = "/usr/bin/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4096)
            continue;
        std::ifstream in(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        b.insert(b.end(), content.begin(), content.end());
        if (b.size() >= n)
            break;
    }
    if (b.size() > n)
        b.resize(n);
    return b;
}

/* Data that is already compressed: zlib streams of text and programs. */
static Bytes compressed_data(size_t n, const Bytes &text, const Bytes &bin)
{
    Bytes b;
    size_t piece = 1 << 20;
    for (size_t i = 0; b.size() < n; i++) {
        const Bytes &src = i % 2 ? bin : text;
        size_t at = (i * 7 * piece / 3) % (src.size() > piece ? src.size() - piece : 1);
        uLongf len = compressBound(piece);
        Bytes out(len);
        compress2(out.data(), &len, src.data() + at, std::min(piece, src.size() - at), 6);
        b.insert(b.end(), out.begin(), out.begin() + len);
    }
    b.resize(n);
    return b;
}

/* ---- Compressors ---- */

static Bytes zlib_deflate(const Bytes &data, int level)
{
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, data.size()) + 64);
    s.next_in = const_cast<Bytef *>(data.data());
    s.avail_in = (uInt)data.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

static Bytes libdeflate_deflate(const Bytes &data, int level)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, data.size()));
    size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return out;
}

/* ---- Decoders ---- */

static double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

static std::string prefix_dir;

static void write_host(const std::string &path, const Bytes &b)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)b.data(), (std::streamsize)b.size());
}

static Bytes read_host(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Bytes(s.begin(), s.end());
}

/* decode_member from C:\MEMBER.BIN into C:\OUTPUT.BIN; returns the seconds
 * of the decode_member call (opening and closing the files not counted). */
static double run_ours(uint32_t length, int16_t *result, size_t *peak)
{
    volume_handle = _lopen("C:\\MEMBER.BIN", OF_READ);
    volume_base = 0;
    position_stream(0);
    HFILE out = _lcreat("C:\\OUTPUT.BIN", 0);
    size_t before = heap_now;
    heap_peak = heap_now;
    auto t = std::chrono::steady_clock::now();
    *result = decode_member(volume_handle, out, length);
    double secs = seconds_since(t);
    *peak = heap_peak - before;
    _lclose(out);
    _lclose(volume_handle);
    volume_handle = HFILE_ERROR;
    return secs;
}

/* decode_member from C:\MEMBER.BIN with its output handed to a sink that
 * keeps nothing: the decoding alone, without the writes. */
static void discard_output(const uint8_t *, uint16_t) {}

static double run_ours_no_writes(uint32_t length, int16_t *result)
{
    volume_handle = _lopen("C:\\MEMBER.BIN", OF_READ);
    volume_base = 0;
    position_stream(0);
    output_sink = discard_output;
    auto t = std::chrono::steady_clock::now();
    *result = decode_member(volume_handle, HFILE_ERROR, length);
    double secs = seconds_since(t);
    output_sink = nullptr;
    _lclose(volume_handle);
    volume_handle = HFILE_ERROR;
    return secs;
}

/* zlib's inflate on the stub's path: 32,768-byte chunks read with _lread
 * from C:\MEMBER.BIN, a 32,768-byte output buffer written with _lwrite to
 * C:\ZOUTPUT.BIN. */
static double run_zlib_files(uint32_t length)
{
    static uint8_t chunk[32768], window_out[32768];
    HFILE in = _lopen("C:\\MEMBER.BIN", OF_READ);
    HFILE out = _lcreat("C:\\ZOUTPUT.BIN", 0);
    auto t = std::chrono::steady_clock::now();
    z_stream s{};
    inflateInit2(&s, -15);
    int r = Z_OK;
    uint32_t remaining = length;
    s.next_out = window_out;
    s.avail_out = sizeof window_out;
    while (r == Z_OK) {
        if (s.avail_in == 0 && remaining > 0) {
            UINT n = _lread(in, chunk, remaining < sizeof chunk ? (UINT)remaining : (UINT)sizeof chunk);
            if (n == 0 || n == (UINT)HFILE_ERROR)
                break;
            remaining -= n;
            s.next_in = chunk;
            s.avail_in = n;
        }
        r = inflate(&s, Z_NO_FLUSH);
        if (s.avail_out == 0 || r == Z_STREAM_END) {
            _lwrite(out, window_out, (UINT)(sizeof window_out - s.avail_out));
            s.next_out = window_out;
            s.avail_out = sizeof window_out;
        }
    }
    inflateEnd(&s);
    double secs = seconds_since(t);
    if (r != Z_STREAM_END)
        fprintf(stderr, "zlib: inflate returned %d\n", r);
    _lclose(out);
    _lclose(in);
    return secs;
}

static double run_zlib(const Bytes &in, Bytes &out)
{
    auto t = std::chrono::steady_clock::now();
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef *>(in.data());
    s.avail_in = (uInt)in.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    int r = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    double secs = seconds_since(t);
    if (r != Z_STREAM_END)
        fprintf(stderr, "zlib: inflate returned %d\n", r);
    return secs;
}

/* libdeflate on the stub's file path: C:\MEMBER.BIN read whole in
 * 32,768-byte chunks, decoded in memory, written to C:\LOUTPUT.BIN in
 * 32,768-byte pieces. */
static double run_libdeflate_files(libdeflate_decompressor *d, uint32_t length, Bytes &in, Bytes &out)
{
    HFILE input = _lopen("C:\\MEMBER.BIN", OF_READ);
    HFILE output = _lcreat("C:\\LOUTPUT.BIN", 0);
    auto t = std::chrono::steady_clock::now();
    in.resize(length);
    for (uint32_t at = 0; at < length;) {
        UINT n = _lread(input, in.data() + at, length - at < 32768 ? (UINT)(length - at) : 32768);
        if (n == 0 || n == (UINT)HFILE_ERROR)
            break;
        at += n;
    }
    size_t actual = 0;
    libdeflate_result r = libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), out.size(), &actual);
    for (size_t at = 0; at < actual; at += 32768)
        _lwrite(output, out.data() + at, actual - at < 32768 ? (UINT)(actual - at) : 32768);
    double secs = seconds_since(t);
    if (r != LIBDEFLATE_SUCCESS)
        fprintf(stderr, "libdeflate: result %d\n", (int)r);
    _lclose(output);
    _lclose(input);
    return secs;
}

static double run_libdeflate(libdeflate_decompressor *d, const Bytes &in, Bytes &out)
{
    auto t = std::chrono::steady_clock::now();
    size_t actual = 0;
    libdeflate_result r = libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), out.size(), &actual);
    double secs = seconds_since(t);
    if (r != LIBDEFLATE_SUCCESS)
        fprintf(stderr, "libdeflate: result %d\n", (int)r);
    return secs;
}

int main(int argc, char **argv)
{
    bool quick = false;
    const char *only = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else {
            fprintf(stderr, "usage: decoder_bench [--quick] [--only text|binaries|compressed]\n");
            return 2;
        }
    }
    size_t mb = 1 << 20;
    size_t text_size = quick ? 2 * mb : 16 * mb, bin_size = quick ? 2 * mb : 16 * mb,
           packed_size = quick ? 1 * mb : 8 * mb;
    int runs = quick ? 3 : 7;

    char tmpl[] = "/tmp/i16-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    prefix_dir = std::string(tmpl) + "/prefix";
    setenv("W16PREFIX", prefix_dir.c_str(), 1);
    unsetenv("W16_FAULTS");
    std::string drive_c = prefix_dir + "/drive_c";
    w16_kernel_reset();
    w16_prefix();

    Bytes text = english_text(text_size);
    Bytes bin = system_binaries(bin_size);
    Bytes packed = compressed_data(packed_size, text, bin);
    struct Corpus {
        const char *name;
        const Bytes *data;
    } corpora[] = {{"text", &text}, {"binaries", &bin}, {"compressed", &packed}};
    struct Compressor {
        const char *name;
        bool libdeflate;
        int level;
    } compressors[] = {{"zlib -1", false, 1}, {"zlib -6", false, 6}, {"zlib -9", false, 9}, {"libdeflate -12", true, 12}};

    allocate_decoder_buffers();
    libdeflate_decompressor *ld = libdeflate_alloc_decompressor();
    size_t total_in = 0;
    for (const Corpus &c : corpora)
        total_in += c.data->size();
    printf("corpus: %.1f MB (text %.1f, binaries %.1f, compressed %.1f); best of %d runs\n", total_in / 1e6,
           text.size() / 1e6, bin.size() / 1e6, packed.size() / 1e6, runs);
    printf("MB/s of output; ours, 'zlib files' and 'ld files' decode file to file through _lread/_lwrite, "
           "'no writes' is ours reading through _lread with its output discarded, "
           "'zlib mem' and 'libdeflate' buffer to buffer\n");
    printf("%-11s %-15s %7s | %7s %9s %10s %9s %10s %9s | %7s %7s %7s %8s %7s\n", "corpus", "compressed by", "ratio",
           "ours", "no writes", "zlib files", "zlib mem", "libdeflate", "ld files", "/zfiles", "/zmem", "/libdef",
           "/ldfiles", "nw/ld");

    size_t peak_tables = 0;
    bool all_ok = true;
    double worst_vs_zlib = 0, worst_vs_libdeflate = 0, worst_vs_libdeflate_files = 0;
    double worst_text_alone = 0, worst_text_files = 0;
    for (const Corpus &c : corpora) {
        if (only && strcmp(only, c.name) != 0)
            continue;
        for (const Compressor &k : compressors) {
            Bytes member = k.libdeflate ? libdeflate_deflate(*c.data, k.level) : zlib_deflate(*c.data, k.level);
            write_host(drive_c + "/MEMBER.BIN", member);
            Bytes out(c.data->size()), read_back, written_out(c.data->size());
            double ours = 1e9, nw = 1e9, zf = 1e9, zl = 1e9, ldt = 1e9, ldf = 1e9;
            for (int i = 0; i < runs; i++) {
                int16_t result;
                size_t peak;
                ours = std::min(ours, run_ours((uint32_t)member.size(), &result, &peak));
                peak_tables = std::max(peak_tables, peak);
                if (result != DECODE_OK)
                    fprintf(stderr, "decode_member: result %d\n", result);
                nw = std::min(nw, run_ours_no_writes((uint32_t)member.size(), &result));
                if (result != DECODE_OK)
                    fprintf(stderr, "decode_member without writes: result %d\n", result);
                zf = std::min(zf, run_zlib_files((uint32_t)member.size()));
                zl = std::min(zl, run_zlib(member, out));
                ldt = std::min(ldt, run_libdeflate(ld, member, out));
                ldf = std::min(ldf, run_libdeflate_files(ld, (uint32_t)member.size(), read_back, written_out));
            }
            bool ok = read_host(drive_c + "/OUTPUT.BIN") == *c.data && read_host(drive_c + "/ZOUTPUT.BIN") == *c.data &&
                      read_host(drive_c + "/LOUTPUT.BIN") == *c.data && out == *c.data;
            all_ok = all_ok && ok;
            double size = (double)c.data->size() / 1e6;
            worst_vs_zlib = std::max(worst_vs_zlib, ours / zf);
            if (strcmp(c.name, "compressed") != 0) {
                worst_vs_libdeflate = std::max(worst_vs_libdeflate, ours / ldt);
                worst_vs_libdeflate_files = std::max(worst_vs_libdeflate_files, ours / ldf);
            }
            if (strcmp(c.name, "text") == 0) {
                worst_text_alone = std::max(worst_text_alone, nw / ldt);
                worst_text_files = std::max(worst_text_files, ours / ldf);
            }
            printf("%-11s %-15s %6.1f%% | %7.0f %9.0f %10.0f %9.0f %10.0f %9.0f | %7.2f %7.2f %7.2f %8.2f %7.2f%s\n",
                   c.name, k.name, 100.0 * member.size() / c.data->size(), size / ours, size / nw, size / zf,
                   size / zl, size / ldt, size / ldf, ours / zf, ours / zl, ours / ldt, ours / ldf, nw / ldt,
                   ok ? "" : "  OUTPUT DIFFERS");
        }
    }
    printf("worst time against zlib on the same file path: %.2f\n", worst_vs_zlib);
    if (worst_vs_libdeflate > 0)
        printf("worst time of text and binaries against libdeflate: %.2f in memory, %.2f on the same file path\n",
               worst_vs_libdeflate, worst_vs_libdeflate_files);
    if (worst_text_alone > 0)
        printf("text: decoding alone against libdeflate in memory at worst %.2f; file to file against libdeflate "
               "on the same path at worst %.2f\n",
               worst_text_alone, worst_text_files);
    printf("decoder heap while decoding: window buffer %d + input buffer %d bytes (allocated once), "
           "peak during decode_member %zu bytes (one block's code tables)\n",
           DECODE_BUFFER_SIZE, STREAM_BUFFER_SIZE, peak_tables);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    printf("benchmark process peak RSS: %ld KB (corpus and peers' buffers included)\n", ru.ru_maxrss);

    libdeflate_free_decompressor(ld);
    free_decoder_buffers();
    std::string command = std::string("rm -rf '") + tmpl + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", tmpl);
    return all_ok ? 0 : 1;
}

/*
 * member_compress.cpp: members compressed in parallel, the same bytes
 * whatever the number of threads (see member_compress.h).
 *
 * The members are first cut into jobs (a whole member, or one piece of a
 * large one); the threads take jobs from a shared counter, largest first so
 * that no long job starts last, and each job writes only its own result. The
 * results are then joined in member order, and the first member in order
 * that failed is the one reported, so errors do not depend on timing either.
 */
#include "member_compress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <libdeflate.h>
#include <zlib.h>

#include "bmp_block.h"
#include "tools/common/installer_reader.h"

#define DEFLATE_WINDOW 32768   /* history a piece is primed with */

/* ---- Compressing a buffer ------------------------------------------------ */

/* zlib: a raw stream (window bits -15) with the largest memory level. A piece
 * that is not the last ends in a sync flush; a dictionary (the input before
 * the piece) lets its matches reach back into that input. */
static bool zlib_piece(const uint8_t *dictionary, size_t dictionary_size, const uint8_t *data, size_t size,
                       bool last, int level, std::vector<uint8_t> &out)
{
    z_stream z = {};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = dictionary_size == 0 || deflateSetDictionary(&z, dictionary, (uInt)dictionary_size) == Z_OK;
    out.assign(deflateBound(&z, size) + 16, 0);
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = (uInt)size;
    int rc = Z_OK;
    size_t produced = 0;
    while (ok) {
        z.next_out = out.data() + produced;
        z.avail_out = (uInt)(out.size() - produced);
        rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = out.size() - z.avail_out;
        if (last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0))
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            ok = false;
            break;
        }
        out.resize(out.size() * 2);  /* the bound was not enough: more room */
    }
    out.resize(produced);
    deflateEnd(&z);
    return ok;
}

/* One libdeflate compressor a thread, kept for the level it was made for. */
struct LibdeflateSlot {
    libdeflate_compressor *compressor = nullptr;
    int level = -1;
    ~LibdeflateSlot()
    {
        if (compressor)
            libdeflate_free_compressor(compressor);
    }
};

static bool libdeflate_whole(const uint8_t *data, size_t size, int level, std::vector<uint8_t> &out)
{
    static thread_local LibdeflateSlot slot;
    if (!slot.compressor || slot.level != level) {
        if (slot.compressor)
            libdeflate_free_compressor(slot.compressor);
        slot.compressor = libdeflate_alloc_compressor(level);
        slot.level = level;
        if (!slot.compressor)
            return false;
    }
    out.assign(libdeflate_deflate_compress_bound(slot.compressor, size), 0);
    size_t n = libdeflate_deflate_compress(slot.compressor, data, size, out.data(), out.size());
    out.resize(n);
    return n > 0;
}

bool compress_raw(const uint8_t *data, size_t size, PackCompressor compressor, int level, std::vector<uint8_t> &out)
{
    if (compressor == PACK_LIBDEFLATE)
        return libdeflate_whole(data, size, level, out);
    return zlib_piece(nullptr, 0, data, size, true, level, out);
}

/* ---- Jobs ---------------------------------------------------------------- */

struct Job {
    size_t member;
    uint64_t start, size;   /* the piece's input bytes; a whole member: 0 and its size */
    bool whole;             /* read, convert and compress the member at once */
    bool last;              /* the member's last piece */
    std::vector<uint8_t> out;
    std::string error;      /* empty while nothing failed */
};

/* A whole member: read, turned into a bitmap block, compressed. */
static void run_whole(Job &job, const MemberSource &source, PackCompressor compressor, int level)
{
    std::vector<uint8_t> data;
    std::string why;
    if (!read_host_file(source.path, data, why)) {
        job.error = why;
        return;
    }
    if (source.raw) {
        job.out.swap(data);
        return;
    }
    if (source.bitmap) {
        std::vector<uint8_t> block;
        if (!bmp_to_block(data, block, why)) {
            job.error = source.path + ": " + why;
            return;
        }
        data.swap(block);
    }
    if (data.size() > UINT32_MAX) {
        job.error = source.path + ": too large for an installer";
        return;
    }
    if (!compress_raw(data.data(), data.size(), compressor, level, job.out))
        job.error = source.path + ": compression failed";
}

/* Reads size bytes at offset; false at an error or a short file. */
static bool read_at(int fd, uint64_t offset, uint8_t *into, size_t size)
{
    while (size > 0) {
        ssize_t n = pread(fd, into, size, (off_t)offset);
        if (n <= 0)
            return false;
        into += n;
        offset += (uint64_t)n;
        size -= (size_t)n;
    }
    return true;
}

/* One piece of a large member, primed with the input before it. */
static void run_piece(Job &job, const MemberSource &source, int level)
{
    int fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        job.error = source.path + ": " + std::strerror(errno);
        return;
    }
    uint64_t history = job.start < DEFLATE_WINDOW ? job.start : DEFLATE_WINDOW;
    std::vector<uint8_t> data(history + job.size);
    bool read = read_at(fd, job.start - history, data.data(), data.size());
    close(fd);
    if (!read) {
        job.error = source.path + ": read error (did the file change while it was packed?)";
        return;
    }
    if (!zlib_piece(data.data(), history, data.data() + history, job.size, job.last, level, job.out))
        job.error = source.path + ": compression failed";
}

/* The jobs of one member: pieces for a large plain file under zlib, else
 * the whole member. */
static void add_jobs(std::vector<Job> &jobs, size_t member, const MemberSource &source, PackCompressor compressor)
{
    bool pieces = compressor == PACK_ZLIB && !source.raw && !source.bitmap && source.regular &&
                  source.size > PACK_PIECE_SIZE;
    if (!pieces) {
        jobs.push_back({member, 0, 0, true, true, {}, {}});
        return;
    }
    uint64_t size = source.size;
    if (size > UINT32_MAX) {
        jobs.push_back({member, 0, 0, false, true, {}, source.path + ": too large for an installer"});
        return;
    }
    for (uint64_t at = 0; at < size; at += PACK_PIECE_SIZE) {
        uint64_t n = std::min<uint64_t>(PACK_PIECE_SIZE, size - at);
        jobs.push_back({member, at, n, false, at + n == size, {}, {}});
    }
}

int pack_default_jobs(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

bool compress_members(const std::vector<MemberSource> &sources, PackCompressor compressor, int level, int jobs,
                      std::vector<std::vector<uint8_t>> &members, size_t &failed, std::string &why,
                      const CompressProgress &progress)
{
    std::vector<Job> work;
    for (size_t i = 0; i < sources.size(); i++)
        add_jobs(work, i, sources[i], compressor);

    /* Largest first; a whole member counts by its file's size. */
    std::vector<uint64_t> weight(work.size());
    for (size_t j = 0; j < work.size(); j++)
        weight[j] = work[j].whole ? sources[work[j].member].size : work[j].size;
    std::vector<size_t> order(work.size());
    for (size_t j = 0; j < order.size(); j++)
        order[j] = j;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight[a] > weight[b]; });

    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (;;) {
            size_t k = next.fetch_add(1);
            if (k >= order.size())
                return;
            Job &job = work[order[k]];
            if (!job.error.empty())
                continue;
            if (progress && job.start == 0)
                progress(job.member, 0);
            if (job.whole)
                run_whole(job, sources[job.member], compressor, level);
            else
                run_piece(job, sources[job.member], level);
            if (progress && weight[order[k]] > 0)
                progress(job.member, weight[order[k]]);
        }
    };
    int threads = jobs > 0 ? jobs : pack_default_jobs();
    if ((size_t)threads > work.size())
        threads = (int)work.size();
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error &) {
            break;  /* no more threads to be had: the others share the work */
        }
    }
    worker();
    for (std::thread &t : pool)
        t.join();

    members.assign(sources.size(), {});
    for (Job &job : work) {
        if (!job.error.empty()) {
            failed = job.member;
            why = job.error;
            return false;
        }
        std::vector<uint8_t> &m = members[job.member];
        if (m.empty())
            m.swap(job.out);
        else
            m.insert(m.end(), job.out.begin(), job.out.end());
        std::vector<uint8_t>().swap(job.out);
    }
    return true;
}

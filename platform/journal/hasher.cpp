/*
 * hasher.cpp: the SHA-256 of the files a run writes, made on a thread of
 * its own while the run goes on, for the after-states of its record.
 *
 * When a handle that wrote a file is closed, a duplicate of its descriptor
 * goes into a short queue; the hashing thread reads the file through it
 * (from the page cache, as it was just written) and notes its digest with
 * the inode, size and modification time it had at the close. At the end of
 * the run the after-state of a file takes a noted digest as long as the
 * file is still that inode of that size and time, and reads the file
 * itself otherwise. So the hashing of one file overlaps the unpacking of
 * the next, and the end of the run waits only for the last.
 *
 * A small file (HASHER_INLINE_MAX bytes or less: a temporary file the
 * installer wrote out of order, an INI file) is hashed on the caller's
 * thread at once: reading and hashing it takes some microseconds, where
 * starting the thread costs tens of them and makes every later unmapping of
 * memory interrupt the thread's processor too.
 *
 * The thread touches nothing but the queue, the descriptors it was given
 * and the noted digests, all under one mutex; the program and the rest of
 * the platform stay on their own thread. A full queue (a run of many small
 * files written faster than they are hashed) is hashed on the caller's
 * thread, so the descriptors kept open stay few.
 */
#include "journal_internal.h"

#include "../kernel/kernel_internal.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unistd.h>

#define HASHER_QUEUE_MAX 32      /* descriptors waiting at most */
#define HASHER_INLINE_MAX (16 << 10)  /* files hashed on the caller's thread: as large as those hashed as written */
#define HASHER_CHUNK 65536            /* bytes read at a time */

namespace {

struct Noted {
    int64_t size;
    struct timespec mtime;
    char sha256[65];
};

struct Job {
    int fd;
    struct stat st;
};

std::mutex lock;
std::condition_variable wake;
std::deque<Job> queue;
/* By inode: device and inode number. */
struct InodeHash {
    size_t operator()(const std::pair<dev_t, ino_t> &k) const
    {
        return std::hash<uint64_t>()((uint64_t)k.first * 0x9E3779B97F4A7C15ull ^ (uint64_t)k.second);
    }
};
std::unordered_map<std::pair<dev_t, ino_t>, Noted, InodeHash> noted;
/* Made when first needed and never destroyed: a process that ends without
 * finishing the run (exit from anywhere) takes the thread with it, where a
 * static std::thread still running would end it with std::terminate. */
std::thread *worker;
bool stopping;

bool same_moment(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/* Hashes the file open as fd, size bytes from its start; false when it
 * cannot be read whole. */
bool hash_descriptor(int fd, int64_t size, std::string &hex)
{
    W16Sha256 h;
    w16_sha256_begin(h);
    /* On the heap, not a thread's own static: 64 KB of thread-local data
     * are cleared for the program's thread as it starts, pages a run that
     * hashes nothing here paid for all the same. */
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[HASHER_CHUNK]);
    if (!chunk)
        return false;
    for (int64_t done = 0; done < size;) {
        size_t want = size - done < (int64_t)HASHER_CHUNK ? (size_t)(size - done) : HASHER_CHUNK;
        ssize_t n = pread(fd, chunk.get(), want, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        w16_sha256_add(h, chunk.get(), (size_t)n);
        done += n;
    }
    hex = w16_sha256_end(h);
    return true;
}

void note(const struct stat &st, const std::string &hex)
{
    Noted &n = noted[{st.st_dev, st.st_ino}];
    n.size = (int64_t)st.st_size;
    n.mtime = st.st_mtim;
    memcpy(n.sha256, hex.c_str(), sizeof n.sha256);
}

/* Hashes a job's file with the lock let go, and notes it. */
void hash_job(const Job &job, std::unique_lock<std::mutex> &held)
{
    held.unlock();
    std::string hex;
    bool ok = hash_descriptor(job.fd, (int64_t)job.st.st_size, hex);
    close(job.fd);
    held.lock();
    if (ok)
        note(job.st, hex);
}

void work(void)
{
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        wake.wait(held, [] { return stopping || !queue.empty(); });
        if (queue.empty())
            return;   /* stopping, and everything is hashed */
        Job job = queue.front();
        queue.pop_front();
        hash_job(job, held);
    }
}

} // namespace

bool w16_hasher_add(int fd, struct stat &st)
{
    Job job;
    if (fstat(fd, &job.st) != 0 || !S_ISREG(job.st.st_mode) || (job.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0)
        return false;
    st = job.st;
    std::unique_lock<std::mutex> held(lock);
    if (job.st.st_size > HASHER_INLINE_MAX && queue.size() < HASHER_QUEUE_MAX) {
        queue.push_back(job);
        if (!worker) {
            stopping = false;
            worker = new std::thread(work);
        }
        wake.notify_one();
        return true;
    }
    hash_job(job, held);
    return true;
}

void w16_hasher_note(const struct stat &st, const std::string &hex)
{
    std::lock_guard<std::mutex> held(lock);
    if (hex.size() == 64)
        note(st, hex);
}

void w16_hasher_finish(void)
{
    std::unique_lock<std::mutex> held(lock);
    if (worker) {
        stopping = true;
        wake.notify_one();
        held.unlock();
        worker->join();
        held.lock();
        delete worker;
        worker = nullptr;
    }
}

bool w16_hasher_sha256(const std::string &host, const struct stat &st, std::string &hex)
{
    {
        std::lock_guard<std::mutex> held(lock);
        auto it = noted.find({st.st_dev, st.st_ino});
        if (it != noted.end() && it->second.size == (int64_t)st.st_size && same_moment(it->second.mtime, st.st_mtim)) {
            hex = it->second.sha256;
            return true;
        }
    }
    return w16_sha256_file(host, hex);
}

void w16_hasher_forget(void)
{
    std::lock_guard<std::mutex> held(lock);
    noted.clear();
}

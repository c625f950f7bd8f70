/*
 * host_calls_bench.cpp: what the host's file system charges for the calls
 * a file installation makes, next to the calls unzip makes for the same
 * files, with nothing else of either program: no decoding, no window, no
 * mapping of paths. It is the floor under install16's time for many small
 * files.
 *
 * Each sequence writes N files of 4,500 bytes (the shapes' average) into a
 * new directory and is timed whole; the sequences take turns, the order
 * rotating from run to run, with sync() before each, and a figure is the
 * median of the runs. The sequences:
 *
 *   unzip        what unzip does for a file: five lstat calls of its name,
 *                an exclusive create, the write, futimens, fchmod, close;
 *   create       a create under the final name, the write, futimens, close;
 *   install16    what the installer does for a file whose destination is
 *                free: the data read from the archive, the file created
 *                without a name in its directory (O_TMPFILE), written,
 *                stamped, linked in under its name through its descriptor
 *                (linkat AT_EMPTY_PATH) and closed, the log line in one
 *                write, and the look at the inotify queue when the file's
 *                copy begins, with a watch on the directory as the name
 *                index keeps one (the install record's fstat at the close
 *                is left out, as the record is);
 *   no-queue     install16 without the looks at the queue;
 *   three-writes install16 with the log line in three writes, one for
 *                each piece the installer hands over;
 *   no-rename    install16 with the file created under its own name;
 *   proc-link    install16 with the link made through /proc/self/fd/N
 *                (AT_SYMLINK_FOLLOW), as a user without the privilege that
 *                older kernels ask for AT_EMPTY_PATH gets it;
 *   named        install16 with the file created as MIRDINST.%$C beside
 *                its destination, closed and renamed into place (without
 *                replacing), as a file that replaces another is written.
 *
 * Usage: host_calls_bench DIR [FILES] [RUNS]   (defaults 8000 and 5)
 *        host_calls_bench DIR FILES --only NAME   one run of one sequence:
 *                                             prints its seconds alone
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#define FILE_SIZE 4500           /* the average file of the small-file shapes */
#define QUEUE_LOOKS 1            /* looks at the name index's queue, for each file */
#define MEMBER_SIZE 2500         /* a compressed member's bytes read from the archive */

enum Sequence {
    SEQ_UNZIP,
    SEQ_CREATE,
    SEQ_INSTALL16,
    SEQ_NO_QUEUE,
    SEQ_THREE_WRITES,
    SEQ_NO_RENAME,
    SEQ_PROC_LINK,
    SEQ_NAMED,
    SEQ_COUNT
};

static const char *const SEQUENCE_NAMES[SEQ_COUNT] = {"unzip",     "create",    "install16", "no-queue",
                                                     "three-writes", "no-rename", "proc-link", "named"};

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void fail(const char *what, const std::string &path)
{
    fprintf(stderr, "host_calls_bench: %s %s: %s\n", what, path.c_str(), strerror(errno));
    exit(1);
}

static void remove_tree(const std::string &dir)
{
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0)
        fail("cannot remove", dir);
}

/* Writes `files` files into the new directory `dir` by one sequence;
 * returns the seconds it took. */
static double run_sequence(Sequence seq, const std::string &dir, const std::string &archive, int files)
{
    static char data[FILE_SIZE];
    memset(data, 'x', sizeof data);
    if (mkdir(dir.c_str(), 0755) != 0)
        fail("cannot make", dir);
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int archive_fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    int log_fd = open((dir + "/INSTALL.LOG").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (dir_fd < 0 || archive_fd < 0 || log_fd < 0)
        fail("cannot open files in", dir);
    bool installs = seq >= SEQ_INSTALL16;
    int queue = -1;
    if (installs) {
        queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (queue < 0 || inotify_add_watch(queue, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0)
            fail("cannot watch", dir);
    }
    struct timespec stamp[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    alignas(struct inotify_event) static char events[16384];
    static char member[MEMBER_SIZE];
    char name[32];
    const char *temporary = "MIRDINST.%$C";
    sync();
    double start = now_seconds();
    for (int i = 0; i < files; i++) {
        snprintf(name, sizeof name, "S%05d.TXT", i);
        if (!installs) {
            if (seq == SEQ_UNZIP) {
                struct stat st;
                for (int k = 0; k < 5; k++)
                    fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW);
            }
            int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, data, sizeof data) != (ssize_t)sizeof data)
                fail("cannot write", dir + "/" + name);
            futimens(fd, stamp);
            if (seq == SEQ_UNZIP)
                fchmod(fd, 0644);
            close(fd);
            continue;
        }
        if (seq != SEQ_NO_QUEUE)
            for (int k = 0; k < QUEUE_LOOKS; k++)
                (void)!read(queue, events, sizeof events);
        bool named = seq == SEQ_NAMED || seq == SEQ_NO_RENAME;
        const char *first = seq == SEQ_NO_RENAME ? name : temporary;
        int fd = named ? openat(dir_fd, first, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)
                       : openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0)
            fail("cannot create", dir + "/" + first);
        (void)!pread(archive_fd, member, sizeof member, 0);
        if (write(fd, data, sizeof data) != (ssize_t)sizeof data)
            fail("cannot write", dir + "/" + first);
        futimens(fd, stamp);
        if (!named) {
            char through_proc[64];
            snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", fd);
            int linked = seq == SEQ_PROC_LINK ? linkat(AT_FDCWD, through_proc, dir_fd, name, AT_SYMLINK_FOLLOW)
                                              : linkat(fd, "", dir_fd, name, AT_EMPTY_PATH);
            if (linked != 0)
                fail("cannot link", dir + "/" + name);
        }
        close(fd);
        if (seq == SEQ_NAMED && renameat2(dir_fd, temporary, dir_fd, name, RENAME_NOREPLACE) != 0)
            fail("cannot rename to", dir + "/" + name);
        char line[64];
        int length = snprintf(line, sizeof line, "File Copy: C:\\APP\\%s\r\n", name);
        if (seq != SEQ_THREE_WRITES) {
            (void)!write(log_fd, line, (size_t)length);
        } else {
            (void)!write(log_fd, line, 11);
            (void)!write(log_fd, line + 11, (size_t)length - 13);
            (void)!write(log_fd, "\r\n", 2);
        }
    }
    double seconds = now_seconds() - start;
    if (queue >= 0)
        close(queue);
    close(log_fd);
    close(archive_fd);
    close(dir_fd);
    return seconds;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: host_calls_bench DIR [FILES] [RUNS]\n");
        return 2;
    }
    std::string root = argv[1];
    int files = argc > 2 ? atoi(argv[2]) : 8000;
    int only = -1;
    if (argc > 4 && strcmp(argv[3], "--only") == 0) {
        for (int s = 0; s < SEQ_COUNT; s++)
            if (strcmp(argv[4], SEQUENCE_NAMES[s]) == 0)
                only = s;
        if (only < 0) {
            fprintf(stderr, "host_calls_bench: no sequence %s\n", argv[4]);
            return 2;
        }
    }
    int runs = only >= 0 ? 1 : argc > 3 ? atoi(argv[3]) : 5;
    if (files <= 0 || runs <= 0) {
        fprintf(stderr, "host_calls_bench: FILES and RUNS must be positive\n");
        return 2;
    }
    mkdir(root.c_str(), 0755);
    std::string archive = root + "/archive";
    {
        FILE *f = fopen(archive.c_str(), "wb");
        if (!f)
            fail("cannot write", archive);
        static char bytes[MEMBER_SIZE];
        fwrite(bytes, 1, sizeof bytes, f);
        fclose(f);
    }
    if (only >= 0) {
        std::string dir = root + "/run";
        printf("%.6f\n", run_sequence((Sequence)only, dir, archive, files));
        remove_tree(dir);
        remove(archive.c_str());
        return 0;
    }
    std::vector<double> times[SEQ_COUNT];
    for (int r = 0; r < runs; r++) {
        for (int n = 0; n < SEQ_COUNT; n++) {
            Sequence seq = (Sequence)((r + n) % SEQ_COUNT);
            std::string dir = root + "/run";
            times[seq].push_back(run_sequence(seq, dir, archive, files));
            remove_tree(dir);
        }
    }
    double median[SEQ_COUNT];
    for (int s = 0; s < SEQ_COUNT; s++) {
        std::sort(times[s].begin(), times[s].end());
        median[s] = times[s][times[s].size() / 2];
    }
    printf("%d files of %d bytes in one new directory, median of %d runs:\n", files, FILE_SIZE, runs);
    for (int s = 0; s < SEQ_COUNT; s++)
        printf("  %-12s %8.3f s  %6.1f us a file  %+6.1f us against unzip's calls\n", SEQUENCE_NAMES[s], median[s],
               median[s] / files * 1e6, (median[s] - median[SEQ_UNZIP]) / files * 1e6);
    printf("  the unnamed file and its link: %+.1f us a file (through /proc: %+.1f); the in-place name and the "
           "rename: %+.1f\n",
           (median[SEQ_INSTALL16] - median[SEQ_NO_RENAME]) / files * 1e6,
           (median[SEQ_PROC_LINK] - median[SEQ_NO_RENAME]) / files * 1e6,
           (median[SEQ_NAMED] - median[SEQ_NO_RENAME]) / files * 1e6);
    printf("  the looks at the queue: %+.1f us a file; the log's three writes: %+.1f\n",
           (median[SEQ_INSTALL16] - median[SEQ_NO_QUEUE]) / files * 1e6,
           (median[SEQ_THREE_WRITES] - median[SEQ_INSTALL16]) / files * 1e6);
    remove(archive.c_str());
    return 0;
}

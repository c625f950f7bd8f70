/*
 * progress.cpp: one line on standard error, redrawn at most ten times a
 * second.
 */
#include "progress.h"

#include <cstdio>
#include <ctime>

#define PROGRESS_INTERVAL_NS 100000000ll   /* between redraws */
#define PROGRESS_NAME_MAX 40               /* characters of the member's name shown */

static bool progress_on;
static uint64_t progress_total, progress_done;
static size_t progress_count, progress_index;
static std::string progress_name;
static long long progress_drawn_at = -PROGRESS_INTERVAL_NS;

static long long now_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000ll + ts.tv_nsec;
}

static void draw()
{
    long long now = now_ns();
    if (now - progress_drawn_at < PROGRESS_INTERVAL_NS)
        return;
    progress_drawn_at = now;
    unsigned percent = progress_total ? (unsigned)(progress_done * 100 / progress_total) : 100;
    std::string name = progress_name;
    if (name.size() > PROGRESS_NAME_MAX)
        name = "..." + name.substr(name.size() - (PROGRESS_NAME_MAX - 3));
    std::fprintf(stderr, "\r\033[Kinstall16-pack: %3u%%  member %zu of %zu  %s", percent, progress_index + 1,
                 progress_count, name.c_str());
    std::fflush(stderr);
}

void progress_start(bool enabled, uint64_t total, size_t count)
{
    progress_on = enabled;
    progress_total = total;
    progress_count = count;
    progress_done = 0;
    progress_index = 0;
    progress_drawn_at = -PROGRESS_INTERVAL_NS;
}

void progress_member(size_t index, const std::string &name)
{
    if (!progress_on)
        return;
    progress_index = index;
    progress_name = name;
    draw();
}

void progress_advance(uint64_t done)
{
    if (!progress_on)
        return;
    progress_done += done;
    draw();
}

void progress_finish()
{
    if (!progress_on)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progress_on = false;
}

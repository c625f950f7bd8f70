/*
 * progress_total.h: the computed progress total, which must equal the
 * installer's length.
 *
 * The total is a field of the script, and the script is compressed, so the
 * installer's length L(T) depends on the total T written into it. The
 * packer looks for T = L(T) by writing each length found as the next total;
 * usually the second or third round holds still. Some scripts never do: a
 * total of N compresses to a length of N - 1 and N - 1 to N. Then a total T
 * with L(T) < T is taken and the installer is padded by T - L(T) bytes, so
 * its length is T all the same and the bar ends at 100 %.
 */
#ifndef I16_TOOLS_PROGRESS_TOTAL_H
#define I16_TOOLS_PROGRESS_TOTAL_H

#include <cstdint>
#include <functional>
#include <string>

/* Rounds of writing the length found as the next total before padding. */
#define PROGRESS_ROUNDS 16

/* The installer's length with total T written into it; false with a
 * message when it cannot be built. */
typedef std::function<bool(uint32_t total, uint64_t &length, std::string &error)> InstallerLength;

struct ProgressFit {
    uint32_t total = 0;     /* the total to write */
    uint32_t padding = 0;   /* bytes to add so that the length is the total */
    int rounds = 0;         /* lengths computed */
};

/* Finds the total; false with a message when length fails, or with
 * "NAME: ..." when the installer grows beyond 4 GB. On success the last
 * call of length was for the total found, so what it built can be kept. */
bool fit_progress_total(const InstallerLength &length, const std::string &name, ProgressFit &fit,
                        std::string &error);

#endif

/*
 * progress_total.cpp: the fixed point of total and length, or the padding
 * that stands in for it.
 *
 * Changing the total changes the compressed script by a few bytes at most,
 * so once the rounds have not settled, a total a little above every length
 * seen so far is tried, raised past each length that outgrows it, until
 * one is at least the length it gives.
 */
#include "progress_total.h"

/* Tries of the padded search; each raises the total past the length
 * found, which the compressed script can outgrow only a few times. */
#define PADDED_TRIES 16

static bool measure(const InstallerLength &length, const std::string &name, uint32_t total, uint64_t &value,
                    ProgressFit &fit, std::string &error)
{
    fit.rounds++;
    if (!length(total, value, error))
        return false;
    if (value > UINT32_MAX) {
        error = name + ": the installer grows beyond 4 GB";
        return false;
    }
    return true;
}

bool fit_progress_total(const InstallerLength &length, const std::string &name, ProgressFit &fit,
                        std::string &error)
{
    fit = ProgressFit();
    uint32_t total = 0;
    uint64_t longest = 0, value;
    for (int round = 0; round < PROGRESS_ROUNDS; round++) {
        if (!measure(length, name, total, value, fit, error))
            return false;
        if (value == total) {
            fit.total = total;
            return true;
        }
        if (value > longest)
            longest = value;
        total = (uint32_t)value;
    }
    uint64_t candidate = longest;
    for (int attempt = 0; attempt < PADDED_TRIES; attempt++) {
        if (candidate > UINT32_MAX) {
            error = name + ": the installer grows beyond 4 GB";
            return false;
        }
        if (!measure(length, name, (uint32_t)candidate, value, fit, error))
            return false;
        if (value <= candidate) {
            fit.total = (uint32_t)candidate;
            fit.padding = (uint32_t)(candidate - value);
            return true;
        }
        candidate = value + (uint64_t)attempt + 1;
    }
    error = name + ": no progress total fits the installer's length";
    return false;
}

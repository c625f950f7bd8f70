/*
 * file_dates.cpp: modification times as DOS dates, and SOURCE_DATE_EPOCH.
 */
#include "file_dates.h"

#include "core/script_format.h"

/* The largest time_t the clamp takes: the end of 9999, as far as dates are
 * written anywhere; DOS dates end in 2107 anyway. */
#define SOURCE_DATE_EPOCH_MAX 253402300799ll

bool read_source_date_epoch(const char *value, DateRule &rule, std::string &error)
{
    rule = DateRule();
    if (!value || !*value)
        return true;
    long long seconds = 0;
    bool number = true;
    for (const char *p = value; *p && number; p++) {
        number = *p >= '0' && *p <= '9' && seconds <= SOURCE_DATE_EPOCH_MAX;
        seconds = seconds * 10 + (*p - '0');
    }
    if (!number || seconds > SOURCE_DATE_EPOCH_MAX) {
        error = std::string("SOURCE_DATE_EPOCH must be a number of seconds since 1970, not '") + value + "'";
        return false;
    }
    rule.reproducible = true;
    rule.latest = (time_t)seconds;
    return true;
}

void dos_stamp(time_t t, const DateRule &rule, uint16_t &date, uint16_t &time)
{
    struct tm tm;
    if (rule.reproducible) {
        if (t > rule.latest)
            t = rule.latest;
        gmtime_r(&t, &tm);
    } else {
        localtime_r(&t, &tm);
    }
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        date = DOS_DATE(1980, 1, 1);
        time = 0;
        return;
    }
    if (year > 2107)
        year = 2107;
    date = DOS_DATE(year, tm.tm_mon + 1, tm.tm_mday);
    time = DOS_TIME(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

/*
 * file_dates.h: the DOS date and time a packed file is stamped with when
 * its record gives none: the source file's modification time.
 *
 * With SOURCE_DATE_EPOCH set (the reproducible-builds convention), a
 * modification time later than it is clamped to it, and times are taken in
 * UTC rather than the local time zone, so that the same sources pack into
 * the same bytes on every machine.
 */
#ifndef I16_TOOLS_FILE_DATES_H
#define I16_TOOLS_FILE_DATES_H

#include <cstdint>
#include <ctime>
#include <string>

struct DateRule {
    bool reproducible = false;   /* SOURCE_DATE_EPOCH is set */
    time_t latest = 0;           /* its value */
};

/* Reads SOURCE_DATE_EPOCH's value (nullptr or empty: not set). Returns
 * false with a message for a value that is no decimal number of seconds. */
bool read_source_date_epoch(const char *value, DateRule &rule, std::string &error);

/* The DOS date and time of a modification time under the rule; times
 * before 1980 become 1980-01-01 00:00:00, years after 2107 become 2107. */
void dos_stamp(time_t t, const DateRule &rule, uint16_t &date, uint16_t &time);

#endif

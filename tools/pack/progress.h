/*
 * progress.h: the packer's progress line on a terminal.
 *
 * Compressing large members takes seconds; when standard error is a
 * terminal the packer keeps one line there up to date (which member, how
 * much of all source bytes is done) and clears it at the end. Nothing is
 * printed when progress is off, so logs and pipes see no control
 * characters.
 */
#ifndef I16_TOOLS_PROGRESS_H
#define I16_TOOLS_PROGRESS_H

#include <cstddef>
#include <cstdint>
#include <string>

/* Turns the line on or off for this run; total is the bytes of all members'
 * sources, count the number of members. */
void progress_start(bool enabled, uint64_t total, size_t count);

/* Member number index (from 0) begins, read from name. */
void progress_member(size_t index, const std::string &name);

/* done more bytes of the current member's source are compressed. */
void progress_advance(uint64_t done);

/* Clears the line. */
void progress_finish();

#endif

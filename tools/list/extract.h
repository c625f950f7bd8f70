/*
 * extract.h: every member of an installer written below a directory.
 *
 * Each file record's member goes where a run that takes every default
 * leaves it in a new prefix (default_run.h: version-checked files where
 * the version check puts them, with what the run deletes, replaces, refuses
 * and backs up followed), or with raw names to its destination as written,
 * placed as extract_paths.h describes and written as extract_tree.h does,
 * stamped with the record's DOS date and time; a member the run does not
 * leave is reported as skipped, with why. A bitmap record's member becomes
 * the .BMP file BITMAPS\BITMAPn.BMP (n: the record number); --script adds
 * the decoded script as SCRIPT.BIN. With raw names, of two files with one
 * name the later one stays unless it is marked COPY_IF_ABSENT. Nothing is
 * written for a member that does not decode, and a file that exists
 * already is kept unless asked.
 *
 * Members are chosen by name: the DOS path as a default run places it
 * ("C:\DEMO\README.TXT"; a bitmap's is "BITMAPS\BITMAPn.BMP"), or with raw
 * names the destination as written, matched by name_patterns.h. A pattern
 * that chooses nothing is an error, as it is a typing mistake as often as
 * not.
 */
#ifndef I16_TOOLS_EXTRACT_H
#define I16_TOOLS_EXTRACT_H

#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/installer_reader.h"

#define EXISTING_REFUSE 0    /* a file that exists is reported and kept (the default) */
#define EXISTING_OVERWRITE 1
#define EXISTING_SKIP 2      /* kept, and not counted as a failure */

struct ExtractOptions {
    std::string dir = ".";
    bool raw_names = false;
    bool lowercase = false;
    int existing = EXISTING_REFUSE;
    bool script = false;
    bool quiet = false;          /* no line per file */
    bool progress = false;       /* a progress line on stderr */
    std::vector<std::string> include, exclude;   /* -I and -X patterns */
    std::vector<std::string> members;            /* names given as operands: chosen as -I patterns are */
};

/* Extracts; returns 0 when every chosen member was written (or skipped on
 * request), 1 when any was not. */
int extract_installer(const Installer &installer, const ExtractOptions &options, FILE *out, FILE *err);

/* The record whose member is named `name` (a DOS path as placed, exact
 * but for case, or a pattern that matches one member only); false with a
 * message that says what it matched. */
bool find_member(const Installer &installer, const std::string &name, size_t &index, std::string &error);

/* The member of one record, decoded and in the form extraction writes it
 * (a bitmap as a .BMP file); false with a message. */
bool member_output(const Installer &installer, size_t index, std::vector<uint8_t> &data, std::string &error);

#endif

/*
 * archive_search.h: where the installation archive of a program file
 * begins, whatever stub the file was built with.
 *
 * An installer built on this build's stub says so itself: the archive
 * offset field behind its marker holds the archive's offset. Any other
 * installer of the format (built on the original 16-bit stub, or on a
 * stub of another build, or one whose field is damaged) is searched by
 * the archive's layout (archive_layout.h): first at 26,048 (0x65C0), where
 * the program as built puts it, then at every multiple of 512 within the
 * first SEARCH_WINDOW bytes, then at every other offset within the first
 * SEARCH_EVERY_OFFSET bytes. An archive follows its stub's program image,
 * which no stub of this kind makes longer than that, so the search costs
 * the same for a file of 100 MB as for one of 16 MB. The first candidate
 * that ends where the program file does (or goes on in volume files) wins;
 * when none does, the first that holds at all.
 *
 * The search reads the file through _llseek and _lread alone and writes
 * nothing, so the bare program can judge a file before it makes a machine
 * to run it in. The stub (running an installer file) and install16-list
 * both find archives here.
 */
#ifndef I16_ARCHIVE_SEARCH_H
#define I16_ARCHIVE_SEARCH_H

#include "../platform/windows.h"

#define SEARCH_WINDOW 0x1000000u        /* 16 MiB: the marker, and archives at multiples of 512 */
#define SEARCH_EVERY_OFFSET 0x100000u   /* 1 MiB: archives at any offset */
#define SEARCH_ALIGNMENT 512u           /* where packers put archives by default */

/* How the archive was found */
#define ARCHIVE_BY_FIELD 0       /* the archive offset field of this build's stub */
#define ARCHIVE_BY_LAYOUT 1      /* the search by layout */

/* Results of find_archive */
#define ARCHIVE_FOUND 0
#define NO_ARCHIVE_EMPTY 1       /* the file is empty */
#define NO_ARCHIVE_UNREADABLE 2  /* its bytes cannot be read (or it is longer than 2 GB) */
#define NO_ARCHIVE_BARE_STUB 3   /* this build's stub with its field at the initial value: nothing was appended */
#define NO_ARCHIVE_BAD_FIELD 4   /* this build's stub whose field leads to no archive, and none by layout */
#define NO_ARCHIVE_NONE 5        /* no field, and no archive by layout */

struct ArchiveSearch {
    uint32_t file_size;
    BOOL has_field;              /* the marker was found, with the field behind it */
    uint32_t field_position;     /* file offset of the field */
    uint32_t field_value;        /* what it holds */
    int found_by;                /* ARCHIVE_BY_ */
    uint32_t offset;             /* where the archive begins (its script length field) */
};

/* Finds the archive of the program file open for reading as `file`;
 * returns ARCHIVE_FOUND with *search filled in, or a NO_ARCHIVE_ code
 * (*search then says what was seen of a field). */
int find_archive(HFILE file, ArchiveSearch *search);

/* What a NO_ARCHIVE_ code says of a file, as a phrase that follows its
 * name in a message ("SETUP.EXE: an empty file, not an installer"). */
const char *no_archive_reason(int result);

#endif

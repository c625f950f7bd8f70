/*
 * installer_writer.h: building an installer from a manifest.
 *
 * The installer is the stub, padded with zero bytes to the archive offset,
 * with the stub's archive offset field patched to that offset, followed by
 * the archive: the u32 length of the compressed script, the script as one
 * raw Deflate stream, and the data area with one raw Deflate stream per file
 * or bitmap record, in record order. With a volume size V the archive stream
 * is cut into the program file and volume files of exactly V bytes, the last
 * one shorter or equal. Nothing is left behind on failure: every file is
 * written to a temporary name and renamed into place when all are written.
 */
#ifndef I16_TOOLS_INSTALLER_WRITER_H
#define I16_TOOLS_INSTALLER_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "file_dates.h"
#include "manifest.h"
#include "member_compress.h"

/* The stub's file name, next to the packer in the build directory and in
 * the directory where it is installed (I16_STUB_FROM_BINDIR, relative to the
 * packer's own, set by the build). */
#define STUB_FILE_NAME "install16.stub"
#ifndef I16_STUB_FROM_BINDIR
#define I16_STUB_FROM_BINDIR "../lib/install16"
#endif

struct PackOptions {
    std::string manifest;      /* "-": standard input */
    std::string output;        /* "-": standard output */
    std::string stub;          /* empty: the first of default_stub_paths() that exists */
    bool has_offset = false;
    uint64_t offset = 0;
    int level = -1;            /* -1: as the manifest says (default 9) */
    PackCompressor compressor = PACK_ZLIB;
    int jobs = 0;              /* threads that compress; 0: one a core */
    std::string script_out;    /* when set: the decoded script's bytes go here too */
    DateRule dates;            /* how file dates are taken (SOURCE_DATE_EPOCH) */
    bool progress = false;     /* the progress line on standard error */
    FILE *log = nullptr;       /* --verbose: a line per member and for the progress total */
};

/* What a successful pack wrote, for the packer's summary. */
struct PackResult {
    uint32_t archive_offset = 0;
    uint32_t script_length = 0;     /* compressed */
    size_t script_size = 0;         /* decoded */
    uint64_t data_length = 0;
    uint64_t stream_length = 0;     /* program file and volumes together */
    uint32_t progress_total = 0;
    uint32_t padding = 0;           /* zero bytes behind the compressed script, see progress_total.h */
    std::vector<std::string> files; /* the program file, then the volume files */
    std::vector<std::string> warnings;
};

/* Builds the installer; false with a message in error (and no output). */
bool pack_installer(const PackOptions &options, PackResult &result, std::string &error);

/* Builds the script's bytes from a manifest and the data offsets of its
 * members (one start/end pair per record that has a member), with the given
 * progress total; false with "manifest:line: ..." for a record too long. */
bool build_script(const Manifest &m, const std::vector<uint32_t> &starts, const std::vector<uint32_t> &ends,
                  uint32_t progress_total, std::vector<uint8_t> &script, std::string &error);

/* Raw Deflate (no header, no checksum) by zlib at the given level 0-9. */
bool deflate_raw(const std::vector<uint8_t> &in, int level, std::vector<uint8_t> &out);

/* Where the packer looks for its stub without --stub, in order: next to
 * itself, then in the installed stub directory. */
std::vector<std::string> default_stub_paths();

/* The stub's size rounded up to a multiple of 512. */
uint64_t default_archive_offset(uint64_t stub_size);

#endif

/*
 * installer_reader.h: an installer (program file and volume files) read back
 * into its archive, script and members.
 *
 * The archive stream is the program file followed by the volume files that
 * the records' members need. It stays in its files: the script is decoded
 * when the installer is read, and each member is read or decoded from its
 * file when asked for, so that reading a large installer takes no more
 * memory than a small one. Every offset taken from the file is checked
 * against what is there, so a damaged installer gives a message, never a
 * read outside the data. install16-list and the tests both read installers
 * through here.
 *
 * Where the archive begins is found by the installer's own archive search
 * (core/archive_search.h), so that the listing reads the archive the stub
 * would run: the stub's archive offset field when it is this build's and
 * leads to a script, else the search by the archive's layout. A file where
 * no candidate holds such an archive is "not an installer". The search
 * judges the program file alone; the volume files that the archive found
 * needs are read here, and one that is missing is reported as that.
 */
#ifndef I16_TOOLS_INSTALLER_READER_H
#define I16_TOOLS_INSTALLER_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "member_decoder.h"
#include "script_parse.h"

struct VolumeFile {
    std::string path;
    uint64_t size = 0;
    uint64_t start = 0;                 /* stream position of its first byte */
};

/* How the archive's offset was found. */
#define ARCHIVE_FOUND_BY_FIELD 0    /* the stub's archive offset field */
#define ARCHIVE_FOUND_BY_LAYOUT 1   /* the search by layout */
#define ARCHIVE_FOUND_FORCED 2      /* given by the caller (--offset) */

struct ReadOptions {
    bool force_offset = false;      /* read the archive at `offset` and nowhere else */
    uint64_t offset = 0;
};

struct Installer {
    std::string path;
    uint64_t stream_size = 0;           /* program file, then the volume files needed */
    std::vector<VolumeFile> volumes;    /* the program file first */
    uint64_t program_size = 0;
    bool has_field = false;             /* the marker and the field behind it were found */
    size_t field_position = 0;          /* of the archive offset field in the program file */
    uint32_t field_value = 0;           /* what the field holds */
    int found_by = ARCHIVE_FOUND_BY_FIELD;
    std::string field_error;            /* why the field's offset leads to no archive */
    uint32_t archive_offset = 0;
    uint32_t script_length = 0;         /* compressed */
    uint64_t data_area = 0;             /* stream position of the data area */
    std::vector<uint8_t> script;        /* decoded */
    int script_result = 0;              /* TOOL_DECODE_ code of the script */
    ParsedScript parsed;
    bool script_complete = false;       /* the walk reached the script's end */
    std::string script_error;           /* why the walk stopped early */
    std::vector<std::string> warnings;  /* oddities that do not stop reading */
};

/* Reads the installer at path. Returns true when its archive and script can
 * be read (the records may still hold damaged members, see read_member);
 * false with a message in error. */
bool read_installer(const std::string &path, Installer &installer, std::string &error,
                    const ReadOptions &options = ReadOptions());

/* The stream position just behind the last member that a record names (the
 * data area's start when there is none). */
uint64_t members_end(const Installer &installer);

/* Where the member named by record `index` lies in the stream: false with
 * a message when the record has no member or the member lies outside the
 * archive that was read. */
bool member_range(const Installer &installer, size_t index, uint64_t &start, size_t &length, std::string &error);

/* The member's compressed bytes (a copy, read from its files); false with
 * a message as member_range, or when a file cannot be read. */
bool member_bytes(const Installer &installer, size_t index, std::vector<uint8_t> &data, std::string &error);

/* `length` bytes of the stream from `position`, read from the files that
 * hold them; false with a message when they cannot be read. */
bool read_stream(const Installer &installer, uint64_t position, size_t length, std::vector<uint8_t> &data,
                 std::string &error);

/* Decodes the member of record `index`, handing each decoded piece to
 * `take` (member_decoder.h): straight from the file that holds it, or, for
 * a member that continues in the next volume, from a copy of its bytes.
 * Returns a TOOL_DECODE_ code, or -1 with a message when the member cannot
 * be read at all; *size receives the decoded bytes handed over. */
int decode_record_member(const Installer &installer, size_t index, const DecodedPieces &take, uint64_t *size,
                         std::string &error);

/* Whether a path is a DOS path ("A:\\SETUP.EXE"): a file of an image drive,
 * which read_installer reads through the kernel's file functions, its
 * volumes from the drive's set of disks. */
bool is_dos_path(const std::string &path);

/* Reads a whole host file; false with a message naming it. */
bool read_host_file(const std::string &path, std::vector<uint8_t> &data, std::string &error);

/* Positions of the archive offset marker in data. */
std::vector<size_t> find_offset_markers(const uint8_t *data, size_t length);

#endif

/*
 * manifest.h: the installer manifest read into a plan for install16-pack.
 *
 * A manifest is a line-oriented text file (docs/manifest-format.md): header
 * settings ("title", "volume-size", ...) and one line per script record
 * ("file", "message", ...) in script order, each with key=value operands.
 * Reading it checks everything that can be checked without the host files;
 * every error names the manifest, the line and what is wrong. The manifest
 * is UTF-8 text (a byte-order mark is allowed); its strings are converted to
 * Windows ANSI for the installer.
 */
#ifndef I16_TOOLS_MANIFEST_H
#define I16_TOOLS_MANIFEST_H

#include <cstdint>
#include <string>
#include <vector>

/* How a record's member is stored. */
#define MEMBER_NONE 0
#define MEMBER_DEFLATE 1   /* the host file (a BMP: its bitmap block) compressed */
#define MEMBER_RAW 2       /* the host file's bytes as they are, as compressed data */

struct ManifestRecord {
    int line = 0;
    int opcode = 0;
    bool raw = false;                 /* "raw": opcode and bytes as given */
    std::vector<uint8_t> raw_bytes;   /* behind the opcode byte */
    uint8_t flags = 0;
    uint16_t x = 0, y = 0;            /* bitmap position */
    std::vector<std::string> strings; /* in script order */
    int member = MEMBER_NONE;
    std::string source;               /* host path, resolved against the manifest's directory */
    std::string source_text;          /* source= as the manifest writes it, for messages */
    std::string dest_text;            /* a file record's dest as the manifest writes it, for messages */
    bool has_date = false, has_time = false;
    uint16_t date = 0, time = 0;
};

struct Manifest {
    std::string path;
    uint8_t header_flags = 0;         /* the raw byte from header-flags */
    int position = -1;                /* -1: as header-flags has it */
    int pacing = -1;                  /* -1: as header-flags has it; 0 off; 1 on */
    uint32_t space_required = 0;
    bool progress_computed = true;
    uint32_t progress_total = 0;
    uint32_t volume_size = 0;
    int level = 9;
    std::string title;
    std::string status;
    std::vector<ManifestRecord> records;
    std::vector<std::string> warnings; /* "PATH:LINE: warning: ..." for what packs but looks wrong */

    /* The header's flags byte with position and pacing applied. */
    uint8_t flags_byte() const;
};

/* How messages name a manifest read from standard input. */
#define MANIFEST_STDIN_NAME "<stdin>"

/* False, with a message that points to --init, when path names a
 * directory rather than a manifest. */
bool manifest_is_file(const std::string &path, std::string &error);

/* Reads the manifest at path ("-": standard input, whose relative source
 * paths count from the current directory). Returns true on success; false
 * with "PATH:LINE: what is wrong" in error. */
bool read_manifest(const std::string &path, Manifest &manifest, std::string &error);

/* Reads a manifest from text; dir resolves relative source paths. */
bool parse_manifest_text(const std::string &text, const std::string &name, const std::string &dir,
                         Manifest &manifest, std::string &error);

#endif

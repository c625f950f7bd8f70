/*
 * installer_reader.h: an installer (program file and volume files) read back
 * into its archive, script and members.
 *
 * The whole archive stream is held in memory: the program file followed by
 * the volume files that the records' members need. Every offset taken from
 * the file is checked against what is there, so a damaged installer gives a
 * message, never a read outside the data. install16-list and the tests both
 * read installers through here.
 */
#ifndef I16_TOOLS_INSTALLER_READER_H
#define I16_TOOLS_INSTALLER_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script_parse.h"

struct VolumeFile {
    std::string path;
    uint64_t size = 0;
};

struct Installer {
    std::string path;
    std::vector<uint8_t> stream;        /* program file, then the volume files read */
    std::vector<VolumeFile> volumes;    /* the program file first */
    uint64_t program_size = 0;
    size_t field_position = 0;          /* of the archive offset field in the program file */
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
bool read_installer(const std::string &path, Installer &installer, std::string &error);

/* The compressed bytes of the member named by record `index`: false with a
 * message when the record has no member or the member lies outside the
 * archive that was read. */
bool member_bytes(const Installer &installer, size_t index, const uint8_t *&data, size_t &length,
                  std::string &error);

/* Reads a whole host file; false with a message naming it. */
bool read_host_file(const std::string &path, std::vector<uint8_t> &data, std::string &error);

/* Positions of the archive offset marker in data. */
std::vector<size_t> find_offset_markers(const uint8_t *data, size_t length);

#endif

/*
 * installer_reader.cpp: reading an installer's archive stream, script and
 * members.
 */
#include "installer_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/archive_search.h"
#include "core/script_format.h"
#include "platform/kernel/kernel_internal.h"
#include "member_decoder.h"
#include "record_names.h"
#include "volume_name.h"

bool read_host_file(const std::string &path, std::vector<uint8_t> &data, std::string &error)
{
    data.clear();
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    /* A directory opens for reading, and only its reads fail. */
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        error = path + " is a directory, not a file";
        return false;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    return true;
}

std::vector<size_t> find_offset_markers(const uint8_t *data, size_t length)
{
    std::vector<size_t> found;
    const size_t m = ARCHIVE_OFFSET_MARKER_LENGTH;
    for (size_t i = 0; i + m <= length; i++)
        if (data[i] == 'I' && std::memcmp(data + i, ARCHIVE_OFFSET_MARKER, m) == 0)
            found.push_back(i);
    return found;
}

static std::string number(uint64_t v) { return std::to_string(v); }

bool is_dos_path(const std::string &path)
{
    return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

/* Reads a whole file of an image drive through the file functions. */
static bool read_dos_file(const std::string &path, std::vector<uint8_t> &data, std::string &error)
{
    data.clear();
    HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR) {
        error = path + ": no such file on the disk";
        return false;
    }
    uint8_t chunk[65536];
    LONG n;
    while ((n = _hread(file, chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    _lclose(file);
    if (n < 0) {
        error = path + ": read error";
        return false;
    }
    return true;
}

/* A volume file: a host file, or a file of an image drive, where the disk
 * of the drive's set that holds it goes in first when the drive's disk
 * lacks it, as in a run. */
static bool read_volume_file(const std::string &path, std::vector<uint8_t> &data, std::string &error)
{
    if (!is_dos_path(path))
        return read_host_file(path, data, error);
    if (read_dos_file(path, data, error))
        return true;
    size_t cut = path.find_last_of('\\') + 1;
    return w16_change_disk(path.substr(0, cut).c_str(), path.c_str() + cut) && read_dos_file(path, data, error);
}

uint64_t members_end(const Installer &in)
{
    uint64_t end = in.data_area;
    for (const ScriptRecord &r : in.parsed.records)
        if (r.has_member() && in.data_area + r.data_end() > end)
            end = in.data_area + r.data_end();
    return end;
}

/* Appends the volume files that the members need, as the stub would go on
 * to them: a further volume only behind one of exactly volume_size bytes. */
static bool read_volumes(Installer &in, std::string &error)
{
    uint64_t v = in.parsed.header.volume_size;
    if (v == 0)
        return true;
    if (in.program_size > v) {
        error = in.path + ": the program file is " + number(in.program_size) +
                " bytes long, more than the volume size " + number(v);
        return false;
    }
    uint64_t needed = members_end(in);
    for (int k = 2; in.stream.size() < needed; k++) {
        if (in.volumes.back().size != v) {
            error = in.path + ": the members need " + number(needed) + " bytes of archive stream, but " +
                    in.volumes.back().path + " is the last volume (" + number(in.volumes.back().size) +
                    " bytes, not the volume size " + number(v) + ") and the stream ends at " +
                    number(in.stream.size());
            return false;
        }
        std::string path = volume_file_path(in.path, k);
        std::vector<uint8_t> data;
        std::string why;
        if (path.empty() || !read_volume_file(path, data, why)) {
            error = "volume " + number(k) + " is missing: " + (path.empty() ? in.path : why);
            return false;
        }
        if (data.size() > v) {
            error = path + ": the volume file is " + number(data.size()) + " bytes long, more than the volume size " +
                    number(v);
            return false;
        }
        in.volumes.push_back({path, data.size()});
        in.stream.insert(in.stream.end(), data.begin(), data.end());
    }
    return true;
}

#define ARCHIVE_READ 0          /* the archive and the volumes it needs */
#define ARCHIVE_NOT_THERE 1     /* no script can be read at the offset */
#define ARCHIVE_VOLUMES_BAD 2   /* a script, but the volume files do not fit it */

/* Reads the archive that begins at offset a of the program file: script
 * length, script, records, and the volume files that the members need.
 * Whatever an earlier attempt at another offset read is dropped first.
 * Returns an ARCHIVE_ code, with a message in error unless ARCHIVE_READ. */
static int read_archive_at(Installer &in, uint64_t a, std::string &error)
{
    in.stream.resize(in.program_size);
    in.volumes.resize(1);
    in.script.clear();
    in.parsed = ParsedScript();
    in.script_complete = false;
    in.script_error.clear();
    if (a + 4 > in.program_size || a > UINT32_MAX) {
        error = in.path + ": bad archive offset " + number(a) + ": the program file is only " +
                number(in.program_size) + " bytes long";
        return ARCHIVE_NOT_THERE;
    }
    in.archive_offset = (uint32_t)a;
    in.script_length = get_u32(&in.stream[a]);
    if (a + 4 + in.script_length > in.program_size) {
        error = in.path + ": the script is cut short: " + number(in.script_length) +
                " compressed bytes at offset " + number(a + 4) + ", but the program file ends at " +
                number(in.program_size);
        return ARCHIVE_NOT_THERE;
    }
    in.data_area = a + 4 + in.script_length;

    in.script_result = decode_stream(&in.stream[a + 4], in.script_length, in.script);
    if (in.script_result != TOOL_DECODE_OK) {
        error = in.path + ": the script does not decode: " + decode_result_name(in.script_result) + " after " +
                number(in.script.size()) + " bytes";
        return ARCHIVE_NOT_THERE;
    }
    in.script_complete = parse_script(in.script.data(), in.script.size(), in.parsed, in.script_error);
    if (!in.script_complete && in.script.size() < HDR_FIXED_LENGTH) {
        error = in.path + ": " + in.script_error;
        return ARCHIVE_NOT_THERE;
    }
    return read_volumes(in, error) ? ARCHIVE_READ : ARCHIVE_VOLUMES_BAD;
}

/* Finds the archive of the file at path with the installer's own search:
 * the stub and the listing settle on the same offset. */
static int search_file(const std::string &path, ArchiveSearch &search, std::string &error)
{
    if (is_dos_path(path)) {
        HFILE file = _lopen(path.c_str(), OF_READ);
        if (file == HFILE_ERROR) {
            error = path + ": no such file on the disk";
            return -1;
        }
        int result = find_archive(file, &search);
        _lclose(file);
        return result;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        error = path + " is a directory, not a file";
        return -1;
    }
    HFILE file = w16_handle_from_fd(fd);
    if (file == HFILE_ERROR) {
        close(fd);
        error = path + ": too many open files";
        return -1;
    }
    int result = find_archive(file, &search);
    _lclose(file);
    return result;
}

/* Why the file at path is not an installer, for a NO_ARCHIVE_ result;
 * field_error says where a field of this build's stub led. */
static bool no_installer(const std::string &path, int searched, std::string &error,
                         const std::string &field_error = "")
{
    switch (searched) {
    case NO_ARCHIVE_EMPTY:
    case NO_ARCHIVE_UNREADABLE:
        error = path + ": " + no_archive_reason(searched);
        break;
    case NO_ARCHIVE_BARE_STUB:
        error = path + ": the archive offset field holds its initial value " + number(ARCHIVE_OFFSET_DEFAULT) +
                " (a stub that no archive was appended to), and no archive was found by its layout: not an "
                "installer";
        break;
    case NO_ARCHIVE_BAD_FIELD:
        error = field_error + "; no archive was found by its layout either: not an installer";
        break;
    default:
        error = path + ": no archive offset field (marker \"" ARCHIVE_OFFSET_MARKER "\" not found) and no archive "
                "found by its layout: not an installer";
    }
    return false;
}

bool read_installer(const std::string &path, Installer &in, std::string &error, const ReadOptions &options)
{
    in = Installer();
    in.path = path;
    ArchiveSearch search;
    int searched = ARCHIVE_FOUND;
    if (!options.force_offset) {
        searched = search_file(path, search, error);
        if (searched < 0)
            return false;
        if (searched != ARCHIVE_FOUND && searched != NO_ARCHIVE_BAD_FIELD)
            return no_installer(path, searched, error);
    }
    if (!(is_dos_path(path) ? read_dos_file(path, in.stream, error) : read_host_file(path, in.stream, error)))
        return false;
    in.program_size = in.stream.size();
    in.volumes.push_back({path, in.program_size});

    if (options.force_offset) {
        std::vector<size_t> markers = find_offset_markers(in.stream.data(), in.stream.size());
        if (!markers.empty() && markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH + 4 <= in.stream.size()) {
            in.has_field = true;
            in.field_position = markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH;
            in.field_value = get_u32(&in.stream[in.field_position]);
        }
        in.found_by = ARCHIVE_FOUND_FORCED;
        return read_archive_at(in, options.offset, error) == ARCHIVE_READ;
    }
    in.has_field = search.has_field;
    in.field_position = search.field_position;
    in.field_value = search.field_value;
    if (in.has_field && (searched != ARCHIVE_FOUND || search.found_by == ARCHIVE_BY_LAYOUT))
        read_archive_at(in, in.field_value, in.field_error);

    if (searched == ARCHIVE_FOUND) {
        in.found_by = search.found_by == ARCHIVE_BY_FIELD ? ARCHIVE_FOUND_BY_FIELD : ARCHIVE_FOUND_BY_LAYOUT;
        if (read_archive_at(in, search.offset, error) != ARCHIVE_READ)
            return false;
        if (in.found_by == ARCHIVE_FOUND_BY_FIELD && in.field_value < in.field_position + 4)
            in.warnings.push_back("the archive offset " + number(in.field_value) + " lies inside the stub");
        else if (in.found_by == ARCHIVE_FOUND_BY_LAYOUT && in.has_field)
            in.warnings.push_back("the archive offset field holds " + number(in.field_value) +
                                  ", which leads to no archive (" + in.field_error + "); the archive was found by "
                                  "its layout at " + number(in.archive_offset));
        else if (in.found_by == ARCHIVE_FOUND_BY_LAYOUT)
            in.warnings.push_back("no archive offset field (the stub is not this build's); the archive was "
                                  "found by its layout at " + number(in.archive_offset));
        return true;
    }
    return no_installer(path, searched, error, in.field_error);
}

bool member_bytes(const Installer &in, size_t index, const uint8_t *&data, size_t &length, std::string &error)
{
    if (index >= in.parsed.records.size()) {
        error = "there is no record " + number(index);
        return false;
    }
    const ScriptRecord &r = in.parsed.records[index];
    if (!r.has_member()) {
        error = "record " + number(index) + " (" + record_keyword(r.opcode) + ") has no member";
        return false;
    }
    uint64_t start = in.data_area + r.data_start(), end = in.data_area + r.data_end();
    if (r.data_end() < r.data_start()) {
        error = "record " + number(index) + ": data_end " + number(r.data_end()) + " lies before data_start " +
                number(r.data_start());
        return false;
    }
    if (end > in.stream.size()) {
        error = "record " + number(index) + ": the member (data " + number(r.data_start()) + ".." +
                number(r.data_end()) + ") runs past the end of the archive (" +
                number(in.stream.size() - in.data_area) + " bytes of data)";
        return false;
    }
    data = in.stream.data() + start;
    length = end - start;
    return true;
}

/*
 * installer_reader.cpp: reading an installer's archive stream, script and
 * members.
 */
#include "installer_reader.h"

#include <algorithm>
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

/* The volume file read last, kept open: the members are read one after
 * another, most of them from one file. */
static HFILE open_handle = HFILE_ERROR;
static std::string open_path;

static void close_volume(void)
{
    if (open_handle != HFILE_ERROR)
        _lclose(open_handle);
    open_handle = HFILE_ERROR;
    open_path.clear();
}

#define INSTALLER_SIZE_MAX 0x7FFFFFFF   /* the format's positions are signed 32-bit */

/* Opens a host file as a file handle; HFILE_ERROR with a message. Only a
 * regular file is an installer or a volume: a FIFO is opened without
 * waiting for a writer, and refused with a directory or a device. */
static HFILE open_host_file(const std::string &path, std::string &error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return HFILE_ERROR;
    }
    struct stat st;
    const char *refused = nullptr;
    if (fstat(fd, &st) != 0)
        refused = "cannot be read";
    else if (S_ISDIR(st.st_mode))
        refused = " is a directory, not a file";
    else if (!S_ISREG(st.st_mode))
        refused = " is not a regular file, so not an installer";
    else if (st.st_size > INSTALLER_SIZE_MAX)
        refused = " is larger than 2 GB, which no installer of this format can be";
    if (refused) {
        close(fd);
        error = path + (refused[0] == ' ' ? refused : std::string(": ") + refused);
        return HFILE_ERROR;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    HFILE file = w16_handle_from_fd(fd);
    if (file == HFILE_ERROR) {
        close(fd);
        error = path + ": too many open files";
    }
    return file;
}

/* The open handle of a volume file: a host file, or a file of an image
 * drive, where the disk of the drive's set that holds it goes in first
 * when the drive's disk lacks it, as in a run. HFILE_ERROR with a message. */
static HFILE volume_handle_of(const std::string &path, std::string &error)
{
    if (open_handle != HFILE_ERROR && open_path == path)
        return open_handle;
    close_volume();
    HFILE file;
    if (!is_dos_path(path)) {
        file = open_host_file(path, error);
    } else {
        file = _lopen(path.c_str(), OF_READ);
        size_t cut = path.find_last_of('\\') + 1;
        if (file == HFILE_ERROR && w16_change_disk(path.substr(0, cut).c_str(), path.c_str() + cut))
            file = _lopen(path.c_str(), OF_READ);
        if (file == HFILE_ERROR)
            error = path + ": no such file on the disk";
    }
    if (file != HFILE_ERROR) {
        open_handle = file;
        open_path = path;
    }
    return file;
}

/* The size of a volume file; false with a message. */
static bool volume_file_size(const std::string &path, uint64_t &size, std::string &error)
{
    HFILE file = volume_handle_of(path, error);
    if (file == HFILE_ERROR)
        return false;
    LONG end = _llseek(file, 0, FILE_END);
    if (end < 0) {
        error = path + ": read error";
        return false;
    }
    size = (uint64_t)end;
    return true;
}

/* Reads `length` bytes at `offset` of a volume file into out; false with a
 * message. */
static bool read_volume_bytes(const std::string &path, uint64_t offset, size_t length, uint8_t *out,
                              std::string &error)
{
    HFILE file = volume_handle_of(path, error);
    if (file == HFILE_ERROR)
        return false;
    if (offset > INT32_MAX || _llseek(file, (LONG)offset, FILE_BEGIN) != (LONG)offset) {
        error = path + ": read error";
        return false;
    }
    for (size_t done = 0; done < length;) {
        size_t part = length - done < 65536 ? length - done : 65536;
        LONG n = _hread(file, out + done, (LONG)part);
        if (n <= 0) {
            error = path + ": read error";
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

bool read_stream(const Installer &in, uint64_t position, size_t length, std::vector<uint8_t> &data,
                 std::string &error)
{
    data.assign(length, 0);
    if (position > in.stream_size || length > in.stream_size - position) {
        error = "bytes " + number(position) + ".." + number(position + length) + " lie beyond the archive stream (" +
                number(in.stream_size) + " bytes)";
        return false;
    }
    size_t done = 0;
    for (const VolumeFile &v : in.volumes) {
        if (done == length)
            break;
        uint64_t at = position + done;
        if (at >= v.start + v.size)
            continue;
        size_t part = (size_t)std::min<uint64_t>(length - done, v.start + v.size - at);
        if (!read_volume_bytes(v.path, at - v.start, part, data.data() + done, error))
            return false;
        done += part;
    }
    return true;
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
    for (int k = 2; in.stream_size < needed; k++) {
        if (in.volumes.back().size != v) {
            error = in.path + ": the members need " + number(needed) + " bytes of archive stream, but " +
                    in.volumes.back().path + " is the last volume (" + number(in.volumes.back().size) +
                    " bytes, not the volume size " + number(v) + ") and the stream ends at " +
                    number(in.stream_size);
            return false;
        }
        std::string path = volume_file_path(in.path, k);
        uint64_t size = 0;
        std::string why;
        if (path.empty() || !volume_file_size(path, size, why)) {
            error = "volume " + number(k) + " is missing: " + (path.empty() ? in.path : why);
            return false;
        }
        if (size > v) {
            error = path + ": the volume file is " + number(size) + " bytes long, more than the volume size " +
                    number(v);
            return false;
        }
        in.volumes.push_back({path, size, in.stream_size});
        in.stream_size += size;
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
    in.stream_size = in.program_size;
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
    std::vector<uint8_t> field;
    if (!read_stream(in, a, 4, field, error))
        return ARCHIVE_NOT_THERE;
    in.script_length = get_u32(field.data());
    if (a + 4 + in.script_length > in.program_size) {
        error = in.path + ": the script is cut short: " + number(in.script_length) +
                " compressed bytes at offset " + number(a + 4) + ", but the program file ends at " +
                number(in.program_size);
        return ARCHIVE_NOT_THERE;
    }
    in.data_area = a + 4 + in.script_length;

    in.script.clear();
    uint64_t decoded = 0;
    HFILE program = volume_handle_of(in.path, error);
    if (program == HFILE_ERROR)
        return ARCHIVE_NOT_THERE;
    in.script_result = decode_from_handle(program, a + 4, in.script_length, append_to(in.script), &decoded);
    if (in.script_result == TOOL_DECODE_TOO_LARGE)
        in.script.clear();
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
    HFILE file = open_host_file(path, error);
    if (file == HFILE_ERROR)
        return -1;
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

/* The bytes of the field behind the marker find_first_marker found. */
static uint8_t marker_field[4];

/* The position of the field behind the first archive offset marker of the
 * program file, read a piece at a time; false when there is none with its
 * four bytes. */
static bool find_first_marker(const Installer &in, size_t &position, std::string &error)
{
    const size_t m = ARCHIVE_OFFSET_MARKER_LENGTH, piece = 1 << 20;
    std::vector<uint8_t> bytes;
    for (uint64_t at = 0; at + m <= in.program_size; at += piece) {
        size_t length = (size_t)std::min<uint64_t>(piece + m + 3, in.program_size - at);
        if (!read_stream(in, at, length, bytes, error))
            return false;
        std::vector<size_t> found = find_offset_markers(bytes.data(), std::min(length, piece + m - 1));
        if (found.empty())
            continue;
        if (found[0] + m + 4 > length)
            return false;
        position = (size_t)at + found[0] + m;
        std::memcpy(marker_field, bytes.data() + found[0] + m, 4);
        return true;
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
    close_volume();
    if (!volume_file_size(path, in.program_size, error))
        return false;
    in.stream_size = in.program_size;
    in.volumes.push_back({path, in.program_size, 0});

    if (options.force_offset) {
        size_t position;
        if (find_first_marker(in, position, error)) {
            in.has_field = true;
            in.field_position = position;
            in.field_value = get_u32(&marker_field[0]);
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

bool member_range(const Installer &in, size_t index, uint64_t &start, size_t &length, std::string &error)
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
    uint64_t begin = in.data_area + r.data_start(), end = in.data_area + r.data_end();
    if (r.data_end() < r.data_start()) {
        error = "record " + number(index) + ": data_end " + number(r.data_end()) + " lies before data_start " +
                number(r.data_start());
        return false;
    }
    if (end > in.stream_size) {
        error = "record " + number(index) + ": the member (data " + number(r.data_start()) + ".." +
                number(r.data_end()) + ") runs past the end of the archive (" +
                number(in.stream_size - in.data_area) + " bytes of data)";
        return false;
    }
    start = begin;
    length = (size_t)(end - begin);
    return true;
}

bool member_bytes(const Installer &in, size_t index, std::vector<uint8_t> &data, std::string &error)
{
    uint64_t start;
    size_t length;
    data.clear();
    return member_range(in, index, start, length, error) && read_stream(in, start, length, data, error);
}

int decode_record_member(const Installer &in, size_t index, const DecodedPieces &take, uint64_t *size,
                         std::string &error)
{
    *size = 0;
    uint64_t start;
    size_t length;
    if (!member_range(in, index, start, length, error))
        return -1;
    for (const VolumeFile &v : in.volumes) {
        if (start < v.start || start + length > v.start + v.size)
            continue;
        HFILE file = volume_handle_of(v.path, error);
        if (file == HFILE_ERROR)
            return -1;
        return decode_from_handle(file, start - v.start, length, take, size);
    }
    /* A member that goes on in the next volume: its bytes, joined. */
    std::vector<uint8_t> data;
    if (!read_stream(in, start, length, data, error))
        return -1;
    DecodeSource source;
    if (!open_decode_source(data.data(), data.size(), source))
        return TOOL_DECODE_NO_MEMORY;
    int result = decode_from_handle(source.handle, 0, length, take, size);
    close_decode_source(source);
    return result;
}

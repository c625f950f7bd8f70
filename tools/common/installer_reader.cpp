/*
 * installer_reader.cpp: reading an installer's archive stream, script and
 * members.
 */
#include "installer_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "core/script_format.h"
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
        if (path.empty() || !read_host_file(path, data, why)) {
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
 * Whatever an earlier attempt at another offset read is dropped first. The
 * script is decoded from `source` (the program file) when one is given.
 * Returns an ARCHIVE_ code, with a message in error unless ARCHIVE_READ. */
static int read_archive_at(Installer &in, uint64_t a, std::string &error, const DecodeSource *source = nullptr)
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

    in.script_result = source ? decode_from_source(*source, a + 4, in.script_length, in.script)
                              : decode_stream(&in.stream[a + 4], in.script_length, in.script);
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

/* The shortest raw Deflate stream: a final fixed-code block holding only
 * its end code, ten bits. */
#define MIN_DEFLATE_LENGTH 2

/* Whether n bytes at s can begin a raw Deflate stream: block type 3 does
 * not exist; a stored block's length is followed by its complement; a
 * dynamic block has at most 286 literal/length and 30 distance codes. */
static bool could_begin_deflate(const uint8_t *s, uint64_t n)
{
    if (n < MIN_DEFLATE_LENGTH)
        return false;
    switch ((s[0] >> 1) & 3) {
    case 0:
        return n >= 5 && (uint16_t)~get_u16(s + 1) == get_u16(s + 3) && 5u + get_u16(s + 1) <= n;
    case 2:
        return ((s[0] >> 3) & 31) <= 29 && (s[1] & 31) <= 29;
    case 3:
        return false;
    }
    return true;
}

/* A cheap look at offset a before anything is decoded: the length must fit
 * the program file, and the bytes behind it must be able to begin a Deflate
 * stream. */
static bool could_begin_archive(const Installer &in, uint64_t a)
{
    if (a + 4 + MIN_DEFLATE_LENGTH > in.program_size)
        return false;
    uint32_t n = get_u32(&in.stream[a]);
    return a + 4 + n <= in.program_size && could_begin_deflate(&in.stream[a + 4], n);
}

/* An archive read by read_archive_at that has the whole layout the format
 * gives it: a script read to its end, with a status text of at most 127
 * characters, then the members one behind the other in record order from
 * the data area's start, each within the archive stream and beginning as
 * a Deflate stream begins. An archive without members is the script alone,
 * so its data area must be empty. */
static bool layout_holds(const Installer &in)
{
    if (!in.script_complete || in.parsed.header.status.size() > HDR_STATUS_MAX)
        return false;
    uint64_t expected = 0;
    for (const ScriptRecord &r : in.parsed.records) {
        if (!r.has_member())
            continue;
        if (r.data_start() != expected || r.data_end() < r.data_start() ||
            in.data_area + r.data_end() > in.stream.size() ||
            !could_begin_deflate(&in.stream[in.data_area + r.data_start()], r.data_end() - r.data_start()))
            return false;
        expected = r.data_end();
    }
    return expected > 0 || in.data_area == in.stream.size();
}

/* Whether the compressed script of an archive read by read_archive_at
 * fills its length: its final block ends within script_length bytes and
 * only zero bytes follow it (the packer pads a script with zeros to a
 * length it has promised). A length field that is not a script's length
 * fails this however the bytes behind it happen to decode. A prefix of the
 * stream decodes to its end exactly when it holds the whole stream, so the
 * stream's end is found by decoding shorter prefixes. */
static bool script_fills_its_length(const Installer &in, const DecodeSource &source)
{
    uint64_t start = (uint64_t)in.archive_offset + 4;
    size_t n = in.script_length;
    std::vector<uint8_t> ignored;
    if (n == 0 || decode_from_source(source, start, n - 1, ignored) != TOOL_DECODE_OK)
        return true;   /* the stream needs every byte: it ends at the length */
    size_t low = 1, high = n - 1;   /* high decodes; find the shortest prefix that does */
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (decode_from_source(source, start, middle, ignored) == TOOL_DECODE_OK)
            high = middle;
        else
            low = middle + 1;
    }
    for (size_t i = high; i < n; i++)
        if (in.stream[start + i] != 0)
            return false;
    return true;
}

#define LIKELY_ALIGNMENT 512   /* install16-pack's default archive offsets */

/* Finds the archive by its layout (see installer_reader.h); reads it and
 * returns true, or returns false when no offset holds one. `skip` was tried
 * already (the field's value). */
static bool search_layout_in(Installer &in, uint64_t skip, const DecodeSource &source)
{
    uint64_t size = in.program_size;
    bool have_valid = false;
    uint64_t valid = 0;
    std::string ignored;
    /* 0: nothing there; 1: an archive with bytes behind its last member;
     * 2: an archive that ends exactly where the stream does. */
    auto try_at = [&](uint64_t a) {
        if (a == skip || !could_begin_archive(in, a) || read_archive_at(in, a, ignored, &source) != ARCHIVE_READ ||
            !layout_holds(in) || !script_fills_its_length(in, source))
            return 0;
        if (!have_valid) {
            have_valid = true;
            valid = a;
        }
        return members_end(in) == in.stream.size() ? 2 : 1;
    };
    if (try_at(ARCHIVE_OFFSET_DEFAULT) == 2)
        return true;
    for (uint64_t a = 0; a < size; a += LIKELY_ALIGNMENT)
        if (try_at(a) == 2)
            return true;
    for (uint64_t a = 0; a < size; a++)
        if (a % LIKELY_ALIGNMENT != 0 && a != ARCHIVE_OFFSET_DEFAULT && try_at(a) == 2)
            return true;
    return have_valid && read_archive_at(in, valid, ignored, &source) == ARCHIVE_READ;
}

static bool search_by_layout(Installer &in, uint64_t skip)
{
    DecodeSource source;
    if (!open_decode_source(in.stream.data(), in.program_size, source))
        return false;
    bool found = search_layout_in(in, skip, source);
    close_decode_source(source);
    return found;
}

bool read_installer(const std::string &path, Installer &in, std::string &error, const ReadOptions &options)
{
    in = Installer();
    in.path = path;
    if (!read_host_file(path, in.stream, error))
        return false;
    in.program_size = in.stream.size();
    in.volumes.push_back({path, in.program_size});

    std::vector<size_t> markers = find_offset_markers(in.stream.data(), in.stream.size());
    if (!markers.empty() && markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH + 4 <= in.stream.size()) {
        in.has_field = true;
        in.field_position = markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH;
        in.field_value = get_u32(&in.stream[in.field_position]);
    }

    if (options.force_offset) {
        in.found_by = ARCHIVE_FOUND_FORCED;
        return read_archive_at(in, options.offset, error) == ARCHIVE_READ;
    }
    uint64_t skip = UINT64_MAX;
    if (in.has_field) {
        int read = read_archive_at(in, in.field_value, in.field_error);
        if (read == ARCHIVE_READ && in.field_value < in.field_position + 4)
            in.warnings.push_back("the archive offset " + number(in.field_value) + " lies inside the stub");
        if (read == ARCHIVE_READ)
            return true;
        if (read == ARCHIVE_VOLUMES_BAD) {
            error = in.field_error;
            return false;
        }
        skip = in.field_value;
    }
    if (search_by_layout(in, skip)) {
        in.found_by = ARCHIVE_FOUND_BY_LAYOUT;
        if (in.has_field)
            in.warnings.push_back("the archive offset field holds " + number(in.field_value) +
                                  ", which leads to no archive (" + in.field_error + "); the archive was found by "
                                  "its layout at " + number(in.archive_offset));
        else
            in.warnings.push_back("no archive offset field (the stub is not this build's); the archive was "
                                  "found by its layout at " + number(in.archive_offset));
        return true;
    }
    if (in.has_field && in.field_value == ARCHIVE_OFFSET_DEFAULT)
        error = path + ": the archive offset field holds its initial value " + number(ARCHIVE_OFFSET_DEFAULT) +
                " (a stub that no archive was appended to), and no archive was found by its layout: not an "
                "installer";
    else if (in.has_field)
        error = in.field_error + "; no archive was found by its layout either: not an installer";
    else
        error = path + ": no archive offset field (marker \"" ARCHIVE_OFFSET_MARKER "\" not found) and no archive "
                "found by its layout: not an installer";
    return false;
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

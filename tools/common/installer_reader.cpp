/*
 * installer_reader.cpp: reading an installer's archive stream, script and
 * members.
 */
#include "installer_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/script_format.h"
#include "member_decoder.h"
#include "volume_name.h"

bool read_host_file(const std::string &path, std::vector<uint8_t> &data, std::string &error)
{
    data.clear();
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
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

/* The stream position just behind the last member that a record names. */
static uint64_t members_end(const Installer &in)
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

bool read_installer(const std::string &path, Installer &in, std::string &error)
{
    in = Installer();
    in.path = path;
    if (!read_host_file(path, in.stream, error))
        return false;
    in.program_size = in.stream.size();
    in.volumes.push_back({path, in.program_size});

    std::vector<size_t> markers = find_offset_markers(in.stream.data(), in.stream.size());
    if (markers.empty() || markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH + 4 > in.stream.size()) {
        error = path + ": no archive offset field (marker \"" ARCHIVE_OFFSET_MARKER "\" not found): not an installer";
        return false;
    }
    in.field_position = markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH;
    in.archive_offset = get_u32(&in.stream[in.field_position]);
    uint64_t a = in.archive_offset;
    if (a + 4 > in.program_size) {
        error = path + ": bad archive offset " + number(a) + ": the program file is only " +
                number(in.program_size) + " bytes long";
        return false;
    }
    if (a < in.field_position + 4)
        in.warnings.push_back("the archive offset " + number(a) + " lies inside the stub");
    in.script_length = get_u32(&in.stream[a]);
    if (a + 4 + in.script_length > in.program_size) {
        error = path + ": the script is cut short: " + number(in.script_length) + " compressed bytes at offset " +
                number(a + 4) + ", but the program file ends at " + number(in.program_size);
        return false;
    }
    in.data_area = a + 4 + in.script_length;

    in.script_result = decode_stream(&in.stream[a + 4], in.script_length, in.script);
    if (in.script_result != TOOL_DECODE_OK) {
        error = path + ": the script does not decode: " + decode_result_name(in.script_result) + " after " +
                number(in.script.size()) + " bytes";
        return false;
    }
    in.script_complete = parse_script(in.script.data(), in.script.size(), in.parsed, in.script_error);
    if (!in.script_complete && in.script.size() < HDR_FIXED_LENGTH) {
        error = path + ": " + in.script_error;
        return false;
    }
    if (!read_volumes(in, error))
        return false;
    return true;
}

bool member_bytes(const Installer &in, size_t index, const uint8_t *&data, size_t &length, std::string &error)
{
    if (index >= in.parsed.records.size()) {
        error = "there is no record " + number(index);
        return false;
    }
    const ScriptRecord &r = in.parsed.records[index];
    if (!r.has_member()) {
        error = "record " + number(index) + " (" + opcode_name(r.opcode) + ") has no member";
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

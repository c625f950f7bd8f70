/*
 * installer_writer.cpp: members, script, archive layout, stub and volumes.
 */
#include "installer_writer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "bmp_block.h"
#include "core/script_format.h"
#include "tools/common/installer_reader.h"
#include "tools/common/volume_name.h"

#define ARCHIVE_ALIGNMENT 512
/* The progress total is part of the script it measures: the script is
 * compressed again with each new total until the total stops changing. */
#define PROGRESS_ROUNDS 16

bool deflate_raw(const std::vector<uint8_t> &in, int level, std::vector<uint8_t> &out)
{
    z_stream z = {};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.assign(deflateBound(&z, in.size()) + 16, 0);
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = (uInt)in.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int rc = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

uint64_t default_archive_offset(uint64_t stub_size)
{
    return (stub_size + ARCHIVE_ALIGNMENT - 1) / ARCHIVE_ALIGNMENT * ARCHIVE_ALIGNMENT;
}

static void put_string(std::vector<uint8_t> &out, const std::string &s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

static void put32(std::vector<uint8_t> &out, uint32_t v)
{
    uint8_t b[4];
    put_u32(b, v);
    out.insert(out.end(), b, b + 4);
}

static void put16(std::vector<uint8_t> &out, uint16_t v)
{
    uint8_t b[2];
    put_u16(b, v);
    out.insert(out.end(), b, b + 2);
}

bool build_script(const Manifest &m, const std::vector<uint32_t> &starts, const std::vector<uint32_t> &ends,
                  uint32_t progress_total, std::vector<uint8_t> &s, std::string &error)
{
    s.clear();
    s.push_back(m.flags_byte());
    put32(s, m.space_required);
    put32(s, progress_total);
    put32(s, m.volume_size);
    put_string(s, m.title);
    put_string(s, m.status);
    size_t member = 0;
    for (const ManifestRecord &r : m.records) {
        size_t begin = s.size();
        s.push_back((uint8_t)r.opcode);
        if (r.raw) {
            s.insert(s.end(), r.raw_bytes.begin(), r.raw_bytes.end());
            continue;
        }
        if (r.opcode == OP_END_SCRIPT)
            continue;
        if (r.opcode == OP_FILE_COPY) {
            s.push_back(r.flags);
            put32(s, starts[member]);
            put32(s, ends[member]);
            put16(s, r.date);
            put16(s, r.time);
            member++;
        } else if (r.opcode == OP_SHOW_BITMAP) {
            s.push_back(r.flags);
            put16(s, r.x);
            put16(s, r.y);
            put32(s, starts[member]);
            put32(s, ends[member]);
            member++;
        } else if (opcode_fixed_length[r.opcode] == 2) {
            s.push_back(r.flags);
        }
        for (const std::string &str : r.strings)
            put_string(s, str);
        size_t length = s.size() - begin;
        if (length > SCRIPT_MAX_RECORD) {
            error = m.path + ":" + std::to_string(r.line) + ": the " + opcode_name(r.opcode) + " record is " +
                    std::to_string(length) + " bytes long, a record may have at most " +
                    std::to_string(SCRIPT_MAX_RECORD);
            return false;
        }
    }
    return true;
}

/* The host file's modification time as DOS date and time in local time;
 * times before 1980 become 1980-01-01 00:00:00. */
static void dos_stamp(time_t t, uint16_t &date, uint16_t &time)
{
    struct tm tm;
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        date = DOS_DATE(1980, 1, 1);
        time = 0;
        return;
    }
    if (year > 2107)
        year = 2107;
    date = DOS_DATE(year, tm.tm_mon + 1, tm.tm_mday);
    time = DOS_TIME(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

/* Reads every member's host file and makes its compressed bytes. */
static bool make_members(Manifest &m, int level, std::vector<std::vector<uint8_t>> &members, std::string &error)
{
    for (ManifestRecord &r : m.records) {
        if (r.member == MEMBER_NONE)
            continue;
        auto fail = [&](const std::string &what) {
            error = m.path + ":" + std::to_string(r.line) + ": " + what;
            return false;
        };
        std::vector<uint8_t> data;
        std::string why;
        if (!read_host_file(r.source, data, why))
            return fail(why);
        if (r.opcode == OP_FILE_COPY && (!r.has_date || !r.has_time)) {
            struct stat st;
            uint16_t date = 0, time = 0;
            if (stat(r.source.c_str(), &st) == 0)
                dos_stamp(st.st_mtime, date, time);
            if (!r.has_date)
                r.date = date;
            if (!r.has_time)
                r.time = time;
        }
        if (r.member == MEMBER_RAW) {
            members.push_back(std::move(data));
            continue;
        }
        if (r.opcode == OP_SHOW_BITMAP) {
            std::vector<uint8_t> block;
            if (!bmp_to_block(data, block, why))
                return fail(r.source + ": " + why);
            data.swap(block);
        }
        if (data.size() > UINT32_MAX)
            return fail(r.source + ": too large for an installer");
        std::vector<uint8_t> packed;
        if (!deflate_raw(data, level, packed))
            return fail(r.source + ": compression failed");
        members.push_back(std::move(packed));
    }
    return true;
}

struct OutputFile {
    std::string path;
    std::string temp;
    const uint8_t *data;
    size_t length;
    mode_t mode;
};

static void remove_temps(std::vector<OutputFile> &files)
{
    for (OutputFile &f : files)
        if (!f.temp.empty()) {
            unlink(f.temp.c_str());
            f.temp.clear();
        }
}

/* Writes every file under a temporary name, then renames them all. */
static bool write_outputs(std::vector<OutputFile> &files, std::string &error)
{
    mode_t mask = umask(0);
    umask(mask);
    for (OutputFile &f : files) {
        std::string temp = f.path + ".XXXXXX";
        std::vector<char> name(temp.begin(), temp.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd < 0) {
            error = f.path + ": cannot create: " + std::strerror(errno);
            remove_temps(files);
            return false;
        }
        f.temp = name.data();
        size_t done = 0;
        while (done < f.length) {
            ssize_t n = write(fd, f.data + done, f.length - done);
            if (n <= 0) {
                error = f.path + ": write error: " + std::strerror(errno);
                close(fd);
                remove_temps(files);
                return false;
            }
            done += (size_t)n;
        }
        fchmod(fd, f.mode & ~mask);
        if (close(fd) != 0) {
            error = f.path + ": write error: " + std::strerror(errno);
            remove_temps(files);
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); i++) {
        if (rename(files[i].temp.c_str(), files[i].path.c_str()) != 0) {
            error = files[i].path + ": cannot rename into place: " + std::strerror(errno);
            /* Those renamed already are complete files; take them back too,
             * so that no partial set of volumes stays. */
            for (size_t j = 0; j < i; j++)
                unlink(files[j].path.c_str());
            remove_temps(files);
            return false;
        }
        files[i].temp.clear();
    }
    return true;
}

static std::string packer_directory()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    self[n] = 0;
    std::string path = self;
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool pack_installer(const PackOptions &o, PackResult &result, std::string &error)
{
    result = PackResult();
    Manifest m;
    if (!read_manifest(o.manifest, m, error))
        return false;
    int level = o.level >= 0 ? o.level : m.level;

    std::vector<std::vector<uint8_t>> members;
    if (!make_members(m, level, members, error))
        return false;
    std::vector<uint32_t> starts, ends;
    uint64_t data_length = 0;
    for (const std::vector<uint8_t> &mem : members) {
        starts.push_back((uint32_t)data_length);
        data_length += mem.size();
        if (data_length > UINT32_MAX) {
            error = o.manifest + ": the data area grows beyond 4 GB";
            return false;
        }
        ends.push_back((uint32_t)data_length);
    }

    std::string stub_path = o.stub.empty() ? packer_directory() + "/install16.stub" : o.stub;
    std::vector<uint8_t> stub;
    if (!read_host_file(stub_path, stub, error)) {
        error = "cannot read the stub: " + error;
        return false;
    }
    std::vector<size_t> markers = find_offset_markers(stub.data(), stub.size());
    if (markers.size() != 1) {
        error = stub_path + ": the archive offset marker \"" ARCHIVE_OFFSET_MARKER "\" occurs " +
                std::to_string(markers.size()) + " times; a stub must hold it exactly once";
        return false;
    }
    size_t field = markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH;
    if (field + 4 > stub.size()) {
        error = stub_path + ": the archive offset field behind the marker is cut short";
        return false;
    }
    uint32_t initial = get_u32(&stub[field]);
    if (initial != ARCHIVE_OFFSET_DEFAULT) {
        char text[160];
        std::snprintf(text, sizeof text,
                      ": the archive offset field holds 0x%X, not the stub's 0x%X: an installer already, not a stub",
                      initial, ARCHIVE_OFFSET_DEFAULT);
        error = stub_path + text;
        return false;
    }
    uint64_t offset = o.has_offset ? o.offset : default_archive_offset(stub.size());
    if (offset < stub.size()) {
        error = "archive offset " + std::to_string(offset) + " lies inside the stub (" + std::to_string(stub.size()) +
                " bytes)";
        return false;
    }

    /* Script, with the progress total worked out until it holds still. */
    std::vector<uint8_t> script, packed;
    uint32_t total = m.progress_computed ? 0 : m.progress_total;
    for (int round = 0;; round++) {
        if (!build_script(m, starts, ends, total, script, error))
            return false;
        if (!deflate_raw(script, level, packed)) {
            error = "compressing the script failed";
            return false;
        }
        uint64_t stream = offset + 4 + packed.size() + data_length;
        if (stream > UINT32_MAX) {
            error = o.manifest + ": the installer grows beyond 4 GB";
            return false;
        }
        if (!m.progress_computed || (uint32_t)stream == total || round >= PROGRESS_ROUNDS)
            break;
        total = (uint32_t)stream;
    }

    std::vector<uint8_t> image(stub);
    image.resize(offset, 0);
    put_u32(&image[field], (uint32_t)offset);
    put32(image, (uint32_t)packed.size());
    image.insert(image.end(), packed.begin(), packed.end());
    for (const std::vector<uint8_t> &mem : members)
        image.insert(image.end(), mem.begin(), mem.end());

    std::vector<OutputFile> files;
    uint64_t v = m.volume_size;
    if (v == 0 || image.size() <= v) {
        files.push_back({o.output, "", image.data(), image.size(), 0777});
    } else {
        uint64_t needed = offset + 4 + packed.size();
        if (needed > v) {
            error = o.manifest + ": volume-size " + std::to_string(v) +
                    " is too small: the first volume must hold the stub and archive offset padding (" +
                    std::to_string(offset) + " bytes), the script length (4) and the compressed script (" +
                    std::to_string(packed.size()) + "), " + std::to_string(needed) + " bytes in all";
            return false;
        }
        files.push_back({o.output, "", image.data(), (size_t)v, 0777});
        int number = 2;
        for (uint64_t at = v; at < image.size(); at += v, number++) {
            std::string path = volume_file_path(o.output, number);
            if (path.empty()) {
                error = o.output + ": the file name is too short for volume names (its last three characters "
                        "are replaced)";
                return false;
            }
            uint64_t length = image.size() - at < v ? image.size() - at : v;
            files.push_back({path, "", image.data() + at, (size_t)length, 0666});
        }
    }
    if (!o.script_out.empty())
        files.push_back({o.script_out, "", script.data(), script.size(), 0666});
    if (!write_outputs(files, error))
        return false;

    result.archive_offset = (uint32_t)offset;
    result.script_length = (uint32_t)packed.size();
    result.script_size = script.size();
    result.data_length = data_length;
    result.stream_length = image.size();
    result.progress_total = total;
    for (const OutputFile &f : files)
        if (f.path != o.script_out)
            result.files.push_back(f.path);
    return true;
}

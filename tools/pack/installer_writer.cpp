/*
 * installer_writer.cpp: members, script, archive layout, stub and volumes.
 *
 * The steps run one after another: the manifest is read, the members made
 * (on every core, each from its record alone: make_members), the stub read
 * and checked, the script built with its progress total, and all output
 * written at the end.
 */
#include "installer_writer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>

#include "core/script_format.h"
#include "file_dates.h"
#include "member_compress.h"
#include "progress.h"
#include "progress_total.h"
#include "starter_manifest.h"
#include "tools/common/installer_reader.h"
#include "tools/common/record_names.h"
#include "tools/common/volume_name.h"

#define ARCHIVE_ALIGNMENT 512

bool deflate_raw(const std::vector<uint8_t> &in, int level, std::vector<uint8_t> &out)
{
    return compress_raw(in.data(), in.size(), PACK_ZLIB, level, out);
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
            error = m.path + ":" + std::to_string(r.line) + ": the " + record_keyword(r.opcode) + " record is " +
                    std::to_string(length) + " bytes long, a record may have at most " +
                    std::to_string(SCRIPT_MAX_RECORD);
            return false;
        }
    }
    return true;
}

/* Every member in record order: the records' DOS dates and times taken
 * from their files where the manifest gives none, then the members made on
 * every core (member_compress.h). */
static bool make_members(Manifest &m, const PackOptions &o, int level, std::vector<std::vector<uint8_t>> &members,
                         std::string &error)
{
    std::vector<MemberSource> sources;
    std::vector<const ManifestRecord *> owners;
    uint64_t total = 0;   /* the sources' bytes, for the progress line */
    for (ManifestRecord &r : m.records) {
        if (r.member == MEMBER_NONE)
            continue;
        /* One look at each source: its date, and its size for the progress
         * line and the compression jobs (a source that cannot be read is
         * left unsized here and fails when it is read). */
        MemberSource source;
        source.path = r.source;
        source.raw = r.member == MEMBER_RAW;
        source.bitmap = !source.raw && r.opcode == OP_SHOW_BITMAP;
        struct stat st;
        bool found = stat(r.source.c_str(), &st) == 0;
        if (found && S_ISDIR(st.st_mode)) {
            error = m.path + ":" + std::to_string(r.line) + ": " + r.source + " is a directory, not a " +
                    (r.opcode == OP_SHOW_BITMAP ? ".BMP file" : "file") +
                    (r.opcode == OP_FILE_COPY ? "; a tree record packs every file below a directory: tree source=" +
                                                    manifest_value(r.source_text) + " dest=%APPDIR%"
                                              : "");
            return false;
        }
        if (found) {
            source.regular = S_ISREG(st.st_mode);
            source.size = (uint64_t)st.st_size;
            total += source.size;
        }
        if (r.opcode == OP_FILE_COPY && (!r.has_date || !r.has_time)) {
            uint16_t date = 0, time = 0;
            if (found)
                dos_stamp(st.st_mtime, o.dates, date, time);
            if (!r.has_date)
                r.date = date;
            if (!r.has_time)
                r.time = time;
        }
        sources.push_back(source);
        owners.push_back(&r);
    }

    /* The progress line counts source bytes; the threads report through
     * one lock. */
    progress_start(o.progress, total, sources.size());
    std::mutex progress_lock;
    auto progress = [&](size_t member, uint64_t done) {
        std::lock_guard<std::mutex> hold(progress_lock);
        if (done == 0)
            progress_member(member, sources[member].path);
        else
            progress_advance(done);
    };
    size_t failed = 0;
    std::string why;
    bool made = compress_members(sources, o.compressor, level, o.jobs, members, failed, why, progress);
    progress_finish();
    if (!made) {
        error = m.path + ":" + std::to_string(owners[failed]->line) + ": " + why;
        return false;
    }
    if (o.log)
        for (size_t i = 0; i < members.size(); i++)
            std::fprintf(o.log, "line %d: %s %s: %zu bytes packed\n", owners[i]->line,
                         record_keyword(owners[i]->opcode), owners[i]->source.c_str(), members[i].size());
    return true;
}

/* A run of bytes of the installer: the stub and header, the script or a
 * member. The installer is written from these where they lie, without
 * being copied into one image first. */
struct Span {
    const uint8_t *data;
    size_t length;
};

struct OutputFile {
    std::string path;   /* "-": standard output */
    std::string temp;
    std::vector<Span> spans;
    mode_t mode;
};

/* Bytes [from, to) of the runs laid end to end. */
static std::vector<Span> slice(const std::vector<Span> &all, uint64_t from, uint64_t to)
{
    std::vector<Span> out;
    uint64_t at = 0;
    for (const Span &s : all) {
        uint64_t end = at + s.length;
        if (end > from && at < to) {
            uint64_t a = from > at ? from - at : 0, b = (to < end ? to : end) - at;
            out.push_back({s.data + a, (size_t)(b - a)});
        }
        at = end;
    }
    return out;
}

static void remove_temps(std::vector<OutputFile> &files)
{
    for (OutputFile &f : files)
        if (!f.temp.empty()) {
            unlink(f.temp.c_str());
            f.temp.clear();
        }
}

static bool write_all(int fd, const std::vector<Span> &spans)
{
    for (const Span &span : spans) {
        size_t done = 0;
        while (done < span.length) {
            ssize_t n = write(fd, span.data + done, span.length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += (size_t)n;
        }
    }
    return true;
}

/* Writes every file under a temporary name, then renames them all; what
 * goes to standard output is written last. */
static bool write_outputs(std::vector<OutputFile> &files, std::string &error)
{
    mode_t mask = umask(0);
    umask(mask);
    for (OutputFile &f : files) {
        if (f.path == "-")
            continue;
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
        if (!write_all(fd, f.spans)) {
            error = f.path + ": write error: " + std::strerror(errno);
            close(fd);
            remove_temps(files);
            return false;
        }
        fchmod(fd, f.mode & ~mask);
        if (close(fd) != 0) {
            error = f.path + ": write error: " + std::strerror(errno);
            remove_temps(files);
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); i++) {
        if (files[i].path == "-")
            continue;
        if (rename(files[i].temp.c_str(), files[i].path.c_str()) != 0) {
            error = files[i].path + ": cannot rename into place: " + std::strerror(errno);
            /* Those renamed already are complete files; take them back too,
             * so that no partial set of volumes stays. */
            for (size_t j = 0; j < i; j++)
                if (files[j].path != "-")
                    unlink(files[j].path.c_str());
            remove_temps(files);
            return false;
        }
        files[i].temp.clear();
    }
    for (const OutputFile &f : files)
        if (f.path == "-" && !write_all(STDOUT_FILENO, f.spans)) {
            error = std::string("standard output: write error: ") + std::strerror(errno);
            return false;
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

std::vector<std::string> default_stub_paths()
{
    std::string dir = packer_directory();
    return {dir + "/" STUB_FILE_NAME, dir + "/" I16_STUB_FROM_BINDIR "/" STUB_FILE_NAME};
}

/* Reads the stub: the one given, else the first of the default places. */
static bool read_stub(const std::string &given, std::string &path, std::vector<uint8_t> &stub, std::string &error)
{
    if (!given.empty()) {
        path = given;
        if (read_host_file(path, stub, error))
            return true;
        error = "cannot read the stub: " + error;
        return false;
    }
    std::vector<std::string> places = default_stub_paths();
    for (const std::string &p : places) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0) {
            path = p;
            if (read_host_file(path, stub, error))
                return true;
            error = "cannot read the stub: " + error;
            return false;
        }
    }
    error = "cannot find the stub " STUB_FILE_NAME " next to install16-pack (" + places[0] + ") or where it is installed (" +
            places[1] + "); name it with --stub FILE";
    return false;
}

/* Where the archive offset field lies in the stub; false with a message
 * for a file that is no stub as built. */
static bool find_offset_field(const std::string &stub_path, const std::vector<uint8_t> &stub, size_t &field,
                              std::string &error)
{
    std::vector<size_t> markers = find_offset_markers(stub.data(), stub.size());
    if (markers.size() != 1) {
        error = stub_path + ": the archive offset marker \"" ARCHIVE_OFFSET_MARKER "\" occurs " +
                std::to_string(markers.size()) + " times; a stub must hold it exactly once";
        return false;
    }
    field = markers[0] + ARCHIVE_OFFSET_MARKER_LENGTH;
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
    return true;
}

bool pack_installer(const PackOptions &o, PackResult &result, std::string &error)
{
    result = PackResult();
    Manifest m;
    if (!read_manifest(o.manifest, m, error))
        return false;
    result.warnings = m.warnings;
    int level = o.level >= 0 ? o.level : m.level;
    if (o.compressor == PACK_ZLIB && level > PACK_ZLIB_MAX_LEVEL) {
        error = "level " + std::to_string(level) + " needs --compressor libdeflate: zlib's levels are 0-9";
        return false;
    }

    std::vector<std::vector<uint8_t>> members;
    if (!make_members(m, o, level, members, error))
        return false;
    std::vector<uint32_t> starts, ends;
    uint64_t data_length = 0;
    for (const std::vector<uint8_t> &mem : members) {
        starts.push_back((uint32_t)data_length);
        data_length += mem.size();
        if (data_length > UINT32_MAX) {
            error = m.path + ": the data area grows beyond 4 GB";
            return false;
        }
        ends.push_back((uint32_t)data_length);
    }

    std::string stub_path;
    std::vector<uint8_t> stub;
    size_t field;
    if (!read_stub(o.stub, stub_path, stub, error) || !find_offset_field(stub_path, stub, field, error))
        return false;
    uint64_t offset = o.has_offset ? o.offset : default_archive_offset(stub.size());
    if (offset < stub.size()) {
        error = "archive offset " + std::to_string(offset) + " lies inside the stub (" + std::to_string(stub.size()) +
                " bytes)";
        return false;
    }

    /* The script with its progress total: the installer's length when the
     * total is computed, and the compressed script padded to make it so
     * where no total is its own length. */
    std::vector<uint8_t> script, packed;
    auto installer_length = [&] { return offset + 4 + packed.size() + data_length; };
    auto build = [&](uint32_t total, uint64_t &length, std::string &why) {
        if (!build_script(m, starts, ends, total, script, why))
            return false;
        if (!compress_raw(script.data(), script.size(), o.compressor, level, packed)) {
            why = "compressing the script failed";
            return false;
        }
        length = installer_length();
        return true;
    };
    ProgressFit fit;
    if (m.progress_computed) {
        if (!fit_progress_total(build, m.path, fit, error))
            return false;
        if (o.log)
            std::fprintf(o.log, "progress total %u after %d rounds%s\n", fit.total, fit.rounds,
                         fit.padding ? (", the script padded by " + std::to_string(fit.padding) + " bytes").c_str()
                                     : "");
    } else {
        fit.total = m.progress_total;
        uint64_t length;
        if (!build(fit.total, length, error))
            return false;
    }
    /* Either way the script built last carries fit.total. Zero bytes behind
     * its final block: the decoder never reads them, and the data area
     * begins behind them. */
    packed.resize(packed.size() + fit.padding, 0);
    uint64_t stream_length = installer_length();
    if (stream_length > UINT32_MAX) {
        error = m.path + ": the installer grows beyond 4 GB";
        return false;
    }

    std::vector<uint8_t> head = stub;   /* the stub, padding, and the script's length */
    head.resize(offset, 0);
    put_u32(&head[field], (uint32_t)offset);
    put32(head, (uint32_t)packed.size());
    std::vector<Span> stream = {{head.data(), head.size()}, {packed.data(), packed.size()}};
    for (const std::vector<uint8_t> &mem : members)
        stream.push_back({mem.data(), mem.size()});

    std::vector<OutputFile> files;
    uint64_t v = m.volume_size;
    if (v == 0 || stream_length <= v) {
        files.push_back({o.output, "", stream, 0777});
    } else {
        uint64_t needed = offset + 4 + packed.size();
        if (needed > v) {
            error = m.path + ": volume-size " + std::to_string(v) +
                    " is too small: the first volume must hold the stub and archive offset padding (" +
                    std::to_string(offset) + " bytes), the script length (4) and the compressed script (" +
                    std::to_string(packed.size()) + "), " + std::to_string(needed) + " bytes in all";
            return false;
        }
        if (o.output == "-") {
            error = m.path + ": the installer needs volume files, which standard output cannot hold; give -o FILE";
            return false;
        }
        files.push_back({o.output, "", slice(stream, 0, v), 0777});
        int number = 2;
        for (uint64_t at = v; at < stream_length; at += v, number++) {
            std::string path = volume_file_path(o.output, number);
            if (path.empty()) {
                error = o.output + ": the file name is too short for volume names (its last three characters "
                        "are replaced)";
                return false;
            }
            files.push_back({path, "", slice(stream, at, at + v), 0666});
        }
    }
    if (!o.script_out.empty())
        files.push_back({o.script_out, "", {{script.data(), script.size()}}, 0666});
    if (!write_outputs(files, error))
        return false;

    result.archive_offset = (uint32_t)offset;
    result.script_length = (uint32_t)packed.size();
    result.script_size = script.size();
    result.data_length = data_length;
    result.stream_length = stream_length;
    result.progress_total = fit.total;
    result.padding = fit.padding;
    for (size_t i = 0; i + (o.script_out.empty() ? 0 : 1) < files.size(); i++)
        result.files.push_back(files[i].path);
    return true;
}

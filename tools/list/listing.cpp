/*
 * listing.cpp: printing an installer and testing its members.
 */
#include "listing.h"

#include <string>

#include "core/script_format.h"
#include "tools/common/c_escape.h"
#include "tools/common/flag_names.h"
#include "tools/common/member_decoder.h"
#include "tools/common/record_names.h"

std::string dos_date_text(uint16_t date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", (date >> 9) + 1980u, (date >> 5) & 15u, date & 31u);
    return text;
}

std::string dos_time_text(uint16_t time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
    return text;
}

static void print_summary(const Installer &in, FILE *out)
{
    std::fprintf(out, "installer %s\n", in.path.c_str());
    std::fprintf(out, "  program file     %llu bytes, archive offset field at %zu\n",
                 (unsigned long long)in.program_size, in.field_position);
    for (size_t i = 1; i < in.volumes.size(); i++)
        std::fprintf(out, "  volume %-9zu %s, %llu bytes\n", i + 1, in.volumes[i].path.c_str(),
                     (unsigned long long)in.volumes[i].size);
    std::fprintf(out, "  archive          at %u (0x%X), %llu bytes of archive stream in all\n", in.archive_offset,
                 in.archive_offset, (unsigned long long)in.stream.size());
    std::fprintf(out, "  script           %u bytes compressed, %zu bytes decoded\n", in.script_length,
                 in.script.size());
    std::fprintf(out, "  data area        at %llu, %llu bytes\n", (unsigned long long)in.data_area,
                 (unsigned long long)(in.stream.size() - in.data_area));
}

static void print_header(const ScriptHeader &h, uint64_t stream_length, FILE *out)
{
    std::fprintf(out, "header\n");
    std::fprintf(out, "  flags            0x%02X: position %u, pacing %s", h.flags, h.flags & HDR_POSITION_MASK,
                 (h.flags & HDR_PACING) ? "on" : "off");
    if (h.flags & ~(HDR_POSITION_MASK | HDR_PACING))
        std::fprintf(out, ", unused bits 0x%02X", h.flags & ~(HDR_POSITION_MASK | HDR_PACING));
    std::fprintf(out, "\n  space_required   %u\n", h.space_required);
    if (h.progress_total == stream_length)
        std::fprintf(out, "  progress_total   %u (the archive stream's length)\n", h.progress_total);
    else
        std::fprintf(out, "  progress_total   %u (the archive stream is %llu bytes)\n", h.progress_total,
                     (unsigned long long)stream_length);
    std::fprintf(out, "  volume_size      %u%s\n", h.volume_size, h.volume_size ? "" : " (one volume)");
    std::fprintf(out, "  title            %s\n", c_quote(h.title).c_str());
    std::fprintf(out, "  status           %s\n", c_quote(h.status).c_str());
}

static void print_record(size_t index, const ScriptRecord &r, FILE *out)
{
    std::fprintf(out, "  %4zu  @%-5zu %*s%s", index, r.offset, r.depth * 2, "", opcode_name(r.opcode));
    std::string flags = describe_flags(r.opcode, r.flags());
    if (r.opcode == OP_FILE_COPY) {
        std::fprintf(out, " flags=%s", flags.c_str());
    } else if (r.opcode == OP_SHOW_BITMAP) {
        std::fprintf(out, " flags=%s x=%u y=%u", flags.c_str(), r.u16(BM_X), r.u16(BM_Y));
    } else if (opcode_fixed_length[r.opcode] == 2) {
        std::fprintf(out, " flags=%s", flags.c_str());
    }
    for (size_t i = 0; i < r.strings.size(); i++)
        std::fprintf(out, " %s=%s", record_string_name(r.opcode, (int)i), c_quote(r.strings[i]).c_str());
    if (r.opcode == OP_FILE_COPY)
        std::fprintf(out, " date=%s time=%s", dos_date_text(r.u16(FC_FILE_DATE)).c_str(),
                     dos_time_text(r.u16(FC_FILE_TIME)).c_str());
    if (r.has_member()) {
        uint32_t s = r.data_start(), e = r.data_end();
        std::fprintf(out, " data=%u..%u", s, e);
        if (e >= s)
            std::fprintf(out, " (%u bytes)", e - s);
    }
    if (r.opens_block)
        std::fprintf(out, " [opens a block]");
    std::fprintf(out, "\n");
}

/* Where the members lie against each other and the archive. */
static int check_members(const Installer &in, FILE *out)
{
    int status = 0;
    uint64_t expected = 0, data_length = in.stream.size() - in.data_area;
    bool any = false;
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        const ScriptRecord &r = in.parsed.records[i];
        if (!r.has_member())
            continue;
        any = true;
        const uint8_t *data;
        size_t length;
        std::string why;
        if (!member_bytes(in, i, data, length, why)) {
            std::fprintf(out, "error: %s\n", why.c_str());
            status = 1;
            continue;
        }
        if (r.data_start() != expected)
            std::fprintf(out, "warning: record %zu: the member begins at %u, the previous one ends at %llu\n", i,
                         r.data_start(), (unsigned long long)expected);
        expected = r.data_end();
    }
    if (any && status == 0 && expected != data_length)
        std::fprintf(out, "warning: the last member ends at data offset %llu, the archive at %llu\n",
                     (unsigned long long)expected, (unsigned long long)data_length);
    return status;
}

int print_listing(const Installer &in, FILE *out)
{
    int status = 0;
    print_summary(in, out);
    for (const std::string &w : in.warnings)
        std::fprintf(out, "warning: %s\n", w.c_str());
    print_header(in.parsed.header, in.stream.size(), out);
    std::fprintf(out, "records\n");
    for (size_t i = 0; i < in.parsed.records.size(); i++)
        print_record(i, in.parsed.records[i], out);
    if (!in.script_complete) {
        std::fprintf(out, "error: %s\n", in.script_error.c_str());
        status = 1;
    } else if (in.parsed.explicit_end) {
        std::fprintf(out, "  %4zu  @%-5zu OP_END_SCRIPT", in.parsed.records.size(),
                     in.script.size() - in.parsed.trailing_bytes - 1);
        if (in.parsed.trailing_bytes)
            std::fprintf(out, " (%zu bytes behind it are never read)", in.parsed.trailing_bytes);
        std::fprintf(out, "\n");
    } else {
        std::fprintf(out, "  (end of the script data)\n");
    }
    if (in.parsed.open_blocks)
        std::fprintf(out, "note: %d block%s still open at the end of the script\n", in.parsed.open_blocks,
                     in.parsed.open_blocks == 1 ? " is" : "s are");
    if (in.parsed.unmatched_ends)
        std::fprintf(out, "note: %d OP_END_BLOCK record%s close no block\n", in.parsed.unmatched_ends,
                     in.parsed.unmatched_ends == 1 ? "" : "s");
    if (check_members(in, out))
        status = 1;
    return status;
}

bool check_bitmap_block(const std::vector<uint8_t> &b, std::string &error)
{
    if (b.size() < BB_INFO + 40) {
        error = "bitmap block of " + std::to_string(b.size()) + " bytes, shorter than its headers";
        return false;
    }
    uint16_t width = get_u16(&b[BB_WIDTH]), height = get_u16(&b[BB_HEIGHT]);
    uint32_t bits_offset = get_u32(&b[BB_BITS_OFFSET]);
    uint16_t colours = get_u16(&b[BB_COLOUR_COUNT]);
    const uint8_t *info = &b[BB_INFO];
    uint32_t info_size = get_u32(info);
    uint16_t bpp = get_u16(info + 14);
    uint64_t rest = b.size() - BB_INFO;
    if (colours > 256) {
        error = "bitmap block with " + std::to_string(colours) + " colours (at most 256)";
        return false;
    }
    if ((uint64_t)info_size + colours * 4ull > rest) {
        error = "the bitmap block's colour table runs past its end";
        return false;
    }
    uint64_t stride = (((uint64_t)width * bpp + 31) / 32) * 4;
    if (bits_offset > rest || rest - bits_offset < stride * height) {
        error = "the bitmap block's pixel bits (" + std::to_string(stride * height) + " bytes at " +
                std::to_string(bits_offset) + ") run past its end";
        return false;
    }
    return true;
}

int test_installer(const Installer &in, FILE *out)
{
    int damaged = 0;
    std::fprintf(out, "testing %s\n", in.path.c_str());
    std::fprintf(out, "  script: %s, %zu bytes\n", decode_result_name(in.script_result), in.script.size());
    if (!in.script_complete) {
        std::fprintf(out, "  script: damaged: %s\n", in.script_error.c_str());
        damaged++;
    }
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        const ScriptRecord &r = in.parsed.records[i];
        if (!r.has_member())
            continue;
        std::string name = r.opcode == OP_FILE_COPY ? c_quote(r.strings[0]) : "bitmap";
        const uint8_t *data;
        size_t length;
        std::string why;
        if (!member_bytes(in, i, data, length, why)) {
            std::fprintf(out, "  record %zu %s: damaged: %s\n", i, name.c_str(), why.c_str());
            damaged++;
            continue;
        }
        std::vector<uint8_t> decoded;
        int result = decode_stream(data, length, decoded);
        if (result != TOOL_DECODE_OK) {
            std::fprintf(out, "  record %zu %s: damaged: %s after %zu bytes\n", i, name.c_str(),
                         decode_result_name(result), decoded.size());
            damaged++;
            continue;
        }
        if (r.opcode == OP_SHOW_BITMAP && !check_bitmap_block(decoded, why)) {
            std::fprintf(out, "  record %zu %s: damaged: %s\n", i, name.c_str(), why.c_str());
            damaged++;
            continue;
        }
        std::fprintf(out, "  record %zu %s: ok, %zu bytes\n", i, name.c_str(), decoded.size());
    }
    if (damaged)
        std::fprintf(out, "%d damaged item%s in %s\n", damaged, damaged == 1 ? "" : "s", in.path.c_str());
    else
        std::fprintf(out, "no errors in %s\n", in.path.c_str());
    return damaged ? 1 : 0;
}

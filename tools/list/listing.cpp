/*
 * listing.cpp: printing an installer and testing its members.
 */
#include "listing.h"

#include <string>

#include "core/script_format.h"
#include "platform/codepage.h"
#include "tools/common/c_escape.h"
#include "tools/common/flag_names.h"
#include "tools/common/member_decoder.h"
#include "tools/common/record_names.h"
#include "tools/common/sha256.h"
#include "bitmap_file.h"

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
    if (in.has_field)
        std::fprintf(out, "  program file     %llu bytes, archive offset field at %zu (holds %u)\n",
                     (unsigned long long)in.program_size, in.field_position, in.field_value);
    else
        std::fprintf(out, "  program file     %llu bytes, no archive offset field\n",
                     (unsigned long long)in.program_size);
    for (size_t i = 1; i < in.volumes.size(); i++)
        std::fprintf(out, "  volume %-9zu %s, %llu bytes\n", i + 1, in.volumes[i].path.c_str(),
                     (unsigned long long)in.volumes[i].size);
    static const char *const how[] = {"", ", found by its layout", ", as given with --offset"};
    std::fprintf(out, "  archive          at %u (0x%X)%s, %llu bytes of archive stream in all\n", in.archive_offset,
                 in.archive_offset, how[in.found_by], (unsigned long long)in.stream_size);
    std::fprintf(out, "  script           %u bytes compressed, %zu bytes decoded\n", in.script_length,
                 in.script.size());
    std::fprintf(out, "  data area        at %llu, %llu bytes\n", (unsigned long long)in.data_area,
                 (unsigned long long)(in.stream_size - in.data_area));
}

std::string code_page_text(void)
{
    std::string text = std::to_string(w16_codepage()) + " (" + w16_codepage_script(w16_codepage());
    std::string source = w16_codepage_source(), detail = w16_codepage_detail();
    if (source == "uchardet")
        text += ", as uchardet names it: " + detail;
    else if (source == "letters")
        text += ", guessed from " + detail;
    else if (source == "ascii")
        text += ", for the texts are ASCII";
    return text + ")";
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
    std::fprintf(out, "  code page        %s\n", code_page_text().c_str());
    std::fprintf(out, "  title            %s\n", c_quote_text(h.title).c_str());
    std::fprintf(out, "  status           %s\n", c_quote_text(h.status).c_str());
}

static void print_record(size_t index, const ScriptRecord &r, FILE *out)
{
    /* The record as the manifest writes it: its keyword, then key=value. */
    std::fprintf(out, "  %4zu  @%-5zu %*s%s", index, r.offset, r.depth * 2, "", record_keyword(r.opcode));
    std::string flags = describe_flags(r.opcode, r.flags());
    if (r.opcode == OP_FILE_COPY) {
        std::fprintf(out, " flags=%s", flags.c_str());
    } else if (r.opcode == OP_SHOW_BITMAP) {
        std::fprintf(out, " flags=%s x=%u y=%u", flags.c_str(), r.u16(BM_X), r.u16(BM_Y));
    } else if (opcode_fixed_length[r.opcode] == 2) {
        std::fprintf(out, " flags=%s", flags.c_str());
    }
    for (size_t i = 0; i < r.strings.size(); i++)
        std::fprintf(out, " %s=%s", record_string_name(r.opcode, (int)i), c_quote_text(r.strings[i]).c_str());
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

void layout_notes(const Installer &in, std::vector<std::string> &errors, std::vector<std::string> &warnings)
{
    warnings = in.warnings;
    errors.clear();
    if (!in.script_complete)
        errors.push_back(in.script_error);
    uint64_t expected = 0, data_length = in.stream_size - in.data_area;
    bool any = false;
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        const ScriptRecord &r = in.parsed.records[i];
        if (!r.has_member())
            continue;
        any = true;
        uint64_t start;
        size_t length;
        std::string why;
        if (!member_range(in, i, start, length, why)) {
            errors.push_back(why);
            continue;
        }
        if (r.data_start() != expected)
            warnings.push_back("record " + std::to_string(i) + ": the member begins at " +
                               std::to_string(r.data_start()) + ", the previous one ends at " +
                               std::to_string(expected));
        expected = r.data_end();
    }
    if (any && errors.size() == (in.script_complete ? 0u : 1u) && expected != data_length)
        warnings.push_back("the last member ends at data offset " + std::to_string(expected) + ", the archive at " +
                           std::to_string(data_length));
}

int print_listing(const Installer &in, FILE *out)
{
    std::vector<std::string> errors, warnings;
    layout_notes(in, errors, warnings);
    print_summary(in, out);
    print_header(in.parsed.header, in.stream_size, out);
    std::fprintf(out, "records\n");
    for (size_t i = 0; i < in.parsed.records.size(); i++)
        print_record(i, in.parsed.records[i], out);
    if (!in.script_complete) {
        std::fprintf(out, "  (the script is damaged here)\n");
    } else if (in.parsed.explicit_end) {
        std::fprintf(out, "  %4zu  @%-5zu %s", in.parsed.records.size(),
                     in.script.size() - in.parsed.trailing_bytes - 1, record_keyword(OP_END_SCRIPT));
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
        std::fprintf(out, "note: %d %s record%s close%s no block\n", in.parsed.unmatched_ends,
                     record_keyword(OP_END_BLOCK), in.parsed.unmatched_ends == 1 ? "" : "s",
                     in.parsed.unmatched_ends == 1 ? "s" : "");
    for (const std::string &w : warnings)
        std::fprintf(out, "warning: %s\n", w.c_str());
    for (const std::string &e : errors)
        std::fprintf(out, "error: %s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}

std::string member_label(const ScriptRecord &r) { return r.opcode == OP_FILE_COPY ? c_quote_text(r.strings[0]) : "bitmap"; }

void test_member(const Installer &in, size_t index, bool sha256, MemberTest &t)
{
    t = MemberTest();
    t.record = index;
    const ScriptRecord &r = in.parsed.records[index];
    uint64_t start, decoded_size;
    size_t length;
    if (!member_range(in, index, start, length, t.error))
        return;
    t.placed = true;
    t.result = decode_record_member(in, index, append_to(t.decoded), &decoded_size, t.error);
    if (t.result < 0) {
        t.placed = false;
        return;
    }
    if (t.result == TOOL_DECODE_TOO_LARGE)
        t.decoded.clear();
    t.size = t.decoded.size();
    if (t.result != TOOL_DECODE_OK)
        t.error = std::string(decode_result_name(t.result)) + " after " + std::to_string(t.decoded.size()) + " bytes";
    else if (r.opcode != OP_SHOW_BITMAP || check_bitmap_block(t.decoded, t.error))
        t.sound = true;
    if (sha256 && t.result == TOOL_DECODE_OK)
        t.sha256 = sha256_hex(t.decoded.data(), t.decoded.size());
}

const char *const NO_CHECKSUM_NOTE =
    "the archive carries no checksum: --test proves that the script reads to its end and that every member "
    "decodes completely within its bounds, not that the decoded bytes are those that were packed; damage that "
    "still decodes is caught only by comparing SHA-256 sums with a listing of a good copy (--sha256, --check)";

void run_test(const Installer &in, const TestOptions &o, TestReport &report)
{
    report = TestReport();
    bool sums = o.sha256 || o.known;
    if (!in.script_complete)
        report.damage.push_back({"script", in.script_error});
    /* The stub reads its archive where its own field says: a field that
     * leads elsewhere makes an installer that cannot start. */
    if (in.has_field && in.field_value != in.archive_offset)
        report.damage.push_back({"archive offset field", "holds " + std::to_string(in.field_value) +
                                                             ", but the archive is at " +
                                                             std::to_string(in.archive_offset) +
                                                             ": the installer cannot find its archive"});
    if (sums)
        report.script_sha256 = sha256_hex(in.script.data(), in.script.size());
    if (o.known && !o.known->script_sha256.empty()) {
        report.script_check = o.known->script_sha256 == report.script_sha256 ? CHECK_MATCH : CHECK_DIFFERS;
        if (report.script_check == CHECK_DIFFERS)
            report.damage.push_back({"script", "differs from the listing (listed sha256 " +
                                                   o.known->script_sha256 + ")"});
    }
    report.damaged = (int)report.damage.size();
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        if (!in.parsed.records[i].has_member())
            continue;
        MemberTest t;
        test_member(in, i, sums, t);
        if (o.known && t.sound) {
            t.check = check_member(*o.known, i, in.parsed.records[i], t.sha256, t.listed_sha256);
            if (t.check != CHECK_MATCH) {
                t.sound = false;
                t.error = t.check == CHECK_DIFFERS  ? "differs from the listing (listed sha256 " + t.listed_sha256 + ")"
                          : t.check == CHECK_NO_SUM ? "the listing holds no SHA-256 for it"
                                                    : "the listing has no such member";
            }
        }
        if (!o.sha256)
            t.sha256.clear();
        std::vector<uint8_t>().swap(t.decoded);
        if (!t.sound)
            report.damaged++;
        report.members.push_back(std::move(t));
    }
}

int test_installer(const Installer &in, FILE *out, const TestOptions &o)
{
    TestReport report;
    run_test(in, o, report);
    std::fprintf(out, "testing %s\n", in.path.c_str());
    std::fprintf(out, "  script: %s, %zu bytes", decode_result_name(in.script_result), in.script.size());
    if (o.sha256)
        std::fprintf(out, ", sha256 %s", report.script_sha256.c_str());
    if (report.script_check == CHECK_MATCH)
        std::fprintf(out, ", matches the listing");
    std::fprintf(out, "\n");
    for (const TestDamage &d : report.damage)
        std::fprintf(out, "  %s: damaged: %s\n", d.item.c_str(), d.message.c_str());
    if (!in.has_field)
        std::fprintf(out, "  archive offset field: none (the stub is not this build's, so whether it finds the "
                          "archive is not tested)\n");
    for (const MemberTest &t : report.members) {
        std::string name = member_label(in.parsed.records[t.record]);
        if (!t.sound) {
            std::fprintf(out, "  record %zu %s: damaged: %s\n", t.record, name.c_str(), t.error.c_str());
            continue;
        }
        std::fprintf(out, "  record %zu %s: ok, %zu bytes", t.record, name.c_str(), t.size);
        if (!t.sha256.empty())
            std::fprintf(out, ", sha256 %s", t.sha256.c_str());
        if (t.check == CHECK_MATCH)
            std::fprintf(out, ", matches the listing");
        std::fprintf(out, "\n");
    }
    if (report.damaged)
        std::fprintf(out, "%d damaged item%s in %s\n", report.damaged, report.damaged == 1 ? "" : "s",
                     in.path.c_str());
    else
        std::fprintf(out, "no errors in %s\n", in.path.c_str());
    std::fprintf(out, "note: %s\n", NO_CHECKSUM_NOTE);
    return report.damaged ? 1 : 0;
}

/*
 * listing_json.cpp: the JSON document of a listing or a test.
 */
#include "listing_json.h"

#include <nlohmann/json.hpp>

#include "core/script_format.h"
#include "default_run.h"
#include "platform/codepage.h"
#include "tools/common/ansi_utf8.h"
#include "tools/common/flag_names.h"
#include "tools/common/member_decoder.h"
#include "tools/common/record_names.h"

using json = nlohmann::ordered_json;

#define LISTING_FORMAT_VERSION 1

static const char *found_by_name(int found_by)
{
    switch (found_by) {
    case ARCHIVE_FOUND_BY_LAYOUT: return "layout";
    case ARCHIVE_FOUND_FORCED: return "forced";
    }
    return "offset_field";
}

static json installer_json(const Installer &in)
{
    json j;
    j["path"] = in.path;
    j["program_size"] = in.program_size;
    json volumes = json::array();
    for (size_t i = 0; i < in.volumes.size(); i++)
        volumes.push_back({{"number", i + 1}, {"path", in.volumes[i].path}, {"size", in.volumes[i].size}});
    j["volumes"] = volumes;
    if (in.has_field)
        j["offset_field"] = {{"position", in.field_position}, {"value", in.field_value}};
    else
        j["offset_field"] = nullptr;
    j["found_by"] = found_by_name(in.found_by);
    j["archive_offset"] = in.archive_offset;
    j["data_area"] = in.data_area;
    j["data_length"] = in.stream_size - in.data_area;
    j["stream_length"] = in.stream_size;
    return j;
}

static json header_json(const ScriptHeader &h)
{
    return {
        {"flags", h.flags},
        {"position", h.flags & HDR_POSITION_MASK},
        {"pacing", (h.flags & HDR_PACING) != 0},
        {"unused_flag_bits", h.flags & ~(HDR_POSITION_MASK | HDR_PACING)},
        {"space_required", h.space_required},
        {"progress_total", h.progress_total},
        {"volume_size", h.volume_size},
        {"title", ansi_to_utf8(h.title)},
        {"status", ansi_to_utf8(h.status)},
        {"length", h.length},
    };
}

static bool has_flags_byte(int opcode)
{
    return opcode == OP_FILE_COPY || opcode == OP_SHOW_BITMAP || opcode_fixed_length[opcode] == 2;
}

/* Where a stream position lies: the volume and the offset in its file. */
static json position_json(const Installer &in, uint64_t position)
{
    uint64_t v = in.parsed.header.volume_size;
    uint64_t volume = v ? position / v + 1 : 1;
    return {{"stream_position", position}, {"volume", volume}, {"volume_offset", v ? position % v : position}};
}

static json member_json(const Installer &in, const ScriptRecord &r, const MemberTest &t)
{
    json m;
    m["data_start"] = r.data_start();
    m["data_end"] = r.data_end();
    if (r.data_end() >= r.data_start())
        m["compressed_size"] = r.data_end() - r.data_start();
    m.update(position_json(in, in.data_area + r.data_start()));
    if (!t.placed) {
        m["error"] = t.error;
        return m;
    }
    json d;
    d["result"] = decode_result_name(t.result);
    d["size"] = t.size;
    d["sound"] = t.sound;
    if (!t.sound)
        d["error"] = t.error;
    if (!t.sha256.empty())
        d["sha256"] = t.sha256;
    if (t.check != CHECK_NOT_ASKED) {
        d["check"] = check_name(t.check);
        if (!t.listed_sha256.empty())
            d["listed_sha256"] = t.listed_sha256;
    }
    m["decode"] = d;
    return m;
}

static json record_json(const Installer &in, size_t index, const ScriptRecord &r, const DefaultRun &run,
                        const MemberTest *t)
{
    json j;
    j["index"] = index;
    j["offset"] = r.offset;
    j["length"] = r.length;
    j["opcode"] = r.opcode;
    j["kind"] = opcode_name(r.opcode);
    j["keyword"] = record_keyword(r.opcode);
    j["depth"] = r.depth;
    j["opens_block"] = r.opens_block;
    if (has_flags_byte(r.opcode)) {
        uint8_t unnamed;
        j["flags"] = r.flags();
        j["flag_names"] = flag_name_list(r.opcode, r.flags(), unnamed);
        j["unnamed_flags"] = unnamed;
    }
    json strings = json::object();
    for (size_t i = 0; i < r.strings.size(); i++)
        strings[record_string_name(r.opcode, (int)i)] = ansi_to_utf8(r.strings[i]);
    j["strings"] = strings;
    if (r.opcode == OP_FILE_COPY) {
        j["file_date"] = r.u16(FC_FILE_DATE);
        j["file_time"] = r.u16(FC_FILE_TIME);
        j["date"] = dos_date_text(r.u16(FC_FILE_DATE));
        j["time"] = dos_time_text(r.u16(FC_FILE_TIME));
        j["destination"] = ansi_to_utf8(run.destinations[index]);
    } else if (r.opcode == OP_SHOW_BITMAP) {
        j["x"] = r.u16(BM_X);
        j["y"] = r.u16(BM_Y);
    }
    if (t)
        j["member"] = member_json(in, r, *t);
    return j;
}

static json script_json(const Installer &in, const TestReport &report)
{
    json s;
    s["compressed_size"] = in.script_length;
    s["size"] = in.script.size();
    s["result"] = decode_result_name(in.script_result);
    s["complete"] = in.script_complete;
    if (!in.script_complete)
        s["error"] = in.script_error;
    if (in.script_complete)
        s["end"] = in.parsed.explicit_end ? "end_record" : "end_of_data";
    s["trailing_bytes"] = in.parsed.trailing_bytes;
    s["open_blocks"] = in.parsed.open_blocks;
    s["unmatched_end_blocks"] = in.parsed.unmatched_ends;
    if (!report.script_sha256.empty())
        s["sha256"] = report.script_sha256;
    if (report.script_check != CHECK_NOT_ASKED)
        s["check"] = check_name(report.script_check);
    return s;
}

int print_json(const Installer &in, FILE *out, const JsonOptions &o)
{
    TestReport report;
    run_test(in, o.test_options, report);
    std::vector<std::string> errors, warnings;
    layout_notes(in, errors, warnings);
    DefaultRun run;
    run_defaults(in, run);

    json doc;
    doc["format"] = "install16-list";
    doc["format_version"] = LISTING_FORMAT_VERSION;
    doc["mode"] = o.test ? "test" : "list";
    doc["installer"] = installer_json(in);
    doc["code_page"] = {{"page", w16_codepage()}, {"source", w16_codepage_source()},
                        {"detail", w16_codepage_detail()}};
    doc["header"] = header_json(in.parsed.header);
    doc["script"] = script_json(in, report);
    json records = json::array();
    size_t next_member = 0;
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        const MemberTest *t = nullptr;
        if (next_member < report.members.size() && report.members[next_member].record == i)
            t = &report.members[next_member++];
        records.push_back(record_json(in, i, in.parsed.records[i], run, t));
    }
    doc["records"] = records;
    doc["warnings"] = warnings;
    doc["errors"] = errors;
    json damage = json::array();
    for (const TestDamage &d : report.damage)
        damage.push_back({{"item", d.item}, {"message", d.message}});
    doc["test"] = {
        {"sound", report.damaged == 0},
        {"damaged", report.damaged},
        {"damage", damage},
        {"format_has_checksum", false},
        {"note", NO_CHECKSUM_NOTE},
    };
    if (o.test_options.known)
        doc["test"]["checked_against"] = o.test_options.known->path;
    std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
    if (o.test)
        return report.damaged ? 1 : 0;
    return errors.empty() ? 0 : 1;
}

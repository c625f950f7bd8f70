/*
 * known_listing.cpp: reading a JSON listing's SHA-256 sums and comparing
 * members with them.
 */
#include "known_listing.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "core/script_format.h"
#include "tools/common/ansi_utf8.h"
#include "tools/common/installer_reader.h"

using nlohmann::json;

static std::string string_at(const json &object, const char *key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool load_known_listing(const std::string &path, KnownListing &known, std::string &error)
{
    known = KnownListing();
    known.path = path;
    json doc;
    try {
        if (path == "-") {
            doc = json::parse(std::cin);
        } else {
            std::vector<uint8_t> bytes;
            if (!read_host_file(path, bytes, error))
                return false;
            doc = json::parse(bytes.begin(), bytes.end());
        }
    } catch (const json::exception &e) {
        error = path + ": not a JSON listing: " + e.what();
        return false;
    }
    if (!doc.is_object() || !doc.contains("records") || !doc["records"].is_array()) {
        error = path + ": not a JSON listing of install16-list (no \"records\")";
        return false;
    }
    if (doc.contains("script") && doc["script"].is_object())
        known.script_sha256 = string_at(doc["script"], "sha256");
    for (const json &r : doc["records"]) {
        if (!r.is_object() || !r.contains("index") || !r["index"].is_number_unsigned() || !r.contains("member"))
            continue;
        KnownMember m;
        if (r.contains("opcode") && r["opcode"].is_number_integer())
            m.opcode = r["opcode"].get<int>();
        if (r.contains("strings") && r["strings"].is_object())
            m.destination = string_at(r["strings"], "dest");
        const json &member = r["member"];
        if (member.is_object() && member.contains("decode") && member["decode"].is_object())
            m.sha256 = string_at(member["decode"], "sha256");
        known.members[r["index"].get<size_t>()] = m;
    }
    return true;
}

int check_member(const KnownListing &known, size_t index, const ScriptRecord &record, const std::string &sha256,
                 std::string &listed)
{
    listed.clear();
    auto it = known.members.find(index);
    if (it == known.members.end() || it->second.opcode != record.opcode ||
        (record.opcode == OP_FILE_COPY && it->second.destination != ansi_to_utf8(record.strings[0])))
        return CHECK_NOT_LISTED;
    listed = it->second.sha256;
    if (listed.empty())
        return CHECK_NO_SUM;
    return listed == sha256 ? CHECK_MATCH : CHECK_DIFFERS;
}

const char *check_name(int check)
{
    switch (check) {
    case CHECK_MATCH: return "match";
    case CHECK_DIFFERS: return "differs";
    case CHECK_NOT_LISTED: return "not_listed";
    case CHECK_NO_SUM: return "no_sha256";
    }
    return "not_asked";
}

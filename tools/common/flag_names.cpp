/*
 * flag_names.cpp: flag names of the record kinds, both directions.
 */
#include "flag_names.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/script_format.h"
#include "record_names.h"

struct FlagName {
    int opcode;
    uint8_t value;
    const char *name;
    const char *prefix; /* the part a short name leaves out */
};

static const FlagName flag_names[] = {
    {OP_FILE_COPY, COPY_VERSION_CHECK, "COPY_VERSION_CHECK", "COPY_"},
    {OP_FILE_COPY, COPY_UNUSED_BIT1, "COPY_UNUSED_BIT1", "COPY_"},
    {OP_FILE_COPY, COPY_IN_TEST_MODE, "COPY_IN_TEST_MODE", "COPY_"},
    {OP_FILE_COPY, COPY_IF_ABSENT, "COPY_IF_ABSENT", "COPY_"},
    {OP_PROMPT, PROMPT_DIRECTORY, "PROMPT_DIRECTORY", "PROMPT_"},
    {OP_PROMPT, PROMPT_BACKUP_DIR, "PROMPT_BACKUP_DIR", "PROMPT_"},
    {OP_PROMPT, PROMPT_CONFIRM_EXISTING, "PROMPT_CONFIRM_EXISTING", "PROMPT_"},
    {OP_MESSAGE, MESSAGE_OK_CANCEL, "MESSAGE_OK_CANCEL", "MESSAGE_"},
    {OP_MESSAGE, MESSAGE_YES_NO_CANCEL, "MESSAGE_YES_NO_CANCEL", "MESSAGE_"},
    {OP_MESSAGE, MESSAGE_OK, "MESSAGE_OK", "MESSAGE_"},
    {OP_MESSAGE, MESSAGE_YES_NO, "MESSAGE_YES_NO", "MESSAGE_"},
    {OP_SHOW_BITMAP, BITMAP_REMOVE_ALL, "BITMAP_REMOVE_ALL", "BITMAP_"},
    {OP_SHOW_BITMAP, BITMAP_TRANSPARENT, "BITMAP_TRANSPARENT", "BITMAP_"},
    {OP_SHOW_BITMAP, BITMAP_REMOVE_LAST, "BITMAP_REMOVE_LAST", "BITMAP_"},
    {OP_RUN_PROGRAM, LAUNCH_MAXIMIZED, "LAUNCH_MAXIMIZED", "LAUNCH_"},
    {OP_CALL_DLL, CALL_IGNORE_RESULT, "CALL_IGNORE_RESULT", "CALL_"},
    {OP_CALL_DLL, CALL_ABORT_IF_NONZERO, "CALL_ABORT_IF_NONZERO", "CALL_"},
    {OP_CALL_DLL, CALL_SKIP_IF_ZERO, "CALL_SKIP_IF_ZERO", "CALL_"},
    {OP_DELETE_FILE, DELETE_IN_TEST_MODE, "DELETE_IN_TEST_MODE", "DELETE_"},
};

static std::string hex_byte(unsigned v)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
    return text;
}

static const char *value_name(int opcode, uint8_t value)
{
    for (const FlagName &f : flag_names)
        if (f.opcode == opcode && f.value == value)
            return f.name;
    return nullptr;
}

std::vector<std::string> flag_name_list(int opcode, uint8_t flags, uint8_t &unnamed)
{
    std::vector<std::string> names;
    unnamed = 0;
    if (opcode == OP_MESSAGE) {
        names.push_back(value_name(opcode, flags & MESSAGE_TYPE_MASK));
        unnamed = flags & ~MESSAGE_TYPE_MASK;
        return names;
    }
    if (opcode == OP_CALL_DLL) {
        const char *name = value_name(opcode, flags);
        if (name)
            names.push_back(name);
        else
            unnamed = flags;
        return names;
    }
    unnamed = flags;
    for (const FlagName &f : flag_names) {
        if (f.opcode != opcode || !(flags & f.value))
            continue;
        names.push_back(f.name);
        unnamed &= (uint8_t)~f.value;
    }
    return names;
}

std::string describe_flags(int opcode, uint8_t flags)
{
    uint8_t unnamed;
    std::vector<std::string> names = flag_name_list(opcode, flags, unnamed);
    if (opcode == OP_CALL_DLL && unnamed)
        return hex_byte(flags) + "(acts as CALL_IGNORE_RESULT)";
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : "|") + n;
    if (unnamed)
        out += (out.empty() ? "" : "|") + hex_byte(unnamed);
    return out.empty() ? "0" : out;
}

bool parse_number(const std::string &text, uint64_t max, uint64_t &value)
{
    if (text.empty())
        return false;
    uint64_t v = 0;
    size_t i = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < text.size(); i++) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        if (v > max)
            return false;
    }
    value = v;
    return true;
}

static bool same_name(const char *a, const std::string &b)
{
    return std::strlen(a) == b.size() && strncasecmp(a, b.c_str(), b.size()) == 0;
}

bool parse_flags(int opcode, const std::string &text, uint8_t &flags, std::string &error)
{
    uint8_t result = 0;
    size_t start = 0;
    while (true) {
        size_t bar = text.find('|', start);
        std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        uint64_t number;
        bool found = false;
        if (parse_number(part, 255, number)) {
            result |= (uint8_t)number;
            found = true;
        } else {
            for (const FlagName &f : flag_names) {
                if (f.opcode != opcode)
                    continue;
                size_t prefix = std::strlen(f.prefix);
                if (same_name(f.name, part) || same_name(f.name + prefix, part)) {
                    result |= f.value;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            error = part.empty() ? "empty flag name" : "unknown flag '" + part + "'";
            const char *kind = record_keyword(opcode);
            if (kind) {
                std::string known;
                for (const FlagName &f : flag_names)
                    if (f.opcode == opcode)
                        known += std::string(known.empty() ? "" : ", ") + (f.name + std::strlen(f.prefix));
                error += std::string(" for a ") + kind + " record" +
                         (known.empty() ? " (it takes numbers only)" : " (it knows " + known + ")");
            }
            return false;
        }
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    flags = result;
    return true;
}

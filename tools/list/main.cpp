/*
 * main.cpp: install16-list, which shows what an installer holds.
 *
 *   install16-list INSTALLER                      header and records
 *   install16-list INSTALLER --test               decode everything, name what is damaged
 *   install16-list INSTALLER --extract N -o FILE  the member of record N, decoded
 *   install16-list INSTALLER --extract script -o FILE   the decoded script
 *
 * Exit code 0: sound; 1: damaged installer; 2: wrong usage.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "listing.h"
#include "tools/common/flag_names.h"
#include "tools/common/member_decoder.h"

static int usage(const char *why)
{
    if (why)
        std::fprintf(stderr, "install16-list: %s\n", why);
    std::fprintf(stderr, "usage: install16-list INSTALLER [--test] [--extract N|script -o FILE]\n");
    return 2;
}

static bool write_file(const std::string &path, const std::vector<uint8_t> &data)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char **argv)
{
    std::string path, extract, output;
    bool test = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--test" || a == "-t") {
            test = true;
        } else if (a == "--extract" || a == "-x") {
            if (i + 1 >= argc)
                return usage("--extract needs a record number or \"script\"");
            extract = argv[++i];
        } else if (a == "-o" || a == "--output") {
            if (i + 1 >= argc)
                return usage("-o needs a file name");
            output = argv[++i];
        } else if (a == "-h" || a == "--help") {
            usage(nullptr);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (path.empty()) {
            path = a;
        } else {
            return usage("more than one installer given");
        }
    }
    if (path.empty())
        return usage("no installer given");
    if (!extract.empty() && output.empty())
        return usage("--extract needs -o FILE");

    Installer in;
    std::string error;
    if (!read_installer(path, in, error)) {
        std::fprintf(stderr, "install16-list: %s\n", error.c_str());
        return 1;
    }
    if (test)
        return test_installer(in, stdout);
    if (extract.empty())
        return print_listing(in, stdout);

    std::vector<uint8_t> decoded;
    if (extract == "script") {
        decoded = in.script;
    } else {
        uint64_t index;
        if (!parse_number(extract, 0xFFFFFFFFull, index))
            return usage("--extract needs a record number or \"script\"");
        const uint8_t *data;
        size_t length;
        if (!member_bytes(in, (size_t)index, data, length, error)) {
            std::fprintf(stderr, "install16-list: %s\n", error.c_str());
            return 1;
        }
        int result = decode_stream(data, length, decoded);
        if (result != TOOL_DECODE_OK) {
            std::fprintf(stderr, "install16-list: record %llu: the member is damaged: %s after %zu bytes\n",
                         (unsigned long long)index, decode_result_name(result), decoded.size());
            return 1;
        }
    }
    if (!write_file(output, decoded)) {
        std::fprintf(stderr, "install16-list: %s: cannot write\n", output.c_str());
        return 1;
    }
    return 0;
}

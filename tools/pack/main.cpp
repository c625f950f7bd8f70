/*
 * main.cpp: install16-pack, the building tool.
 *
 *   install16-pack MANIFEST -o OUT [--stub PATH] [--offset N] [--level N]
 *                  [--script-out FILE] [--quiet]
 *
 * Reads the manifest, packs its files and writes the installer OUT (and its
 * volume files when the manifest gives a volume size).
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "installer_writer.h"
#include "tools/common/flag_names.h"

static int usage(const char *why)
{
    if (why)
        std::fprintf(stderr, "install16-pack: %s\n", why);
    std::fprintf(stderr,
                 "usage: install16-pack MANIFEST -o OUT [--stub PATH] [--offset N] [--level 0-9]\n"
                 "                      [--script-out FILE] [--quiet]\n");
    return 2;
}

int main(int argc, char **argv)
{
    PackOptions o;
    bool quiet = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                usage((std::string(name) + " needs a value").c_str());
                return nullptr;
            }
            return argv[++i];
        };
        const char *v;
        uint64_t n;
        if (a == "-o" || a == "--output") {
            if (!(v = value("-o")))
                return 2;
            o.output = v;
        } else if (a == "--stub") {
            if (!(v = value("--stub")))
                return 2;
            o.stub = v;
        } else if (a == "--offset") {
            if (!(v = value("--offset")))
                return 2;
            if (!parse_number(v, 0xFFFFFFFFull, n))
                return usage("--offset needs a number (decimal or 0x hex)");
            o.has_offset = true;
            o.offset = n;
        } else if (a == "--level") {
            if (!(v = value("--level")))
                return 2;
            if (!parse_number(v, 9, n))
                return usage("--level needs a number 0-9");
            o.level = (int)n;
        } else if (a == "--script-out") {
            if (!(v = value("--script-out")))
                return 2;
            o.script_out = v;
        } else if (a == "--quiet" || a == "-q") {
            quiet = true;
        } else if (a == "-h" || a == "--help") {
            usage(nullptr);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (o.manifest.empty()) {
            o.manifest = a;
        } else {
            return usage("more than one manifest given");
        }
    }
    if (o.manifest.empty())
        return usage("no manifest given");
    if (o.output.empty())
        return usage("no output file given (-o OUT)");

    PackResult r;
    std::string error;
    if (!pack_installer(o, r, error)) {
        std::fprintf(stderr, "install16-pack: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        std::printf("%s: archive at offset %u, script %zu bytes (%u compressed), data %llu bytes, "
                    "%llu bytes in all, progress total %u\n",
                    o.output.c_str(), r.archive_offset, r.script_size, r.script_length,
                    (unsigned long long)r.data_length, (unsigned long long)r.stream_length, r.progress_total);
        for (size_t i = 1; i < r.files.size(); i++)
            std::printf("  volume %zu: %s\n", i + 1, r.files[i].c_str());
    }
    return 0;
}

/*
 * main.cpp: install16-pack, the building tool.
 *
 *   install16-pack [OPTION]... MANIFEST -o OUTPUT
 *   install16-pack --init DIR [-o MANIFEST]
 *
 * Reads the manifest, packs its files and writes the installer OUTPUT (and
 * its volume files when the manifest gives a volume size); with --init,
 * writes a starter manifest for the directory DIR instead. Options follow
 * getopt_long's conventions (--level=9 or --level 9, -qv); "-" names
 * standard input as the manifest and standard output as the installer.
 * --codepage chooses the code page the manifest's UTF-8 is converted to.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <unistd.h>

#include "install16_version.h"
#include "installer_writer.h"
#include "platform/codepage.h"
#include "starter_manifest.h"
#include "tools/common/flag_names.h"

#define EXIT_BAD_INPUT 1   /* a bad manifest, source or stub, or output that cannot be written */
#define EXIT_USAGE 2

/* Long options without a short form. */
#define OPTION_STUB 256
#define OPTION_OFFSET 257
#define OPTION_SCRIPT_OUT 258
#define OPTION_COMPRESSOR 259
#define OPTION_INIT 260
#define OPTION_CODEPAGE 261

static const struct option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"stub", required_argument, nullptr, OPTION_STUB},
    {"offset", required_argument, nullptr, OPTION_OFFSET},
    {"codepage", required_argument, nullptr, OPTION_CODEPAGE},
    {"level", required_argument, nullptr, 'l'},
    {"compressor", required_argument, nullptr, OPTION_COMPRESSOR},
    {"jobs", required_argument, nullptr, 'j'},
    {"script-out", required_argument, nullptr, OPTION_SCRIPT_OUT},
    {"init", no_argument, nullptr, OPTION_INIT},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

static int usage(const char *why)
{
    if (why)
        std::fprintf(stderr, "install16-pack: %s\n", why);
    std::fprintf(stderr, "usage: install16-pack [OPTION]... MANIFEST -o OUTPUT\n"
                         "       install16-pack --init DIR [-o MANIFEST]\n"
                         "Try 'install16-pack --help' for more.\n");
    return EXIT_USAGE;
}

static void help()
{
    std::vector<std::string> stubs = default_stub_paths();
    std::printf(
        "Usage: install16-pack [OPTION]... MANIFEST -o OUTPUT\n"
        "       install16-pack --init DIR [-o MANIFEST]\n"
        "Build a Windows 3.1 installer from MANIFEST (- reads it from standard input).\n"
        "\n"
        "      --init             write a starter manifest for the directory DIR, to\n"
        "                         MANIFEST (which must not exist yet) or to standard\n"
        "                         output: a welcome box, a directory prompt, a tree\n"
        "                         record with every file below DIR and a Program\n"
        "                         Manager item for each .EXE, ready to edit\n"
        "  -o, --output=FILE      the installer to write (- writes it to standard\n"
        "                         output); volume files go next to it\n"
        "      --stub=FILE        the stub to build on (default: %s,\n"
        "                         else %s)\n"
        "      --offset=N         where the archive begins (default: the stub's size\n"
        "                         rounded up to 512)\n"
        "      --codepage=N       the installer's code page: 1250, 1251, 1252 (the\n"
        "                         default), 1253, 1254 or 1257; the manifest's UTF-8\n"
        "                         text is converted to it\n"
        "  -l, --level=N          compression level 0-9, 0-12 with libdeflate (default:\n"
        "                         the manifest's level, else 9)\n"
        "      --compressor=NAME  zlib (the default) or libdeflate: smaller members\n"
        "                         that install as fast\n"
        "  -j, --jobs=N           compress on N threads (default: one a core); the\n"
        "                         installer is the same whatever N is\n"
        "      --script-out=FILE  also write the uncompressed script to FILE\n"
        "  -q, --quiet            print no summary (warnings and errors are printed)\n"
        "  -v, --verbose          print each member and how the progress total was found\n"
        "  -h, --help             show this help and exit\n"
        "  -V, --version          show the version and exit\n"
        "\n"
        "While it works, install16-pack shows its progress on standard error when\n"
        "that is a terminal. The manifest format is described in\n"
        "install16-manifest(5).\n"
        "\n"
        "Environment:\n"
        "  SOURCE_DATE_EPOCH  file dates later than this time (seconds since 1970)\n"
        "                     are clamped to it, and dates are taken in UTC\n"
        "  TZ                 the time zone of file dates taken from modification times\n"
        "\n"
        "Exit status:\n"
        "  0  the installer was written\n"
        "  1  the manifest, a source file or the stub is bad, or an output cannot be\n"
        "     written; nothing is written and earlier files stay as they were\n"
        "  2  wrong command-line use\n",
        stubs[0].c_str(), stubs[1].c_str());
}

/* Writes a starter manifest for dir to output ("-": standard output), never
 * over an existing file. */
static int init_manifest(const std::string &dir, const std::string &output, bool quiet)
{
    StarterManifest starter;
    std::string error, source = source_from_manifest(dir, output);
    std::string name = output == "-" ? "" : output.substr(output.find_last_of('/') + 1);
    if (!starter_manifest(dir, source, name, starter, error)) {
        std::fprintf(stderr, "install16-pack: %s\n", error.c_str());
        return EXIT_BAD_INPUT;
    }
    if (output == "-") {
        std::fwrite(starter.text.data(), 1, starter.text.size(), stdout);
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "install16-pack: standard output: write error: %s\n", std::strerror(errno));
            return EXIT_BAD_INPUT;
        }
        return 0;
    }
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "install16-pack: %s: %s\n", output.c_str(),
                     errno == EEXIST ? "exists already; --init writes no manifest over another (remove it, or "
                                       "name a new file)"
                                     : std::strerror(errno));
        return EXIT_BAD_INPUT;
    }
    size_t done = 0;
    while (done < starter.text.size()) {
        ssize_t n = write(fd, starter.text.data() + done, starter.text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    if (close(fd) != 0 || done < starter.text.size()) {
        std::fprintf(stderr, "install16-pack: %s: write error: %s\n", output.c_str(), std::strerror(errno));
        unlink(output.c_str());
        return EXIT_BAD_INPUT;
    }
    if (!quiet)
        std::printf("%s: a starter manifest for %s: %zu file%s, %zu program%s in a Program Manager group; edit it, "
                    "then build the installer with: install16-pack %s -o SETUP.EXE\n",
                    output.c_str(), dir.c_str(), starter.files, starter.files == 1 ? "" : "s", starter.programs,
                    starter.programs == 1 ? "" : "s", output.c_str());
    return 0;
}

int main(int argc, char **argv)
{
    PackOptions o;
    bool quiet = false, verbose = false, init = false;
    bool pack_only = false;   /* an option that only packing takes */
    uint64_t n;
    int c;
    while ((c = getopt_long(argc, argv, "o:l:j:qvhV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'o':
            o.output = optarg;
            break;
        case OPTION_STUB:
            o.stub = optarg;
            pack_only = true;
            break;
        case OPTION_OFFSET:
            if (!parse_number(optarg, 0xFFFFFFFFull, n))
                return usage("--offset needs a number (decimal or 0x hex)");
            o.has_offset = true;
            o.offset = n;
            pack_only = true;
            break;
        case 'l':
            if (!parse_number(optarg, PACK_LIBDEFLATE_MAX_LEVEL, n))
                return usage("--level needs a number 0-9 (0-12 with --compressor libdeflate)");
            o.level = (int)n;
            pack_only = true;
            break;
        case OPTION_COMPRESSOR:
            if (std::string(optarg) == "zlib")
                o.compressor = PACK_ZLIB;
            else if (std::string(optarg) == "libdeflate")
                o.compressor = PACK_LIBDEFLATE;
            else
                return usage("--compressor is zlib or libdeflate");
            pack_only = true;
            break;
        case 'j':
            if (!parse_number(optarg, PACK_MAX_JOBS, n) || n == 0)
                return usage("--jobs needs a number of threads, 1 or more");
            o.jobs = (int)n;
            pack_only = true;
            break;
        case OPTION_SCRIPT_OUT:
            o.script_out = optarg;
            pack_only = true;
            break;
        case 'q': /* the last of -q and -v counts */
            quiet = true;
            verbose = false;
            break;
        case 'v':
            verbose = true;
            quiet = false;
            break;
        case OPTION_INIT:
            init = true;
            break;
        case OPTION_CODEPAGE: {
            std::string problem;
            int page = w16_codepage_parse(optarg, problem);
            if (page == W16_CODEPAGE_AUTO)
                return usage("--codepage takes the number of a code page: an installer's texts are written in "
                             "one (1250, 1251, 1252, 1253, 1254, 1257)");
            if (page < 0)
                return usage(("--codepage: " + problem).c_str());
            w16_codepage_choose(page, "option", "");
            break;
        }
        case 'h':
            help();
            return 0;
        case 'V':
            std::printf("install16-pack %s\n", INSTALL16_VERSION);
            return 0;
        default:
            return usage(nullptr); /* getopt_long has said what is wrong */
        }
    }
    if (init) {
        if (optind >= argc)
            return usage("--init needs the directory to write a manifest for");
        if (argc - optind > 1)
            return usage("--init takes one directory");
        if (pack_only || verbose)
            return usage("--init takes only -o MANIFEST and -q");
        return init_manifest(argv[optind], o.output.empty() ? "-" : o.output, quiet);
    }
    if (optind >= argc)
        return usage("no manifest given");
    if (argc - optind > 1)
        return usage("more than one manifest given");
    o.manifest = argv[optind];
    std::string error;
    if (!manifest_is_file(o.manifest, error)) {
        std::fprintf(stderr, "install16-pack: %s\n", error.c_str());
        return EXIT_BAD_INPUT;
    }
    if (o.output.empty())
        return usage("no output file given (-o OUTPUT)");
    if (o.compressor == PACK_ZLIB && o.level > PACK_ZLIB_MAX_LEVEL)
        return usage("--level 10-12 needs --compressor libdeflate");
    if (o.output == "-" && o.script_out == "-")
        return usage("the installer and the script cannot both go to standard output");
    if ((o.output == "-" || o.script_out == "-") && isatty(STDOUT_FILENO))
        return usage("standard output is a terminal; redirect it, or name a file with -o");

    if (!read_source_date_epoch(std::getenv("SOURCE_DATE_EPOCH"), o.dates, error)) {
        std::fprintf(stderr, "install16-pack: %s\n", error.c_str());
        return EXIT_BAD_INPUT;
    }
    /* Messages go where the installer does not. */
    FILE *info = o.output == "-" || o.script_out == "-" ? stderr : stdout;
    o.progress = !quiet && isatty(STDERR_FILENO);
    if (verbose)
        o.log = info;

    PackResult r;
    bool ok = pack_installer(o, r, error);
    for (const std::string &w : r.warnings)
        std::fprintf(stderr, "%s\n", w.c_str());
    if (!ok) {
        std::fprintf(stderr, "install16-pack: %s\n", error.c_str());
        return EXIT_BAD_INPUT;
    }
    if (!quiet) {
        std::fprintf(info,
                     "%s: archive at offset %u, script %zu bytes (%u compressed), data %llu bytes, "
                     "%llu bytes in all, progress total %u\n",
                     o.output == "-" ? "standard output" : o.output.c_str(), r.archive_offset, r.script_size,
                     r.script_length, (unsigned long long)r.data_length, (unsigned long long)r.stream_length,
                     r.progress_total);
        for (size_t i = 1; i < r.files.size(); i++)
            std::fprintf(info, "  volume %zu: %s\n", i + 1, r.files[i].c_str());
    }
    return 0;
}

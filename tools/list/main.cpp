/*
 * main.cpp: install16-list, which shows, tests and extracts what an
 * installer holds. Options follow getopt_long's conventions; --help lists
 * them. Exit code 0: sound (or done); 1: damaged installer or a member not
 * extracted; 2: wrong usage.
 *
 * The script's texts are read in one code page (--codepage, else
 * W16_CODEPAGE, else 1252; "auto" guesses it from the texts as the
 * installer does) and everything printed is UTF-8; names and patterns on
 * the command line are UTF-8 and are taken into the same page.
 */
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "extract.h"
#include "install16_version.h"
#include "platform/codepage.h"
#include "known_listing.h"
#include "listing.h"
#include "listing_json.h"
#include "tools/common/flag_names.h"

#include "core/archive_search.h"
#include "platform/kernel/kernel_internal.h"

#define EXIT_DAMAGED 1
#define EXIT_USAGE 2

static const char help_text[] =
    "Usage: install16-list [OPTION]... INSTALLER\n"
    "       install16-list --extract [OPTION]... INSTALLER [MEMBER]...\n"
    "Shows, tests and extracts what an installer holds: its archive, script and members.\n"
    "INSTALLER may also be disk images (IMAGE...: floppy or CD images): the installer\n"
    "on the first is read (SETUP.EXE, else INSTALL.EXE, else the only program there\n"
    "with an archive), its volumes from the images behind it.\n"
    "\n"
    "What to do (one of these; listing is the default):\n"
    "  -l, --list               print the archive's layout, the script header and every record\n"
    "  -t, --test               decode the script and every member; name what is damaged\n"
    "      --check=LISTING      test, and compare every decoded member with the SHA-256 sums\n"
    "                           of a JSON listing of a good copy (made with --json --sha256;\n"
    "                           '-' reads it from standard input)\n"
    "  -x, --extract            write every member below the output directory, or the\n"
    "                           MEMBERs named behind the installer (DOS paths or patterns)\n"
    "  -m, --member=N|NAME      decode the member of record N, or the one member that NAME\n"
    "                           (a DOS path or a pattern) names, into the file --output\n"
    "                           names (\"script\": the script itself)\n"
    "\n"
    "Listing and testing:\n"
    "  -j, --json               print the listing (or the test) as one JSON document\n"
    "      --sha256             add the SHA-256 of the script and of every decoded member\n"
    "\n"
    "Extracting:\n"
    "  -d, --output-dir=DIR     where to extract (default: the current directory)\n"
    "      --raw-names          place members by their names as written, macros unexpanded\n"
    "  -L, --lowercase          lower-case the names of files and directories\n"
    "  -I, --include=PATTERN    extract only members whose DOS path matches (repeatable)\n"
    "  -X, --exclude=PATTERN    leave out members whose DOS path matches (repeatable)\n"
    "      --overwrite          replace files that exist already\n"
    "      --skip-existing      keep files that exist already and go on\n"
    "      --script             also write the decoded script, as SCRIPT.BIN\n"
    "  -q, --quiet              no line per file written\n"
    "  -o, --output=FILE        for --member: the file to write ('-': standard output)\n"
    "\n"
    "Text:\n"
    "      --codepage=N|auto    the code page of the installer's texts: 1250, 1251, 1252,\n"
    "                           1253, 1254 or 1257, or auto to guess it from them as the\n"
    "                           installer does (default: W16_CODEPAGE, else 1252); what is\n"
    "                           printed is UTF-8, and so are names and patterns given\n"
    "\n"
    "Finding the archive:\n"
    "      --offset=N           the archive begins at file offset N (decimal or 0x hex);\n"
    "                           without it the stub's archive offset field says where, or,\n"
    "                           when that leads nowhere, the archive is found by its layout\n"
    "\n"
    "  -h, --help               show this help\n"
    "  -V, --version            show the version\n"
    "\n"
    "Members are named by their DOS path as a run that takes every default places them\n"
    "(C:\\APP\\README.TXT; a bitmap's is BITMAPS\\BITMAPn.BMP), or with --raw-names by their\n"
    "destination as written. Patterns: '*' matches any run of characters, backslashes\n"
    "included, '?' one character; case does not matter; a pattern without a backslash\n"
    "also matches the last name alone. A pattern or MEMBER that matches nothing is an\n"
    "error.\n"
    "Files go where a run that takes every default leaves them in a new prefix,\n"
    "C:\\WINDOWS\\X.DLL to DIR/C/WINDOWS/X.DLL, stamped with their DOS date and time;\n"
    "version-checked ones where the version check puts them (shared files in the system\n"
    "directory), and a member that such a run deletes, replaces or refuses is skipped.\n"
    "Bitmaps become DIR/BITMAPS/BITMAPn.BMP (n: the record number). Nothing is written\n"
    "outside DIR: names that would lead out are reported and skipped. A progress line\n"
    "is shown on standard error when it is a terminal.\n"
    "\n"
    "The archive carries no checksum: --test proves that every member decodes completely\n"
    "within its bounds, not that it is the file that was packed. Compare with --check.\n"
    "\n"
    "Environment:\n"
    "  TZ                       the time zone of the DOS dates and times (local time)\n"
    "  W16_CODEPAGE             the code page, when --codepage is not given\n"
    "\n"
    "Exit status:\n"
    "  0  the installer is sound; everything asked for was done\n"
    "  1  the installer is damaged or cannot be read, a member was not extracted, a\n"
    "     pattern or name matches no member, or a member differs from the listing\n"
    "     given with --check\n"
    "  2  wrong command-line use\n";

enum LongOnly {
    OPT_CHECK = 256,
    OPT_SHA256,
    OPT_RAW_NAMES,
    OPT_OVERWRITE,
    OPT_SKIP_EXISTING,
    OPT_SCRIPT,
    OPT_OFFSET,
    OPT_CODEPAGE,
};

static const struct option long_options[] = {
    {"list", no_argument, nullptr, 'l'},
    {"test", no_argument, nullptr, 't'},
    {"check", required_argument, nullptr, OPT_CHECK},
    {"extract", no_argument, nullptr, 'x'},
    {"member", required_argument, nullptr, 'm'},
    {"json", no_argument, nullptr, 'j'},
    {"sha256", no_argument, nullptr, OPT_SHA256},
    {"output-dir", required_argument, nullptr, 'd'},
    {"raw-names", no_argument, nullptr, OPT_RAW_NAMES},
    {"lowercase", no_argument, nullptr, 'L'},
    {"include", required_argument, nullptr, 'I'},
    {"exclude", required_argument, nullptr, 'X'},
    {"overwrite", no_argument, nullptr, OPT_OVERWRITE},
    {"skip-existing", no_argument, nullptr, OPT_SKIP_EXISTING},
    {"script", no_argument, nullptr, OPT_SCRIPT},
    {"quiet", no_argument, nullptr, 'q'},
    {"output", required_argument, nullptr, 'o'},
    {"offset", required_argument, nullptr, OPT_OFFSET},
    {"codepage", required_argument, nullptr, OPT_CODEPAGE},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

static int usage(const std::string &why)
{
    std::fprintf(stderr, "install16-list: %s\n", why.c_str());
    std::fprintf(stderr, "Try 'install16-list --help' for more information.\n");
    return EXIT_USAGE;
}

/* The script's strings, one behind the other, for the code page guess. */
static std::string script_texts(const Installer &in)
{
    std::string texts = in.parsed.header.title + '\0' + in.parsed.header.status + '\0';
    for (const ScriptRecord &r : in.parsed.records)
        for (const std::string &s : r.strings)
            texts += s + '\0';
    return texts;
}

/* Takes a name or pattern of the command line into the code page; false,
 * with the message, when the page has no form for one of its characters. */
static bool into_page(std::string &name, std::string &error)
{
    std::string text, bad;
    if (w16_utf8_to_cp(name.data(), name.size(), text, &bad)) {
        name = text;
        return true;
    }
    error = "'" + name + "' holds " + bad + ", which code page " + std::to_string(w16_codepage()) +
            " has not (--codepage chooses another)";
    return false;
}

static bool write_output(const std::string &path, const std::vector<uint8_t> &data)
{
    FILE *f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
    return ok;
}

/* Whether a program of an image drive holds an installation archive. */
static bool holds_archive(const std::string &dos_path)
{
    HFILE file = _lopen(dos_path.c_str(), OF_READ);
    if (file == HFILE_ERROR)
        return false;
    ArchiveSearch search;
    bool found = find_archive(file, &search) == ARCHIVE_FOUND;
    _lclose(file);
    return found;
}

/* Puts the images into their drive and finds the installer on the first;
 * its DOS path goes into path, and which file it is to stderr. */
static bool installer_on_images(const std::vector<std::string> &images, std::string &path)
{
    std::string problem, why;
    char drive = w16_take_disk_images(images, problem);
    if (!drive) {
        std::fprintf(stderr, "install16-list: %s\n", problem.c_str());
        return false;
    }
    if (!w16_find_installer_on_drive(drive, holds_archive, path, why, problem)) {
        std::fprintf(stderr, "install16-list: %s: %s\n", images[0].c_str(), problem.c_str());
        return false;
    }
    std::fprintf(stderr, "install16-list: %s on %s (%s)\n", path.c_str(), images[0].c_str(), why.c_str());
    return true;
}

int main(int argc, char **argv)
{
    char mode = 0;                      /* 'l', 't', 'x', 'm' */
    std::string member, output, check;
    bool json = false, sha256 = false;
    bool extract_option = false;        /* an option that only extraction takes was given */
    ExtractOptions extract;
    ReadOptions read;
    bool overwrite = false, skip_existing = false;
    const char *codepage = getenv("W16_CODEPAGE");

    auto set_mode = [&](char m) {
        if (mode && mode != m)
            return false;
        mode = m;
        return true;
    };
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":ltxm:jd:LI:X:qo:hV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'l':
        case 't':
        case 'x':
            if (!set_mode((char)c))
                return usage("give only one of --list, --test, --check, --extract and --member");
            break;
        case OPT_CHECK:
            if (!set_mode('t'))
                return usage("give only one of --list, --test, --check, --extract and --member");
            check = optarg;
            break;
        case 'm':
            if (!set_mode('m'))
                return usage("give only one of --list, --test, --check, --extract and --member");
            member = optarg;
            break;
        case 'j': json = true; break;
        case OPT_SHA256: sha256 = true; break;
        case 'd': extract.dir = optarg; extract_option = true; break;
        case OPT_RAW_NAMES: extract.raw_names = true; extract_option = true; break;
        case 'L': extract.lowercase = true; extract_option = true; break;
        case 'I': extract.include.push_back(optarg); extract_option = true; break;
        case 'X': extract.exclude.push_back(optarg); extract_option = true; break;
        case OPT_OVERWRITE: overwrite = true; extract_option = true; break;
        case OPT_SKIP_EXISTING: skip_existing = true; extract_option = true; break;
        case OPT_SCRIPT: extract.script = true; extract_option = true; break;
        case 'q': extract.quiet = true; break;
        case 'o': output = optarg; break;
        case OPT_OFFSET: {
            uint64_t offset;
            if (!parse_number(optarg, 0xFFFFFFFFull, offset))
                return usage(std::string("--offset needs a number (decimal or 0x hex), not '") + optarg + "'");
            read.force_offset = true;
            read.offset = offset;
            break;
        }
        case OPT_CODEPAGE: codepage = optarg; break;
        case 'h': std::fputs(help_text, stdout); return 0;
        case 'V': std::printf("install16-list %s\n", INSTALL16_VERSION); return 0;
        case ':':
            return usage(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            if (optopt)
                return usage(std::string("unknown option '-") + (char)optopt + "'");
            return usage(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind >= argc)
        return usage("no installer given");
    std::string path = argv[optind];
    if (!mode)
        mode = 'l';
    /* Disk images instead of an installer: the first holds it, the
     * images behind it its further disks. */
    std::vector<std::string> images;
    if (w16_looks_like_disk_image(path))
        while (optind < argc && w16_looks_like_disk_image(argv[optind]))
            images.push_back(argv[optind++]);
    else
        optind++;
    /* Behind the installer, extraction takes the names of the members to
     * extract, as unzip and tar do. */
    for (int i = optind; i < argc; i++) {
        if (mode != 'x')
            return usage(std::string("more than one installer given ('") + argv[i] +
                         "'); names of members to extract go with --extract");
        extract.members.push_back(argv[i]);
    }
    if (extract_option && mode != 'x')
        return usage("--output-dir, --raw-names, --lowercase, --include, --exclude, --overwrite, --skip-existing "
                     "and --script go with --extract");
    if (overwrite && skip_existing)
        return usage("give --overwrite or --skip-existing, not both");
    if (json && (mode == 'x' || mode == 'm'))
        return usage("--json goes with --list, --test or --check");
    if (sha256 && !json && mode != 't')
        return usage("--sha256 goes with --test, --check or --json");
    if (mode == 'm' && output.empty())
        return usage("--member needs --output FILE ('-' for standard output)");
    if (mode != 'm' && !output.empty())
        return usage("--output goes with --member");
    extract.existing = overwrite ? EXISTING_OVERWRITE : skip_existing ? EXISTING_SKIP : EXISTING_REFUSE;
    extract.progress = !extract.quiet && isatty(STDERR_FILENO);

    int page = W16_CODEPAGE_DEFAULT;
    if (codepage && *codepage) {
        std::string problem;
        page = w16_codepage_parse(codepage, problem);
        if (page < 0)
            return usage("--codepage: " + problem);
    }

    uint64_t index = 0;
    bool member_by_name = mode == 'm' && member != "script" && !parse_number(member, 0xFFFFFFFFull, index);
    if (member_by_name && member.empty())
        return usage("--member needs a record number, a member's name or \"script\"");

    KnownListing known;
    std::string error;
    if (!check.empty() && !load_known_listing(check, known, error)) {
        std::fprintf(stderr, "install16-list: %s\n", error.c_str());
        return EXIT_DAMAGED;
    }
    if (!images.empty() && !installer_on_images(images, path))
        return EXIT_DAMAGED;
    Installer in;
    if (!read_installer(path, in, error, read)) {
        std::fprintf(stderr, "install16-list: %s\n", error.c_str());
        /* The names first and the installer behind them: when what stands
         * first is no file and a name behind it is one, say which order
         * this tool takes. */
        struct stat st;
        bool first_is_none = images.empty() && stat(path.c_str(), &st) != 0;
        for (const std::string &name : extract.members)
            if (first_is_none && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                std::fprintf(stderr,
                             "install16-list: %s is a file here: the installer comes first, the names of the "
                             "members to extract behind it (install16-list -x INSTALLER [MEMBER]...)\n",
                             name.c_str());
                break;
            }
        return EXIT_DAMAGED;
    }
    if (page == W16_CODEPAGE_AUTO) {
        std::string texts = script_texts(in), source, detail;
        page = w16_codepage_guess(texts.data(), texts.size(), true, source, detail);
        w16_codepage_choose(page, source.c_str(), detail);
    } else {
        w16_codepage_choose(page, codepage && *codepage ? "setting" : "default", "");
    }
    for (std::vector<std::string> *names : {&extract.include, &extract.exclude, &extract.members})
        for (std::string &name : *names)
            if (!into_page(name, error))
                return usage(error);
    if (member_by_name && !into_page(member, error))
        return usage(error);

    TestOptions test;
    test.sha256 = sha256;
    test.known = check.empty() ? nullptr : &known;
    if (json) {
        JsonOptions o;
        o.test = mode == 't';
        o.test_options = test;
        return print_json(in, stdout, o);
    }
    if (mode == 'l')
        return print_listing(in, stdout);
    if (mode == 't')
        return test_installer(in, stdout, test);
    if (mode == 'x')
        return extract_installer(in, extract, stdout, stderr);

    if (member_by_name) {
        size_t found;
        if (!find_member(in, member, found, error)) {
            std::fprintf(stderr, "install16-list: %s\n", error.c_str());
            return EXIT_DAMAGED;
        }
        index = found;
    }
    std::vector<uint8_t> decoded;
    if (member == "script") {
        decoded = in.script;
    } else if (!member_output(in, (size_t)index, decoded, error)) {
        std::fprintf(stderr, "install16-list: record %llu: %s\n", (unsigned long long)index, error.c_str());
        return EXIT_DAMAGED;
    }
    if (!write_output(output, decoded)) {
        std::fprintf(stderr, "install16-list: %s: cannot write\n", output.c_str());
        return EXIT_DAMAGED;
    }
    return 0;
}

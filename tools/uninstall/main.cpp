/*
 * main.cpp: install16-uninstall, which undoes what installers recorded in
 * a prefix (PREFIX/install16/installs, see platform/journal).
 *
 *   install16-uninstall [--prefix DIR] --list [--json]
 *   install16-uninstall [--prefix DIR] [--dry-run] N|TITLE
 *   install16-uninstall [--prefix DIR] [--dry-run] --all
 *   install16-uninstall [--prefix DIR] --forget N
 *
 * Exit status: 0 everything asked for was undone (or had been already);
 * 1 something was kept because it changed after the installation (or
 * could not be changed back); 2 it could not start: wrong usage, no such
 * prefix or install, a record that cannot be used, an installer running
 * in the prefix. Nothing is changed in the last case.
 *
 * It never makes a prefix: one that does not exist is an error. It takes
 * the prefix's record lock exclusively while it changes anything, so that
 * no installer records at the same time.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <getopt.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install16_version.h"
#include "listing.h"
#include "platform/codepage.h"
#include "platform/journal/put_back.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/shell/shell_internal.h"
#include "undo_internal.h"

#define EXIT_UNDONE 0
#define EXIT_KEPT 1
#define EXIT_CANNOT_START 2

#define OPTION_PREFIX 256
#define OPTION_LIST 257
#define OPTION_JSON 258
#define OPTION_DRY_RUN 259
#define OPTION_ALL 260
#define OPTION_FORGET 261

static const struct option long_options[] = {
    {"prefix", required_argument, nullptr, OPTION_PREFIX},
    {"list", no_argument, nullptr, OPTION_LIST},
    {"json", no_argument, nullptr, OPTION_JSON},
    {"dry-run", no_argument, nullptr, OPTION_DRY_RUN},
    {"all", no_argument, nullptr, OPTION_ALL},
    {"forget", required_argument, nullptr, OPTION_FORGET},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

static int usage(const char *why)
{
    if (why)
        fprintf(stderr, "install16-uninstall: %s\n", why);
    fprintf(stderr, "usage: install16-uninstall [--prefix DIR] (--list [--json] | [--dry-run] N|TITLE\n"
                    "                           | [--dry-run] --all | --forget N)\n"
                    "Try 'install16-uninstall --help' for more.\n");
    return EXIT_CANNOT_START;
}

static void help()
{
    printf("Usage: install16-uninstall [OPTION]... N|TITLE\n"
           "       install16-uninstall [OPTION]... --list [--json] | --all | --forget N\n"
           "Undo what an installer recorded in install16's prefix: the files it installed,\n"
           "replaced or deleted, its INI entries and registration values, its Program\n"
           "Manager groups and items with their menu entries, the directories it made.\n"
           "Install N (as --list numbers them, or by its title) is undone newest change\n"
           "first; what changed since the installation is kept and named.\n"
           "\n"
           "      --prefix=DIR  the machine's prefix (default: W16PREFIX, else ~/.install16)\n"
           "      --list        list the recorded installs: number, date, outcome, state,\n"
           "                    files changed, title\n"
           "      --json        with --list: as JSON\n"
           "      --dry-run     say what would be done, and do nothing\n"
           "      --all         undo every install, newest first, and remove every menu\n"
           "                    entry that names this prefix\n"
           "      --forget=N    drop install N's record and undo data; its files stay\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0  everything was undone (or had been already)\n"
           "  1  something was kept because it changed after the installation\n"
           "  2  nothing was done: wrong usage, no such prefix or install, a damaged\n"
           "     record, or an installer running in the prefix\n");
}

/* The prefix as install16 finds it, without making one. */
static std::string find_prefix(const std::string &given)
{
    if (!given.empty())
        return given;
    const char *setting = getenv("W16PREFIX");
    if (setting && *setting)
        return setting;
    const char *home = getenv("HOME");
    return home && *home == '/' ? std::string(home) + "/.install16" : std::string();
}

static bool parse_number(const char *text, long &number)
{
    char *end;
    errno = 0;
    number = strtol(text, &end, 10);
    return *text >= '1' && *text <= '9' && *end == '\0' && errno == 0;
}

/* Whether a record's title is the one the user typed (UTF-8), without
 * regard to case as its page has it. */
static bool same_title(const Record &r, const std::string &title)
{
    use_codepage_of(r);
    std::string typed;
    return w16_utf8_to_cp(title.data(), title.size(), typed) && name_key(r.title) == name_key(typed);
}

/* The record an argument names, by number or by title; -1 with the reason
 * said on stderr. */
static long find_install(const std::vector<Record> &records, const char *argument)
{
    long number;
    if (parse_number(argument, number)) {
        for (size_t i = 0; i < records.size(); i++)
            if (records[i].number == number)
                return (long)i;
        fprintf(stderr, "install16-uninstall: no install %ld is recorded\n", number);
        return -1;
    }
    std::vector<size_t> installed, any;
    for (size_t i = 0; i < records.size(); i++) {
        if (!records[i].problem.empty() || !same_title(records[i], argument))
            continue;
        any.push_back(i);
        if (records[i].installed())
            installed.push_back(i);
    }
    if (installed.size() == 1)
        return (long)installed[0];
    if (installed.size() > 1) {
        fprintf(stderr, "install16-uninstall: several installs are called \"%s\":", argument);
        for (size_t i : installed)
            fprintf(stderr, " %ld", records[i].number);
        fprintf(stderr, "; name one by its number\n");
        return -1;
    }
    if (!any.empty())
        return (long)any.back();
    fprintf(stderr, "install16-uninstall: no install called \"%s\" is recorded\n", argument);
    return -1;
}

static void say_unusable(const Record &r)
{
    fprintf(stderr,
            "install16-uninstall: the record of install %ld cannot be used: %s; nothing was changed "
            "(install16-uninstall --forget %ld drops it)\n",
            r.number, r.problem.c_str(), r.number);
}

/* Refuses when a record cannot be used: what it changed is unknown, and
 * the undo of another install may depend on it (not on one that holds no
 * line at all). */
static bool records_usable(const std::vector<Record> &records)
{
    for (const Record &r : records) {
        if (r.problem.empty() || r.holds_nothing)
            continue;
        say_unusable(r);
        return false;
    }
    return true;
}

static int lock_fd = -1;

/* The prefix's record lock, exclusive; false when an installer holds it. */
static bool lock_prefix(const std::string &prefix)
{
    std::string root = prefix + "/" W16_RECORD_DIR;
    mkdir(root.c_str(), 0700);
    lock_fd = open((root + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0 || flock(lock_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    fprintf(stderr, "install16-uninstall: an installation is running in %s; try again when it has finished\n",
            prefix.c_str());
    return false;
}

/* Whether an installer records in the prefix now. */
static bool installer_running(const std::string &prefix)
{
    int fd = open((prefix + "/" W16_RECORD_LOCK).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return busy;
}

static int exit_of(const UndoCounts &counts) { return counts.changed ? EXIT_KEPT : EXIT_UNDONE; }

static int undo_one(std::vector<Record> &records, size_t index, bool dry_run)
{
    Record &r = records[index];
    if (!r.problem.empty()) {
        say_unusable(r);
        return EXIT_CANNOT_START;
    }
    use_codepage_of(r);
    if (!r.installed()) {
        printf("%s was undone on %s: nothing of it is left to undo\n", install_name(r).c_str(),
               short_time(r.undone).c_str());
        return EXIT_UNDONE;
    }
    UndoCounts counts = undo_install(records, index, dry_run);
    if (!counts.problem.empty()) {
        fprintf(stderr, "install16-uninstall: cannot undo %s: %s; nothing was changed\n", install_name(r).c_str(),
                counts.problem.c_str());
        return EXIT_CANNOT_START;
    }
    std::string kept;
    if (counts.changed)
        kept = "; " + std::to_string(counts.changed) + " changed piece" + (counts.changed == 1 ? "" : "s") + " kept";
    if (counts.shared)
        kept += "; " + std::to_string(counts.shared) + " piece" + (counts.shared == 1 ? "" : "s") +
                " kept for later installs";
    printf("%s %s%s\n", install_name(r).c_str(), dry_run ? "would be undone" : "undone", kept.c_str());
    return exit_of(counts);
}

static int undo_all(std::vector<Record> &records, const std::string &prefix, bool dry_run)
{
    int status = EXIT_UNDONE;
    for (size_t i = records.size(); i-- > 0;) {
        if (!records[i].installed() || records[i].holds_nothing)
            continue;
        int one = undo_one(records, i, dry_run);
        if (one == EXIT_CANNOT_START)
            return one;
        status = std::max(status, one);
    }
    /* The menu entries that name this prefix, wherever the records say
     * they went and where they go now. */
    std::set<std::pair<std::string, std::string>> places;
    std::string data, config;
    if (w16_desktop_dirs(data, config))
        places.insert({data, config});
    for (const Record &r : records)
        for (const GroupChange &g : r.groups)
            if (!g.desktop_data.empty())
                places.insert({g.desktop_data, g.desktop_config});
    /* The entries name the prefix where it was when they were made: also
     * where the records say it was, when nothing is there now (the prefix
     * was moved here). */
    char *absolute = realpath(prefix.c_str(), nullptr);
    std::set<std::string> names = {absolute ? absolute : prefix};
    free(absolute);
    struct stat st;
    for (const Record &r : records)
        if (!r.recorded_prefix.empty() && lstat(r.recorded_prefix.c_str(), &st) != 0)
            names.insert(r.recorded_prefix);
    for (const auto &[d, c] : places) {
        for (const std::string &name : names) {
            std::vector<std::string> removed;
            w16_desktop_remove_prefix(d, c, name, removed, dry_run);
            for (const std::string &file : removed)
                printf("%s menu file %s\n", dry_run ? "would remove" : "removed", file.c_str());
        }
    }
    return status;
}

/* The first of `mine` that changed a piece one of `theirs` changed too. */
template <class Change, class Identity>
static const Change *shared_change(const std::vector<Change> &mine, const std::vector<Change> &theirs, Identity identity)
{
    for (const Change &m : mine)
        for (const Change &t : theirs)
            if (identity(m) == identity(t))
                return &m;
    return nullptr;
}

/* A later install still on the machine that changed a piece an undone
 * install changed too: the undone one's undo kept the piece for it, and
 * that one's undo takes it back to what stood before both, which only the
 * undone one's record knows. That install (-1 for none), and the piece. */
static long needed_by_later(const std::vector<Record> &records, size_t i, std::string &piece)
{
    const Record &r = records[i];
    if (r.installed() || !r.problem.empty())
        return -1;
    for (size_t k = i + 1; k < records.size(); k++) {
        const Record &later = records[k];
        if (!later.installed() || !later.problem.empty())
            continue;
        /* Whole INI and Program Manager files are taken back line by line,
         * below; temporary files leave nothing. */
        for (const PathChange &p : r.paths)
            if (p.managed.empty() && !(p.before.type == PathState::ABSENT && p.after.type == PathState::ABSENT) &&
                path_in(later, p.path)) {
                piece = shown(p.dos);
                return (long)k;
            }
        if (const ProfileChange *c = shared_change(r.profiles, later.profiles, profile_identity)) {
            piece = shown(c->dos) + " [" + shown(c->section) + "]" + (c->whole_section ? "" : " " + shown(c->key));
            return (long)k;
        }
        if (const RegistryChange *c = shared_change(r.registry, later.registry, registry_identity)) {
            piece = "registration key " + shown(c->key);
            return (long)k;
        }
        if (const GroupChange *c = shared_change(r.groups, later.groups, group_identity)) {
            piece = "Program Manager group " + shown(c->name);
            return (long)k;
        }
    }
    return -1;
}

static int forget(std::vector<Record> &records, const char *argument)
{
    long number;
    if (!parse_number(argument, number))
        return usage("--forget takes the number of an install");
    for (size_t i = 0; i < records.size(); i++) {
        Record &r = records[i];
        if (r.number != number)
            continue;
        /* Without it, that undo would bring back what this one took away. */
        std::string piece;
        if (long later = needed_by_later(records, i, piece); later >= 0) {
            use_codepage_of(r);
            fprintf(stderr,
                    "install16-uninstall: %s cannot be forgotten yet: the undo of %s needs its record to take "
                    "%s back to what stood before both; forget it once that one is undone or forgotten\n",
                    install_name(r).c_str(), install_name(records[(size_t)later]).c_str(), piece.c_str());
            return EXIT_CANNOT_START;
        }
        std::error_code error;
        std::filesystem::remove_all(r.dir, error);
        if (error) {
            fprintf(stderr, "install16-uninstall: cannot remove %s: %s\n", r.dir.c_str(), error.message().c_str());
            return EXIT_CANNOT_START;
        }
        use_codepage_of(r);
        printf("%s forgotten: its record and undo data are gone, its files stay\n", install_name(r).c_str());
        /* The undo data that earlier undone installs kept for this one goes
         * with it. */
        records.erase(records.begin() + (long)i);
        drop_unneeded_stores(records);
        return EXIT_UNDONE;
    }
    fprintf(stderr, "install16-uninstall: no install %ld is recorded\n", number);
    return EXIT_CANNOT_START;
}

int main(int argc, char **argv)
{
    std::string given_prefix;
    const char *forget_number = nullptr;
    bool list = false, json = false, dry_run = false, all = false;
    int c;
    while ((c = getopt_long(argc, argv, "hV", long_options, nullptr)) != -1) {
        switch (c) {
        case OPTION_PREFIX: given_prefix = optarg; break;
        case OPTION_LIST: list = true; break;
        case OPTION_JSON: json = true; break;
        case OPTION_DRY_RUN: dry_run = true; break;
        case OPTION_ALL: all = true; break;
        case OPTION_FORGET: forget_number = optarg; break;
        case 'h': help(); return EXIT_UNDONE;
        case 'V': printf("install16-uninstall %s\n", INSTALL16_VERSION); return EXIT_UNDONE;
        default: return usage(nullptr);
        }
    }
    int actions = (list ? 1 : 0) + (all ? 1 : 0) + (forget_number ? 1 : 0) + (optind < argc ? 1 : 0);
    if (actions != 1 || argc - optind > 1)
        return usage(actions == 0 ? "say which install to undo, or --list, --all or --forget" : "one thing at a time");
    if (json && !list)
        return usage("--json goes with --list");
    if (dry_run && (list || forget_number))
        return usage("--dry-run goes with an install or --all");

    std::string prefix = find_prefix(given_prefix);
    struct stat st;
    if (prefix.empty() || stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "install16-uninstall: there is no prefix %s\n",
                prefix.empty() ? "(set W16PREFIX)" : prefix.c_str());
        return EXIT_CANNOT_START;
    }
    /* A directory that is not a prefix (a mistyped --prefix) is not made
     * into one. */
    if (stat((prefix + "/dosdevices").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "install16-uninstall: there is no prefix %s (it holds no dosdevices directory)\n",
                prefix.c_str());
        return EXIT_CANNOT_START;
    }
    /* The platform works in this prefix (Program Manager, INI files). */
    setenv("W16PREFIX", prefix.c_str(), 1);
    w16_kernel_reset();
    if (!w16_prefix_problem().empty()) {
        fprintf(stderr, "install16-uninstall: %s\n", w16_prefix_problem().c_str());
        return EXIT_CANNOT_START;
    }
    if (list) {
        print_listing(prefix, read_records(prefix), json, installer_running(prefix));
        return EXIT_UNDONE;
    }
    /* The records are read once the lock is held: an installer that ends
     * just before must be among them. */
    if (!lock_prefix(prefix))
        return EXIT_CANNOT_START;
    std::vector<Record> records = read_records(prefix);
    if (forget_number)
        return forget(records, forget_number);
    if (!records_usable(records))
        return EXIT_CANNOT_START;
    if (all)
        return undo_all(records, prefix, dry_run);
    long index = find_install(records, argv[optind]);
    if (index < 0)
        return EXIT_CANNOT_START;
    return undo_one(records, (size_t)index, dry_run);
}

/*
 * extract.cpp: extracting every member, with the choice of members, the
 * policy for files that exist, and the progress line.
 */
#include "extract.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>

#include "bitmap_file.h"
#include "core/script_format.h"
#include "default_run.h"
#include "extract_paths.h"
#include "extract_tree.h"
#include "listing.h"
#include "name_patterns.h"
#include "platform/codepage.h"
#include "tools/common/c_escape.h"

#define BITMAP_DIR "BITMAPS"
#define SCRIPT_FILE "SCRIPT.BIN"

bool member_output(const Installer &in, size_t index, std::vector<uint8_t> &data, std::string &error)
{
    MemberTest t;
    test_member(in, index, false, t);
    if (!t.sound) {
        error = t.error;
        return false;
    }
    if (in.parsed.records[index].opcode == OP_SHOW_BITMAP)
        return bitmap_block_to_bmp(t.decoded, data, error);
    data = std::move(t.decoded);
    return true;
}

/* Decodes the member of record `index` into the open file fd; false with
 * the message member_output gives for a member that does not decode, or the
 * host's error when the file cannot be written. */
static bool decode_to_file(const Installer &in, size_t index, int fd, uint64_t &size, std::string &error)
{
    int write_error = 0;
    int result = decode_record_member(
        in, index,
        [&](const uint8_t *bytes, size_t count) {
            if (write_bytes_to(fd, bytes, count))
                return true;
            write_error = errno ? errno : EIO;
            return false;
        },
        &size, error);
    if (result < 0)
        return false;
    if (write_error) {
        error = std::strerror(write_error);
        return false;
    }
    if (result != TOOL_DECODE_OK) {
        error = std::string(decode_result_name(result)) + " after " + std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

/* One thing to write. */
struct ExtractJob {
    size_t record = 0;                 /* whose member it holds */
    bool script = false;
    bool backup = false;               /* a backup that record made_by's install makes */
    size_t made_by = 0;
    std::string name;                  /* the DOS path as placed (or the name as written), for patterns and messages */
    std::vector<std::string> place;
    std::string refused;               /* why it cannot be placed */
    std::string left_out;              /* why a default run does not leave it there */
};

/* The progress line: drawn on stderr over itself, taken away before any
 * other line is printed and at the end. */
struct Progress {
    FILE *err;
    bool on;
    bool shown = false;

    void show(size_t done, size_t total, const std::string &name)
    {
        if (!on)
            return;
        std::string text = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + name;
        if (text.size() > 79)
            text = text.substr(0, 76) + "...";
        std::fprintf(err, "\r\033[K%s", text.c_str());
        std::fflush(err);
        shown = true;
    }
    void clear()
    {
        if (!shown)
            return;
        std::fprintf(err, "\r\033[K");
        std::fflush(err);
        shown = false;
    }
};

/* A name or pattern (text of the code page) in a message, in single quotes
 * as a shell takes it: backslashes as they are (DOS paths read as DOS
 * paths), the page's characters in UTF-8, control bytes and the bytes the
 * page leaves undefined as \xNN, so that no byte reaches the terminal
 * that it would act on. */
static std::string quoted_name(const std::string &text)
{
    std::string out = "'";
    for (unsigned char c : text) {
        if ((c >= 0x20 && c < 0x7F) || (c >= 0x80 && w16_cp_defined(c))) {
            w16_utf8_append(out, w16_cp_to_unicode(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "'";
}

/* Every record's member with its name and place, in record order, each
 * followed by the backups its install makes (with_backups). */
static std::vector<ExtractJob> member_jobs(const Installer &in, bool raw_names, bool with_backups = true)
{
    DefaultRun run;
    run_defaults(in, run, !raw_names);
    std::vector<ExtractJob> jobs;
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        const ScriptRecord &r = in.parsed.records[i];
        if (!r.has_member())
            continue;
        ExtractJob job;
        job.record = i;
        if (r.opcode == OP_SHOW_BITMAP) {
            std::string file = "BITMAP" + std::to_string(i) + ".BMP";
            job.name = BITMAP_DIR "\\" + file;
            job.place = {BITMAP_DIR, file};
        } else if (raw_names) {
            job.name = r.strings[0];
            raw_name_place(job.name, job.place, job.refused);
        } else {
            const MemberFate &fate = run.fates[i];
            job.name = fate.dos_path;
            job.place = fate.place;
            if (fate.what == FATE_REFUSED)
                job.refused = fate.why;
            else if (fate.what == FATE_SKIPPED || !fate.stands)
                job.left_out = fate.why;
        }
        jobs.push_back(job);
        for (const BackupCopy &copy : run.backups) {
            if (!with_backups || copy.made_by != i || !copy.stands)
                continue;
            ExtractJob backup;
            backup.record = copy.content;
            backup.backup = true;
            backup.made_by = i;
            backup.name = copy.dos_path;
            backup.place = copy.place;
            jobs.push_back(backup);
        }
    }
    return jobs;
}

/* What a message about a name that chooses nothing adds: how members are
 * named, with the first file for an example (a bitmap's name only when
 * the installer holds nothing else, as files are what is looked for). */
static std::string naming_hint(const Installer &in, const std::vector<ExtractJob> &all, bool raw_names)
{
    if (all.empty())
        return " (the installer has no members)";
    const ExtractJob *example = &all[0];
    for (const ExtractJob &job : all)
        if (in.parsed.records[job.record].opcode != OP_SHOW_BITMAP) {
            example = &job;
            break;
        }
    return std::string(" (members are named by ") +
           (raw_names ? "their destination as written" : "their DOS path as a default run places it") + ", such as " +
           quoted_name(example->name) + ")";
}

/* One pattern of the command line and whether it chose anything. */
struct Choice {
    std::string pattern;
    std::string given_as;    /* how messages name it: "-I 'X'", "'X'" */
    bool include;
    bool matched = false;
};

static std::vector<Choice> choices_of(const ExtractOptions &o)
{
    std::vector<Choice> choices;
    for (const std::string &p : o.include)
        choices.push_back({p, "-I " + quoted_name(p), true});
    for (const std::string &p : o.members)
        choices.push_back({p, quoted_name(p), true});
    for (const std::string &p : o.exclude)
        choices.push_back({p, "-X " + quoted_name(p), false});
    return choices;
}

/* The members the patterns choose (all when no -I or name is given, less
 * what -X leaves out), each pattern marked when it matches any member. */
static std::vector<ExtractJob> plan_jobs(const Installer &in, const ExtractOptions &o, std::vector<Choice> &choices,
                                         std::string &hint)
{
    bool any_include = false;
    for (const Choice &c : choices)
        any_include = any_include || c.include;
    std::vector<ExtractJob> all = member_jobs(in, o.raw_names), jobs;
    hint = naming_hint(in, all, o.raw_names);
    for (ExtractJob &job : all) {
        bool in = !any_include, out = false;
        for (Choice &c : choices) {
            if (!pattern_matches(c.pattern, job.name))
                continue;
            c.matched = true;
            (c.include ? in : out) = true;
        }
        if (!in || out)
            continue;
        if (job.refused.empty() && o.lowercase)
            lowercase_place(job.place);
        jobs.push_back(job);
    }
    if (o.script) {
        ExtractJob job;
        job.script = true;
        job.name = SCRIPT_FILE;
        job.place = {SCRIPT_FILE};
        if (o.lowercase)
            lowercase_place(job.place);
        jobs.push_back(job);
    }
    return jobs;
}

bool find_member(const Installer &in, const std::string &name, size_t &index, std::string &error)
{
    std::vector<ExtractJob> found;
    std::vector<ExtractJob> all = member_jobs(in, false, false);
    for (const ExtractJob &job : all)
        if (pattern_matches(name, job.name))
            found.push_back(job);
    if (found.size() == 1) {
        index = found[0].record;
        return true;
    }
    if (found.empty()) {
        error = quoted_name(name) + " names no member" + naming_hint(in, all, false);
        return false;
    }
    error = quoted_name(name) + " names " + std::to_string(found.size()) + " members:";
    for (size_t i = 0; i < found.size() && i < 5; i++)
        error += std::string(i ? "," : "") + " record " + std::to_string(found[i].record) + " " +
                 quoted_name(found[i].name);
    error += std::string(found.size() > 5 ? ", ..." : "") + "; give its whole DOS path or its record number";
    return false;
}

/* The same file for the tree's case-insensitive lookup. */
static std::string folded(const std::vector<std::string> &place)
{
    std::string text = place_text(place), key;
    w16_cp_name_key(text.data(), text.size(), key);
    return key;
}

int extract_installer(const Installer &in, const ExtractOptions &o, FILE *out, FILE *err)
{
    OutputTree tree;
    std::string error;
    if (!open_output_tree(o.dir, tree, error)) {
        std::fprintf(err, "install16-list: cannot extract: %s\n", error.c_str());
        return 1;
    }
    std::vector<Choice> choices = choices_of(o);
    std::string hint;
    std::vector<ExtractJob> jobs = plan_jobs(in, o, choices, hint);
    Progress progress{err, o.progress};
    std::set<std::string> written_now;
    size_t written = 0, skipped = 0, failed = 0;
    auto line = [&](FILE *f, const std::string &text) {
        progress.clear();
        std::fprintf(f, "%s\n", text.c_str());
        std::fflush(f);
    };
    auto fail = [&](const ExtractJob &job, const std::string &why) {
        std::string what = job.script ? std::string("the script") :
                                        "record " + std::to_string(job.record) + " " + c_quote_text(job.name);
        line(err, "install16-list: " + what + ": " + why);
        failed++;
    };

    for (size_t k = 0; k < jobs.size(); k++) {
        const ExtractJob &job = jobs[k];
        progress.show(k + 1, jobs.size(), c_escape_text(job.refused.empty() ? place_text(job.place) : job.name));
        if (!job.refused.empty()) {
            fail(job, "refused: " + job.refused);
            continue;
        }
        if (!job.left_out.empty()) {
            if (!o.quiet)
                line(out, "  skipped  " + c_escape(place_text(job.place)) + " (record " + std::to_string(job.record) +
                              ": " + job.left_out + ")");
            skipped++;
            continue;
        }
        std::vector<uint8_t> data;
        const ScriptRecord *r = job.script ? nullptr : &in.parsed.records[job.record];
        /* A file's member is decoded straight into a file without a name,
         * which gets its place once it is whole; the script, a bitmap (made
         * into a .BMP file) and a file where the host has no unnamed files
         * go through memory. */
        int unnamed = job.script || r->opcode != OP_FILE_COPY ? -1 : open_unnamed_file(tree);
        uint64_t size = 0;
        if (unnamed >= 0) {
            if (!decode_to_file(in, job.record, unnamed, size, error)) {
                close(unnamed);
                fail(job, "not written: " + error);
                continue;
            }
        } else if (job.script) {
            data = in.script;
        } else if (!member_output(in, job.record, data, error)) {
            fail(job, "not written: " + error);
            continue;
        }
        if (unnamed < 0)
            size = data.size();
        bool replace = o.existing == EXISTING_OVERWRITE;
        std::string key = folded(job.place);
        if (written_now.count(key)) {
            if (r && (r->flags() & COPY_IF_ABSENT) && r->opcode == OP_FILE_COPY) {
                if (!o.quiet)
                    line(out, "  kept     " + c_escape_text(place_text(job.place)) +
                         " (COPY_IF_ABSENT, written by an earlier record)");
                skipped++;
                continue;
            }
            replace = true;
        }
        int64_t stamp = r && r->opcode == OP_FILE_COPY ? dos_stamp_seconds(r->u16(FC_FILE_DATE), r->u16(FC_FILE_TIME))
                                                       : -1;
        std::vector<std::string> placed;
        std::string why;
        int result = unnamed >= 0 ? place_unnamed_file(tree, job.place, unnamed, replace, stamp, placed, why)
                                  : write_tree_file(tree, job.place, data, replace, stamp, placed, why);
        if (unnamed >= 0)
            close(unnamed);
        if (result == TREE_WRITTEN) {
            written_now.insert(key);
            written++;
            if (!o.quiet)
                line(out, "  written  " + c_escape_host(place_text(placed)) + " (" + std::to_string(size) + " bytes" +
                              (job.backup ? "; record " + std::to_string(job.made_by) + " backs up record " +
                                                std::to_string(job.record) + "'s file here"
                                          : std::string()) +
                              ")");
        } else if (result == TREE_EXISTS && o.existing == EXISTING_SKIP) {
            skipped++;
            if (!o.quiet)
                line(out, "  skipped  " + c_escape_host(place_text(placed)) + " (exists)");
        } else if (result == TREE_EXISTS) {
            fail(job, "not written: " + why + " (--overwrite replaces it, --skip-existing keeps it)");
        } else {
            fail(job, (result == TREE_REFUSED ? "refused: " : "not written: ") + why);
        }
    }
    progress.clear();
    close_output_tree(tree);
    /* A run carries out the records in front of the damage and stops
     * there: their members are written, and the damage fails the whole. */
    if (!in.script_complete) {
        std::fprintf(err, "install16-list: the script is damaged: %s (nothing behind it is extracted)\n",
                     in.script_error.c_str());
        failed++;
    }
    /* A pattern that chooses nothing is most likely mistyped; say so rather
     * than report an extraction of nothing as a success. */
    bool unmatched = false;
    for (const Choice &c : choices)
        if (!c.matched) {
            std::fprintf(err, "install16-list: %s matches no member%s\n", c.given_as.c_str(), hint.c_str());
            unmatched = true;
        }
    std::fprintf(out, "%zu file%s written, %zu skipped, %zu failed, in %s\n", written, written == 1 ? "" : "s",
                 skipped, failed, o.dir.c_str());
    return failed || unmatched ? 1 : 0;
}

/*
 * extract.cpp: extracting every member, with the choice of members, the
 * policy for files that exist, and the progress line.
 */
#include "extract.h"

#include <set>

#include "bitmap_file.h"
#include "core/script_format.h"
#include "default_run.h"
#include "extract_paths.h"
#include "extract_tree.h"
#include "listing.h"
#include "name_patterns.h"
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

/* The DOS path of a place worked out from one: "C:\A\B" for C/A/B, with
 * "." and ".." resolved and trailing dots and blanks gone. */
static std::string placed_dos_path(const std::vector<std::string> &place)
{
    std::string path = place[0] + ":";
    for (size_t i = 1; i < place.size(); i++)
        path += "\\" + place[i];
    return path;
}

/* One thing to write. */
struct ExtractJob {
    size_t record = 0;
    bool script = false;
    std::string name;                  /* the DOS path as placed (or the name as written), for patterns and messages */
    std::vector<std::string> place;
    std::string refused;               /* why it cannot be placed */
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

static std::vector<ExtractJob> plan_jobs(const Installer &in, const ExtractOptions &o)
{
    DefaultRun run;
    run_defaults(in, run);
    std::vector<ExtractJob> jobs;
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        const ScriptRecord &r = in.parsed.records[i];
        if (!r.has_member())
            continue;
        ExtractJob job;
        job.record = i;
        bool placed;
        if (r.opcode == OP_SHOW_BITMAP) {
            std::string file = "BITMAP" + std::to_string(i) + ".BMP";
            job.name = BITMAP_DIR "\\" + file;
            job.place = {BITMAP_DIR, file};
            placed = true;
        } else if (o.raw_names) {
            job.name = r.strings[0];
            placed = raw_name_place(job.name, job.place, job.refused);
        } else {
            job.name = run.destinations[i];
            placed = run.whole[i] ? dos_path_place(job.name, run.program_dir, job.place, job.refused) : false;
            if (!run.whole[i])
                job.refused = "the destination, macros expanded, is longer than the 255 bytes the installer takes";
            if (placed)
                job.name = placed_dos_path(job.place);
        }
        if (!path_selected(o.include, o.exclude, job.name))
            continue;
        if (placed && o.lowercase)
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

/* The same file for the tree's case-insensitive lookup. */
static std::string folded(const std::vector<std::string> &place)
{
    std::string key = place_text(place);
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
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
    std::vector<ExtractJob> jobs = plan_jobs(in, o);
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
                                        "record " + std::to_string(job.record) + " " + c_quote(job.name);
        line(err, "install16-list: " + what + ": " + why);
        failed++;
    };

    for (size_t k = 0; k < jobs.size(); k++) {
        const ExtractJob &job = jobs[k];
        progress.show(k + 1, jobs.size(), c_escape(job.refused.empty() ? place_text(job.place) : job.name));
        if (!job.refused.empty()) {
            fail(job, "refused: " + job.refused);
            continue;
        }
        std::vector<uint8_t> data;
        const ScriptRecord *r = job.script ? nullptr : &in.parsed.records[job.record];
        if (job.script) {
            data = in.script;
        } else if (!member_output(in, job.record, data, error)) {
            fail(job, "not written: " + error);
            continue;
        }
        bool replace = o.existing == EXISTING_OVERWRITE;
        std::string key = folded(job.place);
        if (written_now.count(key)) {
            if (r && (r->flags() & COPY_IF_ABSENT) && r->opcode == OP_FILE_COPY) {
                if (!o.quiet)
                    line(out, "  kept     " + c_escape(place_text(job.place)) +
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
        int result = write_tree_file(tree, job.place, data, replace, stamp, placed, why);
        if (result == TREE_WRITTEN) {
            written_now.insert(key);
            written++;
            if (!o.quiet)
                line(out, "  written  " + c_escape(place_text(placed)) + " (" + std::to_string(data.size()) + " bytes)");
        } else if (result == TREE_EXISTS && o.existing == EXISTING_SKIP) {
            skipped++;
            if (!o.quiet)
                line(out, "  skipped  " + c_escape(place_text(placed)) + " (exists)");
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
    std::fprintf(out, "%zu file%s written, %zu skipped, %zu failed, in %s\n", written, written == 1 ? "" : "s",
                 skipped, failed, o.dir.c_str());
    return failed ? 1 : 0;
}

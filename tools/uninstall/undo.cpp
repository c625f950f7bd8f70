/*
 * undo.cpp: the undo of one install (undo.h): its steps in order, newest
 * change first, the record's own lines, and the undo stores that are no
 * longer needed.
 *
 * Before anything is changed every undo store the install's paths may take
 * content from is checked; a store that is missing or cut short stops the
 * undo with nothing changed. The record then gets an "undo" line, each
 * piece is taken back (or kept, and named), the files of the machine's
 * formats that the settings steps rewrote are tidied (byte for byte as
 * they were, once they mean the same again), the directories that waited
 * for that go when they are empty, and an "undone" line ends the undo.
 * An undo stopped half way is simply run again: pieces that are back as
 * they were already are passed over.
 */
#include "undo_internal.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <unistd.h>

#include "install16_version.h"
#include "platform/codepage.h"
#include "platform/kernel/kernel_internal.h"

std::string shown(const std::string &ansi) { return w16_cp_to_utf8(ansi); }

void use_codepage_of(const Record &record)
{
    if (w16_codepage() != record.codepage)
        w16_codepage_choose(record.codepage, "record", "");
}

std::string name_key(const std::string &text)
{
    std::string key;
    w16_cp_name_key(text.data(), text.size(), key);
    return key;
}

std::string install_name(const Record &record)
{
    std::string name = "install " + std::to_string(record.number);
    return record.title.empty() ? name : name + " (" + shown(record.title) + ")";
}

void UndoRun::tell(const char *done, const char *would, const std::string &what, const std::string &why)
{
    printf("%s %s%s%s\n", dry_run ? would : done, what.c_str(), why.empty() ? "" : ": ", why.c_str());
    fflush(stdout);
    static uint64_t steps;
    w16_fault_undo_step(++steps);
}

void UndoRun::keep_shared(const std::string &what, size_t later)
{
    tell("kept", "would keep", what, install_name(records[later]) + " changed it too");
    counts.shared++;
}

void UndoRun::keep_changed(const std::string &what, const std::string &why)
{
    tell("kept", "would keep", what, why);
    counts.changed++;
}

namespace {

enum StepKind { STEP_PATH, STEP_PROFILE, STEP_REGISTRY, STEP_GROUP };

struct Step {
    long n;             /* the line of the install's last change of the piece */
    StepKind kind;
    size_t index;       /* into the record's list of that kind */
};

/* One step per piece, at its last change: the install's changes of one INI
 * key, registration key or group count as one. */
template <class Change, class Identity>
void add_steps(std::vector<Step> &steps, const std::vector<Change> &changes, StepKind kind, Identity identity)
{
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < changes.size(); i++)
        last[identity(changes[i])] = i;
    for (const auto &[id, i] : last)
        steps.push_back({changes[i].n, kind, i});
}

bool append_mark(Record &record, const char *kind, const UndoCounts *counts)
{
    W16RecordLine line;
    line.word("kind", kind);
    line.text("time", w16_record_time(time(nullptr)));
    if (counts) {
        line.number("undone", counts->done);
        line.number("kept_shared", counts->shared);
        line.number("kept_changed", counts->changed);
    } else {
        line.text("by", "install16-uninstall " INSTALL16_VERSION);
    }
    return append_record_line(record, line);
}

} // namespace

UndoCounts undo_install(std::vector<Record> &records, size_t index, bool dry_run)
{
    UndoRun run(records, index, dry_run);
    Record &x = run.record();
    use_codepage_of(x);
    std::string problem;
    if (!check_stores(run, problem)) {
        run.counts.problem = problem;
        return run.counts;
    }
    if (!dry_run && !append_mark(x, "undo", nullptr)) {
        run.counts.problem = "its record " + x.dir + " cannot be written";
        return run.counts;
    }

    std::vector<Step> steps;
    for (size_t i = 0; i < x.paths.size(); i++)
        if (x.paths[i].managed.empty())
            steps.push_back({x.paths[i].n, STEP_PATH, i});
    add_steps(steps, x.profiles, STEP_PROFILE, profile_identity);
    add_steps(steps, x.registry, STEP_REGISTRY, registry_identity);
    add_steps(steps, x.groups, STEP_GROUP, group_identity);
    std::sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.n > b.n; });
    for (const Step &s : steps) {
        switch (s.kind) {
        case STEP_PATH: undo_path(run, x.paths[s.index], false); break;
        case STEP_PROFILE: undo_profile_key(run, x.profiles[s.index]); break;
        case STEP_REGISTRY: undo_registry_key(run, x.registry[s.index]); break;
        case STEP_GROUP: undo_group(run, x.groups[s.index]); break;
        }
    }

    if (!dry_run) {
        std::map<std::string, std::string> machine_files;   /* path -> format */
        for (const Record &r : records)
            for (const PathChange &p : r.paths)
                if (!p.managed.empty() && (&r == &x || run.rewritten.count(name_key(p.dos))))
                    machine_files.emplace(p.path, p.managed);
        for (const auto &[path, managed] : machine_files)
            tidy_machine_file(run, path, managed);
    }
    std::vector<const PathChange *> waiting;
    waiting.swap(run.waiting);
    for (const PathChange *p : waiting)
        undo_path(run, *p, true);
    remove_left_directories(run);

    if (!dry_run) {
        if (!append_mark(x, "undone", &run.counts))
            fprintf(stderr, "install16-uninstall: its record %s cannot be written: the undo is not marked done\n",
                    x.dir.c_str());
        else
            x.undone = w16_record_time(time(nullptr));
        drop_unneeded_stores(records);
    }
    return run.counts;
}

/* The later install still on the machine whose undo may need what
 * records[i] (undone) keeps of path p; -1 for none. */
static long store_needed_by(const std::vector<Record> &records, size_t i, const PathChange &p)
{
    /* Needed while a later install on the machine touched the path;
     * PROGMAN.INI also while a later one changed a group, whose undo may
     * leave the list as it was. */
    for (size_t k = i + 1; k < records.size(); k++)
        if (records[k].installed() &&
            (path_in(records[k], p.path) || (p.managed == W16_MANAGED_PROGMAN && !records[k].groups.empty())))
            return (long)k;
    return -1;
}

void drop_unneeded_stores(std::vector<Record> &records)
{
    for (size_t i = 0; i < records.size(); i++) {
        Record &r = records[i];
        if (r.installed() || !r.problem.empty())
            continue;
        for (const PathChange &p : r.paths)
            if ((p.kept == "link" || p.kept == "copy") && store_needed_by(records, i, p) < 0)
                unlink(store_path(r, p).c_str());
        rmdir((r.dir + "/" W16_RECORD_UNDO).c_str());
    }
}

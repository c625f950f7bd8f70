/*
 * listing.cpp: the recorded installs of a prefix, one per line or as one
 * JSON document: number, when it ran, how it ended, whether it is still
 * on the machine, how many files it changed, its title.
 */
#include "listing.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "undo_internal.h"

namespace {

/* How the run ended: its end line's outcome, else whether it is still
 * going. */
std::string outcome_of(const Record &r, bool running)
{
    // This test comes first: reading stops at the first bad line, so an outcome found in such a
    // record may be only part of the story.
    if (!r.problem.empty())
        return "unknown";
    if (!r.outcome.empty())
        return r.outcome;
    return running ? "running" : "interrupted";
}

std::string state_of(const Record &r)
{
    if (!r.problem.empty())
        return "damaged";
    return r.installed() ? "installed" : "undone";
}

} // namespace

std::string short_time(const std::string &t)
{
    // Guards the substr calls below, which would throw on an empty or very short time. For
    // "2024-05-01T10:35:07" characters 0 to 9 and 11 to 15 are kept, giving "2024-05-01 10:35".
    if (t.size() < 16)
        return t;
    return t.substr(0, 10) + " " + t.substr(11, 5);
}

void print_listing(const std::string &prefix, const std::vector<Record> &records, bool json, bool running)
{
    if (json) {
        // ordered_json keeps the members in the order they are set here; plain json would sort
        // them by name.
        nlohmann::ordered_json doc;
        doc["listing"] = "install16-uninstall installs";
        doc["version"] = 1;
        doc["prefix"] = prefix;
        // Set before the loop, so that a prefix without records gives an empty list instead of no
        // member.
        doc["installs"] = nlohmann::ordered_json::array();
        for (const Record &r : records) {
            // Records can carry different code pages, so this one's is selected before shown()
            // converts its texts.
            use_codepage_of(r);
            nlohmann::ordered_json item;
            item["number"] = r.number;
            item["title"] = shown(r.title);
            item["started"] = r.started.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.started);
            item["installer"] =
                r.installer.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(shown(r.installer));
            item["outcome"] = outcome_of(r, running);
            item["state"] = state_of(r);
            item["undone"] = r.undone.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.undone);
            // A damaged record gets 0 rather than a count taken from the lines read before the
            // fault.
            item["files"] = r.problem.empty() ? r.files_changed() : 0;
            item["problem"] = r.problem.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.problem);
            doc["installs"].push_back(item);
        }
        printf("%s\n", doc.dump(2).c_str());
        return;
    }
    if (records.empty()) {
        printf("No installs are recorded in %s.\n", prefix.c_str());
        return;
    }
    printf("%4s  %-16s  %-11s  %-9s  %5s  %s\n", "#", "date", "outcome", "state", "files", "title");
    for (const Record &r : records) {
        use_codepage_of(r);
        printf("%4ld  %-16s  %-11s  %-9s  %5d  %s\n", r.number, short_time(r.started).c_str(),
               outcome_of(r, running).c_str(), state_of(r).c_str(), r.problem.empty() ? r.files_changed() : 0,
               shown(r.title).c_str());
    }
    // A second pass on stderr, so that the table on stdout stays whole; the JSON form carries the
    // same text in "problem".
    for (const Record &r : records)
        if (!r.problem.empty())
            fprintf(stderr, "install16-uninstall: the record of install %ld cannot be used: %s\n", r.number,
                    r.problem.c_str());
}

/*
 * undo_settings.cpp: taking back an install's INI keys, registration keys
 * and Program Manager groups, through the platform that wrote them
 * (platform/journal/put_back.h).
 *
 * An INI key or registration key goes back to its old line (or goes) only
 * when it still holds the line the install wrote last. A group loses the
 * items the install added and gets back those it removed, through the
 * Program Manager service, which rewrites the group's menu entries or
 * removes them: the menu entries are mirrored as they were when the group
 * was changed (the record says where they went).
 */
#include "undo_internal.h"

#include <cstdlib>

#include "platform/journal/put_back.h"

namespace {

const char *verb_would(const std::string &verb)
{
    return verb == "removed" ? "would remove" : verb == "put back" ? "would put back" : "would make again";
}

/* The answer of a put-back for the piece `what`. */
void tell_result(UndoRun &run, int result, const std::string &what, bool target_present, const std::string &file)
{
    switch (result) {
    case W16_PUT_BACK_DONE:
        run.tell(target_present ? "put back" : "removed", target_present ? "would put back" : "would remove", what);
        run.counts.done++;
        run.rewritten.insert(name_key(file));
        break;
    case W16_PUT_BACK_CHANGED: run.keep_changed(what, "it changed after the installation"); break;
    case W16_PUT_BACK_FAILED: run.keep_changed(what, "its file cannot be read or written"); break;
    default: break;
    }
}

template <class Change, class Identity>
const Change *first_with(const std::vector<Change> &changes, const std::string &id, Identity identity)
{
    for (const Change &c : changes)
        if (identity(c) == id)
            return &c;
    return nullptr;
}

} // namespace

std::string profile_identity(const ProfileChange &c)
{
    return c.path + "\n" + name_key(c.section) + "\n" + (c.whole_section ? std::string("\1") : name_key(c.key));
}

std::string registry_identity(const RegistryChange &c) { return c.path + "\n" + name_key(c.key); }

std::string group_identity(const GroupChange &c) { return name_key(c.file); }

void undo_profile_key(UndoRun &run, const ProfileChange &last)
{
    std::string id = profile_identity(last);
    auto has = [&id](const Record &r) { return first_with(r.profiles, id, profile_identity) != nullptr; };
    std::string what = shown(last.dos) + " [" + shown(last.section) + "]" + (last.whole_section ? "" : " " + shown(last.key));
    long later = run.chain.later_present(has);
    if (later >= 0) {
        run.keep_shared(what, (size_t)later);
        return;
    }
    const ProfileChange &origin = *first_with(run.records[run.chain.first_of_run(has)].profiles, id, profile_identity);
    std::string host = run.record().host_path(last.path);
    if (last.whole_section) {
        int result = w16_profile_put_back_section(host, last.section, origin.old_section, origin.old_section_index,
                                                  run.dry_run);
        tell_result(run, result, what, true, last.dos);
        return;
    }
    int result = w16_profile_put_back(host, last.section, last.key, last.new_line, origin.old_line, origin.old_index,
                                      run.dry_run);
    tell_result(run, result, what, origin.old_line.present, last.dos);
}

void undo_registry_key(UndoRun &run, const RegistryChange &last)
{
    std::string id = registry_identity(last);
    auto has = [&id](const Record &r) { return first_with(r.registry, id, registry_identity) != nullptr; };
    std::string what = "registration key " + shown(last.key);
    long later = run.chain.later_present(has);
    if (later >= 0) {
        run.keep_shared(what, (size_t)later);
        return;
    }
    const RegistryChange &origin = *first_with(run.records[run.chain.first_of_run(has)].registry, id, registry_identity);
    int result = w16_registry_put_back(run.record().host_path(last.path), last.key, last.new_line, origin.old_line,
                                       run.dry_run);
    tell_result(run, result, what, origin.old_line.present, last.dos);
}

void undo_group(UndoRun &run, const GroupChange &last)
{
    std::string id = group_identity(last);
    auto has = [&id](const Record &r) { return first_with(r.groups, id, group_identity) != nullptr; };
    const GroupChange &origin = *first_with(run.records[run.chain.first_of_run(has)].groups, id, group_identity);
    W16GroupPutBack group;
    group.file = last.file;
    group.name = origin.name;
    group.target_exists = !origin.created;
    group.target = origin.before;
    group.expected_exists = !last.deleted;
    group.expected = last.after;
    /* The menu entries go where they went when the group was changed. */
    if (!last.desktop_data.empty()) {
        setenv("W16_DESKTOP_ENTRIES", "1", 1);
        setenv("XDG_DATA_HOME", last.desktop_data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", last.desktop_config.c_str(), 1);
    } else {
        unsetenv("W16_DESKTOP_ENTRIES");
    }
    std::vector<std::pair<std::string, std::string>> done;
    int result = w16_progman_put_back(group, done, run.dry_run);
    for (const auto &[verb, what] : done) {
        run.tell(verb.c_str(), verb_would(verb), "Program Manager " + shown(what));
        run.counts.done++;
    }
    std::string what = "Program Manager group " + shown(origin.name);
    if (result == W16_PUT_BACK_DONE) {
        run.rewritten.insert(name_key(last.file));
        run.rewritten.insert(name_key("C:\\WINDOWS\\PROGMAN.INI"));
    } else if (result == W16_PUT_BACK_CHANGED) {
        long later = run.chain.later_present(has);
        if (!done.empty())
            run.rewritten.insert(name_key(last.file));
        if (later >= 0)
            run.keep_shared(what, (size_t)later);
        else
            run.keep_changed(what, "it holds items the installation did not add");
    } else if (result == W16_PUT_BACK_FAILED) {
        run.keep_changed(what, "Program Manager's files cannot be read or written");
    }
}

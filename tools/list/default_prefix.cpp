/*
 * default_prefix.cpp: the picture of a new prefix's files that a default
 * run changes.
 */
#include "default_prefix.h"

#include "extract_paths.h"
#include "platform/codepage.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"

#define DIRECTORY_SIZE 260   /* what GetWindowsDirectory and GetSystemDirectory fill at most */

/* The first `count` names of a place as one key, folded as the code page
 * folds its letters, as the installer matches names. */
static std::string key_of(const std::vector<std::string> &place, size_t count)
{
    std::string text, key;
    for (size_t i = 0; i < count && i < place.size(); i++)
        text += (i ? "/" : "") + place[i];
    w16_cp_name_key(text.data(), text.size(), key);
    return key;
}

/* Adds the directories of a DOS path that are there already (whatever
 * their names: the installer's own may hold any). */
static void add_directories(DefaultPrefix &prefix, const std::string &dos_dir, const std::string &current_dir)
{
    std::vector<std::string> place;
    std::string ignored;
    if (!dos_path_components(dos_dir, current_dir, place, ignored))
        return;
    for (size_t n = 2; n <= place.size(); n++) {
        PrefixEntry &entry = prefix.entries[key_of(place, n)];
        if (entry.name.empty()) {
            entry.directory = true;
            entry.name = place[n - 1];
        }
    }
}

void new_default_prefix(DefaultPrefix &prefix, const std::string &program_dir)
{
    prefix.entries.clear();
    char windows[DIRECTORY_SIZE], system[DIRECTORY_SIZE];
    GetWindowsDirectory(windows, sizeof windows);
    GetSystemDirectory(system, sizeof system);
    add_directories(prefix, windows, program_dir);
    add_directories(prefix, system, program_dir);
    add_directories(prefix, std::string(windows) + "\\TEMP", program_dir);   /* where GetTempFileName puts files */
    add_directories(prefix, program_dir, program_dir);
    std::vector<std::string> place;
    std::string ignored;
    for (size_t i = 0; const char *name = w16_standin_name(i); i++) {
        if (!dos_path_components(std::string(windows) + "\\" + name, program_dir, place, ignored))
            continue;
        long replaced;
        prefix_put_file(prefix, place, OWNER_PREFIX, OWNER_PREFIX, false, replaced);
    }
}

const PrefixEntry *prefix_entry(const DefaultPrefix &prefix, const std::vector<std::string> &place)
{
    if (place.size() < 2)
        return nullptr;
    auto it = prefix.entries.find(key_of(place, place.size()));
    return it == prefix.entries.end() ? nullptr : &it->second;
}

bool prefix_parent_is_directory(const DefaultPrefix &prefix, const std::vector<std::string> &place)
{
    if (place.size() <= 2)
        return !place.empty();   /* a drive's root */
    auto it = prefix.entries.find(key_of(place, place.size() - 1));
    return it != prefix.entries.end() && it->second.directory;
}

std::vector<std::string> prefix_spelling(const DefaultPrefix &prefix, const std::vector<std::string> &place)
{
    std::vector<std::string> spelt = place;
    for (size_t n = 2; n <= place.size(); n++) {
        auto it = prefix.entries.find(key_of(place, n));
        if (it == prefix.entries.end())
            break;
        spelt[n - 1] = it->second.name;
    }
    return spelt;
}

bool prefix_make_directory(DefaultPrefix &prefix, const std::vector<std::string> &place)
{
    if (place.size() < 2 || !prefix_parent_is_directory(prefix, place) || prefix_entry(prefix, place))
        return false;
    std::string ignored;
    if (!names_creatable(place, place.size() - 1, ignored))
        return false;
    PrefixEntry entry;
    entry.directory = true;
    entry.name = place.back();
    prefix.entries[key_of(place, place.size())] = entry;
    return true;
}

void prefix_make_path_dirs(DefaultPrefix &prefix, const std::vector<std::string> &place)
{
    for (size_t n = 2; n < place.size(); n++)
        prefix_make_directory(prefix, std::vector<std::string>(place.begin(), place.begin() + (long)n));
}

bool prefix_put_file(DefaultPrefix &prefix, const std::vector<std::string> &place, long owner, long content,
                     bool keep_name, long &replaced_owner)
{
    PrefixEntry &entry = prefix.entries[key_of(place, place.size())];
    bool replaced = !entry.name.empty() && !entry.directory;
    replaced_owner = replaced ? entry.owner : OWNER_PREFIX;
    if (!replaced || !keep_name)
        entry.name = place.back();
    entry.directory = false;
    entry.owner = owner;
    entry.content = content;
    return replaced;
}

bool prefix_remove_file(DefaultPrefix &prefix, const std::vector<std::string> &place, long &owner)
{
    auto it = prefix.entries.find(key_of(place, place.size()));
    if (place.size() < 2 || it == prefix.entries.end() || it->second.directory)
        return false;
    owner = it->second.owner;
    prefix.entries.erase(it);
    return true;
}

/*
 * default_run.cpp: the macro table of a run that takes every default, the
 * destinations it gives the file records, and what those records do to a
 * new prefix's files.
 */
#include "default_run.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "actions/file_install.h"
#include "actions/macros.h"
#include "core/installer_state.h"
#include "core/script_format.h"
#include "default_prefix.h"
#include "extract_paths.h"
#include "platform/ver/version_internal.h"
#include "tools/common/c_escape.h"
#include "tools/common/member_decoder.h"

#define PROMPT_ANSWER_MAX 127   /* the prompt dialog's edit field holds no more */
#define FULL_PATH_SIZE 1024     /* a destination's full DOS path: the installer's directory and 255 bytes */

/* The table that expand_macros reads, filled here instead of by start-up. */
static char default_names[MACRO_SLOTS][MACRO_NAME_SIZE];
// The follower reads rows of this table directly (the Windows directory, the backup directory), so
// they must hold for the whole of run_defaults. A second run writes over them; what outlives a run
// is the copies in DefaultRun.
static char default_values[MACRO_SLOTS][MACRO_VALUE_SIZE];

// Cuts what does not fit and still ends it with a zero: "ABCDE" into 4 bytes gives "ABC". The size
// must be at least 1, as size - 1 would wrap around at 0.
static void copy_cut(char *dest, const std::string &src, size_t size)
{
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(dest, src.data(), n);
    dest[n] = 0;
}

/* Adds a macro; returns its slot, or -1 when the table is full (a full
 * table stores nothing more, as in a run). */
static int add_macro(const std::string &name, const std::string &value)
{
    if (macro_count >= MACRO_SLOTS)
        return -1;
    copy_cut(default_names[macro_count], name, MACRO_NAME_SIZE);
    copy_cut(default_values[macro_count], value, MACRO_VALUE_SIZE);
    return macro_count++;
}

/* The program file's directory as a DOS path on drive Z:, which maps to the
 * host's root; the root itself is the bare drive. */
static std::string program_dir_of(const std::string &path)
{
    char full[PATH_MAX];
    std::string host = realpath(path.c_str(), full) ? full : path;
    size_t slash = host.find_last_of('/');
    host = slash == std::string::npos ? std::string() : host.substr(0, slash);
    std::string dos = "Z:";
    for (char c : host)
        dos += c == '/' ? '\\' : c;
    return dos;
}

/* A directory answer loses its trailing blanks and then one backslash. */
static void trim_directory(std::string &answer)
{
    while (!answer.empty() && answer.back() == ' ')
        answer.pop_back();
    if (!answer.empty() && answer.back() == '\\')
        answer.pop_back();
}

/* A place for a message, as extraction prints places: C/WINDOWS/X.DLL. */
static std::string shown(const std::vector<std::string> &place) { return c_escape(place_text(place)); }

/* The version check's refusals by name. */
static std::string refusal_names(DWORD bits)
{
    static const struct {
        DWORD bit;
        const char *name;
    } names[] = {{VIF_SRCOLD, "VIF_SRCOLD: an older version"},
                 {VIF_DIFFLANG, "VIF_DIFFLANG: another language"},
                 {VIF_DIFFCODEPG, "VIF_DIFFCODEPG: another code page"},
                 {VIF_DIFFTYPE, "VIF_DIFFTYPE: another kind of file"}};
    std::string text;
    for (const auto &n : names)
        if (bits & n.bit)
            text += (text.empty() ? "" : ", ") + std::string(n.name);
    // Refusal bits outside the table have no name here, so a value made up of those alone falls
    // back to the general VIF_MISMATCH and the message is not left empty.
    return text.empty() ? "VIF_MISMATCH" : text;
}

/* The file records of one installer carried out on a new prefix. */
struct FileFollower {
    // Both references must outlive the follower, and run must already have its program_dir and one
    // fate per record: the constructor reads the first, and file_copy and gone index the second.
    const Installer &in;
    DefaultRun &run;
    DefaultPrefix prefix;
    int backup_slot = 0;                      /* backup_macro: 0 for none */
    // A false entry is remembered too, so a member without a version is decoded only once, like
    // one that has it.
    std::map<long, bool> has_version;         /* per record, once its member was read */
    std::map<long, W16VersionInfo> versions;

    FileFollower(const Installer &installer, DefaultRun &default_run) : in(installer), run(default_run)
    {
        new_default_prefix(prefix, run.program_dir);
    }

    bool components(const std::string &dos_path, std::vector<std::string> &place, std::string &why) const
    {
        return dos_path_components(dos_path, run.program_dir, place, why);
    }

    // The version checks call this through W16VerFiles with the follower as context. A path that
    // does not resolve and a directory both count as no file.
    static bool is_file(void *context, LPCSTR dos_path)
    {
        const FileFollower *f = static_cast<const FileFollower *>(context);
        std::vector<std::string> place;
        std::string ignored;
        if (!f->components(dos_path, place, ignored))
            return false;
        const PrefixEntry *e = prefix_entry(f->prefix, place);
        return e && !e->directory;
    }

    /* The version of the member of a record, NULL for none. */
    const W16VersionInfo *version_of(long record)
    {
        // Content below 0 belongs to the prefix's own files, which hold no member to decode and so
        // have no version to compare.
        if (record < 0)
            return nullptr;
        auto known = has_version.find(record);
        if (known == has_version.end()) {
            std::string ignored;
            std::vector<uint8_t> decoded;
            uint64_t size;
            W16VersionInfo info;
            bool found = decode_record_member(in, (size_t)record, append_to(decoded), &size, ignored) ==
                             TOOL_DECODE_OK &&
                         decoded.size() <= UINT32_MAX &&
                         w16_ver_read_memory(decoded.data(), (DWORD)decoded.size(), &info) == W16_VER_OK;
            known = has_version.emplace(record, found).first;
            if (found)
                versions[record] = info;
        }
        // The pointer leads into a std::map, whose elements do not move when others are added.
        // checked_copy relies on this: it asks for two records' versions in one call and uses both
        // pointers together.
        return known->second ? &versions[record] : nullptr;
    }

    /* Whose a file is, for a message. */
    static std::string holder(long owner)
    {
        if (owner >= 0)
            return "record " + std::to_string(owner) + "'s file";
        if (owner_is_backup(owner))
            return "a backup";
        return "the new prefix's own file";
    }

    /* A file of an owner was replaced or removed. */
    void gone(long owner, const std::string &why)
    {
        // The first loss is the one reported: once stands is false, later calls leave the reason
        // alone. OWNER_PREFIX (-1) matches neither branch, so losing one of the prefix's own files
        // changes nothing here. Backup owners count down from -2, so -2 is backup 0 and -5 is
        // backup 3.
        if (owner >= 0 && run.fates[(size_t)owner].stands) {
            run.fates[(size_t)owner].stands = false;
            run.fates[(size_t)owner].why = why;
        } else if (owner_is_backup(owner) && run.backups[backup_of_owner(owner)].stands) {
            run.backups[backup_of_owner(owner)].stands = false;
            run.backups[backup_of_owner(owner)].why = why;
        }
    }

    /* Why the directory of a place cannot be had: the first of its names
     * that is a file, or that the run could not make. */
    std::string unreachable(const std::vector<std::string> &place) const
    {
        // Starts at 2 because place[0] is the drive, whose root is no entry, and stops before the
        // file's own name. For C/APP/BIN/X.EXE it looks at C/APP and then C/APP/BIN.
        for (size_t n = 2; n < place.size(); n++) {
            std::vector<std::string> part(place.begin(), place.begin() + (long)n);
            const PrefixEntry *e = prefix_entry(prefix, part);
            if (e && !e->directory)
                return shown(prefix_spelling(prefix, part)) + " is a file, not a directory";
            std::string why;
            if (!e && !names_creatable(part, n - 1, why))
                return why;
        }
        return "its directory cannot be made";
    }

    /* backup_file: a copy of the file at dos_path into the backup directory
     * under its own name, with its date; the index of the backup, or -1
     * when none is made. */
    long make_backup(const std::string &dos_path, size_t made_by)
    {
        std::vector<std::string> source, place;
        std::string ignored;
        if (!components(dos_path, source, ignored))
            return -1;
        const PrefixEntry *from = prefix_entry(prefix, source);
        if (!from || from->directory)
            return -1;
        std::string backup = std::string(default_values[backup_slot]) + "\\" + file_name_part(dos_path.c_str());
        // The comparison keeps a file that already lies in the backup directory from being backed
        // up onto itself. A joined path that reaches FILE_PATH_SIZE makes no backup rather than a
        // cut name.
        if (backup.size() >= FILE_PATH_SIZE || lstrcmpi(backup.c_str(), dos_path.c_str()) == 0 ||
            !components(backup, place, ignored) || place.size() < 2)
            return -1;
        prefix_make_path_dirs(prefix, place);
        const PrefixEntry *there = prefix_entry(prefix, place);
        if (!prefix_parent_is_directory(prefix, place) || (there && there->directory) ||
            (!there && !names_creatable(place, place.size() - 1, ignored)))
            return -1;
        // Taken before the put, which changes the map that from points into. The content travels
        // with each copy, so a backup of a backup still names the record whose member it holds.
        long content = from->content;
        // This index goes into the entry's owner before the backup is in the list, so the
        // push_back below must be the only one in between, or gone would mark the wrong backup.
        size_t n = run.backups.size();
        long replaced;
        if (prefix_put_file(prefix, place, backup_owner(n), content, true, replaced))
            gone(replaced, "record " + std::to_string(made_by) + " backs up another file of that name over it");
        BackupCopy copy;
        // For a copy of the prefix's own file the 0 is only a filler, not record 0. Such a copy
        // has stands false, and extraction passes over it.
        copy.content = content < 0 ? 0 : (size_t)content;
        copy.made_by = made_by;
        copy.place = prefix_spelling(prefix, place);
        copy.dos_path = placed_dos_path(copy.place);
        copy.stands = content >= 0;   /* a copy of the prefix's own file holds no member */
        run.backups.push_back(copy);
        return (long)n;
    }

    void refuse(MemberFate &fate, const std::string &why)
    {
        fate.what = FATE_REFUSED;
        fate.why = why;
    }

    // Call it after the file is put: prefix_spelling then reads the name the entry was given.
    // stands starts as true here and a later record can clear it through gone.
    void installed(MemberFate &fate, const std::vector<std::string> &place)
    {
        fate.what = FATE_INSTALLED;
        fate.stands = true;
        fate.place = prefix_spelling(prefix, place);
        fate.dos_path = placed_dos_path(fate.place);
    }

    void plain_copy(size_t i, MemberFate &fate, const std::vector<std::string> &place)
    {
        // The directories come first, as the checks below look for them. They stay in the picture
        // even when the record is then refused.
        prefix_make_path_dirs(prefix, place);
        const PrefixEntry *there = prefix_entry(prefix, place);
        std::string why;
        if (there && there->directory)
            return refuse(fate, shown(prefix_spelling(prefix, place)) + " is a directory");
        if (!prefix_parent_is_directory(prefix, place))
            return refuse(fate, unreachable(place));
        if (!there && !names_creatable(place, place.size() - 1, why))
            return refuse(fate, why);
        // Must run before the put, while the old file is still at the destination. The result is
        // ignored: with no old file, or no place for the backup, the install goes on without one.
        if (backup_slot != 0)
            make_backup(run.destinations[i], i);
        long replaced;
        if (prefix_put_file(prefix, place, (long)i, (long)i, false, replaced))
            gone(replaced, "record " + std::to_string(i) + " installs a file there again");
        installed(fate, place);
    }

    void checked_copy(size_t i, MemberFate &fate, const std::vector<std::string> &place)
    {
        /* The arguments a run passes: the destination's own file name, the
         * Windows directory and the destination's directory. */
        const char *dest_name = file_name_part(run.destinations[i].c_str());
        char app_dir[FULL_PATH_SIZE];
        directory_part(placed_dos_path(place).c_str(), app_dir, sizeof app_dir);
        W16VerFiles files = {is_file, this};
        char found[W16_VER_PATH_MAX], dest_dir[W16_VER_PATH_MAX], dest_path[W16_VER_PATH_MAX];
        // Fills in two directories that may differ: found, where a file of this name already is
        // (empty for none), and dest_dir, where the new one goes. The target is built from
        // dest_dir, the backup's source from found.
        w16_ver_find(&files, VFFF_ISSHAREDFILE, dest_name, default_values[MACRO_SLOT_WIN], app_dir, found,
                     sizeof found, dest_dir, sizeof dest_dir);
        std::vector<std::string> target;
        std::string why;
        if (!w16_ver_join(dest_path, sizeof dest_path, dest_dir, dest_name))
            return refuse(fate, "its path in the version check's directory is too long");
        if (!components(dest_path, target, why))
            return refuse(fate, why);
        const PrefixEntry *there = prefix_entry(prefix, target);
        // Unlike plain_copy, this path makes no directories, so the one chosen must already be in
        // the prefix.
        if (!prefix_parent_is_directory(prefix, target))
            return refuse(fate, "the version check installs into " + c_quote(dest_dir) + ", which is no directory");
        if (there && there->directory)
            return refuse(fate, shown(prefix_spelling(prefix, target)) + " is a directory");
        if (!there && !names_creatable(target, target.size() - 1, why))
            return refuse(fate, why);

        char current[W16_VER_PATH_MAX];
        bool elsewhere = false;
        w16_ver_copy_in_use(&files, found, dest_name, dest_path, current, sizeof current, &elsewhere);
        std::vector<std::string> in_use;
        const PrefixEntry *copy = *current && components(current, in_use, why) ? prefix_entry(prefix, in_use) : nullptr;
        // Content and owner are copied out now because the backup below changes the prefix. After
        // that, copy serves only to tell whether there was a file to compare with.
        long copy_content = copy ? copy->content : OWNER_PREFIX;
        long copy_owner = copy ? copy->owner : OWNER_PREFIX;

        long backup = -1;
        // The sum counts the backslash, and the strict comparison leaves room for the ending zero.
        // The backup is made before the versions are compared, which is why a refusal has to take
        // it away again.
        if (backup_slot != 0 && *found && std::strlen(found) + 1 + std::strlen(dest_name) < BACKUP_PATH_SIZE)
            backup = make_backup(std::string(found) + "\\" + dest_name, i);
        DWORD refused = w16_ver_refuse(version_of((long)i), copy ? version_of(copy_content) : nullptr);
        if (refused) {
            /* The copy in use stays, and so does not the backup made of it. */
            if (backup >= 0) {
                // Only the file leaves the prefix. Its element stays in run.backups, marked as
                // gone, because owners of other backups are indexes into that list.
                long owner;
                prefix_remove_file(prefix, run.backups[(size_t)backup].place, owner);
                gone(backup_owner((size_t)backup), "the version check refuses record " + std::to_string(i) +
                                                        ", and the run deletes the backup it made");
            }
            fate.what = FATE_SKIPPED;
            fate.why = "the version check refuses it (" + refusal_names(refused) + ") against " +
                       holder(copy_owner) + " at " + shown(prefix_spelling(prefix, in_use));
            fate.place = prefix_spelling(prefix, target);
            fate.dos_path = placed_dos_path(fate.place);
            return;
        }
        long replaced;
        if (prefix_put_file(prefix, target, (long)i, (long)i, false, replaced))
            gone(replaced, "record " + std::to_string(i) + "'s version-checked install replaces it");
        installed(fate, target);
        long owner;
        // Comes after the put, when the new file already stands at the target. The record or
        // backup that owned the other copy loses it, though its path differs from the target.
        if (elsewhere && prefix_remove_file(prefix, in_use, owner))
            gone(owner, "record " + std::to_string(i) + " installs its file as " + shown(fate.place) +
                            " and deletes this copy");
    }

    void file_copy(size_t i, const ScriptRecord &r)
    {
        MemberFate &fate = run.fates[i];
        const std::string &dest = run.destinations[i];
        fate.dos_path = dest;
        if (!run.whole[i])
            return refuse(fate, "the destination, macros expanded, is longer than the 255 bytes the installer takes");
        std::vector<std::string> place;
        std::string why;
        // Tested before dos_path_place can refuse the name, so an occupied destination is reported
        // as skipped, not refused. A directory of that name counts as well. When nothing is there,
        // the record goes on as an ordinary install.
        if ((r.flags() & COPY_IF_ABSENT) && components(dest, place, why)) {
            if (const PrefixEntry *there = prefix_entry(prefix, place)) {
                fate.what = FATE_SKIPPED;
                fate.why = there->directory ? "COPY_IF_ABSENT, and a directory of that name is there"
                                            : "COPY_IF_ABSENT, and " + holder(there->owner) + " is there";
                fate.place = prefix_spelling(prefix, place);
                fate.dos_path = placed_dos_path(fate.place);
                return;
            }
        }
        if (!dos_path_place(dest, run.program_dir, place, why))
            return refuse(fate, why);
        if (r.flags() & COPY_VERSION_CHECK)
            checked_copy(i, fate, place);
        else
            plain_copy(i, fate, place);
    }

    void delete_file(const ScriptRecord &r, size_t i)
    {
        char path[WORK_TEXT_SIZE];
        if (!expand_macros(path, r.strings[0].c_str(), (int)sizeof path))
            return;   /* a path cut to fit names another file: nothing is deleted */
        std::vector<std::string> place;
        std::string ignored;
        long owner;
        // A path that does not resolve or holds no file is passed over without a message, since a
        // delete record has no fate to report.
        if (components(path, place, ignored) && prefix_remove_file(prefix, place, owner))
            gone(owner, "record " + std::to_string(i) + " deletes it");
    }

    void prompt(const ScriptRecord &r, const std::string &answer, int slot)
    {
        // Slot -1 means the table was full, so there is no stored value to use. A later prompt
        // with the flag takes over from an earlier one, and records in front of the first such
        // prompt install without backups.
        if (slot > 0 && (r.flags() & PROMPT_BACKUP_DIR))
            backup_slot = slot;
        std::vector<std::string> place;
        std::string ignored;
        // Makes one level only: for C:\APPS\X without C:\APPS, neither appears. A plain install
        // makes the missing levels later.
        if ((r.flags() & PROMPT_DIRECTORY) && components(answer, place, ignored))
            prefix_make_directory(prefix, place);
    }
};

// Goes through the records once, in order, because a prompt's answer and a destination may use the
// macros of the prompts in front of them, and each file record acts on what the earlier ones left
// in the prefix.
void run_defaults(const Installer &in, DefaultRun &run, bool follow_files)
{
    run = DefaultRun();
    run.program_dir = program_dir_of(in.path);
    size_t count = in.parsed.records.size();
    run.destinations.assign(count, std::string());
    run.whole.assign(count, true);
    if (follow_files)
        run.fates.assign(count, MemberFate());
    // Points the installer's expansion at the table above. Every way out from here on must pass
    // the resets at the end, or the globals keep pointing at a finished run's macros.
    macro_names = default_names;
    macro_values = default_values;
    macro_count = 0;
    char windows[MACRO_VALUE_SIZE], system[MACRO_VALUE_SIZE];
    GetWindowsDirectory(windows, sizeof windows);
    GetSystemDirectory(system, sizeof system);
    // The order fixes the slots: checked_copy finds the Windows directory by MACRO_SLOT_WIN, and
    // %% in slot 0 lets backup_slot use 0 for none.
    add_macro("%%", "%");
    add_macro("%WIN%", windows);
    add_macro("%SYS%", system);
    add_macro("%TEMP%", std::string(windows) + "\\TEMP");
    add_macro("%INST%", run.program_dir);

    std::unique_ptr<FileFollower> files = follow_files ? std::make_unique<FileFollower>(in, run) : nullptr;
    char text[VALUE_BUFFER_SIZE];
    for (size_t i = 0; i < count; i++) {
        const ScriptRecord &r = in.parsed.records[i];
        if (r.opcode == OP_PROMPT) {
            expand_macros(text, r.strings[1].c_str(), (int)sizeof text);
            // Cut before it is trimmed: a default that expands to 200 bytes keeps its first 127,
            // and blanks or a backslash that the cut leaves at the end of a directory are then
            // removed.
            std::string answer(text, strnlen(text, PROMPT_ANSWER_MAX));
            if (r.flags() & PROMPT_DIRECTORY)
                trim_directory(answer);
            // Stored before the follower hears of the prompt, as make_backup reads the directory
            // from the table by this slot.
            int slot = add_macro(r.strings[2], answer);
            if (files)
                files->prompt(r, answer, slot);
        } else if (r.opcode == OP_FILE_COPY) {
            // When the expansion does not fit, destinations still gets the text that is in the
            // buffer, and whole tells file_copy to refuse it.
            run.whole[i] = expand_macros(text, r.strings[0].c_str(), (int)sizeof text) != 0;
            run.destinations[i] = text;
            if (files)
                files->file_copy(i, r);
        } else if (r.opcode == OP_DELETE_FILE && files) {
            files->delete_file(r, i);
        }
    }
    macro_names = nullptr;
    macro_values = nullptr;
    macro_count = 0;
}

/*
 * put_back.h: what install16-uninstall asks of the platform to take one
 * recorded change back, in the formats the platform keeps: an INI key or
 * section (kernel/profile.cpp), a registration-database key
 * (shell/regdb.cpp), a Program Manager group through the Program Manager
 * service, so that its menu entries follow (dde/progman_service.cpp), the
 * meaning of a whole file of these formats (machine_files.cpp), and the
 * menu entries of a prefix (shell/desktop_menu.cpp).
 *
 * Every change is taken back only where the machine still holds what the
 * install left: the caller says what that was (`expected`) and what is to
 * stand there again (`target`, the state before the install, or before the
 * earliest of several installs that are all being undone). With dry_run
 * nothing is written: the answer says what would be done.
 */
#ifndef W16_PUT_BACK_H
#define W16_PUT_BACK_H

#include <string>
#include <vector>

#define W16_PUT_BACK_DONE 0       /* the target stands there now */
#define W16_PUT_BACK_ALREADY 1    /* it stood there already: nothing was done */
#define W16_PUT_BACK_CHANGED 2    /* it holds neither: it changed since, and is kept */
#define W16_PUT_BACK_FAILED 3     /* the file could not be read or written */

/* An optional line of text: absent, or the line. */
struct W16MaybeLine {
    bool present = false;
    std::string text;
};

/* The first line of `key` in `section` of the INI file at host (absent when
 * there is none): when it is `expected` it becomes `target`, put back
 * `target_index` lines below the section's header when the key is absent
 * now (the section made again at the end of the file when it is gone). */
int w16_profile_put_back(const std::string &host, const std::string &section, const std::string &key,
                         const W16MaybeLine &expected, const W16MaybeLine &target, long target_index, bool dry_run);
/* A deleted section: when the file has no such section, its lines (each
 * with its ending) go back where its header stood (at most the end). */
int w16_profile_put_back_section(const std::string &host, const std::string &section,
                                 const std::vector<std::string> &target, long target_index, bool dry_run);

/* The line that counts for `key` in REGDB.REG at host: when it is
 * `expected` it becomes `target` (absent: removed). */
int w16_registry_put_back(const std::string &host, const std::string &key, const W16MaybeLine &expected,
                          const W16MaybeLine &target, bool dry_run);

/* A Program Manager group, named by its group file's full DOS path, taken
 * back to `target` (its items before; !target_exists: it did not exist)
 * from what the install left (`expected`). Items the install added go,
 * items it removed come back at their places; a group the install made
 * goes when no item is left in it, one it deleted comes back. What was
 * done is added to `done`, a verb ("removed", "put back", "made again")
 * and what it was done to ("item Read Me from group Tools") each. A group
 * that was made but keeps items of others is W16_PUT_BACK_CHANGED. */
struct W16GroupPutBack {
    std::string file, name;
    bool target_exists = false, expected_exists = false;
    std::vector<std::vector<std::string>> target, expected;
};
int w16_progman_put_back(const W16GroupPutBack &group, std::vector<std::pair<std::string, std::string>> &done,
                         bool dry_run);

/* Whole files of these formats: whether two contents mean the same (the
 * same sections, keys, lines and items, whatever blank lines and empty
 * sections lie between them), and whether a content means no more than a
 * file that does not exist (an INI file with no keys, a database with no
 * keys, a PROGMAN.INI that lists no group and holds nothing but what a new
 * one holds). A group file is never empty: the group goes with it. */
bool w16_profile_same_meaning(const std::string &a, const std::string &b);
bool w16_profile_empty(const std::string &content);
bool w16_registry_same_meaning(const std::string &a, const std::string &b);
bool w16_registry_empty(const std::string &content);
bool w16_progman_list_same(const std::string &a, const std::string &b);
bool w16_progman_list_empty(const std::string &content);
bool w16_progman_group_text_same(const std::string &a, const std::string &b);
/* Whether PROGMAN.INI lists a group with this group file (full DOS path):
 * one it does not list is no group of Program Manager's. */
bool w16_progman_group_listed(const std::string &dos_file);

/* Removes the menu entries of every group whose .directory names the
 * prefix, with their icons, below these data and config directories. The
 * files removed are added to `removed` (with dry_run: the files that would
 * be, and none is). */
void w16_desktop_remove_prefix(const std::string &data, const std::string &config, const std::string &prefix,
                               std::vector<std::string> &removed, bool dry_run);

#endif

/*
 * kernel_private.h: what the files of platform/kernel share among themselves
 * and nobody else: parsed DOS paths, case-insensitive host lookup, the
 * character folding of Windows ANSI, and the fault settings for tests.
 */
#ifndef W16_KERNEL_PRIVATE_H
#define W16_KERNEL_PRIVATE_H

#include "../windows.h"

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

/* The Windows directories, in the prefix's drive C. */
#define W16_WINDOWS_DIR "C:\\WINDOWS"
#define W16_SYSTEM_DIR "C:\\WINDOWS\\SYSTEM"
#define W16_TEMP_DIR "C:\\WINDOWS\\TEMP"

/* A DOS path split into its drive and its components below the drive's
 * root, with "." and ".." already resolved. */
struct W16DosPath {
    char drive;                          /* 'A'..'Z' */
    std::vector<std::string> components; /* empty for the root */
};

bool w16_parse_dos_path(const char *dos_path, W16DosPath &parsed);
std::string w16_format_dos_path(const W16DosPath &parsed);        /* "X:\A\B", "X:\" */
/* What mapping a path learnt on the way, so that a service need not ask
 * the host again. */
struct W16MapInfo {
    struct stat root;   /* what the drive's link leads to */
    bool exists;        /* every component was found: the path names an entry */
    bool absent;        /* its directory was found, and the name is not in the
                           directory's name index: the path names nothing */
    int dir_fd;         /* the directory that holds the last component, when
                           indexed: a descriptor valid until the next DOS call;
                           else AT_FDCWD */
    size_t leaf;        /* where the last component begins in the host path */
};

/* The directory descriptor and the name to hand an *at() call for a mapped
 * host path: the indexed directory and the last component, else the whole
 * path. */
inline const char *w16_at_name(const W16MapInfo &mapped, const std::string &host)
{
    return host.c_str() + mapped.leaf;
}

/* The host path of a parsed DOS path; false for an unmapped drive, a host
 * path too long, or a name that does not exist and that DOS could not create
 * (w16_dos_name_creatable). `info`, when given, receives what the mapping
 * found. */
bool w16_map_dos_path(const W16DosPath &parsed, std::string &host_path, W16MapInfo *info = nullptr);
/* Whether DOS could create a file or directory of this name: no control
 * characters, none of " * : < > ? |, and not a device name (NUL, CON, AUX,
 * PRN, COM1-COM4, LPT1-LPT3, with or without an extension). */
bool w16_dos_name_creatable(const std::string &name);
void w16_reset_current_dirs();

/* w16_drive_root, with what the drive's link leads to (the directory,
 * links followed). */
bool w16_drive_root_stat(char drive, std::string &host_root, struct stat *root);

/* Whether a drive's link leads to the host's root directory (Z: as the
 * prefix is made). */
bool w16_is_host_drive(char drive);
/* Whether a write (operation: "create", "open", "delete", ... for the trace)
 * may change what the path names: always, except through a host drive
 * without W16_HOST_WRITES=1. A refusal is traced and, the first time, told
 * on stderr. `mapped`: what mapping the path found, when it was mapped. */
bool w16_write_allowed(const W16DosPath &parsed, const char *operation, const W16MapInfo *mapped = nullptr);
/* Whether w16_write_allowed would refuse the write, asked without tracing
 * or telling anything: for a call that may find it has nothing to change. */
bool w16_write_refused(const W16DosPath &parsed, const W16MapInfo *mapped = nullptr);

/* Case-insensitive (exact first) lookup of name in a host directory. */
bool w16_find_entry_nocase(const std::string &host_dir, const std::string &name, std::string &found);

/* The same lookup through the directory's name index (name_index.cpp), as
 * of the last refresh: FOUND with the entry's name, ABSENT, or NONE when no
 * index can be kept for the directory (the caller then reads it). dir_fd,
 * when given, receives a descriptor of the indexed directory (-1 for none),
 * open until the next refresh. */
enum W16IndexAnswer { W16_INDEX_FOUND, W16_INDEX_ABSENT, W16_INDEX_NONE };
/* An index as it stood at a lookup: unchanged as long as no entry of its
 * directory came or went and the index was not dropped. */
struct W16IndexStamp {
    int watch;
    unsigned long change;
};
W16IndexAnswer w16_name_index_lookup(const std::string &host_dir, const std::string &name, std::string &found,
                                     int *dir_fd = nullptr, W16IndexStamp *stamp = nullptr);
bool w16_name_index_unchanged(const W16IndexStamp &stamp);
/* Applies what changed in the indexed directories since the last refresh. */
void w16_name_index_refresh(void);
/* While held, refreshing does nothing: a DOS call that maps two paths
 * (rename) sees the directories as they were when it began, at the cost of
 * one look at the queue. */
void w16_name_index_hold(bool hold);
/* Refreshes the indexes and tells when the directory's index last changed
 * (a count that grows with every change to any index, so an unchanged
 * count means that no entry of the directory came or went since); false
 * when no index can be kept for it. */
bool w16_name_index_last_change(const std::string &host_dir, unsigned long &last_change);
/* A mapping starts at a drive's root (root: what its path leads to now):
 * drops what was indexed through the root's path when that path leads to
 * another directory than it did. */
void w16_name_index_check_root(const std::string &host_root, const struct stat &root);
/* Turns the indexes off (every lookup reads its directory) or on again;
 * with after_uses, indexes are kept from the first lookup on and a
 * directory gets its index at its after_uses-th lookup (0: as usual). For
 * tests that compare the two. */
void w16_name_index_enable(bool enabled, unsigned after_uses = 0);

/* Text compared without regard to case, the run's code page's letters
 * folded (lstrcmpi). */
int w16_compare_nocase(const char *a, const char *b);             /* <0, 0, >0 */

/* ---- Code pages (codepage.cpp, codepage_guess.cpp) ------------------------ */

/* The simple capital and small letter of a Unicode character of the
 * pages' scripts (Latin-1, Latin Extended-A, Greek, Cyrillic); the
 * character itself where it has none. */
uint32_t w16_unicode_upper(uint32_t c);
uint32_t w16_unicode_lower(uint32_t c);
/* The character of a byte in a given page (U+F700 + byte where the page
 * leaves it undefined). */
uint32_t w16_cp_character_in(int page, unsigned char byte);

/* The DOS error for errno after an operation on host_path: ENOENT becomes
 * "path not found" when the parent directory is missing too. */
int w16_dos_error_for_path(int error, const std::string &host_path);

/* A host time as a packed DOS date and time in local time, to two seconds;
 * times before 1980 or after 2107 become the nearest end. */
void w16_host_time_to_dos(time_t seconds, UINT *date, UINT *time_of_day);

/* Whether a host file lacks its write bit: DOS read-only. */
bool w16_host_read_only(const std::string &host_path);

/* Finds a program or library file as Windows does (file_search.cpp); the
 * host path and the full DOS path of what was found. A file on a disk
 * image is found with an empty host path: no host code comes from it. */
bool w16_search_file(const char *name, const char *default_extension, bool program_dir, std::string &host_path,
                     std::string &dos_path);

/* Finds a bare file name only in the Windows directory and then the system
 * directory (the program's own libraries); false for a name with a drive
 * or a directory. */
bool w16_search_system_file(const char *name, const char *default_extension, std::string &host_path,
                            std::string &dos_path);

/* ---- Windows programs through Wine (wine.cpp) ---------------------------- */

#define W16_IMAGE_NONE 0                /* not a Windows program */
#define W16_IMAGE_NE 1                  /* 16-bit Windows */
#define W16_IMAGE_PE 2                  /* 32- or 64-bit Windows */

/* What kind of Windows program a host file is, by its headers. */
int w16_windows_image_kind(const std::string &host_path);
/* The same for a file w16_search_file found: by its host path, or by its
 * DOS path on a disk image when it has none. */
int w16_found_file_image_kind(const std::string &host_path, const std::string &dos_path);
const char *w16_image_kind_name(int kind);   /* "NE", "PE" */
/* The Wine program that runs Windows programs; false, with the reason for
 * messages, when there is none. */
bool w16_find_wine(std::string &wine, std::string &reason);
/* The environment Wine runs in: ours, with WINEPREFIX set to the prefix
 * (whose absolute path is also given back). */
std::vector<std::string> w16_wine_environment(std::string &prefix);
/* The words that start a Windows program through Wine, up to the program:
 * the Wine program, and for a window shown maximised or minimised (the
 * SW_ value of WinExec) Wine's "start /max" or "start /min", which show it
 * so. `window` names the choice for the trace: "normal", "max" or "min". */
std::vector<std::string> w16_wine_command(const std::string &wine, UINT show, const char *&window);

/* Writes the stand-ins for Windows' own programs (NOTEPAD.EXE, ...) into
 * the host directory of a new prefix's Windows directory (standins.cpp). */
void w16_place_standins(const std::string &host_windows_dir);

/* The arguments of a stand-in (a host program found as C:\WINDOWS\NOTEPAD.EXE
 * and the like) for the command tail WinExec was given (the text behind the
 * program's word): its leading switches as written, then the host path of
 * the one file the rest of the tail names as a DOS path, if any. NONE when
 * the program is no stand-in (its arguments are made as for every host
 * program); NO_FILE, told on stderr and in the trace, when the file does not
 * exist (`file` then holds its DOS name): nothing is to be started. */
#define W16_STANDIN_NONE 0
#define W16_STANDIN_READY 1
#define W16_STANDIN_NO_FILE 2
int w16_standin_arguments(const std::string &dos_program, const std::string &tail, std::vector<std::string> &args,
                          std::string &file);
/* Whether the program is a stand-in byte for byte as a new prefix has it:
 * one that nobody has changed, whoever wrote over it. */
bool w16_standin_as_placed(const std::string &dos_program, const std::string &host_program);

/* The DOS path of a loaded library's file; false when the handle is not a
 * library of ours. */
bool w16_library_dos_path(HINSTANCE library, std::string &dos_path);

/* A global-memory handle for a resource's data (not owned, not freed). */
HGLOBAL w16_global_for_resource(const void *data, DWORD size);

/* Built-in modules (builtin_modules.cpp): the handle of the one that
 * answers to `path`, 0 when none does; an entry point of one, NULL when the
 * handle is no built-in module or lacks the name; and FreeLibrary of one,
 * false when the handle is no built-in module. */
HINSTANCE w16_load_builtin_module(LPCSTR path);
void *w16_builtin_module_symbol(HINSTANCE library, LPCSTR name);
bool w16_free_builtin_module(HINSTANCE library);

/* ---- Image drives (image_drives.cpp, image_files.cpp) -------------------- */

struct W16DiskImage;

/* Whether W16_DISKS_X (or the program) gave the drive a set of images:
 * its link in dosdevices then counts for nothing. */
bool w16_image_drive_set(char drive);
/* Gives the drive a set of disk images, the first in the drive (for a run
 * started on images); an empty list takes them away. */
void w16_set_drive_images(char drive, const std::vector<std::string> &paths);
/* Whether the drive is backed by disk images (a setting, or a link that
 * leads to a file), readable or not. */
bool w16_is_image_drive(char drive);
/* The image in an image drive, read and checked; null when the drive is
 * no image drive or its disk cannot be read (told once). */
W16DiskImage *w16_image_drive(char drive);
/* The host path of the image in an image drive; empty for another drive. */
std::string w16_image_drive_file(char drive);
void w16_image_drives_reset(void);

/* The DOS calls for a path on an image drive, as the file and service
 * functions hand them over. Every change is refused as "access denied",
 * traced and, the first time, told on stderr. */
HFILE w16_image_open(const W16DosPath &parsed, int access);
HFILE w16_image_create(const W16DosPath &parsed);
int w16_image_mkdir(const W16DosPath &parsed);
int w16_image_change(const W16DosPath &parsed, const char *operation);   /* rmdir, delete, setattr, rename */
int w16_image_access(const W16DosPath &parsed, int mode);
int w16_image_attributes(const W16DosPath &parsed, UINT *attributes);
int w16_image_disk_free(char drive, struct _diskfree_t *answer);
bool w16_image_directory_exists(const W16DosPath &parsed);
/* A whole file of an image drive (an INI file read there). */
bool w16_image_read_file(const W16DosPath &parsed, std::string &content);
/* Refuses a write to a path of an image drive: traced and told; false. */
bool w16_image_refuse(const W16DosPath &parsed, const char *operation);

/* ---- Open files ---------------------------------------------------------- */

struct W16Sha256;

/* One entry of the file-handle table. */
struct W16OpenFile {
    int fd;                      /* host descriptor */
    int access;                  /* OF_READ, OF_WRITE, OF_READWRITE */
    std::string dos_path;        /* full DOS path it was opened by; empty if unknown */
    bool read_fails;             /* fault: reads fail */
    bool write_limited;          /* fault: writes count against the write limit */
    bool stamped;                /* a DOS date and time was set through the handle */
    int64_t stamp_seconds;       /* ... as host time, re-applied at close when */
    bool written_after_stamp;    /* ... a write came after it, as DOS stamps at close */
    bool position_known;         /* position is the descriptor's offset (regular files we opened) */
    int64_t position;
    bool on_image;               /* a file of an image drive, read into memory when opened */
    UINT image_date, image_time; /* ... and its DOS date and time there */
    /* A file that existed before the run, opened for writing: writes that
     * begin below journal_floor are announced to the run's record first
     * (-1: none need to be). */
    int64_t journal_floor = -1;
    std::string journal_host;
    /* What a file made by _lcreat holds, hashed as its writes come while
     * they come in order from its first byte and it is small (null: not,
     * or no longer); other files written through a handle are hashed on
     * the record's own thread at close. */
    W16Sha256 *content_sha = nullptr;
    int64_t content_end = 0;
    bool written = false;
};

W16OpenFile *w16_open_file(HFILE file);   /* nullptr when not open */
/* Registers the descriptor of a file read from an image drive, for
 * reading, with its DOS path and its date and time on the disk. */
HFILE w16_handle_for_image_file(int fd, const std::string &dos_path, UINT date, UINT time);

/* ---- Files the run changes (run_files.cpp) ------------------------------- */

/* After a file was created, written, renamed or deleted through the file
 * functions: its host path and whether it existed before; whole_file for a
 * file written whole (a configuration file). */
void w16_note_file_change(const std::string &host_path, bool existed_before, bool whole_file = false);
/* The same for a file the call has just removed or renamed away: a scratch
 * file of that name is forgotten without a look at the host. */
void w16_note_file_gone(const std::string &host_path);
/* After GetTempFileName made a file: it is removed when the run ends early. */
void w16_note_temp_file(const std::string &host_path);
/* A file opened for writing (fd): in a contained run it is marked as
 * written by the installer file (containment.cpp); in another run a file
 * written whole in place of replaced_host_path (not null) takes over its
 * mark. */
void w16_mark_written_file(int fd, const char *replaced_host_path);

/* ---- The in-place file written unnamed (unnamed_files.cpp) ---------------
 * One pending file at most: made by _lcreat for an in-place name whose
 * destination (w16_in_place_copy) is free, and standing for that name until
 * a delete drops it or a rename links it in. */

/* The unnamed file for the in-place name at host (mapped as found), when
 * the next create was announced as the in-place file of a free destination
 * in the same directory and the host makes one; else -1. */
int w16_unnamed_create(const W16MapInfo &mapped, const std::string &host);
/* Whether host is the in-place name the pending file stands for (the same
 * directory, the name in any case). */
bool w16_unnamed_names(const std::string &host);
/* That name as the file was created under it. */
const std::string &w16_unnamed_host(void);
/* fstat of the pending file. */
int w16_unnamed_stat(struct stat &st);
/* The handle of descriptor fd closes: true when fd is the pending file's,
 * which then stays open (the caller does not close it). */
bool w16_unnamed_closing(int fd);
/* The pending file is deleted: it is forgotten (and goes). */
void w16_unnamed_drop(void);
#define W16_UNNAMED_REFUSED 1
/* Links the pending file in at name (relative to dir_fd) and forgets it:
 * 0 when linked; W16_UNNAMED_REFUSED when the host refuses the link and the
 * file now stands under its in-place name instead (to be renamed as a named
 * in-place file is); -1 (errno set) when it could not be done, the pending
 * file staying. */
int w16_unnamed_link_to(int dir_fd, const char *name);
/* Gives the pending file, if any, its in-place name and forgets it; false
 * when that failed (it stays pending). */
bool w16_unnamed_settle(void);
/* A file's copy ends: nothing stays announced, nothing pending. */
void w16_unnamed_copy_end(void);
/* The platform starts over (tests): the pending file is forgotten. */
void w16_unnamed_reset(void);

/* ---- Fault injection (W16_FAULTS) ---------------------------------------- */

void w16_faults_reload();
bool w16_fault_open_fails(const std::string &dos_full_path);
bool w16_fault_read_fails(const std::string &dos_full_path);
bool w16_fault_delete_fails(const std::string &dos_full_path);
bool w16_fault_delete_set(void);   /* a delete fault is set at all */
bool w16_fault_write_limited(const std::string &dos_full_path);
/* How many of count bytes a write through a limited handle may write; the
 * bytes it allows are counted against the limit. */
size_t w16_fault_allow_write(size_t count);
#define W16_DOS_BYTES_PER_SECTOR 512
/* With a fixed free-space answer set: fills *answer (when not null) for a
 * drive of total_bytes, and true. */
bool w16_fault_disk_free(uint64_t total_bytes, struct _diskfree_t *answer);
/* Whether GlobalAlloc of a block of this size is to fail. */
bool w16_fault_alloc_fails(uint64_t size);
/* Whether files keep no marks (marks=none), as on a file system without
 * user extended attributes. */
bool w16_fault_no_marks(void);
/* What the host is to refuse of an unnamed in-place file (unnamed=...). */
#define W16_UNNAMED_FAULT_NONE 0
#define W16_UNNAMED_FAULT_NO_EMPTY_PATH 1   /* a link through the descriptor itself */
#define W16_UNNAMED_FAULT_NO_LINK 2         /* ... and one through /proc/self/fd as well */
#define W16_UNNAMED_FAULT_REFUSED 3         /* the unnamed file itself (O_TMPFILE) */
int w16_fault_unnamed(void);
/* Whether a DOS path matches a fault pattern: a pattern with * or ? is a
 * glob over the whole path (* also crosses backslashes), any other pattern
 * a substring; case-insensitive. */
bool w16_fault_pattern_matches(const std::string &pattern, const std::string &dos_full_path);

#endif

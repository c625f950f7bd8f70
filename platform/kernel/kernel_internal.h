/*
 * kernel_internal.h: what the rest of the platform needs of KERNEL beyond the
 * Windows calls: the prefix that holds the emulated machine, the mapping
 * between DOS paths and host paths, the program file, the file-handle table
 * and a few host helpers (errno to DOS error codes, whole-file writes that
 * never leave half a file).
 *
 * Ownership: KERNEL owns the prefix, the drives, the current drive and
 * directory, and the handle table. Other platform areas (SHELL, DDE, VER)
 * map DOS paths through here instead of touching host paths the program
 * gave them.
 */
#ifndef W16_KERNEL_INTERNAL_H
#define W16_KERNEL_INTERNAL_H

#include "../windows.h"

#include <cstdarg>
#include <string>
#include <vector>

/* ---- Prefix and drives --------------------------------------------------- */

/* The prefix directory (W16PREFIX, default ~/.install16 in HOME or else in
 * the user's home directory), created with its drives c: and z: and the
 * Windows directories on first use. W16PREFIX and HOME are read at the
 * first call and again after w16_kernel_reset. Empty when there is no place
 * for one. */
const std::string &w16_prefix();

/* Why the prefix cannot be used (none can be placed, it cannot be created,
 * it or its dosdevices belongs to another user or may be written by group or
 * others), as a sentence for the user; empty when it can. A refused prefix
 * maps no drive. */
const std::string &w16_prefix_problem();

/* Whether the prefix has been looked for (and made) in this run: a run that
 * ended before (an installer file refused) has made nothing there. */
bool w16_prefix_prepared();

/* Whether the Windows directory was made by this run and holds only what
 * the prefix put there (its system and temporary directories, the
 * stand-ins): true until the first DOS path is mapped, which calls
 * w16_windows_dir_looked_at. */
bool w16_windows_dir_as_made();
void w16_windows_dir_looked_at();

/* Host directory of a drive letter ('A'..'Z', either case) through its link
 * in dosdevices; false when the drive is not mapped to a directory. */
bool w16_drive_root(char drive, std::string &host_root);

/* ---- DOS paths ----------------------------------------------------------- */

/* Maps a DOS path to the host path it names. Drive: the path's own, else the
 * current drive; no leading backslash: relative to that drive's current
 * directory. Components are matched case-insensitively against existing host
 * entries (an exact match first); the rest are used as written. False for an
 * unmapped drive or a path that is not a valid DOS path (a '/' in a component,
 * a component of only dots other than "." and "..", names too long, a new
 * name that DOS could not create). */
bool w16_dos_to_host(const char *dos_path, std::string &host_path);

/* w16_dos_to_host for a path about to be written (operation names the
 * write in the trace: "write", "delete", ...): false also when the write is
 * refused because the path lies on a host drive (host_writes.cpp). */
bool w16_dos_to_host_for_write(const char *dos_path, const char *operation, std::string &host_path);

/* The full form of a DOS path: "X:\A\B" with the drive, a leading backslash
 * and "." and ".." resolved ("X:\" for a root). Case as written. False when
 * the path is not valid (as above; the drive need not be mapped). */
bool w16_dos_full_path(const char *dos_path, std::string &full_path);

/* Why DOS refuses one name of a path (a component, "." and ".." aside). */
#define W16_NAME_OK 0
#define W16_NAME_SLASH 1          /* holds a '/', which would split it on the host */
#define W16_NAME_DOTS 2           /* nothing but dots or blanks */
#define W16_NAME_TOO_LONG 3       /* longer than the host's 255 bytes */
#define W16_NAME_CHARACTER 4      /* a control character or one of " * : < > ? | */
#define W16_NAME_DEVICE 5         /* a DOS device name, with or without an extension */

/* The rules every DOS path is mapped by, for one name of `length` bytes:
 * its trailing dots and blanks are dropped, as DOS drops them (`length`
 * receives what is left), and it must hold no '/', keep something and fit
 * the host. A name that does not exist yet (is_new) must also be one DOS
 * could create: no control characters, none of " * : < > ? |, no device
 * name (NUL, CON, AUX, PRN, COM1-COM4, LPT1-LPT3). Returns a W16_NAME_
 * code. The file calls refuse every path with such a name; install16-list
 * refuses to extract to one. */
int w16_dos_name_check(const char *name, size_t &length, bool is_new);
/* What a W16_NAME_ code says, as a phrase: "holds a '/'", ... */
const char *w16_dos_name_problem(int code);

/* ---- Host names of DOS names (host_names.cpp) ------------------------------ */

/* The host name of a DOS name (text of the run's code page): its UTF-8
 * form, ASCII as it is; and how many bytes that takes. */
std::string w16_host_name(const std::string &dos_name);
size_t w16_host_name_length(const char *dos_name, size_t length);
/* A DOS name refused because its host name would be longer than a host
 * name may be: a trace line each time, a line on stderr the first time. */
void w16_host_name_too_long(const char *dos_name, size_t length);

/* Which entry of a directory a DOS name finds: start with the name, offer
 * every entry, take `best` when `rank` is not negative. Entries match when
 * they fold alike in the run's code page (an entry that is not UTF-8 of
 * the page's characters as its own bytes); the host name the program
 * would create wins, then an entry of the DOS name's own bytes, then the
 * smallest in byte order. */
#define W16_MATCH_EXACT 0         /* the host name of the DOS name */
#define W16_MATCH_BYTES 1         /* the DOS name's bytes, left by an older program */
#define W16_MATCH_CASE 2          /* another case, or another encoding of the same text */
struct W16NameMatch {
    std::string dos, host, key;   /* the DOS name, its host name, its key */
    std::string best;
    int rank;                     /* a W16_MATCH_ value, -1 while nothing matched */
};
void w16_name_match_start(W16NameMatch &match, const std::string &dos_name);
void w16_name_match_offer(W16NameMatch &match, const char *entry);
/* How an entry known to fold as the DOS name matches it. */
int w16_name_match_rank(const W16NameMatch &match, const std::string &entry);

/* A file's entry was deleted by the DOS name `dos_name`: when the entry's
 * name is not UTF-8 of the page's text (left in other bytes), a new file of
 * that DOS name in that directory takes the entry's name back rather than
 * the UTF-8 of the DOS name, so that replacing a file (delete, then rename
 * the new copy to its name) keeps its name. given_back answers for a name
 * about to be made in host_dir. */
void w16_host_name_deleted(const std::string &host_path, const std::string &dos_name);
bool w16_host_name_given_back(const std::string &host_dir, const std::string &dos_name, std::string &name);

/* Looks a DOS name up in a host directory without regard to case, as a
 * DOS path is mapped, through the directory's name index (an index is
 * made once a directory is looked up often, and kept current with every
 * change anybody makes there): 1 with the entry's spelling in found (as
 * W16NameMatch chooses), 0 when the directory holds no such entry, -1 when
 * it has no index (yet), and the caller reads the directory itself. A
 * lookup costs the same however many entries the directory holds. */
int w16_host_name_lookup(const std::string &host_dir, const std::string &name, std::string &found);
/* The program itself just made (present) or removed the entry at
 * host_path (a file or directory made, deleted, renamed from or to): its
 * directory's name index takes it in at once, without waiting for the
 * event the change queued. */
void w16_name_index_own_entry(const std::string &host_path, bool present);
/* Something outside the program may have changed the host's directories
 * since (the program waited for the user, started a program, loaded a
 * library): the next lookup looks at the indexes' queue first, also while
 * a file is being copied. */
void w16_name_index_outside_ran(void);

/* The DOS path of a host path through the longest matching drive link
 * (Z: as the fallback), with the names the host gives its entries, except
 * that the Windows, system and temporary directories keep their DOS names
 * C:\WINDOWS, C:\WINDOWS\SYSTEM and C:\WINDOWS\TEMP whatever the host
 * calls them. */
std::string w16_host_to_dos(const std::string &host_path);

/* Current drive and directory, "C:\" until the program file is known, then
 * the program file's directory. Setting takes a DOS directory; false when it
 * does not name an existing directory. */
std::string w16_current_dir();
bool w16_set_current_dir(const char *dos_dir);

/* The names of the stand-ins a new prefix has in its Windows directory
 * (NOTEPAD.EXE, ...), by index from 0; NULL past the last. */
const char *w16_standin_name(size_t index);

/* ---- Programs ------------------------------------------------------------ */

/* A host program as a shell finds it: a name with a '/' as given, else the
 * first executable file of that name in the directories of PATH. */
bool w16_find_host_program(const char *name, std::string &path);

/* The program file of a WinExec command line (its first word), found as
 * WinExec finds it; the host path and the DOS path of what was found. */
bool w16_find_command_program(const char *command_line, std::string &host_path, std::string &dos_path);

/* ---- The program file ---------------------------------------------------- */

/* The host path of the program file (entry.cpp sets it from /proc/self/exe;
 * tests set their own). Also makes its directory the current directory. */
void w16_set_module_path(const char *host_path);
const std::string &w16_module_host_path();
/* The program file as a DOS path of a drive that is no host directory (an
 * image drive, for install16 given disk images); its host path is then
 * empty. Also makes its directory the current directory. */
void w16_set_module_dos_path(const char *dos_path);
/* The program file's DOS path, whichever way it was set; empty when none. */
std::string w16_module_dos_path();

/* Whether the program file is an installer file the bare program was
 * given (install16 FILE), rather than the program's own file; the entry
 * sets it (program_file.cpp). Such a run is contained (containment.cpp). */
void w16_set_program_file_given(bool given);
bool w16_program_file_given(void);

/* Whether the host program (WinExec) or the host library (LoadLibrary) at
 * host_path, found for dos_path, may not be used: in a contained run any
 * but a stand-in (`standin`), in every run one whose bytes a contained run
 * wrote; a refusal is traced, and the first of its kind told on stderr,
 * naming the setting that allows it (W16_HOST_PROGRAMS=1,
 * W16_HOST_LIBRARIES=1). */
bool w16_host_program_refused(const std::string &dos_path, const std::string &host_path, bool standin);
bool w16_host_library_refused(const std::string &dos_path, const std::string &host_path);
/* Whether a host program has been refused in this process. */
bool w16_host_program_was_refused(void);
/* Whether the host file bears the mark of an installer run as a file (or
 * lies where no marks are kept while such a run has written to the
 * prefix). */
bool w16_host_file_marked(const std::string &host_path);
/* Gives a copy (open as to_fd) the mark of an installer run as a file that
 * the original (from_fd) bears, if any. */
void w16_copy_installer_mark(int from_fd, int to_fd);

/* The instance handle the platform passes to WinMain. */
#define W16_PROGRAM_INSTANCE ((HINSTANCE)0x0100)

/* ---- Installers on disk images (image_installer.cpp) -------------------- */

/* Whether a host file looks like a disk image (a CD's volume descriptor, a
 * boot sector's jump, a partition table), whether or not it can be read:
 * a damaged image is still told as one. */
bool w16_looks_like_disk_image(const std::string &host_path);
/* Makes the images (host paths, in order) the disks of a drive: A: for
 * floppy and hard-disk images, D: for CD images. Returns the drive, or 0
 * with the problem when one cannot be read or they mix CDs and floppies. */
char w16_take_disk_images(const std::vector<std::string> &images, std::string &problem);
/* The installer on the image drive: SETUP.EXE, else INSTALL.EXE, else the
 * only .EXE that holds an archive (holds_archive tells, given its DOS
 * path), in the root and then level by level below it. Its DOS path and
 * why it was chosen; false with the problem when there is none. */
bool w16_find_installer_on_drive(char drive, bool (*holds_archive)(const std::string &dos_path),
                                 std::string &dos_path, std::string &why, std::string &problem);
/* The bare program's arguments from `first` on that are disk images:
 * the index of the first argument behind them, -1 when argv[first] is no
 * image. */
int w16_disk_image_arguments(int argc, char **argv, int first, std::vector<std::string> &images);
/* Puts the images into their drive, finds the installer on the first and
 * makes it the program file, saying on stderr which file it runs; false
 * with the problem (naming the image) when it cannot. holds_archive is
 * asked of the chosen file last. */
bool w16_run_from_disk_images(const std::vector<std::string> &images,
                              bool (*holds_archive)(const std::string &dos_path), std::string &problem);

/* ---- File handles -------------------------------------------------------- */

/* Registers an open host descriptor as a file handle (the handle table takes
 * over the descriptor); HFILE_ERROR when the table is full. Its position is
 * asked of the host at every _llseek, so the descriptor may also be used
 * directly. */
HFILE w16_handle_from_fd(int fd);
/* Opens the first of `count` host shared libraries that loads (dlopen,
 * RTLD_NOW | RTLD_LOCAL): a library the platform uses only when a feature
 * needs it (SDL2, libarchive). Null when none loads, with the loader's
 * reason, or `missing` when it gives none, in why. */
void *w16_open_host_library(const char *const *names, size_t count, const char *missing, std::string &why);

/* Writes out the pieces of a line that _lwrite holds back (file_handles.cpp)
 * before anything else can look at the file: every other file call does it
 * itself; the message loop and the end of the run call this. */
void w16_release_held_writes(void);
/* The host descriptor behind a handle, -1 when the handle is not open. A
 * handle of a file the kernel opened itself keeps its position in step
 * with its reads, writes and seeks: the descriptor is not to be read,
 * written or moved past it. */
int w16_fd_of(HFILE file);

/* ---- Strings ------------------------------------------------------------- */

/* wsprintf on a va_list (the same formats and the same 1024-byte limit). */
int w16_vsprintf(LPSTR dest, LPCSTR format, va_list args);
/* The value of a hexadecimal digit (either case), -1 for another character. */
int w16_hex_digit(char c);

/* ---- Exports for DLLs ----------------------------------------------------- */

/* A program that loads DLLs refers to this, which links in the C-named
 * exports of dll_api.h (the stub's main() does; so do the kernel tests). */
extern const void *const w16_dll_exports;

/* ---- Host helpers -------------------------------------------------------- */

/* The DOS error code for a host errno value. */
int w16_dos_error_from_errno(int error);

/* Writes all `count` bytes at the descriptor's position, again after a
 * signal; false with errno set (ENOSPC when the host takes no byte). */
bool w16_write_all(int fd, const void *bytes, size_t count);
/* Copies the first `length` bytes of `source` to `target`'s position, in the
 * kernel where it can (copy_file_range), else through a buffer; `source`'s
 * own position does not move. */
bool w16_copy_bytes(int source, int target, int64_t length);
/* Reads a whole host file; false when it cannot be read. */
bool w16_read_file(const std::string &host_path, std::string &content);
/* Writes a whole host file through a temporary file in the same directory
 * that is renamed into place, so a crash never leaves half a file. */
bool w16_write_file_atomic(const std::string &host_path, const std::string &content);
/* The same for a file of the emulated machine that the platform keeps in
 * one of its formats (INI files, REGDB.REG, Program Manager's files: the
 * W16_MANAGED_ names of journal.h): the run's record keeps its old content
 * first. */
bool w16_write_machine_file(const std::string &host_path, const std::string &dos_path, const std::string &content,
                            const char *managed);

/* ---- Text files line by line --------------------------------------------- */

/* One line of a text file: its text and the line ending it had ("\r\n",
 * "\n", "\r", or "" for an unended last line). */
struct W16TextLine {
    std::string text;
    std::string ending;
};

/* The lines of a text file, ended by CR LF, LF or a CR alone, as Windows
 * reads them; joining them again gives the content back byte for byte. An
 * empty content has no lines. */
std::vector<W16TextLine> w16_split_lines(const std::string &content);
std::string w16_join_lines(const std::vector<W16TextLine> &lines);
/* The ending of lines added to a file: its first line's, CR LF when that
 * has none (a new file, or one unended line). */
std::string w16_new_line_ending(const std::vector<W16TextLine> &lines);
/* The text without the spaces and tabs around it. */
std::string w16_trim_blanks(const std::string &text);
/* Starts the section "[name]" at the end of the lines: the last line gets
 * `ending` if it had none, and a blank line parts the new header from a last
 * line that holds text. */
void w16_append_section_header(std::vector<W16TextLine> &lines, const std::string &name,
                               const std::string &ending);

/* ---- The run (run.cpp, signals.cpp, run_files.cpp) ------------------------ */

/* Exit statuses of a run the headless interface ends, beside the program's
 * own (W16_EXIT_FINISHED, W16_EXIT_ABORTED). */
#define W16_EXIT_BAD_INPUT 2     /* the input file cannot be read or has an error */
#define W16_EXIT_STUCK 3         /* the run cannot go on as scripted */
#define W16_EXIT_SETUP 4         /* a setting cannot be honoured: no display for sdl, an output file */

/* main() calls start before WinMain and finish with its result, which it
 * returns. Start installs the signal handlers and prepares the run report
 * (a report file that cannot be written ends the run with W16_EXIT_SETUP). */
void w16_run_start(const char *command_line);
int w16_run_finish(int exit_code);
/* Whether this process is a run of the program (main() has started it),
 * rather than code calling the platform in-process (the unit tests). */
bool w16_run_started(void);
/* Ends the run at once: the reason on stderr and as run-end in the trace,
 * the end hooks and the report, the temporary files removed, exit. */
[[noreturn]] void w16_end_run(int exit_code, const char *reason);
/* Called (once each, in the order given) when the run finishes. */
typedef void (*W16RunEndHook)(int exit_code);
void w16_at_run_end(W16RunEndHook hook);
/* What w16_next_box_reports said of the message box now being shown
 * (W16_BOX_ERROR, W16_BOX_OUTCOME, 0 for an ordinary box); asking clears it. */
int w16_take_box_kind(void);

/* The signal (SIGINT, SIGTERM, SIGHUP) that asked the run to stop, or 0. */
int w16_stop_signal(void);
const char *w16_signal_name(int sig);
void w16_install_signal_handlers(void);
void w16_reset_stop_signal(void);  /* for tests */

/* The program polled its queue for the polls-th time: a kill_at_pump fault
 * (W16_FAULTS) may end the process here. */
void w16_fault_poll(uint64_t polls);
/* Line `line` of the run's install record was written: a
 * kill_at_record_line fault may end the process here. */
void w16_fault_record_line(uint64_t line);
/* Whether a power_cut_at_record_line fault strikes once line `line` is
 * written: the record then cuts itself back to what it had synced and the
 * process kills itself (platform/journal). */
bool w16_fault_power_cut_at_record_line(uint64_t line);
/* A names_in_order fault: 1 or 0 to take the install record's file system
 * to keep the changes of its directories in order or not, -1 when unset. */
int w16_fault_names_in_order(void);
/* install16-uninstall said what it did for the step-th time: a
 * kill_at_undo_step fault may end it here. */
void w16_fault_undo_step(uint64_t step);

/* Removes the temporary files GetTempFileName made and the scratch files the
 * program marked (w16_scratch_file) that are still there; async-signal-safe. */
void w16_remove_temp_files(void);

/* The terminal on stdin gives keys one by one, without echo (on), or has
 * the mode it came with again (off); false when the mode cannot be set.
 * Signal keys (Ctrl+C) keep sending their signals. */
bool w16_terminal_keys(bool on);
/* Puts the terminal's own mode back if the keys mode is on; async-signal-safe,
 * called at every end of the run. */
void w16_terminal_restore(void);
/* The terminal display leaves a line unfinished (a progress line that
 * rewrites itself, an answer being typed): whatever else is written to
 * stderr first ends it (w16_terminal_break_line), so it starts a line of
 * its own. */
void w16_terminal_line_open(bool open);
void w16_terminal_break_line(void);

/* A file the run changed (kept only while a run report or the summary is
 * asked for). */
struct W16FileChange {
    std::string host_path;
    bool existed_before;         /* it existed before the run first changed it */
    bool whole_file;             /* first written whole (w16_write_file_atomic): configuration */
};
const std::vector<W16FileChange> &w16_file_changes(void);

/* ---- The run report (report/run_report.cpp, W16_REPORT=FILE) ---------------- */

bool w16_report_enabled(void);
/* Empties the report file, so that a stale report never stands for this
 * run; false with the reason when it cannot be written. */
bool w16_report_start(const char *command_line, std::string &problem);
/* Every trace line, as written (without its newline). */
void w16_report_trace_line(const std::string &line);
/* A message box of a kind the program marked, as it is shown. */
void w16_report_box(int kind, const char *text);
/* Why the headless interface ended the run. */
void w16_report_stop_reason(const char *reason);
/* Writes the report (atomically); false when it cannot be written. */
bool w16_report_write(int exit_code);

/* ---- The summary at the end (report/run_summary.cpp) ------------------------ */

/* W16_QUIET=1: the run writes no summary and no lines for the questions it
 * answers without input. */
bool w16_quiet(void);
/* The summary is written: stderr is a terminal and W16_QUIET is not 1. */
bool w16_summary_wanted(void);
/* The progress shown so far (a percentage), for how far a run got. */
void w16_summary_progress(int percent);
/* Writes the summary line, when wanted, at the end of the run. */
void w16_summary_write(int exit_code);

/* Whether the processor has the SHA extensions and the SSSE3 and SSE4.1
 * the rounds with them need (processor.cpp). */
bool w16_processor_has_sha(void);

/* SHA-256 of bytes, and of a host file, as 64 lower-case hex digits. */
std::string w16_sha256_hex(const void *data, size_t length);
bool w16_sha256_file(const std::string &host_path, std::string &hex);
/* The same fed piece by piece: begin, add the pieces, end. */
struct W16Sha256 {
    uint32_t state[8];
    uint8_t block[64];
    size_t used;                 /* bytes in block */
    uint64_t total;              /* bytes hashed so far */
};
void w16_sha256_begin(W16Sha256 &h);
void w16_sha256_add(W16Sha256 &h, const void *bytes, size_t length);
std::string w16_sha256_end(W16Sha256 &h);

/* Forgets the cached prefix, current directories and fault settings, so that
 * a test can start afresh with its own W16PREFIX and W16_FAULTS. */
void w16_kernel_reset();

#endif

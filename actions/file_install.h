/*
 * file_install.h: the path and file helpers of file installation.
 *
 * copy_file_record and delete_file_record (handlers.h) put the packed files
 * onto the target system; these are the pieces they are built from, also
 * used by the prompts (backup directory) and tested on their own.
 */
#ifndef I16_FILE_INSTALL_H
#define I16_FILE_INSTALL_H

#include "../platform/windows.h"

#define PROGRESS_PATH_TAIL 26       /* characters of a long path's end that the progress text keeps */
#define COPY_CHUNK_SIZE 2048        /* bytes per read when a file is copied */
#define FILE_PATH_SIZE 256          /* a DOS path with its terminator */
#define TEMP_EXTRACT_PREFIX "MID"   /* temporary extraction in the temporary-files directory */
#define TEMP_DIR_PREFIX "MIB"       /* the probe that finds the temporary-files directory */
#define IN_PLACE_BASE_NAME "MIRDINST.%$"  /* with "C": the in-place extraction's name */

/* Creates the directory in front of every backslash of path, left to right;
 * every result is ignored. The name behind the last backslash is not made. */
void make_path_dirs(LPCSTR path);

#define BACKUP_FAILED -1          /* backup_file: the file is there, its backup could not be made */

/* Copies the file at path into the backup directory (macro slot backup_macro)
 * under its own name, with its date and time. Returns 1 when a complete copy
 * was written; 0 when there is nothing to back up (no file, or the backup
 * directory is the file's own); BACKUP_FAILED when the file is there but no
 * complete copy could be made (unreadable, a backup path too long for
 * FILE_PATH_SIZE, no room, no access), and a partial copy is removed again.
 * With hand_back non-zero, path (FILE_PATH_SIZE bytes) receives the backup's
 * path when one was made. */
int backup_file(LPSTR path, int hand_back);

/* Whether a destination names a file the in-place name can be placed
 * beside: it has a file name behind its last backslash, not "." or "..",
 * and no drive without a directory ("D:NAME" would put the temporary file
 * into the current directory of the current drive). A file record whose
 * destination does not is refused before anything is written. */
bool destination_names_file(LPCSTR path);

/* The directory part of path, the text in front of its last backslash,
 * into dir (size bytes, cut to fit); empty when it has no backslash. It is
 * the application directory of a version-checking install. */
void directory_part(LPCSTR path, LPSTR dir, int size);

/* The position just behind the last backslash of path, or path itself. */
LPSTR file_name_part(LPSTR path);
LPCSTR file_name_part(LPCSTR path);

/* The progress dialog's text: "Copying " + description ("file" when empty) +
 * ":" LF + the path, shortened to its first component, "..." and at most its
 * last 26 characters cut at a backslash. dest_size bytes at most, terminator
 * included; the description is cut first, then the path loses its front. */
void build_progress_text(LPSTR dest, int dest_size, LPCSTR description, LPCSTR path);

/* Copies the open file source into a new file at dest_path (normal attributes,
 * an existing file truncated) and gives it the source's date and time.
 * Returns 0 when the file could not be created, 1 when every byte was written,
 * -1 when a read failed or a write came up short (the partial file is left
 * for the caller). */
int copy_open_file(HFILE source, LPCSTR dest_path);

#endif

/*
 * version_internal.h: the resources of an executable file: its version
 * resource, as the version-checked installation (VerFindFile,
 * VerInstallFile) reads it, and the resources other readers find (icons).
 *
 * The reader works on a byte source, a random-access view of a file's bytes,
 * so that the same code reads host files through the KERNEL file calls and
 * byte arrays in memory. It understands 16-bit NE and 32-bit (and 64-bit) PE
 * executables and DLLs behind their MZ header. Every offset and length taken
 * from the file is checked against the bytes that exist: a damaged or hostile
 * file yields W16_VER_NONE, never a read outside what the source holds.
 */
#ifndef W16_VERSION_INTERNAL_H
#define W16_VERSION_INTERNAL_H

#include "../windows.h"

/* What the version checks compare between two copies of a file. */
struct W16VersionInfo {
    DWORD file_version_ms;     /* dwFileVersionMS: major.minor */
    DWORD file_version_ls;     /* dwFileVersionLS: release.build */
    DWORD file_os;             /* dwFileOS, kept for the trace */
    DWORD file_type;           /* dwFileType: VFT_APP, VFT_DLL, ... */
    bool has_translation;      /* a VarFileInfo\Translation value was found */
    WORD language;             /* its first entry's language (low word) */
    WORD code_page;            /* its first entry's code page (high word) */
};

/* A random-access view of a file. read answers 0 when all count bytes at
 * offset were stored into buffer, non-zero otherwise (then buffer holds
 * nothing useful). Offsets beyond size always fail. */
struct W16ByteSource {
    int (*read)(void *context, DWORD offset, void *buffer, DWORD count);
    void *context;
    DWORD size;
};

/* Results of the readers. */
#define W16_VER_OK 0
#define W16_VER_NONE 1          /* no version resource, or not one that makes sense */
#define W16_VER_CANNOT_OPEN 2   /* the file could not be opened */

/* Largest version resource read: both layouts count their length in a WORD. */
#define W16_VER_RESOURCE_MAX 0xFFFF

/* The resource type of version resources (RT_VERSION, 16). */
#define W16_VER_RT_VERSION 16

/* ---- Resources of executables ---------------------------------------------- */

/* Resource types. */
#define W16_VER_RT_ICON 3
#define W16_VER_RT_GROUP_ICON 14

/* Which resource of a type is wanted: the one whose integer id is `value`,
 * or (by_index) the value-th of the type, counting from 0 in the order of
 * the file's resource table. Its length is cut to max_length. */
struct W16ResourceWanted {
    WORD type;
    bool by_index;
    DWORD value;
    DWORD max_length;
};

/* Kinds of executables the readers know. */
#define W16_VER_IMAGE_NE 1
#define W16_VER_IMAGE_PE 2

/* Finds a resource of the NE or PE executable in source: on success
 * *offset and *length give its bytes and *kind what the executable is. */
int w16_ver_find_resource(const W16ByteSource *source, const W16ResourceWanted *wanted, DWORD *offset,
                          DWORD *length, int *kind);

/* A file named by a DOS path as a byte source, open until closed. The
 * source reads through the file's handle, so the struct stays in place
 * while it is used. */
struct W16FileSource {
    HFILE file;
    W16ByteSource source;
};
int w16_ver_open_file(LPCSTR dos_path, W16FileSource *file);   /* W16_VER_OK or W16_VER_CANNOT_OPEN */
void w16_ver_close_file(W16FileSource *file);

/* Bytes in memory as a byte source (data must outlive it). */
struct W16MemorySource {
    const BYTE *data;
    DWORD size;
    W16ByteSource source;
};
void w16_ver_memory_source(const void *data, DWORD size, W16MemorySource *memory);

/* Reads the version resource of the executable in source. */
int w16_ver_read_image(const W16ByteSource *source, W16VersionInfo *info);
/* The same on bytes in memory. */
int w16_ver_read_memory(const void *data, DWORD size, W16VersionInfo *info);
/* The same on a file named by a DOS path. */
int w16_ver_read_file(LPCSTR dos_path, W16VersionInfo *info);

/* Finds a resource of an NE file whose NE header lies at ne_offset; on
 * success *offset and *length give its bytes in the file. */
int w16_ver_find_ne(const W16ByteSource *source, DWORD ne_offset, const W16ResourceWanted *wanted, DWORD *offset,
                    DWORD *length);
/* The same for a PE file whose "PE\0\0" signature lies at pe_offset. */
int w16_ver_find_pe(const W16ByteSource *source, DWORD pe_offset, const W16ResourceWanted *wanted, DWORD *offset,
                    DWORD *length);

/* Parses a version resource's block tree: the 16-bit VS_VERSION_INFO layout
 * with ANSI keys (NE files) or the 32-bit VS_VERSIONINFO layout with UTF-16
 * keys (PE files). */
int w16_ver_parse_block16(const BYTE *data, DWORD size, W16VersionInfo *info);
int w16_ver_parse_block32(const BYTE *data, DWORD size, W16VersionInfo *info);

/* Little-endian fields of a buffer; the caller has checked the bounds. */
inline WORD w16_ver_word(const BYTE *p) { return (WORD)(p[0] | (p[1] << 8)); }
inline DWORD w16_ver_dword(const BYTE *p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

/* The bits of a VerInstallFile result by which the new file is refused after
 * comparing it with the copy in use (VIF_MISMATCH and the reasons); 0 when
 * the new file may replace it. Without VIFF_FORCEINSTALL only. */
DWORD w16_ver_compare(const W16VersionInfo *new_file, const W16VersionInfo *in_use);

/* ---- The decisions of the version checks ---------------------------------- */

/* How the decisions see the files: whether a DOS path names an existing
 * file (not a directory). VerFindFile and VerInstallFile ask the machine's
 * own drives; install16-list asks its picture of what a run would have
 * installed by then, so that both decide by the same code. */
struct W16VerFiles {
    bool (*is_file)(void *context, LPCSTR dos_path);
    void *context;
};

/* The files of the machine itself, through the KERNEL file calls. */
extern const W16VerFiles w16_ver_machine_files;

/* VerFindFile's decision: into `destination` the directory the file goes
 * to, into `found` the directory of a copy in use ("" when none), each
 * without a trailing backslash and cut to its size. Returns VFF_CURNEDEST
 * when the copy lies elsewhere than the destination, else 0. */
DWORD w16_ver_find(const W16VerFiles *files, UINT flags, LPCSTR file_name, LPCSTR windows_dir, LPCSTR app_dir,
                   char *found, size_t found_size, char *destination, size_t destination_size);

/* VerInstallFile's copy in use for a file about to be installed as
 * dest_path (dest_dir\dest_name): current_dir\dest_name when that is a
 * file, else dest_path when that is one, else "" (into current_path, of
 * current_size bytes). *elsewhere: the copy lies elsewhere than dest_path,
 * so that an install deletes it. */
void w16_ver_copy_in_use(const W16VerFiles *files, LPCSTR current_dir, LPCSTR dest_name, LPCSTR dest_path,
                         char *current_path, size_t current_size, bool *elsewhere);

/* The bits by which the version check refuses a new file against the copy
 * in use: 0 when either has no version (NULL) or the new one may replace
 * it; else w16_ver_compare's. Read-only copies are the caller's to judge. */
DWORD w16_ver_refuse(const W16VersionInfo *new_file, const W16VersionInfo *in_use);

/* ---- DOS paths of the version checks -------------------------------------- */

/* The longest DOS path handled, terminator included (as the program's own
 * path buffers). */
#define W16_VER_PATH_MAX 260

/* Copies a directory without its trailing backslashes ("C:\" becomes "C:",
 * the form that stands for a root). False when it does not fit. */
bool w16_ver_trim_dir(char *out, size_t size, LPCSTR dir);
/* dir, a backslash unless dir is empty or ends in one, and name. False when
 * the result does not fit. */
bool w16_ver_join(char *out, size_t size, LPCSTR dir, LPCSTR name);
/* Whether two DOS paths name the same place, compared in their full forms
 * without regard to case or trailing backslashes. */
bool w16_ver_same_path(LPCSTR a, LPCSTR b);
/* Whether a DOS path names an existing file (not a directory) or directory. */
bool w16_ver_is_file(LPCSTR path);
bool w16_ver_is_dir(LPCSTR path);

#endif

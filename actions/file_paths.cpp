/*
 * file_paths.cpp: DOS path helpers of file installation and the progress text.
 *
 * Paths are split at backslashes only; a drive and colon in front are just
 * text. Every write is bounded by the size its caller gives.
 */
#include "file_install.h"

LPCSTR file_name_part(LPCSTR path)
{
    LPCSTR name = path;
    for (LPCSTR p = path; *p; p++)
        if (*p == '\\')
            name = p + 1;
    return name;
}

LPSTR file_name_part(LPSTR path) { return const_cast<LPSTR>(file_name_part((LPCSTR)path)); }

void directory_part(LPCSTR path, LPSTR dir, int size)
{
    if (size <= 0)
        return;
    lstrcpyn(dir, path, size);
    LPSTR name = file_name_part(dir);
    if (name > dir)
        name[-1] = '\0';
    else
        dir[0] = '\0';
}

bool destination_names_file(LPCSTR path)
{
    LPCSTR name = file_name_part(path);
    if (!name[0] || lstrcmp(name, ".") == 0 || lstrcmp(name, "..") == 0)
        return false;
    for (LPCSTR p = name; *p; p++)
        if (*p == ':')
            return false;
    return true;
}

void make_path_dirs(LPCSTR path)
{
    char prefix[FILE_PATH_SIZE];
    for (int i = 0; path[i] && i < FILE_PATH_SIZE - 1; i++) {
        if (path[i] != '\\')
            continue;
        lstrcpyn(prefix, path, i + 1);
        _dos_mkdir(prefix);
    }
}

/* Appends length bytes of text to dest[0..size), keeping the terminator. */
static void append(LPSTR dest, int size, int *used, LPCSTR text, int length)
{
    int room = size - 1 - *used;
    if (length > room)
        length = room;
    for (int i = 0; i < length; i++)
        dest[(*used)++] = text[i];
    dest[*used] = '\0';
}

static const char PROGRESS_COPYING[] = "Copying ";
static const char PROGRESS_NO_DESCRIPTION[] = "file";
static const char PROGRESS_COLON_LF[] = ":\n";
static const char PROGRESS_ELLIPSIS[] = "...";

/* The path as the progress text shows it: whole up to PROGRESS_PATH_TAIL
 * characters; longer, its first component with its backslash, "..." and the
 * end of the path from the first backslash at or after n - 26. */
static int shorten_path(LPSTR dest, int size, LPCSTR path)
{
    int n = lstrlen(path);
    int used = 0;
    dest[0] = '\0';
    int tail = -1;
    for (int i = n > PROGRESS_PATH_TAIL ? n - PROGRESS_PATH_TAIL : n; i < n; i++)
        if (path[i] == '\\') {
            tail = i;
            break;
        }
    int head_end = -1;
    for (int i = 0; i < n; i++)
        if (path[i] == '\\') {
            head_end = i;
            break;
        }
    if (tail >= 0 && tail > head_end) {
        append(dest, size, &used, path, head_end + 1);
        append(dest, size, &used, PROGRESS_ELLIPSIS, 3);
        append(dest, size, &used, path + tail, n - tail);
    } else {
        append(dest, size, &used, path, n);
    }
    return used;
}

void build_progress_text(LPSTR dest, int dest_size, LPCSTR description, LPCSTR path)
{
    if (dest_size <= 0)
        return;
    /* Room for any shortened path of a FILE_PATH_SIZE value: the head, the
     * ellipsis and the tail can add three characters to the whole path. */
    char shown[FILE_PATH_SIZE + 8];
    int shown_length = shorten_path(shown, sizeof shown, path);
    LPCSTR what = description[0] ? description : PROGRESS_NO_DESCRIPTION;
    int what_length = lstrlen(what);

    int fixed = lstrlen(PROGRESS_COPYING) + lstrlen(PROGRESS_COLON_LF);
    int room = dest_size - 1 - fixed;
    if (room < 0)
        room = 0;
    /* The path is what tells the user where the file goes: it keeps its room
     * and the description gives way. A path that alone does not fit keeps its
     * end, the file name, behind "...". */
    LPCSTR path_text = shown;
    bool path_cut = false;
    if (shown_length > room) {
        int keep = room > 3 ? room - 3 : 0;
        path_text = shown + shown_length - keep;
        shown_length = keep;
        path_cut = room > 3;
    }
    int path_room = shown_length + (path_cut ? 3 : 0);
    if (what_length > room - path_room)
        what_length = room - path_room > 0 ? room - path_room : 0;

    int used = 0;
    dest[0] = '\0';
    append(dest, dest_size, &used, PROGRESS_COPYING, lstrlen(PROGRESS_COPYING));
    append(dest, dest_size, &used, what, what_length);
    append(dest, dest_size, &used, PROGRESS_COLON_LF, lstrlen(PROGRESS_COLON_LF));
    if (path_cut)
        append(dest, dest_size, &used, PROGRESS_ELLIPSIS, 3);
    append(dest, dest_size, &used, path_text, shown_length);
}

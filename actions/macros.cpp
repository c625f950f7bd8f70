/*
 * macros.cpp: the macro table and the expansion of macro names in strings.
 *
 * The table is two parallel arrays of 32 slots (names of at most 15
 * characters, percent signs included, and values of at most 127), allocated
 * by start-up, and macro_count, the number of slots in use. init_macros fills
 * the five built-in slots when the script is loaded; prompts and called DLLs
 * add further slots later.
 *
 * Expansion rescans what it inserts, so a value that names macros is
 * expanded in turn. Bounds kept here, whatever the table holds:
 * - at most MACRO_MAX_SUBSTITUTIONS substitutions per expansion whose value
 *   is at least as long as the name it replaces: a value that names itself,
 *   directly or through other values, would otherwise never end; after the
 *   last one the rest of the text is left as it stands. A substitution with
 *   a shorter value ("%%" for "%") always shortens the text, so those are
 *   not counted: between two counted ones only finitely many can follow,
 *   and a long run of them (a value of many percent signs) goes to its end;
 * - the result is cut to the receiving buffer (dest_size - 1 characters), and
 *   the text behind a matched name is carried through a 1024-byte temporary;
 *   the caller learns of a cut, since a cut path names another file;
 * - names and values are read only within their slots, and only the first
 *   MACRO_SLOTS slots are looked at even when macro_count says more;
 * - an empty name matches nothing (it would match at every percent sign).
 */
#include "macros.h"

#include <cstring>

#include "../core/installer_state.h"

char (*macro_names)[MACRO_NAME_SIZE] = nullptr;
char (*macro_values)[MACRO_VALUE_SIZE] = nullptr;
uint16_t macro_count = 0;

#define MACRO_TEMP_SIZE 1024
#define MACRO_PATH_SIZE 260

/* Copies at most size - 1 characters of src and terminates; returns the
 * number of characters copied. */
static int copy_bounded(char *dest, const char *src, int size)
{
    if (size <= 0)
        return 0;
    int n = 0;
    while (n < size - 1 && src[n]) {
        dest[n] = src[n];
        n++;
    }
    dest[n] = 0;
    return n;
}

/* Length of a zero-terminated text held in a slot of `size` bytes. */
static int slot_length(const char *slot, int size)
{
    int n = 0;
    while (n < size - 1 && slot[n])
        n++;
    return n;
}

static char fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

/* The first slot whose name begins `text`, letters A-Z folded; -1 for none.
 * Sets *name_length to the matched name's length. */
static int match_macro(const char *text, int *name_length)
{
    int count = macro_count < MACRO_SLOTS ? macro_count : MACRO_SLOTS;
    for (int slot = 0; slot < count; slot++) {
        const char *name = macro_names[slot];
        int length = slot_length(name, MACRO_NAME_SIZE);
        if (length == 0)
            continue;
        int i = 0;
        while (i < length && text[i] && fold(text[i]) == fold(name[i]))
            i++;
        if (i == length) {
            *name_length = length;
            return slot;
        }
    }
    return -1;
}

/* copy_bounded that tells whether the whole of src fitted. */
static bool copy_whole(char *dest, const char *src, int size, int *copied)
{
    *copied = copy_bounded(dest, src, size);
    return src[*copied] == 0;
}

int expand_macros(char *dest, const char *src, int dest_size)
{
    if (!dest || dest_size <= 0)
        return 0;
    int written = 0;
    bool whole = true;
    if (dest != src) {
        whole = copy_whole(dest, src ? src : "", dest_size, &written);
    } else {
        whole = (int)strnlen(dest, (size_t)dest_size) < dest_size;
        dest[dest_size - 1] = 0;
    }
    if (!macro_names || !macro_values)
        return whole;

    char saved[MACRO_TEMP_SIZE];
    int pos = 0;
    int substitutions = 0;
    for (;;) {
        const char *percent = strchr(dest + pos, '%');
        if (!percent)
            return whole;
        pos = (int)(percent - dest);
        int name_length = 0;
        int slot = match_macro(dest + pos, &name_length);
        if (slot < 0) {
            pos++;
            continue;
        }
        char value[MACRO_VALUE_SIZE];
        int value_length = copy_bounded(value, macro_values[slot], MACRO_VALUE_SIZE);
        if (value_length >= name_length) {
            if (substitutions == MACRO_MAX_SUBSTITUTIONS)
                return whole;
            substitutions++;
        }
        int kept;
        whole = copy_whole(saved, dest + pos + name_length, (int)sizeof saved, &kept) && whole;
        int room = dest_size - pos;
        whole = copy_whole(dest + pos, value, room, &written) && whole;
        whole = copy_whole(dest + pos + written, saved, room - written, &kept) && whole;
    }
}

/* Cuts a path at its last backslash, removing the backslash: the directory of
 * a file ("C:\WINDOWS\TEMP\X.TMP" -> "C:\WINDOWS\TEMP", "C:\X" -> "C:"). A
 * path without a backslash stays as it is. */
static void cut_at_last_backslash(char *path)
{
    char *last = strrchr(path, '\\');
    if (last)
        *last = 0;
}

/* A directory value carries no trailing backslash ("C:\" -> "C:"). */
static void drop_trailing_backslash(char *path)
{
    int n = (int)strlen(path);
    if (n > 0 && path[n - 1] == '\\')
        path[n - 1] = 0;
}

static void set_slot(int slot, const char *name, const char *value)
{
    copy_bounded(macro_names[slot], name, MACRO_NAME_SIZE);
    copy_bounded(macro_values[slot], value, MACRO_VALUE_SIZE);
}

/* Finds the value of built-in slot 1-4 into its slot. */
static void find_builtin(int slot)
{
    char path[MACRO_PATH_SIZE];
    path[0] = 0;
    switch (slot) {
    case MACRO_SLOT_WIN:
        GetWindowsDirectory(path, MACRO_VALUE_SIZE);
        path[MACRO_VALUE_SIZE - 1] = 0;
        drop_trailing_backslash(path);
        set_slot(slot, "%WIN%", path);
        break;
    case MACRO_SLOT_SYS:
        GetSystemDirectory(path, MACRO_VALUE_SIZE);
        path[MACRO_VALUE_SIZE - 1] = 0;
        drop_trailing_backslash(path);
        set_slot(slot, "%SYS%", path);
        break;
    case MACRO_SLOT_TEMP:
        /* The system's temporary directory is where GetTempFileName puts
         * its files; the file it creates is deleted at once. */
        if (GetTempFileName(0, "MIB", 0, path) != 0)
            _dos_delete(path);
        else
            path[0] = 0;
        path[MACRO_PATH_SIZE - 1] = 0;
        cut_at_last_backslash(path);
        set_slot(slot, "%TEMP%", path);
        break;
    case MACRO_SLOT_INST:
        if (GetModuleFileName(instance, path, MACRO_VALUE_SIZE) <= 0)
            path[0] = 0;
        path[MACRO_VALUE_SIZE - 1] = 0;
        cut_at_last_backslash(path);
        set_slot(slot, "%INST%", path);
        break;
    }
}

int init_macros(void)
{
    set_slot(MACRO_SLOT_PERCENT, "%%", "%");
    macro_count = 1;
    for (int slot = MACRO_SLOT_WIN; slot <= MACRO_SLOT_INST; slot++) {
        find_builtin(slot);
        macro_count = (uint16_t)(slot + 1);
        if (install_mode == MODE_MANUAL && confirm_system_directory(slot) != 0)
            return RUN_ABORTED;
    }
    macro_count = MACRO_BUILTIN_COUNT;
    return 0;
}

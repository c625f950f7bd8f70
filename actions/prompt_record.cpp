/*
 * prompt_record.cpp: value prompts and manual mode's directory prompts.
 *
 * An OP_PROMPT record asks for a value through the prompt dialog and stores
 * the answer as a new macro in slot macro_count (name, then value), which
 * later records use. A directory answer (PROMPT_DIRECTORY) is trimmed and
 * checked first: enough free space on its drive, not an existing file, a
 * name DOS can create or reach; a rejected answer shows the dialog again
 * with the buffers as they stand. Only too little space and Cancel end the
 * installation.
 *
 * Bounds kept here: every expansion is cut to the buffer that receives it
 * (label 128, value 256, title 64, description 512 bytes); a macro value is
 * cut to its 128-byte slot; once the table's 32 slots are in use the answer
 * is asked for and checked as usual but stored nowhere (the name stays
 * undefined for later records), so nothing is written past the table.
 */
#include "prompt_record.h"

#include "../core/installer_state.h"
#include "../core/interpreter.h"
#include "../core/script_format.h"
#include "../screen/prompt_dialog.h"
#include "handlers.h"
#include "macros.h"

/* OP_PROMPT's strings, in record order. */
#define PROMPT_STRING_LABEL 0
#define PROMPT_STRING_DEFAULT 1
#define PROMPT_STRING_MACRO 2
#define PROMPT_STRING_TITLE 3
#define PROMPT_STRING_DESCRIPTION 4

/* Room for the longest formatted message: the question about an existing
 * directory holds an answer of at most 127 characters; wsprintf never
 * writes more than 1024 bytes. */
#define PROMPT_MESSAGE_SIZE 1024

/* Copies at most size - 1 characters of src and terminates. */
static void copy_cut(char *dest, const char *src, int size)
{
    int n = 0;
    while (n < size - 1 && src[n]) {
        dest[n] = src[n];
        n++;
    }
    dest[n] = '\0';
}

void trim_directory_answer(char *answer)
{
    int n = 0;
    while (answer[n])
        n++;
    while (n > 0 && answer[n - 1] == ' ')
        n--;
    if (n > 0 && answer[n - 1] == '\\')
        n--;
    answer[n] = '\0';
}

UINT answer_drive(const char *answer)
{
    if (answer[0] == '\0' || answer[1] != ':')
        return 0;
    char letter = answer[0];
    if (letter >= 'a' && letter <= 'z')
        letter = (char)(letter - 'a' + 'A');
    /* Any other byte before the colon gives a number DOS knows no drive
     * for, and then the check is skipped. */
    return (UINT)(unsigned char)letter - 'A' + 1;
}

BOOL too_little_space(UINT drive, uint32_t required)
{
    struct _diskfree_t free_space;
    if (_dos_getdiskfree(drive, &free_space) != 0)
        return FALSE;
    uint64_t bytes = (uint64_t)free_space.avail_clusters * free_space.sectors_per_cluster *
                     free_space.bytes_per_sector;
    return bytes < required;
}

/* The directory checks outside test mode: TRUE when the answer is
 * acceptable, else FALSE after the error box that says why. */
static BOOL directory_answer_usable(const char *answer)
{
    HFILE file = _lopen(answer, OF_READ);
    if (file != HFILE_ERROR) {
        _lclose(file);
        show_error(PROMPT_FILE_EXISTS_TEXT);
        return FALSE;
    }
    /* Nothing that trims to an empty text names a directory. */
    if (answer[0] == '\0') {
        show_error(PROMPT_INVALID_DIR_TEXT);
        return FALSE;
    }
    if (_dos_mkdir(answer) == 0) {
        _dos_rmdir(answer);
        return TRUE;
    }
    if (_dos_access(answer, DOS_ACCESS_READWRITE) != 0) {
        show_error(PROMPT_INVALID_DIR_TEXT);
        return FALSE;
    }
    return TRUE;
}

/* Shows the prompt dialog for the value of macro `name`, which the host
 * learns so that an unattended run can answer the prompt by name. */
static int ask_for_macro(LPCSTR name)
{
    w16_prompt_macro(name);
    int result = show_prompt_dialog();
    w16_prompt_macro(nullptr);
    return result;
}

/* Asks whether an existing directory may be used; FALSE for No. */
static BOOL existing_directory_accepted(const char *answer)
{
    if (_dos_access(answer, DOS_ACCESS_EXISTS) != 0)
        return TRUE;
    char text[PROMPT_MESSAGE_SIZE];
    wsprintf(text, PROMPT_CONFIRM_TEXT, answer);
    return MessageBox(main_window, text, PROMPT_CONFIRM_CAPTION, MB_YESNO) != IDNO;
}

int prompt_record(void)
{
    uint8_t flags = current_record[PR_FLAGS];
    /* The slot this prompt fills, or none when the table is full. */
    BOOL have_slot = macro_count < MACRO_SLOTS;
    int slot = macro_count;

    expand_macros(label_buffer, record_string(PROMPT_STRING_LABEL), LABEL_BUFFER_SIZE);
    expand_macros(value_buffer, record_string(PROMPT_STRING_DEFAULT), VALUE_BUFFER_SIZE);
    if (have_slot)
        copy_cut(macro_names[slot], record_string(PROMPT_STRING_MACRO), MACRO_NAME_SIZE);
    expand_macros(title_buffer, record_string(PROMPT_STRING_TITLE), TITLE_BUFFER_SIZE);
    expand_macros(description_buffer, record_string(PROMPT_STRING_DESCRIPTION), DESCRIPTION_BUFFER_SIZE);

    for (;;) {
        if (ask_for_macro(record_string(PROMPT_STRING_MACRO)) != IDOK)
            return RUN_ABORTED;

        if (flags & PROMPT_DIRECTORY) {
            trim_directory_answer(value_buffer);
            if (too_little_space(answer_drive(value_buffer), space_required)) {
                char text[PROMPT_MESSAGE_SIZE];
                wsprintf(text, PROMPT_SPACE_TEXT, (LONG)space_required);
                show_error(text);
                return RUN_ABORTED;
            }
            if (install_mode != MODE_TEST && !directory_answer_usable(value_buffer))
                continue;
        }

        if (have_slot) {
            copy_cut(macro_values[slot], value_buffer, MACRO_VALUE_SIZE);
            if (flags & PROMPT_BACKUP_DIR)
                backup_macro = (uint8_t)slot;
        }
        if ((flags & PROMPT_CONFIRM_EXISTING) && !existing_directory_accepted(value_buffer))
            continue;

        if (install_mode != MODE_TEST && (flags & PROMPT_DIRECTORY))
            _dos_mkdir(value_buffer);
        if (have_slot)
            macro_count++;
        if (progress_dialog)
            SetFocus(progress_dialog);
        return 0;
    }
}

/* The word that names built-in slot 1-4 in its prompt. */
static const char *system_directory_word(int slot)
{
    switch (slot) {
    case MACRO_SLOT_WIN: return "Windows";
    case MACRO_SLOT_SYS: return "System";
    case MACRO_SLOT_TEMP: return "Temp";
    case MACRO_SLOT_INST: return "Source";
    default: return nullptr;
    }
}

int confirm_system_directory(int slot)
{
    const char *word = system_directory_word(slot);
    if (!word)
        return 0;
    wsprintf(label_buffer, "Select Pathname for the %s Directory:", word);
    copy_cut(title_buffer, MANUAL_TITLE_TEXT, TITLE_BUFFER_SIZE);
    copy_cut(value_buffer, macro_values[slot], MACRO_VALUE_SIZE);
    if (ask_for_macro(macro_names[slot]) != IDOK)
        return RUN_ABORTED;
    copy_cut(macro_values[slot], value_buffer, MACRO_VALUE_SIZE);
    _dos_mkdir(macro_values[slot]);
    return 0;
}

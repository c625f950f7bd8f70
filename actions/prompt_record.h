/*
 * prompt_record.h: value prompts (OP_PROMPT) and manual mode's confirmation
 * of the built-in directories.
 *
 * prompt_record() is declared with the other handlers (handlers.h) and
 * confirm_system_directory() with the macro table (macros.h); this header
 * adds the texts and the small pieces of the directory check.
 */
#ifndef I16_PROMPT_RECORD_H
#define I16_PROMPT_RECORD_H

#include "../platform/windows.h"

#define PROMPT_SPACE_TEXT \
    "You must have %lu bytes free on your disk to install this program.  Please clean your disk and try again."
#define PROMPT_FILE_EXISTS_TEXT "A file with that name already exists."
#define PROMPT_INVALID_DIR_TEXT "Invalid directory name."
#define PROMPT_CONFIRM_TEXT "The directory %s already exists, would you like to install into that directory anyway?"
#define PROMPT_CONFIRM_CAPTION "Install"
#define MANUAL_TITLE_TEXT "Manual Installation"

/* Removes trailing blanks, then one trailing backslash if one is left:
 * "C:\APP\  " -> "C:\APP", "C:\" -> "C:". */
void trim_directory_answer(char *answer);

/* The DOS drive number a directory answer names: 1 for A (either case),
 * 2 for B, ... when its second character is ':', else 0 (the current
 * drive). */
UINT answer_drive(const char *answer);

/* Whether the drive's free space is known to be less than `required`
 * bytes. The free space is computed in 64 bits; a drive DOS cannot answer
 * for counts as having room. */
BOOL too_little_space(UINT drive, uint32_t required);

int prompt_record(void);
int confirm_system_directory(int slot);

#endif

/*
 * resources.h: the program's resources (dialog templates 105 and 106, icon
 * 107) as data compiled into the program, and their numbers.
 */
#ifndef I16_RESOURCES_H
#define I16_RESOURCES_H

#include "../platform/windows.h"

#define RESOURCE_PROGRESS_DIALOG 105
#define RESOURCE_PROMPT_DIALOG 106
#define RESOURCE_MAIN_ICON 107

extern const BYTE *const resource_progress_dialog;
extern const DWORD resource_progress_dialog_size;
extern const BYTE *const resource_prompt_dialog;
extern const DWORD resource_prompt_dialog_size;
extern const char *const resource_main_icon;
extern const DWORD resource_main_icon_size;

#endif

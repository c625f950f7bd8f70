/*
 * resource_table.cpp: the table through which FindResource, CreateDialog,
 * DialogBox and LoadIcon find the program's resources, ended by an entry
 * without data.
 */
#include "resources.h"

/* The entries point at data of the other files of resources/; the table is
 * set up before main() runs, so every caller sees it complete. */
const W16RESOURCE w16_resources[] = {
    {5 /* RT_DIALOG */, RESOURCE_PROGRESS_DIALOG, resource_progress_dialog, resource_progress_dialog_size},
    {5 /* RT_DIALOG */, RESOURCE_PROMPT_DIALOG, resource_prompt_dialog, resource_prompt_dialog_size},
    {3 /* RT_ICON */, RESOURCE_MAIN_ICON, resource_main_icon, resource_main_icon_size},
    {0, 0, nullptr, 0},
};

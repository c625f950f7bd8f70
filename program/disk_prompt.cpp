/*
 * disk_prompt.cpp: the Insert New Disk prompt as the installer's user
 * answers it.
 *
 * On a real machine the user puts the next disk into the drive and presses
 * OK. A drive backed by a set of disk images can do that itself: when one
 * of the other images holds the volume file, the platform puts it into the
 * drive and the prompt counts as answered with OK, the directory unchanged,
 * so that the volume switch finds the file on its next try. Otherwise the
 * dialog is shown as always; an answer that names an image file (rather
 * than a directory) puts that image into the drive, and the switch looks
 * in the directory it tried before, now on the new disk.
 */
#include "disk_prompt.h"

#include "../core/installer_state.h"
#include "../screen/prompt_dialog.h"

#include <cstring>

int ask_for_disk(LPCSTR volume_name)
{
    if (w16_change_disk(value_buffer, volume_name))
        return IDOK;
    char tried[VALUE_BUFFER_SIZE];
    memcpy(tried, value_buffer, VALUE_BUFFER_SIZE);
    int answer = show_prompt_dialog();
    if (answer == IDOK && w16_insert_disk_image(tried, value_buffer))
        memcpy(value_buffer, tried, VALUE_BUFFER_SIZE);
    return answer;
}

/*
 * disk_prompt.h: the answer to the volume switch's request for a disk.
 */
#ifndef I16_DISK_PROMPT_H
#define I16_DISK_PROMPT_H

#include "../platform/windows.h"

/* The disk-prompt hook: the prompt dialog, unless the drive is a set of
 * disk images one of which holds the volume file, which then goes into the
 * drive as if the user had put it there and pressed OK. An answer that
 * names an image file puts that image into the drive. */
int ask_for_disk(LPCSTR volume_name);

#endif

/*
 * volume_switch.h: going on to the next volume file of the archive.
 *
 * Called by the chunk reader when a read of the current volume comes back
 * empty and the archive spans volumes (volume_size > 0).
 */
#ifndef I16_VOLUME_SWITCH_H
#define I16_VOLUME_SWITCH_H

#include "../platform/windows.h"

/* Reads up to `request` bytes from the volume that holds stream_pos into
 * input_buffer and returns their number (1 .. request), or -1 when no byte
 * can be had. A request of 0 (the member is used up) returns -1 at once. */
int16_t switch_volume(uint16_t request);

#endif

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
 * can be had. A request of 0 (the member is used up) returns -1 at once.
 * The count is a 16-bit number: a full chunk of 32,768 bytes comes back as
 * 0x8000, so callers test for -1 and take any other result as unsigned. */
int16_t switch_volume(uint16_t request);

/* The number of the volume that holds logical position `position` with
 * volumes of `size` bytes: position div size + 1 by signed 32-bit division,
 * 1 up to 32767; 0 when no volume holds it (a position negative as a signed
 * number, a size no file can have, a number beyond 16 bits). */
int16_t volume_number_at(uint32_t position, uint32_t size);

/* Writes the file name of volume `number` into name (size bytes): the
 * program file's name with its last three characters overwritten by
 * "W%02d" of the number (SETUP.EXE: SETUP.W02, SETUP.W100). Returns the
 * name's length, or -1 when it does not fit (name is then unchanged). */
int volume_file_name(LPSTR name, int size, LPCSTR program_name, int16_t number);

#endif

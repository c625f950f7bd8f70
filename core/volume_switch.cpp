/*
 * volume_switch.cpp: the volume switch as the single-volume program has it.
 *
 * The archive ends with the program file: every empty read ends the input.
 * Reading on into further volume files replaces this body.
 */
#include "volume_switch.h"

int16_t switch_volume(uint16_t request)
{
    if (request == 0)
        return -1; /* the member is used up: nothing to switch for */
    return -1;
}

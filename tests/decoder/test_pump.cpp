/*
 * test_pump.cpp: a message pump with no windows, counting its calls.
 */
#include "test_pump.h"

int pump_calls = 0;
std::function<void(int call)> pump_hook;

void pump_messages(int wait)
{
    (void)wait;
    pump_calls++;
    if (pump_hook)
        pump_hook(pump_calls);
}

/* The disk prompt of the volume switch, refused: these tests read no
 * volume files beyond the first. */
int show_prompt_dialog(void) { return 2; }

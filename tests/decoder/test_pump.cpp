/*
 * test_pump.cpp: a message pump with no windows, counting its calls, set as
 * the decoder's pump hook before any test runs. The disk prompt's hook is
 * left unset: these tests read no volume files beyond the first.
 */
#include "test_pump.h"

#include "core/installer_hooks.h"

int pump_calls = 0;
std::function<void(int call)> pump_hook;

void pump_messages(int wait)
{
    (void)wait;
    pump_calls++;
    if (pump_hook)
        pump_hook(pump_calls);
}

static const bool pump_set = (installer_hooks.pump_messages = pump_messages, true);

/*
 * startup.h: the program's entry, start-up, run and shutdown.
 */
#ifndef I16_STARTUP_H
#define I16_STARTUP_H

#include "../platform/windows.h"

#define STARTUP_TEMPLATE_PROMPT 106     /* loaded and locked for the whole run */
#define STARTUP_TEMPLATE_PROGRESS 105

/* Sets the installer up, runs the script, reports the outcome and releases
 * everything. Returns the quit message's parameter (0) after a finished
 * script, and W16_EXIT_ABORTED after any other outcome or an early stop. */
int installer_main(HINSTANCE instance, HINSTANCE previous_instance, LPSTR command_line, int show_command);

#endif

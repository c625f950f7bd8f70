/*
 * probe_winmain.cpp: a WinMain for the start-up test: prints what the
 * platform's main() handed it and what the kernel knows about the program.
 * The probe carries what it runs, as an installer does.
 */
#include "platform/kernel/kernel_internal.h"
#include "platform/windows.h"

#include <cstdio>

int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous_instance, LPSTR command_line, int show_command)
{
    char module[260];
    GetModuleFileName(instance, module, sizeof module);
    printf("instance=%u previous=%u show=%d\n", (unsigned)instance, (unsigned)previous_instance, show_command);
    printf("cmdline=[%s]\n", command_line);
    printf("module=%s\n", module);
    printf("cwd=%s\n", w16_current_dir().c_str());
    return 7;
}

BOOL w16_program_runs_files(void) { return FALSE; }

int w16_check_program_file(HFILE, LPSTR reason, int size)
{
    lstrcpyn(reason, "", size);
    return 0;
}

/* No resources: the probe shows no dialog. */
const W16RESOURCE w16_resources[] = {{0, 0, nullptr, 0}};

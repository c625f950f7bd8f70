/*
 * probe_winmain.cpp: a WinMain for the start-up test: prints what the
 * platform's main() handed it and what the kernel knows about the program.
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

/*
 * startup.cpp: the program's entry (placeholder until start-up is built).
 */
#include "../platform/windows.h"
#include "archive_offset.h"

int PASCAL WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return archive_offset() == 0 ? 1 : 0; }

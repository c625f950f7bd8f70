/*
 * entry.cpp: the host's main(), which starts the Windows program (placeholder).
 */
#include "../../windows.h"

int main(int, char **) { return WinMain(1, 0, (LPSTR) "", SW_SHOWNORMAL); }

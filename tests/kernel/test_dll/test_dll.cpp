/*
 * test_dll.cpp: a tiny library for the LoadLibrary tests. It exports one
 * call-out style function that answers a fixed number, and one that writes
 * through the _lwrite of the program that loaded it.
 */
#include "platform/kernel/dll_api.h"

extern "C" int16_t TestAnswer(void *) { return 42; }

extern "C" int16_t TestWrite(int16_t file) { return (int16_t)_lwrite(file, "from dll", 8); }

/*
 * dll_exports.cpp: the KERNEL functions under their plain C names, for the
 * DLLs the installer loads (declared for DLL writers in dll_api.h).
 *
 * The program itself calls the C++ functions of windows.h; each export here
 * forwards to one of them. The executable links with its symbols exported,
 * and the stub refers to w16_dll_exports so that this file is linked in.
 */
#include "kernel_internal.h"

#include <cstdarg>

#define W16_EXPORT(name) __asm__(#name) __attribute__((used, visibility("default")))

extern "C" {
HFILE w16_x_lopen(LPCSTR path, int mode) W16_EXPORT(_lopen);
HFILE w16_x_lcreat(LPCSTR path, int attributes) W16_EXPORT(_lcreat);
UINT w16_x_lread(HFILE file, void *buffer, UINT count) W16_EXPORT(_lread);
LONG w16_x_hread(HFILE file, void *buffer, LONG count) W16_EXPORT(_hread);
UINT w16_x_lwrite(HFILE file, const void *buffer, UINT count) W16_EXPORT(_lwrite);
LONG w16_x_hwrite(HFILE file, const void *buffer, LONG count) W16_EXPORT(_hwrite);
LONG w16_x_llseek(HFILE file, LONG offset, int origin) W16_EXPORT(_llseek);
HFILE w16_x_lclose(HFILE file) W16_EXPORT(_lclose);
LPSTR w16_x_lstrcpy(LPSTR dest, LPCSTR src) W16_EXPORT(lstrcpy);
LPSTR w16_x_lstrcpyn(LPSTR dest, LPCSTR src, int size) W16_EXPORT(lstrcpyn);
LPSTR w16_x_lstrcat(LPSTR dest, LPCSTR src) W16_EXPORT(lstrcat);
int w16_x_lstrlen(LPCSTR text) W16_EXPORT(lstrlen);
int w16_x_lstrcmp(LPCSTR a, LPCSTR b) W16_EXPORT(lstrcmp);
int w16_x_lstrcmpi(LPCSTR a, LPCSTR b) W16_EXPORT(lstrcmpi);
LPSTR w16_x_AnsiUpper(LPSTR text) W16_EXPORT(AnsiUpper);
LPSTR w16_x_AnsiLower(LPSTR text) W16_EXPORT(AnsiLower);
int w16_x_wsprintf(LPSTR dest, LPCSTR format, ...) W16_EXPORT(wsprintf);
UINT w16_x_GetWindowsDirectory(LPSTR buffer, UINT size) W16_EXPORT(GetWindowsDirectory);
UINT w16_x_GetSystemDirectory(LPSTR buffer, UINT size) W16_EXPORT(GetSystemDirectory);
int w16_x_GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size,
                                  LPCSTR file) W16_EXPORT(GetPrivateProfileString);
BOOL w16_x_WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
    W16_EXPORT(WritePrivateProfileString);
int w16_x_GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size)
    W16_EXPORT(GetProfileString);
BOOL w16_x_WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) W16_EXPORT(WriteProfileString);
HGLOBAL w16_x_GlobalAlloc(UINT flags, DWORD size) W16_EXPORT(GlobalAlloc);
void *w16_x_GlobalLock(HGLOBAL memory) W16_EXPORT(GlobalLock);
BOOL w16_x_GlobalUnlock(HGLOBAL memory) W16_EXPORT(GlobalUnlock);
HGLOBAL w16_x_GlobalFree(HGLOBAL memory) W16_EXPORT(GlobalFree);
}

HFILE w16_x_lopen(LPCSTR path, int mode) { return _lopen(path, mode); }
HFILE w16_x_lcreat(LPCSTR path, int attributes) { return _lcreat(path, attributes); }
UINT w16_x_lread(HFILE file, void *buffer, UINT count) { return _lread(file, buffer, count); }
LONG w16_x_hread(HFILE file, void *buffer, LONG count) { return _hread(file, buffer, count); }
UINT w16_x_lwrite(HFILE file, const void *buffer, UINT count) { return _lwrite(file, buffer, count); }
LONG w16_x_hwrite(HFILE file, const void *buffer, LONG count) { return _hwrite(file, buffer, count); }
LONG w16_x_llseek(HFILE file, LONG offset, int origin) { return _llseek(file, offset, origin); }
HFILE w16_x_lclose(HFILE file) { return _lclose(file); }
LPSTR w16_x_lstrcpy(LPSTR dest, LPCSTR src) { return lstrcpy(dest, src); }
LPSTR w16_x_lstrcpyn(LPSTR dest, LPCSTR src, int size) { return lstrcpyn(dest, src, size); }
LPSTR w16_x_lstrcat(LPSTR dest, LPCSTR src) { return lstrcat(dest, src); }
int w16_x_lstrlen(LPCSTR text) { return lstrlen(text); }
int w16_x_lstrcmp(LPCSTR a, LPCSTR b) { return lstrcmp(a, b); }
int w16_x_lstrcmpi(LPCSTR a, LPCSTR b) { return lstrcmpi(a, b); }
LPSTR w16_x_AnsiUpper(LPSTR text) { return AnsiUpper(text); }
LPSTR w16_x_AnsiLower(LPSTR text) { return AnsiLower(text); }
int w16_x_wsprintf(LPSTR dest, LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    int n = w16_vsprintf(dest, format, args);
    va_end(args);
    return n;
}
UINT w16_x_GetWindowsDirectory(LPSTR buffer, UINT size) { return GetWindowsDirectory(buffer, size); }
UINT w16_x_GetSystemDirectory(LPSTR buffer, UINT size) { return GetSystemDirectory(buffer, size); }
int w16_x_GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size,
                                  LPCSTR file)
{
    return GetPrivateProfileString(section, key, default_value, buffer, size, file);
}
BOOL w16_x_WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    return WritePrivateProfileString(section, key, value, file);
}
int w16_x_GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size)
{
    return GetProfileString(section, key, default_value, buffer, size);
}
BOOL w16_x_WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    return WriteProfileString(section, key, value);
}
HGLOBAL w16_x_GlobalAlloc(UINT flags, DWORD size) { return GlobalAlloc(flags, size); }
void *w16_x_GlobalLock(HGLOBAL memory) { return GlobalLock(memory); }
BOOL w16_x_GlobalUnlock(HGLOBAL memory) { return GlobalUnlock(memory); }
HGLOBAL w16_x_GlobalFree(HGLOBAL memory) { return GlobalFree(memory); }

/* Referred to by the stub's main() so that the linker keeps this file. */
extern const void *const w16_dll_exports = (const void *)&w16_x_lwrite;

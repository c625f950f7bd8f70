/*
 * dll_api.h: the KERNEL functions the installer exports to the DLLs it
 * calls, for writers of such DLLs (C or C++).
 *
 * A DLL is a host shared library; the installer program exports these
 * functions under their plain C names, so a DLL declares them here, leaves
 * them undefined when it links, and the dynamic loader binds them to the
 * installer that loads it. File handles are the installer's (the call block
 * hands over the log's handle); widths are the Win16 ones.
 */
#ifndef W16_DLL_API_H
#define W16_DLL_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int16_t _lopen(const char *path, int mode);
int16_t _lcreat(const char *path, int attributes);
uint16_t _lread(int16_t file, void *buffer, uint16_t count);
int32_t _hread(int16_t file, void *buffer, int32_t count);
uint16_t _lwrite(int16_t file, const void *buffer, uint16_t count);
int32_t _hwrite(int16_t file, const void *buffer, int32_t count);
int32_t _llseek(int16_t file, int32_t offset, int origin);
int16_t _lclose(int16_t file);

char *lstrcpy(char *dest, const char *src);
char *lstrcpyn(char *dest, const char *src, int size);
char *lstrcat(char *dest, const char *src);
int lstrlen(const char *text);
int lstrcmp(const char *a, const char *b);
int lstrcmpi(const char *a, const char *b);
char *AnsiUpper(char *text);
char *AnsiLower(char *text);
int wsprintf(char *dest, const char *format, ...);

uint16_t GetWindowsDirectory(char *buffer, uint16_t size);
uint16_t GetSystemDirectory(char *buffer, uint16_t size);
int GetPrivateProfileString(const char *section, const char *key, const char *default_value, char *buffer,
                            int size, const char *file);
int16_t WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file);
int GetProfileString(const char *section, const char *key, const char *default_value, char *buffer, int size);
int16_t WriteProfileString(const char *section, const char *key, const char *value);

uint16_t GlobalAlloc(uint16_t flags, uint32_t size);
void *GlobalLock(uint16_t memory);
int16_t GlobalUnlock(uint16_t memory);
uint16_t GlobalFree(uint16_t memory);

#ifdef __cplusplus
}
#endif

#endif

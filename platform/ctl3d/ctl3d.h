/*
 * ctl3d.h: the 3-D controls library built into the platform. With
 * W16_CTL3D=1, LoadLibrary("CTL3D.DLL") finds it instead of a host library
 * (platform/kernel/builtin_modules.cpp), and GetProcAddress hands out its
 * entry points: Ctl3dRegister, Ctl3dAutoSubclass and Ctl3dUnregister.
 *
 * The library keeps only which program registered and asked for its
 * dialogs to be subclassed. USER asks it when it creates a dialog or a
 * message box and gives that window the 3-D look (grey faces, chiselled
 * edit fields, group boxes and static frames), as the library's automatic
 * subclassing does on Windows.
 */
#ifndef W16_CTL3D_H
#define W16_CTL3D_H

#include "../windows.h"

/* One entry point of a built-in module, by its exported name. */
struct W16BuiltinExport {
    const char *name;
    FARPROC proc;
};

/* The library's entry points, ended by an entry with a NULL name. */
extern const W16BuiltinExport w16_ctl3d_exports[];

/* Whether windows created now get the 3-D look: a program registered and
 * asked for automatic subclassing, and has not unregistered since. */
bool w16_ctl3d_subclassing(void);

#endif

/*
 * builtin_modules.cpp: libraries the platform brings itself. LoadLibrary
 * asks here before it searches for a host library: a built-in module
 * answers to its module name (the file name of the path asked for, with or
 * without ".DLL", in any case, wherever its directory), as Windows 3.1
 * finds a module by name, but only while its setting switches it on. There
 * is one: the 3-D controls library CTL3D, with W16_CTL3D=1.
 *
 * Built-in handles lie above the host libraries' (W16_BUILTIN_MODULE_BASE +
 * index); loading one again counts one more use, as for host libraries.
 */
#include "kernel_private.h"
#include "../ctl3d/ctl3d.h"
#include "../trace.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#define W16_BUILTIN_MODULE_BASE 0x0200

struct W16BuiltinModule {
    const char *name;                  /* module name */
    const char *setting;               /* environment variable; "1" switches it on */
    const W16BuiltinExport *exports;   /* ended by a NULL name */
    int uses;
};

static W16BuiltinModule builtin_modules[] = {
    {"CTL3D", "W16_CTL3D", w16_ctl3d_exports, 0},
};
#define W16_BUILTIN_MODULE_COUNT (int)(sizeof builtin_modules / sizeof builtin_modules[0])

static W16BuiltinModule *module_of(HINSTANCE library)
{
    int index = (int)library - W16_BUILTIN_MODULE_BASE;
    if (index < 0 || index >= W16_BUILTIN_MODULE_COUNT || builtin_modules[index].uses <= 0)
        return nullptr;
    return &builtin_modules[index];
}

/* Whether `path` names module `name`: its last component is the name,
 * alone or with ".DLL". */
static bool names_module(const char *path, const char *name)
{
    const char *file = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            file = p + 1;
    size_t n = strlen(name);
    if (strncasecmp(file, name, n) != 0)
        return false;
    return file[n] == '\0' || strcasecmp(file + n, ".DLL") == 0;
}

HINSTANCE w16_load_builtin_module(LPCSTR path)
{
    if (!path)
        return 0;
    for (int i = 0; i < W16_BUILTIN_MODULE_COUNT; i++) {
        W16BuiltinModule &m = builtin_modules[i];
        const char *setting = getenv(m.setting);
        if (setting && strcmp(setting, "1") == 0 && names_module(path, m.name)) {
            m.uses++;
            return (HINSTANCE)(W16_BUILTIN_MODULE_BASE + i);
        }
    }
    return 0;
}

void *w16_builtin_module_symbol(HINSTANCE library, LPCSTR name)
{
    W16BuiltinModule *m = module_of(library);
    if (!m || !name)
        return nullptr;
    for (const W16BuiltinExport *e = m->exports; e->name; e++)
        if (strcasecmp(e->name, name) == 0)
            return reinterpret_cast<void *>(e->proc);
    return nullptr;
}

bool w16_free_builtin_module(HINSTANCE library)
{
    W16BuiltinModule *m = module_of(library);
    if (!m)
        return false;
    m->uses--;
    w16_trace("freelibrary library=%u uses=%d", (unsigned)library, m->uses);
    return true;
}

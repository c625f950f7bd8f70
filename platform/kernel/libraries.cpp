/*
 * libraries.cpp: LoadLibrary, GetProcAddress and FreeLibrary on host shared
 * libraries.
 *
 * A DLL here is a host shared library (dlopen, RTLD_NOW | RTLD_LOCAL) found
 * as Windows finds a library. Handles come from a table of our own and
 * start at 32; values below 32 are the Windows error codes (2: file not
 * found, 5: refused, 11: not a library this host can load, a Windows DLL
 * among them, which the trace and stderr name). Loading a library that is
 * already loaded returns its handle and counts one more use; FreeLibrary
 * closes it when the count drops to 0. GetProcAddress looks the name up as
 * given, then in upper and in lower case, as Win16 export names are matched
 * without regard to case. Every call leaves a line in the trace. A module
 * the platform brings itself (builtin_modules.cpp) is found before any
 * host library.
 *
 * w16_load_system_library is LoadLibrary for the libraries the program
 * loads for itself (the 3-D controls): it looks only in the Windows and
 * system directories, so that a library planted next to the installer or in
 * the current directory never runs. Libraries that a script names keep the
 * whole search. An installer file given to the bare program loads no host
 * library unless the user allows it, and no run loads one that such an
 * installer wrote (containment.cpp).
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"
#include "../codepage.h"
#include "../trace.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#define W16_FIRST_LIBRARY 32    /* smaller values are error codes */
#define W16_MAX_LIBRARIES 64
#define W16_LOAD_NOT_FOUND 2
#define W16_LOAD_REFUSED 5         /* a host library an installer run as a file may not load */
#define W16_LOAD_OUT_OF_MEMORY 8   /* also: the table is full */
#define W16_LOAD_BAD_FORMAT 11

struct W16Library {
    void *handle;               /* from dlopen; nullptr: free slot */
    int uses;
    std::string host_path;      /* canonical, to recognise a second load */
    std::string dos_path;
};

static W16Library libraries[W16_MAX_LIBRARIES];

static W16Library *library_of(HINSTANCE library)
{
    int index = (int)library - W16_FIRST_LIBRARY;
    if (index < 0 || index >= W16_MAX_LIBRARIES || !libraries[index].handle)
        return nullptr;
    return &libraries[index];
}

bool w16_library_dos_path(HINSTANCE library, std::string &dos_path)
{
    W16Library *entry = library_of(library);
    if (!entry)
        return false;
    dos_path = entry->dos_path;
    return true;
}

static HINSTANCE load_library(LPCSTR path, bool system_only)
{
    if (HINSTANCE builtin = w16_load_builtin_module(path))
        return builtin;
    std::string host, dos;
    bool found = system_only ? w16_search_system_file(path, ".DLL", host, dos)
                             : w16_search_file(path, ".DLL", true, host, dos);
    if (!found)
        return W16_LOAD_NOT_FOUND;
    int kind = w16_found_file_image_kind(host, dos);
    if (kind != W16_IMAGE_NONE) {
        /* A DLL written for Windows: no host can load it here. */
        w16_trace("windows-library path=%s kind=%s", w16_quote(dos.c_str()).c_str(), w16_image_kind_name(kind));
        if (!system_only) {
            fprintf(stderr, "install16: %s is a Windows library (%s), which install16 cannot load: the installer's "
                            "call of it fails\n",
                    w16_cp_to_utf8(dos).c_str(), w16_image_kind_name(kind));
            fflush(stderr);
        }
        return W16_LOAD_BAD_FORMAT;
    }
    if (host.empty())
        return W16_LOAD_BAD_FORMAT;   /* on a disk image: no host library comes from there */
    if (w16_host_library_refused(dos, host))
        return W16_LOAD_REFUSED;
    char resolved[PATH_MAX];
    std::string canonical = realpath(host.c_str(), resolved) ? resolved : host;
    int free_slot = -1;
    for (int i = 0; i < W16_MAX_LIBRARIES; i++) {
        if (libraries[i].handle && libraries[i].host_path == canonical) {
            libraries[i].uses++;
            return (HINSTANCE)(W16_FIRST_LIBRARY + i);
        }
        if (!libraries[i].handle && free_slot < 0)
            free_slot = i;
    }
    if (free_slot < 0)
        return W16_LOAD_OUT_OF_MEMORY;
    void *handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return W16_LOAD_BAD_FORMAT;
    w16_name_index_outside_ran();   /* its initialisers ran */
    w16_journal_outside_ran();
    libraries[free_slot].handle = handle;
    libraries[free_slot].uses = 1;
    libraries[free_slot].host_path = canonical;
    libraries[free_slot].dos_path = dos;
    return (HINSTANCE)(W16_FIRST_LIBRARY + free_slot);
}

void *w16_open_host_library(const char *const *names, size_t count, const char *missing, std::string &why)
{
    for (size_t i = 0; i < count; i++)
        if (void *handle = dlopen(names[i], RTLD_NOW | RTLD_LOCAL))
            return handle;
    const char *error = dlerror();
    why = error ? error : missing;
    return nullptr;
}

HINSTANCE LoadLibrary(LPCSTR path)
{
    HINSTANCE result = load_library(path, false);
    w16_trace("loadlibrary path=%s result=%u", w16_quote(path ? path : "").c_str(), (unsigned)result);
    return result;
}

HINSTANCE w16_load_system_library(LPCSTR name)
{
    HINSTANCE result = load_library(name, true);
    w16_trace("loadlibrary path=%s result=%u search=system", w16_quote(name ? name : "").c_str(),
              (unsigned)result);
    return result;
}

FARPROC GetProcAddress(HINSTANCE library, LPCSTR name)
{
    W16Library *entry = library_of(library);
    void *symbol = nullptr;
    bool by_name = name && !IS_INTRESOURCE(name);
    if (entry && by_name) {
        symbol = dlsym(entry->handle, name);
        for (int pass = 0; !symbol && pass < 2; pass++) {
            std::string other = name;
            for (char &c : other)
                c = pass == 0 ? (char)toupper((unsigned char)c) : (char)tolower((unsigned char)c);
            symbol = dlsym(entry->handle, other.c_str());
        }
    }
    if (!entry && by_name)
        symbol = w16_builtin_module_symbol(library, name);
    if (by_name)
        w16_trace("getprocaddress library=%u name=%s result=%s", (unsigned)library, w16_quote(name).c_str(),
                  symbol ? "found" : "null");
    else
        w16_trace("getprocaddress library=%u ordinal=%u result=null", (unsigned)library,
                  (unsigned)(uintptr_t)name);
    return (FARPROC)symbol;
}

void FreeLibrary(HINSTANCE library)
{
    if (w16_free_builtin_module(library))
        return;
    W16Library *entry = library_of(library);
    w16_trace("freelibrary library=%u uses=%d", (unsigned)library, entry ? entry->uses - 1 : -1);
    if (!entry)
        return;
    if (--entry->uses > 0)
        return;
    dlclose(entry->handle);
    *entry = W16Library();
}

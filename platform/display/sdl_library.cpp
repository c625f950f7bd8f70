/*
 * sdl_library.cpp: finding libSDL2 at run time (see sdl_library.h). The
 * library stays loaded once found: SDL keeps state of its own (threads,
 * handlers at exit) that unloading it would pull from under it.
 */
#define W16_SDL_LOADER
#include "sdl_library.h"
#include "../kernel/kernel_internal.h"

#include <dlfcn.h>

W16SdlLibrary w16_sdl;

/* The runtime library's names: the versioned one any SDL2 installation has,
 * then the development link. */
static const char *const sdl_names[] = {"libSDL2-2.0.so.0", "libSDL2.so"};

bool w16_sdl_load(std::string &why)
{
    static void *library;
    if (library)
        return true;
    void *handle =
        w16_open_host_library(sdl_names, sizeof sdl_names / sizeof sdl_names[0], "libSDL2-2.0.so.0 not found", why);
    if (!handle) {
        why = "SDL2 cannot be loaded: " + why;
        return false;
    }
    W16SdlLibrary found;
#define W16_SDL_FIND(name)                                                                                           \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name));                                       \
    if (!found.name) {                                                                                               \
        why = "the SDL2 library lacks " #name;                                                                       \
        dlclose(handle);                                                                                             \
        return false;                                                                                                \
    }
    W16_SDL_FUNCTIONS(W16_SDL_FIND)
#undef W16_SDL_FIND
    w16_sdl = found;
    library = handle;
    return true;
}

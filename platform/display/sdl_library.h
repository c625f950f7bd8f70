/*
 * sdl_library.h: SDL2, loaded with dlopen only when the SDL display opens.
 *
 * The program is not linked against libSDL2: a headless run never loads it
 * (nor the dozens of libraries behind it), starts sooner, and runs on a
 * machine where SDL2 is not installed. display_sdl.cpp includes this header
 * instead of <SDL.h> and calls SDL by its usual names; each name below stands
 * for the matching entry of the table that w16_sdl_load fills from the
 * library. A function not in the list fails to link, so none is missed.
 */
#ifndef W16_SDL_LIBRARY_H
#define W16_SDL_LIBRARY_H

#include <SDL.h>

#include <string>

#define W16_SDL_FUNCTIONS(X)                                                                                         \
    X(SDL_ConvertPixels) X(SDL_CreateRGBSurfaceWithFormat) X(SDL_CreateWindow) X(SDL_DestroyWindow)                  \
    X(SDL_FillRect) X(SDL_FreeSurface) X(SDL_GetCurrentDisplayMode) X(SDL_GetCurrentVideoDriver)                     \
    X(SDL_GetDisplayUsableBounds) X(SDL_GetError) X(SDL_GetModState) X(SDL_GetRGB) X(SDL_GetWindowDisplayIndex)      \
    X(SDL_GetWindowSurface) X(SDL_InitSubSystem) X(SDL_LockSurface) X(SDL_MapRGB) X(SDL_PeepEvents)                  \
    X(SDL_PollEvent) X(SDL_Quit) X(SDL_QuitSubSystem) X(SDL_SetHint) X(SDL_SetWindowIcon) X(SDL_SetWindowTitle)      \
    X(SDL_StartTextInput) X(SDL_UnlockSurface) X(SDL_UpdateWindowSurfaceRects) X(SDL_WaitEventTimeout)

struct W16SdlLibrary {
#define W16_SDL_ENTRY(name) decltype(&::name) name;
    W16_SDL_FUNCTIONS(W16_SDL_ENTRY)
#undef W16_SDL_ENTRY
};

extern W16SdlLibrary w16_sdl;

/* Loads libSDL2 and finds every function of the list, once; false with the
 * reason in `why` when the library or one of its functions is missing. */
bool w16_sdl_load(std::string &why);

/* The loader itself (sdl_library.cpp) needs the names as they are. */
#ifndef W16_SDL_LOADER
#define SDL_ConvertPixels w16_sdl.SDL_ConvertPixels
#define SDL_CreateRGBSurfaceWithFormat w16_sdl.SDL_CreateRGBSurfaceWithFormat
#define SDL_CreateWindow w16_sdl.SDL_CreateWindow
#define SDL_DestroyWindow w16_sdl.SDL_DestroyWindow
#define SDL_FillRect w16_sdl.SDL_FillRect
#define SDL_FreeSurface w16_sdl.SDL_FreeSurface
#define SDL_GetCurrentDisplayMode w16_sdl.SDL_GetCurrentDisplayMode
#define SDL_GetCurrentVideoDriver w16_sdl.SDL_GetCurrentVideoDriver
#define SDL_GetDisplayUsableBounds w16_sdl.SDL_GetDisplayUsableBounds
#define SDL_GetError w16_sdl.SDL_GetError
#define SDL_GetModState w16_sdl.SDL_GetModState
#define SDL_GetRGB w16_sdl.SDL_GetRGB
#define SDL_GetWindowDisplayIndex w16_sdl.SDL_GetWindowDisplayIndex
#define SDL_GetWindowSurface w16_sdl.SDL_GetWindowSurface
#define SDL_InitSubSystem w16_sdl.SDL_InitSubSystem
#define SDL_LockSurface w16_sdl.SDL_LockSurface
#define SDL_MapRGB w16_sdl.SDL_MapRGB
#define SDL_PeepEvents w16_sdl.SDL_PeepEvents
#define SDL_PollEvent w16_sdl.SDL_PollEvent
#define SDL_Quit w16_sdl.SDL_Quit
#define SDL_QuitSubSystem w16_sdl.SDL_QuitSubSystem
#define SDL_SetHint w16_sdl.SDL_SetHint
#define SDL_SetWindowIcon w16_sdl.SDL_SetWindowIcon
#define SDL_SetWindowTitle w16_sdl.SDL_SetWindowTitle
#define SDL_StartTextInput w16_sdl.SDL_StartTextInput
#define SDL_UnlockSurface w16_sdl.SDL_UnlockSurface
#define SDL_UpdateWindowSurfaceRects w16_sdl.SDL_UpdateWindowSurfaceRects
#define SDL_WaitEventTimeout w16_sdl.SDL_WaitEventTimeout
#endif

#endif

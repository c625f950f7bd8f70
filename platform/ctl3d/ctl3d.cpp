/*
 * ctl3d.cpp: the entry points of the built-in 3-D controls library and the
 * little they remember.
 *
 * Ctl3dRegister(instance) registers a program and succeeds; the library
 * serves one program at a time, so a second instance is refused while the
 * first stays registered. Ctl3dAutoSubclass(instance) turns the 3-D look on
 * for the dialogs and message boxes created from then on; it fails for an
 * instance that did not register. Ctl3dUnregister(instance) ends both for
 * the registered instance; windows that have the look keep it until they
 * are destroyed.
 */
#include "ctl3d.h"

static int registrations;              /* Ctl3dRegister calls not yet undone */
static HINSTANCE registered_instance;   /* the program they came from */
static bool auto_subclass;

static bool is_registered(HINSTANCE instance) { return registrations > 0 && instance == registered_instance; }

static BOOL ctl3d_register(HINSTANCE instance)
{
    if (registrations > 0 && instance != registered_instance)
        return FALSE;
    registered_instance = instance;
    registrations++;
    return TRUE;
}

static BOOL ctl3d_auto_subclass(HINSTANCE instance)
{
    if (!is_registered(instance))
        return FALSE;
    auto_subclass = true;
    return TRUE;
}

static BOOL ctl3d_unregister(HINSTANCE instance)
{
    if (!is_registered(instance))
        return FALSE;
    if (--registrations == 0)
        auto_subclass = false;
    return TRUE;
}

bool w16_ctl3d_subclassing(void) { return auto_subclass; }

/* An entry point as GetProcAddress hands it out; the program calls it as
 * the BOOL (HINSTANCE) it is. */
static FARPROC exported(BOOL (*fn)(HINSTANCE))
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(fn));
}

const W16BuiltinExport w16_ctl3d_exports[] = {
    {"Ctl3dRegister", exported(ctl3d_register)},
    {"Ctl3dAutoSubclass", exported(ctl3d_auto_subclass)},
    {"Ctl3dUnregister", exported(ctl3d_unregister)},
    {nullptr, nullptr},
};

/*
 * ctl3d_library.cpp: a stand-in for the 3-D controls library, built as a
 * host shared library that tests install as CTL3D.DLL or CTL3DV2.DLL.
 *
 * Each entry point appends a line ("register 256") to the file named by
 * I16_CTL3D_LOG; Ctl3dRegister refuses (returns 0) when I16_CTL3D_REFUSE is
 * set.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

static void note(const char *what, uint16_t instance)
{
    const char *path = getenv("I16_CTL3D_LOG");
    if (!path)
        return;
    FILE *log = fopen(path, "a");
    if (!log)
        return;
    fprintf(log, "%s %u\n", what, (unsigned)instance);
    fclose(log);
}

extern "C" {

__attribute__((visibility("default"))) int16_t Ctl3dRegister(uint16_t instance)
{
    note("register", instance);
    return getenv("I16_CTL3D_REFUSE") ? 0 : 1;
}

__attribute__((visibility("default"))) int16_t Ctl3dUnregister(uint16_t instance)
{
    note("unregister", instance);
    return 1;
}

__attribute__((visibility("default"))) int16_t Ctl3dAutoSubclass(uint16_t instance)
{
    note("autosubclass", instance);
    return 1;
}
}

/*
 * resources.cpp: FindResource, LoadResource, LockResource, UnlockResource,
 * FreeResource and SizeofResource over the program's resource table
 * (w16_resources, which resources/ defines, ended by an entry without data).
 *
 * Names and types are numbers, given through MAKEINTRESOURCE or as "#105"
 * strings; other string names are not found. A resource handle is its index
 * in the table plus one; a loaded resource is a global-memory handle that
 * points at the table's data, so locking it costs nothing.
 */
#include "kernel_internal.h"
#include "kernel_private.h"

/* The number a resource name or type stands for; false for a string name. */
static bool resource_number(LPCSTR name, WORD &number)
{
    if (IS_INTRESOURCE(name)) {
        number = (WORD)(uintptr_t)name;
        return true;
    }
    if (name[0] != '#' || name[1] == '\0')
        return false;
    unsigned value = 0;
    for (const char *p = name + 1; *p; p++) {
        if (*p < '0' || *p > '9' || value > 0xFFFF)
            return false;
        value = value * 10 + (unsigned)(*p - '0');
    }
    if (value > 0xFFFF)
        return false;
    number = (WORD)value;
    return true;
}

static const W16RESOURCE *resource_of(HRSRC resource)
{
    if (resource == 0)
        return nullptr;
    for (unsigned i = 0; w16_resources[i].data; i++)
        if (i + 1 == resource)
            return &w16_resources[i];
    return nullptr;
}

HRSRC FindResource(HINSTANCE, LPCSTR name, LPCSTR type)
{
    WORD id, kind;
    if (!resource_number(name, id) || !resource_number(type, kind))
        return 0;
    for (unsigned i = 0; w16_resources[i].data && i < 0xFFFE; i++)
        if (w16_resources[i].type == kind && w16_resources[i].id == id)
            return (HRSRC)(i + 1);
    return 0;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource)
{
    const W16RESOURCE *r = resource_of(resource);
    return r ? w16_global_for_resource(r->data, r->size) : 0;
}

void *LockResource(HGLOBAL resource) { return GlobalLock(resource); }

BOOL UnlockResource(HGLOBAL resource) { return GlobalUnlock(resource); }

/* As in Win16: FALSE when the resource was freed. */
BOOL FreeResource(HGLOBAL resource) { return GlobalFree(resource) == 0 ? FALSE : TRUE; }

DWORD SizeofResource(HINSTANCE, HRSRC resource)
{
    const W16RESOURCE *r = resource_of(resource);
    return r ? r->size : 0;
}

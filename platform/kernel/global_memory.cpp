/*
 * global_memory.cpp: GlobalAlloc and friends, with every block below 4 GB.
 *
 * Far-pointer fields (the DLL call block's) hold 32-bit flat addresses, so
 * global memory is mapped with MAP_32BIT. A handle is a number from our own
 * table; a block stays where it is for its whole life (moveable blocks
 * never need to move here), starts zeroed whatever the flags say, and keeps
 * a lock count for GlobalUnlock's answer. Loaded resources are entries of
 * the same table that point into the program's resource data instead of
 * owning memory.
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <sys/mman.h>
#include <unistd.h>

#define W16_FIRST_GLOBAL 0x2000    /* well apart from other kinds of handle */
#define W16_MAX_GLOBALS 4096
#define W16_MAX_GLOBAL_SIZE (64u * 1024u * 1024u)  /* far beyond Win16's own blocks */

struct W16Global {
    bool used;
    void *data;                 /* the block, or the resource's data */
    size_t mapped;              /* bytes mapped; 0 for a resource */
    DWORD size;
    int locks;
};

static W16Global globals[W16_MAX_GLOBALS];

static W16Global *global_of(HGLOBAL memory)
{
    int index = (int)memory - W16_FIRST_GLOBAL;
    if (index < 0 || index >= W16_MAX_GLOBALS || !globals[index].used)
        return nullptr;
    return &globals[index];
}

static HGLOBAL new_global(void *data, size_t mapped, DWORD size)
{
    for (int i = 0; i < W16_MAX_GLOBALS; i++) {
        if (!globals[i].used) {
            globals[i] = W16Global{true, data, mapped, size, 0};
            return (HGLOBAL)(W16_FIRST_GLOBAL + i);
        }
    }
    return 0;
}

HGLOBAL w16_global_for_resource(const void *data, DWORD size) { return new_global((void *)data, 0, size); }

HGLOBAL GlobalAlloc(UINT, DWORD size)
{
    if (size > W16_MAX_GLOBAL_SIZE || w16_fault_alloc_fails(size))
        return 0;
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t mapped = ((size_t)size + page - 1) / page * page;
    if (mapped == 0)
        mapped = page;
    void *data = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (data == MAP_FAILED)
        return 0;
    HGLOBAL handle = new_global(data, mapped, size);
    if (!handle)
        munmap(data, mapped);
    return handle;
}

void *GlobalLock(HGLOBAL memory)
{
    W16Global *g = global_of(memory);
    if (!g)
        return nullptr;
    g->locks++;
    return g->data;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    W16Global *g = global_of(memory);
    if (!g)
        return FALSE;
    if (g->locks > 0)
        g->locks--;
    return g->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    W16Global *g = global_of(memory);
    if (!g)
        return memory;
    if (g->mapped)
        munmap(g->data, g->mapped);
    *g = W16Global();
    return 0;
}

DWORD GlobalSize(HGLOBAL memory)
{
    W16Global *g = global_of(memory);
    return g ? g->size : 0;
}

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
 *
 * Blocks of one page or less (the program's tables and buffers, a dozen in
 * a run) are pages of one pool, mapped once when the first is asked for,
 * instead of a mapping each: one host call where there were two a block,
 * and nothing to unmap at the end. A freed pool page is handed out again,
 * cleared when it is (a page freed at the end of the run, which may never
 * have been touched, is not made only to be cleared).
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#define W16_FIRST_GLOBAL 0x2000    /* well apart from other kinds of handle */
#define W16_MAX_GLOBALS 4096
#define W16_MAX_GLOBAL_SIZE (64u * 1024u * 1024u)  /* far beyond Win16's own blocks */
/* Pages of the pool for blocks of one page or less: more than a run uses;
 * beyond them such blocks are mapped one by one. Unused pages cost only
 * address space. */
#define W16_GLOBAL_POOL_PAGES 64

struct W16Global {
    bool used;
    void *data;                 /* the block, or the resource's data */
    size_t mapped;              /* bytes mapped; 0 for a resource */
    DWORD size;
    int locks;
};

static W16Global globals[W16_MAX_GLOBALS];

static uint8_t *pool;                         /* the pool, once mapped */
static size_t pool_page;                      /* the host's page size */
static bool pool_used[W16_GLOBAL_POOL_PAGES];
static bool pool_dirty[W16_GLOBAL_POOL_PAGES];   /* handed out before: clear it when taken again */
static bool pool_failed;                      /* the pool could not be mapped */

/* A cleared page of the pool, or nullptr when none is free. */
static void *pool_take(void)
{
    if (!pool && !pool_failed) {
        void *at = mmap(nullptr, W16_GLOBAL_POOL_PAGES * pool_page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (at == MAP_FAILED)
            pool_failed = true;
        else
            pool = static_cast<uint8_t *>(at);
    }
    if (!pool)
        return nullptr;
    for (int i = 0; i < W16_GLOBAL_POOL_PAGES; i++) {
        if (!pool_used[i]) {
            pool_used[i] = true;
            uint8_t *page = pool + i * pool_page;
            if (pool_dirty[i])
                memset(page, 0, pool_page);
            pool_dirty[i] = true;
            return page;
        }
    }
    return nullptr;
}

/* Gives a block back to the pool; false when it is not one of its pages. */
static bool pool_give(void *data)
{
    uint8_t *at = static_cast<uint8_t *>(data);
    if (!pool || at < pool || at >= pool + W16_GLOBAL_POOL_PAGES * pool_page)
        return false;
    pool_used[(at - pool) / pool_page] = false;
    return true;
}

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
    if (!pool_page)
        pool_page = (size_t)sysconf(_SC_PAGESIZE);
    size_t mapped = ((size_t)size + pool_page - 1) / pool_page * pool_page;
    if (mapped == 0)
        mapped = pool_page;
    void *data = mapped == pool_page ? pool_take() : nullptr;
    if (!data) {
        data = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (data == MAP_FAILED)
            return 0;
    }
    HGLOBAL handle = new_global(data, mapped, size);
    if (!handle && !pool_give(data))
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
    if (g->mapped && !pool_give(g->data))
        munmap(g->data, g->mapped);
    *g = W16Global();
    return 0;
}

DWORD GlobalSize(HGLOBAL memory)
{
    W16Global *g = global_of(memory);
    return g ? g->size : 0;
}

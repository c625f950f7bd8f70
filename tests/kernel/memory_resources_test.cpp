/*
 * memory_resources_test.cpp: global memory below 4 GB and the resource calls
 * over a resource table of the test's own.
 */
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

static const char dialog_105[] = "dialog one-o-five";
static const char icon_107[] = "icon";
const W16RESOURCE w16_resources[] = {
    {5, 106, "dialog one-o-six", 17},
    {5, 105, dialog_105, sizeof dialog_105},
    {3, 107, icon_107, sizeof icon_107},
    {0, 0, nullptr, 0},
};

TEST(KernelMemory, BlocksLieBelowFourGigabytesAndStartZeroed)
{
    std::vector<HGLOBAL> blocks;
    for (DWORD size : {1u, 28u, 4096u, 70000u, 1u << 20}) {
        HGLOBAL h = GlobalAlloc(GHND, size);
        ASSERT_NE(h, 0) << size;
        EXPECT_EQ(GlobalSize(h), size);
        unsigned char *p = (unsigned char *)GlobalLock(h);
        ASSERT_NE(p, nullptr);
        EXPECT_LT((uintptr_t)p + size, (uintptr_t)1 << 32);
        for (DWORD i = 0; i < size; i += 997)
            EXPECT_EQ(p[i], 0);
        memset(p, 0xAB, size);
        blocks.push_back(h);
    }
    for (HGLOBAL h : blocks)
        EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalSize(blocks[0]), 0u);
    EXPECT_EQ(GlobalLock(blocks[0]), nullptr);
    EXPECT_EQ(GlobalFree(blocks[0]), blocks[0]);   /* not a block any more */
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0xFFFFFFFFu), 0);
}

/* Small blocks share pages of one pool: more of them than the pool holds
 * still work, no two overlap, and a page handed out again after a free
 * starts zeroed like a new block. */
TEST(KernelMemory, ManySmallBlocksNeverOverlapAndReusedOnesStartZeroed)
{
    const int count = 200;
    std::vector<HGLOBAL> blocks;
    std::vector<unsigned char *> data;
    for (int i = 0; i < count; i++) {
        HGLOBAL h = GlobalAlloc(GHND, 100 + i);
        ASSERT_NE(h, 0) << i;
        unsigned char *p = (unsigned char *)GlobalLock(h);
        ASSERT_NE(p, nullptr);
        EXPECT_LT((uintptr_t)p + 100 + i, (uintptr_t)1 << 32);
        memset(p, i + 1, 100 + i);
        blocks.push_back(h);
        data.push_back(p);
    }
    for (int i = 0; i < count; i++)
        for (int j = 0; j < 100 + i; j++)
            ASSERT_EQ(data[i][j], (unsigned char)(i + 1)) << "block " << i << " was written over at " << j;
    /* Every other block freed and asked for again: each comes back zeroed. */
    for (int i = 0; i < count; i += 2)
        EXPECT_EQ(GlobalFree(blocks[i]), 0);
    for (int i = 0; i < count; i += 2) {
        blocks[i] = GlobalAlloc(GHND, 4096);
        ASSERT_NE(blocks[i], 0);
        unsigned char *p = (unsigned char *)GlobalLock(blocks[i]);
        for (int j = 0; j < 4096; j++)
            ASSERT_EQ(p[j], 0) << "a reused block holds an earlier block's byte at " << j;
        memset(p, 0xEE, 4096);
    }
    for (int i = 1; i < count; i += 2)
        for (int j = 0; j < 100 + i; j++)
            ASSERT_EQ(data[i][j], (unsigned char)(i + 1)) << "block " << i << " was written over at " << j;
    for (HGLOBAL h : blocks)
        EXPECT_EQ(GlobalFree(h), 0);
}

TEST(KernelMemory, LockCountDecidesUnlocksAnswer)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    void *first = GlobalLock(h);
    EXPECT_EQ(GlobalLock(h), first);            /* blocks never move */
    EXPECT_EQ(GlobalUnlock(h), TRUE);           /* still locked once */
    EXPECT_EQ(GlobalUnlock(h), FALSE);
    EXPECT_EQ(GlobalUnlock(h), FALSE);
    EXPECT_EQ(GlobalUnlock(0), FALSE);
    GlobalFree(h);
}

TEST(KernelResources, FindLoadLockAndFree)
{
    HRSRC r = FindResource(1, MAKEINTRESOURCE(105), RT_DIALOG);
    ASSERT_NE(r, 0);
    EXPECT_EQ(SizeofResource(1, r), sizeof dialog_105);
    HGLOBAL g = LoadResource(1, r);
    ASSERT_NE(g, 0);
    EXPECT_EQ(LockResource(g), (const void *)dialog_105);
    EXPECT_EQ(UnlockResource(g), FALSE);
    EXPECT_EQ(FreeResource(g), FALSE);
    EXPECT_EQ(LockResource(g), nullptr);

    /* "#number" strings name numbers; other strings and wrong types are absent. */
    EXPECT_EQ(FindResource(1, "#107", RT_ICON), FindResource(1, MAKEINTRESOURCE(107), RT_ICON));
    EXPECT_NE(FindResource(1, "#107", "#3"), 0);
    struct { LPCSTR name; LPCSTR type; } absent[] = {
        {MAKEINTRESOURCE(107), RT_DIALOG}, {MAKEINTRESOURCE(999), RT_DIALOG}, {"DIALOG105", RT_DIALOG},
        {"#", RT_DIALOG}, {"#12x", RT_DIALOG}, {"#99999999", RT_DIALOG},
    };
    for (auto &a : absent)
        EXPECT_EQ(FindResource(1, a.name, a.type), 0);
    EXPECT_EQ(LoadResource(1, 0), 0);
    EXPECT_EQ(LoadResource(1, 99), 0);
    EXPECT_EQ(SizeofResource(1, 99), 0u);
}

/*
 * region_test.cpp: region arithmetic against a pixel model. Every region
 * must cover at least the pixels the model holds (never paint less), list
 * each pixel once (disjoint rectangles), and be exact while it has room.
 */
#include "gdi_test_support.h"

#include <cstdlib>

namespace {

const int GRID = 40;

struct Model {
    bool px[GRID][GRID] = {};
    void apply(char op, const RECT &r)
    {
        for (int y = 0; y < GRID; y++)
            for (int x = 0; x < GRID; x++) {
                bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                if (op == '+') px[y][x] = px[y][x] || in;
                if (op == '-') px[y][x] = px[y][x] && !in;
                if (op == '&') px[y][x] = px[y][x] && in;
            }
    }
};

long rect_area_sum(const W16Region &rg)
{
    long sum = 0;
    for (int i = 0; i < rg.count; i++)
        sum += long(rg.rects[i].right - rg.rects[i].left) * (rg.rects[i].bottom - rg.rects[i].top);
    return sum;
}

void apply(W16Region *rg, char op, const RECT &r)
{
    if (op == '+') w16_region_add_rect(rg, &r);
    if (op == '-') w16_region_subtract_rect(rg, &r);
    if (op == '&') w16_region_intersect_rect(rg, &r);
}

/* Checks the region against the model; `exact` when no overflow can have happened. */
void check(const W16Region &rg, const Model &m, bool exact)
{
    long covered = 0;
    for (int y = 0; y < GRID; y++)
        for (int x = 0; x < GRID; x++) {
            bool in = w16_region_contains(&rg, x, y);
            covered += in;
            if (m.px[y][x]) {
                ASSERT_TRUE(in) << "pixel " << x << "," << y << " lost";
            }
            if (exact) {
                ASSERT_EQ(m.px[y][x], in) << "pixel " << x << "," << y;
            }
        }
    for (int i = 0; i < rg.count; i++) {
        ASSERT_LT(rg.rects[i].left, rg.rects[i].right);
        ASSERT_LT(rg.rects[i].top, rg.rects[i].bottom);
    }
    EXPECT_EQ(rect_area_sum(rg), covered) << "rectangles overlap";
}

TEST(Region, SequencesMatchThePixelModel)
{
    struct Case {
        const char *name;
        std::vector<std::pair<char, RECT>> ops;
    };
    const Case cases[] = {
        {"overlapping unions", {{'+', make_rect(0, 0, 10, 10)}, {'+', make_rect(5, 5, 15, 15)}, {'+', make_rect(2, 2, 8, 8)}}},
        {"hole in the middle", {{'+', make_rect(0, 0, 30, 30)}, {'-', make_rect(10, 10, 20, 20)}}},
        {"hole then refill", {{'+', make_rect(0, 0, 30, 30)}, {'-', make_rect(10, 10, 20, 20)}, {'+', make_rect(12, 12, 14, 14)}}},
        {"intersect cuts", {{'+', make_rect(0, 0, 10, 10)}, {'+', make_rect(20, 20, 30, 30)}, {'&', make_rect(5, 5, 25, 25)}}},
        {"subtract all", {{'+', make_rect(3, 3, 9, 9)}, {'-', make_rect(0, 0, 40, 40)}}},
        {"empty rects ignored", {{'+', make_rect(5, 5, 5, 9)}, {'+', make_rect(9, 9, 3, 3)}, {'+', make_rect(1, 1, 2, 2)}}},
        {"touching edges", {{'+', make_rect(0, 0, 10, 10)}, {'+', make_rect(10, 0, 20, 10)}, {'-', make_rect(9, 0, 11, 10)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        W16Region rg;
        w16_region_clear(&rg);
        Model m;
        for (auto &op : c.ops) {
            apply(&rg, op.first, op.second);
            m.apply(op.first, op.second);
        }
        check(rg, m, true);
    }
}

TEST(Region, RandomSequencesNeverLoseCoverage)
{
    srand(12345);
    for (int run = 0; run < 100; run++) {
        W16Region rg;
        w16_region_clear(&rg);
        Model m;
        bool exact = true;
        for (int step = 0; step < 12; step++) {
            int x = rand() % GRID, y = rand() % GRID;
            int r_ = x + 1 + rand() % 15, b_ = y + 1 + rand() % 15;
            RECT r = make_rect(x, y, r_ < GRID ? r_ : GRID, b_ < GRID ? b_ : GRID);
            char op = "++-&"[rand() % 4];
            int before = rg.count;
            apply(&rg, op, r);
            m.apply(op, r);
            /* Cutting a rectangle leaves up to four pieces of each old one;
             * past that room a region may overflow and cover more, and from
             * then on only "at least" holds. */
            if (before * 4 + 1 > W16_REGION_MAX_RECTS)
                exact = false;
            check(rg, m, exact);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(Region, OverflowKeepsTheBoundingBox)
{
    W16Region rg;
    w16_region_clear(&rg);
    Model m;
    for (int i = 0; i < W16_REGION_MAX_RECTS + 8; i++) {
        RECT r = make_rect((i % 8) * 5, (i / 8) * 5, (i % 8) * 5 + 2, (i / 8) * 5 + 2);
        w16_region_add_rect(&rg, &r);
        m.apply('+', r);
    }
    check(rg, m, false);
    RECT b = w16_region_bounds(&rg);
    EXPECT_EQ(0, b.left);
    EXPECT_EQ(0, b.top);
    EXPECT_EQ(37, b.right);
    EXPECT_EQ(22, b.bottom);
    EXPECT_LE(rg.count, W16_REGION_MAX_RECTS);
}

TEST(Region, OffsetBoundsAndEmptiness)
{
    W16Region rg;
    w16_region_clear(&rg);
    EXPECT_TRUE(w16_region_is_empty(&rg));
    RECT e = w16_region_bounds(&rg);
    EXPECT_EQ(e.left, e.right);
    RECT a = make_rect(1, 2, 4, 6), b = make_rect(10, 0, 12, 3);
    w16_region_add_rect(&rg, &a);
    w16_region_add_rect(&rg, &b);
    w16_region_offset(&rg, -5, 7);
    RECT bb = w16_region_bounds(&rg);
    EXPECT_EQ(-4, bb.left);
    EXPECT_EQ(7, bb.top);
    EXPECT_EQ(7, bb.right);
    EXPECT_EQ(13, bb.bottom);
    EXPECT_TRUE(w16_region_contains(&rg, -4, 9));
    EXPECT_FALSE(w16_region_contains(&rg, -1, 9)); /* right edge exclusive */
    EXPECT_FALSE(w16_region_contains(&rg, 0, 9));  /* the gap between the two */
    W16Region far = rg;
    w16_region_offset(&far, 40000, 0); /* saturates instead of wrapping around */
    EXPECT_TRUE(w16_region_is_empty(&far));
    EXPECT_FALSE(w16_region_contains(&far, -4, 9));
    RECT none = make_rect(100, 100, 101, 101);
    w16_region_intersect_rect(&rg, &none);
    EXPECT_TRUE(w16_region_is_empty(&rg));
}

TEST(Region, RectangleIntersectionIsNeverInverted)
{
    struct Case {
        RECT a, b, expected;
        bool empty;
    };
    const Case cases[] = {
        {make_rect(0, 0, 10, 10), make_rect(5, 2, 20, 8), make_rect(5, 2, 10, 8), false},
        {make_rect(0, 0, 10, 10), make_rect(10, 0, 20, 10), make_rect(10, 0, 10, 10), true}, /* edges touch */
        {make_rect(0, 0, 4, 4), make_rect(8, 9, 12, 12), make_rect(8, 9, 8, 9), true},       /* apart */
        {make_rect(-5, -5, 5, 5), make_rect(-2, -8, 2, 8), make_rect(-2, -5, 2, 5), false},
    };
    for (const Case &c : cases) {
        RECT r = w16_rect_intersect(&c.a, &c.b);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(w16_rect_empty(&r), c.empty);
    }
}

TEST(Region, HandlesHoldCopies)
{
    W16Region rg;
    w16_region_clear(&rg);
    RECT a = make_rect(0, 0, 5, 5);
    w16_region_add_rect(&rg, &a);
    HRGN h = w16_region_create(&rg);
    ASSERT_NE(0, h);
    w16_region_clear(&rg);
    const W16Region *held = w16_region_of(h);
    ASSERT_NE(nullptr, held);
    EXPECT_TRUE(w16_region_contains(held, 4, 4));
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(nullptr, w16_region_of(h));
    EXPECT_EQ(nullptr, w16_region_of(GetStockObject(WHITE_BRUSH)));
}

} // namespace

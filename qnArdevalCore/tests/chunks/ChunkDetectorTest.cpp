// The whole-stock chunk detector on hand-made nails and on engine stocks:
// the union-find, the interval window, the joins, the section cell walk
// and the small-part vote, the id scans, the detector's counts and its
// refusals, and the engine's integration of it.
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/chunks/qnvChunkIdScans.h>
#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/chunks/qnvSectionCellWalk.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ChunkDetectorTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using Box = cadcam::qn3dBoundingBox<float>;

// Runs f and hands back the text of a thrown qnException. A call that fails to throw yields "no
// exception" and so shows up as a text mismatch; exceptions of other types pass through to the
// test framework.
std::string Message(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return misc::qnstring(e.GetMessage()).ToStdString();
    }
    return "no exception";
}

// An element at height h; entries face down the nail, exits up, unless a
// normal is given.
struct E
{
    float h;
    // -1 stands for an element that no detector step has given an id yet. Other values index the
    // sets of the union-find in use.
    std::int32_t id = -1;
    float n[3] = {0.0f, 0.0f, 0.0f};
    bool hasNormal = false;
};
E At(float h, std::int32_t id = -1) { return E{h, id, {0, 0, 0}, false}; }
E WithNormal(float h, float n0, float n1, float n2, std::int32_t id = -1) { return E{h, id, {n0, n1, n2}, true}; }

// A three-direction stock of 5 x 5 x 5 nails whose nails are set by hand,
// all empty at first; heights in spacings above the base offset, where
// grid line 0 lies.
struct HandField
{
    CutScene scene{3, Point(0, 0, 0), Point(4, 4, 4), 1.0f};
    qnvDexelFieldView x, y, z;
    DetectorBox bx, by, bz;

    HandField()
    {
        qnvExtFieldWorkpiece& stock = scene.Ext();
        // The nails are emptied first, so that a test sees only the material it sets itself. The
        // views are needed before the boxes, which are computed from them.
        for (int d = 0; d < 3; ++d)
            stock.GetSurface(d).ResetAllToEmpty();
        x = qnvDexelFieldView::CreateForNailDir0(stock);
        y = qnvDexelFieldView::CreateForNailDir1(stock);
        z = qnvDexelFieldView::CreateForNailDir2(stock);
        ComputeDetectorBoxes(stock.GetFieldBox(), x, y, z, 1, bx, by, bz);
    }
    // The direction under test comes first, then the two that cross it, then its box. The result
    // points into this object, so the field has to outlive it.
    qnvDetectorDirection Z() const { return {&z, &x, &y, &bz}; }
    qnvDetectorDirection X() const { return {&x, &y, &z, &bx}; }
    const qnvDexelFieldView& View(int d) const { return d == 0 ? x : d == 1 ? y : z; }
    // Replaces the whole nail (i, j) of direction d. Elements have to be listed in rising height
    // and in entry and exit pairs, since nothing here sorts or checks them. X nails are addressed
    // as (j, k), Z nails as (i, j).
    qnvSurfaceElementList& Set(int d, int i, int j, const std::vector<E>& elements)
    {
        qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(View(d), i, j);
        nail.clear();
        for (std::size_t k = 0; k < elements.size(); ++k)
        {
            // Normals are given in the nail's own frame with the third component along the nail.
            // That is why the same default, -1 for even and +1 for odd indexes, serves all three
            // directions.
            qnvVertexData data;
            data.chunkId = elements[k].id;
            if (elements[k].hasNormal)
                std::copy(elements[k].n, elements[k].n + 3, data.normal);
            else
                data.normal[2] = k % 2 == 0 ? -1.0f : 1.0f;
            nail.push_back(qnvSurfaceElement(elements[k].h * Spacing(), data));
        }
        return nail;
    }
    // Reads a nail back after a detector step, since the steps write their ids into the elements.
    qnvSurfaceElementList& Nail(int d, int i, int j) { return qnvDexelFieldView::GetNailChecked(View(d), i, j); }
    float Spacing() const { return z.first.spacing; }
    // Turns a height in spacings into a position by adding the grid origin. Element heights
    // themselves are stored without that origin.
    float Coordinate(float n) const { return n * Spacing() + z.first.origin; }
};

TEST(ChunkDetector, UnionFind)
{
    qnvDsu dsu;
    // Sets are numbered from 0 in the order they are made, which lets the tests predict the ids
    // written to the nails.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(k, dsu.MakeSet());
    EXPECT_EQ(8, dsu.setCount);
    dsu.Unite(7, 3);
    EXPECT_EQ(3, dsu.GetParent(7)) << "the smaller root is the parent";
    EXPECT_EQ(7, dsu.setCount);
    dsu.Unite(3, 7);
    EXPECT_EQ(7, dsu.setCount) << "already one set";

    qnvDsu four;
    for (int k = 0; k < 4; ++k)
        four.MakeSet();
    four.Unite(3, 1);
    four.NumberSets();
    // Uniting 3 and 1 leaves the roots 0, 1 and 2. They are numbered from 1 in rising order, so
    // element 3 takes the number of its root 1, which is 2.
    const std::int32_t expected[4] = {1, 2, 3, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(expected[k], four.GetSetNumber(k)) << k;
    EXPECT_EQ(3, four.setCount);

    // A bad index makes Unite throw, while Find and GetSetNumber answer -1. Code that unites ids
    // read from nails therefore has to leave out the -1 of unmarked elements.
    EXPECT_EQ("qnvDsu::Unite, bad index (x,y): -1, 4", Message([&] { four.Unite(-1, 4); }));
    EXPECT_EQ("qnvDsu::Unite, bad index (x,y): 0, 4", Message([&] { four.Unite(0, 4); }));
    EXPECT_EQ(-1, four.Find(-1));
    EXPECT_EQ(-1, four.Find(4));
    EXPECT_EQ(-1, four.GetSetNumber(4));
    qnvDsu unnumbered;
    unnumbered.MakeSet();
    EXPECT_EQ(-1, unnumbered.GetSetNumber(0)) << "not numbered yet";

    // Full path compression: a chain ends pointing at its root.
    qnvDsu chain;
    for (int k = 0; k < 5; ++k)
        chain.MakeSet();
    // Uniting from the top down hangs one root under the next and builds the chain 4, 3, 2, 1, 0.
    // Going upwards would link the elements straight to 0 and leave nothing to compress.
    for (int k = 4; k > 0; --k)
        chain.Unite(k, k - 1);
    EXPECT_EQ(0, chain.Find(4));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(0, chain.GetParent(k));
}

TEST(ChunkDetector, IntervalWindow)
{
    qnvSurfaceElementList nail;
    for (float h : {0.0f, 1.0f, 5.0f, 6.0f})
        nail.push_back(qnvSurfaceElement(h, qnvVertexData()));
    struct Case
    {
        float lo, hi;
        std::size_t begin, end;
    };
    // The nail holds 0..1 and 5..6. The window is a half-open range of element indexes and takes
    // in whole intervals: 5.5..5.6 lies in the second one, elements 2 and 3, hence 2 to 4.
    // Touching an end counts as a hit, and no hit is reported as 0 to 0.
    const Case cases[] = {
        {0.5f, 0.7f, 0, 2},  // starts inside an interval: the whole one
        {1.5f, 2.0f, 0, 0},  // between two intervals
        {5.5f, 5.6f, 2, 4},  // inside the last
        {0.5f, 5.5f, 0, 4},  // the maximum inside the second interval
        {6.5f, 9.0f, 0, 0},  // above everything
        {-9.0f, -1.0f, 0, 0}, // below everything
        {1.0f, 5.0f, 0, 4},  // touching both ends
        {-1.0f, 0.0f, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
        const qnvIntervalWindow w = GetIntervalWindow(nail, c.lo, c.hi);
        EXPECT_EQ(c.begin, w.begin);
        EXPECT_EQ(c.end, w.end);
    }
    EXPECT_EQ(0u, GetIntervalWindow(qnvSurfaceElementList(), -1e30f, 1e30f).end);

    // What counts is the cell of the two ends, not the length: 0.9 is in cell 0 and 1.1 in cell 1,
    // so this short stretch crosses, while 0.05..0.95 stays in cell 0. A start exactly on a line,
    // as in 2.0..2.99, belongs to the cell above and does not cross.
    EXPECT_FALSE(CrossesCells(0.05f, 0.95f, 1.0f)) << "within one cell";
    EXPECT_FALSE(CrossesCells(2.0f, 2.99f, 1.0f));
    EXPECT_TRUE(CrossesCells(0.9f, 1.1f, 1.0f)) << "short, over a grid line";
    EXPECT_TRUE(CrossesCells(0.1f, 1.3f, 1.0f));
    EXPECT_FALSE(CrossesCells(0.2f, 0.4f, 0.5f));
    EXPECT_TRUE(CrossesCells(0.2f, 0.6f, 0.5f));
}

// Z nails (1, 1) and (2, 1) with the gap between x = 1 and x = 2 bridged
// or not by an X nail (j = 1, k) at the grid lines of the overlap.
TEST(ChunkDetector, NeighbourJoins)
{
    struct Case
    {
        const char* name;
        std::vector<E> left, right;
        int bridgeAt;  // grid line of the bridging X nail, -1 none
        // Two sets mean the intervals stayed apart. One set means either that they were joined or,
        // for the short neighbour, that only the long one got a set.
        std::int32_t sets;
    };
    const std::vector<Case> cases = {
        {"overlap within one cell", {At(2.2f), At(4.0f)}, {At(0.5f), At(2.5f)}, 2, 2},
        {"grid line in the overlap, no bridge", {At(1.5f), At(4.0f)}, {At(0.5f), At(2.5f)}, -1, 2},
        {"bridge at another line", {At(1.5f), At(4.0f)}, {At(0.5f), At(2.5f)}, 3, 2},
        {"bridged", {At(1.5f), At(4.0f)}, {At(0.5f), At(2.5f)}, 2, 1},
        {"short neighbour", {At(2.1f), At(2.9f)}, {At(0.5f), At(3.5f)}, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandField f;
        f.Set(2, 1, 1, c.left);
        f.Set(2, 2, 1, c.right);
        // The bridge runs from 0.5 to 3.0 along x and so covers the whole gap between the nails at
        // x = 1 and x = 2.
        if (c.bridgeAt >= 0)
            f.Set(0, 1, c.bridgeAt, {At(0.5f), At(3.0f)});
        qnvDsu dsu;
        ConnectIntervalsInRange(dsu, f.Z());
        EXPECT_EQ(c.sets, dsu.setCount);
        const qnvSurfaceElementList& right = f.Nail(2, 2, 1);
        // The right interval crosses a grid line in every case, so it must have an id whether or
        // not it was joined, and both of its ends must carry the same one.
        EXPECT_EQ(right[0].vertexData.chunkId, right[1].vertexData.chunkId);
        EXPECT_NE(-1, right[0].vertexData.chunkId);
    }
    // A short interval (one cell) takes no part: no id, no set.
    HandField f;
    f.Set(2, 1, 1, {At(1.1f), At(1.9f)});
    qnvDsu dsu;
    ConnectIntervalsInRange(dsu, f.Z());
    EXPECT_EQ(0, dsu.setCount);
    EXPECT_EQ(-1, f.Nail(2, 1, 1)[0].vertexData.chunkId);
}

// Intervals up to 2.1 nail spacings long go to the small-part merge: an
// interval without any neighbour gets a set of its own there.
TEST(ChunkDetector, ShortIntervalsToTheMerge)
{
    HandField f;
    f.Set(2, 1, 1, {At(0.0f), At(2.1f)});
    f.Set(2, 3, 3, {At(0.0f), At(2.2f)});
    // Makes sure the first interval is exactly as long as the limit in float arithmetic, so that
    // the test shows the limit to be inclusive. Both intervals start at 0 to keep rounding out of
    // the subtraction.
    ASSERT_EQ(2.1f * f.Spacing(), f.Nail(2, 1, 1)[1].height - f.Nail(2, 1, 1)[0].height);
    qnvDsu dsu;
    qnvCellPointQueue queue;
    MergeSmallIntervals(dsu, 0, f.Z(), false, queue);
    EXPECT_EQ(1, dsu.setCount);
    // The union-find was empty, so the set made for the lone interval has index 0, and both ends
    // receive it.
    EXPECT_EQ(0, f.Nail(2, 1, 1)[0].vertexData.chunkId);
    EXPECT_EQ(0, f.Nail(2, 1, 1)[1].vertexData.chunkId);
    EXPECT_EQ(-1, f.Nail(2, 3, 3)[0].vertexData.chunkId) << "longer: not handed over";
}

// The crossing join: a Z interval over z = 1..3 at (1, 1) meets the X nail
// (j = 1, k) whose interval holds x = 1.
TEST(ChunkDetector, CrossingJoins)
{
    HandField f;
    f.Set(2, 1, 1, {At(0.5f, 0), At(3.5f, 0)});
    f.Set(0, 1, 1, {At(1.5f), At(2.5f)});
    f.Set(0, 1, 2, {At(0.5f), At(1.5f)});
    f.Set(0, 1, 3, {At(0.5f, 1), At(1.5f, 1)});
    qnvDsu dsu;
    // Ids 0 and 1 are already written on the nails, so both sets have to exist before the join, as
    // Unite throws on an index without a set.
    dsu.MakeSet();
    dsu.MakeSet();
    const qnvSurfaceElementList& nail = f.Nail(2, 1, 1);
    JoinCrossingIntervals(f.Z(), 1, 1, nail[0], nail[1], true, dsu);
    EXPECT_EQ(1, dsu.setCount);
    EXPECT_EQ(0, f.Nail(0, 1, 2)[0].vertexData.chunkId) << "an interval without id takes it";
    EXPECT_EQ(0, f.Nail(0, 1, 2)[1].vertexData.chunkId);
    EXPECT_EQ(-1, f.Nail(0, 1, 1)[0].vertexData.chunkId) << "x = 1 is outside that interval";
}

// Surface points on the edges of one section cell are collected in walking order and paired, and
// the partner of a point then supplies an id. The cases cover a plain pair, a normal that has no
// part in the section, and an odd number of points.
TEST(ChunkDetector, SectionCellWalk)
{
    // First-axis cell (1, 1) of the Z nails at j = 1: U = x, V = z. Its
    // bottom edge is the X nail (1, 1), its left side the Z nail (1, 1).
    struct Case
    {
        const char* name;
        float xNormal[3];
        bool withRight;
        std::size_t points;
        std::int32_t partner;
    };
    const Case cases[] = {
        {"two points paired as they are", {0, 0, 1}, false, 2, 7},
        {"a normal along the section's third axis is left out", {1, 0, 0}, false, 0, -1},
        {"odd: the last in walking order is dropped", {0, 0, 1}, true, 2, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandField f;
        // Only the exit at 1.5 lies on the left side of cell (1, 1), which spans 1 to 2. The entry
        // at 0.0 belongs to a lower cell and is used below as the element that is not on the cell.
        f.Set(2, 1, 1, {At(0.0f, 3), WithNormal(1.5f, 1, 0, 0, 3)});
        // In the X nail's own frame (0, 0, 1) points along x, the section's U axis, so it is kept
        // and gives normal2d[0] = 1. (1, 0, 0) points along y, out of the section, and no pair is
        // left.
        f.Set(0, 1, 1, {At(0.0f, 7), WithNormal(1.5f, c.xNormal[0], c.xNormal[1], c.xNormal[2], 7)});
        // The third point sits on the right side. The walk goes bottom (edge 0), right (edge 1),
        // left (edge 3), so the left point is the last and is dropped, and the query for it below
        // finds no partner.
        if (c.withRight)
            f.Set(2, 2, 1, {At(0.0f, 9), WithNormal(1.25f, 1, 0, 0, 9)});
        const qnvSmallPartRows rows = qnvSmallPartRows::Create(f.Z(), 1, 1);
        qnvCellPointQueue queue;
        EXPECT_EQ(0.0f, CollectAndPairCellPoints(rows.firstU, rows.firstV, 1, 1, queue));
        ASSERT_EQ(c.points, queue.size());
        if (c.points == 2)
        {
            EXPECT_EQ(0, queue[0].edge);
            EXPECT_EQ(c.withRight ? 1 : 3, queue[1].edge);
            EXPECT_FLOAT_EQ(f.Coordinate(1.5f), queue[0].x);
            EXPECT_EQ(f.Coordinate(1.0f), queue[0].y);
            EXPECT_EQ(0, queue[0].walkEntry) << "forwards: odd index";
            EXPECT_EQ(1.0f, queue[0].normal2d[0]);
        }
        const qnvSurfaceElement& exit = f.Nail(2, 1, 1)[1];
        EXPECT_EQ(c.partner, GetCellPartnerId(1, 1, exit, rows.firstU, rows.firstV, queue));
        EXPECT_EQ(-1, GetCellPartnerId(1, 1, f.Nail(2, 1, 1)[0], rows.firstU, rows.firstV, queue))
            << "not on the cell";
        if (!c.withRight && c.points == 2)
        {
            // The left side is walked against its nail, so the index is counted from the other
            // end: 2 - 1 - 1 = 0 is even, which makes the nail's exit an entry for the walk. The
            // bottom edge is walked along its nail, where index 1 is odd and stays an exit.
            EXPECT_EQ(1, queue[1].walkEntry) << "backwards: count - 1 - index even";
        }
    }
}

TEST(ChunkDetector, SmallIntervalVote)
{
    struct Case
    {
        const char* name;
        // Set ids proposed for the interval, with -1 for an empty place. Repeated ids are votes.
        std::array<std::int32_t, 8> candidates;
        std::int32_t current;
        bool mergeAll;
        std::int32_t result;
        std::int32_t sets;
    };
    // The sets 0 to 6 exist beforehand. On the tie of three votes each, 2 wins over 4 and nothing
    // is united, so seven sets remain; with merging the two are joined and six remain. Without any
    // candidate a new set with index 7 is made, the eighth.
    const Case cases[] = {
        {"most frequent, smaller on ties", {4, 4, 4, 2, 2, 2, -1, -1}, -1, false, 2, 7},
        {"most frequent", {4, 4, 4, 2, 2, -1, -1, -1}, -1, false, 4, 7},
        {"merge all joins every root", {4, 4, 4, 2, 2, 2, -1, -1}, -1, true, 2, 6},
        {"a set of the merge step always joins", {6, 4, 4, -1, -1, -1, -1, -1}, -1, false, 6, 6},
        {"the interval's own id stays", {4, 4, -1, -1, -1, -1, -1, -1}, 1, false, 1, 6},
        {"no candidate: a set of its own", {-1, -1, -1, -1, -1, -1, -1, -1}, -1, false, 7, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvDsu dsu;
        for (int k = 0; k < 7; ++k)
            dsu.MakeSet();
        // Sets from this index on count as made by the merge step itself, here only set 6. This is
        // why candidate 6 is joined with 4 although merging all is off.
        const std::int32_t sizeBefore = 6;
        const std::int32_t w = ResolveSmallIntervalId(c.candidates, c.current, dsu, sizeBefore, c.mergeAll);
        EXPECT_EQ(c.result, w);
        EXPECT_EQ(c.sets, dsu.setCount);
        // Only candidates that have to end up with the result are checked. Their roots are
        // compared, not the ids, because the returned id need not be a root: for 6 and 4 the
        // result is 6 while the smaller root 4 is the parent.
        for (std::int32_t r : c.candidates)
            if (r != -1 && (c.mergeAll || r >= sizeBefore || c.current != -1))
            {
                EXPECT_EQ(dsu.Find(w), dsu.Find(r)) << r;
            }
    }
}

TEST(ChunkDetector, IdScans)
{
    // An uncut box: every cell shares its direction's default nail.
    CutScene scene(3, Point(0, 0, 0), Point(4, 4, 4), 1.0f);
    qnvExtFieldWorkpiece& stock = scene.Ext();
    const qnvDexelFieldView z = qnvDexelFieldView::CreateForNailDir2(stock);
    const qnvDexelFieldView x = qnvDexelFieldView::CreateForNailDir0(stock);
    const qnvDexelFieldView y = qnvDexelFieldView::CreateForNailDir1(stock);
    DetectorBox bx, by, bz;
    ComputeDetectorBoxes(stock.GetFieldBox(), x, y, z, 1, bx, by, bz);
    EXPECT_EQ(0, bz.iBegin);
    EXPECT_EQ(5, bz.iEnd);
    EXPECT_EQ(5, bx.hEnd);
    const qnvListSurface& surface = stock.GetSurface(2);
    // The surface hands out its shared nail as const. The cast lets the test put a 0 on it, which
    // shows later whether a scan wrote to the shared nail.
    qnvSurfaceElementList& defaults = const_cast<qnvSurfaceElementList&>(*surface.GetDefaultNail());
    for (qnvSurfaceElement& e : defaults)
        e.vertexData.chunkId = 0;
    std::int32_t atDefault = 0;
    for (int i = 0; i < surface.GetCountU(); ++i)
        for (int j = 0; j < surface.GetCountV(); ++j)
            atDefault += surface.GetNail(i, j) == surface.GetDefaultNail() ? 1 : 0;
    // Of the 5 x 5 nails only the inner 3 x 3 still share the default nail. The scan below has to
    // report the same number.
    ASSERT_EQ(9, atDefault) << "the border nails lie outside the box";
    std::int32_t count = -1;
    ClearChunkIdsInRange(z, bz, false, count);
    EXPECT_EQ(atDefault, count);
    EXPECT_EQ(0, defaults[0].vertexData.chunkId) << "the shared nail is left alone";
    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(2, 2));
    // With the flag set, a shared cell first gets its own copy and then loses its id. Clearing
    // without the copy would change the one nail that all such cells read.
    ClearChunkIdsInRange(z, bz, true, count);
    EXPECT_EQ(0, count);
    EXPECT_NE(surface.GetDefaultNail(), surface.GetNail(2, 2)) << "every cell has its own copy";
    EXPECT_EQ(-1, (*surface.GetNail(2, 2))[0].vertexData.chunkId);
    EXPECT_EQ(0, defaults[0].vertexData.chunkId);

    for (const qnvDexelFieldView* v : {&x, &y})
    {
        std::int32_t ignored = 0;
        ClearChunkIdsInRange(*v, bx, true, ignored);
    }
    EXPECT_EQ(0u, CountChunkIdsInBox(stock, stock.GetFieldBox()));
    // Writing through these nails is possible because the clearing above gave the cells their own
    // copies. On a shared nail the id would appear in all cells that use it.
    qnvDexelFieldView::GetNailChecked(z, 1, 1)[0].vertexData.chunkId = 5;
    qnvDexelFieldView::GetNailChecked(x, 1, 1)[0].vertexData.chunkId = 5;
    qnvDexelFieldView::GetNailChecked(y, 3, 1)[0].vertexData.chunkId = 6;
    EXPECT_EQ(2u, CountChunkIdsInBox(stock, stock.GetFieldBox())) << "5 counts once";

    EXPECT_EQ("Could not get dexel from dexelfield! Coordinates out of range!", Message([&] {
                  // The box end is exclusive, so 6 makes the scan ask for nail 5, while the nails
                  // run from 0 to 4.
                  DetectorBox beyond = bz;
                  beyond.iEnd = 6;
                  qnvDsu dsu;
                  const qnvDetectorDirection d{&z, &x, &y, &beyond};
                  ConnectIntervalsInRange(dsu, d);
              }));
}

// Sampling: chunk 0 has 150 intervals, chunk 1 40; no crossing nail holds
// material, so no union ends the scan early.
TEST(ChunkDetector, CrossingSample)
{
    CutScene scene(3, Point(0, 0, 0), Point(19, 19, 4), 1.0f);
    qnvExtFieldWorkpiece& stock = scene.Ext();
    for (int d = 0; d < 3; ++d)
        stock.GetSurface(d).ResetAllToEmpty();
    const qnvDexelFieldView z = qnvDexelFieldView::CreateForNailDir2(stock);
    const qnvDexelFieldView x = qnvDexelFieldView::CreateForNailDir0(stock);
    const qnvDexelFieldView y = qnvDexelFieldView::CreateForNailDir1(stock);
    DetectorBox bx, by, bz;
    ComputeDetectorBoxes(stock.GetFieldBox(), x, y, z, 1, bx, by, bz);
    int n = 0;
    ASSERT_GE(z.first.count * z.second.count, 190);
    // Fills the first 190 nails with one interval each. The counter n is checked in both loops, so
    // the filling stops in the middle of a row once it is reached.
    for (int i = 0; i < z.first.count && n < 190; ++i)
        for (int j = 0; j < z.second.count && n < 190; ++j, ++n)
        {
            qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(z, i, j);
            qnvVertexData data;
            data.chunkId = n < 150 ? 0 : 1;
            nail.push_back(qnvSurfaceElement(0.5f * z.first.spacing, data));
            nail.push_back(qnvSurfaceElement(2.5f * z.first.spacing, data));
        }
    const qnvDetectorDirection d{&z, &x, &y, &bz};
    qnvDsu two;
    two.MakeSet();
    two.MakeSet();
    // The result is the number of intervals looked at: every third one of the larger chunk, 150 /
    // 3 = 50, and all 40 of the smaller, 90 in total. The crossing nails are empty, so the two
    // sets stay apart and the scan runs to its end.
    EXPECT_EQ(150u / 3u + 40u, ConnectDirectionsBySampling(two, d));
    qnvDsu one;
    one.MakeSet();
    one.MakeSet();
    one.Unite(0, 1);
    EXPECT_EQ(0u, ConnectDirectionsBySampling(one, d)) << "one set: nothing to do";

    qnvChunkIntervalCounts counts;
    // The counts are indexed by chunk id. They cover all intervals, not only the sampled ones.
    CountIntervalsPerChunk(two, z, bz, counts);
    EXPECT_EQ(150, counts[0]);
    EXPECT_EQ(40, counts[1]);
}

TEST(ChunkDetector, BorderFaces)
{
    // The box around the Z nails x, y in [1, 3]: its first side is i = 1
    // (widened: 0), so a box of one nail is used to reach the outside.
    HandField f;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            f.Set(2, i, j, {At(0.5f, 10 * i + j), At(3.5f, 10 * i + j)});
    for (int k = 0; k < 5; ++k)
    {
        // The crossing nails at index 2 are solid at all five heights, so nail (2, 2) is bridged
        // to its neighbours on all four sides.
        f.Set(0, 2, k, {At(0.0f), At(4.0f)});
        f.Set(1, k, 2, {At(0.0f), At(4.0f)});
    }
    // Shrinks the box to the single nail (2, 2), which puts its four neighbours outside. Each side
    // offers a pair for id 22, and the map keeps only the first.
    DetectorBox inner = f.bz;
    inner.iBegin = 2;
    inner.iEnd = 3;
    inner.jBegin = 2;
    inner.jEnd = 3;
    const qnvDetectorDirection d{&f.z, &f.x, &f.y, &inner};
    qnvChunkIdPairs pairs;
    ScanBorderFaces(pairs, d);
    ASSERT_EQ(1u, pairs.size());
    EXPECT_EQ(12, pairs.at(22)) << "the first side (i - 1) enters first and stays";
}

// A whole marking is checked for its count, for the ids it leaves on the nails and for the number
// of render updates it sets off, with and without merging and on the quick path.
TEST(ChunkDetector, MarkChunksOnStocks)
{
    struct Case
    {
        const char* name;
        bool slot;
        bool merge;
        bool incremental;
        std::int64_t chunks;
    };
    // In the last case the slot does part the stock, yet the quick path answers 1. It marks the
    // shared nails and does not look at cut ones, so its count is right only for a stock in one
    // piece.
    const Case cases[] = {
        {"uncut, quick", false, true, true, 1},
        {"uncut, merge", false, true, false, 1},
        {"uncut, leftover sets only where needed", false, false, false, 1},
        {"slot, merge", true, true, false, 2},
        {"slot, no merge", true, false, false, 2},
        {"slot, the quick path counts what the defaults say", true, true, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CutScene scene(3, Point(0, 0, 0), Point(6, 4, 2), 0.25f);
        const ScopedSetting<bool> merge(&qnvEngineDebug::m_MarkPartsMergeSmall, c.merge);
        // The path runs from y = -2 to 6 past both sides of the box and lies at z = -1 below its
        // floor, so the slot goes right through and leaves two pieces.
        if (c.slot)
            scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(3.0f, -2.0f, -1.0f), FrameAt(3.0f, 6.0f, -1.0f)}});
        qnvExtFieldWorkpiece& stock = scene.Ext();
        const std::uint64_t updates = stock.GetRenderManager().GetUpdateAfterCutCount();
        EXPECT_EQ(c.chunks, MarkChunksOfStock(stock, 0, c.incremental));
        // A full marking updates the render data exactly once, the quick path not at all.
        EXPECT_EQ(updates + (c.incremental ? 0 : 1), stock.GetRenderManager().GetUpdateAfterCutCount());
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = stock.GetSurface(d);
            if (c.incremental)
            {
                for (const qnvSurfaceElement& e : *surface.GetDefaultNail())
                    EXPECT_EQ(1, e.vertexData.chunkId);
                // Only checked on the uncut stock: the slot runs through the middle of the box, so
                // there the middle nails have been cut and no longer share the default.
                if (!c.slot)
                {
                    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(surface.GetCountU() / 2, surface.GetCountV() / 2))
                        << "not read";
                }
                continue;
            }
            // After a full marking the ids sit on the cells' own nails. The shared nail keeps 0,
            // and a cell that still used it would carry no valid id.
            EXPECT_EQ(0, (*surface.GetDefaultNail())[0].vertexData.chunkId);
            std::set<std::int32_t> ids;
            for (int i = 0; i < surface.GetCountU(); ++i)
                for (int j = 0; j < surface.GetCountV(); ++j)
                {
                    const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                    ASSERT_FALSE(surface.IsSentinel(&nail) && !nail.empty()) << "untouched cells un-shared";
                    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                    {
                        ASSERT_EQ(nail[k].vertexData.chunkId, nail[k + 1].vertexData.chunkId);
                        ids.insert(nail[k].vertexData.chunkId);
                    }
                }
            // The ids start at 1 and reach the count in each direction taken alone, so every chunk
            // has to be found by X, Y and Z nails alike.
            EXPECT_EQ(1, *ids.begin());
            EXPECT_EQ(c.chunks, *ids.rbegin());
        }
    }
}

TEST(ChunkDetector, DurationLines)
{
    CutScene scene(3, Point(0, 0, 0), Point(2, 2, 2), 0.5f);
    const ScopedSetting<bool> show(&qnvEngineDebug::m_ShowDebugMessages, true);
    const ScopedSetting<bool> durations(&qnvEngineDebug::m_LogDurations, true);
    settingstest::DebugCapture log;
    EXPECT_EQ(1, MarkChunksOfStock(scene.Ext(), 0, false));
    const std::string text = log.Text();
    std::size_t marks = 0;
    // The search resumes one character behind the last hit, otherwise it would find the same line
    // again and not end. One marking has to log this line three times.
    for (std::size_t at = text.find(" in Ardeval::qnvChunkDetector::MarkMaxInitializedChunk\n");
         at != std::string::npos; at = text.find(" in Ardeval::qnvChunkDetector::MarkMaxInitializedChunk\n", at + 1))
        ++marks;
    EXPECT_EQ(3u, marks) << text;
    EXPECT_NE(std::string::npos, text.find(" in Ardeval::qnvChunkDetector::MarkChunks\n")) << text;
}

TEST(ChunkDetector, Refusals)
{
    // Three different reasons end in the same text: the union-find switched off, a rotational
    // stock and a stock with one nail direction. The inner blocks end the changed setting and the
    // altered stock before the next case starts.
    const std::string deprecated = "Ardeval::qnvChunkOperations::MarkChunks: Deprecated";
    {
        CutScene scene(3, Point(0, 0, 0), Point(2, 2, 2), 0.5f);
        const ScopedSetting<bool> dsu(&qnvEngineDebug::m_EnableDSU, false);
        EXPECT_EQ(deprecated, Message([&] { MarkChunksOfStock(scene.Ext(), 0, false); }));
    }
    {
        CutScene scene(3, Point(0, 0, 0), Point(2, 2, 2), 0.5f);
        scene.Ext().GetTurningSpindleState().stockIsRotational = true;
        EXPECT_EQ(deprecated, Message([&] { MarkChunksOfStock(scene.Ext(), 0, false); }));
    }
    CutScene scene(1, Point(0, 0, 0), Point(2, 2, 2), 0.5f);
    EXPECT_EQ(deprecated, Message([&] { MarkChunksOfStock(scene.ThreeAxis(), 0, false); }));
}

TEST(ChunkDetector, Integration)
{
    CutScene scene(3, Point(0, 0, 0), Point(6, 4, 2), 0.25f);
    qnvExtFieldWorkpiece& stock = scene.Ext();
    qnvIncrementalChunkIntegration integration;
    EXPECT_FALSE(integration.IsEnabled());
    // Enabling marks the stock at once, so the count is 1 straight afterwards without another
    // call.
    integration.Enable(true, stock);
    EXPECT_TRUE(integration.IsEnabled());
    EXPECT_EQ(1, integration.GetChunkCount());
    EXPECT_EQ(0, integration.GetMergeMode());
    // The new count is stored although the call returns false, so the return value must not be
    // read as a refusal.
    EXPECT_FALSE(integration.SetChunkCount(stock, 4));
    EXPECT_EQ(4, integration.GetChunkCount());

    struct Handler : ArdevalUtil::qnvChunkDetectionHandler
    {
        void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
    };
    const misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler> handler(new Handler());
    // Taken before the call to show that the step gives back any reference to the handler even
    // when it has nothing to do.
    const std::int32_t references = handler.GetRefCount();
    integration.Disable();
    EXPECT_FALSE(integration.IsEnabled());
    // While disabled, the step leaves the count at 4 and gathers no cut boxes.
    integration.ComputeAfterCuts(stock, handler, *scene.engine, 32, nullptr, nullptr);
    EXPECT_EQ(references, handler.GetRefCount()) << "the reference is let go";
    EXPECT_EQ(4, integration.GetChunkCount());
    EXPECT_EQ(0u, integration.GetCutBoxCount());

    // The detector's error reaches the caller with the flag set.
    const ScopedSetting<bool> dsu(&qnvEngineDebug::m_EnableDSU, false);
    qnvIncrementalChunkIntegration failing;
    EXPECT_EQ("Ardeval::qnvChunkOperations::MarkChunks: Deprecated",
              Message([&] { failing.Enable(true, stock); }));
    // The flag is on although Enable threw, so a caller that catches the error cannot take
    // IsEnabled as a sign that the first marking succeeded.
    EXPECT_TRUE(failing.IsEnabled());
}

// The engine calls the after-cut step once per finished run with
// "NewChunk" off, never with it on.
TEST(ChunkDetector, EngineRunsTheAfterCutStep)
{
    for (bool newChunk : {true, false})
    {
        SCOPED_TRACE(newChunk);
        CutScene scene(3, Point(0, 0, 0), Point(6, 4, 2), 0.25f);
        // Has to be in force before the cut, as the engine decides about the step during the run.
        const ScopedSetting<bool> setting(&qnvEngineDebug::m_NewChunk, newChunk);
        qnvIncrementalChunkIntegration& integration = scene.engine->GetIncrementalChunkIntegration();
        const std::uint64_t before = integration.GetAfterCutCount();
        scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(1.0f, 1.0f, 1.5f), FrameAt(4.0f, 1.0f, 1.5f)}});
        EXPECT_EQ(newChunk ? before : before + 1, integration.GetAfterCutCount());
    }
}

// The engine's marking with "NewChunk" off: cached until the stock
// changes, chunk colours refreshed, and the touching deletion marks first
// and removes exactly the touched piece.
TEST(ChunkDetector, EngineMarkingWithTheOlderDetection)
{
    CutScene scene(3, Point(0, 0, 0), Point(6, 4, 2), 0.25f);
    const ScopedSetting<bool> older(&qnvEngineDebug::m_NewChunk, false);
    qnvEngine& engine = *scene.engine;
    EXPECT_EQ(1, engine.MarkChunks());
    struct Handler : ArdevalUtil::qnvChunkDetectionHandler
    {
        void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
    };
    engine.EnableIncrementalChunkDetection(
        misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new Handler()));
    const qnvIncrementalChunkIntegration& integration = engine.GetIncrementalChunkIntegration();
    ASSERT_TRUE(integration.IsEnabled());
    EXPECT_EQ(1, integration.GetChunkCount());
    // A slot right through at x = 2 parts the box into a smaller piece on the left and a larger
    // one on the right.
    scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(2.0f, -2.0f, -1.0f), FrameAt(2.0f, 6.0f, -1.0f)}});
    EXPECT_EQ(1, integration.GetChunkCount()) << "the cut leaves the count";
    qnvExtFieldWorkpiece& stock = scene.Ext();
    const qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    // Read after the cut, so that later differences come from the markings and not from the slot.
    const std::uint64_t runs = manager.GetUpdateAfterCutCount();
    EXPECT_EQ(2, engine.MarkChunks());
    EXPECT_EQ(2, integration.GetChunkCount()) << "the marking brings it up to date";
    EXPECT_EQ(runs + 1, manager.GetUpdateAfterCutCount());
    EXPECT_EQ(2, engine.MarkChunks());
    EXPECT_EQ(runs + 1, manager.GetUpdateAfterCutCount()) << "the cached count";

    engine.GetParameters()->GetVertexDataVisualizer()->SetColoringKind(qnvVertexDataVisualizer::kChunkColoring);
    engine.GetParameters()->GetDrawModeState(0);
    // A groove in the top of the right piece parts nothing, so the count stays 2. It still makes
    // the cached count stale, which the extra render update shows.
    scene.Cut(Cutter::Ball, 0.5f, {{FrameAt(4.0f, 2.0f, 1.5f), FrameAt(5.0f, 2.0f, 1.5f)}});
    EXPECT_EQ(2, engine.MarkChunks());
    EXPECT_EQ(runs + 2, manager.GetUpdateAfterCutCount()) << "a cut in between";
    EXPECT_EQ(3u, engine.GetParameters()->drawModeState.Get()) << "the chunk colours are redrawn";

    // A plunge into the larger piece, then the smaller piece goes.
    scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(4.0f, 1.0f, 1.5f), FrameAt(4.0f, 1.0f, 1.5f)}});
    // The point lies on the top of the left piece, and with a radius of 0.3 it stays clear of the
    // slot, so exactly one piece is touched. The plunge before it has made the marking stale,
    // hence the third run.
    EXPECT_EQ(1, engine.DeleteChunksTouching({qnvEngine::Point3(0.75f, 2.0f, 2.0f)}, 0.3f));
    EXPECT_EQ(runs + 3, manager.GetUpdateAfterCutCount()) << "marked first";
    const qnvListSurface& z = stock.GetSurface(2);
    // Sums the elements on either side of x = 2, the middle of the slot. An empty nail adds
    // nothing, so 0 on the left means that no material at all was left behind there.
    std::size_t left = 0, right = 0;
    for (int i = 0; i < z.GetCountU(); ++i)
        for (int j = 0; j < z.GetCountV(); ++j)
            (z.GetScalingU().GetCoordinate(i) < 2.0f ? left : right) += z.GetNail(i, j)->size();
    EXPECT_EQ(0u, left);
    EXPECT_GT(right, 0u);
    // Marking again confirms that the deletion took the left piece as a whole and left the right
    // one connected.
    EXPECT_EQ(1, engine.MarkChunks());
}
} // namespace ChunkDetectorTest

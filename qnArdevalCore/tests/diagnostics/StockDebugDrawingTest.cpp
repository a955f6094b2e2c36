/*
 * Checks the debug drawing of a nail-based stock by working out the expected lines, points and
 * colours independently and comparing them with what was drawn. GrooveScene supplies the stock,
 * Axes and FullBox read its grid, and small scope objects set the global switches a test needs.
 * The drawing mostly goes into a draw group that can be inspected, while the GL tests use a
 * recorder or an offscreen context. The last tests section a box and require closed loops on its
 * known outline.
 */
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "StockTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"
#include "GLTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvStockDebugDrawing.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/diagnostics/qnvTransform.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace stock_debug_drawing_test
{
using Ardeval::qnvDebugDrawGroup;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvListSurface;
using Ardeval::qnvRgbaBytes;
using Ardeval::RangeI;
using nailneighbourtest::CutMove;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::DebugCapture;
using settingstest::ScopedSetting;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Debug = Ardeval::qnvEngineDebug;

// The box 8 x 8 x 4 mm at 0.5 mm, with a ball groove along X.
std::unique_ptr<CutScene> GrooveScene(bool cut = true)
{
    // At 0.5 mm the 8 mm sides have 17 grid positions, counting both ends, and the 4 mm side has
    // 9, which is where the ranges 0 to 17 and 0 to 9 in the tests below come from.
    auto scene = std::make_unique<CutScene>(3, Point(0, 0, 0), Point(8, 8, 4), 0.5f);
    if (cut)
        scene->Cut(Cutter::Ball, 1.5, {CutMove{FrameAt(-1.0f, 3.7f, 2.6f), FrameAt(9.0f, 4.3f, 3.1f)}});
    return scene;
}

struct Axes
{
    Scaling s[3];
    explicit Axes(const qnvExtFieldWorkpiece& stock) { stock.GetFieldScaling(s[0], s[1], s[2]); }
    float At(int axis, int index) const { return s[axis].GetCoordinate(index); }
};

struct FullBox
{
    RangeI r[3];
    explicit FullBox(const qnvExtFieldWorkpiece& stock)
    {
        Scaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        // Ranges are half open, so the count itself is the end: 17 positions give 0 to 17 with 16
        // as the last index.
        for (int a = 0; a < 3; ++a)
            r[a] = RangeI(0, s[a].count);
    }
};

// Only the nails of direction d are drawn.
struct OnlyDirection
{
    // All three switches are set, not just the wanted one, so the result does not depend on their
    // previous values.
    explicit OnlyDirection(int d)
        : x(&Debug::m_ShowXNails, d == 0), y(&Debug::m_ShowYNails, d == 1), z(&Debug::m_ShowZNails, d == 2)
    {
    }
    ScopedSetting<bool> x, y, z;
};

qnvRgbaBytes Bytes(const Ardeval::DebugDrawColor& c)
{
    qnvRgbaBytes b;
    // Rounding matters: a colour stored as 127/255 may come back as 126.99999 after the
    // multiplication, and a plain cast would turn that into 126.
    for (int k = 0; k < 4; ++k)
        b[k] = static_cast<unsigned char>(std::lround(c[k] * 255.0f));
    return b;
}

// Local nail coordinates (first grid axis, second grid axis, along the
// nail) to the world, written out per direction.
Point ToWorld(int d, float u, float v, float c)
{
    // The grid axes follow the direction cyclically, as d+1 and d+2 modulo 3. For Y nails the
    // first grid axis is therefore Z and the second X, so (u, v, c) lands at x = v, y = c, z = u.
    if (d == 0)
        return Point(c, u, v);
    if (d == 1)
        return Point(v, c, u);
    return Point(u, v, c);
}

using Segment = std::tuple<float, float, float, float, float, float>;

Segment Key(const Point& a, const Point& b)
{
    // The drawing and the test compute the same coordinate along different routes, so the last
    // bits may differ. Rounding to 1e-4 makes such values equal as keys, for example 2.300001 and
    // 2.3.
    auto q = [](float x) { return std::round(x * 1e4f) / 1e4f; };
    return Segment(q(a.x), q(a.y), q(a.z), q(b.x), q(b.y), q(b.z));
}

// ---------------------------------------------------------------- oracle

// Every segment drawn lies on one nail and spans exactly its clipped
// interval: the expected set is read from the nails directly.
struct OracleCase
{
    const char* name;
    bool clip;
    // With clip false the bounds are zero, which would leave almost nothing if they were applied,
    // so the open case also shows that they are ignored.
    float lo[3], hi[3];
};

class StockDebugDrawingOracle : public ::testing::TestWithParam<OracleCase>
{
};

// Rebuilds the drawing by brute force: for each direction it walks the nails of the box, clips
// their intervals and compares the resulting set with the lines of the group. The order of drawing
// is left free.
TEST_P(StockDebugDrawingOracle, SegmentsAreTheClippedIntervalsOfTheNails)
{
    const OracleCase& c = GetParam();
    auto scene = GrooveScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    ScopedSetting<bool> clip(&Debug::m_ClipDisplay, c.clip);
    ScopedSetting<float> x0(&Debug::m_DisplayMinX, c.lo[0]), y0(&Debug::m_DisplayMinY, c.lo[1]),
        z0(&Debug::m_DisplayMinZ, c.lo[2]);
    ScopedSetting<float> x1(&Debug::m_DisplayMaxX, c.hi[0]), y1(&Debug::m_DisplayMaxY, c.hi[1]),
        z1(&Debug::m_DisplayMaxZ, c.hi[2]);
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    // A sub-volume-like box inside the field.
    const RangeI box[3] = {RangeI(2, 14), RangeI(3, 15), RangeI(1, 8)};
    for (int d = 0; d < 3; ++d)
    {
        OnlyDirection only(d);
        qnvDebugDrawGroup group;
        Ardeval::DrawStockSegments(stock, group, box);
        // Multisets keep duplicates, so a segment drawn twice fails the comparison although its
        // position is right.
        std::multiset<Segment> drawn, expected;
        for (const Ardeval::DebugDrawLine& line : group.GetLines())
            drawn.insert(Key(line.first, line.second));
        const qnvListSurface& surface = stock.GetSurface(d);
        const int a1 = (d + 1) % 3, a2 = (d + 2) % 3;
        // Along the nail the box reaches to the coordinate of its end index, while across the
        // nails the end index is left out. The Z range 1 to 8 thus gives Z nails the span from
        // position 1 to position 8, but admits only rows 1 to 7 of the other nails.
        float lo = s[d].GetCoordinate(box[d].begin), hi = s[d].GetCoordinate(box[d].end);
        // Clipping along the nail shortens the interval to the overlap of box and display range;
        // across the nail, further down, it drops the whole nail.
        if (c.clip)
            lo = std::max(lo, c.lo[d]), hi = std::min(hi, c.hi[d]);
        for (int i = box[a1].begin; i < box[a1].end; ++i)
        {
            const float u = s[a1].GetCoordinate(i);
            if (c.clip && (u < c.lo[a1] || u > c.hi[a1]))
                continue;
            for (int j = box[a2].begin; j < box[a2].end; ++j)
            {
                const float v = s[a2].GetCoordinate(j);
                if (c.clip && (v < c.lo[a2] || v > c.hi[a2]))
                    continue;
                const Ardeval::qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                // Elements pair up as the start and end of a piece of material, hence the step of
                // two. The condition e + 1 < size also skips a last element without a partner and
                // copes with an empty nail, where size - 1 would wrap round.
                for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                {
                    // Heights are stored relative to the surface's base offset, while lo and hi
                    // are world coordinates, so the offset is added before comparing.
                    const float a = std::max(nail[e].height + surface.GetBaseOffset(), lo);
                    const float b = std::min(nail[e + 1].height + surface.GetBaseOffset(), hi);
                    if (a <= b)
                        expected.insert(Key(ToWorld(d, u, v, a), ToWorld(d, u, v, b)));
                }
            }
        }
        // Two empty sets would compare equal, so the test first makes sure that there was
        // something to draw.
        EXPECT_FALSE(expected.empty()) << c.name << " direction " << d;
        EXPECT_EQ(drawn, expected) << c.name << " direction " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StockDebugDrawingOracle,
                         ::testing::Values(OracleCase{"open", false, {0, 0, 0}, {0, 0, 0}},
                                           OracleCase{"clipped", true, {2.2f, 3.4f, 1.2f}, {5.1f, 6.3f, 3.3f}}),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- nails

// A stock whose Z nail (4, 4) holds the given elements; the drawing box is
// that nail alone, along the whole Z axis.
struct OneNail
{
    // Members are initialised in the order of their declaration, and stock refers into the scene,
    // so scene has to stay first.
    std::unique_ptr<CutScene> scene = GrooveScene(false);
    qnvExtFieldWorkpiece& stock = scene->Ext();
    RangeI box[3] = {RangeI(4, 5), RangeI(4, 5), RangeI(0, 9)};

    Ardeval::qnvSurfaceElementList& Nail() { return *stock.GetSurface(2).GetNailForWrite(4, 4); }
    // Takes world heights in ascending order. The first stampedCount elements get the stamps 4, 8,
    // 12 and so on, which mark them as written by moves; the count must not exceed the number of
    // heights.
    void Set(std::initializer_list<float> heights, std::int32_t stampedCount = 0)
    {
        Ardeval::qnvSurfaceElementList& nail = Nail();
        nail = stocktest::Nail(heights);
        // The drawing adds the base offset back, so subtracting it here makes the drawn z equal to
        // the height given by the test.
        for (auto& e : nail)
            e.height -= stock.GetSurface(2).GetBaseOffset();
        for (std::int32_t k = 0; k < stampedCount; ++k)
            nail[std::size_t(k)].vertexData.stamp = 4 * (k + 1);
    }
};

TEST(StockDebugDrawingNail, AnOddLastElementDrawsNothing)
{
    OneNail f;
    f.Set({0.5f, 1.5f, 2.5f});
    OnlyDirection only(2);
    qnvDebugDrawGroup group;
    Ardeval::DrawStockSegments(f.stock, group, f.box);
    Ardeval::DrawStockPoints(f.stock, group, f.box);
    ASSERT_EQ(group.GetLines().size(), 1u);
    EXPECT_FLOAT_EQ(group.GetLines()[0].first.z, 0.5f);
    EXPECT_FLOAT_EQ(group.GetLines()[0].second.z, 1.5f);
    // The points follow the same pairing as the segments: 0.5 and 1.5 are drawn, and 2.5, which
    // has no partner, is left out.
    ASSERT_EQ(group.GetPoints().size(), 2u);
    for (const auto& p : group.GetPoints())
    {
        EXPECT_NE(p.position.z, 2.5f);
        EXPECT_FLOAT_EQ(p.size, 4.0f);
    }
}

TEST(StockDebugDrawingNail, SharedSentinelXNailsDrawAtHalfBrightness)
{
    auto scene = GrooveScene(false);
    qnvExtFieldWorkpiece& stock = scene->Ext();
    // X nail (y 4, z 2): on the shared default nail of the uncut box.
    const RangeI box[3] = {RangeI(0, 17), RangeI(4, 5), RangeI(2, 3)};
    OnlyDirection only(0);
    const qnvListSurface& x = stock.GetSurface(0);
    // Uncut nails refer to one common default nail. The test needs that state to begin with,
    // otherwise the first row would not exercise the dimmed colour.
    ASSERT_TRUE(x.IsSentinel(x.GetNail(4, 2)));
    struct Row
    {
        bool own;
        qnvRgbaBytes colour;
    };
    // The order of the rows is fixed: asking for a writable nail gives the grid position a nail of
    // its own for good, so the shared case must be drawn first.
    for (const Row row : {Row{false, {127, 0, 0, 255}}, Row{true, {255, 0, 0, 255}}})
    {
        if (row.own)
        {
            // Asking for write access is enough to replace the shared nail; the heights are not
            // touched, so only the colour may change, from 127 to 255.
            ASSERT_FALSE(x.IsSentinel(stock.GetSurface(0).GetNailForWrite(4, 2)));
        }
        qnvDebugDrawGroup group;
        Ardeval::DrawStockSegments(stock, group, box);
        Ardeval::DrawStockPoints(stock, group, box);
        ASSERT_EQ(group.GetLines().size(), 1u);
        EXPECT_EQ(Bytes(group.GetLines()[0].color), row.colour);
        ASSERT_EQ(group.GetPoints().size(), 2u);
        for (const auto& p : group.GetPoints())
            EXPECT_EQ(Bytes(p.color), row.colour);
    }
}

TEST(StockDebugDrawingNail, SkipStepOneDrawsEverySecondNailFromTheBegin)
{
    auto scene = GrooveScene(false);
    OnlyDirection only(2);
    // A skip step of 1 leaves out one nail after each one drawn. Counting starts at the begin of
    // the box and not at grid index 0, so the range 3 to 8 gives 3, 5, 7 and the range 5 to 10
    // gives 5, 7, 9.
    ScopedSetting<int> skip(&Debug::m_DumpNailSkipStep, 1);
    const RangeI box[3] = {RangeI(3, 8), RangeI(5, 10), RangeI(0, 9)};
    qnvDebugDrawGroup group;
    Ardeval::DrawStockSegments(scene->Ext(), group, box);
    std::set<std::pair<float, float>> nails;
    // Z nails run along z, so the x and y of a line's first point identify its nail.
    for (const auto& l : group.GetLines())
        nails.insert({l.first.x, l.first.y});
    const Axes axes(scene->Ext());
    std::set<std::pair<float, float>> expected;
    for (int i : {3, 5, 7})
        for (int j : {5, 7, 9})
            expected.insert({axes.At(0, i), axes.At(1, j)});
    EXPECT_EQ(nails, expected);
}

TEST(StockDebugDrawingNail, SegmentsOutsideTheClippedRangeDrawNothingAndTouchingOnesAreDegenerate)
{
    OneNail f;
    // Starting the box at index 2 puts its lower limit inside the grid, leaving room for an
    // interval that ends below it.
    f.box[2] = RangeI(2, 9);
    const float lo = Axes(f.stock).At(2, 2);
    struct Row
    {
        float top;
        std::size_t lines;
    };
    // The interval starts 0.25 below the limit in both rows. Ending 0.01 below it leaves no
    // overlap and no line; ending exactly on it leaves a single common height, drawn as a line of
    // zero length.
    for (const Row row : {Row{lo - 0.01f, 0u}, Row{lo, 1u}})
    {
        f.Set({lo - 0.25f, row.top});
        OnlyDirection only(2);
        qnvDebugDrawGroup group;
        Ardeval::DrawStockSegments(f.stock, group, f.box);
        ASSERT_EQ(group.GetLines().size(), row.lines) << row.top;
        if (row.lines == 1)
        {
            EXPECT_FLOAT_EQ(group.GetLines()[0].first.z, lo);
            EXPECT_FLOAT_EQ(group.GetLines()[0].second.z, lo);
        }
    }
}

TEST(StockDebugDrawingNail, UndercutsNeedThreeElementsWrittenByMoves)
{
    struct Row
    {
        std::int32_t stamped;
        std::size_t lines;
    };
    // The nail has two intervals, and the number of stamped elements decides for the nail as a
    // whole. With 3 or 4 stamps both intervals are drawn, even though one element may be
    // unstamped, and with 2 neither is.
    for (const Row row : {Row{3, 2u}, Row{2, 0u}, Row{4, 2u}})
    {
        OneNail f;
        f.Set({0.5f, 1.0f, 2.0f, 3.0f}, row.stamped);
        OnlyDirection only(2);
        qnvDebugDrawGroup group;
        Ardeval::DrawStockUndercuts(f.stock, group, f.box);
        ASSERT_EQ(group.GetLines().size(), row.lines) << row.stamped;
        for (const auto& l : group.GetLines())
        {
            EXPECT_EQ(Bytes(l.color), (qnvRgbaBytes{255, 0, 0, 255}));
            EXPECT_FLOAT_EQ(l.width, 2.0f);
        }
    }
}

// A box past the grid's last nail is refused when the walk reaches it;
// the nails before it are drawn. The grid has 17 nails along X and Y.
TEST(StockDebugDrawingNail, ANailOutsideTheGridIsRefused)
{
    OneNail f;
    f.Set({0.5f, 1.5f});
    OnlyDirection only(2);
    using Draw = void (*)(qnvExtFieldWorkpiece&, qnvDebugDrawGroup&, const Ardeval::qnvStockNailBox&);
    const std::pair<const char*, Draw> rows[] = {{"segments", &Ardeval::DrawStockSegments},
                                                 {"points", &Ardeval::DrawStockPoints},
                                                 {"normals", &Ardeval::DrawStockNormals},
                                                 {"undercuts", &Ardeval::DrawStockUndercuts}};
    const Axes axes(f.stock);
    // The ranges below are chosen around index 16, the last valid one, so a change of the grid
    // must stop the test here.
    ASSERT_EQ(17, axes.s[0].count);
    for (const auto& row : rows)
        for (const RangeI past : {RangeI(16, 18), RangeI(-1, 1)})
        {
            SCOPED_TRACE(row.first);
            SCOPED_TRACE(past.begin);
            qnvDebugDrawGroup group;
            const RangeI box[3] = {past, RangeI(4, 5), RangeI(0, 9)};
            try
            {
                row.second(f.stock, group, box);
                // ADD_FAILURE records the error and lets the loops go on, whereas FAIL would
                // return and hide the remaining rows.
                ADD_FAILURE() << "no throw";
            }
            catch (const misc::qnException& e)
            {
                EXPECT_EQ(0, e.GetCode());
                EXPECT_EQ(misc::qnstring(L"Could not get dexel from dexelfield! Coordinates out of range!"),
                          misc::qnstring(e.GetMessage()));
            }
            // Inside the grid the same nails draw without complaint.
            const RangeI inside[3] = {RangeI(std::max(past.begin, 0), std::min(past.end, 17)), RangeI(4, 5),
                                      RangeI(0, 9)};
            // Clamping turns 16 to 18 into 16 to 17 and -1 to 1 into 0 to 1, one valid nail each,
            // which shows that the throw came from the index and not from the nail's content.
            EXPECT_NO_THROW(row.second(f.stock, group, inside));
        }
}

TEST(StockDebugDrawingNail, AZeroNormalThrowsAndKeepsWhatWasDrawn)
{
    OneNail f;
    f.Set({0.5f, 1.0f, 2.0f, 3.0f});
    // The normals of this nail point along Z, so clearing the third component leaves a null
    // vector. The element is the third of four, so two are drawn before the drawing reaches it.
    f.Nail()[2].vertexData.normal[2] = 0.0f;
    OnlyDirection only(2);
    qnvDebugDrawGroup group;
    try
    {
        Ardeval::DrawStockNormals(f.stock, group, f.box);
        FAIL() << "no throw";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), 2189);
        EXPECT_EQ(misc::qnstring(e.GetMessage()), misc::qnstring(L"Can't normalize null vector."));
    }
    // The exception does not roll the group back: the lines of elements 0 and 1 are still there.
    ASSERT_EQ(group.GetLines().size(), 2u);
    // Normal length: the smallest first-axis spacing, along the element's normal.
    float spacing = FLT_MAX;
    for (int d = 0; d < 3; ++d)
        spacing = std::min(spacing, f.stock.GetSurface(d).GetScalingU().spacing);
    // The lower end of the material has its normal pointing down and the upper end pointing up,
    // hence the opposite signs.
    EXPECT_FLOAT_EQ(group.GetLines()[0].second.z - group.GetLines()[0].first.z, -spacing);
    EXPECT_FLOAT_EQ(group.GetLines()[1].second.z - group.GetLines()[1].first.z, spacing);
}

// ---------------------------------------------------------------- defects

// Lattice points where the three nails disagree, found by counting.
std::set<std::tuple<int, int, int>> Disagreements(const qnvExtFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    auto inside = [](const Ardeval::qnvSurfaceElementList* nail, float h)
    {
        std::size_t below = 0;
        // A null nail leaves the count at 0 and so counts as outside, the same as an empty one.
        if (nail != nullptr)
            for (const auto& e : *nail)
                below += e.height < h ? 1 : 0;
        // Each element below h switches between outside and inside, so an odd count means inside.
        // For a nail holding 2 and 3, the height 2.5 has one below it and is inside, while 3.5 has
        // two and is outside. An element exactly at h is not counted.
        return below % 2 == 1;
    };
    std::set<std::tuple<int, int, int>> found;
    for (int i = 0; i < s[0].count; ++i)
        for (int j = 0; j < s[1].count; ++j)
            for (int k = 0; k < s[2].count; ++k)
            {
                const bool a = inside(stock.GetSurface(0).GetNail(j, k),
                                      s[0].GetCoordinate(i) - stock.GetSurface(0).GetBaseOffset());
                const bool b = inside(stock.GetSurface(1).GetNail(k, i),
                                      s[1].GetCoordinate(j) - stock.GetSurface(1).GetBaseOffset());
                const bool c = inside(stock.GetSurface(2).GetNail(i, j),
                                      s[2].GetCoordinate(k) - stock.GetSurface(2).GetBaseOffset());
                // Two comparisons are enough: if a equals b and b equals c, all three agree.
                if (a != b || b != c)
                    found.insert({i, j, k});
            }
    return found;
}

TEST(StockDebugDrawingDefects, ConsistentStockDrawsAndLogsNothing)
{
    auto scene = GrooveScene(false);
    // Messages are switched on so that the missing text below comes from there being no defects
    // and not from silence in general.
    ScopedSetting<bool> messages(&Debug::m_ShowDebugMessages, true);
    DebugCapture capture;
    FullBox box(scene->Ext());
    qnvDebugDrawGroup group;
    Ardeval::DrawStockDefects(scene->Ext(), group, box.r);
    EXPECT_TRUE(group.GetPoints().empty());
    EXPECT_EQ(capture.Text().find("Number of defects drawn"), std::string::npos);
}

TEST(StockDebugDrawingDefects, CorruptedStockDrawsTheOraclePoints)
{
    auto scene = GrooveScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    // Material removed from a few X nails only.
    qnvListSurface& x = stock.GetSurface(0);
    // Only X nails are rewritten, at y index 2 to 4 and z index 3. They now hold material from 2
    // to 3, while the Y and Z nails still describe the longer original, so lattice points outside
    // that stretch get contradicting answers.
    for (int y = 2; y < 5; ++y)
    {
        Ardeval::qnvSurfaceElementList& nail = *x.GetNailForWrite(y, 3);
        nail = stocktest::Nail({2.0f - x.GetBaseOffset(), 3.0f - x.GetBaseOffset()});
    }
    // The expected points are taken after the damage and before the drawing, from the same nails
    // the drawing will see.
    const auto expected = Disagreements(stock);
    ASSERT_FALSE(expected.empty());
    ScopedSetting<bool> messages(&Debug::m_ShowDebugMessages, true);
    DebugCapture capture;
    FullBox box(stock);
    qnvDebugDrawGroup group;
    Ardeval::DrawStockDefects(stock, group, box.r);
    std::set<std::tuple<int, int, int>> drawn;
    const Axes axes(stock);
    // Undoes GetCoordinate: a point 2.0 above the origin at spacing 0.5 gives index 4. Rounding
    // absorbs the small float error that a cast would turn into the index below.
    auto index = [&](int a, float c) { return int(std::lround((c - axes.s[a].origin) / axes.s[a].spacing)); };
    for (const auto& p : group.GetPoints())
    {
        drawn.insert({index(0, p.position.x), index(1, p.position.y), index(2, p.position.z)});
        EXPECT_FLOAT_EQ(p.size, 10.0f);
        EXPECT_EQ(Bytes(p.color), (qnvRgbaBytes{255, 255, 0, 255}));
    }
    // The set comparison that follows cannot see a point drawn twice, so the number of points is
    // compared as well.
    EXPECT_EQ(group.GetPoints().size(), expected.size());
    EXPECT_EQ(drawn, expected);
    EXPECT_NE(capture.Text().find("Number of defects drawn: " + std::to_string(expected.size())), std::string::npos)
        << capture.Text();
}

// ---------------------------------------------------------------- display box

struct OverrideScope
{
    explicit OverrideScope(bool on) { Ardeval::SetDisplayOverride(on); }
    // Switches the override off and does not restore an earlier value, so these scopes must not be
    // nested.
    ~OverrideScope() { Ardeval::SetDisplayOverride(false); }
};

TEST(StockDebugDrawingDisplayBox, AroundAPointWithHalfWidthOne)
{
    auto scene = GrooveScene(false);
    ScopedSetting<bool> messages(&Debug::m_ShowDebugMessages, true);
    ScopedSetting<bool> clip(&Debug::m_ClipDisplay, true);
    DebugCapture capture;
    const Axes axes(scene->Ext());
    // Points a little above nails 2, 4 and 7, and one exactly on nail 5.
    const int nail[3] = {2, 4, 7};
    // The fractions 0.3, 0.9 and 0.01 tell rounding down from rounding to nearest: the second
    // coordinate lies at position 4.9 and still has to give nail 4.
    const cadcam::qnTPoint3d<float> point(axes.At(0, 2) + 0.3f * axes.s[0].spacing,
                                          axes.At(1, 4) + 0.9f * axes.s[1].spacing,
                                          axes.At(2, 7) + 0.01f * axes.s[2].spacing);
    // Storing the box and using it are separate steps: the point sets the bounds, and the override
    // then makes the getters return them.
    Ardeval::SetDisplayBoxAroundPoint(point, 1, scene->Ext());
    OverrideScope on(true);
    const Ardeval::qnvDisplayBox box = Ardeval::GetDisplayBox();
    for (int a = 0; a < 3; ++a)
    {
        const float s = axes.s[a].spacing;
        // With half width 1 the box spans the nail below the point and the next one, for Y the
        // nails 4 and 5, widened by a thousandth of the spacing on either side.
        EXPECT_NEAR(box.min[a], axes.At(a, nail[a]) - 0.001f * s, 1e-5f) << a;
        EXPECT_NEAR(box.max[a], axes.At(a, nail[a] + 1) + 0.001f * s, 1e-5f) << a;
    }
    EXPECT_TRUE(Ardeval::IsInDisplayRangeX(axes.At(0, 2)));
    EXPECT_TRUE(Ardeval::IsInDisplayRangeX(axes.At(0, 3)));
    // The thousandth keeps the boundary nail itself in range despite float error, and a hundredth
    // of the spacing beyond it is already outside.
    EXPECT_FALSE(Ardeval::IsInDisplayRangeX(axes.At(0, 3) + 0.01f * axes.s[0].spacing));
    EXPECT_FALSE(Ardeval::IsInDisplayRangeY(axes.At(1, 4) - 0.01f * axes.s[1].spacing));
    EXPECT_FLOAT_EQ(Ardeval::GetDisplayMinZ(), box.min[2]);
    EXPECT_FLOAT_EQ(Ardeval::GetDisplayMaxZ(), box.max[2]);
    const std::string text = capture.Text();
    const char* names[6] = {"DisplayMinX=", "DisplayMinY=", "DisplayMinZ=", "DisplayMaxX=", "DisplayMaxY=", "DisplayMaxZ="};
    // The six names are three minima followed by three maxima, so k - 3 picks the axis of a
    // maximum: k = 4 is DisplayMaxY and reads max[1].
    for (int k = 0; k < 6; ++k)
    {
        std::ostringstream line;
        // Eight significant digits must match the logged text, since the whole name and value are
        // searched as one string.
        line << names[k] << std::setprecision(8) << (k < 3 ? box.min[k] : box.max[k - 3]);
        EXPECT_NE(text.find(line.str()), std::string::npos) << line.str() << "\n" << text;
    }
}

TEST(StockDebugDrawingDisplayBox, ClipActiveOnlyWithABoundOrTheOverride)
{
    ScopedSetting<bool> clip(&Debug::m_ClipDisplay, true);
    // The switch alone has no effect while all bounds still have their defaults; one changed bound
    // or the override is needed as well.
    EXPECT_FALSE(Ardeval::IsDisplayClipActive());
    {
        ScopedSetting<float> bound(&Debug::m_DisplayMaxY, 3.0f);
        EXPECT_TRUE(Ardeval::IsDisplayClipActive());
        EXPECT_FLOAT_EQ(Ardeval::GetDisplayMaxY(), 3.0f);
    }
    {
        OverrideScope on(true);
        EXPECT_TRUE(Ardeval::IsDisplayClipActive());
    }
    // This second scope on the same setting is destroyed before the first one, because locals go
    // in reverse order of their declaration.
    ScopedSetting<bool> off(&Debug::m_ClipDisplay, false);
    OverrideScope on(true);
    EXPECT_FALSE(Ardeval::IsDisplayClipActive());
    // With clipping off the range test accepts any coordinate, even 1e30 and even though the
    // override is on.
    EXPECT_TRUE(Ardeval::IsInDisplayRangeZ(1e30f));
}

TEST(StockDebugDrawingDisplayBox, UnknownDirectionHasNoPoints)
{
    ScopedSetting<bool> messages(&Debug::m_ShowDebugMessages, true);
    DebugCapture capture;
    // A direction outside 0 to 2 is answered with false and a message, not with an exception.
    EXPECT_FALSE(Ardeval::HasShowPoints(3));
    EXPECT_NE(capture.Text().find("HasShowPoints: Unknown nail direction!"), std::string::npos);
    ScopedSetting<bool> y(&Debug::m_ShowYNails, false);
    EXPECT_TRUE(Ardeval::HasShowPoints(0));
    EXPECT_FALSE(Ardeval::HasShowPoints(1));
    EXPECT_TRUE(Ardeval::HasShowPoints(2));
}

// ---------------------------------------------------------------- colours

TEST(StockDebugDrawingColours, ColourOfKind)
{
    // Small kinds have fixed colours, and 7, 999 and -1 all come out white. From 1000 on another
    // scale applies, with yellow at 1000, green at 1200 and red at 2000.
    const std::pair<std::int32_t, qnvRgbaBytes> rows[] = {
        {0, {255, 128, 0, 255}},    {1, {0, 144, 75, 255}},     {2, {0, 0, 255, 255}},
        {3, {255, 0, 0, 255}},      {6, {255, 255, 0, 255}},    {7, {255, 255, 255, 255}},
        {8, {0, 0, 0, 255}},        {999, {255, 255, 255, 255}}, {1000, {255, 255, 0, 255}},
        {2000, {255, 0, 0, 255}},   {-1, {255, 255, 255, 255}}, {1200, {0, 255, 0, 255}}};
    for (const auto& row : rows)
        EXPECT_EQ(Ardeval::ColorOfKind(row.first), row.second) << row.first;
}

TEST(StockDebugDrawingColours, HsvSectors)
{
    // The multiples of 60 hit the corners of the colour wheel. Hue 30 lies halfway between red and
    // yellow, so green is 127.5 and rounds to 128. Hue 400 is not wrapped to 40 but gives black.
    const std::pair<float, qnvRgbaBytes> rows[] = {{0.0f, {255, 0, 0, 255}},    {60.0f, {255, 255, 0, 255}},
                                                   {120.0f, {0, 255, 0, 255}},  {180.0f, {0, 255, 255, 255}},
                                                   {240.0f, {0, 0, 255, 255}},  {300.0f, {255, 0, 255, 255}},
                                                   {30.0f, {255, 128, 0, 255}}, {400.0f, {0, 0, 0, 255}}};
    for (const auto& row : rows)
        EXPECT_EQ(Ardeval::HsvToRgbBytes(row.first, 1.0f, 1.0f), row.second) << row.first;
    // Without saturation the hue does not matter, and the value 0.5 gives 127.5 in each channel,
    // rounded to 128.
    EXPECT_EQ(Ardeval::HsvToRgbBytes(0.0f, 0.0f, 0.5f), (qnvRgbaBytes{128, 128, 128, 255}));
}

TEST(StockDebugDrawingColours, PointColoursByChunkId)
{
    Ardeval::qnvSurfaceElement e;
    ScopedSetting<int> byChunk(&Debug::m_ShowPointsColorsByChunkId, 1);
    // The same colours are expected for both values of own: colouring by chunk ignores whether the
    // nail is shared.
    for (const bool own : {true, false})
    {
        e.vertexData.chunkId = 0;
        EXPECT_EQ(Ardeval::GetPointColor(0, e, own), (qnvRgbaBytes{153, 153, 153, 255}));
        e.vertexData.chunkId = -1;
        EXPECT_EQ(Ardeval::GetPointColor(1, e, own), (qnvRgbaBytes{76, 76, 76, 255}));
        // Chunk 23 takes the colour of index 3 out of 20, which fits colours that repeat after 20
        // chunks, as 23 = 20 + 3.
        e.vertexData.chunkId = 23;
        EXPECT_EQ(Ardeval::GetPointColor(2, e, own), Ardeval::ColorFromIndex(20, 3));
    }
    // The element still has chunk id 23, so plain green and blue show that the id is now ignored.
    // In this mode own counts again: false halves the blue from 255 to 127.
    ScopedSetting<int> byDirection(&Debug::m_ShowPointsColorsByChunkId, 0);
    EXPECT_EQ(Ardeval::GetPointColor(1, e, true), (qnvRgbaBytes{0, 255, 0, 255}));
    EXPECT_EQ(Ardeval::GetPointColor(2, e, false), (qnvRgbaBytes{0, 0, 127, 255}));
}

// ---------------------------------------------------------------- GL

using GL = ArdevalUtil::qnGLFunctions;

TEST(StockDebugDrawingGL, RotationsAndColourInARealContext)
{
    ArdevalUtil::qnOffscreenGLContext context{16, 16};
    ASSERT_TRUE(context.MakeCurrent());
    {
        // The inner block ends the lock before the context is released at the end of the test.
        GL::ScopedLock lock;
        GL::glMatrixMode(GL::GL_MODELVIEW);
        struct Row
        {
            void (*rotate)();
            const Ardeval::qnvTransform<float>& transform;
        };
        for (const Row& row : {Row{&Ardeval::RotateGLToXNails, Ardeval::qnvTransform<float>::XNailsToWorld},
                               Row{&Ardeval::RotateGLToYNails, Ardeval::qnvTransform<float>::YNailsToWorld}})
        {
            // The rotation multiplies the current matrix, so starting from identity makes the
            // matrix read back equal to the rotation alone.
            GL::glLoadIdentity();
            row.rotate();
            // For row 1, column 2 the comparison below reads element 9 here, 4 * 2 + 1, and
            // element 6 in the transform, 4 * 1 + 2. Mixing the two up would compare a rotation
            // with its inverse.
            float m[16] = {};
            GL::glGetFloatv(GL::GL_MODELVIEW_MATRIX, m);
            // GL keeps columns, the transform rows.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(m[4 * c + r], row.transform.Matrix.m[4 * r + c], 1e-6f) << r << ", " << c;
        }
        Ardeval::SetGLColorBytes({255, 128, 0, 255});
        const unsigned kCurrentColor = 0x0B00;
        float colour[4] = {};
        GL::glGetFloatv(kCurrentColor, colour);
        EXPECT_FLOAT_EQ(colour[0], 1.0f);
        EXPECT_FLOAT_EQ(colour[1], 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(colour[2], 0.0f);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
    context.Release();
}

// The recorder keeps no glPolygonOffset of its own.
gltest::RecordingGL* g_recorder = nullptr;
// A GL entry point has no parameter for a context object, so the recorder is reached through the
// global pointer. When it is null the call is ignored.
void RecordPolygonOffset(float, float)
{
    if (g_recorder != nullptr)
        g_recorder->Record("glPolygonOffset");
}

std::vector<std::string> Names(const std::vector<std::string>& calls)
{
    std::vector<std::string> names;
    // An entry is the name followed by a space and the arguments. Without a space find returns
    // npos, and substr then keeps the entire string.
    for (const std::string& c : calls)
        names.push_back(c.substr(0, c.find(' ')));
    return names;
}

TEST(StockDebugDrawingGL, BoxOutlineCallsInOrderAndMissingEntryPointsAreReported)
{
    // The sequence is compared as a whole, so the attributes must be saved before the first state
    // change and restored after the last vertex. The drawing itself is two batches of eight
    // vertices.
    std::vector<std::string> outline = {"glPushAttrib", "glPolygonOffset", "glLineWidth", "glPolygonMode",
                                        "glPolygonMode", "glDisable", "glDisable", "glBegin"};
    outline.insert(outline.end(), 8, "glVertex3f");
    outline.push_back("glEnd");
    outline.push_back("glBegin");
    outline.insert(outline.end(), 8, "glVertex3f");
    outline.push_back("glEnd");
    outline.push_back("glPopAttrib");
    struct Row
    {
        const char* hidden;
        void (*draw)();
        std::vector<std::string> expected;
    };
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // stored in Row.
    auto box = [] { Ardeval::DrawGLBoxOutline(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(1, 2, 3)); };
    auto rotate = [] { Ardeval::RotateGLToXNails(); };
    auto colour = [] { Ardeval::SetGLColorBytes({1, 2, 3, 4}); };
    // A missing entry point drops its own call and no other, so hiding glPushAttrib only removes
    // the first name from the sequence.
    std::vector<std::string> withoutPush(outline.begin() + 1, outline.end());
    const Row rows[] = {{"", box, outline},
                        {"glPushAttrib", box, withoutPush},
                        {"glRotatef", rotate, {}},
                        {"glColor4f", colour, {}}};
    for (const Row& row : rows)
    {
        gltest::RecordingGL gl;
        gl.AddStateCalls();
        gl.AddDrawingCalls();
        gl.entryPoints["glPolygonOffset"] = reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(&RecordPolygonOffset);
        g_recorder = &gl;
        if (*row.hidden != 0)
            gl.hidden.insert(row.hidden);
        gltest::PolicyScope policy(1);
        GL::ScopedLock lock;
        // This call goes through the wrapper before the record is cleared, so whatever the first
        // use of a new recorder brings with it stays out of the comparison.
        GL::glClear(0);
        gl.ClearCalls();
        gltest::DebugCapture capture;
        row.draw();
        EXPECT_EQ(Names(gl.Calls()), row.expected) << row.hidden;
        if (*row.hidden != 0)
        {
            // The capture was created just before the drawing, so the message must come from the
            // drawing itself and not from setting up the recorder.
            EXPECT_NE(capture.Text().find(std::string("OpenGL function ") + row.hidden +
                                          " is not available on this platform"),
                      std::string::npos)
                << row.hidden << ": " << capture.Text();
        }
        // The recorder is local to this pass of the loop, so the global pointer is cleared before
        // it would dangle.
        g_recorder = nullptr;
    }
}

TEST(StockDebugDrawingGL, NailGroupsDrawOneOutlinePerAirGapOfCurrentGroups)
{
    auto scene = GrooveScene();
    Ardeval::qnvIntersectionStructure& structure =
        scene->Ext().GetSurface(2).GetIntersectionStructures().Get(Ardeval::FieldInterleaving(1, 0));
    Ardeval::qnvNailGroupField2d<Ardeval::AirGroup>& field = structure.GetNailGroups();
    const Ardeval::qnvNailGroupLayout& layout = field.GetLayout();
    ASSERT_GT(layout.groupsPerRow * layout.groupsPerColumn, 0);
    std::size_t expected = 0;
    for (std::int32_t i = 0; i < layout.groupsPerRow; ++i)
        for (std::int32_t j = 0; j < layout.groupsPerColumn; ++j)
        {
            // Counting through GetCurrentGroup comes before the drawing on purpose, because the
            // drawing only takes groups that are up to date.
            const Ardeval::AirGroup& g = field.GetCurrentGroup(i, j);
            // A group with n entries has n - 1 gaps between neighbours, so 4 entries give 3
            // outlines. The condition also covers an empty group, where 0 - 1 would wrap round in
            // the unsigned type.
            expected += g.air.size() > 1 ? g.air.size() - 1 : 0;
        }
    ASSERT_GT(expected, 0u);
    auto outlines = [&]
    {
        gltest::RecordingGL gl;
        gl.AddStateCalls();
        gl.AddDrawingCalls();
        GL::ScopedLock lock;
        GL::glClear(0);
        gl.ClearCalls();
        Ardeval::DrawNailGroups(structure);
        // A box outline makes exactly one glPushAttrib call, as the test before this one shows, so
        // counting them counts the outlines.
        return gl.CallsOf("glPushAttrib").size();
    };
    EXPECT_EQ(outlines(), expected);
    // A stale group is left out, and drawing does not recompute it.
    for (std::int32_t i = 0; i < layout.groupsPerRow; ++i)
        for (std::int32_t j = 0; j < layout.groupsPerColumn; ++j)
        {
            const Ardeval::AirGroup& g = field.GetGroup(i, j);
            // A group without a gap would not change the count when it goes stale, so the first
            // one with a gap is used. One exists, because expected was found to be greater than
            // zero.
            if (g.air.size() > 1)
            {
                const std::size_t gaps = g.air.size() - 1;
                // The ranges are half open, so this marks the single group (i, j).
                field.MarkGroupsChanged({i, i + 1, j, j + 1});
                EXPECT_EQ(outlines(), expected - gaps);
                // The flag is still set after the drawing, which shows that the group was skipped
                // and not quietly recomputed.
                EXPECT_TRUE(field.IsGroupChanged(i, j));
                return;
            }
        }
}

// ---------------------------------------------------------------- sections

TEST(StockDebugDrawingSections, BoxSectionsLieOnTheOutlineAndReachTheFieldEdges)
{
    auto scene = GrooveScene(false);
    qnvExtFieldWorkpiece& stock = scene->Ext();
    const Axes axes(stock);
    struct Row
    {
        int plane;
        qnvRgbaBytes colour;
    };
    // The colour tells the section families apart by the axis they are normal to: magenta for X,
    // yellow for Y and cyan for Z.
    for (const Row row : {Row{1, {255, 255, 0, 255}}, Row{2, {0, 255, 255, 255}}, Row{0, {255, 0, 255, 255}}})
    {
        // One plane through the middle, the whole field in the other two axes.
        FullBox box(stock);
        // The middle of 17 positions is index 8 and the middle of 9 is index 4, both well away
        // from the faces of the box.
        const std::int32_t middle = axes.s[row.plane].count / 2;
        box.r[row.plane] = RangeI(middle, middle + 1);
        qnvDebugDrawGroup group;
        Ardeval::DrawStockCrossSections(stock, group, box.r);
        const std::vector<Ardeval::DebugDrawLine> lines = group.GetLines();
        ASSERT_FALSE(lines.empty()) << row.plane;
        // The outline of the box section, in the plane.
        const float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {8.0f, 8.0f, 4.0f};
        const float tolerance = 1e-3f;
        bool reachesLowSides[3] = {false, false, false};
        // The other families cut the same box along their own planes.
        std::size_t own = 0;
        // Counts how many line ends meet at a point. Whole thousandths of a millimetre serve as
        // keys, because floats from neighbouring cells may differ in their last bits.
        std::map<std::tuple<long, long, long>, int> ends;
        for (const auto& l : lines)
        {
            // The box is one plane thick only along row.plane, so the other two families also
            // produce lines here; they are recognised by colour and passed over.
            if (Bytes(l.color) != row.colour)
                continue;
            ++own;
            for (const Point& p : {l.first, l.second})
                ++ends[std::make_tuple(std::lround(p.x * 1e3f), std::lround(p.y * 1e3f), std::lround(p.z * 1e3f))];
            for (const Point& p : {l.first, l.second})
            {
                const float c[3] = {p.x, p.y, p.z};
                EXPECT_NEAR(c[row.plane], axes.At(row.plane, middle), 1e-4f);
                int onSide = 0;
                for (int a = 0; a < 3; ++a)
                {
                    if (a == row.plane)
                        continue;
                    // This wide limit of one spacing catches a stray point on either free axis.
                    // The strict test is onSide, which wants at least one of the two free
                    // coordinates on a side of the box to within 1e-3.
                    EXPECT_GE(c[a], lo[a] - tolerance - axes.s[a].spacing) << row.plane;
                    EXPECT_LE(c[a], hi[a] + tolerance + axes.s[a].spacing) << row.plane;
                    if (std::fabs(c[a] - lo[a]) < tolerance)
                        reachesLowSides[a] = true;
                    onSide += std::fabs(c[a] - lo[a]) < tolerance || std::fabs(c[a] - hi[a]) < tolerance ? 1 : 0;
                }
                EXPECT_GE(onSide, 1) << "a section point off the box outline " << row.plane << ": " << p.x << ", " << p.y << ", " << p.z;
            }
        }
        EXPECT_GT(own, 0u) << row.plane;
        // The lines close into loops: every end point is shared.
        for (const auto& e : ends)
            EXPECT_EQ(e.second % 2, 0) << row.plane << " at " << std::get<0>(e.first) << ", " << std::get<1>(e.first)
                                       << ", " << std::get<2>(e.first);
        // The cells of index -1 close the section along the lower sides too.
        for (int a = 0; a < 3; ++a)
            EXPECT_TRUE(a == row.plane || reachesLowSides[a]) << row.plane << " side " << a;
    }
}
// A bore along Y, cut by a flat cutter whose axis lies along the bore: the
// section normal to Y through it is two closed loops, the bore's circle and
// the box's outline, each within one cell diagonal of its analytic shape.
TEST(StockDebugDrawingSections, ABoredBoxSectionsIntoTheCircleAndTheOutline)
{
    // A radius of 3 around the centre of a 10 mm square leaves 2 mm of wall, several cells wide,
    // so the two loops cannot touch or merge.
    const float size[3] = {10.0f, 6.0f, 10.0f}, spacing = 0.25f, radius = 3.0f, cx = 5.0f, cz = 5.0f;
    CutScene scene(3, Point(0, 0, 0), Point(size[0], size[1], size[2]), spacing);
    const float quarter = 1.5707964f;
    // The quarter turn lays the cutter along Y, and the move runs from 1 mm before the box to 1 mm
    // behind it, so the bore is open at both ends and has the same circle in every Y plane.
    scene.Cut(Cutter::Flat, radius,
              {CutMove{nailneighbourtest::TiltedAt(cx, -1.0f, cz, quarter),
                       nailneighbourtest::TiltedAt(cx, size[1] + 1.0f, cz, quarter)}});
    qnvExtFieldWorkpiece& stock = scene.Ext();
    const Axes axes(stock);
    FullBox box(stock);
    const std::int32_t plane = axes.s[1].count / 2;
    box.r[1] = RangeI(plane, plane + 1);
    qnvDebugDrawGroup group;
    Ardeval::DrawStockCrossSections(stock, group, box.r);

    // The plane's own lines, joined into loops through their shared ends.
    using End = std::tuple<long, long>;
    // The y coordinate is left out because all the lines kept lie in one plane, which is checked
    // as they are collected.
    auto endOf = [](const Point& p) { return End(std::lround(p.x * 1e3f), std::lround(p.z * 1e3f)); };
    std::vector<std::pair<Point, Point>> lines;
    std::map<End, std::vector<std::size_t>> atEnd;
    for (const auto& l : group.GetLines())
    {
        if (Bytes(l.color) != qnvRgbaBytes{255, 255, 0, 255})
            continue;
        EXPECT_NEAR(l.first.y, axes.At(1, plane), 1e-4f);
        EXPECT_NEAR(l.second.y, axes.At(1, plane), 1e-4f);
        // lines.size() is the index this line is about to get, so both entries have to be made
        // before the push_back.
        atEnd[endOf(l.first)].push_back(lines.size());
        atEnd[endOf(l.second)].push_back(lines.size());
        lines.push_back({l.first, l.second});
    }
    // Circle and outline together are about 59 mm long and a cell is 0.25 mm wide, so 40 is a
    // loose floor that only rules out a nearly empty section.
    ASSERT_GT(lines.size(), 40u);
    // Exactly two lines must meet at an end: one would leave the loop open, and three or more
    // would make it branch.
    for (const auto& e : atEnd)
        EXPECT_EQ(2u, e.second.size()) << "an open end at x " << std::get<0>(e.first) << ", z "
                                      << std::get<1>(e.first) << " (1e-3 mm)";
    // Connected lines are found by a flood fill. A value of -1 means not yet reached, and each
    // unreached line starts a loop with the next number.
    std::vector<int> loopOf(lines.size(), -1);
    int loops = 0;
    for (std::size_t first = 0; first < lines.size(); ++first)
    {
        if (loopOf[first] >= 0)
            continue;
        std::vector<std::size_t> open{first};
        loopOf[first] = loops;
        while (!open.empty())
        {
            const std::size_t k = open.back();
            open.pop_back();
            for (const Point& p : {lines[k].first, lines[k].second})
                for (std::size_t n : atEnd[endOf(p)])
                    if (loopOf[n] < 0)
                    {
                        // A line is marked when it is put on the stack and not when it is taken
                        // off, so it cannot be put there twice.
                        loopOf[n] = loops;
                        open.push_back(n);
                    }
        }
        ++loops;
    }
    ASSERT_EQ(2, loops);

    // Section points are placed within a cell, so the allowed error is the diagonal of one: 1.414
    // * 0.25, about 0.354 mm.
    const float diagonal = std::sqrt(2.0f) * spacing;
    auto fromAxis = [&](const Point& p) { return std::hypot(p.x - cx, p.z - cz); };
    auto fromOutline = [&](const Point& p)
    {
        // Outside the rectangle the distance is measured to its nearest point: for x = -0.3 and z
        // = 10.4 the excesses are 0.3 and 0.4 and the result is 0.5. A coordinate within its sides
        // contributes 0.
        const float dx = std::max({0.0f - p.x, p.x - size[0], 0.0f}), dz = std::max({0.0f - p.z, p.z - size[2], 0.0f});
        if (dx > 0.0f || dz > 0.0f)
            return std::hypot(dx, dz);
        // For a point inside the rectangle the nearest of the four sides counts.
        return std::min({p.x, size[0] - p.x, p.z, size[2] - p.z});
    };
    // The loop nearer the axis is the bore's; it goes all the way round.
    const int bore = fromAxis(lines[std::size_t(std::find(loopOf.begin(), loopOf.end(), 0) - loopOf.begin())].first) <
                             radius + diagonal
                         ? 0
                         : 1;
    // Loop 0 is taken for the bore if its first point is closer than about 3.35 to the axis.
    // Outline points are at least about 4.6 away, so the two cannot be confused.
    std::set<int> octants;
    std::size_t inBore = 0;
    for (std::size_t k = 0; k < lines.size(); ++k)
        for (const Point& p : {lines[k].first, lines[k].second})
            if (loopOf[k] == bore)
            {
                ++inBore;
                EXPECT_LE(std::fabs(fromAxis(p) - radius), diagonal) << p.x << ", " << p.z;
                // Adding pi moves the angle into 0 to 2 pi, and dividing by a quarter of pi gives
                // the octant. An angle of exactly pi can give 8, which the mask folds back to 0.
                octants.insert(int(std::floor((std::atan2(p.z - cz, p.x - cx) + 3.1415927f) / 0.7853982f)) & 7);
            }
            else
                EXPECT_LE(fromOutline(p), diagonal) << p.x << ", " << p.z;
    // Distance alone would also accept a short arc; points in all eight octants show that the loop
    // goes round the whole bore.
    EXPECT_EQ(8u, octants.size());
    EXPECT_GT(inBore, 0u);
    // Each line has two ends, so 2 * lines.size() is the number of points looked at. Staying below
    // it means that some points belong to the outline.
    EXPECT_LT(inBore, 2 * lines.size());
}
} // namespace stock_debug_drawing_test

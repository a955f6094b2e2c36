/*
 * Exercises a set of tagged, directed 2D segments whose end points are rounded to five decimals
 * and shared between the segments that meet there. Most geometric cases build a closed cycle from
 * a vertex list, run one operation on it and read the edges back by value, so that order,
 * direction and tags are compared along with the coordinates. Several cases also watch the state
 * around the geometry: the box, the query cache and the flags that an update refreshes. The
 * drawing case swaps in a recording OpenGL loader and captures debugger output, both through
 * objects that undo their change when their scope ends.
 */
#include "SolidIntersection/Intersectors/qnvSegmentSet2d.h"

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLContextIdentity.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLPlatform.h>

#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace segment_set2d_test
{
using Ardeval::qnvSegmentSet2d;

TEST(SegmentSet2d, SnapsHalvesAwayFromZero)
{
    // The inputs lie on either side of half a step of 0.00001: 0.000005 is exactly half and goes
    // outward to 0.00001, while 1.000004 and -2.0000049 are less than half a step off and fall
    // back to 1 and -2.
    const struct
    {
        double in, out;
    } cases[] = {{0.000005, 0.00001}, {-0.000005, -0.00001}, {1.000004, 1.0}, {-2.0000049, -2.0},
                 {0.0, 0.0},          {3.123456, 3.12346}};
    for (const auto& c : cases)
    {
        // The second coordinate is the negated input, so each row also checks that rounding is
        // symmetric about zero.
        double p[2] = {c.in, -c.in};
        qnvSegmentSet2d::RoundPoint(p);
        EXPECT_DOUBLE_EQ(p[0], c.out) << c.in;
        EXPECT_DOUBLE_EQ(p[1], -c.out) << c.in;
    }
}

TEST(SegmentSet2d, DegenerateSegmentStoresNothing)
{
    qnvSegmentSet2d set;
    // 0.000004 rounds to 0, so both ends become the same point. The call must then leave no trace:
    // no stray point, no pending analysis and a box that still has min above max, which is how an
    // empty set reads.
    set.AddSegment({0, 0}, {0.000004, 0}, 1);
    EXPECT_TRUE(set.GetSegments().empty());
    EXPECT_TRUE(set.GetPoints().empty());
    EXPECT_FALSE(set.needsAnalysis);
    EXPECT_GT(set.GetBoxMin()[0], set.GetBoxMax()[0]);
}

TEST(SegmentSet2d, MeetingSegmentsShareTheirPoint)
{
    qnvSegmentSet2d set;
    set.AddSegment({1.000004, 2}, {3, 4}, 7);
    // 3.000001 rounds to 3, so this start falls on the previous segment's end (3, 4). Four ends
    // therefore give three stored points, and the two segments must refer to the same stored one,
    // not to equal copies.
    set.AddSegment({3.000001, 4}, {5, 6}, 8);
    ASSERT_EQ(set.GetPoints().size(), 3u);
    ASSERT_EQ(set.GetSegments().size(), 2u);
    EXPECT_EQ(set.GetSegments()[0].b, set.GetSegments()[1].a);
    EXPECT_EQ(set.GetSegments()[1].tag, 8);
    EXPECT_TRUE(set.needsAnalysis);
}

TEST(SegmentSet2d, BoxIsRawAndCopyBoxIsSnapped)
{
    qnvSegmentSet2d set;
    set.AddSegment({1.000004, 2}, {3, 4}, 0);
    // Adding widens the box with the coordinates as given, before rounding, although the stored
    // point is already (1, 2).
    EXPECT_DOUBLE_EQ(set.GetBoxMin()[0], 1.000004);
    EXPECT_DOUBLE_EQ(set.GetBoxMax()[0], 3.0);
    EXPECT_DOUBLE_EQ(set.GetBoxMin()[1], 2.0);
    EXPECT_DOUBLE_EQ(set.GetBoxMax()[1], 4.0);

    // The cache entry is there to be lost: a copy starts with an empty cache. Its box is made from
    // the stored, rounded points, hence a minimum of 1.0 where the source has 1.000004.
    set.queryCache[1] = {1.0};
    qnvSegmentSet2d copy(set);
    EXPECT_DOUBLE_EQ(copy.GetBoxMin()[0], 1.0);
    EXPECT_DOUBLE_EQ(copy.GetBoxMax()[1], 4.0);
    EXPECT_TRUE(copy.queryCache.empty());
    ASSERT_EQ(copy.GetSegments().size(), 1u);
    // The copy's segments point into its own point set.
    EXPECT_EQ(copy.GetPoints().count(*copy.GetSegments()[0].a), 1u);
    EXPECT_NE(copy.GetSegments()[0].a, set.GetSegments()[0].a);
}

TEST(SegmentSet2d, AssignCopiesFlagsOverTheAdditions)
{
    qnvSegmentSet2d source;
    source.AddSegment({0, 0}, {1, 0}, 0);
    source.simple = true;
    source.counterClockwise = true;
    qnvSegmentSet2d target;
    // The target's own segment must vanish in the assignment; the two points counted below are the
    // source's alone.
    target.AddSegment({5, 5}, {6, 6}, 0);
    target = source;
    EXPECT_TRUE(target.needsAnalysis);
    EXPECT_TRUE(target.simple);
    EXPECT_TRUE(target.counterClockwise);
    EXPECT_EQ(target.GetPoints().size(), 2u);

    // Adding a segment raises needsAnalysis, so a false value can only survive if the flags are
    // copied after the segments have been added.
    source.needsAnalysis = false;
    target.Assign(source);
    EXPECT_FALSE(target.needsAnalysis);
    // Assigning a set to itself must keep its segment, which would be lost if the target were
    // emptied before the source was read.
    target.Assign(target);
    EXPECT_EQ(target.GetSegments().size(), 1u);
}

namespace segmentset2dtest
{
struct Vertex
{
    double x, y;
};

// The closed cycle through the points, tagged 1, 2, ...
qnvSegmentSet2d CycleThrough(const std::vector<Vertex>& points)
{
    qnvSegmentSet2d set;
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const Vertex& a = points[k];
        // The modulo joins the last point to the first. Four points give edges 0-1, 1-2, 2-3 and
        // 3-0 with tags 1 to 4; two points give one edge out and the same edge back.
        const Vertex& b = points[(k + 1) % points.size()];
        set.AddSegment({a.x, a.y}, {b.x, b.y}, static_cast<std::int32_t>(k + 1));
    }
    return set;
}

qnvSegmentSet2d UnitSquare()
{
    return CycleThrough({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

struct Edge
{
    double ax, ay, bx, by;
    std::int32_t tag;
};

// Copies the coordinates out of the stored points, so sets that keep their own points can be
// compared by value.
std::vector<Edge> EdgesOf(const qnvSegmentSet2d& set)
{
    std::vector<Edge> edges;
    for (const qnvSegmentSet2d::Segment& s : set.GetSegments())
        edges.push_back({s.a->x, s.a->y, s.b->x, s.b->y, s.tag});
    return edges;
}

// Compares edge by edge in stored order, so a cycle that starts at another vertex or runs the
// other way fails. With the default tolerance of 0 the coordinates must be equal, though 0.0 and
// -0.0 still match. A difference in size leaves only this helper, not the calling test.
void ExpectEdges(const std::vector<Edge>& expected, const qnvSegmentSet2d& set, double tolerance = 0.0)
{
    const std::vector<Edge> actual = EdgesOf(set);
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_NEAR(expected[k].ax, actual[k].ax, tolerance);
        EXPECT_NEAR(expected[k].ay, actual[k].ay, tolerance);
        EXPECT_NEAR(expected[k].bx, actual[k].bx, tolerance);
        EXPECT_NEAR(expected[k].by, actual[k].by, tolerance);
        EXPECT_EQ(expected[k].tag, actual[k].tag);
    }
}

// Drawing calls made through the loader below.
std::vector<std::string> g_segmentSetDrawCalls;

void RecordBegin(unsigned mode)
{
    g_segmentSetDrawCalls.push_back("glBegin " + std::to_string(mode));
}
// Default stream formatting writes 2.0 as "2", which is why the expected lines carry no decimals.
void RecordVertex(double x, double y, double z)
{
    std::ostringstream text;
    // + 0.0: a snapped zero may carry a sign.
    text << "glVertex3d " << x + 0.0 << " " << y + 0.0 << " " << z + 0.0;
    g_segmentSetDrawCalls.push_back(text.str());
}
void RecordEnd()
{
    g_segmentSetDrawCalls.push_back("glEnd");
}

// The OpenGL layer's loader while it lives: a context of its own (its
// handles retired when it goes) that offers the three drawing entry points
// unless one is left out.
class DrawingLoader : public ArdevalUtil::qnGLPlatform
{
public:
    // Install(this) runs while m_previous is initialised, after the missing name and both handles
    // exist, so the loader can already answer when it becomes the current one.
    explicit DrawingLoader(const std::string& missing = std::string())
        : m_missing(missing), m_context(new char('c')), m_colorBuffer(new char('b')), m_previous(Install(this))
    {
        g_segmentSetDrawCalls.clear();
    }
    // The previous loader goes back in before the handles are retired, and they are retired before
    // the members free them. The allocator may give the same addresses to the next loader, whose
    // context must not be taken for this one.
    ~DrawingLoader() override
    {
        Install(m_previous);
        ArdevalUtil::qnGLContextIdentity::Retire(m_context.get());
        ArdevalUtil::qnGLContextIdentity::Retire(m_colorBuffer.get());
    }
    // A copy would put the previous loader back and retire the same handles a second time.
    DrawingLoader(const DrawingLoader&) = delete;
    DrawingLoader& operator=(const DrawingLoader&) = delete;

    bool HasCurrentContext() const override { return true; }
    const void* CurrentContext() const override { return m_context.get(); }
    const void* CurrentColorBuffer() const override { return m_colorBuffer.get(); }
    Proc LoadAddress(const char* name) const override
    {
        const std::string key(name);
        // Tested before the known names, so the entry point left out reads as unavailable even
        // though a recorder for it exists.
        if (key == m_missing)
            return nullptr;
        if (key == "glBegin")
            return reinterpret_cast<Proc>(&RecordBegin);
        if (key == "glVertex3d")
            return reinterpret_cast<Proc>(&RecordVertex);
        if (key == "glEnd")
            return reinterpret_cast<Proc>(&RecordEnd);
        return nullptr;
    }

private:
    std::string m_missing;
    std::unique_ptr<char> m_context;
    std::unique_ptr<char> m_colorBuffer;
    // Has to stay the last member: members are initialised in declaration order, and this one's
    // initialiser installs the loader.
    const ArdevalUtil::qnGLPlatform* m_previous;
};

// Reports of the OpenGL layer become debug output lines while it lives.
class SegmentSetGLReports
{
public:
    // The old policy is read in the initialiser, before the body replaces it, so the destructor
    // can put it back.
    SegmentSetGLReports() : m_previous(ArdevalUtil::GlobalErrorHandler.GetPolicy())
    {
        ArdevalUtil::GlobalErrorHandler.SetPolicy(1);
    }
    ~SegmentSetGLReports() { ArdevalUtil::GlobalErrorHandler.SetPolicy(m_previous); }
    SegmentSetGLReports(const SegmentSetGLReports&) = delete;
    SegmentSetGLReports& operator=(const SegmentSetGLReports&) = delete;

private:
    std::int32_t m_previous;
};

// Everything sent to the debugger output while it lives, line end or not.
class DebugOutputText
{
public:
    DebugOutputText()
    {
        // The capture holds this object's address, so the object must neither move nor be copied
        // while it is installed.
        platform::SetDebugCapture([this](const std::string& piece) { m_text += piece; });
    }
    // Installs an empty capture instead of an earlier one, so two of these objects must not be
    // nested.
    ~DebugOutputText() { platform::SetDebugCapture(platform::DebugCapture()); }
    DebugOutputText(const DebugOutputText&) = delete;
    DebugOutputText& operator=(const DebugOutputText&) = delete;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};
} // namespace segmentset2dtest

TEST(SegmentSet2d, AreaAndOrientationOfTheUnitSquare)
{
    using namespace segmentset2dtest;
    qnvSegmentSet2d square = UnitSquare();
    // No explicit Update is needed: the queries do the pending analysis themselves, which is why
    // needsAnalysis is already false two lines on.
    EXPECT_DOUBLE_EQ(1.0, square.GetSignedArea());
    EXPECT_FALSE(square.IsClockwise());
    EXPECT_FALSE(square.needsAnalysis);
    square.Reverse();
    EXPECT_TRUE(square.IsClockwise());
    EXPECT_DOUBLE_EQ(-1.0, square.GetSignedArea());
    // Reversing turns both the order of the segments and each segment's ends, while the tags stay
    // with their edges: edge 4, (0,1) to (0,0), now comes first as (0,0) to (0,1).
    ExpectEdges({{0, 0, 0, 1, 4}, {0, 1, 1, 1, 3}, {1, 1, 1, 0, 2}, {1, 0, 0, 0, 1}}, square);
    double min[2], max[2];
    square.GetBounds(min, max);
    EXPECT_EQ(0.0, min[0]);
    EXPECT_EQ(0.0, min[1]);
    EXPECT_EQ(1.0, max[0]);
    EXPECT_EQ(1.0, max[1]);
    EXPECT_EQ(0.0, qnvSegmentSet2d().GetSignedArea());
}

TEST(SegmentSet2d, ReversedBeforeItsFirstUpdateIsClockwise)
{
    using namespace segmentset2dtest;
    // The flip waits for the update while a segment is new; the negative area
    // the update finds then decides, so the reversed square is clockwise.
    qnvSegmentSet2d square = UnitSquare();
    square.Reverse();
    EXPECT_TRUE(square.needsAnalysis);
    EXPECT_TRUE(square.IsClockwise());
    // A degenerate cycle of zero area keeps the flag it had.
    qnvSegmentSet2d flat = CycleThrough({{0, 0}, {1, 0}});
    flat.counterClockwise = true;
    EXPECT_FALSE(flat.IsClockwise());
}

TEST(SegmentSet2d, SimplicityAfterTheUpdate)
{
    using namespace segmentset2dtest;
    struct SimpleCase
    {
        const char* name;
        std::vector<Vertex> cycle;
        bool simple;
    };
    // The bow-tie's edges 1 and 3 cross at (0.5, 0.5). In the last cycle the vertex (2, 0) only
    // lies on the edge from (0,0) to (4,0), and that touch is enough to make the cycle not simple.
    const SimpleCase cases[] = {
        {"the unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"the bow-tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"a triangle", {{0, 0}, {2, 0}, {1, 1}}, true},
        {"a vertex touching a far edge", {{0, 0}, {4, 0}, {4, 2}, {2, 0}, {0, 2}}, false},
    };
    for (const SimpleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSegmentSet2d set = CycleThrough(c.cycle);
        set.Update();
        EXPECT_EQ(c.simple, set.simple);
        EXPECT_FALSE(set.needsAnalysis);
    }
}

TEST(SegmentSet2d, CrossingsOfHorizontalAndVerticalLines)
{
    using namespace segmentset2dtest;
    struct CrossingCase
    {
        const char* name;
        bool horizontal;
        double q[2];
        std::vector<double> offsets;
        std::vector<std::int32_t> tags;
    };
    // Offsets are measured from q along the line, in ascending order: with q.x = 0.25 the sides at
    // x = 0 and x = 1 give -0.25 and 0.75. An edge lying along the line gives no crossing itself,
    // and a side counts at its lower end but not at its upper one, so the bottom line meets sides
    // 4 and 2 and the top line meets nothing.
    const CrossingCase cases[] = {
        {"through the middle", true, {0.25, 0.5}, {-0.25, 0.75}, {4, 2}},
        {"along the top edge", true, {0.25, 1.0}, {}, {}},
        {"along the bottom edge: the two sides", true, {0.25, 0.0}, {-0.25, 0.75}, {4, 2}},
        {"above the box", true, {0.0, 1.5}, {}, {}},
        {"vertical through the middle", false, {0.5, 0.25}, {-0.25, 0.75}, {1, 3}},
        {"vertical along the right edge", false, {1.0, 0.25}, {}, {}},
    };
    for (const CrossingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSegmentSet2d square = UnitSquare();
        // Starts with three entries so that the size check shows the call replaces old contents
        // instead of appending to them.
        std::vector<qnvSegmentSet2d::Crossing> crossings(3);
        const std::size_t n = c.horizontal ? square.IntersectHorizontal(c.q, crossings)
                                           : square.IntersectVertical(c.q, crossings);
        ASSERT_EQ(c.offsets.size(), n);
        ASSERT_EQ(n, crossings.size());
        for (std::size_t k = 0; k < n; ++k)
        {
            EXPECT_DOUBLE_EQ(c.offsets[k], crossings[k].offset);
            EXPECT_EQ(c.tags[k], crossings[k].value);
        }
    }
    qnvSegmentSet2d square = UnitSquare();
    std::vector<qnvSegmentSet2d::Crossing> crossings;
    square.IntersectHorizontal({0.25, 0.5}, crossings);
    ASSERT_EQ(2u, crossings.size());
    // The normals point out of the square: left and right for the two sides here, down and up for
    // the vertical line below.
    EXPECT_EQ(-1.0, crossings[0].normal[0]);
    EXPECT_EQ(0.0, crossings[0].normal[1]);
    EXPECT_EQ(1.0, crossings[1].normal[0]);
    EXPECT_EQ(0.0, crossings[1].normal[1]);
    square.IntersectVertical({0.5, 0.25}, crossings);
    ASSERT_EQ(2u, crossings.size());
    EXPECT_EQ(0.0, crossings[0].normal[0]);
    EXPECT_EQ(-1.0, crossings[0].normal[1]);
    EXPECT_EQ(1.0, crossings[1].normal[1]);
}

TEST(SegmentSet2d, SweepAlongATranslation)
{
    using namespace segmentset2dtest;
    qnvSegmentSet2d square = UnitSquare();
    square.Update();
    qnvSegmentSet2d swept;
    square.SweepAlong({2.0, 0.0}, swept);
    // Bottom (1), the join along t (1), right side at the end (2), the join
    // back (3, the successor's), top (3), left (4).
    ExpectEdges({{0, 0, 1, 0, 1}, {1, 0, 3, 0, 1}, {3, 0, 3, 1, 2}, {3, 1, 1, 1, 3}, {1, 1, 0, 1, 3},
                 {0, 1, 0, 0, 4}},
                swept);
    EXPECT_TRUE(swept.counterClockwise);
    EXPECT_TRUE(swept.simple);
    EXPECT_DOUBLE_EQ(3.0, swept.GetSignedArea());

    // A diagonal sweep of the triangle: two silhouette vertices, two joins.
    qnvSegmentSet2d triangle = CycleThrough({{0, 0}, {2, 0}, {0, 2}});
    qnvSegmentSet2d diagonal;
    triangle.SweepAlong({1.0, 1.0}, diagonal);
    ASSERT_EQ(5u, diagonal.GetSegments().size());
    // The triangle has area 2. Its long edge, 2√2 long, lies square to the translation of length
    // √2 and sweeps another 4. The five segments are the three edges and two joins.
    EXPECT_DOUBLE_EQ(2.0 + 2.0 * 2.0, diagonal.GetSignedArea());

    qnvSegmentSet2d copy;
    // A translation this short yields the square's own edges with no joins, although 9e-6 on its
    // own would round to 0.00001.
    square.SweepAlong({9e-6, -9e-6}, copy);
    ExpectEdges(EdgesOf(square), copy);
    // A cycle without silhouette vertex leaves the target empty.
    qnvSegmentSet2d open;
    open.AddSegment({0, 0}, {1, 0}, 1);
    qnvSegmentSet2d none;
    // The target is given a segment first, so finding it empty shows that its old contents were
    // dropped.
    none.AddSegment({5, 5}, {6, 6}, 1);
    open.SweepAlong({0.0, 1.0}, none);
    EXPECT_TRUE(none.GetSegments().empty());
}

TEST(SegmentSet2d, MirrorRotateTranslateAndClear)
{
    using namespace segmentset2dtest;
    qnvSegmentSet2d square = UnitSquare();
    square.Update();
    square.queryCache[1] = {1.0};
    // Mirroring negates y but keeps the order and the tags, so the cycle now runs clockwise. The
    // cached query no longer fits the geometry and goes, and the analysis is due again.
    square.MirrorY();
    EXPECT_TRUE(square.queryCache.empty());
    EXPECT_TRUE(square.needsAnalysis);
    EXPECT_FALSE(square.counterClockwise);
    ExpectEdges({{0, 0, 1, 0, 1}, {1, 0, 1, -1, 2}, {1, -1, 0, -1, 3}, {0, -1, 0, 0, 4}}, square);
    EXPECT_TRUE(square.IsClockwise());
    EXPECT_EQ(-1.0, square.GetBoxMin()[1]);
    EXPECT_EQ(0.0, square.GetBoxMax()[1]);

    qnvSegmentSet2d turned;
    qnvSegmentSet2d unit = UnitSquare();
    unit.Update();
    unit.queryCache[2] = {2.0};
    // A quarter turn counter-clockwise takes (1,0) to (0,1). The source loses its cache too,
    // though its edges stay as they were, and the tolerance in the comparison allows for rounding
    // in the sine and cosine.
    unit.Rotate(std::acos(-1.0) / 2, turned);
    EXPECT_TRUE(unit.queryCache.empty());
    EXPECT_TRUE(turned.counterClockwise);
    ExpectEdges({{0, 0, 0, 1, 1}, {0, 1, -1, 1, 2}, {-1, 1, -1, 0, 3}, {-1, 0, 0, 0, 4}}, turned, 1e-12);

    qnvSegmentSet2d shifted;
    unit.Translate(2.0, -1.0, shifted);
    ExpectEdges({{2, -1, 3, -1, 1}, {3, -1, 3, 0, 2}, {3, 0, 2, 0, 3}, {2, 0, 2, -1, 4}}, shifted);
    // Into itself.
    unit.Translate(1.0, 1.0, unit);
    ExpectEdges({{1, 1, 2, 1, 1}, {2, 1, 2, 2, 2}, {2, 2, 1, 2, 3}, {1, 2, 1, 1, 4}}, unit);
    EXPECT_EQ(4u, unit.GetPoints().size());

    unit.Clear();
    EXPECT_TRUE(unit.GetSegments().empty());
    EXPECT_TRUE(unit.GetPoints().empty());
    EXPECT_FALSE(unit.needsAnalysis || unit.simple || unit.counterClockwise);
    EXPECT_GT(unit.GetBoxMin()[0], unit.GetBoxMax()[0]);
}

TEST(SegmentSet2d, DebugDrawDrawsLinesAtHeightZero)
{
    using namespace segmentset2dtest;
    const qnvSegmentSet2d triangle = CycleThrough({{0, 0}, {2, 0}, {0, 2}});
    {
        DrawingLoader gl;
        // Declared after the loader, so the lock is released before the loader is taken out again.
        ArdevalUtil::qnGLFunctions::ScopedLock lock;
        triangle.DebugDraw();
        // Each segment sends both of its ends, so corners appear twice: three segments make six
        // vertices between one glBegin and one glEnd. Mode 1 is GL_LINES.
        const std::vector<std::string> expected = {
            "glBegin 1",          "glVertex3d 0 0 0", "glVertex3d 2 0 0", "glVertex3d 2 0 0",
            "glVertex3d 0 2 0",   "glVertex3d 0 2 0", "glVertex3d 0 0 0", "glEnd"};
        EXPECT_EQ(expected, g_segmentSetDrawCalls);
    }
    struct MissingCase
    {
        const char* name;
        std::size_t calls;
    };
    // Drawing goes on with whatever entry points remain. Of the eight calls, losing glBegin or
    // glEnd leaves seven, and losing glVertex3d leaves only the opening and closing call.
    const MissingCase cases[] = {{"glBegin", 7}, {"glVertex3d", 2}, {"glEnd", 7}};
    for (const MissingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DrawingLoader gl(c.name);
        ArdevalUtil::qnGLFunctions::ScopedLock lock;
        SegmentSetGLReports reports;
        DebugOutputText capture;
        triangle.DebugDraw();
        EXPECT_EQ(c.calls, g_segmentSetDrawCalls.size());
        // Searches for the message as part of the text, since the captured output is a run of
        // pieces that may hold more than this one report.
        EXPECT_NE(std::string::npos, capture.Text().find(std::string("OpenGL function ") + c.name +
                                                               " is not available on this platform"));
    }
}
} // namespace segment_set2d_test

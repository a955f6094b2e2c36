// The stock-wide intersection structure: its eccentric-spindle buffers (one
// per key, rebuilt when the spindle point or axis changes, over the stock's
// box in the spindle frame), the shared values and their hand-over between
// the single and the divided structures, and the buffered moves.
#include "DiagnosticsTestSupport.h"
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvIntersectionStructures_AllFields.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace intersection_structures_all_fields_test
{

using namespace Ardeval;

namespace intersectionstructuresallfieldstest
{
using Structure = qnvAllFieldsIntersectionStructure;
using Point = Structure::Point;
using Box = qnvWorkpiece::Box;
using Quaternion = MATH::Quaternion<float>;

constexpr float kPrecision = 0.5f;
// Two precisions and the widening factor.
constexpr float kMargin = 2.0f * kPrecision * 1.00001f;

// A stock box of [0, 10] x [0, 10] x [0, 5] at precision 0.5.
struct Stock
{
    Stock() { workpiece.Initialize(Box(Point(0, 0, 0), Point(10, 10, 5)), kPrecision, false); }
    stocktest::RecordingWorkpiece workpiece;
};

// The debugger output captured with "ShowDebugMessages" on.
class LoggedStructure : public settingstest::SettingsTest
{
protected:
    void SetUp() override
    {
        settingstest::SettingsTest::SetUp();
        WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
        Register(&m_handler);
    }
    void Show() { m_capture.Clear(); }
    std::vector<std::string> Lines() const { return diagtest::DebugLineTexts(m_capture.Text(), nullptr); }

    settingstest::DebugCapture m_capture;
    settingstest::CountingHandler m_handler;
};

bool Same(const Point& a, const Point& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

double End(const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    return double(s.origin) + double(s.count - 1) * s.spacing;
}
} // namespace intersectionstructuresallfieldstest

using namespace intersectionstructuresallfieldstest;

// A buffer lives while its key's requests bring the same point and axis
// (exactly: a scaled axis is another axis); any change rebuilds it.
TEST_F(LoggedStructure, OneBufferPerKeyPointAndAxis)
{
    Stock stock;
    Structure s(stock.workpiece, FieldInterleaving());
    struct Request
    {
        const char* name;
        std::int32_t key;
        Point point, axis;
        bool builds;
    };
    const Request requests[] = {
        {"the first request", 7, Point(5, 5, 0), Point(0, 0, 1), true},
        {"the same again", 7, Point(5, 5, 0), Point(0, 0, 1), false},
        {"another point", 7, Point(5, 4, 0), Point(0, 0, 1), true},
        {"the axis scaled", 7, Point(5, 4, 0), Point(0, 0, 2), true},
        {"the axis turned", 7, Point(5, 4, 0), Point(0, 0.001f, 2), true},
        {"another key", 9, Point(5, 4, 0), Point(0, 0.001f, 2), true},
        {"the first key again", 7, Point(5, 4, 0), Point(0, 0.001f, 2), false},
    };
    for (const Request& r : requests)
    {
        SCOPED_TRACE(r.name);
        Show();
        Structure::EccentricBufferEntry& entry = s.GetEccentricBuffer(r.key, r.point, r.axis, 2);
        EXPECT_FALSE(entry.buffer.IsNull());
        EXPECT_TRUE(Same(entry.spindlePoint, r.point, 0.0f));
        EXPECT_TRUE(Same(entry.spindleAxis, r.axis, 0.0f));
        EXPECT_EQ(&entry, &s.GetEccentricBuffers().at(r.key));
        const std::vector<std::string> expected =
            r.builds ? std::vector<std::string>{"CREATE ECCENTRIC BUFFER! " + std::to_string(r.key)}
                     : std::vector<std::string>{};
        EXPECT_EQ(Lines(), expected);
    }
    EXPECT_EQ(s.GetEccentricBuffers().size(), 2u);
}

// The map into the spindle frame takes the axis onto +Z and the point onto
// the origin; the buffer covers the stock's box there, grown by the margin.
TEST(IntersectionStructuresAllFields, TheBufferCoversTheStockInTheSpindleFrame)
{
    struct Case
    {
        const char* name;
        Point point, axis;
    };
    const Case cases[] = {
        {"along Z through the stock", Point(5, 5, 0), Point(0, 0, 2)},
        {"along Z beside the stock", Point(20, 5, 0), Point(0, 0, 1)},
        {"along X through the stock", Point(0, 5, 2.5f), Point(1, 0, 0)},
        {"along -Y", Point(5, 0, 2.5f), Point(0, -3, 0)},
        {"oblique", Point(1, 2, 3), Point(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stock stock;
        Structure s(stock.workpiece, FieldInterleaving());
        const Structure::EccentricBufferEntry& entry = s.GetEccentricBuffer(3, c.point, c.axis, 2);
        const Quaternion& q = entry.toSpindleOrientation;
        const Point n = c.axis * (1.0f / c.axis.GetLength());
        EXPECT_TRUE(Same(Quaternion::Rotate(q, n), Point(0, 0, 1), 1e-6f));
        EXPECT_TRUE(Same(Quaternion::Rotate(q, c.point) + entry.toSpindleTranslation, Point(0, 0, 0), 1e-5f));

        // The stock's corners in the spindle frame, the box grown by the margin.
        double zLo = 1e300, zHi = -1e300, rHi = 0.0;
        double xLo = 1e300, xHi = -1e300, yLo = 1e300, yHi = -1e300;
        for (int corner = 0; corner < 8; ++corner)
        {
            const Point p((corner & 1) ? 10.0f : 0.0f, (corner & 2) ? 10.0f : 0.0f, (corner & 4) ? 5.0f : 0.0f);
            const Point t = Quaternion::Rotate(q, p) + entry.toSpindleTranslation;
            xLo = std::min(xLo, double(t.x));
            xHi = std::max(xHi, double(t.x));
            yLo = std::min(yLo, double(t.y));
            yHi = std::max(yHi, double(t.y));
            zLo = std::min(zLo, double(t.z));
            zHi = std::max(zHi, double(t.z));
        }
        xLo -= kMargin;
        xHi += kMargin;
        yLo -= kMargin;
        yHi += kMargin;
        for (const double x : {xLo, xHi})
            for (const double y : {yLo, yHi})
                rHi = std::max(rHi, std::hypot(x, y));
        const bool around = xLo <= 0.0 && xHi >= 0.0 && yLo <= 0.0 && yHi >= 0.0;
        const qnvRotationalField& field = entry.buffer->field;
        // radialNails stand along the spindle axis, axialNails at the radii.
        EXPECT_NEAR(field.radialNails->scaling.origin, zLo - kMargin, 1e-4);
        EXPECT_NEAR(End(field.radialNails->scaling), zHi + kMargin, 1e-4);
        if (around)
        {
            EXPECT_EQ(field.axialNails->scaling.origin, 0.0f);
        }
        else
        {
            EXPECT_GT(field.axialNails->scaling.origin, 0.0f);
        }
        EXPECT_NEAR(End(field.axialNails->scaling), rHi, 1e-4);
        // floor(length / precision) + 1 nails spread over the length.
        for (const qnvTDexelField1d* nails : {field.axialNails.get(), field.radialNails.get()})
        {
            const double length = End(nails->scaling) - nails->scaling.origin;
            EXPECT_EQ(nails->scaling.count, std::int32_t(std::floor(length / kPrecision + 1e-6)) + 1);
        }
    }
}

// Axis (0, 0, 2): the identity turn and the translation -point.
TEST(IntersectionStructuresAllFields, AnAxisAlongZIsTheIdentityTurn)
{
    Stock stock;
    Structure s(stock.workpiece, FieldInterleaving());
    const Structure::EccentricBufferEntry& entry = s.GetEccentricBuffer(1, Point(5, 6, 7), Point(0, 0, 2), 2);
    const Quaternion& q = entry.toSpindleOrientation;
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-7f);
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, 0.0f, 1e-7f);
    EXPECT_NEAR(q.z, 0.0f, 1e-7f);
    EXPECT_TRUE(Same(entry.toSpindleTranslation, Point(-5, -6, -7), 1e-6f));
    for (const std::int32_t axis : {-1, 0, 1, 2, 3})
    {
        SCOPED_TRACE(axis);
        EXPECT_TRUE(entry.buffer->IsUpToDate(axis));
    }
    EXPECT_EQ(entry.buffer->GetTurningAxis(), 2);
}

// A zero axis throws; the entry keeps the new point and axis and no
// buffer, and the next request is served (nothing stays locked).
TEST(IntersectionStructuresAllFields, AZeroAxisThrowsAndLeavesTheEntryWithoutBuffer)
{
    Stock stock;
    Structure s(stock.workpiece, FieldInterleaving());
    ASSERT_FALSE(s.GetEccentricBuffer(4, Point(5, 5, 0), Point(0, 0, 1), 2).buffer.IsNull());
    EXPECT_EQ(enginetooltest::ErrorText([&] { s.GetEccentricBuffer(4, Point(1, 2, 3), Point(0, 0, 0), 2); }),
              "Cannot simulate with eccentric tool spindle axis of (0, 0, 0)!");
    const Structure::EccentricBufferEntry& failed = s.GetEccentricBuffers().at(4);
    EXPECT_TRUE(failed.buffer.IsNull());
    EXPECT_TRUE(Same(failed.spindlePoint, Point(1, 2, 3), 0.0f));
    EXPECT_TRUE(Same(failed.spindleAxis, Point(0, 0, 0), 0.0f));
    // Again: still no buffer, the same error.
    EXPECT_EQ(enginetooltest::ErrorText([&] { s.GetEccentricBuffer(4, Point(1, 2, 3), Point(0, 0, 0), 2); }),
              "Cannot simulate with eccentric tool spindle axis of (0, 0, 0)!");
    EXPECT_FALSE(s.GetEccentricBuffer(4, Point(1, 2, 3), Point(1, 0, 0), 2).buffer.IsNull());
    EXPECT_FALSE(s.GetEccentricBuffer(5, Point(1, 2, 3), Point(0, 1, 0), 2).buffer.IsNull());
}

// Reset, KeepSharedValues and TakeSharedValues on a structure holding
// hashed data, shared values {1, 2} and a buffer; the other structure holds
// {2, 3}.
TEST(IntersectionStructuresAllFields, ResetKeepAndTakeSharedValues)
{
    struct Case
    {
        const char* name;
        std::function<void(Structure&, const Structure&)> operation;
        std::size_t hashed;
        std::set<std::int32_t> shared;
        std::size_t buffers;
    };
    const Case cases[] = {
        {"nothing", [](Structure&, const Structure&) {}, 1, {1, 2}, 1},
        {"Reset", [](Structure& s, const Structure&) { s.Reset(); }, 0, {}, 0},
        {"KeepSharedValues(true)", [](Structure& s, const Structure&) { s.KeepSharedValues(true); }, 1, {1, 2}, 1},
        {"KeepSharedValues(false)", [](Structure& s, const Structure&) { s.KeepSharedValues(false); }, 1, {}, 1},
        {"TakeSharedValues(other)", [](Structure& s, const Structure& o) { s.TakeSharedValues(&o); }, 1, {1, 2, 3},
         1},
        {"TakeSharedValues(null)", [](Structure& s, const Structure&) { s.TakeSharedValues(nullptr); }, 1, {1, 2}, 1},
        {"TakeSharedValues(itself)", [](Structure& s, const Structure&) { s.TakeSharedValues(&s); }, 1, {1, 2}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stock stock;
        Structure s(stock.workpiece, FieldInterleaving());
        Structure other(stock.workpiece, FieldInterleaving());
        s.GetHashedData()[11] = std::make_shared<int>(5);
        s.GetSharedValues() = {1, 2};
        other.GetSharedValues() = {2, 3};
        s.GetEccentricBuffer(1, Point(5, 5, 0), Point(0, 0, 1), 2);
        c.operation(s, other);
        EXPECT_EQ(s.GetHashedData().size(), c.hashed);
        EXPECT_EQ(s.GetSharedValues(), c.shared);
        EXPECT_EQ(s.GetEccentricBuffers().size(), c.buffers);
        EXPECT_EQ(other.GetSharedValues(), (std::set<std::int32_t>{2, 3}));
    }
}

// The stock's hand-over: entering a parallel pass every division takes the
// single structure's shared values and the single one drops them; leaving
// it the single one takes those of the first division and the divisions
// drop theirs.
TEST(IntersectionStructuresAllFields, SharedValuesFollowTheInterleaving)
{
    Stock stock;
    qnvWorkpiece::IntersectionStructures& structures = stock.workpiece.GetIntersectionStructures();
    Structure& single = structures.Get(FieldInterleaving());
    single.GetSharedValues() = {1, 2};

    stock.workpiece.SetInterleaving(3, true);
    ASSERT_EQ(structures.GetDivisionCount(), 3u);
    EXPECT_TRUE(single.GetSharedValues().empty());
    for (std::int32_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(structures.Get(FieldInterleaving(3, k)).GetSharedValues(), (std::set<std::int32_t>{1, 2}));
    }
    structures.Get(FieldInterleaving(3, 0)).GetSharedValues().insert(5);
    structures.Get(FieldInterleaving(3, 1)).GetSharedValues().insert(6);

    stock.workpiece.SetSingleThreaded(true);
    EXPECT_EQ(single.GetSharedValues(), (std::set<std::int32_t>{1, 2, 5}));
    for (std::int32_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_TRUE(structures.Get(FieldInterleaving(3, k)).GetSharedValues().empty());
    }
}

// Buffered moves outlive Reset; a flush takes them out of the buffer before
// it intersects them, so that a failing intersection leaves none behind.
TEST(IntersectionStructuresAllFields, BufferedMovesLeaveTheBufferWhenFlushed)
{
    Stock stock;
    Structure s(stock.workpiece, FieldInterleaving());
    EXPECT_TRUE(s.HasNoBufferedMoves());
    EXPECT_FALSE(s.FlushBufferedMoves());

    // A tool the move intersection refuses: not a generic tool.
    const qnvTool tool(enginetooltest::EndMill(), 1, 1);
    qnvMoveIntersection::Parameters parameters;
    parameters.toolElement = &tool.GetElements()[0];
    const MATH::Frame<float> from(Point(0, 0, 10), Quaternion()), to(Point(5, 0, 10), Quaternion());
    s.BufferMove(4, qnvGeneralLinearToolTrace(from, to), {}, parameters);
    s.BufferMove(2, qnvGeneralLinearToolTrace(to, from), {}, parameters);
    s.BufferMove(4, qnvGeneralLinearToolTrace(to, from), {}, parameters);
    EXPECT_FALSE(s.HasNoBufferedMoves());
    s.Reset();
    EXPECT_FALSE(s.HasNoBufferedMoves());
    EXPECT_EQ(enginetooltest::ErrorText([&] { s.FlushBufferedMoves(); }),
              "Ardeval::qnvMoveIntersection::IntersectMove: can only intersect with generic tool");
    EXPECT_TRUE(s.HasNoBufferedMoves());
    EXPECT_FALSE(s.FlushBufferedMoves());
}
} // namespace intersection_structures_all_fields_test

// The polygon sweeper on its own: twisting edges, row snapping of the
// vertices and the cap protocol, seen through the nail offers the
// intermediate field counts.
#include "DebugMessageCapture.h"
#include "PolygonSupport.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorBase.h"

#include <gtest/gtest.h>

#include <string>

namespace polygon_sweeper_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using namespace sitest;
using Field = SI::qnvIntermediateDexelField;

// Has to match the logged text; Count searches for it as a substring, so text around it in a line
// does no harm.
const char kSelfOverlap[] =
    "Self overlapping polygon-sweep not yet supported by qnvPolygonSweeper::RasterizeLineSegmentMove!";

// A lower-end and an upper-end sweeper of one polygon over a field of the stock.
struct SweeperRig
{
    // Pool, handle and setters are initialised from one another, so they rely on the declaration
    // order of the members: stock first, then pool, handle and setters.
    explicit SweeperRig(const std::vector<P2d>& points)
        : pool(&stock.surface.GetIntersectionStructures().Get(FieldInterleaving()).GetFieldPool()),
          handle(pool->ReserveBuffer()), lowSetter(handle.Get()), highSetter(handle.Get())
    {
        using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
        const qnvSolidIntersectorBase::Geometry geometry(
            stock.surface.GetScalingU(),
            qnvFieldCoordinateInterleavedScaling<Scaling>(stock.surface.GetScalingV(), FieldInterleaving()));
        grid = qnvSweepGrid(geometry, qnvSolidIntersectorBase::PrecisionFor(5.0f));
        low = qnvPolygonLowScanner(&lowSetter, &grid);
        high = qnvPolygonHighScanner(&highSetter, &grid);
        low.xRange = high.xRange = RangeI(0, PolygonStock::kNails);
        low.yRange = high.yRange = RangeI(0, PolygonStock::kNails);
        cadcam::qn2dPolyLine<double> polygon;
        for (const P2d& p : points)
            polygon.AddPoint(p);
        // Repeats the first corner to close the polyline, so `points` must not be empty.
        polygon.AddPoint(points.front());
        lower.reset(new qnvPolygonSweeper<qnvPolygonLowScanner>(&low, polygon, false, 1e-5f));
        upper.reset(new qnvPolygonSweeper<qnvPolygonHighScanner>(&high, polygon, true, 1e-5f));
    }
    // The sweepers reach the field through scanners and setters, so they go first and the buffer
    // is returned to its pool afterwards. The stock that owns the pool is destroyed last, as it is
    // declared first.
    ~SweeperRig()
    {
        lower.reset();
        upper.reset();
        pool->UnreserveBuffer(handle);
    }
    // Accepted and rejected offers are added up, so the number tells how often the scan addressed
    // a nail, whether or not the field changed. It is a running total, and tests take differences.
    std::uint32_t LowOffers() const
    {
        return handle->GetStatistics().lowAccepted + handle->GetStatistics().lowRejected;
    }
    std::uint32_t HighOffers() const
    {
        return handle->GetStatistics().highAccepted + handle->GetStatistics().highRejected;
    }

    PolygonStock stock;
    SI::qnvIntermediateFieldPool* pool;
    SI::qnvIntermediateFieldPool::FieldHandle handle;
    Field::NailSetter<1, 0> lowSetter;
    Field::NailSetter<0, 1> highSetter;
    qnvSweepGrid grid;
    qnvPolygonLowScanner low;
    qnvPolygonHighScanner high;
    std::unique_ptr<qnvPolygonSweeper<qnvPolygonLowScanner>> lower;
    std::unique_ptr<qnvPolygonSweeper<qnvPolygonHighScanner>> upper;
};

std::vector<P2d> Square()
{
    return {P2d(-1.0, 3.0), P2d(1.0, 3.0), P2d(1.0, 5.0), P2d(-1.0, 5.0)};
}

// Counts matching lines, not occurrences: a line that contains the text twice adds one.
std::size_t Count(const std::vector<std::string>& lines, const char* text)
{
    std::size_t n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}
} // namespace

TEST(PolygonSweeper, TwistingEdgeIsSkippedWithItsLine)
{
    const struct
    {
        const char* name;
        P3 moveOfSecondEnd;
        bool twists;
    } cases[] = {
        // The first end moves along n and down, the second against n or with it.
        {"twisting", P3(0.1f, -0.5f, -0.5f), true},
        {"both ends along n", P3(0.1f, 0.5f, -0.5f), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DebugMessageCapture capture(true);
        SweeperRig rig(Square());
        const P3 n(0, 1, 0), P(0, 0, 5), P1(1, 0, 5);
        // The first end moves 0.5 along n. The second moves -0.5 in the twisting case and 0.5 in
        // the other, so only the first case has ends that pass the plane in opposite directions.
        const P3 Q = P + P3(0.1f, 0.5f, -0.5f), Q1 = P1 + c.moveOfSecondEnd;
        float d0 = 0, d1 = 0, e0 = 0, e1 = 0;
        rig.lower->RasterizeLineSegmentMove(n, P, P1, Q, Q1, d0, d1);
        rig.upper->RasterizeLineSegmentMove(n, P, P1, Q, Q1, e0, e1);
        EXPECT_GT(d0, 0.0f);
        EXPECT_EQ(d1 < 0.0f, c.twists);
        EXPECT_EQ(d0, e0);
        EXPECT_EQ(d1, e1);
        EXPECT_EQ(Count(capture.Lines(), kSelfOverlap), c.twists ? 2u : 0u) << "once per sweeper and edge";
        // A twisting edge is dropped as a whole, so neither sweeper may offer a single nail for
        // it.
        EXPECT_EQ(rig.LowOffers() + rig.HighOffers() == 0, c.twists);
    }
}

TEST(PolygonSweeper, TwistingMoveLogsEachCrossingEdgeOnce)
{
    // The square turns about its own vertical middle line: its lower and
    // upper edges cross the axis and twist, the two sides do not.
    DebugMessageCapture capture(true);
    PolygonStock stock;
    const auto solid = ExtrudedSolid({{P2d(-1.0, 3.0), P2d(1.0, 3.0), P2d(1.0, 5.0), P2d(-1.0, 5.0)}});
    qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
    const Frame a(P3(0, 0, 0), FacingX());
    // The turn is about world z. The corners at x = 1 and x = -1 move by about 0.34 and -0.34
    // along world X, so an edge joining them twists, while a side keeps both ends on one side of
    // the axis.
    const Frame b(P3(0, 0, 0), Quat::MultiplyNormalized(Quat::FromAxisAngle(20.0f, 0, 0, 1), FacingX()));
    Cut(intersector, a, b);
    EXPECT_EQ(Count(capture.Lines(), kSelfOverlap), 4u) << "two edges, each in both sweepers";
}

TEST(PolygonSweeper, NeighbouringVerticesWithinTheRowMarginShareTheLargerRow)
{
    // Facing +X the world y of a vertex is -x; the last pair is the closing one.
    const std::vector<P2d> polygon = {P2d(0.0, 3.0), P2d(1.0, 3.0), P2d(1.0 + 3e-6, 4.0), P2d(5e-7, 4.0)};
    SweeperRig rig(polygon);
    // The offsets in the polygon are chosen around this margin: 5e-7 lies below it and 3e-6 above.
    // With another step the expectations below would lose their meaning.
    ASSERT_EQ(rig.grid.stepB, 1e-6f);
    rig.lower->SetStartFrame(Frame(P3(0, 0, 0), FacingX()));
    const auto& v = rig.lower->GetLastVertices();
    // The repeated closing corner is not kept as a vertex of its own, so the last and the first
    // vertex are the neighbours that must be snapped together.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].y, v[0].y);
    EXPECT_NEAR(v[0].y, 0.0f, 1e-9f) << "the larger one";
    EXPECT_NE(v[1].y, v[2].y) << "3e-6 apart stay apart";
}

TEST(PolygonSweeper, CapsOnlyWhereTheRunStartsAndEnds)
{
    // Tilted so that the caps are not vertical and the moves leave the plane.
    const Quat q = Quat::FromAxisAngle(60.0f, 1.0f, 0.0f, 0.0f);
    SweeperRig rig(Square());
    rig.lower->Finish();
    rig.upper->Finish();
    EXPECT_EQ(rig.LowOffers() + rig.HighOffers(), 0u) << "no frame, no cap";

    // Two equal steps with the same orientation, so the sides of both sweeps are alike and a
    // difference in offers comes from the start cap.
    const Frame f0(P3(0, 0, 0), q), f1(P3(0.3f, 0.4f, 0.1f), q), f2(P3(0.6f, 0.8f, 0.2f), q);
    const auto offers = [&] { return rig.LowOffers() + rig.HighOffers(); };
    const auto both = [&](auto&& step)
    {
        step(*rig.lower);
        step(*rig.upper);
    };
    both([&](auto& s) { s.SetStartFrame(f0); });
    both([&](auto& s) { s.SweepTo(f1); });
    EXPECT_TRUE(rig.lower->IsStartCapDone());
    const std::uint32_t first = offers();
    both([&](auto& s) { s.SweepTo(f2); });
    const std::uint32_t second = offers() - first;
    EXPECT_GT(first, second) << "the first move carries the start cap, the second none";
    const std::uint32_t beforeEnd = offers();
    both([&](auto& s) { s.Finish(); });
    const std::uint32_t endCap = offers() - beforeEnd;
    EXPECT_GT(endCap, 0u);
    both([&](auto& s) { s.Finish(); });
    EXPECT_EQ(offers() - beforeEnd, 2 * endCap) << "Finish twice writes the end cap twice";
    // Finish clears the mark of the start cap but keeps the last frame, which is why the second
    // call could write the end cap again.
    EXPECT_FALSE(rig.lower->IsStartCapDone());
    EXPECT_TRUE(rig.lower->HasFrame());
    EXPECT_TRUE(rig.lower->GetFrame().position == f2.position);
}

TEST(PolygonSweeper, MotionWithinThePlaneSweepsNoSides)
{
    const Quat q = Quat::FromAxisAngle(60.0f, 1.0f, 0.0f, 0.0f);
    // The local vector has no y part, and local y is the plane normal, so the rotated vector stays
    // in the tilted plane.
    const P3 inPlane = Quat::Rotate(q, P3(0.4f, 0.0f, 0.3f));
    const struct
    {
        const char* name;
        Frame next;
    } cases[] = {
        {"translation in the plane", Frame(inPlane, q)},
        {"turn about the plane normal",
         Frame(P3(0, 0, 0), Quat::MultiplyNormalized(q, Quat::FromAxisAngle(15.0f, 0.0f, 1.0f, 0.0f)))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SweeperRig rig(Square());
        const auto offers = [&] { return rig.LowOffers() + rig.HighOffers(); };
        rig.lower->SetStartFrame(Frame(P3(0, 0, 0), q));
        rig.upper->SetStartFrame(Frame(P3(0, 0, 0), q));
        rig.lower->SweepTo(c.next);
        rig.upper->SweepTo(c.next);
        // This count alone cannot tell cap offers from side offers. The way back can: its start
        // cap is already done, so any further offer would have to come from a side face.
        const std::uint32_t startCap = offers();
        EXPECT_GT(startCap, 0u);
        // Back again: no start cap now, and no side faces.
        rig.lower->SweepTo(Frame(P3(0, 0, 0), q));
        rig.upper->SweepTo(Frame(P3(0, 0, 0), q));
        EXPECT_EQ(offers(), startCap);
    }
}
} // namespace polygon_sweeper_test

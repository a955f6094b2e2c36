/*
 * Rebuilds ordered contours from loose lines and arcs, then closes the small gaps at their joints.
 * The reconstructor keeps a sorted record for both ends of a geometry; from a free start point it
 * grows a chain at both ends, taking the nearest unused geometry within the tolerance and turning
 * it round where it is entered through its end. Geometries are shared by pointer, so this can
 * reverse members of the source contour too. The joint tests move neighbouring ends to the middle
 * of their gap, drop contours that are too short and turn the rest into polylines. Between them, a
 * visitor that rebuilds a line or an arc on new ends is tested by itself.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnContourJoints.h>
#include <cadcam/qnContourReconstructor.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace contour_reconstruction_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dGeometry;
using cadcam::qn2dLine;
using cadcam::qnTPoint2d;
using Geometry = misc::qnAutoPointer<qn2dGeometry<double>>;
using Pt = qnTPoint2d<double>;

// Callers pass a tolerance of 0 where the coordinates must be taken over unchanged.
void ExpectPoint(const Pt& actual, double x, double y, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

TEST(ContourReconstruction, ShuffledAndPartlyReversedLoopComesBackAsOneClosedContour)
{
    // A loop (0,0) -> (4,0) -> (4,4) -> arc over the top -> (0,4) -> (0,0), shuffled and partly reversed.
    const Geometry bottomReversed = MakeLine<double>(4, 0, 0, 0);
    const Geometry right = MakeLine<double>(4, 0, 4, 4);
    // The arc runs from (4, 4) over (2, 6) to (0, 4). Reversing it makes it start at (0, 4),
    // against the direction of the loop.
    const Geometry top = MakeArc<double>(2, 4, 2, 0, 180);
    top->Reverse();
    const Geometry left = MakeLine<double>(0, 4, 0, 0);
    // Both top, once reversed, and left start at (0, 4). The test expects the chain to start with
    // top, which stands first here.
    const qn2dContour<double> loose = MakeContour({top, left, bottomReversed, right});

    const std::vector<qn2dContour<double>> result = cadcam::ReconstructContours(loose, 1e-9);
    ASSERT_EQ(result.size(), 1u);
    const qn2dContour<double>& loop = result[0];
    ASSERT_EQ(loop.size(), 4u);
    EXPECT_TRUE(loop.IsContinuous(0.0));
    EXPECT_TRUE(loop.IsClosed());
    // The chain starts at the free start point of smallest x, then y: the reversed arc at (0, 4).
    EXPECT_EQ(loop.begin()->Get(), top.Get());
    ExpectPoint(loop.GetStartPoint(), 0, 4);
    // The geometries are shared: entering `right` through its end reversed it in the source too.
    ExpectPoint(right->GetStartPoint(), 4, 4);
    ExpectPoint(right->GetEndPoint(), 4, 0);
    // Three sides of length 4 and half a circle of radius 2.
    EXPECT_NEAR(loop.GetLength(), 12 + 2 * misc::kPi, 1e-9);
}

TEST(ContourReconstruction, OpenChainStartsAtTheFarEndOfTheBackwardPart)
{
    const Geometry a = MakeLine<double>(1, 0, 2, 0);
    const Geometry b = MakeLine<double>(2, 0, 3, 0);
    // The smallest x, at (0, 0), belongs to an end point and so does not start the chain. It
    // starts with a at (1, 0); cReversed is then found from a's start, goes into the backward part
    // and is turned round, so that the whole chain runs from x = 0 to x = 3.
    const Geometry cReversed = MakeLine<double>(1, 0, 0, 0);
    const std::vector<qn2dContour<double>> result =
        cadcam::ReconstructContours(MakeContour({a, b, cReversed}), 1e-9);
    ASSERT_EQ(result.size(), 1u);
    const qn2dContour<double>& chain = result[0];
    ASSERT_EQ(chain.size(), 3u);
    // Comparing pointers shows that the chain holds the same objects as the input, not copies.
    auto it = chain.begin();
    EXPECT_EQ((it++)->Get(), cReversed.Get());
    EXPECT_EQ((it++)->Get(), a.Get());
    EXPECT_EQ((it++)->Get(), b.Get());
    ExpectPoint(chain.GetStartPoint(), 0, 0);
    ExpectPoint(chain.GetEndPoint(), 3, 0);
    EXPECT_TRUE(chain.IsContinuous(0.0));
}

TEST(ContourReconstruction, GapsWithinTheToleranceAreBridgedOthersStartNewChains)
{
    // Two chains with small gaps, and one line touching nothing.
    const qn2dContour<double> loose = MakeContour(
        {MakeLine<double>(10, 0, 11, 0), MakeLine<double>(0, 0, 1, 0), MakeLine<double>(1.005, 0, 2, 0),
         MakeLine<double>(11.004, 0, 12, 1), MakeLine<double>(5, 5, 6, 6)});
    // The gaps are 0.005 and 0.004, both below the tolerance of 0.01. The line from (5, 5) has no
    // other end that near and makes a chain of its own.
    const std::vector<qn2dContour<double>> result = cadcam::ReconstructContours(loose, 0.01);
    ASSERT_EQ(result.size(), 3u);
    // Chains are started from the smallest x upwards.
    ExpectPoint(result[0].GetStartPoint(), 0, 0);
    EXPECT_EQ(result[0].size(), 2u);
    ExpectPoint(result[1].GetStartPoint(), 5, 5);
    EXPECT_EQ(result[1].size(), 1u);
    ExpectPoint(result[2].GetStartPoint(), 10, 0);
    EXPECT_EQ(result[2].size(), 2u);
    EXPECT_TRUE(cadcam::ReconstructContours(qn2dContour<double>(), 0.01).empty());
}

TEST(ContourReconstruction, NearestFreeEndPointWinsAndUsedGeometriesAreSkipped)
{
    cadcam::ContourReconstructor reconstructor;
    reconstructor.Init(MakeContour({MakeLine<double>(0, 0, 1, 0), MakeLine<double>(1.004, 0, 2, 0),
                                    MakeLine<double>(1.002, 0.001, 3, 3)}),
                       0.01);
    const auto& records = reconstructor.GetRecords();
    // Three lines give two records each, one for the start and one for the end.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end()));

    const std::uint64_t nearest = reconstructor.FindNearestFreeEndPoint(Pt(1, 0));
    ASSERT_NE(nearest, cadcam::ContourReconstructor::kNoRecord);
    EXPECT_EQ(records[nearest].geometryIndex, 0u); // its own end point, at distance 0
    EXPECT_TRUE(records[nearest].isEnd);

    qn2dContour<double> chain;
    // Taking the geometry marks it as used. Without this step the next lookup at (1, 0) would find
    // the same end point again at distance 0.
    reconstructor.TakeGeometry(chain, nearest);
    // Geometry 0 is used now; of the other two the one 0.002236 away beats the one 0.004 away.
    const std::uint64_t next = reconstructor.FindNearestFreeEndPoint(Pt(1, 0));
    ASSERT_NE(next, cadcam::ContourReconstructor::kNoRecord);
    EXPECT_EQ(records[next].geometryIndex, 2u);
    // With no free end point within the tolerance the lookup returns kNoRecord, which must not be
    // used as an index.
    EXPECT_EQ(reconstructor.FindNearestFreeEndPoint(Pt(7, 7)), cadcam::ContourReconstructor::kNoRecord);
}

// The chain loop as it was: both ends looked up again after every step.
qn2dContour<double> ChainAsBefore(cadcam::ContourReconstructor& r, std::uint64_t record, double tolerance)
{
    using Reconstructor = cadcam::ContourReconstructor;
    // Indexes the records directly, so k must be a real record; the calls below test for kNoRecord
    // first.
    const auto distance = [&r](std::uint64_t k, const Pt& p)
    {
        const cadcam::EndPointRecord& e = r.GetRecords()[k];
        return std::sqrt((e.x - p.x) * (e.x - p.x) + (e.y - p.y) * (e.y - p.y));
    };
    // The chain grows in two parts: forward from the end of the first geometry, and backward from
    // its start. Both are stored in the order of walking away from that geometry.
    qn2dContour<double> forward;
    r.TakeGeometry(forward, record);
    Pt forwardEnd = forward.GetGeometries().back()->GetEndPoint();
    qn2dContour<double> backward;
    Pt backwardEnd = forward.GetGeometries().front()->GetStartPoint();
    for (;;)
    {
        const std::uint64_t g = r.FindNearestFreeEndPoint(forwardEnd);
        const std::uint64_t h = r.FindNearestFreeEndPoint(backwardEnd);
        // A huge value stands for an end without a candidate, so that the comparison below picks
        // the other end.
        const double m = g == Reconstructor::kNoRecord ? 1e308 : distance(g, forwardEnd);
        const double o = h == Reconstructor::kNoRecord ? 1e308 : distance(h, backwardEnd);
        // The loop stops when neither end has a free neighbour. Each other round uses up one
        // geometry, so it must finish.
        if (std::min(m, o) == 1e308)
            break;
        // Backward wins only if it is nearer by more than 1e-12. On a tie, for example 0 against 0
        // when both ends meet a neighbour exactly, forward goes first; another rule would change
        // the order of the members.
        if (o < m - 1e-12)
        {
            r.TakeGeometry(backward, h);
            // The geometry was added so that it leads away from the joint, so its end point is the
            // new tip of the backward part.
            backwardEnd = backward.GetGeometries().back()->GetEndPoint();
        }
        else
        {
            r.TakeGeometry(forward, g);
            forwardEnd = forward.GetGeometries().back()->GetEndPoint();
        }
    }
    // Turns the order and the directions round, so that the part leads into the first geometry: a
    // walk from x = 2 over 1 to 0 becomes 0 over 1 to 2.
    if (!backward.empty())
        backward.Reverse();
    // A closed chain starts with the first geometry, so forward comes first. An open one starts at
    // the far end of the backward part.
    const bool closed = (forwardEnd - backwardEnd).GetLength() <= tolerance;
    qn2dContour<double> result;
    for (const Geometry& g : closed ? forward : backward)
        result.AddGeometry(g);
    for (const Geometry& g : closed ? backward : forward)
        result.AddGeometry(g);
    return result;
}

// Random soups of short lines between few grid points, their ends moved by
// less than the tolerance, many ends shared by three or more lines and many
// ties: every chain has the same members, ends and order as before.
TEST(ContourReconstruction, ChainsAgreeWithTheLoopThatLooksUpBothEndsEveryStep)
{
    std::mt19937 random(65);
    // There are 36 grid points and up to 80 line ends, so ends often share a corner.
    std::uniform_int_distribution<int> grid(0, 5);
    // Two ends at one corner may differ by up to 8e-4 on each axis, about 1.13e-3 in all, so some
    // pairs may lie just outside the tolerance of 1e-3.
    std::uniform_real_distribution<double> jitter(-4e-4, 4e-4);
    std::uniform_int_distribution<int> sizes(1, 40);
    const double tolerance = 1e-3;
    std::size_t chains = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        const int n = sizes(random);
        std::vector<std::pair<Pt, Pt>> ends;
        for (int k = 0; k < n; ++k)
        {
            // Every third trial keeps the exact corners, which gives many ties at distance 0.
            const bool exact = trial % 3 == 0;
            const auto corner = [&]
            {
                return Pt(grid(random) + (exact ? 0.0 : jitter(random)), grid(random) + (exact ? 0.0 : jitter(random)));
            };
            const Pt a = corner();
            Pt b = corner();
            // Different corners are at least about 1 apart, so a distance below 0.5 means that the
            // same corner was drawn twice. The end is then moved 1 to the right to avoid a line of
            // almost no length.
            if ((a - b).GetLength() < 0.5)
                b = Pt(a.x + 1.0, a.y);
            ends.emplace_back(a, b);
        }
        // Each call creates new geometries. The two reconstructors may reverse what they take, so
        // sharing one set would let one run disturb the other.
        const auto soup = [&ends]
        {
            qn2dContour<double> contour;
            for (const auto& e : ends)
                contour.AddGeometry(Geometry(new qn2dLine<double>(e.first, e.second)));
            return contour;
        };
        const qn2dContour<double> liveSoup = soup();
        const qn2dContour<double> oldSoup = soup();
        cadcam::ContourReconstructor live;
        live.Init(liveSoup, tolerance);
        cadcam::ContourReconstructor old;
        old.Init(oldSoup, tolerance);
        ASSERT_EQ(live.GetRecords().size(), old.GetRecords().size());
        std::vector<bool> used(ends.size(), false);
        for (std::uint64_t k = 0; k < old.GetRecords().size(); ++k)
        {
            const cadcam::EndPointRecord& start = old.GetRecords()[k];
            // A chain starts at the start point of an unused geometry, so end records and the
            // members of earlier chains are passed over.
            if (used[start.geometryIndex] || start.isEnd)
                continue;
            // The same k serves both reconstructors, because their records come from equal soups.
            const qn2dContour<double> expected = ChainAsBefore(old, k, tolerance);
            const qn2dContour<double> actual = live.BuildChain(k);
            ++chains;
            ASSERT_EQ(actual.size(), expected.size()) << "trial " << trial;
            auto e = expected.begin();
            for (const Geometry& g : actual)
            {
                // The members are different objects, so their ends are compared instead of their
                // pointers. Exact equality holds because reversing a line swaps its ends without
                // computing new ones.
                EXPECT_EQ(g->GetStartPoint(), (*e)->GetStartPoint()) << "trial " << trial;
                EXPECT_EQ(g->GetEndPoint(), (*e)->GetEndPoint()) << "trial " << trial;
                ++e;
            }
            // Finds each member's index in the soup by its pointer and marks it, so that the outer
            // loop does not start another chain with it.
            for (const Geometry& g : expected)
                for (std::size_t i = 0; i < ends.size(); ++i)
                    if (g.Get() == std::next(oldSoup.begin(), static_cast<std::ptrdiff_t>(i))->Get())
                        used[i] = true;
        }
    }
    // Guards against a test that compares hardly anything: 300 trials must yield more than 1000
    // chains.
    EXPECT_GT(chains, 1000u);
}

TEST(ContourReconstruction, RebuildLineAndArcWithNewEnds)
{
    // The visitor gets the new start and end first, is then accepted by the old geometry, and
    // holds the rebuilt one for GetResult.
    cadcam::ReconstructWithStartPoints<double> lineRebuild(Pt(0, 0.1), Pt(2, 0.1));
    MakeLine<double>(0, 0, 2, 0)->AcceptVisitor(lineRebuild);
    ExpectPoint(lineRebuild.GetResult()->GetStartPoint(), 0, 0.1, 0);
    ExpectPoint(lineRebuild.GetResult()->GetEndPoint(), 2, 0.1, 0);

    // The upper half circle of radius 1, rebuilt through its old middle (0, 1).
    cadcam::ReconstructWithStartPoints<double> arcRebuild(Pt(1.01, 0), Pt(-0.99, 0));
    MakeArc<double>(0, 0, 1, 0, 180)->AcceptVisitor(arcRebuild);
    const auto* arc = dynamic_cast<const qn2dArc<double>*>(arcRebuild.GetResult().Get());
    ASSERT_NE(arc, nullptr);
    ExpectPoint(arc->GetStartPoint(), 1.01, 0, 1e-9);
    ExpectPoint(arc->GetEndPoint(), -0.99, 0, 1e-9);
    // A positive sweep shows that the direction is kept. The centre checked next has x = (1.01 -
    // 0.99) / 2 = 0.01, and equal distances to (1.01, 0) and (0, 1) give 1 + y * y = 0.0001 + (1 -
    // y) * (1 - y), so y = 0.00005.
    EXPECT_GT(arc->GetSweepAngle(), 0.0);
    // The circle through (1.01, 0), (0, 1), (-0.99, 0).
    ExpectPoint(arc->GetCenter(), 0.01, 0.00005, 1e-9);

    // A flat arc (chord equal to its length) becomes a line.
    cadcam::ReconstructWithStartPoints<double> flatRebuild(Pt(5, 0), Pt(6, 0));
    // The sweep of 1e-5 degrees gives a length of about 1.7e-7, and the chord is shorter by only
    // about 2e-22.
    MakeArc<double>(0, 0, 1, 10, 1e-5)->AcceptVisitor(flatRebuild);
    EXPECT_NE(dynamic_cast<const qn2dLine<double>*>(flatRebuild.GetResult().Get()), nullptr);
}

TEST(ContourReconstruction, RebuildArcWithEqualEndsGivesTheFullCircleThroughTheOldMiddle)
{
    cadcam::ReconstructWithStartPoints<double> rebuild(Pt(3, 0), Pt(3, 0));
    // Quarter arc from (1, 0) to (0, 1): middle at 45 degrees.
    MakeArc<double>(0, 0, 1, 0, 90)->AcceptVisitor(rebuild);
    const auto* circle = dynamic_cast<const qn2dArc<double>*>(rebuild.GetResult().Get());
    ASSERT_NE(circle, nullptr);
    const Pt middle(std::sqrt(0.5), std::sqrt(0.5));
    // Equal ends leave just two distinct points, and these become the ends of a diameter. From
    // (0.7071, 0.7071) and (3, 0) the centre is about (1.8536, 0.3536) and the radius about 1.2.
    const Pt centre = (middle + Pt(3, 0)) * 0.5;
    ExpectPoint(circle->GetCenter(), centre.x, centre.y);
    EXPECT_NEAR(circle->GetRadius(), (centre - Pt(3, 0)).GetLength(), 1e-12);
    EXPECT_EQ(circle->GetSweepAngle(), 360.0);
    EXPECT_EQ(circle->GetStartPoint(), Pt(3, 0));
    EXPECT_EQ(circle->GetEndPoint(), Pt(3, 0));
}

TEST(ContourReconstruction, RebuildRefusesOtherKinds)
{
    cadcam::ReconstructWithStartPoints<double> rebuild(Pt(0, 0), Pt(1, 0));
    const cadcam::qn2dPoint<double> point(Pt(0, 0));
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Pt(0, 0));
    polyLine.AddPoint(Pt(1, 0));
    const qn2dContour<double> contour = MakeContour({MakeLine<double>(0, 0, 1, 0)});
    // Only lines and arcs can be rebuilt. A contour is refused as a whole, even though its single
    // member is a line.
    ExpectNotImplemented([&] { point.AcceptVisitor(rebuild); });
    ExpectNotImplemented([&] { polyLine.AcceptVisitor(rebuild); });
    ExpectNotImplemented([&] { contour.AcceptVisitor(rebuild); });
}

TEST(ContourJoints, ClosedTriangleJointsMoveToTheGapMidpoints)
{
    const qn2dContour<double> triangle = MakeContour(
        {MakeLine<double>(0, 0, 1, 0), MakeLine<double>(1, 0.001, 1, 1), MakeLine<double>(1.001, 1, 0, 0)});
    const qn2dContour<double> result = cadcam::ReconnectContourJoints(triangle, 0.01);
    ASSERT_EQ(result.size(), 3u);
    std::vector<Geometry> members(result.begin(), result.end());
    ExpectPoint(members[0]->GetStartPoint(), 0, 0);
    // The gap from (1, 0) to (1, 0.001) closes at its middle, (1, 0.0005), and the next line's
    // start moves to the same point.
    ExpectPoint(members[0]->GetEndPoint(), 1, 0.0005);
    ExpectPoint(members[1]->GetStartPoint(), 1, 0.0005);
    ExpectPoint(members[1]->GetEndPoint(), 1.0005, 1);
    ExpectPoint(members[2]->GetStartPoint(), 1.0005, 1);
    // The joint between the last and the first line already meets at (0, 0), so it stays there.
    ExpectPoint(members[2]->GetEndPoint(), 0, 0);
    EXPECT_TRUE(result.IsClosed());
}

TEST(ContourJoints, OpenContourKeepsItsOuterEnds)
{
    const qn2dContour<double> open =
        MakeContour({MakeLine<double>(0, 0, 1, 0), MakeLine<double>(1, 0.001, 1, 1),
                     MakeLine<double>(1.001, 1, 0.5, 0.5)});
    // The last end is about 0.7 away from the first start, far beyond the tolerance, so these two
    // ends are not a joint and stay where they are.
    const qn2dContour<double> result = cadcam::ReconnectContourJoints(open, 0.01);
    ASSERT_EQ(result.size(), 3u);
    ExpectPoint(result.GetStartPoint(), 0, 0);
    ExpectPoint(result.GetEndPoint(), 0.5, 0.5);
    EXPECT_TRUE(result.IsContinuous(1e-15));
    EXPECT_TRUE(cadcam::ReconnectContourJoints(qn2dContour<double>(), 0.01).empty());
}

TEST(ContourJoints, SingleFullCircleKeepsItsCircle)
{
    // The circle ends where it starts, so its one joint is with itself. A circle on the diameter
    // from its start (1, 0) to its middle (-1, 0) is the same circle again, which the checks below
    // expect.
    const qn2dContour<double> circle = MakeContour({MakeArc<double>(0, 0, 1, 0, 360)});
    const qn2dContour<double> result = cadcam::ReconnectContourJoints(circle, 0.01);
    ASSERT_EQ(result.size(), 1u);
    const auto* arc = dynamic_cast<const qn2dArc<double>*>(result.begin()->Get());
    ASSERT_NE(arc, nullptr);
    ExpectPoint(arc->GetCenter(), 0, 0, 1e-12);
    EXPECT_NEAR(arc->GetRadius(), 1.0, 1e-12);
    EXPECT_EQ(arc->GetSweepAngle(), 360.0);
}

TEST(ContourJoints, SnapAndFilterDropsContoursNotLongerThanTheTolerance)
{
    const std::vector<qn2dContour<double>> contours = {
        MakeContour({MakeLine<double>(0, 0, 0.01, 0)}),
        MakeContour({MakeLine<double>(0, 0, 1, 0), MakeLine<double>(1, 0.001, 1, 1)}),
        MakeContour({MakeLine<double>(2, 2, 2, 2)})};
    // The lengths are 0.01, about 2 and 0. The first equals the tolerance and is dropped, so a
    // contour must be longer than it to stay. The kept one has its gap of 0.001 closed exactly.
    const std::vector<qn2dContour<double>> kept = cadcam::SnapAndFilterContours(contours, 0.01);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].size(), 2u);
    EXPECT_TRUE(kept[0].IsContinuous(0.0));

    // Reconstruction and closing in one step: a loop with tiny gaps comes back exactly closed.
    const qn2dContour<double> loose =
        MakeContour({MakeLine<double>(1, 0.001, 1, 1), MakeLine<double>(0, 0, 1, 0),
                     MakeLine<double>(1.001, 1, 0, 0.0005)});
    const std::vector<qn2dContour<double>> closed = cadcam::ReconstructAndCloseContours(loose, 0.01);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(closed[0].IsClosed());
}

TEST(ContourJoints, PolygonizeLargePartsReversesThePartOrder)
{
    const qn2dContour<double> twoParts =
        MakeContour({MakeLine<double>(0, 0, 1, 0), MakeLine<double>(1, 0, 1, 1),
                     MakeLine<double>(10, 0, 11, 0), MakeLine<double>(11, 0, 11, 1)});
    qn2dContour<double> output;
    // The two parts lie about 9 apart, so they cannot be joined. Both are larger than the limit of
    // 0.001 and are counted.
    EXPECT_EQ(cadcam::PolygonizeLargeParts(twoParts, output, 0.01, 0.001), 2u);
    std::vector<Geometry> polyLines(output.begin(), output.end());
    ExpectPoint(polyLines[0]->GetStartPoint(), 10, 0);
    ExpectPoint(polyLines[1]->GetStartPoint(), 0, 0);
    // Two separate parts cannot become one polyline, so this call throws instead of returning one
    // of them.
    ExpectCadcamCode([&] { cadcam::ConnectContoursToPolyLine(twoParts, 0.01, 0.001); },
                     cadcam::kCouldNotConnectPassedContours);
}

TEST(ContourJoints, ConnectContoursToPolyLineGivesTheOneClosedPolyLine)
{
    const qn2dContour<double> square =
        MakeContour({MakeLine<double>(1, 0, 1, 1.0001), MakeLine<double>(0, 0, 1, 0),
                     MakeLine<double>(0, 1, 0, 0), MakeLine<double>(1, 1, 0, 1)});
    // The sides come in mixed order, and the right one overshoots its corner by 0.0001, which the
    // tolerance of 0.01 bridges.
    const Geometry result = cadcam::ConnectContoursToPolyLine(square, 0.01, 0.001);
    const auto* polyLine = dynamic_cast<const cadcam::qn2dPolyLine<double>*>(result.Get());
    ASSERT_NE(polyLine, nullptr);
    // A closed polyline repeats its first point at the end, so four corners give five points.
    EXPECT_EQ(polyLine->size(), 5u);
    EXPECT_TRUE(polyLine->IsClosed());
    // The sign of the area depends on the direction of the chain, which is not what this test
    // checks.
    EXPECT_NEAR(std::fabs(polyLine->GetSignedArea()), 1.0, 1e-3);
}

TEST(ContourJoints, PartWhoseDiagonalIsExactlyTheLimitIsNotPolygonised)
{
    const double b = 0.5;
    // The diagonal of a horizontal line is its length, so the first line lies exactly on the limit
    // and is left out, while one twice as long is counted. The limit includes a margin of 1e-12
    // above b.
    const double limit = b + 1e-12;
    qn2dContour<double> output;
    EXPECT_EQ(cadcam::PolygonizeLargeParts(MakeContour({MakeLine<double>(0, 0, limit, 0)}), output, 0.01, b),
              0u);
    EXPECT_EQ(
        cadcam::PolygonizeLargeParts(MakeContour({MakeLine<double>(0, 0, 2 * limit, 0)}), output, 0.01, b),
        1u);
}
} // namespace
} // namespace contour_reconstruction_tests

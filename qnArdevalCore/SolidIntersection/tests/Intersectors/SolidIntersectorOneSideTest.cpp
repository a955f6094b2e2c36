// The one-sided intersector: the nail-set adapter's writes and reports, the
// choice between stepping and sweeping, the scan range, and whole move
// sequences with a ball sweeper checked against the lower-envelope oracle,
// for a vertical axis and for moves that turn the axis.
#include "DebugMessageCapture.h"
#include "NailCallbackRecorder.h"
#include "ProfileContours.h"
#include "SweeperDoubles.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace solid_intersector_one_side_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

namespace
{
const P3 kUp(0, 0, 1);
using sitest::Tilted;

// Sends one linear move through the intersector and returns its result. The trace takes position
// and axis in pairs, start before end; with the default axes the tool stands upright. The request
// is the caller's, so values set there, such as cut or stampStep, apply to this move.
qnvSolidIntersectResult Cut(qnvSolidIntersectorInterface& intersector, const P3& a, const P3& b,
                            const qnvIntersectionRequest& request, int move, const P3& axisA = kUp,
                            const P3& axisB = kUp)
{
    qnvSolidIntersectResult result;
    MoveStampInfo stamp;
    stamp.move = move;
    intersector.Intersect(result, qnvRevolvedLinearToolTrace(a, axisA, b, axisB), stamp, request);
    return result;
}

// The sweeper is built with a reference to the intersector, so the intersector has to exist first;
// it is then given ownership of the sweeper. The stock is cut in place and must outlive the
// returned object.
std::unique_ptr<qnvSolidIntersectorOneSide> BallIntersector(qnvFieldWorkpiece& stock, float radius)
{
    auto intersector =
        std::make_unique<qnvSolidIntersectorOneSide>(stock, sitest::OptionsFor(FieldInterleaving()));
    intersector->AddSweeper(std::make_unique<sitest::BallSweeper>(*intersector, radius));
    return intersector;
}

P3 ToP3(const sioracle::Point3d& p)
{
    return P3(float(p.x), float(p.y), float(p.z));
}
} // namespace

// SetHeight answers with a place for the normal when the nail stands above the new height, and
// with null otherwise. The nail starts at 10, so 10 and 11 are refused and 7 is accepted.
TEST(SolidIntersectorOneSide, AdapterLowersStrictlyAndReportsBeforeWriting)
{
    auto stock = sitest::SmallStock();
    qnvSolidIntersectorOneSide intersector(*stock, sitest::OptionsFor(FieldInterleaving()));
    qnvTFieldWorkpiece_NailSetAdapter& adapter = *intersector.GetScanner().nailSetter;
    sitest::NailCallbackRecorder recorder;
    adapter.caller = qnvNailCallbackCaller(&recorder);
    adapter.stamp.move = 6;
    adapter.stamp.code = 2;

    EXPECT_EQ(adapter.SetHeight(3, 4, 10.0f), nullptr); // equal to the top
    EXPECT_EQ(adapter.SetHeight(3, 4, 11.0f), nullptr);
    EXPECT_FALSE(adapter.changed);
    EXPECT_EQ(adapter.nailsVisited, 2);
    EXPECT_EQ(adapter.nailsLowered, 0);

    float* normal = adapter.SetHeight(3, 4, 7.0f);
    ASSERT_NE(normal, nullptr);
    qnvTFieldWorkpiece_NailSetAdapter::WriteNormal(normal, 0.5f, -0.25f, 0.0f);
    const qnvSurfaceElement& e = stock->GetNail(3, 4);
    EXPECT_EQ(e.height, 7.0f);
    EXPECT_EQ(e.vertexData.deviation, -1);
    EXPECT_EQ(sitest::MoveOf(e), 6);
    // The z component passed in was 0 and is stored as 1e-5, while y is kept as given.
    EXPECT_EQ(e.vertexData.normal[2], 1e-5f);
    EXPECT_EQ(e.vertexData.normal[1], -0.25f);
    // One report after three calls: the refused ones are silent. It covers the removed piece from
    // 7 up to the old top at 10, so the old height is needed before it is overwritten.
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].first.kind, 1);
    EXPECT_EQ(recorder.reports[0].first.from, 7.0f);
    EXPECT_EQ(recorder.reports[0].first.to, 10.0f);
    EXPECT_EQ(recorder.reports[0].nailB, 4);
    EXPECT_TRUE(adapter.changed);

    // With cut off the nail keeps its 10, yet the call still returns a place for the normal,
    // reports kind 4 and raises nailsLowered to 2.
    adapter.cut = false;
    ASSERT_NE(adapter.SetHeight(5, 5, 2.0f), nullptr);
    EXPECT_EQ(stock->GetNail(5, 5).height, 10.0f);
    EXPECT_EQ(recorder.reports.back().first.kind, 4);
    EXPECT_EQ(adapter.nailsLowered, 2);
}

// Row j of an intersector with interleaving (3, 2) is field row 3 * j + 2: row 2 becomes 3 * 2 + 2
// = 8, for the write and for the report alike.
TEST(SolidIntersectorOneSide, InterleavedRowsMapToFieldRows)
{
    auto stock = sitest::SmallStock(3);
    qnvSolidIntersectorOneSide intersector(*stock, sitest::OptionsFor(FieldInterleaving(3, 2)));
    sitest::NailCallbackRecorder recorder;
    qnvTFieldWorkpiece_NailSetAdapter& adapter = *intersector.GetScanner().nailSetter;
    adapter.caller = qnvNailCallbackCaller(&recorder);
    ASSERT_NE(adapter.SetHeight(1, 2, 3.0f), nullptr);
    EXPECT_EQ(stock->GetNail(1, 8).height, 3.0f);
    EXPECT_EQ(recorder.reports[0].nailB, 8);
    EXPECT_EQ(intersector.GetFieldGeometry().yScaling.divisionScaling.count, 7);
}

// The start axis is (0, 0, 1) and the end axis has the change as its x: 2e-6 lies above the limit
// of 1e-6 and is stepped, 5e-7 lies below it and is swept. The third row has no change at all and
// is stepped because of the setting.
TEST(SolidIntersectorOneSide, OrientationChangesBeyondAMillionthAreStepped)
{
    struct Case
    {
        float change;
        bool always;
        bool stepped;
    } cases[] = {{2e-6f, false, true}, {5e-7f, false, false}, {0.0f, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        sitest::DebugMessageCapture settings(false, c.always ? "AlwaysUseSolidStamping=1\n" : "");
        auto stock = sitest::MakeTableStock();
        auto intersector = BallIntersector(*stock, 2.0f);
        const qnvIntersectionRequest request(intersector->GetOptions());
        const qnvSolidIntersectResult r =
            Cut(*intersector, P3(5, 5, 9), P3(8, 5, 9), request, 0, kUp, P3(c.change, 0.0f, 1.0f));
        EXPECT_EQ(r.orientationStepped, c.stepped);
        EXPECT_TRUE(r.runOpen);
        EXPECT_TRUE(r.nailsChanged);
        EXPECT_EQ(intersector->GetStampInterpolator().GetMoveCount(), c.stepped ? 1u : 0u);
    }
}

// A plunge has the same x and y at both ends, so its footprint is the disc of radius 1 around (10,
// 10).
TEST(SolidIntersectorOneSide, VerticalPlungeScansTheWidenedFootprint)
{
    auto stock = sitest::MakeTableStock();
    auto intersector = BallIntersector(*stock, 1.0f);
    Cut(*intersector, P3(10, 10, 12), P3(10, 10, 8), qnvIntersectionRequest(intersector->GetOptions()), 0);
    const auto& sc = intersector->GetScanner();
    // [9, 11] widened by 2e-5 on either side: nails 90 .. 110.
    EXPECT_EQ(sc.xRange.begin, 89);
    // Nails stand 0.1 apart: 9 - 2e-5 lies at index 89.9998 and 11 + 2e-5 at 110.0002, and the
    // bounds are the whole numbers just outside, 89 and 111.
    EXPECT_EQ(sc.xRange.end, 111);
    EXPECT_EQ(sc.yRange.begin, 89);
    EXPECT_EQ(sc.yRange.end, 111);
}

// Every table sequence with a vertical ball against the oracle; report-only
// sequences leave the field as it was and report kind 4 exactly where the
// cutting run lowers.
TEST(SolidIntersectorOneSide, BallSequencesMatchTheEnvelopeOracle)
{
    const float radius = 2.0f;
    const sioracle::EnvelopeTool tool = sitest::ToolFor(sioracle::ToolShape::Ball, 2.0f * radius);
    for (const sioracle::MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
    {
        SCOPED_TRACE(sequence.name);
        auto stock = sitest::MakeTableStock();
        auto intersector = BallIntersector(*stock, radius);
        sitest::NailCallbackRecorder recorder;
        int move = 0;
        for (const sioracle::OracleMove& m : sequence.moves)
        {
            qnvIntersectionRequest request(intersector->GetOptions());
            request.cut = m.cut;
            request.caller = qnvNailCallbackCaller(&recorder);
            Cut(*intersector, ToP3(m.start), ToP3(m.end), request, move++);
        }
        bool changed = false;
        // Finish comes before the heights are read, since a run can still be open after the last
        // move.
        intersector->Finish(changed);
        // Moves that just report must leave no trace, so they are left out of the footprint that
        // decides which nails have to be untouched.
        std::vector<sioracle::OracleMove> cutting;
        for (const sioracle::OracleMove& m : sequence.moves)
            if (m.cut)
                cutting.push_back(m);
        int wrong = 0;
        for (int j = 0; j < sitest::kTableNails; ++j)
        {
            for (int i = 0; i < sitest::kTableNails; ++i)
            {
                const double x = sitest::NailX(i), y = sitest::NailX(j);
                // On the rim the sphere's side is vertical: float positions
                // decide whether the nail is met at all.
                const double footprint = sioracle::FootprintDistance(cutting, x, y);
                // With radius 2 this skips nails within 2e-4 of the rim.
                if (std::fabs(footprint - radius) <= 1e-4 * radius)
                    continue;
                // Outside the footprint nothing may change, so the comparison is exact and has no
                // tolerance.
                if (footprint > radius)
                {
                    wrong += double(stock->GetNailHeight(i, j)) != sitest::Original(i, j);
                    continue;
                }
                // An envelope above the stock's top removes nothing, so the expected height is the
                // lower of the two: a top of 10 under an envelope of 10.5 stays at 10.
                const double expected =
                    std::min(sitest::Original(i, j), sioracle::SequenceEnvelope(tool, sequence.moves, x, y));
                // Steep sides turn the float rounding of positions into height.
                if (std::fabs(double(stock->GetNailHeight(i, j)) - expected) > 5e-4)
                {
                    // Counts the miss in any case but prints two at most, so a broken sweep
                    // doesn't flood the output.
                    if (++wrong < 3)
                        ADD_FAILURE()
                            << i << " " << j << " got " << stock->GetNailHeight(i, j) << " expected "
                            << expected << " top " << sitest::Original(i, j) << " in " << sequence.name;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        for (const sitest::NailReport& r : recorder.reports)
            EXPECT_TRUE(r.first.kind == 1 || r.first.kind == 4);
    }
}

// With the ball double and with the ball-end profile's solid sweepers.
TEST(SolidIntersectorOneSide, ReportOnlyReportsWhereACutLowers)
{
    using Maker = std::function<std::unique_ptr<qnvSolidIntersectorOneSide>(qnvFieldWorkpiece&)>;
    const Maker makers[] = {[](qnvFieldWorkpiece& s) { return BallIntersector(s, 1.5f); },
                            [](qnvFieldWorkpiece& s)
                            { return sitest::FromProfile(s, sitest::BallEndProfile(1.5, 8)); }};
    const P3 a(4, 6, 8.5f), b(12, 9, 9.5f);
    for (const Maker& make : makers)
    {
        // The cutting and the reporting run have their own stocks with the same original heights,
        // so the cut can't lower what the report is measured against.
        auto cutStock = sitest::MakeTableStock();
        auto cutter = make(*cutStock);
        sitest::NailCallbackRecorder cutReports;
        qnvIntersectionRequest cutRequest(cutter->GetOptions());
        cutRequest.caller = qnvNailCallbackCaller(&cutReports);
        Cut(*cutter, a, b, cutRequest, 0);
        bool changed = false;
        cutter->Finish(changed);

        auto stock = sitest::MakeTableStock();
        auto reporter = make(*stock);
        sitest::NailCallbackRecorder reports;
        qnvIntersectionRequest request(reporter->GetOptions());
        request.cut = false;
        request.caller = qnvNailCallbackCaller(&reports);
        const qnvSolidIntersectResult r = Cut(*reporter, a, b, request, 0);
        // nailsChanged is set though the field stays as it was: here it tells that nails would be
        // lowered. No run is left open, and no Finish is called before the checks.
        EXPECT_TRUE(r.nailsChanged);
        EXPECT_FALSE(r.runOpen);
        for (int j = 0; j < sitest::kTableNails; ++j)
            for (int i = 0; i < sitest::kTableNails; ++i)
                ASSERT_EQ(double(stock->GetNailHeight(i, j)), sitest::Original(i, j));

        // The same nails, with kind 4.
        std::set<std::pair<int, int>> lowered, reported;
        // Sets, because a nail can be reported more than once and in another order; what has to
        // agree is which nails are met.
        for (const auto& rep : cutReports.reports)
            lowered.insert({rep.nailA, rep.nailB});
        for (const auto& rep : reports.reports)
        {
            EXPECT_EQ(rep.first.kind, 4);
            EXPECT_EQ(rep.second.kind, 4);
            reported.insert({rep.nailA, rep.nailB});
        }
        // Two empty sets would also be equal, so at least one cut nail is required.
        EXPECT_FALSE(lowered.empty());
        EXPECT_EQ(lowered, reported);
    }
}

// Three interleaved intersectors, each cutting every move on its rows, give
// the field of one (row coordinates round differently on interleaved axes).
TEST(SolidIntersectorOneSide, ThreeInterleavingsGiveTheFieldOfOne)
{
    const sitest::Contour profile = sitest::BallEndProfile(2.0, 8);
    const std::vector<std::pair<P3, P3>> moves = {
        {P3(4, 5, 8.5f), P3(9, 9, 9.5f)}, {P3(9, 9, 9.5f), P3(15, 6, 8)}, {P3(15, 6, 8), P3(15, 14, 8.5f)}};
    auto one = sitest::MakeTableStock();
    auto three = sitest::MakeTableStock(3);
    {
        auto intersector = sitest::FromProfile(*one, profile);
        int move = 0;
        for (const auto& m : moves)
            Cut(*intersector, m.first, m.second, qnvIntersectionRequest(intersector->GetOptions()), move++);
        bool changed = false;
        intersector->Finish(changed);
    }
    // Pass k covers field rows k, k + 3, k + 6 and so on with all moves in order, and is finished
    // before the next begins. The three passes share no row, so together they cover the field
    // once.
    for (int k = 0; k < 3; ++k)
    {
        auto intersector = sitest::FromProfile(*three, profile, FieldInterleaving(3, k));
        int move = 0;
        for (const auto& m : moves)
            Cut(*intersector, m.first, m.second, qnvIntersectionRequest(intersector->GetOptions()), move++);
        bool changed = false;
        intersector->Finish(changed);
    }
    int lowered = 0;
    for (int j = 0; j < sitest::kTableNails; ++j)
    {
        for (int i = 0; i < sitest::kTableNails; ++i)
        {
            ASSERT_NEAR(one->GetNailHeight(i, j), three->GetNailHeight(i, j), 1e-4f) << i << " " << j;
            lowered += one->GetNailHeight(i, j) < sitest::Original(i, j);
        }
    }
    // Two uncut fields would also pass the loop above, so enough nails must have been lowered.
    EXPECT_GT(lowered, 1000);
}

// The axis turns by 30 degrees along moves in x and y; the ball's centre
// runs along p(t) + o(t) R. Stamps with a fixed orientation per step leave
// the field within R times the step angle of the continuous envelope.
TEST(SolidIntersectorOneSide, TurningAxisFollowsTheInterpolatedCentres)
{
    const float radius = 2.0f;
    struct Move
    {
        // Axes are given as unit vectors, the last one as sine and cosine of 0.4 rad in y and z.
        // The second move starts with the position and axis at which the first ended.
        P3 a, b, axisA, axisB;
    } moves[] = {
        {P3(4, 8, 9), P3(14, 8, 9), kUp, Tilted(30)},
        {P3(14, 8, 9), P3(14, 14, 8.5f), Tilted(30), P3(0, std::sin(0.4f), std::cos(0.4f))},
    };
    const float stepDegrees = 2.0f;
    auto stock = sitest::MakeTableStock();
    auto intersector = BallIntersector(*stock, radius);
    qnvIntersectionRequest request(intersector->GetOptions());
    request.stampStep = stepDegrees;
    int move = 0;
    for (const Move& m : moves)
    {
        const qnvSolidIntersectResult r = Cut(*intersector, m.a, m.b, request, move++, m.axisA, m.axisB);
        EXPECT_TRUE(r.orientationStepped);
    }
    bool changed = false;
    intersector->Finish(changed);

    std::vector<sioracle::TurningMove> turning;
    for (const Move& m : moves)
        turning.push_back({{m.a.x, m.a.y, m.a.z},
                           {m.b.x, m.b.y, m.b.z},
                           {m.axisA.x, m.axisA.y, m.axisA.z},
                           {m.axisB.x, m.axisB.y, m.axisB.z}});
    const sioracle::TurningSphereOracle oracle(turning, radius);
    // Radius 2 times 2 degrees in radians is 0.0698, and 1e-4 is added on top, which gives about
    // 0.0699.
    const double delta = double(radius) * stepDegrees * 3.14159265 / 180.0 + 1e-4;
    int lowered = 0;
    const int wrong = sitest::OffTheTurningSphere(*stock, oracle, delta, 10, 180, 40, 180, sitest::Original,
                                                  sitest::NailX, lowered);
    EXPECT_GT(lowered, 1000);
    EXPECT_EQ(wrong, 0);
}

// Straight moves stamped in frames cut what one sweep cuts.
TEST(SolidIntersectorOneSide, StampingAStraightMoveCutsWhatTheSweepCuts)
{
    auto swept = sitest::MakeTableStock();
    auto stamped = sitest::MakeTableStock();
    {
        auto intersector = BallIntersector(*swept, 1.5f);
        Cut(*intersector, P3(3, 3, 9), P3(15, 11, 8), qnvIntersectionRequest(intersector->GetOptions()), 0);
        bool changed = false;
        intersector->Finish(changed);
    }
    {
        // Lives in this block alone, so the sweep above runs without the setting; it stands before
        // the intersector is built and lasts until the stamping is finished.
        sitest::DebugMessageCapture settings(false, "AlwaysUseSolidStamping=1\n");
        auto intersector = BallIntersector(*stamped, 1.5f);
        Cut(*intersector, P3(3, 3, 9), P3(15, 11, 8), qnvIntersectionRequest(intersector->GetOptions()), 0);
        bool changed = false;
        intersector->Finish(changed);
    }
    for (int j = 0; j < sitest::kTableNails; ++j)
        for (int i = 0; i < sitest::kTableNails; ++i)
            ASSERT_NEAR(swept->GetNailHeight(i, j), stamped->GetNailHeight(i, j), 1e-4f) << i << " " << j;
}

TEST(SolidIntersectorOneSide, DestructorLogsItsNailCounts)
{
    sitest::DebugMessageCapture capture(true, "PrintSolidNailCuts=1\n");
    {
        // Declared first and so destroyed last: the intersector refers to the stock and logs in
        // its destructor at the end of this block.
        auto stock = sitest::MakeTableStock();
        auto intersector = BallIntersector(*stock, 1.0f);
        Cut(*intersector, P3(5, 5, 9), P3(6, 5, 9), qnvIntersectionRequest(intersector->GetOptions()), 0);
    }
    // The block has ended and the destructor has run, while capture, declared outside it, is still
    // there to be read.
    bool found = false;
    for (const std::string& line : capture.Lines())
        found = found || line.find("Subtracts from one-side-intersector ") != std::string::npos;
    EXPECT_TRUE(found);
}

// Finish reports the stamping statistics once per batch of moves.
TEST(SolidIntersectorOneSide, FinishLogsStampingStatisticsOnlyAfterMoves)
{
    sitest::DebugMessageCapture capture(true, "PrintSolidStampingStats=1\n");
    auto stock = sitest::MakeTableStock();
    auto intersector = BallIntersector(*stock, 1.0f);
    qnvIntersectionRequest request(intersector->GetOptions());
    // A turn of 20 degrees in steps of 5 makes the move a stepped one, so there are stamping
    // statistics to print.
    request.stampStep = 5.0f;
    Cut(*intersector, P3(5, 5, 9), P3(8, 5, 9), request, 0, kUp, Tilted(20));
    // Reads the captured lines anew on each call, so it counts over both Finish calls: 1 after the
    // first and still 1 after the second, which had no new moves to report.
    const auto count = [&]
    {
        int n = 0;
        for (const std::string& line : capture.Lines())
            n += line.find("Stamping-Steps ---  Total: ") != std::string::npos;
        return n;
    };
    bool changed = false;
    intersector->Finish(changed);
    EXPECT_EQ(count(), 1);
    intersector->Finish(changed);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(changed);
}
} // namespace solid_intersector_one_side_test

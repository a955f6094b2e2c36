// The two-sided intersector on a list surface: deferred runs against the
// same moves applied at once, and every nail against a plain interval-set
// model that subtracts, move by move, the swept interval the solid oracle
// finds on the nail.
#include "DebugMessageCapture.h"
#include "NailCallbackRecorder.h"
#include "Oracles/SweptSolidOracle.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <misc/qnException.h>
#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace two_sided_intersector_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::Solid;
using P3 = cadcam::qnTPoint3d<float>;
using P2 = cadcam::qnTPoint2d<double>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Intervals = std::vector<std::pair<double, double>>;

constexpr int kNails = 48;
constexpr float kSpacing = 0.5f;
constexpr float kOrigin = -12.0f;
constexpr float kRadius = 3.0f;
constexpr float kHeight = 4.0f;

// Nail 10 stands at -12 + 10 * 0.5 = -7, and the last one, 47, at 11.5.
double NailCoordinate(int k)
{
    return double(kOrigin) + double(k) * double(kSpacing);
}

// A surface of 48 x 48 nails along z, each full from 0 to 10.
struct Stock
{
    Stock() : surface(qnvCoordinateSelector(2u))
    {
        const Scaling axis(kNails, kSpacing, kSpacing * float(kNails - 1), kOrigin);
        surface.Initialize(axis, axis, 0.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
    }
    Intervals Nail(int i, int j) const
    {
        // A nail lists its heights in pairs, bottom then top of each solid piece, so a full nail
        // reads as [0, 10].
        const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
        Intervals out;
        // Comparing k + 1 with the size lets an empty list pass without an unsigned subtraction
        // wrapping round.
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            out.emplace_back(nail[k].height, nail[k + 1].height);
        return out;
    }
    qnvListSurface surface;
};

// Three lines run from the axis along the bottom, up the wall and back to the axis at the top. The
// axis itself is not drawn, so the contour stays open.
cadcam::qn2dContour<double> FlatEndProfile()
{
    cadcam::qn2dContour<double> c;
    const P2 points[] = {P2(0, 0), P2(kRadius, 0), P2(kRadius, kHeight), P2(0, kHeight)};
    for (int k = 0; k < 3; ++k)
        c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
            new cadcam::qn2dLine<double>(points[k], points[k + 1])));
    return c;
}

// Stock and pool are passed by reference and have to outlive the intersector, so callers declare
// them first.
std::unique_ptr<qnvSolidIntersectorTwoSides> MakeIntersector(Stock& stock, SI::qnvIntermediateFieldPool& pool,
                                                             bool shared = false)
{
    // The interleaving must be the one the pool was built with, otherwise the constructor throws.
    qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(FieldInterleaving());
    options.useSharedBuffer = shared;
    auto intersector =
        std::make_unique<qnvSolidIntersectorTwoSides>(stock.surface, pool, options, FlatEndProfile());
    // The sweeper repeats the radius and height of the profile; change both together, and the
    // oracle's cylinder with them. Its two halves point at the intersector's own scanners, so the
    // intersector has to exist before the sweeper does.
    const qnvSICylinderParams p{kRadius, 0.0f, kHeight};
    intersector->AddSweeper(std::make_unique<qnvTwoViewCylinderSweeper>(
        qnvCylinderSweeper<qnvLowScanner>(&intersector->GetLowScanner(), p, true, true),
        qnvCylinderSweeper<qnvHighScanner>(&intersector->GetHighScanner(), p, true, true)));
    return intersector;
}

// Most tests hold this axis through the whole move. The turning test takes it as the axis at the
// end and starts from the axis of the move before.
struct Move
{
    P3 start;
    P3 end;
    P3 axis;
};

// Both flags are compared for equality with the counts of a deferred run, so false demands a count
// of zero and is no "don't care".
struct Sequence
{
    const char* name;
    std::vector<Move> moves;
    // Whether the criteria must let some move wait, and force some commit.
    bool defers;
    bool commits;
};

// The axes are defined above kSequences because its initialiser reads them, and objects in one
// source file are initialised from top to bottom.
const P3 kUp(0, 0, 1);

// Makes one move fewer than there are points, each starting exactly where the last one ended; a
// single point gives no moves.
std::vector<Move> Chain(std::vector<P3> points, const P3& axis = kUp)
{
    std::vector<Move> moves;
    for (std::size_t k = 1; k < points.size(); ++k)
        moves.push_back({points[k - 1], points[k], axis});
    return moves;
}

const P3 kSideways(1, 0, 0);
// Already of unit length: 0.36 + 0.64 = 1.
const P3 kTilted(0.6f, 0, 0.8f);

// Other tests pick entries 2 and 3 by index, so new sequences belong at the end.
const Sequence kSequences[] = {
    {"same XY direction", Chain({P3(-8, -2, 7), P3(-4, -2, 7), P3(0, -2, 6.5f), P3(5, -2, 6)}), true, false},
    {"vertical axis within the height band",
     // No joint with a nail exactly on its rim: there the joint stamp of a
     // deferred run and the end stamp of an immediate move may differ in the
     // last bit.
     Chain({P3(-6, 0, 7), P3(-2, 3, 7), P3(2, -1, 6.5f), P3(4.1f, 4.2f, 7.5f), P3(-3, 5, 8)}), true, false},
    {"plunge below a buffered horizontal cut", Chain({P3(-8, 1, 7), P3(2, 1, 7), P3(2, 1, 1), P3(6, -3, 1)}),
     true, true},
    {"reaching under from the other side",
     Chain({P3(-8, 0, 6.5f), P3(6, 0, 6.5f), P3(6, 1, 1), P3(-8, 1, 1)}), true, true},
    {"horizontal axis and horizontal moves",
     Chain({P3(-9, -6, 4.5f), P3(-9, -1, 4.5f), P3(-9, 5, 4.5f), P3(-9, 8, 4.5f)}, kSideways), true, false},
    {"tilted tool reaching under an overhang",
     Chain({P3(-8, -3, 6.5f), P3(4, -3, 6.5f), P3(4, 2, 1.5f), P3(-7, 2, 1.5f)}, kTilted), true, true},
};

// The nails are stored row by row with i running fastest, so nail (i, j) is at j * kNails + i.
struct Outcome
{
    std::vector<Intervals> nails;
    std::size_t reports = 0;
    std::int32_t commits = 0;
    std::int32_t leftOut = 0;
};

// Each call builds its own stock, so two outcomes differ only through the flags and never through
// earlier cuts.
Outcome RunMoves(const std::vector<Move>& moves, bool immediate, bool shared = false)
{
    Stock stock;
    SI::qnvIntermediateFieldPool pool(stock.surface, nullptr, FieldInterleaving());
    sitest::NailCallbackRecorder recorder;
    Outcome out;
    {
        auto intersector = MakeIntersector(stock, pool, shared);
        int index = 0;
        for (const Move& m : moves)
        {
            qnvIntersectionRequest request(intersector->GetOptions());
            // With this flag the cut goes into the stock during the call; without it the move may
            // wait in the buffer for later ones.
            request.applyImmediately = immediate;
            request.caller = qnvNailCallbackCaller(&recorder);
            MoveStampInfo stamp;
            stamp.move = index++;
            qnvSolidIntersectResult result;
            intersector->Intersect(result, qnvRevolvedLinearToolTrace(m.start, m.axis, m.end, m.axis), stamp,
                                   request);
            // A deferred move has to leave something pending, while immediate application and the
            // shared buffer have to leave nothing.
            EXPECT_EQ(!immediate && !shared, result.bufferPending);
        }
        bool changed = false;
        // A deferred run still has cuts pending after its last move. Finish has to come before the
        // counters and the nails are read, or those cuts would be absent from the comparison.
        intersector->Finish(changed);
        out.commits = intersector->GetCommits();
        out.leftOut = intersector->GetLeftOutCommits();
    }
    for (int j = 0; j < kNails; ++j)
        for (int i = 0; i < kNails; ++i)
            out.nails.push_back(stock.Nail(i, j));
    out.reports = recorder.reports.size();
    return out;
}

TEST(TwoSidedIntersector, DeferredRunsEqualImmediateApplication)
{
    for (const Sequence& s : kSequences)
    {
        SCOPED_TRACE(s.name);
        const Outcome deferred = RunMoves(s.moves, false);
        const Outcome immediate = RunMoves(s.moves, true);
        int differing = 0;
        // The intervals are compared exactly, without a tolerance. The counter rises only on a
        // mismatch, so all of them are counted but only the first three are printed.
        for (std::size_t k = 0; k < immediate.nails.size(); ++k)
            if (immediate.nails[k] != deferred.nails[k] && differing++ < 3)
            {
                // Undoes the row-by-row index: k = 100 is nail (4, 2).
                std::ostringstream text;
                // Nine significant digits tell any two different floats apart, so a difference in
                // the last bit shows in the message.
                text.precision(9);
                text << "nail (" << k % kNails << ", " << k / kNails << ") immediate:";
                for (const auto& iv : immediate.nails[k])
                    text << " [" << iv.first << ", " << iv.second << "]";
                text << " deferred:";
                for (const auto& iv : deferred.nails[k])
                    text << " [" << iv.first << ", " << iv.second << "]";
                ADD_FAILURE() << text.str();
            }
        EXPECT_EQ(0, differing);
        EXPECT_GT(deferred.reports, 0u);
        // Without these two checks a run that never deferred anything would match the immediate
        // one trivially.
        EXPECT_EQ(s.defers, deferred.leftOut > 0);
        EXPECT_EQ(s.commits, deferred.commits > 0);
        EXPECT_EQ(0, immediate.leftOut);
    }
}

TEST(TwoSidedIntersector, SharedBufferAppliesEveryMove)
{
    // This sequence leaves commits out when it is deferred with a field of its own, so a count of
    // zero here comes from the shared buffer.
    const Outcome shared = RunMoves(kSequences[2].moves, false, true);
    EXPECT_EQ(RunMoves(kSequences[2].moves, true).nails, shared.nails);
    EXPECT_EQ(0, shared.leftOut);
}

// The interval-set model: [0, 10] minus each move's swept interval.
Intervals Subtract(const Intervals& nail, double lo, double hi)
{
    Intervals out;
    for (const auto& iv : nail)
    {
        // Pieces that merely touch the cut are kept unchanged, so [0, 2] survives a cut of [2, 5].
        if (iv.second <= lo || iv.first >= hi)
        {
            out.push_back(iv);
            continue;
        }
        // Slivers thinner than the stock's point tolerance go with the cut.
        if (iv.first < lo - 1e-4)
            out.emplace_back(iv.first, lo);
        // Both ends are tested independently, so a cut inside a piece splits it: [0, 10] minus [2,
        // 5] leaves [0, 2] and [5, 10].
        if (iv.second > hi + 1e-4)
            out.emplace_back(hi, iv.second);
    }
    return out;
}

TEST(TwoSidedIntersector, EveryNailMatchesTheIntervalModel)
{
    // A frustum with equal radii at both ends is the cylinder that the intersector sweeps.
    const sioracle::SolidElement cylinder{sioracle::SolidElement::frustum, kRadius, kRadius, kHeight};
    for (const Sequence& s : kSequences)
    {
        SCOPED_TRACE(s.name);
        // The deferred run is the one compared, so a commit wrongly left out shows up as material
        // the model has removed.
        const Outcome got = RunMoves(s.moves, false);
        int compared = 0, faults = 0;
        std::ostringstream first;
        for (int j = 0; j < kNails; ++j)
            for (int i = 0; i < kNails; ++i)
            {
                const double x = NailCoordinate(i), y = NailCoordinate(j);
                // Nails the rim grazes may go either way in float.
                bool border = false;
                Intervals model{{0.0, 10.0}};
                for (const Move& m : s.moves)
                {
                    // Far from the move's track the model keeps the nail.
                    const std::vector<sioracle::SolidMove> track{
                        {{m.start.x, m.start.y, 0.0}, {m.end.x, m.end.y, 0.0}}};
                    // The track is flattened to z = 0, so only the distance in the plane counts.
                    // No point of the tool is farther from its tip than sqrt(3 * 3 + 4 * 4) = 5,
                    // so 7.5 leaves room for any axis.
                    if (!sioracle::NearMoves(track, x, y, kRadius + kHeight + 0.5))
                        continue;
                    const std::vector<sioracle::SolidMove> one{
                        {{m.start.x, m.start.y, m.start.z}, {m.end.x, m.end.y, m.end.z}}};
                    const sioracle::Vec3 axis{m.axis.x, m.axis.y, m.axis.z};
                    const sioracle::Envelope e = sioracle::SweptEnvelope(cylinder, axis, one, x, y);
                    // Asks the oracle at eight points 45 degrees apart on a circle of 0.02 around
                    // the nail. If one of them is covered differently from the nail itself, the
                    // edge of the swept solid passes that close.
                    for (int k = 0; k < 8 && !border; ++k)
                    {
                        const double a = k * 0.7853981633974483;
                        border = sioracle::SweptEnvelope(cylinder, axis, one, x + 0.02 * std::cos(a),
                                                         y + 0.02 * std::sin(a))
                                     .covered != e.covered;
                    }
                    if (e.covered)
                        model = Subtract(model, e.lowest, e.highest);
                }
                // One grazing move is enough to drop the nail for the whole sequence, since its
                // error would stay in the final intervals.
                if (border)
                    continue;
                ++compared;
                const Intervals& nail = got.nails[std::size_t(j) * kNails + std::size_t(i)];
                // The sizes are compared first, and the loop stops once they differ, so the model
                // is never read past its end.
                bool same = nail.size() == model.size();
                for (std::size_t k = 0; same && k < nail.size(); ++k)
                    same = std::fabs(nail[k].first - model[k].first) < 1e-3 &&
                           std::fabs(nail[k].second - model[k].second) < 1e-3;
                // Every fault is counted, but only the first is described.
                if (!same && faults++ == 0)
                {
                    first << "nail (" << i << ", " << j << "):";
                    for (const auto& iv : nail)
                        first << " [" << iv.first << ", " << iv.second << "]";
                    first << " model:";
                    for (const auto& iv : model)
                        first << " [" << iv.first << ", " << iv.second << "]";
                }
            }
        // More than 1152 of the 2304 nails must really be compared, so the border rule cannot
        // empty the test unnoticed.
        EXPECT_GT(compared, kNails * kNails / 2);
        EXPECT_EQ(0, faults) << first.str();
    }
}

TEST(TwoSidedIntersector, ReservesAFieldAndGivesItBack)
{
    Stock stock;
    SI::qnvIntermediateFieldPool pool(stock.surface, nullptr, FieldInterleaving());
    {
        auto a = MakeIntersector(stock, pool);
        auto b = MakeIntersector(stock, pool);
        EXPECT_NE(&a->GetField(), &b->GetField());
        EXPECT_EQ(2u, pool.GetUsedCount());
        // The third intersector works on the shared buffer, which does not count as a lent field.
        auto c = MakeIntersector(stock, pool, true);
        EXPECT_TRUE(pool.HasSharedBuffer());
        EXPECT_EQ(2u, pool.GetUsedCount());
    }
    EXPECT_EQ(0u, pool.GetUsedCount());
    // The two fields stay in the pool for the next intersector once their users are gone.
    EXPECT_EQ(2u, pool.GetAvailableCount());
}
} // namespace

namespace
{
TEST(TwoSidedIntersector, LogsItsUndercutStatisticsWhenDestroyed)
{
    // The capture is set up before the intersector exists and outlives it, because the lines
    // wanted here are written by its destructor.
    sitest::DebugMessageCapture capture(true, "PrintUndercutDetectionStats=1");
    Stock stock;
    SI::qnvIntermediateFieldPool pool(stock.surface, nullptr, FieldInterleaving());
    std::int32_t commits = 0, leftOut = 0;
    {
        auto intersector = MakeIntersector(stock, pool);
        int index = 0;
        for (const Move& m : kSequences[3].moves)
        {
            qnvIntersectionRequest request(intersector->GetOptions());
            MoveStampInfo stamp;
            stamp.move = index++;
            qnvSolidIntersectResult result;
            intersector->Intersect(result, qnvRevolvedLinearToolTrace(m.start, m.axis, m.end, m.axis), stamp,
                                   request);
        }
        // Copied out now, since the intersector is gone by the time the log is checked.
        commits = intersector->GetCommits();
        leftOut = intersector->GetLeftOutCommits();
        // Drops what the moves themselves logged, so the lines left over come from the
        // destruction.
        capture.Clear();
    }
    // Both counts have to be positive, so that the percentage is neither 0 nor 100 and the sum
    // below is no zero divisor.
    ASSERT_GT(commits, 0);
    ASSERT_GT(leftOut, 0);
    std::vector<std::string> lines;
    for (const std::string& l : capture.Lines())
        if (l.find("qnvSolidIntersectorTwoSides") != std::string::npos)
            lines.push_back(l.substr(l.find('\t') + 2));
    // The prefix up to the first tab, and one character after it, is cut off above. One commit
    // left out beside three made would read "Leftout Commits: 1 / 4 -> 25%".
    std::ostringstream expected;
    expected.precision(8);
    expected << "Leftout Commits: " << leftOut << " / " << commits + leftOut << " -> "
             << float(leftOut) / float(commits + leftOut) * 100.0f << "%";
    EXPECT_EQ((std::vector<std::string>{"NailDir: Z", expected.str()}), lines);
    // One statistics line per criterion between them, from the checker.
    std::size_t criteria = 0;
    for (const std::string& l : capture.Lines())
        criteria += l.find("(Undercut criterion '") != std::string::npos;
    EXPECT_EQ(4u, criteria);
}
} // namespace

namespace
{
// Moves that turn the tool are stamped in steps and applied step by step.
TEST(TwoSidedIntersector, TurningMovesAreSteppedAndApplied)
{
    // Both axes lean 30 degrees from the vertical, one towards x and the other towards y; the sine
    // is 0.5.
    const P3 a(0.5f, 0, 0.8660254f), b(0, 0.5f, 0.8660254f);
    const std::vector<Move> moves = {{P3(-8, -2, 6.5f), P3(-4, -2, 6.5f), kUp},
                                     {P3(-4, -2, 6.5f), P3(0, 0, 6.5f), a},
                                     {P3(0, 0, 6.5f), P3(4, 2, 6.5f), b},
                                     {P3(4, 2, 6.5f), P3(8, 2, 6.5f), kUp}};
    Stock stock;
    SI::qnvIntermediateFieldPool pool(stock.surface, nullptr, FieldInterleaving());
    auto intersector = MakeIntersector(stock, pool);
    // Carries the end axis of one move into the start of the next. The first move keeps the axis
    // upright and the other three turn it, which gives the three stepped moves expected below.
    P3 axis = kUp;
    int stepped = 0;
    for (const Move& m : moves)
    {
        qnvIntersectionRequest request(intersector->GetOptions());
        request.stampStep = 0.5f;
        qnvSolidIntersectResult result;
        intersector->Intersect(result, qnvRevolvedLinearToolTrace(m.start, axis, m.end, m.axis),
                               MoveStampInfo(), request);
        stepped += result.orientationStepped;
        // A stepped move is applied within the call, so nothing of it may be pending.
        EXPECT_EQ(!result.orientationStepped, result.bufferPending);
        axis = m.axis;
    }
    bool changed = false;
    intersector->Finish(changed);
    EXPECT_EQ(3, stepped);
    // Under the tip path at 6.5 the nails are cut at least that deep, and no
    // deeper than the rim of the bottom disc tilted by 30 degrees reaches.
    const auto nail = [&stock](float x, float y)
    {
        // Rounding guards against a quotient just below a whole number: x = -6 gives (-6 + 12) /
        // 0.5 = 12.
        return stock.Nail(int(std::lround((x - kOrigin) / kSpacing)),
                          int(std::lround((y - kOrigin) / kSpacing)));
    };
    for (const P3& p : {P3(-6, -2, 0), P3(0, 0, 0), P3(6, 2, 0)})
    {
        const Intervals got = nail(p.x, p.y);
        ASSERT_EQ(1u, got.size()) << p.x << ", " << p.y;
        EXPECT_EQ(0.0, got[0].first);
        EXPECT_LE(got[0].second, 6.5 + 1e-4);
        // The lowest allowed top is 6.5 - 3 * 0.5 = 5.
        EXPECT_GE(got[0].second, 6.5 - kRadius * 0.5 - 1e-4);
    }
    // More than 12 from every point of the path, far beyond the tool's reach, so the nail stays
    // whole.
    EXPECT_EQ((Intervals{{0.0, 10.0}}), nail(-10, 10));
}

TEST(TwoSidedIntersector, ReportOnlyMovesLeaveTheNails)
{
    Stock stock;
    SI::qnvIntermediateFieldPool pool(stock.surface, nullptr, FieldInterleaving());
    sitest::NailCallbackRecorder recorder;
    {
        auto intersector = MakeIntersector(stock, pool);
        for (const Move& m : kSequences[2].moves)
        {
            qnvIntersectionRequest request(intersector->GetOptions());
            // The sequence would cut deeply otherwise; here the callback still hears of the nails
            // while the stock stays as it is.
            request.cut = false;
            request.caller = qnvNailCallbackCaller(&recorder);
            qnvSolidIntersectResult result;
            intersector->Intersect(result, qnvRevolvedLinearToolTrace(m.start, m.axis, m.end, m.axis),
                                   MoveStampInfo(), request);
        }
        bool changed = false;
        // Finish is called as after a real cut, to show that it writes nothing late either.
        intersector->Finish(changed);
    }
    // Proves that the moves did reach nails, so that unchanged stock means something.
    EXPECT_FALSE(recorder.reports.empty());
    for (int j = 0; j < kNails; ++j)
        for (int i = 0; i < kNails; ++i)
            ASSERT_EQ((Intervals{{0.0, 10.0}}), stock.Nail(i, j)) << i << ", " << j;
}
} // namespace

namespace
{
TEST(TwoSidedIntersector, RefusesAPoolOfAnotherInterleavingAndCurvedProfiles)
{
    Stock stock, other;
    // Each pool is wrong in one respect only: this one has the right surface but another
    // interleaving, the next one the right interleaving but another surface.
    SI::qnvIntermediateFieldPool pool(stock.surface, nullptr, FieldInterleaving(2, 1));
    SI::qnvIntermediateFieldPool foreign(other.surface, nullptr, FieldInterleaving());
    const qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(FieldInterleaving());
    const std::wstring mismatch =
        L"The field pool of qnvSolidIntersectorTwoSides belongs to another surface or interleaving!";
    for (SI::qnvIntermediateFieldPool* p : {&pool, &foreign})
    {
        try
        {
            qnvSolidIntersectorTwoSides intersector(stock.surface, *p, options, FlatEndProfile());
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(mismatch, e.GetMessage().ToStdWString());
        }
    }
    // This pool fits, so the exception can only come from the profile.
    SI::qnvIntermediateFieldPool fitting(stock.surface, nullptr, FieldInterleaving());
    cadcam::qn2dContour<double> curved = FlatEndProfile();
    curved.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new geometry_test::TestCurve()));
    EXPECT_THROW(qnvSolidIntersectorTwoSides(stock.surface, fitting, options, curved), misc::qnException);
    // Nothing was lent for the refused profile.
    EXPECT_EQ(0u, fitting.GetUsedCount());
}
} // namespace

namespace
{
// Opens the scan window of one move.
class WindowProbe : public qnvSolidIntersectorTwoSides
{
public:
    using qnvSolidIntersectorTwoSides::qnvSolidIntersectorTwoSides;
    // Returns the ranges in x and y for an upright tool. The second one counts the rows of the
    // interleave and not those of the field.
    std::pair<RangeI, RangeI> Window(const P3& start, const P3& end, bool additive)
    {
        ComputeScanRange(qnvSolidPosition(start, kUp), qnvSolidPosition(end, kUp), additive);
        return {GetScanRange()[0], GetScanRange()[1]};
    }
};

TEST(TwoSidedIntersector, ScanWindowsCoverTheSweptBoxAndSkipTheFirstNailWhenAdditive)
{
    Stock stock;
    // With two interleaves and offset 1, row r of the window is row 2 * r + 1 of the field.
    SI::qnvIntermediateFieldPool pool(stock.surface, nullptr, FieldInterleaving(2, 1));
    WindowProbe probe(stock.surface, pool, sitest::OptionsFor(FieldInterleaving(2, 1)), FlatEndProfile());
    const qnvSICylinderParams p{kRadius, 0.0f, kHeight};
    probe.AddSweeper(std::make_unique<qnvTwoViewCylinderSweeper>(
        qnvCylinderSweeper<qnvLowScanner>(&probe.GetLowScanner(), p, true, true),
        qnvCylinderSweeper<qnvHighScanner>(&probe.GetHighScanner(), p, true, true)));
    // x from -4 - 3 to 4 + 3: nails 10 to 38; y from -3 to 3: rows 18 to 30, odd ones of this interleave.
    const auto w = probe.Window(P3(-4, 0, 5), P3(4, 0, 5), false);
    EXPECT_LE(w.first.begin, 10);
    // The end is exclusive, so covering nail 38 takes at least 39.
    EXPECT_GE(w.first.end, 39);
    EXPECT_LE(w.second.begin * 2 + 1, 18);
    EXPECT_GE(w.second.end * 2 + 1, 31);
    // The interleave owns 48 / 2 = 24 rows, and the window may not run past them.
    EXPECT_LE(w.second.end, 24);
    // Touching the first nail: an additive window starts at 1, a cutting one at 0.
    EXPECT_EQ(0, probe.Window(P3(-10, 0, 5), P3(-8, 0, 5), false).first.begin);
    // The box begins at -10 - 3 = -13, left of nail 0 at -12, so both windows are clipped at the
    // stock's edge and differ only by the additive flag.
    EXPECT_EQ(1, probe.Window(P3(-10, 0, 5), P3(-8, 0, 5), true).first.begin);
    // Off the surface: empty.
    const auto off = probe.Window(P3(40, 40, 5), P3(50, 40, 5), false);
    // One empty range is enough, since no nail lies in both then.
    EXPECT_TRUE(off.first.IsEmpty() || off.second.IsEmpty());
}
} // namespace
} // namespace two_sided_intersector_test

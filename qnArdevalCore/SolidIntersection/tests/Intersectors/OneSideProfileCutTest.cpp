// Tool profiles through the contour conversion and the one-sided intersector
// with the solid sweepers, checked against the lower-envelope oracle and
// against the analytic ball and flat-end intersectors on the same moves.
#include "NailCallbackRecorder.h"
#include "ProfileContours.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"
#include "SolidIntersection/Sweepers/qnvToolContourToSISweepers.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>

using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

namespace
{
const P3 kUp(0, 0, 1);

std::unique_ptr<qnvSolidIntersectorOneSide> FromProfile(qnvFieldWorkpiece& stock,
                                                        const sitest::Contour& profile)
{
    auto intersector =
        std::make_unique<qnvSolidIntersectorOneSide>(stock, sitest::OptionsFor(FieldInterleaving()));
    qnvToolPartContourToSISweepers<qnvSolidIntersectorOneSide>::Create(profile, *intersector, {1e-3, 0});
    return intersector;
}

P3 ToP3(const sioracle::Point3d& p)
{
    return P3(float(p.x), float(p.y), float(p.z));
}

// Cuts a sequence with stamps 0, 1, ... and finishes; reports go to the recorder.
void CutSequence(qnvSolidIntersectorInterface& intersector, const std::vector<sioracle::OracleMove>& moves,
                 sitest::NailCallbackRecorder& recorder)
{
    int move = 0;
    for (const sioracle::OracleMove& m : moves)
    {
        qnvIntersectionRequest request(intersector.GetOptions());
        request.cut = m.cut;
        request.caller = qnvNailCallbackCaller(&recorder);
        qnvSolidIntersectResult result;
        MoveStampInfo stamp;
        stamp.move = move++;
        intersector.Intersect(result, qnvRevolvedLinearToolTrace(ToP3(m.start), kUp, ToP3(m.end), kUp), stamp,
                              request);
    }
    bool changed = false;
    intersector.Finish(changed);
}

// Nails off the oracle. On the rim the tool's side is vertical and float
// positions decide whether a nail is met: a nail may lie anywhere between
// the envelopes of the tool grown and shrunk by 1e-5 of its radius.
int OffTheOracle(const qnvFieldWorkpiece& stock, const sioracle::EnvelopeTool& tool,
                 const std::vector<sioracle::OracleMove>& moves, double tolerance)
{
    std::vector<sioracle::OracleMove> cutting;
    for (const sioracle::OracleMove& m : moves)
        if (m.cut)
            cutting.push_back(m);
    sioracle::EnvelopeTool grown = tool, shrunk = tool;
    grown.radius *= 1.0 + 1e-5;
    shrunk.radius *= 1.0 - 1e-5;
    int off = 0;
    for (int j = 0; j < sitest::kTableNails; ++j)
    {
        for (int i = 0; i < sitest::kTableNails; ++i)
        {
            const double x = sitest::NailX(i), y = sitest::NailX(j);
            const double h = stock.GetNailHeight(i, j);
            const double original = sitest::Original(i, j);
            if (sioracle::FootprintDistance(cutting, x, y) > grown.radius)
            {
                if (h != original && ++off < 4)
                    ADD_FAILURE() << "outside " << i << " " << j << ": " << h;
                continue;
            }
            const double low = std::min(original, sioracle::SequenceEnvelope(grown, moves, x, y));
            const double high = std::min(original, sioracle::SequenceEnvelope(shrunk, moves, x, y));
            if ((h < low - tolerance || h > high + tolerance) && ++off < 4)
                ADD_FAILURE() << i << " " << j << " got " << h << " outside [" << low << ", " << high << "]";
        }
    }
    return off;
}
} // namespace

TEST(OneSideProfileCut, BallAndFlatEndProfilesMatchTheEnvelopeOracle)
{
    const double radius = 2.0;
    struct Tool
    {
        sioracle::ToolShape shape;
        sitest::Contour profile;
    } tools[] = {{sioracle::ToolShape::Ball, sitest::BallEndProfile(radius, 10)},
                 {sioracle::ToolShape::FlatEnd, sitest::FlatEndProfile(radius, 10)}};
    for (const Tool& tool : tools)
    {
        SCOPED_TRACE(sitest::ShapeName(tool.shape));
        const sioracle::EnvelopeTool oracleTool = sitest::ToolFor(tool.shape, float(2 * radius));
        for (const sioracle::MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
        {
            SCOPED_TRACE(sequence.name);
            auto stock = sitest::MakeTableStock();
            auto intersector = FromProfile(*stock, tool.profile);
            sitest::NailCallbackRecorder recorder;
            CutSequence(*intersector, sequence.moves, recorder);
            EXPECT_EQ(OffTheOracle(*stock, oracleTool, sequence.moves, 1e-3), 0);
        }
    }
}

// The same tool through the analytic intersector and the one-sided road:
// the same heights within tolerance and, per nail, the same report kinds.
TEST(OneSideProfileCut, AnalyticAndSweeperRoadsAgree)
{
    const float radius = 2.0f;
    const char* names[] = {"level along X", "diagonal", "corner 90 level", "zigzag", "reversal"};
    for (sioracle::ToolShape shape : {sioracle::ToolShape::Ball, sioracle::ToolShape::FlatEnd})
    {
        SCOPED_TRACE(sitest::ShapeName(shape));
        const sitest::Contour profile = shape == sioracle::ToolShape::Ball
                                            ? sitest::BallEndProfile(radius, 10)
                                            : sitest::FlatEndProfile(radius, 10);
        for (const sioracle::MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
        {
            bool chosen = false;
            for (const char* n : names)
                chosen = chosen || sequence.name == n;
            if (!chosen)
                continue;
            SCOPED_TRACE(sequence.name);
            auto analyticStock = sitest::MakeTableStock();
            auto sweeperStock = sitest::MakeTableStock();
            auto analytic = sitest::MakeIntersector(shape, *analyticStock, FieldInterleaving(), 2 * radius);
            auto sweeper = FromProfile(*sweeperStock, profile);
            sitest::NailCallbackRecorder analyticReports, sweeperReports;
            CutSequence(*analytic, sequence.moves, analyticReports);
            CutSequence(*sweeper, sequence.moves, sweeperReports);
            int differ = 0;
            for (int j = 0; j < sitest::kTableNails; ++j)
                for (int i = 0; i < sitest::kTableNails; ++i)
                    differ += std::fabs(analyticStock->GetNailHeight(i, j) -
                                        sweeperStock->GetNailHeight(i, j)) > 2e-3f;
            EXPECT_LE(differ, 4);
            // Both report kind 1 for every lowered nail; the nails agree
            // up to the rim ones that rounding decides.
            std::set<std::pair<int, int>> analyticNails, sweeperNails;
            for (const auto& r : analyticReports.reports)
            {
                EXPECT_EQ(r.first.kind, 1);
                analyticNails.insert({r.nailA, r.nailB});
            }
            for (const auto& r : sweeperReports.reports)
            {
                EXPECT_EQ(r.first.kind, 1);
                sweeperNails.insert({r.nailA, r.nailB});
            }
            std::vector<std::pair<int, int>> onlyOne;
            std::set_symmetric_difference(analyticNails.begin(), analyticNails.end(), sweeperNails.begin(),
                                          sweeperNails.end(), std::back_inserter(onlyOne));
            EXPECT_LE(onlyOne.size(), 4u);
            EXPECT_FALSE(sweeperReports.reports.empty());
        }
    }
}

// A whole sphere (a clockwise half arc from its top) on an axis that turns:
// its underside follows the centre p(t) + o(t) R within R times the step
// angle.
TEST(OneSideProfileCut, WholeSphereOnATurningAxis)
{
    const float radius = 2.0f;
    sitest::Contour profile;
    sitest::AddArc(profile, 0, radius, radius, 90, -180);
    auto stock = sitest::MakeTableStock();
    auto intersector = FromProfile(*stock, profile);
    const P3 tilted(std::sin(0.5f), 0.0f, std::cos(0.5f));
    const P3 a(4, 8, 8.8f), b(14, 11, 8.8f);
    qnvIntersectionRequest request(intersector->GetOptions());
    const float stepDegrees = 2.0f;
    request.stampStep = stepDegrees;
    qnvSolidIntersectResult result;
    intersector->Intersect(result, qnvRevolvedLinearToolTrace(a, kUp, b, tilted), MoveStampInfo(), request);
    EXPECT_TRUE(result.orientationStepped);
    bool changed = false;
    intersector->Finish(changed);

    std::vector<P3> centres;
    for (int k = 0; k <= 4000; ++k)
    {
        const float t = float(k) / 4000.0f;
        P3 o = kUp + (tilted - kUp) * t;
        o.Normalize();
        centres.push_back(a + (b - a) * t + o * radius);
    }
    const double delta = double(radius) * stepDegrees * 3.14159265 / 180.0 + 2e-3;
    int lowered = 0, wrong = 0;
    for (int j = 50; j <= 150; ++j)
    {
        for (int i = 10; i <= 180; ++i)
        {
            const double x = sitest::NailX(i), y = sitest::NailX(j);
            const double original = sitest::Original(i, j);
            double outer = original, inner = original;
            for (const P3& c : centres)
            {
                const double d2 = (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y);
                const double ro = radius + delta, ri = radius - delta;
                if (d2 <= ro * ro)
                    outer = std::min(outer, double(c.z) - std::sqrt(ro * ro - d2));
                if (d2 <= ri * ri)
                    inner = std::min(inner, double(c.z) - std::sqrt(ri * ri - d2));
            }
            const double h = stock->GetNailHeight(i, j);
            lowered += h < original;
            if ((h < outer - 1e-4 || h > inner + 1e-4) && ++wrong < 5)
                ADD_FAILURE() << i << " " << j << " got " << h << " outside [" << outer << ", " << inner
                              << "]";
        }
    }
    EXPECT_GT(lowered, 500);
    EXPECT_EQ(wrong, 0);
}

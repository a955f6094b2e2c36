// Tool profiles through the contour conversion and the one-sided intersector
// with the solid sweepers, checked against the lower-envelope oracle and
// against the analytic ball and flat-end intersectors on the same moves.
#include "NailCallbackRecorder.h"
#include "ProfileContours.h"
#include "SweeperDoubles.h"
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

namespace one_side_profile_cut_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

namespace
{
const P3 kUp(0, 0, 1);

using sitest::FromProfile;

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
// A polygonised profile lies between the tool and `inner`, which bounds the
// high side.
int OffTheOracle(const qnvFieldWorkpiece& stock, const sioracle::EnvelopeTool& tool,
                 const sioracle::EnvelopeTool& inner, const std::vector<sioracle::OracleMove>& moves,
                 double tolerance)
{
    std::vector<sioracle::OracleMove> cutting;
    for (const sioracle::OracleMove& m : moves)
        if (m.cut)
            cutting.push_back(m);
    sioracle::EnvelopeTool grown = tool, shrunk = inner;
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

// The bull-nose's corner arc is off the axis: it is polygonised within
// 1e-3 into cones that lie between the torus and the torus whose tube is
// thinner by that sagitta.
TEST(OneSideProfileCut, ProfilesMatchTheEnvelopeOracle)
{
    const double radius = 2.0;
    const double corner = sitest::kTorusCornerRadius;
    sitest::Contour bullNose;
    sitest::AddLine(bullNose, 0, 0, radius - corner, 0);
    sitest::AddArc(bullNose, radius - corner, corner, corner, 270, 90);
    sitest::AddLine(bullNose, radius, corner, radius, 10);
    struct Tool
    {
        sioracle::ToolShape shape;
        sitest::Contour profile;
        double sagitta;
    } tools[] = {{sioracle::ToolShape::Ball, sitest::BallEndProfile(radius, 10), 0.0},
                 {sioracle::ToolShape::FlatEnd, sitest::FlatEndProfile(radius, 10), 0.0},
                 {sioracle::ToolShape::Torus, bullNose, 1e-3}};
    for (const Tool& tool : tools)
    {
        SCOPED_TRACE(sitest::ShapeName(tool.shape));
        const sioracle::EnvelopeTool oracleTool = sitest::ToolFor(tool.shape, float(2 * radius));
        sioracle::EnvelopeTool inner = oracleTool;
        inner.radius -= tool.sagitta;
        inner.tipOffset += tool.sagitta;
        inner.cornerRadius = std::max(0.0, inner.cornerRadius - tool.sagitta);
        int index = 0;
        for (const sioracle::MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
        {
            // The torus oracle is slow: every third sequence.
            if (tool.shape == sioracle::ToolShape::Torus && index++ % 3 != 0)
                continue;
            SCOPED_TRACE(sequence.name);
            auto stock = sitest::MakeTableStock();
            auto intersector = FromProfile(*stock, tool.profile);
            sitest::NailCallbackRecorder recorder;
            CutSequence(*intersector, sequence.moves, recorder);
            EXPECT_EQ(OffTheOracle(*stock, oracleTool, inner, sequence.moves, 1e-3), 0);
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

    const sioracle::TurningSphereOracle oracle(
        {{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {0, 0, 1}, {tilted.x, tilted.y, tilted.z}}}, radius);
    const double delta = double(radius) * stepDegrees * 3.14159265 / 180.0 + 2e-3;
    int lowered = 0;
    const int wrong = sitest::OffTheTurningSphere(*stock, oracle, delta, 10, 180, 50, 150, sitest::Original,
                                                  sitest::NailX, lowered);
    EXPECT_GT(lowered, 500);
    EXPECT_EQ(wrong, 0);
}
} // namespace one_side_profile_cut_test

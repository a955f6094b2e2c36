// Exact normals of the three-direction stock's cut surface from the swept
// tool: the engine's per-thread callback and its failures, the stock's side
// (once per element, the zero normal, the stepped-move test, the counters
// and their statistic), oracles against the ball centre's path and the
// distance library's sampled minimum, the same normals at 1 and 8 threads,
// and normals after loading another simulation into a used engine.
#include "SettingsTestSupport.h"
#include "DiagnosticsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/comparison/SweepDistanceQuery.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include "Oracles/SweepDistOrakel.h"

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace enhanced_normals_test
{
using nailneighbourtest::CutMove;
using nailneighbourtest::CutScene;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvNailPoint;

constexpr double kRadius = 5.0;
constexpr float kTipZ = 5.5f;
constexpr std::uint32_t kStepped = 0x10000u;

// A zig-zag pocket 2.5 mm deep in a 30 x 24 x 8 mm block; with `amplitude`
// the tool axis swings about x from corner to corner (at most 20 degrees
// between two corners), so only the ball ever touches the block.
std::vector<double> CornerAngles(double amplitude, double phase, std::size_t corners)
{
    std::vector<double> angles;
    for (std::size_t k = 0; k < corners; ++k)
        angles.push_back(amplitude * std::sin(1.3 * double(k) + phase));
    return angles;
}

std::vector<CutMove> Pocket(const std::vector<double>& angles, float shift = 0.0f)
{
    const float corners[][2] = {{7, 7}, {23, 7}, {23, 10}, {7, 10}, {7, 13}, {23, 13}, {23, 16}, {7, 16}};
    std::vector<CutMove> moves;
    for (std::size_t k = 0; k + 1 < 8; ++k)
        moves.push_back({nailneighbourtest::TiltedAt(corners[k][0], corners[k][1] + shift, kTipZ, float(angles[k])),
                         nailneighbourtest::TiltedAt(corners[k + 1][0], corners[k + 1][1] + shift, kTipZ,
                                                     float(angles[k + 1]))});
    return moves;
}

std::unique_ptr<CutScene> CutPocket(const std::vector<CutMove>& moves)
{
    auto scene = std::make_unique<CutScene>(3, Point(0, 0, 0), Point(30, 24, 8), 0.25f);
    scene->Cut(nailneighbourtest::Cutter::Ball, kRadius, moves);
    return scene;
}

// Every point of every nail, on the calling thread.
std::vector<qnvNailPoint> AllPoints(Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::vector<qnvNailPoint> all, nail;
    std::atomic<std::uint64_t> counter{0};
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        for (int a = 0; a < surface.GetCountU(); ++a)
            for (int b = 0; b < surface.GetCountV(); ++b)
            {
                nail.clear();
                stock.CollectNailPoints(d, a, b, INT_MIN / 2, INT_MAX / 2, nail, counter);
                all.insert(all.end(), nail.begin(), nail.end());
            }
    }
    return all;
}

bool Enhanced(const qnvNailPoint& p)
{
    return p.vertexData->auxId >= 0;
}

// The ball centre tip(t) + r axis(t) of one move; the axis turns as the
// distance library's motion turns it ("SweepDistInterpolation" 1: the
// normalised blend of the two axes, else the angle in equal steps).
struct CentrePath
{
    double tip0[3], tip1[3], angle0, angle1;
    bool blend;

    void At(double t, double* c) const
    {
        double ay, az;
        if (blend)
        {
            ay = -(1 - t) * std::sin(angle0) - t * std::sin(angle1);
            az = (1 - t) * std::cos(angle0) + t * std::cos(angle1);
            const double l = std::sqrt(ay * ay + az * az);
            ay /= l;
            az /= l;
        }
        else
        {
            const double a = angle0 + t * (angle1 - angle0);
            ay = -std::sin(a);
            az = std::cos(a);
        }
        c[0] = tip0[0] + t * (tip1[0] - tip0[0]);
        c[1] = tip0[1] + t * (tip1[1] - tip0[1]) + kRadius * ay;
        c[2] = tip0[2] + t * (tip1[2] - tip0[2]) + kRadius * az;
    }
    double Squared(double t, const float* p) const
    {
        double c[3];
        At(t, c);
        return (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]);
    }
};

std::vector<CentrePath> Paths(const std::vector<CutMove>& moves, const std::vector<double>& angles)
{
    const bool blend = qnvEngineDebug::GetInstance()->m_SweepDistInterpolation.value == 1;
    std::vector<CentrePath> paths;
    for (std::size_t k = 0; k < moves.size(); ++k)
    {
        const Point& s = moves[k].start.position;
        const Point& e = moves[k].end.position;
        paths.push_back({{s.x, s.y, s.z}, {e.x, e.y, e.z}, angles[k], angles[k + 1], blend});
    }
    return paths;
}

// The nearest centre of one path to the point: sampled every 1e-3, then
// every 1e-5 around the best sample.
double NearestOnPath(const CentrePath& path, const float* p, double& bestT)
{
    double near = 1e300;
    for (int i = 0; i <= 1000; ++i)
    {
        const double d = path.Squared(i * 1e-3, p);
        if (d < near)
        {
            near = d;
            bestT = i * 1e-3;
        }
    }
    const double coarse = bestT;
    for (int i = -100; i <= 100; ++i)
    {
        const double t = coarse + i * 1e-5;
        if (t < 0 || t > 1)
            continue;
        const double d = path.Squared(t, p);
        if (d < near)
        {
            near = d;
            bestT = t;
        }
    }
    return near;
}

// The stock's outward normal at a point the move cut: the unit vector from
// the point to the nearest centre of the move's path; a nearest centre at
// the move's start or end is compared with the joined move there (every
// move of the pocket starts where the one before ends).
void ExactNormal(const std::vector<CentrePath>& paths, std::size_t move, const float* p, double* n)
{
    double t = 0;
    double best = NearestOnPath(paths[move], p, t);
    std::size_t chosen = move;
    double chosenT = t;
    const std::size_t neighbour = t <= 1e-5 ? move - 1 : t >= 1 - 1e-5 ? move + 1 : paths.size();
    if (neighbour < paths.size())
    {
        double u = 0;
        const double other = NearestOnPath(paths[neighbour], p, u);
        if (other < best)
        {
            best = other;
            chosen = neighbour;
            chosenT = u;
        }
    }
    double c[3];
    paths[chosen].At(chosenT, c);
    const double l = std::sqrt(best);
    for (int q = 0; q < 3; ++q)
        n[q] = (c[q] - p[q]) / l;
}

double Angle(const float* a, const double* b)
{
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double la = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    return std::acos(std::max(-1.0, std::min(1.0, dot / la)));
}

class EnhancedNormals : public ::testing::Test
{
protected:
    ScopedSetting<std::int32_t> useSweepDist{&qnvEngineDebug::m_UseSweepDist, 1};
};

TEST_F(EnhancedNormals, SwingingBallPocketFollowsTheBallCentrePath)
{
    const std::vector<double> angles = CornerAngles(0.28, 0.4, 8);
    const std::vector<CutMove> moves = Pocket(angles);
    const std::unique_ptr<CutScene> scene = CutPocket(moves);
    const Ardeval::qnvMoveList& list = scene->engine->GetSimulationList()->moveList;
    ASSERT_EQ(7, list.GetMoveCount());
    for (std::int32_t m = 0; m < list.GetMoveCount(); ++m)
        EXPECT_NE(0u, list.GetMoveUnsafe(m).GetFlags() & kStepped) << "move " << m << " is stepped";

    Ardeval::qnvExtFieldWorkpiece& stock = scene->Ext();
    const std::vector<qnvNailPoint> points = AllPoints(stock);
    const std::vector<CentrePath> paths = Paths(moves, angles);
    std::size_t enhanced = 0, cut = 0;
    double worst = 0.0;
    for (const qnvNailPoint& p : points)
    {
        if (!p.vertexData->IsStampedByMove())
            continue;
        ++cut;
        EXPECT_EQ(1, p.vertexData->flag2);
        if (!Enhanced(p))
            continue;
        ++enhanced;
        double exact[3];
        ExactNormal(paths, std::size_t(p.vertexData->GetMoveIndex()), p.position, exact);
        const double angle = Angle(p.normal, exact);
        worst = std::max(worst, angle);
        EXPECT_LT(angle, 1e-3) << "at " << p.position[0] << ", " << p.position[1] << ", " << p.position[2];
    }
    EXPECT_GT(enhanced, 1000u);
    EXPECT_EQ(enhanced, stock.GetEnhancedNormalCount());
    EXPECT_EQ(cut, stock.GetExaminedNormalCount()) << "every cut element reached the move test";
    std::printf("enhanced %zu of %zu cut points, worst %.3g rad\n", enhanced, cut, worst);
}

TEST_F(EnhancedNormals, FixedAxisPocketEnhancesNothing)
{
    const std::unique_ptr<CutScene> scene = CutPocket(Pocket(CornerAngles(0.0, 0.0, 8)));
    const Ardeval::qnvMoveList& list = scene->engine->GetSimulationList()->moveList;
    for (std::int32_t m = 0; m < list.GetMoveCount(); ++m)
        EXPECT_EQ(0u, list.GetMoveUnsafe(m).GetFlags() & kStepped);
    Ardeval::qnvExtFieldWorkpiece& stock = scene->Ext();
    const std::vector<qnvNailPoint> points = AllPoints(stock);
    EXPECT_EQ(0u, stock.GetEnhancedNormalCount());
    EXPECT_GT(stock.GetExaminedNormalCount(), 0u);
    for (const qnvNailPoint& p : points)
        EXPECT_EQ(-1, p.vertexData->auxId);
}

// The distance library's answer for one parameter of the move: the tool's
// pose, its nearest point to the query point, that point's world velocity
// and the rate at which the distance changes with the parameter.
struct ToolAt
{
    double lambda = 0.0;
    SweepDist::Lage lage;
    SweepDist::Fusspunkt foot;
    double velocity[3] = {0.0, 0.0, 0.0};
    double rate = 0.0;
};

ToolAt EvaluateAt(const SweepDist::Motion& motion, const SweepDist::Werkzeug& tool, const double (&pw)[3],
                  double lambda)
{
    ToolAt at;
    at.lambda = lambda;
    motion.lage(lambda, at.lage);
    double local[3];
    at.lage.nach_lokal(pw, local);
    at.foot = tool.naechster_punkt(local);
    motion.velocity(lambda, at.foot.punkt, SweepDist::VelocityPart::Both, at.velocity);
    double n[3];
    at.lage.richtung_nach_welt(at.foot.richtung, n);
    at.rate = -(n[0] * at.velocity[0] + n[1] * at.velocity[1] + n[2] * at.velocity[2]);
    return at;
}

// The distance library's minimum search, written out
// apart from it: samples at 0, 0.1, ..., 1, and where the rate changes sign
// between two samples a Pegasus refinement of at most ten evaluations; the
// best distance evaluated wins.
ToolAt ReferenceMinimum(const SweepDist::Motion& motion, const SweepDist::Werkzeug& tool, const double (&pw)[3])
{
    ToolAt best = EvaluateAt(motion, tool, pw, 0.0);
    ToolAt previous = best;
    for (int i = 1; i <= 10; ++i)
    {
        const ToolAt sample = EvaluateAt(motion, tool, pw, double(i) * 0.1);
        if (sample.foot.abstand < best.foot.abstand)
            best = sample;
        if (sample.rate * previous.rate < 0.0)
        {
            double a = previous.lambda, fa = previous.rate, b = sample.lambda, fb = sample.rate;
            ToolAt last;
            for (int evaluations = 1; evaluations <= 10; ++evaluations)
            {
                const double x = b - (b - a) / (fb - fa) * fb;
                last = EvaluateAt(motion, tool, pw, x);
                const double fx = last.rate;
                if (evaluations == 10 || std::fabs(fx) < 1e-10)
                    break;
                if (fx * fb < 0.0)
                {
                    a = b;
                    fa = fb;
                }
                else
                    fa = fa * fb / (fx + fb);
                b = x;
                fb = fx;
                if (std::fabs(x - a) <= 1e-12)
                    break;
            }
            if (last.foot.abstand < best.foot.abstand)
                best = last;
        }
        previous = sample;
    }
    return best;
}

// The library's contact normal at that parameter: the tool's own
// normal at an end of the move (2) or across the velocity (0), else the
// envelope normal of the latitude circle, its tangent across the velocity
// (3). Where the orientation of the envelope normal depends on the caller's
// preferred direction only its line is given (`signed` false); where even
// the line does, nothing (false).
bool ReferenceNormal(const ToolAt& at, double (&normal)[3], std::int32_t& result, bool& isSigned)
{
    double n[3], t[3];
    at.lage.richtung_nach_welt(at.foot.normale, n);
    isSigned = true;
    if (at.lambda > 1.0 - 1e-12 || at.lambda < 1e-12)
    {
        std::copy(n, n + 3, normal);
        result = 2;
        return true;
    }
    const double* v = at.velocity;
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double u[3] = {v[0] / speed, v[1] / speed, v[2] / speed};
    const double d = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
    if (std::fabs(d) < 1e-6)
    {
        std::copy(n, n + 3, normal);
        result = 0;
        return true;
    }
    result = 3;
    at.lage.richtung_nach_welt(at.foot.tangente, t);
    double e3[3] = {t[1] * u[2] - t[2] * u[1], t[2] * u[0] - t[0] * u[2], t[0] * u[1] - t[1] * u[0]};
    const double e = std::sqrt(e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
    if (e <= 0.001)
        return false;
    for (double& c : e3)
        c /= e;
    const double f = e3[0] * n[0] + e3[1] * n[1] + e3[2] * n[2];
    isSigned = std::fabs(f) > 0.9;
    for (int q = 0; q < 3; ++q)
        normal[q] = isSigned && f < 0.0 ? -e3[q] : e3[q];
    return true;
}

// A bull-nose mill (radius 5, corner 1) tilting from 0 to 20 degrees about
// x while it moves along x. Each enhanced normal is the contact normal the
// distance library gives by its own method at the parameter its search settles
// on (written out above, apart from the library). Against the geometry, a
// sampled and refined minimum of the distance: where the search settles
// within 1e-4 of that minimum the normal is the tool's there. Elsewhere the
// library's search lands off the minimum, by design: on the floor the
// distance stays within 1e-6 of its least value over a tenth of the move, so
// the best evaluated parameter is as good as any, and the normal leans by
// the axis' turn between the two parameters (up to 0.035 rad here); on the
// rim where the corner torus meets the flat bottom the ten refinement steps
// stop short of the minimum, and the envelope normal leans by
// asin(|n . u| / |t x u|) there.
TEST_F(EnhancedNormals, BullNoseOnATiltedMoveGivesTheLibrarysContactNormal)
{
    using L = cadcam::qn2dLine<double>;
    using Pt = cadcam::qnTPoint2d<double>;
    cadcam::qn2dContour<double> c;
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(Pt(0, 0), Pt(4, 0))));
    c.AddGeometry(geometry_test::MakeArc<double>(4, 1, 1, 270, 90));
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(Pt(5, 1), Pt(5, 20))));
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(Pt(5, 20), Pt(0, 20))));
    CutScene scene(3, Point(0, 0, 0), Point(30, 20, 8), 0.25f);
    scene.engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(
                              cadcam::qnRevolvedSolidDefinition<double>(c, enginetooltest::kMm))),
                          1);
    scene.engine->Cut(nailneighbourtest::TiltedAt(6, 10, 6, 0.0f), nailneighbourtest::TiltedAt(24, 10, 6, 0.349f));
    scene.engine->OnSimulationEnded();
    ASSERT_NE(0u, scene.engine->GetSimulationList()->moveList.GetMoveUnsafe(0).GetFlags() & kStepped);

    const std::vector<qnvNailPoint> points = AllPoints(scene.Ext());
    Ardeval::qnvMoveListView view(*scene.engine->GetSimulationList(), Ardeval::qnvLocalMoveList::Region());
    Ardeval::SweepDistAdapter::SweepDistanceQuery library;
    const SweepDist::Bewegung* motion = library.GetMotion(view, 0);
    const auto tool = library.GetCombinedTool(view, 0);
    ASSERT_NE(nullptr, motion);
    ASSERT_FALSE(tool.IsNull());
    std::size_t enhanced = 0, unsignedLines = 0, withoutNormal = 0, atTheMinimum = 0, offTheMinimum = 0;
    double worstReference = 0.0, worstAtMinimum = 0.0, worstOff = 0.0;
    for (const qnvNailPoint& p : points)
    {
        if (!Enhanced(p))
            continue;
        ++enhanced;
        const double pw[3] = {p.position[0], p.position[1], p.position[2]};
        const ToolAt at = ReferenceMinimum(*motion, *tool, pw);
        double toolNormal[3];
        std::int32_t result = -1;
        bool isSigned = true;
        if (!ReferenceNormal(at, toolNormal, result, isSigned))
        {
            ++withoutNormal;
            continue;
        }
        EXPECT_EQ(result, p.vertexData->auxId) << "at " << pw[0] << ", " << pw[1] << ", " << pw[2];
        // The stock's outward normal is the tool's inward one.
        double expected[3];
        for (int q = 0; q < 3; ++q)
            expected[q] = -toolNormal[q];
        double angle = Angle(p.normal, expected);
        if (!isSigned)
        {
            angle = std::min(angle, std::acos(-1.0) - angle);
            ++unsignedLines;
        }
        worstReference = std::max(worstReference, angle);
        EXPECT_LT(angle, 1e-4) << "at " << pw[0] << ", " << pw[1] << ", " << pw[2] << ", result " << result
                               << ", parameter " << at.lambda;

        // The sampled minimum, or the searched one where that is lower (a
        // minimum narrower than the samples).
        const orakel::Minimum m = orakel::minimum_abtasten(*motion, *tool, pw, 2000);
        const ToolAt exact = at.foot.abstand < m.abstand ? at : EvaluateAt(*motion, *tool, pw, m.lambda);
        double exactTool[3], exactNormal[3];
        exact.lage.richtung_nach_welt(exact.foot.normale, exactTool);
        for (int q = 0; q < 3; ++q)
            exactNormal[q] = -exactTool[q];
        const double geometric = Angle(p.normal, exactNormal);
        if (std::fabs(at.lambda - exact.lambda) < 1e-4)
        {
            ++atTheMinimum;
            worstAtMinimum = std::max(worstAtMinimum, geometric);
            EXPECT_LT(geometric, 1e-4) << "at " << pw[0] << ", " << pw[1] << ", " << pw[2] << ", result "
                                       << result << ", parameter " << at.lambda;
        }
        else
        {
            ++offTheMinimum;
            worstOff = std::max(worstOff, geometric);
        }
    }
    EXPECT_GT(enhanced, 5000u);
    EXPECT_GT(atTheMinimum, enhanced * 9 / 10);
    EXPECT_LT(withoutNormal, enhanced / 100);
    std::printf("bull nose: %zu enhanced normals, worst %.3g rad from the reference normal (%zu lines, %zu "
                "withoutNormal); %zu at the minimum, worst %.3g rad; %zu off it, worst %.3g rad\n",
                enhanced, worstReference, unsignedLines, withoutNormal, atTheMinimum, worstAtMinimum, offTheMinimum,
                worstOff);
}

// The element records of a stock, nail by nail, for an exact comparison.
struct ElementRecord
{
    float height;
    float normal[3];
    std::int32_t auxId;
    bool operator==(const ElementRecord& o) const
    {
        return height == o.height && normal[0] == o.normal[0] && normal[1] == o.normal[1] &&
               normal[2] == o.normal[2] && auxId == o.auxId;
    }
};

std::vector<ElementRecord> Elements(Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::vector<ElementRecord> out;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        for (int a = 0; a < surface.GetCountU(); ++a)
            for (int b = 0; b < surface.GetCountV(); ++b)
                if (const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(a, b))
                    for (const Ardeval::qnvSurfaceElement& e : *nail)
                        out.push_back({e.height,
                                       {e.vertexData.normal[0], e.vertexData.normal[1], e.vertexData.normal[2]},
                                       e.vertexData.auxId});
    }
    return out;
}

std::size_t CountWithResult(const std::vector<ElementRecord>& elements, std::int32_t result)
{
    return std::size_t(std::count_if(elements.begin(), elements.end(),
                                     [&](const ElementRecord& e) { return e.auxId == result; }));
}

std::size_t CountEnhanced(const std::vector<ElementRecord>& elements)
{
    return std::size_t(
        std::count_if(elements.begin(), elements.end(), [](const ElementRecord& e) { return e.auxId >= 0; }));
}

// The stock's export (the render manager's OpenMP loop) with 1 and with 8
// threads, each on its own copy of the same cut.
TEST_F(EnhancedNormals, SameNormalsExportedWithOneAndEightThreads)
{
    const std::vector<CutMove> moves = Pocket(CornerAngles(0.28, 1.1, 8));
    std::vector<ElementRecord> results[2];
    std::size_t triangles[2] = {0, 0};
    const std::int32_t threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run)
    {
        const ScopedSetting<std::int32_t> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads[run]);
        const std::unique_ptr<CutScene> scene = CutPocket(moves);
        ASSERT_GE(scene->engine->GetSweepDistanceQuerySlotCount(), std::size_t(threads[run]));
        Ardeval::qnvEngineInterface::MeshHolder mesh;
        scene->engine->GetMesh(mesh, misc::qnstring(), 0.0f);
        ASSERT_FALSE(mesh.IsNull());
        triangles[run] = mesh->GetTriangles().size();
        results[run] = Elements(scene->Ext());
        EXPECT_EQ(0u, CountWithResult(results[run], -42)) << threads[run] << " threads";
        EXPECT_EQ(CountEnhanced(results[run]), scene->Ext().GetEnhancedNormalCount());
    }
    EXPECT_GT(CountEnhanced(results[0]), 1000u);
    EXPECT_EQ(triangles[0], triangles[1]);
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_TRUE(results[0] == results[1]);
}

// An export asking for more threads than the engine sized its slots for:
// the preparation makes the missing ones first, so no worker's enhancement
// fails.
TEST_F(EnhancedNormals, AnExportOnMoreThreadsThanSlotsFailsNoEnhancement)
{
    const std::unique_ptr<CutScene> scene = CutPocket(Pocket(CornerAngles(0.28, 1.1, 8)));
    const std::size_t slots = scene->engine->GetSweepDistanceQuerySlotCount();
    const std::int32_t threads = std::int32_t(slots) + 3;
    const ScopedSetting<std::int32_t> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
    const int dynamic = omp_get_dynamic();
    omp_set_dynamic(0);
    Ardeval::qnvEngineInterface::MeshHolder mesh;
    scene->engine->GetMesh(mesh, misc::qnstring(), 0.0f);
    omp_set_dynamic(dynamic);
    ASSERT_FALSE(mesh.IsNull());
    const std::vector<ElementRecord> elements = Elements(scene->Ext());
    EXPECT_EQ(0u, CountWithResult(elements, -42));
    EXPECT_GT(CountEnhanced(elements), 1000u);
    EXPECT_EQ(std::size_t(threads), scene->engine->GetSweepDistanceQuerySlotCount());
    for (std::size_t t = 0; t < std::size_t(threads); ++t)
        EXPECT_NE(nullptr, scene->engine->GetSweepDistanceQuery(t)) << t;
}

// A used engine loads another simulation: its normals are those of a fresh
// engine loading the same file, not ones of the sweeps cached before.
TEST_F(EnhancedNormals, LoadedSimulationIsEnhancedFromItsOwnMoves)
{
    settingstest::TempFolder folder;
    const misc::qnstring file(folder.WPath() + L"/other.sim");
    {
        // Saved before any export: its elements are still to be enhanced.
        const std::unique_ptr<CutScene> other = CutPocket(Pocket(CornerAngles(0.28, 2.3, 8), 1.5f));
        other->engine->SaveSimulation(file);
    }
    const std::unique_ptr<CutScene> used = CutPocket(Pocket(CornerAngles(0.28, 0.4, 8)));
    Ardeval::qnvEngineInterface::MeshHolder mesh;
    used->engine->GetMesh(mesh, misc::qnstring(), 0.0f);
    ASSERT_GT(used->Ext().GetEnhancedNormalCount(), 0u);
    used->engine->LoadSimulation(file);
    used->engine->GetMesh(mesh, misc::qnstring(), 0.0f);

    CutScene fresh(3, Point(0, 0, 0), Point(1, 1, 1), 0.25f);
    fresh.engine->LoadSimulation(file);
    fresh.engine->GetMesh(mesh, misc::qnstring(), 0.0f);
    const std::vector<ElementRecord> a = Elements(used->Ext()), b = Elements(fresh.Ext());
    EXPECT_GT(CountEnhanced(b), 1000u);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
}

// A file whose elements hold the mark of an enhancement running on some
// thread (2; a damaged or crafted file, nothing saves it): loaded, they are
// due, and the export enhances them as it does the elements of the same
// stock saved clean, instead of waiting for that thread forever.
TEST_F(EnhancedNormals, ARunningMarkInAFileLoadsAsDue)
{
    settingstest::TempFolder folder;
    const misc::qnstring clean(folder.WPath() + L"/clean.sim"), marked(folder.WPath() + L"/marked.sim");
    std::size_t markedCount = 0;
    {
        const std::unique_ptr<CutScene> scene = CutPocket(Pocket(CornerAngles(0.28, 0.4, 8)));
        scene->engine->SaveSimulation(clean);
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& surface = scene->Ext().GetSurface(d);
            for (int a = 0; a < surface.GetCountU(); ++a)
                for (int b = 0; b < surface.GetCountV(); ++b)
                    if (const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(a, b))
                        for (const Ardeval::qnvSurfaceElement& e : *nail)
                        {
                            const_cast<Ardeval::qnvSurfaceElement&>(e).vertexData.flag2 = 2;
                            ++markedCount;
                        }
        }
        scene->engine->SaveSimulation(marked);
    }
    ASSERT_GT(markedCount, 1000u);
    CutScene loaded(3, Point(0, 0, 0), Point(1, 1, 1), 0.25f);
    loaded.engine->LoadSimulation(marked);
    std::size_t due = 0, other = 0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = loaded.Ext().GetSurface(d);
        for (int a = 0; a < surface.GetCountU(); ++a)
            for (int b = 0; b < surface.GetCountV(); ++b)
                if (const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(a, b))
                    for (const Ardeval::qnvSurfaceElement& e : *nail)
                        ++(e.vertexData.flag2 == 0 ? due : other);
    }
    ASSERT_EQ(markedCount, due);
    ASSERT_EQ(0u, other);
    Ardeval::qnvEngineInterface::MeshHolder mesh;
    loaded.engine->GetMesh(mesh, misc::qnstring(), 0.0f);

    CutScene reference(3, Point(0, 0, 0), Point(1, 1, 1), 0.25f);
    reference.engine->LoadSimulation(clean);
    reference.engine->GetMesh(mesh, misc::qnstring(), 0.0f);
    const std::vector<ElementRecord> a = Elements(loaded.Ext()), b = Elements(reference.Ext());
    EXPECT_GT(CountEnhanced(a), 1000u);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
}

// The stock side: once per element, the zero normal, the sweep-distance switch.
TEST_F(EnhancedNormals, StockEnhancesEachElementOnce)
{
    const std::unique_ptr<CutScene> scene = CutPocket(Pocket(CornerAngles(0.28, 0.4, 8)));
    Ardeval::qnvExtFieldWorkpiece& stock = scene->Ext();
    {
        const ScopedSetting<std::int32_t> off(&qnvEngineDebug::m_UseSweepDist, 0);
        AllPoints(stock);
        EXPECT_EQ(0u, stock.GetExaminedNormalCount()) << "sweep-distance normals off";
    }
    // A cut element of a stepped move whose normal is zero.
    Ardeval::qnvListSurface& z = stock.GetSurface(2);
    Ardeval::qnvSurfaceElement* zero = nullptr;
    int za = 0, zb = 0;
    for (int a = 0; a < z.GetCountU() && zero == nullptr; ++a)
        for (int b = 0; b < z.GetCountV() && zero == nullptr; ++b)
            if (const Ardeval::qnvSurfaceElementList* nail = z.GetNail(a, b))
                for (const Ardeval::qnvSurfaceElement& e : *nail)
                    if (e.vertexData.IsStampedByMove() && zero == nullptr)
                    {
                        zero = const_cast<Ardeval::qnvSurfaceElement*>(&e);
                        za = a;
                        zb = b;
                    }
    ASSERT_NE(nullptr, zero);
    const Ardeval::qnvVertexData kept = zero->vertexData;
    std::fill(zero->vertexData.normal, zero->vertexData.normal + 3, 0.0f);
    std::vector<qnvNailPoint> nail;
    std::atomic<std::uint64_t> counter{0};
    try
    {
        stock.CollectNailPoints(2, za, zb, INT_MIN / 2, INT_MAX / 2, nail, counter);
        ADD_FAILURE() << "no throw";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
        EXPECT_EQ(std::wstring(L"Can't normalize null vector."), e.GetMessage());
    }
    EXPECT_EQ(0, zero->vertexData.flag2) << "still due";
    std::copy(kept.normal, kept.normal + 3, zero->vertexData.normal);

    const std::uint64_t examinedBefore = stock.GetExaminedNormalCount();
    const std::vector<qnvNailPoint> first = AllPoints(stock);
    const std::uint64_t examined = stock.GetExaminedNormalCount(), enhanced = stock.GetEnhancedNormalCount();
    EXPECT_GT(examined, examinedBefore);
    EXPECT_GT(enhanced, 0u);
    const std::vector<qnvNailPoint> second = AllPoints(stock);
    EXPECT_EQ(examined, stock.GetExaminedNormalCount()) << "marked elements are not examined again";
    EXPECT_EQ(enhanced, stock.GetEnhancedNormalCount());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_TRUE(std::equal(first[i].normal, first[i].normal + 3, second[i].normal));

    // A move that lost its stepped flag: its elements are counted, not enhanced.
    const std::unique_ptr<CutScene> plain = CutPocket(Pocket(CornerAngles(0.28, 0.4, 8)));
    Ardeval::qnvMoveList& moves = plain->engine->GetSimulationList()->moveList;
    for (std::int32_t m = 0; m < moves.GetMoveCount(); ++m)
        moves.GetMoveUnsafe(m).SetFlags(moves.GetMoveUnsafe(m).GetFlags() & ~kStepped);
    AllPoints(plain->Ext());
    EXPECT_GT(plain->Ext().GetExaminedNormalCount(), 0u);
    EXPECT_EQ(0u, plain->Ext().GetEnhancedNormalCount());
}

// The engine's log as the settings singleton leaves it: debugger output.
class EnhancedNormalsLog : public settingstest::SettingsTest
{
protected:
    void Settings(bool debugMessages)
    {
        WriteIni(std::string("[DebugEngine]\nShowDebugMessages=") + (debugMessages ? "1" : "0") +
                 "\nUseSweepDist=1\n");
        Register(&m_handler);
        m_capture.Clear();
    }
    std::size_t Failures() const
    {
        std::size_t n = 0;
        for (const std::string& line : diagtest::DebugLineTexts(m_capture.Text()))
            n += line == "Caught exception during normal enhancement!" ? 1u : 0u;
        return n;
    }
    std::vector<std::string> Lines() const { return diagtest::DebugLineTexts(m_capture.Text()); }
    void Clear() { m_capture.Clear(); }

private:
    settingstest::DebugCapture m_capture;
    settingstest::CountingHandler m_handler;
};

TEST_F(EnhancedNormalsLog, FailuresAnswerMinus42AndAreLoggedAlways)
{
    Settings(false);
    CutScene scene(3, Point(0, 0, 0), Point(30, 24, 8), 0.25f);
    scene.Cut(nailneighbourtest::Cutter::Ball, kRadius,
              {{nailneighbourtest::TiltedAt(7, 7, kTipZ, 0.0f), nailneighbourtest::TiltedAt(23, 7, kTipZ, 0.3f)}});
    Ardeval::qnvEngine& engine = *scene.engine;
    Ardeval::qnvMoveListView view(*engine.GetSimulationList(), Ardeval::qnvLocalMoveList::Region());

    // No hit (no move there): -6, the normal unchanged; the thread's query
    // made on first use.
    EXPECT_EQ(nullptr, engine.GetSweepDistanceQuery(0));
    const float far[3] = {100.0f, 100.0f, 100.0f};
    float up[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(-6, engine.GetEnhancedNormal(view, 1, far, up));
    EXPECT_EQ(1.0f, up[2]);
    EXPECT_NE(nullptr, engine.GetSweepDistanceQuery(0));
    EXPECT_EQ(0u, Failures());

    // A throwing query: a move whose tool is not in the list.
    Ardeval::qnvSimulationList broken(*engine.GetSimulationList());
    Ardeval::qnvAdditionalMoveParameters parameters = broken.moveList.GetMoveUnsafe(0).GetParameters();
    parameters.toolIdx = 999;
    broken.moveList.AppendMove(*broken.moveList.GetMoveUnsafe(0).GetTrace(), parameters);
    Ardeval::qnvMoveListView brokenView(broken, Ardeval::qnvLocalMoveList::Region());
    const float onWall[3] = {15.0f, 7.0f, kTipZ + 1.0f};
    float normal[3] = {0.0f, 0.6f, 0.8f};
    EXPECT_EQ(-42, engine.GetEnhancedNormal(brokenView, 1, onWall, normal));
    EXPECT_EQ(0.6f, normal[1]);
    EXPECT_EQ(1u, Failures()) << "with ShowDebugMessages off";

    // A thread number beyond the slots.
    const std::size_t slots = engine.GetSweepDistanceQuerySlotCount();
    const int dynamic = omp_get_dynamic();
    omp_set_dynamic(0);
    std::int32_t beyond = 0;
    int team = 0;
    Clear();
#pragma omp parallel num_threads(int(slots) + 1)
    {
        if (omp_get_thread_num() == int(slots))
        {
            team = omp_get_num_threads();
            float n[3] = {0.0f, 0.0f, 1.0f};
            beyond = engine.GetEnhancedNormal(view, 0, onWall, n);
        }
    }
    omp_set_dynamic(dynamic);
    if (team <= int(slots))
        GTEST_SKIP() << "the runtime gave no thread beyond the slots";
    EXPECT_EQ(-42, beyond);
    EXPECT_EQ(1u, Failures());
}

TEST_F(EnhancedNormalsLog, StatisticOfTheStock)
{
    Settings(true);
    std::uint64_t examined = 0, enhanced = 0;
    {
        const std::unique_ptr<CutScene> scene = CutPocket(Pocket(CornerAngles(0.28, 0.4, 8)));
        AllPoints(scene->Ext());
        examined = scene->Ext().GetExaminedNormalCount();
        enhanced = scene->Ext().GetEnhancedNormalCount();
        Clear();
    }
    ASSERT_GT(enhanced, 0u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Enhanced normals: %.1f %%",
                  std::floor(double(enhanced) / double(examined) * 1000.0 + 0.5) / 10.0);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), std::string(expected))) << expected;
}
} // namespace enhanced_normals_test

// The snapping of the sweep-distance triangulator against an analytic
// oracle: ball-end moves shallower than the ball's radius sweep capsules
// around their ball-centre segments, so after the snapping every cut vertex
// lies on the capsule of one of the moves its search asked, at |distance to
// the segment - R| = 0. The oracle knows nothing of the sweep-distance
// library. The test also prints how far all mesh vertices lie from the
// analytic pocket with the setting on and off.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvSweepDistDCELTriangulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sweep_dist_snapping_oracle_test
{
using namespace Ardeval::NailNeighbourTriangulator;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;

constexpr double kRadius = 5.0;

struct Segment
{
    double a[3], b[3];
};

double DistanceToSegment(const Segment& s, const double* p)
{
    double ab[3], ap[3];
    for (int k = 0; k < 3; ++k)
    {
        ab[k] = s.b[k] - s.a[k];
        ap[k] = p[k] - s.a[k];
    }
    const double l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = l2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / l2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    double d2 = 0;
    for (int k = 0; k < 3; ++k)
    {
        const double c = ap[k] - t * ab[k];
        d2 += c * c;
    }
    return std::sqrt(d2);
}

// Records the vertices right after the snapping, then triangulates on.
class SnapProbe : public Components::qnvSweepDistDCELTriangulator
{
public:
    using qnvSweepDistDCELTriangulator::qnvSweepDistDCELTriangulator;
    bool BuildTriangles(Triangulator::TriangulatorData& td) override
    {
        RepairGraph(td);
        before = td.points;
        MoveAllPointsToSweep(td);
        after = td.points;
        moves = td.moveIndices;
        return qnvEdgeSharpeningDCELTriangulator::BuildTriangles(td);
    }
    std::vector<Vector3f> before, after;
    std::vector<std::int32_t> moves;
};

class SweepDistOracle : public stocktest::StockLogTest
{
};

TEST_F(SweepDistOracle, SnappedVerticesLieOnTheCapsuleOfAMoveTheyAsked)
{
    ShowDebugMessages();
    Settings()->m_ShowDebugMessages.value = false;
    // Tips 2 mm under the top of a 10 mm box: only the balls cut.
    const float tips[9][2] = {{4, 4},   {26, 4},  {26, 11}, {6, 11}, {6, 18},
                              {24, 21}, {12, 21}, {20, 14}, {10, 7}};
    nailneighbourtest::CutScene scene(3, Point(0, 0, 0), Point(30, 25, 10), 0.25f);
    std::vector<nailneighbourtest::CutMove> cuts;
    std::vector<Segment> capsules;
    for (int k = 0; k < 8; ++k)
    {
        const float z = k % 2 == 0 ? 8.0f : 8.5f;
        cuts.push_back({FrameAt(tips[k][0], tips[k][1], z), FrameAt(tips[k + 1][0], tips[k + 1][1], z)});
        capsules.push_back(
            {{tips[k][0], tips[k][1], z + kRadius}, {tips[k + 1][0], tips[k + 1][1], z + kRadius}});
    }
    scene.Cut(nailneighbourtest::Cutter::Ball, kRadius, cuts);
    NailNeighbourTriangulationParameters parameters;
    parameters.simulationList = scene.engine->GetSimulationList();
    parameters.box = {0, 0, 0, 30, 25, 10};

    for (const std::int32_t range : {1, 0, 2})
    {
        SCOPED_TRACE(range);
        Settings()->m_SweepDistMoveRange.value = range;
        SnapProbe probe(parameters);
        MeshPointer mesh = Triangulator::RunTriangulation(scene.Ext(), parameters, &probe);
        ASSERT_FALSE(mesh.IsNull());
        std::size_t cut = 0, moved = 0;
        double worst = 0.0;
        for (std::size_t v = 0; v < probe.moves.size(); ++v)
        {
            const std::int32_t m = probe.moves[v];
            if (m == -1)
            {
                ASSERT_EQ(probe.before[v], probe.after[v]) << "an untouched vertex stays";
                continue;
            }
            ++cut;
            moved += probe.before[v] != probe.after[v] ? 1 : 0;
            const double p[3] = {probe.after[v][0], probe.after[v][1], probe.after[v][2]};
            double best = 1e300;
            for (std::int32_t k = std::max(0, m - range); k <= std::min(7, m + range); ++k)
                best = std::min(best, std::fabs(DistanceToSegment(capsules[std::size_t(k)], p) - kRadius));
            worst = std::max(worst, best);
            ASSERT_LE(best, 1e-5) << "vertex " << v << " of move " << m << " at " << p[0] << " " << p[1]
                                  << " " << p[2];
        }
        EXPECT_GT(cut, 1000u);
        EXPECT_EQ(cut, probe.GetSnappedCount()) << "every cut vertex's own move answers";
        std::printf(
            "[ range %d ] cut vertices %zu, moved %zu, largest distance from the asked capsules %.3g mm\n",
            range, cut, moved, worst);
    }

    // The whole mesh against the analytic pocket, with the setting off and on.
    for (const bool sweep : {false, true})
    {
        Settings()->m_UseSweepDistDCELTriangulator = sweep;
        Settings()->m_SweepDistMoveRange.value = 1;
        MeshPointer mesh;
        GetMesh(scene.Ext(), parameters, mesh);
        ASSERT_FALSE(mesh.IsNull());
        double worst = 0.0, sum = 0.0;
        for (const auto& q : mesh->GetPoints())
        {
            const double p[3] = {q.x, q.y, q.z};
            double best = std::min({std::fabs(p[0]), std::fabs(p[0] - 30), std::fabs(p[1]),
                                    std::fabs(p[1] - 25), std::fabs(p[2]), std::fabs(p[2] - 10)});
            for (const Segment& s : capsules)
                best = std::min(best, std::fabs(DistanceToSegment(s, p) - kRadius));
            worst = std::max(worst, best);
            sum += best;
        }
        std::printf(
            "[ UseSweepDistDCELTriangulator %d ] %zu mesh vertices, deviation from the pocket: largest "
            "%.4g mm, mean %.4g mm\n",
            sweep ? 1 : 0, mesh->GetPoints().size(), worst, sum / double(mesh->GetPoints().size()));
    }
    Settings()->m_UseSweepDistDCELTriangulator = false;
}
} // namespace sweep_dist_snapping_oracle_test

#pragma once
// The comparer of a 3-axis field stock with the targets. Every nail top gets
// a signed deviation (negative below a target surface: gouge; positive:
// excess) packed with its target id into the nail's deviation word. A point
// counts as inside when a target surface lies above it in its column, which
// is what a tool coming from above can reach; near walls closer than one
// nail spacing probes beside the point decide. The worker prepares the
// distance calculator and the -z ray intersector (over pulled-down copies of
// the targets when borders are to be closed).
#include <qnArdevalCore/collision/qnvPointInMeshTester.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>

#include <cstdint>
#include <map>
#include <vector>

class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvFieldWorkpiece;
class qnvSimulationList;

class qnvFieldWorkPieceComparerDistTool : public qnvWorkpieceComparer
{
public:
    using Targets = std::map<std::int32_t, qnvTargetSurface>;
    using NearestHit = qnvMeshRayIntersector<RAY_MINUS_Z>;
    // The visiting order of the nails of one 4 x 4 block, as (dx, dy).
    static constexpr int kHilbertOrder[16][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 2},
                                                 {2, 2}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}, {2, 0}, {3, 0}};
    // Below this z of the unit direction to the target a point inside is a
    // floor point whatever its neighbours say.
    static constexpr double kSteepDown = -0.9986;

    // Prepares the targets on the worker thread and returns once it runs.
    // The map must outlive the comparer.
    explicit qnvFieldWorkPieceComparerDistTool(const Targets* targets = nullptr, bool tryToCloseBorders = false);
    ~qnvFieldWorkPieceComparerDistTool() override;

    // Joins the worker, then the signed deviation of a world point; at or
    // below the base height the no-material word, the outputs untouched.
    virtual float GetPointDeviation(qnvWorkpiece& stock, const Point& point, Point& closest, Point& closestNormal,
                                    std::int32_t& targetId);
    // Brings every nail's word up to date when outdated. A cancel returns
    // normally and leaves the comparer outdated; the next pass measures only
    // the nails still not computed.
    void CalculateDeviations(qnvFieldWorkpiece& stock, qnIProgressHandlerBase* handler);
    // The regions of 4-connected candidate nails, target by target. A pass
    // that was cancelled throws qnAbortedOperationException before the list
    // is touched.
    void GetGougeReport(qnvFieldWorkpiece& stock, const qnvSimulationList& list, float deviationOffset,
                        std::vector<ArdevalUtil::GougeReport>& report, qnIProgressHandlerBase* handler,
                        bool isGouge);

    // The parameter of the topmost target surface on the point's vertical
    // line along -z (negative: above the point) and its target id; 3e38 when
    // the line meets none. Without an intersector: the null-pointer error.
    float VerticalTest(const Point& point, std::int32_t& targetId) const;
    bool GetTryToCloseBorders() const { return m_tryToCloseBorders; }
    const std::vector<misc::qnAutoPointer<cadcam::qnTMesh<float>>>& GetPulledDownMeshes() const
    {
        return m_pulledDownMeshes;
    }

protected:
    // With a worker body of the caller's (tests).
    qnvFieldWorkPieceComparerDistTool(const Targets* targets, bool tryToCloseBorders, WorkerBody body);
    // The worker's own preparation: pull-down meshes, calculator, intersector.
    static void PrepareTargets(qnvWorkpieceComparer& comparer, const Targets* targets);

private:
    // The deviation of a point above the base height; h is the nail spacing.
    float ComputeDeviation(const Point& point, float h, Point& closest, Point& closestNormal,
                           std::int32_t& targetId) const;
    void MeasureNail(qnvFieldWorkpiece& stock, int i, int j, bool again) const;

    bool m_tryToCloseBorders;
    std::vector<misc::qnAutoPointer<cadcam::qnTMesh<float>>> m_pulledDownMeshes;
    // Kept alive for the calculator and the intersector, which hold raw meshes.
    std::vector<qnvSharedTarget::TargetPointer> m_keptMeshes;
    misc::qnAutoPointer<NearestHit> m_nearestHit;
};
} // namespace Ardeval

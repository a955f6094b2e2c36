#pragma once
// The comparer of the three-direction stock with the target meshes. Every
// nail end point of the X, Y and Z nails gets a signed deviation (negative
// inside a target: gouge; positive: excess) packed with its target id into
// its deviation word, so that each point is measured once per Update. The
// passes run per nail direction as OpenMP regions over the rows; the cells
// of the comparison grid (the nail spacings along x, y and z) that hold a
// point beyond its target's tolerance go into the gouge and excess cell
// maps, which GetGougeReport grows into regions of 26-connected cells.
//
// Classification is against tolerance + the offset of the last report, so
// that a report with an offset finds every cell it may report.
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>

#include <cadcam/qnTPoint.h>

#include <misc/qnAutoPointer.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvListSurface;
class qnvLoopProgress;
class qnvPointInMeshTester;
class qnvSimulationList;
struct qnvSurfaceElement;

class qnvDistToolComparer : public qnvWorkpieceComparer
{
public:
    using Targets = std::map<std::int32_t, qnvTargetSurface>;
    // x -> y -> z -> state (1: present).
    using CellMap = std::map<int, std::map<int, std::map<int, int>>>;
    // Below this |t_axis| (the sine of 4.5 degrees) the quick vote led by the
    // axis decides; the direction to the target is then nearly across it.
    static constexpr double kQuickVoteSine = 0.078459095;
    enum CellMapKind
    {
        GOUGE_CELLS = 0,
        EXCESS_CELLS = 1
    };

    // Prepares the targets on the worker thread (distance calculator and
    // inside tester) and returns once they are ready; a failure there is
    // thrown here. The map must outlive the comparer.
    explicit qnvDistToolComparer(const Targets* targets);
    ~qnvDistToolComparer() override;

    // Joins the worker; everything is measured again by the next pass.
    void Update() override;

    // Measures every point still unmeasured and classifies every point, when
    // outdated. A cancel throws qnAbortedOperationException; a failure while
    // measuring ends the pass with the collected exceptions.
    void CalculateDeviations(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                             qnIProgressHandlerBase* handler);

    // The signed deviation of one world point after joining the worker.
    float GetPointDeviation(qnvWorkpiece& stock, const qnvSimulationList& list, const Point& point,
                            const Point& normal, std::int32_t moveIndex, Point& closest, Point& closestNormal,
                            std::int32_t& targetId);
    // The signed deviation by the setting UseGECalculationMode; the variants
    // use only the inside test of their own nail axis.
    float ComputeDeviation(const qnvSimulationList& list, const Point& point, const Point& normal,
                           std::int32_t moveIndex, Point& closest, Point& closestNormal,
                           std::int32_t& targetId) const;
    float ComputeDeviationX(const qnvSimulationList& list, const Point& point, const Point& normal,
                            std::int32_t moveIndex, Point& closest, Point& closestNormal,
                            std::int32_t& targetId) const;
    float ComputeDeviationY(const qnvSimulationList& list, const Point& point, const Point& normal,
                            std::int32_t moveIndex, Point& closest, Point& closestNormal,
                            std::int32_t& targetId) const;
    float ComputeDeviationZ(const qnvSimulationList& list, const Point& point, const Point& normal,
                            std::int32_t moveIndex, Point& closest, Point& closestNormal,
                            std::int32_t& targetId) const;

    // Axis 0, 1, 2; another axis throws misc::qnException
    // "Ardeval::qnvDistToolComparer::IsPointInMesh: Unknown Coordinate!".
    bool IsPointInMesh(const Point& point, const Point& normal, const Point& toTarget, int axis) const;
    bool IsPointInMeshX(const Point& point, const Point& toTarget) const;
    bool IsPointInMeshY(const Point& point, const Point& toTarget) const;
    bool IsPointInMeshZ(const Point& point, const Point& toTarget) const;
    // The inside answer along one axis of any tester with the four votes.
    template <int Axis, typename Tester>
    static bool IsInsideAlong(const Tester& tester, const Point& point, const Point& toTarget);

    // The regions of the gouge (gouge true) or excess cells, target by target.
    void GetGougeReport(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list, float deviationOffset,
                        std::vector<ArdevalUtil::GougeReport>& report, qnIProgressHandlerBase* handler,
                        bool gouge);
    // The point of the cell with the smallest deviation, or null.
    const qnvSurfaceElement* FindWorstElement(qnvExtFieldWorkpiece& stock, int x, int y, int z,
                                              const float (&edges)[3]) const;
    bool IsReportable(const qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                      const qnvSurfaceElement* element, float threshold) const;
    // In the cell map of the last report kind; state 0 removes the cell.
    int GetCellState(int x, int y, int z) const;
    void SetCellState(int x, int y, int z, int state);

    const CellMap& GetCellMap(int kind) const { return m_cells[kind]; }
    bool IsGougeMode() const { return m_gougeMode; }
    float GetClassificationOffset() const { return m_classificationOffset; }
    const misc::qnAutoPointer<qnvPointInMeshTester>& GetTester() const { return m_tester; }
    // The cell edges along x, y and z: the nail spacings of the stock (in
    // Z-only mode the Z nails' plan spacings and the stock's precision).
    static void GetCellEdges(const qnvExtFieldWorkpiece& stock, float (&edges)[3]);
    // The decoded deviation and the target id of a deviation word.
    static float DecodeDeviation(std::int32_t word);
    static std::int32_t DecodeTargetId(std::int32_t word) { return word & 0x7f; }

protected:
    // With a worker body of the caller's (tests).
    qnvDistToolComparer(const Targets* targets, WorkerBody body);
    // The worker's own preparation: the calculator and the tester.
    static void PrepareTargets(qnvWorkpieceComparer& comparer, const Targets* targets);
    void SetTester(qnvPointInMeshTester* tester);

private:
    template <int Direction> float ComputeDeviationAlong(const qnvSimulationList& list, const Point& point,
                                                         const Point& normal, std::int32_t moveIndex,
                                                         Point& closest, Point& closestNormal,
                                                         std::int32_t& targetId) const;
    template <int Direction> void CalculateDeviationsOnSurface(qnvExtFieldWorkpiece& stock,
                                                               const qnvSimulationList& list,
                                                               qnvLoopProgress& progress);
    void GrowRegion(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list, std::int32_t targetId,
                    float threshold, const float (&edges)[3], std::vector<ArdevalUtil::GougeReport>& report);

    CellMap m_cells[2];
    bool m_gougeMode = true;
    // The offset the cells were last classified with.
    float m_classificationOffset = 0.0f;
    // Set while a report classifies words a finished pass left: nothing is
    // measured, so the order of the visit does not matter.
    bool m_reclassifyOnly = false;
    misc::qnAutoPointer<qnvPointInMeshTester> m_tester;
};

template <int Axis, typename Tester>
bool qnvDistToolComparer::IsInsideAlong(const Tester& tester, const Point& point, const Point& toTarget)
{
    const float component = Axis == 0 ? toTarget.x : Axis == 1 ? toTarget.y : toTarget.z;
    if (static_cast<double>(std::fabs(component)) < kQuickVoteSine)
    {
        if (Axis == 0)
            return tester.IsInsidePreferX(point);
        if (Axis == 1)
            return tester.IsInsidePreferY(point);
        return tester.IsInsidePreferZ(point);
    }
    return tester.IsInside(point);
}
} // namespace Ardeval

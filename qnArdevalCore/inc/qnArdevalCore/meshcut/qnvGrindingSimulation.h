#pragma once
// One grinding move into the three-direction stock: a revolved wheel along
// a spiral about the stock's rotary axis. The wheel's cutting profile
// becomes polylines, the move a chain of screw-motion segments, each
// (polyline, segment) pair the closed surface of the volume it sweeps; the
// surfaces are rasterised into the intermediate nail buffers of the three
// nail directions and the buffers are applied to the stock once per move.
//
// Serial form: one buffer per direction. Parallel form (the setting
// "ParallelGrinding" on, outside any parallel region, more than one
// configured thread and processor): W threads work N <= 6 buffers per
// direction in three statically scheduled loops per pair. The buffers live
// in the stock's single-core intersection structure and are kept from move
// to move while N stays. An exception of a buffer passes through as it was
// thrown; the buffers are then dropped, so the next move starts afresh.
//
// One object per move, on the caller's stack; not shared between threads.
#include <qnArdevalCore/meshcut/qnvGrindingIntersector.h>
#include <qnArdevalCore/meshcut/qnvGrindingPath.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/IntermediateNailBuffer.h>

#include <cadcam/qn2dGeometry.h>
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvGrindingThreadToolTrace;
class qnvToolElement;
class qnvAdditionalToolData;
class qnvAbstractNailCallback;

namespace grinding
{
// The profile (x the distance from the tool axis, y the height along it) as
// plain polylines: arcs in pieces of at most 2 degrees, other curves
// polygonised, collinear pieces of one element joined, split where not
// continuous within 0.001, every run of at least 3 points counter-clockwise.
// Appended to out. A null member of a contour throws misc::qnException.
void ExtractProfilePolylines(const cadcam::qn2dGeometry<double>& profile,
                             std::vector<qnvGrindingIntersector::Polyline>& out);
} // namespace grinding

class qnvGrindingSimulation
{
public:
    using Polyline = qnvGrindingIntersector::Polyline;

    struct Context
    {
        const qnvToolElement* toolElement = nullptr;
        const qnvAdditionalToolData* additionalToolData = nullptr;
        IntermediateNailBuffer::StampRecord stamp;
        qnvAbstractNailCallback* nailCallback = nullptr;
        // Whether the cut marks the render sub-volumes it changes.
        bool trackRenderChanges = false;
    };

    // Which form a move takes, from the setting, whether a parallel region
    // is open, the configured thread count and the processors.
    struct Form
    {
        bool parallel = false;
        std::int32_t threads = 1;
        std::int32_t buffersPerDirection = 1;
    };
    static Form ChooseForm(bool parallelSetting, bool insideParallelRegion, std::int32_t configuredThreads,
                           std::int32_t processors);

    // What the moves of the process did, for benchmarks: moves simulated,
    // (polyline, segment) pairs that reached the stock, their triangles and
    // the points the rasterisers put into buffers.
    struct Totals
    {
        std::uint64_t moves = 0;
        std::uint64_t pairs = 0;
        std::uint64_t triangles = 0;
        std::uint64_t points = 0;
    };
    static Totals GetTotals();
    static void ResetTotals();

    static constexpr int kAngularSteps = 361;
    static constexpr std::int32_t kMaxBuffersPerDirection = 6;

    explicit qnvGrindingSimulation(qnvExtFieldWorkpiece& workpiece);
    qnvGrindingSimulation(const qnvGrindingSimulation&) = delete;
    qnvGrindingSimulation& operator=(const qnvGrindingSimulation&) = delete;

    // A tool that is not revolved throws misc::qnException "Grinding is only
    // supported for revolved tools" (code 0) before anything changes.
    void Simulate(qnvMoveIntersection::Result& result, const qnvGrindingThreadToolTrace& trace,
                  const Context& context);

    // Simulate past the tool check, the element's data and the profile
    // extraction: the move with these profiles (none: nothing is cut, flags 0).
    void SimulateProfiles(qnvMoveIntersection::Result& result, const qnvGrindingThreadToolTrace& trace,
                          const Context& context, const std::vector<Polyline>& profiles);
    // The revolved cutting profile of the current tool element, appended.
    void ExtractProfiles(std::vector<Polyline>& out) const;
    void BuildPath(const qnvGrindingThreadToolTrace& trace);
    // The intersector's current triangles into the buffer. With slot masks
    // (one byte per triangle, bit j for interleaving slot j of the
    // direction), only the triangles whose bit of the buffer's slot is set.
    void RasterizeTriangles(IntermediateNailBuffer& buffer, const std::uint8_t* slotMasks = nullptr) const;
    // For triangles [begin, end): bit j of masks[i] set where triangle i may
    // reach a node of slot j of `slots` within the stock's window on the
    // grid of direction d (slot j: every slots-th row from row j); never
    // clear where the rasterisers would add a point.
    static void ComputeSlotMasks(const qnvExtFieldWorkpiece& workpiece, const std::vector<qnvSweepTriangle>& triangles,
                                 int d, std::int32_t slots, std::size_t begin, std::size_t end, std::uint8_t* masks);
    void DebugDrawPath() const;
    void DebugDrawIntersector(int pass) const;

    const std::vector<qnvGrindingPathSegment>& GetSegments() const { return m_segments; }
    qnvGrindingIntersector& GetIntersector() { return m_intersector; }
    const Form& GetLastForm() const { return m_form; }
    // For callers that drive the pieces themselves: the stock box and the element.
    void SetElement(std::uint64_t toolElementId, const qnvAdditionalToolData* data);
    void LoadStockBox();
    const double (&GetStockBox() const)[6] { return m_stockBox; }

private:
    using BufferList = std::vector<IntermediateNailBuffer*>;

    void RunSerial(const std::vector<Polyline>& profiles, const Context& context, bool& changed,
                   double (&box)[6]);
    void RunParallel(const std::vector<Polyline>& profiles, const Context& context, bool& changed,
                     double (&box)[6]);
    // ComputeSlotMasks of the current triangles [begin, end) for the three
    // directions, direction d's bytes at masks + d x the triangle count.
    void ComputeAllSlotMasks(std::int32_t slots, std::size_t begin, std::size_t end, std::uint8_t* masks) const;
    // Flush through the direction's proxy; marks the changed nails' groups
    // and unites the world box, both under the mutex when one is given.
    // Whether the stock changed.
    bool Apply(IntermediateNailBuffer& buffer, const qnvExtFieldRenderUpdateProxy& proxy, double (&box)[6],
               std::mutex* mutex);

    qnvExtFieldWorkpiece* m_workpiece;
    double m_toleranceSquared;
    double m_stockBox[6] = {0, 0, 0, 0, 0, 0};
    std::uint64_t m_toolElementId = static_cast<std::uint64_t>(-1);
    const qnvAdditionalToolData* m_additionalToolData = nullptr;
    std::vector<qnvGrindingPathSegment> m_segments;
    qnvGrindingIntersector m_intersector;
    Form m_form;
    std::uint64_t m_pairs = 0;
    std::uint64_t m_triangles = 0;
    std::int32_t m_debugGrinding = 0;
    std::int32_t m_debugInterpolation = 0;
};
} // namespace Ardeval

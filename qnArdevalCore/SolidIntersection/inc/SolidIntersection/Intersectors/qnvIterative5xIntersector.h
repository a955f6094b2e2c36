#pragma once
// The iterative 5-axis road's frame: a tool element's profile of vertical
// and horizontal lines becomes one cylinder intersector per vertical line
// (the creator), held in a bridge that walks the nails of the three
// directions under the move's box and subtracts each hit from its nail,
// stamped with the move. The factory caches one bridge per tool element.
//
// Per move: GetIntersector, then SetTrace, then IntersectNails. A factory,
// its bridges and their cylinders carry per-call scratch and serve one
// thread at a time; a parallel pass gives each interleaving division its
// own factory.
#include "SolidIntersection/Intersectors/ToolElementUniqueId.h"
#include "SolidIntersection/Intersectors/qnvIterative5xCylinderIntersector.h"

#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <cadcam/qn2dGeometry.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace cadcam
{
class ToolElementProfileData;
}

namespace Ardeval
{
class qnvAdditionalToolData;
class qnvExtFieldWorkpiece;

namespace Iterative5x
{
struct NailIndexRange
{
    std::int32_t first = 0;
    // Exclusive.
    std::int32_t end = 0;
};

struct MoveStampRecord
{
    std::int32_t moveIndex = -1;
    std::int32_t stampCode = 0;
    std::uint8_t flag = 0;
};

// One move and one interleaving. ranges[k] indexes the grid of the surface
// whose first grid axis is world k (Z surface for x, X for y, Y for z);
// box is min x, y, z then max x, y, z.
struct NailRangeRequest
{
    const NailIndexRange* ranges = nullptr;
    const float* box = nullptr;
    const MoveStampRecord* stamp = nullptr;
    FieldInterleaving interleaving;
    qnvExtFieldWorkpiece* stock = nullptr;
};

class Intersector
{
public:
    // Whether any nail changed.
    virtual bool IntersectNails(const NailRangeRequest& request) = 0;
    virtual void SetTrace(const qnvRevolvedLinearToolTrace& trace) = 0;
    virtual ~Intersector() = default;
};

template <typename Cylinder> class SingleIntersectorBridge;

// One cylinder: the Z nails, then Y, then X.
template <> class SingleIntersectorBridge<qnvIterative5xCylinderIntersector> final : public Intersector
{
public:
    explicit SingleIntersectorBridge(const qnvIterative5xCylinderIntersector& cylinder) : m_cylinder(cylinder)
    {
    }

    bool IntersectNails(const NailRangeRequest& request) override;
    void SetTrace(const qnvRevolvedLinearToolTrace& trace) override { m_cylinder.SetTrace(trace); }

    const qnvIterative5xCylinderIntersector& GetCylinder() const { return m_cylinder; }

private:
    qnvIterative5xCylinderIntersector m_cylinder;
    std::vector<NailInterval> m_intervals;
};

// The profile's cylinders in profile order; every one runs, no early exit.
class MultipleIntersectorsBridge final : public Intersector
{
public:
    void AddIntersector(const qnvIterative5xCylinderIntersector& cylinder);
    bool IntersectNails(const NailRangeRequest& request) override;
    void SetTrace(const qnvRevolvedLinearToolTrace& trace) override;

    const std::vector<std::unique_ptr<Intersector>>& GetIntersectors() const { return m_intersectors; }

private:
    std::vector<std::unique_ptr<Intersector>> m_intersectors;
};

// Walks the nails of direction D (0 X, 1 Y, 2 Z) with one cylinder; whether
// any changed. Throws "Cannot handle more than 1073741822 moves!" before
// touching a nail.
bool IntersectNailsOfDirection(int direction, qnvIterative5xCylinderIntersector& cylinder,
                               const NailRangeRequest& request, std::vector<NailInterval>& intervals);

// Turns a profile (x radius, y height) into cylinders of the current bridge:
// vertical lines become cylinders, horizontal lines and points nothing, a
// slanted line throws "Cones are not yet supported in iterative 5ax!"; arcs
// and curves are polygonised first.
class IntersectorCreator : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    explicit IntersectorCreator(double tolerance) : m_tolerance(tolerance) {}

    void Visit(const cadcam::qn2dCurve<double>& curve) override;
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override;
    void Visit(const cadcam::qn2dClosedContour<double>& contour) override;
    void Visit(const cadcam::qn2dContour<double>& contour) override;
    void Visit(const cadcam::qn2dArc<double>& arc) override;
    void Visit(const cadcam::qn2dLine<double>& line) override;
    void Visit(const cadcam::qn2dPoint<double>&) override {}

    double GetTolerance() const { return m_tolerance; }

protected:
    double m_tolerance;
    // Not owned.
    MultipleIntersectorsBridge* m_current = nullptr;
};

class IntersectorFactory : public IntersectorCreator
{
public:
    using Cache = std::map<ToolElementUniqueId, std::unique_ptr<MultipleIntersectorsBridge>>;

    explicit IntersectorFactory(double tolerance) : IntersectorCreator(tolerance) {}
    ~IntersectorFactory() override { ClearCache(); }

    // The cached bridge of the element, created from its profile on a miss;
    // the factory keeps ownership. A failed creation caches nothing.
    MultipleIntersectorsBridge& GetIntersector(const ToolElementUniqueId& key,
                                               const qnvAdditionalToolData& data);
    std::unique_ptr<MultipleIntersectorsBridge> CreateBridge(const cadcam::ToolElementProfileData& profile);
    void ClearCache() { m_cache.clear(); }

    Cache& GetIntersectors() { return m_cache; }
    std::size_t GetCount() const { return m_cache.size(); }

private:
    Cache m_cache;
};

// The move road: the nail ranges under box (min x, y, z, max x, y, z) on
// each surface's grid, then the cached bridge of the element from the
// interleaving's factory cuts the trace into the stock. Whether any nail
// changed.
bool Intersect5xIterative(const ToolElementUniqueId& key, const qnvAdditionalToolData& data,
                          const float (&box)[6], const qnvRevolvedLinearToolTrace& trace,
                          const MoveStampRecord& stamp, const FieldInterleaving& interleaving,
                          qnvExtFieldWorkpiece& stock);
} // namespace Iterative5x
} // namespace Ardeval

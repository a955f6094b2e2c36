#pragma once
// The highest point of the remaining stock along a direction n over a
// region: heights are n . p - o, the region is closed polylines projected
// along n onto the in-plane axes (u, v) of n / |n|. The 3-axis stock answers
// by its own field query; on the three-direction stock one filtered render
// pass finds it:
// the height-sorted selector hands out the highest sub-volumes first, the
// maximum-height cube filter skips boxes, the cycle filter skips cycles and
// the handler reads the triangles, all raising one shared maximum so that
// whatever cannot beat the best height found so far is left out.
//
// The cycle filter runs on the triangulation threads; the maximum it shares
// with the cube filter and the handler is raised under one lock, with the
// comparison repeated inside, and read without it (an older value only costs
// work). The handler runs on one thread at a time.
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/triangulation/qnCubeFilterBase.h>

#include <qnArdevalUtil/qnPolyLineTree.h>

#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnTPoint.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
}

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnCubeFilterMaxHeight;
class qnHeightSortedSubvolumeSelector;

namespace StockHeight
{
using Point = cadcam::qnTPoint3d<float>;
using Region = std::vector<ArdevalUtil::qnPolyLine2dTreeNode>;

// The in-plane axes of the direction taken as a unit vector, so that any
// length projects along the same line; a zero direction throws 2189 ("Can't
// normalize null vector.").
void GetPlaneAxes(const Point& direction, Point& u, Point& v);

// The query's frame: n, o, u, v and the region, with the height and the
// plane coordinates of a point.
struct HeightFrame
{
    HeightFrame(const Point& direction, float offset, const Region& region);

    float Height(const float (&p)[3]) const { return n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - o; }
    cadcam::qnTPoint2d<float> Plane(const float (&p)[3]) const
    {
        return cadcam::qnTPoint2d<float>(u[0] * p[0] + u[1] * p[1] + u[2] * p[2],
                                         v[0] * p[0] + v[1] * p[1] + v[2] * p[2]);
    }
    bool InRegion(const float (&p)[3]) const { return ArdevalUtil::IsPointInRegion(Plane(p), *region); }

    float n[3];
    float o;
    float u[3];
    float v[3];
    const Region* region;
};

// The maximum the cycle filter and the handler share with the cube filter.
class SharedMaximum
{
public:
    explicit SharedMaximum(qnCubeFilterMaxHeight* cube) : m_cube(cube) {}
    float Get() const { return m_value.load(std::memory_order_relaxed); }
    // True when h was higher and is the maximum now.
    bool Raise(float h);

private:
    std::mutex m_lock;
    std::atomic<float> m_value{-3e38f};
    qnCubeFilterMaxHeight* m_cube;
};

class qnMaxHeightCycleFilter final : public qnBasicCycleFilter
{
public:
    qnMaxHeightCycleFilter(const HeightFrame& frame, SharedMaximum& maximum) : m_frame(frame), m_maximum(maximum) {}
    bool Accept(const Brenvik::Cycle& cycle) const override;

private:
    const HeightFrame& m_frame;
    SharedMaximum& m_maximum;
};

class qnMaxHeightPrimitivesHandler final : public qnPrimitivesHandler
{
public:
    // The selector may be null (a pass without one).
    qnMaxHeightPrimitivesHandler(const HeightFrame& frame, qnHeightSortedSubvolumeSelector* selector,
                                 SharedMaximum* shared)
        : m_frame(frame), m_selector(selector), m_shared(shared)
    {
    }
    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override;
    // One triangle's share of the search.
    void TryTriangle(const float (&a)[3], const float (&b)[3], const float (&c)[3]);

    float GetMaxHeight() const { return m_maxHeight; }
    const Point& GetPosition() const { return m_position; }

private:
    using CornerRef = const float (*)[3];
    void TryPoint(const cadcam::qnTPoint2d<float>& at, const cadcam::qnTPoint2d<float> (&corners)[3],
                  const float (&heights)[3]);
    void SearchExactly(const CornerRef (&corners)[3]);

    const HeightFrame& m_frame;
    qnHeightSortedSubvolumeSelector* m_selector;
    SharedMaximum* m_shared;
    float m_maxHeight = -3e38f;
    Point m_position = Point(0.0f, 0.0f, 0.0f);
};

// The 3D polylines as the roots of the region, projected along the
// direction; an open one throws 3323 ("Found an open polyline. ...").
Region MakeRegion(const Point& direction, const std::vector<cadcam::qn3dPolyLine<float>>& polylines);
// A tree of outlines with their holes, projected the same way.
Region MakeRegion(const Point& direction, const std::vector<ArdevalUtil::qnPolyLine3dTreeNode>& roots);

// The region is made first, so an open polyline fails before anything is
// triangulated. The stock must be bound to its engine, its cuts flushed.
// -3e38 and (0, 0, 0) when no material lies over the region.
float ComputeMaxStockHeight(qnvExtFieldWorkpiece& stock, const Point& direction, float offset,
                            const std::vector<cadcam::qn3dPolyLine<float>>& polylines, Point& position);
float ComputeMaxStockHeight(qnvExtFieldWorkpiece& stock, const Point& direction, float offset,
                            const std::vector<ArdevalUtil::qnPolyLine3dTreeNode>& roots, Point& position);
// The 3-axis stock's own query; a library error it throws gives 0 with the
// position untouched, logged under "ShowDebugMessages".
float ComputeRemainingStockHeightField(qnvFieldWorkpiece& stock, const Point& direction, float offset,
                                       const std::vector<cadcam::qn3dPolyLine<float>>& polylines,
                                       Point& position);
// The same search over every triangle of a mesh of the stock.
float ComputeMaxMeshHeight(const cadcam::qnTMesh<float>& mesh, const Point& direction, float offset,
                           const Region& region, Point& position);
} // namespace StockHeight
} // namespace Ardeval

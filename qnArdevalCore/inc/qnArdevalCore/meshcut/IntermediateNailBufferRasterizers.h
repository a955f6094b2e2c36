#pragma once
// The triangle rasterisers of the grinding simulation: a world triangle
// becomes surface points on the nails of one intermediate nail buffer (one
// nail direction, one interleaving slot). The flat one gives every point the
// facet normal, the smoothed one the interpolated vertex normal where it lies
// on the facet's side of the nail, and the sweep one, for envelope
// triangles, also takes out of a point's normal its part along the motion
// where the point lies within the stock nail's span.
//
// Grid frame of direction d: (u, v, nail) = axes ((d + 1) mod 3,
// (d + 2) mod 3, d). Nodes outside the stock box's window are ignored;
// triangles outside it or of no area are rejected before any conversion.
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>
#include <qnArdevalCore/stock/GridAxis.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>

namespace Ardeval
{
class IntermediateNailBuffer;

namespace detail
{
// What the flat and the smoothed rasterisers share: the target, its grid
// frame, the window and the current triangle's facet normal.
struct NailBufferTarget
{
    using Point = cadcam::qnTPoint3d<float>;

    explicit NailBufferTarget(IntermediateNailBuffer& target);

    // The window tests and the facet normal; count is reset.
    bool Prepare(const Point& a, const Point& b, const Point& c);
    bool InWindow(std::int32_t i, std::int32_t j) const
    {
        return i >= columnBegin && i < columnEnd && j >= rowBegin && j < rowEnd;
    }
    Point ToFrame(const Point& p) const { return Point(Axis(p, uAxis), Axis(p, vAxis), Axis(p, nailAxis)); }
    static float Axis(const Point& p, int k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); }
    // The normal the smoothed rasterisers store: the interpolated one on the facet's side.
    void Choose(const float (&interpolated)[3], float (&out)[3]) const;

    IntermediateNailBuffer* buffer;
    int uAxis;
    int vAxis;
    int nailAxis;
    std::int32_t columnBegin = 0;
    std::int32_t rowBegin = 0;
    std::int32_t columnEnd = 0;
    std::int32_t rowEnd = 0;
    float facetNormal[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t count = 0;
    // Slot rows of the buffer's interleaving along v; column spacing and origin along u.
    GridAxis rows;
    double columnSpacing = 1.0;
    double columnOrigin = 0.0;
};
} // namespace detail

class IntermediateNailBufferTriangleFlatRasterizer final
    : public qnTriangleToHeightFieldRasterizer<IntermediateNailBufferTriangleFlatRasterizer>
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    explicit IntermediateNailBufferTriangleFlatRasterizer(IntermediateNailBuffer& buffer);

    // World vertices; true when a point was accepted.
    bool RasterizeTriangle(const Point& a, const Point& b, const Point& c);

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override;
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}

    const detail::NailBufferTarget& GetTarget() const { return m_target; }

private:
    detail::NailBufferTarget m_target;
};

class IntermediateNailBufferTriangleSmoothedRasterizer : public qnTriangleToHeightFieldSmoothedRasterizer
{
public:
    explicit IntermediateNailBufferTriangleSmoothedRasterizer(IntermediateNailBuffer& buffer);

    // World vertices and vertex normals; true when a point was accepted.
    bool RasterizeTriangle(const Point& a, const Point& b, const Point& c, const Point& na, const Point& nb,
                           const Point& nc);

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override;
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}

    const detail::NailBufferTarget& GetTarget() const { return m_target; }

protected:
    detail::NailBufferTarget m_target;
};

class IntermediateNailBufferSweepTriangleRasterizer final : public IntermediateNailBufferTriangleSmoothedRasterizer
{
public:
    // The segment's velocity field in world axes: v(p) = linear + angular x p.
    IntermediateNailBufferSweepTriangleRasterizer(IntermediateNailBuffer& buffer, const double (&linearVelocity)[3],
                                                  const double (&angularVelocity)[3]);

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override;

private:
    // In the grid frame.
    float m_linear[3];
    float m_angular[3];
};
} // namespace Ardeval

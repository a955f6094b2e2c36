#pragma once
// The mesh rasterisers into one list surface: every covered node gets an
// element at the crossing height (vertex data from the normal: stamp 0, no
// id, flags 0), and the cap scans combine the node with the surface's shared
// lower and upper nails (both give the default nail). Grid: the surface's
// two scalings; rows are real rows (the smoothed one converts its division's
// rows). One thread per rasteriser; parallel callers give each thread its
// own surface copy.
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

namespace Ardeval
{
namespace detail
{
qnvVertexData RasterVertexData(const float (&normal)[3]);
} // namespace detail

class qnvListSurface::Rasterizer final : public qnTriangleToHeightFieldRasterizer<qnvListSurface::Rasterizer>
{
public:
    Rasterizer(qnvListSurface& target, bool originFlag, double heightOrigin)
        : qnTriangleToHeightFieldRasterizer(target.GetScalingU(), target.GetScalingV(), originFlag, heightOrigin),
          m_target(&target)
    {
    }

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override
    {
        const qnvVertexData data = detail::RasterVertexData(normal);
        m_target->AddElementAt(static_cast<float>(i), static_cast<float>(j), height, &data);
    }
    void AddMinNailAt(std::int32_t i, std::int32_t j) override
    {
        m_target->SetDefaultNailAt(static_cast<float>(i), static_cast<float>(j));
    }
    void AddMaxNailAt(std::int32_t i, std::int32_t j) override
    {
        m_target->SetMaxNailAt(static_cast<float>(i), static_cast<float>(j));
    }
    qnvListSurface& GetTarget() const { return *m_target; }
    void SetTarget(qnvListSurface& target) { m_target = &target; }

private:
    qnvListSurface* m_target;
};

// Vertex normals interpolated; a sample normal on the other side of the nail
// than its face (face height component set per triangle) is laid flat into
// the grid plane and made unit, or zero when it has no in-plane part.
class qnvListSurface::SmoothRasterizer final : public qnTriangleToHeightFieldSmoothedRasterizer
{
public:
    SmoothRasterizer(qnvListSurface& target, const FieldInterleaving& rowDivision)
        : qnTriangleToHeightFieldSmoothedRasterizer(target.GetScalingU(), target.GetScalingV(), rowDivision,
                                                    target.GetBaseOffset()),
          m_target(&target), m_division(rowDivision)
    {
    }

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override;
    void AddMinNailAt(std::int32_t i, std::int32_t j) override
    {
        m_target->SetDefaultNailAt(static_cast<float>(i), static_cast<float>(FieldRow(j)));
    }
    void AddMaxNailAt(std::int32_t i, std::int32_t j) override
    {
        m_target->SetMaxNailAt(static_cast<float>(i), static_cast<float>(FieldRow(j)));
    }

    void SetFaceHeightComponent(float f) { m_faceHeight = f; }
    float GetFaceHeightComponent() const { return m_faceHeight; }
    qnvListSurface& GetTarget() const { return *m_target; }

private:
    std::int32_t FieldRow(std::int32_t j) const { return j * m_division.divisionCount + m_division.divisionNumber; }

    float m_faceHeight = 0.0f;
    qnvListSurface* m_target;
    FieldInterleaving m_division;
};
} // namespace Ardeval

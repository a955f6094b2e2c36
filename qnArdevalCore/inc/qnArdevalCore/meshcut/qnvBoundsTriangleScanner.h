#pragma once
// Hands the nails a mesh piece covers along one nail direction to the
// sweep's nail bounds. The scanner works on one list surface of the
// context's stock: for the three-direction stock the surface of its axis
// tag, for the 3-axis stock its nail field; the grid is that surface's
// column axis and the context's row division of its row axis. Triangles and normals come in world coordinates
// and are turned into the surface's frame (column axis, row axis, nail axis:
// y z x for X, z x y for Y, x y z for Z). The scan direction is given in the
// surface's frame; a nail normal whose nail-axis component opposes the
// direction's has that component zeroed.
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class NailBoundsContext;

// Nail-direction tags.
struct X
{
};
struct Y
{
};
struct Z
{
};

// A stock of another type than the scanner's throws misc::qnException
// "Ardeval::BoundsTriangleScanner: workpiece of wrong type"; scanning before
// the direction is set throws the null-pointer error.
template <class TWorkpiece, class TAxis>
class BoundsTriangleScanner : public qnTriangleToHeightFieldSmoothedRasterizer
{
public:
    explicit BoundsTriangleScanner(NailBoundsContext& context);
    ~BoundsTriangleScanner() override = default;

    // Column, interleaved row: one hit of the context's nail.
    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override;
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}

    // Not owned; kept until reset.
    void SetDirection(const float* direction) { m_direction = direction; }
    const float* GetDirection() const { return m_direction; }
    NailBoundsContext& GetContext() const { return *m_context; }

    // World triangle with world vertex normals.
    void ScanTriangle(const Point (&vertices)[3], const Point (&normals)[3]);

    // World to the surface's frame.
    static Point ToSurfaceFrame(const Point& world);

private:
    struct Grid
    {
        Scaling columns;
        Scaling rows;
        float heightOffset;
    };
    static Grid GridOf(NailBoundsContext& context);
    BoundsTriangleScanner(NailBoundsContext& context, const Grid& grid);

    NailBoundsContext* m_context;
    const float* m_direction = nullptr;
};

extern template class BoundsTriangleScanner<qnvExtFieldWorkpiece, X>;
extern template class BoundsTriangleScanner<qnvExtFieldWorkpiece, Y>;
extern template class BoundsTriangleScanner<qnvExtFieldWorkpiece, Z>;
extern template class BoundsTriangleScanner<qnvFieldWorkpiece, Z>;
} // namespace Ardeval

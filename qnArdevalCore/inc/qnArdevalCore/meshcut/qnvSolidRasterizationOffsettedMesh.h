#pragma once
// The offset body of a triangle set on the nails of one plane: per triangle
// the points within its offset r of it (two faces moved by r along the
// normal, three edge cylinders and three vertex balls), united over the
// triangles. Plane p reads a point (c0, c1, c2) as (c[p], c[p+1], c[p+2]):
// plane 0 is the grid of the Z nails, 1 of the X nails, 2 of the Y nails.
// Triangles are binned about 4.5 nail spacings wide over the plane; queries
// only read the instance, so one instance serves a parallel caller.
//
// Interval ends carry normals of length r (faces: the offset vector), a
// colour id (2C on the triangle's front, 2C + 1 behind it, C with colours
// off) and a weight that decides the colour where ends coincide.
#include <qnArdevalCore/collision/qnTFractedMesh.h>

#include <cadcam/qnTPoint.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
template <typename T> class qnvSolidRasterizationOffsettedMesh
{
public:
    using Vec3 = cadcam::qnTPoint3d<T>;
    struct Vec2
    {
        T u = 0, v = 0;
    };
    struct Box2
    {
        T minU = 0, minV = 0, maxU = 0, maxV = 0;
        // On the border counts as outside.
        bool StrictlyContains(T u, T v) const { return u > minU && u < maxU && v > minV && v < maxV; }
    };

    class NailClass
    {
    public:
        struct NailVertexClass
        {
            T height = 0;
            Vec3 normal;
            bool found = false;
            std::int32_t colorId = 0;
            T weight = 0;
        };
        virtual ~NailClass() = default;
        NailVertexClass upper;
        NailVertexClass lower;
    };

    class NailIntervalClass
    {
    public:
        virtual ~NailIntervalClass() = default;
        // Unites the nail with the stored intervals; with a colour tolerance,
        // ends closer than it take the colour of the heavier one.
        void AddNail(const NailClass& nail, T colorTolerance);
        std::vector<NailClass> nails;
    };

    class TriangleFaceClass
    {
    public:
        TriangleFaceClass() = default;
        TriangleFaceClass(const Vec3& a, const Vec3& b, const Vec3& c);
        virtual ~TriangleFaceClass() = default;
        bool IntersectNail(const Vec2& position, T& height) const;

    private:
        Vec3 m_first;
        Vec2 m_corners[3];
        Box2 m_box;
        bool m_degenerate = true;
        T m_slopeU = 0, m_slopeV = 0;
    };

    class SphereClass
    {
    public:
        SphereClass() = default;
        SphereClass(const Vec3& centre, T radius);
        virtual ~SphereClass() = default;
        bool IntersectNail(const Vec2& position, NailClass& nail) const;

    private:
        Vec3 m_centre;
        T m_radius = 0, m_radius2 = 0;
        Box2 m_box;
    };

    class CylinderClass
    {
    public:
        CylinderClass() = default;
        CylinderClass(const Vec3& a, const Vec3& b, T radius);
        virtual ~CylinderClass() = default;
        bool IntersectNail(const Vec2& position, NailClass& nail) const;

    private:
        Vec3 m_lower;
        Vec3 m_axis;
        T m_axisLength = 0;
        Vec3 m_unit;
        T m_projectedLength = 0;
        bool m_degenerate = true;
        bool m_vertical = false;
        T m_radius = 0, m_radius2 = 0, m_k = 0;
        Box2 m_box;
    };

    class TriagnleOffsetedClass
    {
    public:
        // "Don`t use mesh color outside range 0..0x7FFF FFFF" for a negative colour.
        TriagnleOffsetedClass(const Vec3& a, const Vec3& b, const Vec3& c, T offset, std::int32_t color);
        virtual ~TriagnleOffsetedClass() = default;
        bool IntersectNail(const Vec2& position, NailClass& nail, bool colorsOff) const;
        const Box2& GetBox() const { return m_box; }

    private:
        void SetColor(typename NailClass::NailVertexClass& end, const Vec2& position) const;

        Vec3 m_a;
        T m_offset = 0;
        Vec3 m_offsetVector;
        Vec3 m_unitNormal;
        std::int32_t m_color = 0;
        bool m_vertical = false;
        TriangleFaceClass m_upper, m_lower;
        Box2 m_box;
        SphereClass m_balls[3];
        CylinderClass m_cylinders[3];
    };

    // "Uncorrect plane number. Out of range 0..2" for another plane, "There
    // are empty input mesh and so bbox is uninitialized" for an empty box.
    qnvSolidRasterizationOffsettedMesh(const cadcam::qnTFractedMesh<T>& specification, int plane,
                                       T colorTolerance = T(0));
    misc::qnAutoPointer<NailIntervalClass> GetNailIntervals(T u, T v) const;
    // The specification's box in the plane: the caller's nail range.
    const Box2& GetBox() const { return m_box; }

private:
    const cadcam::qnTFractedMesh<T>* m_specification;
    int m_plane;
    T m_colorTolerance;
    Box2 m_box;
    std::vector<misc::qnAutoPointer<TriagnleOffsetedClass>> m_triangles;
    // Bins over the box: countU x countV lists of triangle indices.
    std::int32_t m_binsU = 0, m_binsV = 0;
    T m_binInverseU = 0, m_binInverseV = 0;
    std::vector<std::vector<std::uint32_t>> m_bins;
};

extern template class qnvSolidRasterizationOffsettedMesh<float>;
} // namespace Ardeval

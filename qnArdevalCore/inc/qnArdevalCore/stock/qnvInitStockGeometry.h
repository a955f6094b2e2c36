#pragma once
// The material a dexel-field stock starts with and its float bounding box: a
// plain box (no material of its own), a cube, a cylinder, a triangle mesh, a
// set of offsetted triangles, or a profile revolved about a turning axis.
// Immutable after construction; meshes are shared through auto pointers, the
// revolved profile is an own copy. Each kind dispatches to its slot of
// qnvInitStockGeometryVisitor, and Clone builds a new object of the same kind
// from the stored arguments. Constructors throw misc::qnException for unusable
// input, releasing what they acquired.
//
// A revolved profile lies in the turning-axis-is-X plane: x along the turning
// axis, y the distance from it. Its enclosing cylinder (radius, length, base
// point) runs along the turning axis from the profile's smallest x and
// reaches its largest distance from the axis.
#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>

namespace cadcam
{
template <typename T> class qnTMesh;
template <typename T> class qn2dContour;
template <typename T> class qnTFractedMesh;
} // namespace cadcam

namespace Ardeval
{
class qnvInitStockGeometryVisitor;

class qnvInitStockGeometry
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;
    using Point = cadcam::qnTPoint3d<float>;

    // A plain geometry: the box as given, no material.
    explicit qnvInitStockGeometry(const Box& box) : m_box(box) {}

    virtual void Accept(qnvInitStockGeometryVisitor& visitor) const;
    virtual ~qnvInitStockGeometry() = default;
    virtual misc::qnAutoPointer<qnvInitStockGeometry> Clone() const;

    const Box& GetBoundingBox() const { return m_box; }

protected:
    qnvInitStockGeometry() = default;
    qnvInitStockGeometry(const qnvInitStockGeometry&) = default;
    void SetBoundingBox(const Box& box) { m_box = box; }

private:
    Box m_box;
};

class qnvInitStockCube : public qnvInitStockGeometry
{
public:
    // The corners in any order; both are kept as given.
    qnvInitStockCube(const Point& firstCorner, const Point& secondCorner);
    void Accept(qnvInitStockGeometryVisitor& visitor) const override;
    misc::qnAutoPointer<qnvInitStockGeometry> Clone() const override;

    const Point& GetFirstCorner() const { return m_first; }
    const Point& GetSecondCorner() const { return m_second; }

private:
    Point m_first;
    Point m_second;
};

class qnvInitStockCylinder : public qnvInitStockGeometry
{
public:
    // From the base point along the axis (made unit) for the height; a zero
    // axis throws "Cannot define cylinder-stock with zero axis!", a NaN or
    // infinite one "Cannot define cylinder-stock with invalid axis!".
    qnvInitStockCylinder(float radius, float height, const Point& axis, const Point& basePoint);
    void Accept(qnvInitStockGeometryVisitor& visitor) const override;
    misc::qnAutoPointer<qnvInitStockGeometry> Clone() const override;

    float GetRadius() const { return m_radius; }
    float GetHeight() const { return m_height; }
    const Point& GetAxis() const { return m_axis; }
    const Point& GetBasePoint() const { return m_basePoint; }

private:
    float m_radius;
    float m_height;
    Point m_axis;
    Point m_basePoint;
};

class qnvInitStockMesh : public qnvInitStockGeometry
{
public:
    // An empty pointer throws "Cannot define mesh-stock with null mesh pointer!".
    explicit qnvInitStockMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh);
    void Accept(qnvInitStockGeometryVisitor& visitor) const override;
    misc::qnAutoPointer<qnvInitStockGeometry> Clone() const override;

    const misc::qnAutoPointer<cadcam::qnTMesh<float>>& GetMesh() const { return m_mesh; }

private:
    misc::qnAutoPointer<cadcam::qnTMesh<float>> m_mesh;
};

class qnvInitStockOffsettedMesh : public qnvInitStockGeometry
{
public:
    // An empty pointer throws "Cannot define offsetted mesh-stock with null
    // pointer!"; one without triangles the offsetted mesh's empty-box error.
    explicit qnvInitStockOffsettedMesh(const misc::qnAutoPointer<cadcam::qnTFractedMesh<float>>& mesh);
    void Accept(qnvInitStockGeometryVisitor& visitor) const override;
    misc::qnAutoPointer<qnvInitStockGeometry> Clone() const override;

    const misc::qnAutoPointer<cadcam::qnTFractedMesh<float>>& GetOffsettedMesh() const { return m_mesh; }

private:
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> m_mesh;
};

class qnvInitStockRevolved : public qnvInitStockGeometry
{
public:
    // The contour is copied; its box must be initialised ("Uninitialized
    // bounding box used") and the turning axis 0, 1 or 2 (the turning
    // transform's error otherwise). The arc tolerance is only kept.
    qnvInitStockRevolved(const cadcam::qn2dContour<float>& contour, double arcTolerance,
                         std::int32_t turningAxis);
    ~qnvInitStockRevolved() override;
    void Accept(qnvInitStockGeometryVisitor& visitor) const override;
    misc::qnAutoPointer<qnvInitStockGeometry> Clone() const override;

    const cadcam::qn2dContour<float>& GetContour() const { return *m_contour; }
    double GetArcTolerance() const { return m_arcTolerance; }
    std::int32_t GetTurningAxis() const { return m_turningAxis; }
    float GetRadius() const { return m_radius; }
    float GetLength() const { return m_length; }
    const Point& GetBasePoint() const { return m_basePoint; }

private:
    std::unique_ptr<cadcam::qn2dContour<float>> m_contour;
    double m_arcTolerance;
    std::int32_t m_turningAxis;
    float m_radius = 0.0f;
    float m_length = 0.0f;
    Point m_basePoint{0.0f, 0.0f, 0.0f};
};

// One operation per kind; the stock models fill their nails through it.
class qnvInitStockGeometryVisitor
{
public:
    virtual void Visit(const qnvInitStockRevolved& geometry) = 0;
    virtual void Visit(const qnvInitStockOffsettedMesh& geometry) = 0;
    virtual void Visit(const qnvInitStockMesh& geometry) = 0;
    virtual void Visit(const qnvInitStockCylinder& geometry) = 0;
    virtual void Visit(const qnvInitStockCube& geometry) = 0;
    virtual void Visit(const qnvInitStockGeometry& geometry) = 0;

protected:
    // Visitors live on their caller's stack and are never deleted through this type.
    ~qnvInitStockGeometryVisitor() = default;
};
} // namespace Ardeval

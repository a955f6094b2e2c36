#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvMeshToolFaceMarking.h>

#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvTurningIntersector.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cmath>
#include <vector>

namespace Ardeval
{
namespace MeshTool
{
namespace
{
using Mesh = qnvOpenMesh;
using Q = MATH::Quaternion<float>;

Point MarkingToPoint(const Mesh::Point& p)
{
    return Point(p[0], p[1], p[2]);
}

Point MarkingPlace(const Frame& frame, const Point& p)
{
    return Q::Rotate(frame.orientation, p) + frame.position;
}

// From the face's first three corners; zero when degenerate.
bool FacesMove(const Mesh& mesh, Mesh::FaceHandle f, const Frame& start, const Point& d, Point (&corners)[3])
{
    int k = 0;
    for (const auto v : mesh.fv_range(f))
    {
        if (k == 3)
            break;
        corners[k++] = MarkingToPoint(mesh.point(v));
    }
    if (k < 3)
        return false;
    Point n = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    const float length = std::sqrt(n.Dot(n));
    if (!(length > 0.0f))
        return false;
    n = n * (1.0f / length);
    return Q::Rotate(start.orientation, n).Dot(d) > 0.0f;
}

qnvAlignedBox3 SweptBox(const Point (&corners)[3], const Frame& start, const Frame& end)
{
    qnvAlignedBox3 box = qnvAlignedBox3::Empty();
    for (const Frame* frame : {&start, &end})
        for (const Point& c : corners)
        {
            const Point p = MarkingPlace(*frame, c);
            box.AddPoint(geom::TVector3<float>(p.x, p.y, p.z));
        }
    return box;
}

template <typename Refine>
std::int32_t MarkActive(Mesh& mesh, ColorHandle colors, const Frame& start, const Frame& end, qnvWorkpiece& stock,
                        const FieldInterleaving& interleaving, Refine&& refine)
{
    const Point d = end.position - start.position;
    std::int32_t count = 0;
    auto& colorOf = mesh.property(colors);
    for (const auto f : mesh.faces())
    {
        Point corners[3];
        FloodColor color = LeftOut;
        if (FacesMove(mesh, f, start, d, corners) && !stock.IsBoxEmpty(SweptBox(corners, start, end), interleaving) &&
            refine(corners))
        {
            color = Decompose;
            ++count;
        }
        colorOf[f.idx()] = color;
    }
    return count;
}
} // namespace

void MarkFacesByDirection(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end)
{
    const Point d = end.position - start.position;
    auto& colorOf = mesh.property(colors);
    for (const auto f : mesh.faces())
    {
        Point corners[3];
        colorOf[f.idx()] = FacesMove(mesh, f, start, d, corners) ? Decompose : LeftOut;
    }
}

std::int32_t MarkActiveFacesExt(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                                qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving)
{
    qnvUpdatedRenderable_RotationalFieldInstance& turned = stock.GetRotationalFieldInstance();
    const qnvRotationalField* field = turned.HasField() ? &turned.GetField() : nullptr;
    const int axis = turned.GetTurningAxis();
    return MarkActive(mesh, colors, start, end, stock, interleaving,
                      [&](const Point (&corners)[3])
                      {
                          if (field == nullptr)
                              return true;
                          const auto box = SweptTriangleTurningProfileBox(corners, start, end, axis);
                          return !CheckProfileBoxAgainstRotationalField(box, *field);
                      });
}

std::int32_t MarkActiveFacesField(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                                  qnvWorkpiece& stock, const FieldInterleaving& interleaving)
{
    return MarkActive(mesh, colors, start, end, stock, interleaving, [](const Point (&)[3]) { return true; });
}

cadcam::qn2dBoundingBox<float> MeshTurningProfileBox(const qnvOpenMesh& mesh, const Frame& frame, int axis)
{
    const Frame turned = qnvTurningTransformations::TransformFrameToTurningSystem(frame, axis);
    std::vector<Point> placed;
    placed.reserve(mesh.n_faces() * 3);
    for (const auto f : mesh.faces())
        for (const auto v : mesh.fv_range(f))
            placed.push_back(MarkingPlace(turned, MarkingToPoint(mesh.point(v))));
    return MeshToolSweep::ProfileBoxOfPoints(placed.data(), static_cast<int>(placed.size()));
}

cadcam::qn2dBoundingBox<float> SweptTriangleTurningProfileBox(const Point (&corners)[3], const Frame& start,
                                                              const Frame& end, int axis)
{
    const Frame s = qnvTurningTransformations::TransformFrameToTurningSystem(start, axis);
    const Frame e = qnvTurningTransformations::TransformFrameToTurningSystem(end, axis);
    qnvTurningTriangle triangle;
    for (int k = 0; k < 3; ++k)
        triangle.p[k] = MarkingPlace(s, corners[k]);
    return qnvTurningIntersector::GetSweptTriangleBox(triangle, e.position - s.position, 1e-6f);
}
} // namespace MeshTool
} // namespace Ardeval

/*
 * Colours the faces of a tool mesh that lead a move, either by direction alone or only where their
 * sweep may also meet stock, and computes the profile boxes with which a rotational field is
 * checked. Both markings read corners through the half-edge connectivity and share one facing
 * test; the stock marking adds a box test and a refining step that depends on the workpiece.
 * Colours are written by face index straight into the mesh property, which the caller must have
 * added before. Each face gets a colour, so nothing remains from an earlier marking.
 */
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
#include <memory>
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

// The connectivity asked for, or one made for the call.
class Walk
{
public:
    // m_own is empty exactly when the given connectivity fits, which is why *given is reached only
    // when it is not null. m_own has to stay declared before m_c, since members are initialised in
    // that order and m_c is bound to what m_own holds. The mesh must outlive the walk, as m_points
    // points into it.
    Walk(const Mesh& mesh, const MeshConnectivity* given)
        : m_points(mesh.points()), m_own(given != nullptr && given->Fits(mesh) ? nullptr : MeshConnectivity::Of(mesh)),
          m_c(m_own ? *m_own : *given)
    {
    }
    // The face's first three corners, in its circulator's order; false for
    // a face of fewer.
    bool FaceCorners(std::int32_t face, Point (&corners)[3]) const
    {
        const std::int32_t first = m_c.faceHalfedge[std::size_t(face)];
        std::int32_t h = first;
        for (int k = 0; k < 3; ++k)
        {
            // Back at the first half-edge before three corners were read. The corners read so far
            // are already written, so on false the array must not be used.
            if (k > 0 && h == first)
                return false;
            corners[k] = MarkingToPoint(m_points[m_c.to[std::size_t(h)]]);
            h = m_c.next[std::size_t(h)];
        }
        return true;
    }
    std::int32_t Faces() const { return static_cast<std::int32_t>(m_c.faceHalfedge.size()); }

private:
    const Mesh::Point* m_points;
    std::shared_ptr<const MeshConnectivity> m_own;
    const MeshConnectivity& m_c;
};

// From the face's first three corners; zero when degenerate.
bool FacesMove(const Walk& walk, std::int32_t f, const Frame& start, const Point& d, Point (&corners)[3])
{
    if (!walk.FaceCorners(f, corners))
        return false;
    // The cross product points to the side from which the corners run counterclockwise, so the
    // winding of the mesh decides which faces lead.
    Point n = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
    const float length = std::sqrt(n.Dot(n));
    // Written as a negated test so that a NaN length is turned away along with zero; this also
    // guards the division below.
    if (!(length > 0.0f))
        return false;
    n = n * (1.0f / length);
    // Strictly positive: for a move along x, a normal of (1,0,0) gives 1 and passes, while (0,0,1)
    // gives 0 and does not. A move of zero length therefore marks no face. Only the start
    // orientation is used.
    return Q::Rotate(start.orientation, n).Dot(d) > 0.0f;
}

// The box of six points, the triangle at both ends of the move. It holds the places in between
// when the orientation is the same at both ends.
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

// Returns the number of faces coloured Decompose, which the caller weighs against the face count
// of the mesh.
template <typename Refine>
std::int32_t MarkActive(Mesh& mesh, ColorHandle colors, const Frame& start, const Frame& end, qnvWorkpiece& stock,
                        const FieldInterleaving& interleaving, const MeshConnectivity* connectivity, Refine&& refine)
{
    const Walk walk(mesh, connectivity);
    const Point d = end.position - start.position;
    std::int32_t count = 0;
    FloodColor* colorOf = mesh.property(colors).data_vector().data();
    for (std::int32_t f = 0; f < walk.Faces(); ++f)
    {
        Point corners[3];
        FloodColor color = LeftOut;
        // The order matters: FacesMove fills the corners that the two later tests read, and
        // returns false when they are incomplete. refine runs only for faces whose swept box holds
        // material.
        if (FacesMove(walk, f, start, d, corners) && !stock.IsBoxEmpty(SweptBox(corners, start, end), interleaving) &&
            refine(corners))
        {
            color = Decompose;
            ++count;
        }
        colorOf[f] = color;
    }
    return count;
}
} // namespace

// Looks at no stock, so the result depends only on the mesh, the start orientation and the
// direction of the move.
void MarkFacesByDirection(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                          const MeshConnectivity* connectivity)
{
    const Walk walk(mesh, connectivity);
    const Point d = end.position - start.position;
    FloodColor* colorOf = mesh.property(colors).data_vector().data();
    for (std::int32_t f = 0; f < walk.Faces(); ++f)
    {
        Point corners[3];
        colorOf[f] = FacesMove(walk, f, start, d, corners) ? Decompose : LeftOut;
    }
}

std::int32_t MarkActiveFacesExt(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                                qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                                const MeshConnectivity* connectivity)
{
    qnvUpdatedRenderable_RotationalFieldInstance& turned = stock.GetRotationalFieldInstance();
    // Fetched once before the loop; null stands for a stock without a rotational field, and then
    // the box test alone decides.
    const qnvRotationalField* field = turned.HasField() ? &turned.GetField() : nullptr;
    const int axis = turned.GetTurningAxis();
    return MarkActive(mesh, colors, start, end, stock, interleaving, connectivity,
                      [&](const Point (&corners)[3])
                      {
                          if (field == nullptr)
                              return true;
                          const auto box = SweptTriangleTurningProfileBox(corners, start, end, axis);
                          // A true check means the profile box misses the turned material, hence
                          // the negation.
                          return !CheckProfileBoxAgainstRotationalField(box, *field);
                      });
}

// A stock of this kind has no rotational field to ask, so refine lets each face through.
std::int32_t MarkActiveFacesField(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                                  qnvWorkpiece& stock, const FieldInterleaving& interleaving,
                                  const MeshConnectivity* connectivity)
{
    return MarkActive(mesh, colors, start, end, stock, interleaving, connectivity,
                      [](const Point (&)[3]) { return true; });
}

// Corners are placed once per face, so shared vertices repeat: a cube of 12 triangles gives 36
// points, which is what the reservation allows for. Vertices that belong to no face do not count.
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

// The triangle is placed with the start frame and then only shifted; the end frame adds nothing
// but its position. Both frames are converted first, because the shift has to be measured in the
// turning system.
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

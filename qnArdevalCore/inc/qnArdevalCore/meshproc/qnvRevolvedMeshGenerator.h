#pragma once
// Tool element meshes revolved from a 2D profile (x the radius, y the height
// along the tool axis): every profile point becomes a ring of vertices around
// the z axis, consecutive rings are stitched, points on the axis become single
// vertices (fans), runs of the profile are joined where their ends meet, and
// open ends get flat caps. Straight pieces get flat normals and arcs radial
// ones, stored per halfedge.
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dGeometry.h>
#include <cadcam/qnTPoint.h>
#include <misc/qnAutoPointer.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

#include <cstdint>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;

// Float points; halfedge normals are requested by the generator.
using qnvRevolvedOpenMesh = OpenMesh::TriMesh_ArrayKernelT<OpenMesh::DefaultTraits>;

template <typename T> class qnvRevolvedMeshGenerator : public qn2dGeometryConstVisitor<T>
{
public:
    using Mesh = qnvRevolvedOpenMesh;
    using Point2 = qnTPoint2d<T>;
    using Ring = std::vector<OpenMesh::VertexHandle>;

    // One run of stitched rings; a ring is empty where that end is closed or on the axis.
    struct ProfileChain
    {
        Ring startRing;
        Ring endRing;
        Point2 startNormal;
        Point2 endNormal;
        Point2 startPoint;
        Point2 endPoint;
    };

    // Does the whole generation; the profile is split into y-monotone pieces
    // first (whose splitter refuses curves). Vertices and faces are appended
    // to the mesh, which is not owned.
    qnvRevolvedMeshGenerator(Mesh& mesh, const qn2dContour<T>& profile, float angleStep, float arcFactor);

    // "Not supported by qnvRevolvedMeshGenerator!"
    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

    // A normal of (0, 0) is derived from the rings when they are stitched.
    void AddProfilePoint(const Point2& p, const Point2& normal);
    // P is the newer ring.
    void StitchRings(const Ring& p, Point2 normalP, const Ring& q, Point2 normalQ);
    OpenMesh::Vec3f GetRingVertexNormal(const Point2& normal, std::int32_t ringIndex) const;
    void CloseOpenEnds();

    std::int32_t GetRingCount() const { return m_ringCount; }
    const std::vector<ProfileChain>& GetChains() const { return m_chains; }

private:
    // A face corner's vertex and the normal of its halfedge.
    struct Corner
    {
        OpenMesh::VertexHandle vertex;
        const OpenMesh::Vec3f* normal;
    };

    // A face of a band and which of the two faces at its ring index it is.
    struct BandFace
    {
        OpenMesh::FaceHandle face;
        std::size_t index;
        bool second;
    };

    Ring MakeRing(const Point2& p);
    void SetNormals(OpenMesh::Vec3f* normals, OpenMesh::FaceHandle face, const Corner (&corners)[3]) const;

    Mesh* m_mesh;
    float m_angleStep;
    float m_arcFactor;
    std::int32_t m_ringCount;
    std::vector<ProfileChain> m_chains;
    Point2 m_lastPoint;
    std::vector<float> m_cos; // of the ring angles 0 .. ring count
    std::vector<float> m_sin;
    std::vector<OpenMesh::Vec3f> m_normalsP; // scratch of StitchRings
    std::vector<OpenMesh::Vec3f> m_normalsQ;
    std::vector<BandFace> m_faces; // scratch of StitchRings
    bool m_countOnly = false;      // the constructor's counting pass
    std::size_t m_profilePoints = 0;
};

extern template class qnvRevolvedMeshGenerator<double>;
} // namespace cadcam

namespace Ardeval
{
class qnvWorkpiece;
class qnvAdditionalToolData;

// The angle step of a tolerance on a diameter: tolerance x 360 / diameter
// degrees, within 5..20 (20 for NaN).
float RevolvedMeshAngleStep(float tolerance, float diameter);

// The element's profile (from the tool data under its 64-bit key), offset and
// cut at the axis for an offset other than 0, revolved into the mesh; the
// profile and mesh dumps go to the log folder when ExportToolProfiles and
// ExportMeshTools ask for them. The element index of the dump names is the
// element's type.
void CreateRevolvedToolElementMesh(const qnvWorkpiece& stock, const qnvAdditionalToolData& toolData,
                                   std::uint64_t toolElementId, std::int32_t toolElementIndex, float offset,
                                   float tolerance, cadcam::qnvRevolvedOpenMesh& mesh);

// The same mesh handed over as a double mesh of the same faces: one point per
// vertex in vertex order, one triangle per face in face order with its
// corners in halfedge order (zero-area faces included), each normal
// (p1 - p0) x (p2 - p0); no halfedge normals are carried over.
misc::qnAutoPointer<cadcam::qnTMesh<double>> CreateRevolvedToolElementDoubleMesh(
    const qnvWorkpiece& stock, const qnvAdditionalToolData& toolData, std::uint64_t toolElementId,
    std::int32_t toolElementIndex, float offset, float tolerance, std::int32_t units);
} // namespace Ardeval

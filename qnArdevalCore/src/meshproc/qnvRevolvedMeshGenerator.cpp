// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// OpenMesh's readers and writers register themselves through this header,
// which must come before the mesh types.
#include <OpenMesh/Core/IO/MeshIO.hh>

#include <qnArdevalCore/meshproc/qnvRevolvedMeshGenerator.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvRevolvedMeshHelpers.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dGeometryYMonotoneSplitter.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnCadcamRhinoDump.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace cadcam
{
namespace
{
// Revolves a 2D tool profile around its axis into a triangle mesh with one normal per halfedge,
// and builds such meshes for tool elements. The generator's constructor does all the work: it
// splits the profile, visits the pieces once to count points and once to build, then caps what is
// still open. Each new profile point becomes a ring of vertices, with x as the radius and y as the
// height, and successive rings are stitched into bands. m_chains holds the runs of rings, and
// m_lastPoint tells which run the next point continues.
constexpr double kPi = 3.14159265358979323846;

// Points closer than 1e-12 are one profile point.
template <typename P> bool Same(const P& a, const P& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= 1e-24;
}

// The negated comparison also takes a negative or NaN radius as lying on the axis, so such a point
// becomes a single vertex.
template <typename P> bool OnAxis(const P& p)
{
    return !(p.x > 1e-5);
}

double CosDeg(double a)
{
    return std::cos(a * kPi / 180.0);
}

double SinDeg(double a)
{
    return std::sin(a * kPi / 180.0);
}
} // namespace

// The segment count is cut to a whole number and the angles are then spread evenly, so the ring
// closes exactly: a step of 7 degrees gives 51 segments of about 7.06 degrees.
template <typename T>
qnvRevolvedMeshGenerator<T>::qnvRevolvedMeshGenerator(Mesh& mesh, const qn2dContour<T>& profile, float angleStep,
                                                      float arcFactor)
    : m_mesh(&mesh), m_angleStep(angleStep), m_arcFactor(arcFactor),
      m_ringCount(static_cast<std::int32_t>(360.0f / angleStep)), m_lastPoint(T(0), T(0))
{
    // Bounds the tables and rings below. A step of 400 degrees, for example, is cut to 0 segments
    // and refused.
    if (!(m_ringCount >= 1 && m_ringCount <= 36000))
        throw misc::qnException(0, misc::qnstring(L"qnvRevolvedMeshGenerator: angle step out of range"));
    // StitchRings writes straight into the halfedge normal array, so the property has to exist
    // before the first band.
    if (!m_mesh->has_halfedge_normals())
        m_mesh->request_halfedge_normals();
    // The ring angles in float, as every ring and normal uses them.
    m_cos.resize(static_cast<std::size_t>(m_ringCount) + 1);
    m_sin.resize(static_cast<std::size_t>(m_ringCount) + 1);
    // The extra entry for the full turn matches the rings, whose last element repeats the first.
    for (std::int32_t i = 0; i <= m_ringCount; ++i)
    {
        const float theta = static_cast<float>(2.0 * kPi * static_cast<double>(i) / m_ringCount);
        m_cos[static_cast<std::size_t>(i)] = std::cos(theta);
        m_sin[static_cast<std::size_t>(i)] = std::sin(theta);
    }
    qn2dGeometryYMonotoneSplitter<T> splitter;
    const auto pieces = splitter.Split(profile);
    if (pieces.IsNull())
        misc::ThrowNullPointerAccess();
    // A first pass only counts the profile points, so the mesh's arrays are
    // allocated once: every point makes at most one ring and one band, and
    // every run at most two caps.
    m_countOnly = true;
    pieces->AcceptVisitor(*this);
    m_countOnly = false;
    const std::size_t rings = static_cast<std::size_t>(m_ringCount);
    // With 36 segments and 4 profile points on an empty mesh this reserves 4 * 37 + 2 = 150
    // vertices and 2 * 36 * 6 = 432 faces. By Euler's formula a closed surface has about as many
    // edges as vertices and faces together, here 582.
    const std::size_t vertices = m_mesh->n_vertices() + m_profilePoints * (rings + 1) + 2;
    const std::size_t faces = m_mesh->n_faces() + 2 * rings * (m_profilePoints + 2);
    m_mesh->reserve(vertices, vertices + faces, faces);
    pieces->AcceptVisitor(*this);
    CloseOpenEnds();
}

// A curve type without its own overload stops the construction instead of leaving a gap in the
// surface. The counting pass already meets it, so no vertex has been added by then.
template <typename T> void qnvRevolvedMeshGenerator<T>::Visit(const qn2dCurve<T>&)
{
    throw misc::qnException(0, misc::qnstring(L"Not supported by qnvRevolvedMeshGenerator!"));
}

template <typename T> void qnvRevolvedMeshGenerator<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    for (auto line = polyLine.GetLinesBegin(); line != polyLine.GetLinesEnd(); ++line)
        Visit(*line);
}

template <typename T> void qnvRevolvedMeshGenerator<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    // The cast selects the contour overload; without it this method would call itself without end.
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qnvRevolvedMeshGenerator<T>::Visit(const qn2dContour<T>& contour)
{
    for (const auto& element : contour)
    {
        if (element.IsNull())
            misc::ThrowNullPointerAccess();
        element->AcceptVisitor(*this);
    }
}

// The normals handed on point away from the centre for a positive sweep and towards it for a
// negative one, which is what the sign l does. They have the length of the radius and are
// normalised later.
template <typename T> void qnvRevolvedMeshGenerator<T>::Visit(const qn2dArc<T>& arc)
{
    const double radius = arc.GetRadius();
    if (std::fabs(radius) < 1e-12)
        return;
    const double c = arc.GetStartAngle();
    const double sweep = arc.GetSweepAngle();
    const double l = sweep < 0 ? -1.0 : 1.0;
    // The angle between arc points, in degrees, widens as the radius shrinks. With a ring step of
    // 10, a factor of 20 and a radius of 5 it is 10 / 5 * 0.25 * 20 = 10, so a sweep of 90 gives 9
    // pieces.
    const float per = static_cast<float>(m_angleStep / radius * 0.25 * m_arcFactor);
    const double quotient = std::fabs(sweep) / static_cast<double>(per);
    // A bounded count: a NaN or huge quotient adds only the two ends.
    const std::int64_t count = quotient >= 1.0 && quotient < 1e6 ? static_cast<std::int64_t>(quotient) : 0;
    AddProfilePoint(arc.GetStartPoint(), Point2(T(l * radius * CosDeg(c)), T(l * radius * SinDeg(c))));
    const Point2& centre = arc.GetCenter();
    const double step = count > 0 ? l * std::fabs(sweep) / static_cast<double>(count) : 0.0;
    // Only the inner points are computed. The two ends come from the arc itself, so they meet the
    // neighbouring elements closely enough for Same to recognise them.
    for (std::int64_t i = 1; i < count; ++i)
    {
        const double a = c + static_cast<double>(i) * step;
        const Point2 v(T(radius * CosDeg(a)), T(radius * SinDeg(a)));
        AddProfilePoint(Point2(centre.x + v.x, centre.y + v.y), Point2(T(l * v.x), T(l * v.y)));
    }
    AddProfilePoint(arc.GetEndPoint(),
                    Point2(T(l * radius * CosDeg(c + sweep)), T(l * radius * SinDeg(c + sweep))));
}

// A zero normal asks StitchRings to derive the direction from the two rings of the band, which
// gives a straight line its flat profile.
template <typename T> void qnvRevolvedMeshGenerator<T>::Visit(const qn2dLine<T>& line)
{
    AddProfilePoint(line.GetStartPoint(), Point2(T(0), T(0)));
    AddProfilePoint(line.GetEndPoint(), Point2(T(0), T(0)));
}

template <typename T> void qnvRevolvedMeshGenerator<T>::Visit(const qn2dPoint<T>& point)
{
    AddProfilePoint(point.GetPosition(), Point2(T(0), T(0)));
}

// Returns one entry more than there are segments, with the last repeating the first, so a band can
// use i and i + 1 without wrapping round. Radius 2 with 4 segments gives (-2,0,h), (0,2,h),
// (2,0,h) and (0,-2,h).
template <typename T> typename qnvRevolvedMeshGenerator<T>::Ring qnvRevolvedMeshGenerator<T>::MakeRing(const Point2& p)
{
    const float r = static_cast<float>(p.x);
    const float h = static_cast<float>(p.y);
    const auto count = static_cast<std::size_t>(m_ringCount);
    Ring ring(count + 1);
    // On the axis all entries hold the same vertex, from which StitchRings makes a fan of
    // triangles.
    if (OnAxis(p))
    {
        const OpenMesh::VertexHandle v = m_mesh->add_vertex(Mesh::Point(0.0f, r, h));
        std::fill(ring.begin(), ring.end(), v);
        return ring;
    }
    for (std::size_t i = 0; i < count; ++i)
        ring[i] = m_mesh->add_vertex(Mesh::Point(-r * m_cos[i], r * m_sin[i], h));
    ring[count] = ring[0];
    return ring;
}

// Extends the run that ends at the last point, or starts a new run if there is none. A run that
// arrives at the open start of a run is joined to it.
template <typename T> void qnvRevolvedMeshGenerator<T>::AddProfilePoint(const Point2& p, const Point2& normal)
{
    // The counting pass leaves before it touches m_chains or m_lastPoint, so the building pass
    // starts from the initial state.
    if (m_countOnly)
    {
        ++m_profilePoints;
        return;
    }
    // The newest matching run wins. An empty end ring marks an end that has reached the axis or
    // has been joined, and such an end cannot be extended.
    ProfileChain* prev = nullptr;
    for (auto chain = m_chains.rbegin(); chain != m_chains.rend() && prev == nullptr; ++chain)
        if (Same(chain->endPoint, m_lastPoint) && !chain->endRing.empty())
            prev = &*chain;
    // Successive elements repeat their common point, which must not make a second ring. Only the
    // normal is replaced: the band already made keeps the old one and the next band uses the new
    // one, so a corner in the profile stays a sharp edge.
    if (Same(p, m_lastPoint) && !m_chains.empty())
    {
        if (prev != nullptr)
            prev->endNormal = normal;
        return;
    }
    Ring ring = MakeRing(p);
    if (prev == nullptr)
    {
        ProfileChain chain;
        chain.startPoint = p;
        chain.endPoint = p;
        chain.endRing = ring;
        chain.endNormal = normal;
        chain.startNormal = Point2(T(0), T(0));
        // A run that starts on the axis has no hole there; its empty start ring tells
        // CloseOpenEnds to add no cap.
        if (!OnAxis(p))
        {
            chain.startRing = ring;
            chain.startNormal = normal;
        }
        m_chains.push_back(chain);
        m_lastPoint = p;
        return;
    }
    // The band needs the old end ring and its normal, so it is made before the run's end is moved
    // on.
    StitchRings(ring, normal, prev->endRing, prev->endNormal);
    // On reaching the axis the surface is closed at this end, so the ring is cleared and gets no
    // cap.
    if (OnAxis(p))
    {
        prev->endRing.clear();
        prev->endNormal = Point2(T(0), T(0));
    }
    else
    {
        prev->endRing.swap(ring);
        prev->endNormal = normal;
    }
    prev->endPoint = p;
    if (!prev->endRing.empty())
    {
        // The start found may belong to the same run, as when a closed profile away from the axis
        // returns to where it began. Both rings are cleared after the join, so no cap is put
        // across the hollow middle.
        ProfileChain* other = nullptr;
        for (auto chain = m_chains.rbegin(); chain != m_chains.rend() && other == nullptr; ++chain)
            if (Same(chain->startPoint, p) && !chain->startRing.empty())
                other = &*chain;
        if (other != nullptr)
        {
            // The joined rings lie at one place: a band of zero-area faces
            // connects the two runs.
            StitchRings(other->startRing, prev->startNormal, prev->endRing, prev->endNormal);
            prev->endRing.clear();
            other->startRing.clear();
        }
    }
    m_lastPoint = p;
}

// normals is the mesh's halfedge normal array: OpenMesh's per-halfedge
// property access compares type names as strings on every call.
template <typename T>
void qnvRevolvedMeshGenerator<T>::SetNormals(OpenMesh::Vec3f* normals, OpenMesh::FaceHandle face,
                                             const Corner (&corners)[3]) const
{
    // The face's first halfedge need not belong to the first corner given, so each halfedge is
    // matched by the vertex it points to. Keeping normals per halfedge lets two bands meet at one
    // vertex with different directions.
    OpenMesh::HalfedgeHandle halfedge = m_mesh->halfedge_handle(face);
    for (int k = 0; k < 3; ++k)
    {
        const OpenMesh::VertexHandle target = m_mesh->to_vertex_handle(halfedge);
        for (const Corner& c : corners)
            if (c.vertex == target)
            {
                normals[halfedge.idx()] = *c.normal;
                break;
            }
        halfedge = m_mesh->next_halfedge_handle(halfedge);
    }
}

// Each segment is a quad cut into two triangles. With 36 segments a band has up to 72 faces, or 36
// if one ring is a point on the axis. The winding follows the direction from q to p, so swapping
// the two rings turns the surface inside out.
template <typename T>
void qnvRevolvedMeshGenerator<T>::StitchRings(const Ring& p, Point2 normalP, const Ring& q, Point2 normalQ)
{
    const auto count = static_cast<std::size_t>(m_ringCount);
    if (p.size() != count + 1 || q.size() != count + 1)
        throw misc::qnException(0, misc::qnstring(L"qnvRevolvedMeshGenerator::StitchRings: ring size"));
    const Mesh::Point p0 = m_mesh->point(p[0]);
    const Mesh::Point q0 = m_mesh->point(q[0]);
    // Perpendicular to the profile direction from q to p, taken at ring index 0, where x is minus
    // the radius. Going up a cylinder from (5, 0) to (5, 10) gives (10, 0), which points outwards;
    // a cap from (5, 10) to the axis gives (0, 5), which points up.
    const Point2 derived(T(p0[2] - q0[2]), T(p0[0] - q0[0]));
    if (normalP.x == T(0) && normalP.y == T(0))
        normalP = derived;
    if (normalQ.x == T(0) && normalQ.y == T(0))
        normalQ = derived;
    // Each ring index's normal serves up to three halfedges.
    m_normalsP.resize(count + 1);
    m_normalsQ.resize(count + 1);
    for (std::size_t i = 0; i <= count; ++i)
    {
        m_normalsP[i] = GetRingVertexNormal(normalP, static_cast<std::int32_t>(i));
        m_normalsQ[i] = GetRingVertexNormal(normalQ, static_cast<std::int32_t>(i));
    }
    // The faces first: each one grows the halfedge normal array, which is
    // then looked up once for the whole band.
    m_faces.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        // Where both entries are the same axis vertex the triangle would have two equal corners,
        // so it is left out.
        if (p[i + 1] != p[i])
            m_faces.push_back({m_mesh->add_face(q[i], p[i], p[i + 1]), i, false});
        if (q[i + 1] != q[i])
            m_faces.push_back({m_mesh->add_face(q[i + 1], q[i], p[i + 1]), i, true});
    }
    const OpenMesh::Vec3f* np = m_normalsP.data();
    const OpenMesh::Vec3f* nq = m_normalsQ.data();
    OpenMesh::Vec3f* const normals = m_mesh->property(m_mesh->halfedge_normals_pph()).data_vector().data();
    for (const BandFace& f : m_faces)
    {
        // OpenMesh returns an invalid handle for a face it refuses, and there are no halfedges to
        // give normals to.
        if (!f.face.is_valid())
            continue;
        const std::size_t i = f.index;
        if (f.second)
            SetNormals(normals, f.face, {{q[i + 1], nq + i + 1}, {q[i], nq + i}, {p[i + 1], np + i + 1}});
        else
            SetNormals(normals, f.face, {{p[i], np + i}, {q[i], nq + i}, {p[i + 1], np + i + 1}});
    }
}

// Turns the profile normal (radial, axial) to the angle of the ring index, with the same signs as
// MakeRing. A normal of (1, 0) at index 0 gives (-1, 0, 0), in line with the first vertex at minus
// the radius. A zero normal stays zero.
template <typename T>
OpenMesh::Vec3f qnvRevolvedMeshGenerator<T>::GetRingVertexNormal(const Point2& normal, std::int32_t ringIndex) const
{
    const float radial = static_cast<float>(normal.x);
    float c = 0.0f, sn = 0.0f;
    if (ringIndex >= 0 && ringIndex <= m_ringCount)
    {
        c = m_cos[static_cast<std::size_t>(ringIndex)];
        sn = m_sin[static_cast<std::size_t>(ringIndex)];
    }
    else
    {
        const float theta = static_cast<float>(2.0 * kPi * static_cast<double>(ringIndex) / m_ringCount);
        c = std::cos(theta);
        sn = std::sin(theta);
    }
    OpenMesh::Vec3f n(-radial * c, radial * sn, static_cast<float>(normal.y));
    const float length = n.norm();
    if (length > 0.0f)
        n /= length;
    return n;
}

// Caps each run whose start or end ring is still set, using a fan around a new vertex on the axis
// at the same height.
template <typename T> void qnvRevolvedMeshGenerator<T>::CloseOpenEnds()
{
    const auto count = static_cast<std::size_t>(m_ringCount);
    for (std::size_t c = 0; c < m_chains.size(); ++c)
    {
        // Copies: stitching adds no chain, but keep the rings apart from the vector anyway.
        const ProfileChain chain = m_chains[c];
        if (!chain.startRing.empty())
        {
            const Ring centre(count + 1, m_mesh->add_vertex(Mesh::Point(0.0f, 0.0f, static_cast<float>(chain.startPoint.y))));
            // At a start the ring is passed first and the centre second; at an end it is the other
            // way round. This continues the profile's direction, so both caps get the same winding
            // as the bands.
            StitchRings(chain.startRing, chain.startNormal, centre, Point2(T(0), T(0)));
        }
        if (!chain.endRing.empty())
        {
            const Ring centre(count + 1, m_mesh->add_vertex(Mesh::Point(0.0f, 0.0f, static_cast<float>(chain.endPoint.y))));
            StitchRings(centre, Point2(T(0), T(0)), chain.endRing, chain.endNormal);
        }
    }
}

template class qnvRevolvedMeshGenerator<double>;
} // namespace cadcam

namespace Ardeval
{
namespace
{
// "id_<tool>-<element>_elem_<type>_angle_<%f>_offset_<%f>" in the log folder.
std::string DumpBaseName(std::uint64_t id, std::int32_t index, float angleStep, float offset)
{
    char name[256];
    std::snprintf(name, sizeof name, "id_%d-%d_elem_%d_angle_%f_offset_%f", ToolIdOfElementId(id),
                  ElementIndexOfElementId(id), index, static_cast<double>(angleStep), static_cast<double>(offset));
    return qnvEngineDebug::GetInstance()->GetLogDirectory().ToStdString() + name;
}
} // namespace

// The step shrinks with the tolerance and grows for thin tools, within 5 to 20 degrees: tolerance
// 0.5 at diameter 10 gives 18, while 0.01 gives 0.36 and is raised to 5. A positive tolerance with
// diameter 0 gives infinity and so 20.
float RevolvedMeshAngleStep(float tolerance, float diameter)
{
    const float step = tolerance * 2.0f * 180.0f / diameter;
    // Zero tolerance at zero diameter gives NaN, which the limits below would turn into 5, the
    // finest step; the coarsest is wanted here.
    if (std::isnan(step))
        return 20.0f;
    return std::min(20.0f, std::max(5.0f, step));
}

void CreateRevolvedToolElementMesh(const qnvWorkpiece& stock, const qnvAdditionalToolData& toolData,
                                   std::uint64_t toolElementId, std::int32_t toolElementIndex, float offset,
                                   float tolerance, cadcam::qnvRevolvedOpenMesh& mesh)
{
    const cadcam::ToolElementProfileData& data = toolData.GetToolElementProfileData(toolElementId);
    cadcam::qn2dContour<double> contour;
    data.GetContour(contour);
    const float diameter = data.GetDiameter();
    const float angleStep = RevolvedMeshAngleStep(tolerance, diameter);
    // Without an offset the contour is revolved just as the profile data delivers it, neither
    // offset nor cut.
    if (offset != 0.0f)
    {
        const double precision = static_cast<double>(stock.GetPrecision()) *
                                 qnvEngineDebug::GetInstance()->m_ToolContourToleranceMultiplier.value;
        // The threshold scales with the size of the field: a largest coordinate of 500 gives 5e-6.
        const double threshold = 1e-8 * static_cast<double>(const_cast<qnvWorkpiece&>(stock).GetMaxAbsFieldCoordinate());
        const cadcam::ToolContourOffsetStatus status =
            cadcam::OffsetToolContour(contour, static_cast<double>(offset), precision, threshold);
        static_cast<void>(status);
        // Offsetting can carry the contour across x = 0, where a radius has no meaning, so it is
        // cut there afterwards.
        cadcam::CutContourAtYAxis(contour);
    }
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (settings->m_ExportToolProfiles.value)
    {
        const std::string base = DumpBaseName(toolElementId, toolElementIndex, angleStep, offset);
        // The shared mutex keeps threads from writing dumps at the same time; equal parameters
        // lead to the same file name. It is held only while the file is written, not while the
        // mesh is built.
        std::lock_guard<std::mutex> lock(qnvToolMeshUtility::GetToolMeshMutex());
        std::ofstream out(base + ".txt");
        if (out)
            cadcam::qnCadcamRhinoDump<double>::DumpContour(contour, out);
    }
    // The constructor fills the mesh. The diameter serves as the arc factor, so an arc with a
    // quarter of the diameter as its radius is divided at the ring's own angle step.
    const cadcam::qnvRevolvedMeshGenerator<double> generator(mesh, contour, angleStep, diameter);
    if (settings->m_ExportMeshTools.value)
    {
        const std::string base = DumpBaseName(toolElementId, toolElementIndex, angleStep, offset);
        std::lock_guard<std::mutex> lock(qnvToolMeshUtility::GetToolMeshMutex());
        OpenMesh::IO::write_mesh(mesh, base + ".stl");
    }
}

// Builds the OpenMesh version first and then copies points and triangles. The normals per halfedge
// do not carry over; each triangle gets one of its own.
misc::qnAutoPointer<cadcam::qnTMesh<double>> CreateRevolvedToolElementDoubleMesh(
    const qnvWorkpiece& stock, const qnvAdditionalToolData& toolData, std::uint64_t toolElementId,
    std::int32_t toolElementIndex, float offset, float tolerance, std::int32_t units)
{
    cadcam::qnvRevolvedOpenMesh revolved;
    CreateRevolvedToolElementMesh(stock, toolData, toolElementId, toolElementIndex, offset, tolerance, revolved);
    using DoubleMesh = cadcam::qnTMesh<double>;
    DoubleMesh::PointVector points;
    DoubleMesh::TriangleVector triangles;
    points.reserve(revolved.n_vertices());
    triangles.reserve(revolved.n_faces());
    // The generator only adds vertices, so this order matches their indices and a handle's idx()
    // can serve directly as the index into points.
    for (const auto vertex : revolved.vertices())
    {
        const auto& p = revolved.point(vertex);
        points.emplace_back(p[0], p[1], p[2]);
    }
    for (const auto face : revolved.faces())
    {
        std::uint32_t corners[3] = {0, 0, 0};
        int k = 0;
        for (const auto halfedge : revolved.fh_range(face))
            if (k < 3)
                corners[k++] = static_cast<std::uint32_t>(revolved.to_vertex_handle(halfedge).idx());
        // The cross product follows the winding and is passed on unnormalised, with twice the
        // triangle's area as its length. The zero-area faces of a joined run therefore pass a
        // vector of about zero.
        const auto& p0 = points[corners[0]];
        triangles.emplace_back(corners[0], corners[1], corners[2],
                               (points[corners[1]] - p0).Cross(points[corners[2]] - p0));
    }
    return misc::qnAutoPointer<DoubleMesh>(new DoubleMesh(points, triangles, static_cast<DoubleMesh::Units>(units)));
}
} // namespace Ardeval

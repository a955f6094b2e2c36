/*
 * Turns the radial and axial nails of a rotational field into the triangles of the body swept
 * round the rotary axis. Converter walks the touched cells, reads their paired boundary points as
 * profile segments in (axial, radius) and hands them to SweepPiece, which clips them at the axis
 * and feeds a qnvRevolvedStrip. The strip passes triangles to a target, picked at compile time,
 * that writes STL, fills a mesh or appends to a vector. One ring of angles, built up front, serves
 * all segments of a run. Debug settings can shorten the sweep, and the section faces then close
 * its two ends.
 */
#include <qnArdevalCore/turning/qnvRotationalFieldSTLConverter.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <Brenvik/CubeTrianglesBuilder.h>
#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <measures/qnMeasurable.h>
#include <mesh/qnTriangleCollector.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>
#include <misc/qnFastTrig.h>

#include <array>
#include <utility>
#include <cmath>

namespace Ardeval
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;

[[noreturn]] void ThrowInvalidAxis()
{
    throw misc::qnException(0, misc::qnstring(L"Invalid rotary axis in qnvRotationalFieldSTLConverter::SaveSTL"));
}

// SaveSTL calls this before it heals the field or builds a target, so a wrong axis throws while
// field, file and mesh are still untouched.
void CheckAxis(int rotaryAxis)
{
    if (rotaryAxis < 0 || rotaryAxis > 2)
        ThrowInvalidAxis();
}

// (axial x, a, b) in world order for the rotary axis.
template <int Axis> P3 Map(float x, float a, float b)
{
    // The three orders are cyclic permutations of one another, so handedness is kept and one
    // vertex order faces outwards for all axes. (x, a, b) = (5, 1, 0) becomes (5, 1, 0), (0, 5, 1)
    // or (1, 0, 5).
    if (Axis == 0)
        return P3(x, a, b);
    if (Axis == 1)
        return P3(b, x, a);
    return P3(a, b, x);
}

// A target needs Add for one triangle and Finish after the last one. Both are called through a
// template argument, so a new target needs no base class, just these two names.
class StlTarget
{
public:
    explicit StlTarget(const misc::qnstring& fileName) : m_handler(fileName) {}
    // The writer's scale and offset stay the identity, so its own check of
    // the written corners is AddTriangle's check of these.
    void Add(const P3& a, const P3& b, const P3& c) { m_handler.GetWriter().WriteFacet(a, b, c); }
    void Finish() { m_handler.Close(); }

private:
    qnSTLWriterPrimitivesHandler m_handler;
};

// Triangles gather in the collector and reach the mesh in Finish; until then the mesh keeps its
// old content. The mesh is held by reference and must outlive the target.
class MeshTarget
{
public:
    explicit MeshTarget(cadcam::qnTMesh<float>& mesh) : m_mesh(mesh), m_collector(1e-6f) {}
    void Add(const P3& a, const P3& b, const P3& c)
    {
        P3 n = (c - b).Cross(a - b);
        const float length = n.GetLength();
        // A profile end on the axis maps to the same point for all angles, so one triangle of each
        // quad there has two equal corners. It has no area and no normal, and must go before the
        // division below.
        if (length == 0.0f)
            return;
        n = n * (1.0f / length);
        m_collector.AddTriangle(a, b, c, n);
    }
    void Finish() { m_mesh.SetFromCollector(m_collector); }

private:
    cadcam::qnTMesh<float>& m_mesh;
    cadcam::qnTriangleCollector<float> m_collector;
};

class VectorTarget
{
public:
    explicit VectorTarget(std::vector<qnvRotationalFieldSTLConverter::Triangle>& triangles) : m_triangles(triangles) {}
    // Appends behind whatever the caller's vector already holds, zero-area triangles included.
    void Add(const P3& a, const P3& b, const P3& c) { m_triangles.push_back({a, b, c}); }
    void Finish() {}

private:
    std::vector<qnvRotationalFieldSTLConverter::Triangle>& m_triangles;
};

// Two vertices per ring entry; each complete pair after the first closes
// two triangles with the previous pair.
template <class Target> class qnvRevolvedStrip
{
public:
    explicit qnvRevolvedStrip(Target& target) : m_target(target) {}
    void Reset()
    {
        m_parity = 0;
        m_hasPrevious = false;
    }
    void AddVertex(const P3& v)
    {
        m_current[m_parity] = v;
        if (m_parity == 1)
        {
            if (m_hasPrevious)
            {
                // Both triangles turn the same way. On axis 0 with p0 = (0, 1), p1 = (1, 1) and a
                // small angle, the corners (0, 1, 0), (1, 1, 0), (0, c, -s) give a normal along
                // (0, s, c - 1), away from the axis. Material on the right of p0 -> p1 therefore
                // ends up inside.
                m_target.Add(m_previous[0], m_previous[1], m_current[0]);
                m_target.Add(m_previous[1], m_current[1], m_current[0]);
            }
            m_previous[0] = m_current[0];
            m_previous[1] = m_current[1];
            m_hasPrevious = true;
        }
        m_parity ^= 1;
    }

private:
    Target& m_target;
    int m_parity = 0;
    P3 m_current[2];
    P3 m_previous[2];
    bool m_hasPrevious = false;
};

template <int Axis, class Target>
void SweepPiece(qnvRevolvedStrip<Target>& strip, const qnvRotationalFieldSTLConverter::Ring& ring, P2 p0, P2 p1)
{
    // The second call works with p0 as the first one left it. A segment that crosses the axis
    // keeps its part at positive radius; one with both ends below the axis gives nothing.
    if (!qnvRotationalFieldSTLConverter::ClipSegmentToAxis(p0, p1) ||
        !qnvRotationalFieldSTLConverter::ClipSegmentToAxis(p1, p0))
        return;
    // A piece lying on the axis sweeps no area. The other test is on the squared length, so pieces
    // up to 1e-6 long are dropped.
    if ((p0.y == 0.0f && p1.y == 0.0f) || (p1 - p0).GetLength2() <= 1e-12f)
        return;
    // One strip serves all pieces; without the reset, the first pair here would be joined to the
    // last pair of the piece before.
    strip.Reset();
    for (const std::pair<float, float>& e : ring)
    {
        strip.AddVertex(Map<Axis>(p0.x, p0.y * e.first, p0.y * e.second));
        strip.AddVertex(Map<Axis>(p1.x, p1.y * e.first, p1.y * e.second));
    }
}

// The constructor builds the ring from the debug settings of that moment, while Run reads
// m_TurningSection again for the end faces. The setting must stay the same between the two, or
// faces and sweep do not match.
template <int Axis, class Target> class Converter
{
public:
    Converter(qnvRotationalField& field, Target& target, float cosineThreshold, std::size_t segmentCount)
        : m_field(field), m_target(target), m_strip(target), m_cosineThreshold(cosineThreshold),
          m_ring(qnvRotationalFieldSTLConverter::BuildAngleRing(segmentCount))
    {
    }

    void Run()
    {
        const qnvTDexelField1d& radial = *m_field.radialNails;
        const qnvTDexelField1d& axial = *m_field.axialNails;
        // The diagonal of one cell, handed to MakeCellCorner as its distance limit: spacings 3 and
        // 4 give 5.
        const float maxDistance =
            std::sqrt(radial.scaling.spacing * radial.scaling.spacing + axial.scaling.spacing * axial.scaling.spacing);
        qnvCellPointQueue queue;
        // Cells no element touches give nothing: visit the others in the
        // order of the walk over all of them (i, then j).
        std::vector<std::pair<int, int>> cells;
        CollectTouchedCells(radial, axial, qnvCellWindow{-1, radial.GetCount(), -1, axial.GetCount()}, false,
                            false, cells);
        for (const std::pair<int, int>& cell : cells)
        {
            GetPairedCellPoints(radial, axial, cell.first, cell.second, queue);
            // Partners stand next to each other in the queue. Testing k + 1 leaves out an unpaired
            // last point and copes with an empty queue, where size() - 1 would wrap.
            for (std::size_t k = 0; k + 1 < queue.size(); k += 2)
            {
                const CellEdgePoint& a = queue[k];
                const CellEdgePoint& b = queue[k + 1];
                CellEdgePoint ca;
                if (MakeCellCorner(a, b, m_cosineThreshold, maxDistance, ca))
                {
                    // The corner splits the segment in two. The half that starts at the corner
                    // carries b's walkEntry, so each half is tested for its material side with its
                    // own pair of ends.
                    CellEdgePoint cb = ca;
                    cb.walkEntry = b.walkEntry;
                    Piece(a, ca);
                    Piece(cb, b);
                }
                else
                    Piece(a, b);
            }
        }
        if (qnvEngineDebug::GetInstance()->m_TurningSection.value != 0)
            WriteSectionFaces();
        m_target.Finish();
    }

private:
    // Material on the right of p -> q.
    void Piece(const CellEdgePoint& p, const CellEdgePoint& q)
    {
        // Swapping the ends brings material on the left over to the right, the side for which the
        // strip's triangles face outwards.
        if (KeepsMaterialOnTheLeft(p, q))
            SweepSegment(P2(q.x, q.y), P2(p.x, p.y));
        else
            SweepSegment(P2(p.x, p.y), P2(q.x, q.y));
    }

    void SweepSegment(const P2& p0, const P2& p1) { SweepPiece<Axis>(m_strip, m_ring, p0, p1); }

    // Closes the quarter left open by the section sweep. The faces lie at the ring's first
    // direction (1, 0) and its last (0, 1), in the half planes b = 0 and a = 0.
    void WriteSectionFaces()
    {
        Brenvik::BuildCubeTrianglesEdgeList edges;
        Brenvik::BuildCubeTrianglesTriangleList triangles;
        const std::array<std::int32_t, 4> window = {0, m_field.radialNails->GetCount() + 1, 0,
                                                   m_field.axialNails->GetCount() + 1};
        m_field.Triangulate(window, 0u, m_cosineThreshold, edges, triangles);
        for (const Brenvik::CubeTriangle& t : triangles.GetTriangles())
        {
            P2 v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = P2(t.vertices[c].position[0], t.vertices[c].position[2]);
            // Counter-clockwise in (axial, radius), so that both faces point
            // out of the swept body whatever order the triangulation gives.
            if ((v[1] - v[0]).Cross(v[2] - v[0]) < 0.0f)
                std::swap(v[0], v[1]);
            m_target.Add(Map<Axis>(v[0].x, v[0].y, 0.0f), Map<Axis>(v[1].x, v[1].y, 0.0f),
                         Map<Axis>(v[2].x, v[2].y, 0.0f));
            // Seen along the sweep, this end faces the opposite way to the first one, so the first
            // two corners change places to keep the normal pointing out of the body.
            m_target.Add(Map<Axis>(v[1].x, 0.0f, v[1].y), Map<Axis>(v[0].x, 0.0f, v[0].y),
                         Map<Axis>(v[2].x, 0.0f, v[2].y));
        }
    }

    qnvRotationalField& m_field;
    Target& m_target;
    qnvRevolvedStrip<Target> m_strip;
    float m_cosineThreshold;
    qnvRotationalFieldSTLConverter::Ring m_ring;
};

template <class Target>
void Convert(qnvRotationalField& field, int rotaryAxis, Target& target, float cosineThreshold,
             std::size_t segmentCount)
{
    // Turns the runtime axis into a template argument, so that Map is resolved at compile time for
    // each axis.
    switch (rotaryAxis)
    {
    case 0:
        Converter<0, Target>(field, target, cosineThreshold, segmentCount).Run();
        return;
    case 1:
        Converter<1, Target>(field, target, cosineThreshold, segmentCount).Run();
        return;
    case 2:
        Converter<2, Target>(field, target, cosineThreshold, segmentCount).Run();
        return;
    default:
        ThrowInvalidAxis();
    }
}
} // namespace

// Entries are (cos, -sin) of the angle, segmentCount + 1 in all, so n segments give n quads per
// piece. Four segments over a full turn give about (1, 0), (0, -1), (-1, 0), (0, 1) and then
// exactly (1, 0).
qnvRotationalFieldSTLConverter::Ring qnvRotationalFieldSTLConverter::BuildAngleRing(std::size_t segmentCount)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    double sweep = 2.0 * misc::kPi;
    std::pair<float, float> last(1.0f, 0.0f);
    if (settings.m_RotationalDebugView.value)
    {
        sweep = misc::kPi;
        last = {-1.0f, 0.0f};
    }
    // Tested after the debug view, so the section wins when both are set. At 270 degrees (cos,
    // -sin) is (0, 1).
    if (settings.m_TurningSection.value != 0)
    {
        sweep = 1.5 * misc::kPi;
        last = {0.0f, 1.0f};
    }
    const float step = static_cast<float>(sweep / double(segmentCount));
    Ring ring;
    ring.reserve(segmentCount + 1);
    float theta = 0.0f;
    for (std::size_t k = 0; k < segmentCount; ++k)
    {
        if (k > 0)
            theta += step;
        float s = 0.0f, c = 0.0f;
        misc::FastSinCos(theta, s, c);
        ring.emplace_back(c, -s);
    }
    // The sweep angle itself: a float 2 pi lies 1.75e-7 past the full turn.
    ring.push_back(last);
    return ring;
}

// Sweeps a single segment without a field. The ends are taken by value because clipping moves
// them; the new triangles are added to those already in the vector.
void qnvRotationalFieldSTLConverter::SweepSegment(int rotaryAxis, cadcam::qnTPoint2d<float> p0,
                                                  cadcam::qnTPoint2d<float> p1, const Ring& ring,
                                                  std::vector<Triangle>& triangles)
{
    VectorTarget target(triangles);
    qnvRevolvedStrip<VectorTarget> strip(target);
    switch (rotaryAxis)
    {
    case 0:
        SweepPiece<0>(strip, ring, p0, p1);
        return;
    case 1:
        SweepPiece<1>(strip, ring, p0, p1);
        return;
    case 2:
        SweepPiece<2>(strip, ring, p0, p1);
        return;
    default:
        ThrowInvalidAxis();
    }
}

// Moves p along the segment to radius 0 if it lies below the axis, and leaves it alone otherwise.
// p = (0, -1), q = (4, 3) gives t = 1 / 4 and p = (1, 0). False means that the segment has no
// usable crossing.
bool qnvRotationalFieldSTLConverter::ClipSegmentToAxis(cadcam::qnTPoint2d<float>& p,
                                                       const cadcam::qnTPoint2d<float>& q)
{
    if (p.y >= 0.0f)
        return true;
    // With nearly equal radii the divisor below would be close to zero.
    if (std::fabs(q.y - p.y) <= 1e-6f)
        return false;
    const float t = -p.y / (q.y - p.y);
    if (t < -1e-6f || t > 1.000001f)
        return false;
    p = cadcam::qnTPoint2d<float>(p.x + t * (q.x - p.x), 0.0f);
    return true;
}

void qnvRotationalFieldSTLConverter::SaveSTL(qnvRotationalField& field, int rotaryAxis,
                                             const misc::qnstring& fileName, float cosineThreshold,
                                             std::size_t segmentCount)
{
    CheckAxis(rotaryAxis);
    field.HealIfEnabled();
    StlTarget target(fileName);
    Convert(field, rotaryAxis, target, cosineThreshold, segmentCount);
}

void qnvRotationalFieldSTLConverter::SaveSTL(qnvRotationalField& field, int rotaryAxis,
                                             misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh,
                                             float cosineThreshold, std::size_t segmentCount)
{
    CheckAxis(rotaryAxis);
    field.HealIfEnabled();
    // An empty pointer gets a new mesh, which the caller receives through the reference; an
    // existing mesh object is reused and filled in Finish.
    if (mesh.IsNull())
        mesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Units(1)));
    MeshTarget target(*mesh);
    Convert(field, rotaryAxis, target, cosineThreshold, segmentCount);
}
} // namespace Ardeval

/*
 * Cuts or probes a stock with the volume a mesh tool covers in a straight move without turning.
 * For each region of a decomposed mesh, the copies at start and end and the side walls along the
 * contours are rasterised through a scanner built on a NailBoundsContext. The context keeps the
 * lowest and highest hit per nail, and WriteBack turns these pairs into intervals that are
 * subtracted from the stock or tested against it. WriteBack must follow each region before the
 * next one is scanned. Threads share the field by interleaving: each context sees just its own
 * lines of the second axis.
 */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvMeshToolSweep.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/meshcut/qnvCornerNormals.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvMillingMap.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace Ardeval
{
namespace
{
using Mesh = qnvOpenMesh;
using Q = MATH::Quaternion<float>;
using P = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;

P SweepToPoint(const Mesh::Point& p)
{
    return P(p[0], p[1], p[2]);
}

// A zero vector comes back unchanged instead of as NaN, so callers can still recognise it with
// IsZero.
P Normalized(const P& p)
{
    const float length = std::sqrt(p.Dot(p));
    return length > 0.0f ? p * (1.0f / length) : p;
}

bool IsZero(const P& p)
{
    return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}

ArdevalUtil::qnFieldCoordinateScaling Restricted(ArdevalUtil::qnFieldCoordinateScaling s, const FieldInterleaving& il)
{
    const std::int32_t h = std::max(1, il.divisionCount), l = il.divisionNumber;
    const std::int32_t count = s.count / h + (l < s.count % h ? 1 : 0);
    // The origin moves by l lines of the old spacing, so it has to be set before the spacing is
    // multiplied.
    s.origin = float(l) * s.spacing + s.origin;
    s.spacing = float(h) * s.spacing;
    s.count = count;
    s.length = float(count) * s.spacing;
    return s;
}

// The first point sets both corners of an uninitialised box, so its default limits do not enter
// the result.
void SweepWiden(Box& box, const P& p)
{
    if (!box.IsInitialized())
    {
        box.SetFromPoints(p, p);
        return;
    }
    box.min.Set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max.Set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}

void SweepUnite(Box& box, const Box& other)
{
    if (!other.IsInitialized())
        return;
    SweepWiden(box, other.GetMin());
    SweepWiden(box, other.GetMax());
}

// View axes (first, second, nail) of the direction back to world axes.
P ToWorld(const P& v, int direction)
{
    // Nails along X have Y and Z as view axes, nails along Y have Z and X. The view point (2, 3,
    // 7) thus becomes (7, 2, 3) for direction 0 and (3, 7, 2) for direction 1.
    if (direction == 0)
        return P(v.z, v.x, v.y);
    if (direction == 1)
        return P(v.y, v.z, v.x);
    return v;
}

// The axes are just exchanged, without a change of sign, so converting the two corners is enough.
Box BoxToWorld(const Box& box, int direction)
{
    Box out;
    if (!box.IsInitialized())
        return out;
    SweepWiden(out, ToWorld(box.GetMin(), direction));
    SweepWiden(out, ToWorld(box.GetMax(), direction));
    return out;
}
} // namespace

// For one nail direction of a three-direction stock. The first axis stays complete and the second
// is cut down to the lines of this division, so AddHit receives second indices counted within the
// division and not in the field.
NailBoundsContext::NailBoundsContext(qnvExtFieldWorkpiece& stock, int direction, const FieldInterleaving& interleaving,
                                     const qnvExtFieldRenderUpdateProxy& proxy,
                                     const qnvMoveIntersection::MoveStamp& move, float tolerance)
    : m_workpiece(&stock), m_ext(&stock), m_direction(direction),
      m_interleaving(interleaving), m_proxy(proxy), m_move(move), m_tolerance(tolerance)
{
    const qnvListSurface& surface = stock.GetSurface(direction);
    m_first = surface.GetScalingU();
    m_second = Restricted(surface.GetScalingV(), interleaving);
    m_baseOffset = surface.GetBaseOffset();
    m_firstCount = m_first.count;
    m_interleavedCount = m_second.count;
}

// For a height field, whose nails run along Z. WriteBack tells the two kinds of stock apart by
// whether m_ext is null.
NailBoundsContext::NailBoundsContext(qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                                     const qnvMoveIntersection::MoveStamp& move)
    : m_workpiece(&stock), m_field(&stock), m_direction(2), m_interleaving(interleaving),
      m_move(move)
{
    const qnvHeightField2d& field = stock.GetHeightField();
    m_first = field.GetScalingX();
    m_second = Restricted(field.GetScalingY(), interleaving);
    m_baseOffset = field.GetBaseHeight();
    m_firstCount = m_first.count;
    m_interleavedCount = m_second.count;
}

void NailBoundsMap::clear()
{
    // Only the slots in use are emptied: the table stays as large as the
    // biggest region made it.
    // An entry's slot lies on its probe path, past slots emptied before it.
    const std::size_t mask = m_slots.size() - 1;
    // Without entries the loop does not run, so a table that has not grown yet, whose mask would
    // wrap round, does no harm.
    for (std::size_t k = 0; k < m_entries.size(); ++k)
    {
        std::size_t s = Slot(m_entries[k].first, mask);
        while (m_slots[s] != static_cast<std::int32_t>(k))
            s = (s + 1) & mask;
        m_slots[s] = -1;
    }
    m_entries.clear();
}

void NailBoundsMap::Grow()
{
    // The size starts at 64 and doubles, so it stays a power of two. That is what lets the mask
    // replace a modulo and the probing wrap from the last slot to slot 0. The entries keep their
    // place and number; just the slots that point to them are built anew.
    m_slots.assign(std::max<std::size_t>(64, 2 * m_slots.size()), -1);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t k = 0; k < m_entries.size(); ++k)
    {
        std::size_t s = Slot(m_entries[k].first, mask);
        while (m_slots[s] >= 0)
            s = (s + 1) & mask;
        m_slots[s] = static_cast<std::int32_t>(k);
    }
}

// Widens the bounds of nail (i, j) by one hit and keeps the normal that belongs to each end. The
// scan order does not matter for the heights; of two hits at the same height the first one's
// normal stays.
void NailBoundsContext::AddHit(std::int32_t i, std::int32_t j, float height, const float (&normal)[3])
{
    // One number per nail, taken apart again in WriteBack: with 100 lines in the division, i = 3
    // and j = 7 give 307. It is unique while j is below the line count, and 64 bits keep the
    // product from overflowing on large fields.
    const std::int64_t key = std::int64_t(j) + std::int64_t(i) * std::int64_t(m_interleavedCount);
    const auto found = m_bounds.FindOrAdd(key);
    NailBounds& b = *found.first;
    if (found.second)
    {
        // The first hit sets both ends. A nail that gets no other height ends up with equal bounds
        // and is passed over in WriteBack.
        b.min = b.max = height;
        std::copy(normal, normal + 3, b.normalMin);
        std::copy(normal, normal + 3, b.normalMax);
        return;
    }
    // As min is not above max, a height below min cannot also be above max, and one branch is
    // enough.
    if (height < b.min)
    {
        b.min = height;
        std::copy(normal, normal + 3, b.normalMin);
    }
    else if (height > b.max)
    {
        b.max = height;
        std::copy(normal, normal + 3, b.normalMax);
    }
}

// Applies the collected bounds to the stock, subtracting them if cut is set and otherwise just
// testing for contact, and empties the map for the next region. The returned flag covers this call
// alone, but the box covers what the context has touched since it was made, because m_touched and
// m_heights are not reset.
std::pair<bool, NailBoundsContext::Box> NailBoundsContext::WriteBack(bool cut, qnvAbstractNailCallback* callback)
{
    const std::int32_t h = std::max(1, m_interleaving.divisionCount);
    const std::int32_t l = m_interleaving.divisionNumber;
    // The templates: the stamp is checked before any nail changes.
    qnvVertexData entry;
    entry.SetMoveStamp(m_move.moveIndex, m_move.elementKind, m_move.stamp ? 1 : 0);
    qnvVertexData exit = entry;

    qnvIntervalContext context(m_tolerance, m_tolerance);
    context.nailCallback = qnvNailCallbackCaller(callback, m_baseOffset);
    context.renderProxy = m_proxy;
    qnvDexelFieldView view;
    qnvNailGroupField2d<AirGroup>* airGroups = nullptr;
    qnvNailGroupField2d<HeightGroup>* heightGroups = nullptr;
    if (m_ext != nullptr)
    {
        view = m_direction == 0   ? qnvDexelFieldView::CreateForNailDir0(*m_ext)
               : m_direction == 1 ? qnvDexelFieldView::CreateForNailDir1(*m_ext)
                                  : qnvDexelFieldView::CreateForNailDir2(*m_ext);
        // The nail groups are fetched for cutting alone, since a probe leaves nothing to mark as
        // changed.
        if (cut)
            airGroups = &m_ext->GetNailGroups(m_direction, m_interleaving);
    }
    else if (cut)
        heightGroups = &m_field->GetNailGroups(m_interleaving);

    bool changed = false;
    for (const auto& item : m_bounds)
    {
        const NailBounds& b = item.second;
        // Equal bounds enclose no length, so a nail that was merely grazed is neither cut nor
        // reported as a contact.
        if (b.min == b.max)
            continue;
        const std::int32_t i = static_cast<std::int32_t>(item.first / m_interleavedCount);
        const std::int32_t jj = static_cast<std::int32_t>(item.first % m_interleavedCount);
        // Leads from the line within the division back to the line of the field: h = 4, l = 1 and
        // jj = 5 give 21. The nails of the stock are addressed with j, the nail groups of the
        // division with jj; mixing them up would mark the wrong group.
        const std::int32_t j = jj * h + l;
        qnvNailIntervalRecord interval;
        interval.start = b.min;
        interval.end = b.max;
        interval.entry = entry;
        interval.exit = exit;
        // The surface left in the stock faces against the tool surface that made it, hence the
        // reversed normals.
        const P lower = Normalized(P(-b.normalMin[0], -b.normalMin[1], -b.normalMin[2]));
        const P upper = Normalized(P(-b.normalMax[0], -b.normalMax[1], -b.normalMax[2]));
        interval.entry.normal[0] = lower.x, interval.entry.normal[1] = lower.y, interval.entry.normal[2] = lower.z;
        interval.exit.normal[0] = upper.x, interval.exit.normal[1] = upper.y, interval.exit.normal[2] = upper.z;
        context.nailCallback.nailA = i;
        context.nailCallback.nailB = j;
        context.renderProxy.nailA = i;
        context.renderProxy.nailB = j;
        bool touched = false;
        if (m_ext != nullptr)
        {
            if (cut)
            {
                touched = qnvDexelFieldView::SubtractNailInterval(view, i, j, interval, context);
                airGroups->MarkGroupChanged(i, jj);
            }
            else if (const qnvSurfaceElementList* nail = view.surface->GetNail(i, j))
                touched = nail->ProbeInterval(interval.start, interval.end, interval.entry.normal,
                                              interval.exit.normal, context);
        }
        else if (cut)
        {
            // The height field keeps no nail below its bottom.
            interval.start = std::max(interval.start, qnvHeightField2d::kBottom);
            touched = LowerTopToInterval(*m_field, i, j, interval);
            heightGroups->MarkGroupChanged(i, jj);
        }
        else
            touched = IsTopInInterval(*m_field, i, j, RangeF(b.min, b.max));
        if (!touched)
            continue;
        changed = true;
        // Gathered with the division's own line number jj; GetTouchedBox does the conversion to
        // field lines.
        m_touched[0] = std::min(m_touched[0], i);
        m_touched[1] = std::min(m_touched[1], jj);
        m_touched[2] = std::max(m_touched[2], i);
        m_touched[3] = std::max(m_touched[3], jj);
        m_heights[0] = std::min(m_heights[0], b.min);
        m_heights[1] = std::max(m_heights[1], b.max);
    }
    m_bounds.clear();
    return {changed, GetTouchedBox()};
}

// Returns the touched range in view axes, with the nail along the third axis; for nail directions
// 0 and 1 it has to go through BoxToWorld. If no nail has been touched the box stays
// uninitialised, which SweepUnite skips.
NailBoundsContext::Box NailBoundsContext::GetTouchedBox() const
{
    Box box;
    if (m_touched[2] < 0)
        return box;
    const std::int32_t h = std::max(1, m_interleaving.divisionCount);
    const std::int32_t l = m_interleaving.divisionNumber;
    // The unrestricted second axis: spacing and origin of the field.
    const float spacing2 = m_second.spacing / float(h);
    const float origin2 = m_second.origin - float(l) * spacing2;
    const P a(m_first.spacing * float(m_touched[0]) + m_first.origin,
              spacing2 * float(m_touched[1] * h + l) + origin2, m_heights[0] + m_baseOffset);
    const P b(m_first.spacing * float(m_touched[2] + 1) + m_first.origin,
              spacing2 * float((m_touched[3] + 1) * h + l) + origin2, m_heights[1] + m_baseOffset);
    box.SetFromPoints(a, b);
    return box;
}

namespace qnvMeshToolSimulation
{
namespace
{
P Place(const Frame& f, const P& p)
{
    return Q::Rotate(f.orientation, p) + f.position;
}

// Takes the part of v along d away. This holds for d of unit length alone, so callers normalise d
// first.
P RemoveAlong(const P& v, const P& d)
{
    return v - d * v.Dot(d);
}

// The halfedge from a to b, -1 when there is none.
std::int32_t FindHalfedge(const MeshTool::MeshConnectivity& c, std::int32_t a, std::int32_t b)
{
    // The halfedges leaving vertex a are the run of out between outStart[a] and outStart[a + 1],
    // so the search costs no more than the number of edges at a.
    for (std::int32_t k = c.outStart[std::size_t(a)]; k < c.outStart[std::size_t(a) + 1]; ++k)
        if (c.to[std::size_t(c.out[std::size_t(k)])] == b)
            return c.out[std::size_t(k)];
    return -1;
}

// A face's corners, corner normals and face normal as GetTriangleWithNormals
// gives them, read through the arrays: a normal looked up by handle costs a
// dynamic_cast.
class FaceReader
{
public:
    // Keeps references and plain pointers into the mesh, so mesh and connectivity must outlive the
    // reader and the mesh must not be resized meanwhile. A missing normal property leaves its
    // pointer null and sends operator() to the slower lookup.
    FaceReader(const Mesh& mesh, const MeshTool::MeshConnectivity& c)
        : m_mesh(mesh), m_c(c), m_points(mesh.points()),
          m_cornerNormals(mesh.has_halfedge_normals() ? mesh.property(mesh.halfedge_normals_pph()).data() : nullptr),
          m_faceNormals(mesh.has_face_normals() ? mesh.property(mesh.face_normals_pph()).data() : nullptr)
    {
    }
    TriangleWithNormals operator()(std::int32_t face) const
    {
        if (m_cornerNormals == nullptr || m_faceNormals == nullptr)
            return GetTriangleWithNormals(m_mesh, face);
        TriangleWithNormals t{};
        const Mesh::Normal& nf = m_faceNormals[face];
        for (int k = 0; k < 3; ++k)
            t.faceNormal[k] = nf[k];
        // Walks round the face by its halfedges. Position and corner normal both come from the
        // vertex a halfedge points to, so the two stay paired.
        const std::int32_t first = m_c.faceHalfedge[std::size_t(face)];
        std::int32_t h = first;
        for (int corner = 0; corner < 3; ++corner)
        {
            const Mesh::Point& p = m_points[m_c.to[std::size_t(h)]];
            const Mesh::Normal& n = m_cornerNormals[h];
            for (int k = 0; k < 3; ++k)
            {
                t.corners[corner][k] = p[k];
                t.normals[corner][k] = n[k];
            }
            h = m_c.next[std::size_t(h)];
            // A face with fewer than three halfedges ends the walk early; its remaining corners
            // keep the zeros from the initialisation.
            if (h == first)
                break;
        }
        return t;
    }

private:
    const Mesh& m_mesh;
    const MeshTool::MeshConnectivity& m_c;
    const Mesh::Point* m_points;
    const Mesh::Normal* m_cornerNormals;
    const Mesh::Normal* m_faceNormals;
};

// Scans one triangle with two kinds of normals: one per corner for the resulting surface, and the
// flat face normal, in the scanner's own axes, as its direction.
template <class TScanner>
void RasterizeSmoothedTriangle(TScanner& scanner, const P (&v)[3], const P (&n)[3], const P& faceNormal)
{
    const P local = TScanner::ToSurfaceFrame(faceNormal);
    const float direction[3] = {local.x, local.y, local.z};
    scanner.SetDirection(direction);
    scanner.ScanTriangle(v, n);
    // The direction array lives in this call alone, so the scanner is set back before it goes out
    // of scope.
    scanner.SetDirection(nullptr);
}

// A vertex whose corner normals all agree.
bool IsSmoothVertex(const Mesh& mesh, const MeshTool::MeshConnectivity& c, const Mesh::Normal* cornerNormals,
                    std::int32_t v)
{
    // The comparison is exact, so the slightest difference makes a vertex count as creased. A
    // vertex without faces counts as smooth.
    bool first = true;
    Mesh::Normal n;
    for (std::int32_t k = c.outStart[std::size_t(v)]; k < c.outStart[std::size_t(v) + 1]; ++k)
    {
        // The two halfedges of an edge have numbers that differ in the lowest bit. The normal
        // wanted at v is stored on the halfedge pointing to v, so the outgoing one is flipped.
        const std::int32_t in = c.out[std::size_t(k)] ^ 1;
        if (c.face[std::size_t(in)] < 0)
            continue;
        const Mesh::Normal m = cornerNormals != nullptr ? cornerNormals[in] : mesh.normal(Mesh::HalfedgeHandle(in));
        if (first)
            n = m, first = false;
        else if (!(m == n))
            return false;
    }
    return true;
}

// Gives the normals at a and b for the side wall that edge a-b sweeps out. Both are zero if the
// tool does not move or the edge runs along the move, since there is no wall then. Otherwise they
// are the flat wall normal, except on an open border edge, where each end may be blended with the
// wall next to it so that neighbouring walls join smoothly.
std::pair<Point, Point> SilhouetteNormals(const Mesh& mesh, const MeshTool::MeshConnectivity& c,
                                          const std::int32_t* edgeClass, const Frame& start, const Frame& end,
                                          std::int32_t a, std::int32_t b, float threshold)
{
    const P zero(0.0f, 0.0f, 0.0f);
    P d = end.position - start.position;
    if (IsZero(d))
        return {zero, zero};
    d = Normalized(d);
    const Mesh::Point* points = mesh.points();
    const Mesh::Normal* cornerNormals =
        mesh.has_halfedge_normals() ? mesh.property(mesh.halfedge_normals_pph()).data() : nullptr;
    const auto point = [&](std::int32_t v) { return SweepToPoint(points[v]); };
    const auto S = [&](std::int32_t v) { return Place(start, point(v)); };
    const auto E = [&](std::int32_t v) { return Place(end, point(v)); };
    // The classes are stored per edge, and halving the halfedge number gives the edge.
    const auto openBorder = [&](std::int32_t h)
    { return (edgeClass[h >> 1] & qnvConvexMeshDecomposer::kOpenBorder) != 0; };
    // Edge times travel is the wall normal: an edge along X moved along Z gives (0, -1, 0).
    // Removing the part along d afterwards keeps it perpendicular to the move in spite of
    // rounding.
    P n = RemoveAlong((S(b) - S(a)).Cross(E(a) - S(a)), d);
    if (IsZero(n))
        return {zero, zero};
    n = Normalized(n);
    const std::int32_t h = FindHalfedge(c, a, b);
    if (h < 0 || !openBorder(h))
        return {n, n};
    // Works for either end of the edge. At a the neighbouring edge arrives in the sense of a to b,
    // at b it is built in the opposite sense; the sign turns the second normal over so that it can
    // be compared with n.
    const auto blended = [&](std::int32_t vertex, std::int32_t other, float sign)
    {
        // At a creased vertex the flat normal stays, so the edge is not rounded off in the result.
        if (!IsSmoothVertex(mesh, c, cornerNormals, vertex))
            return n;
        std::int32_t best = -1;
        float bestScore = 0.0f;
        for (std::int32_t k = c.outStart[std::size_t(vertex)]; k < c.outStart[std::size_t(vertex) + 1]; ++k)
        {
            const std::int32_t g = c.out[std::size_t(k)];
            const std::int32_t neighbour = c.to[std::size_t(g)];
            if (neighbour == other || !openBorder(g))
                continue;
            // The score is highest for the neighbour that carries the edge on most nearly
            // straight. With the vertex at the origin and the other end at (1, 0), a neighbour at
            // (-1, 0) scores 1 and one at (0, 1) scores 0. The lengths are not divided out, so a
            // longer edge weighs more.
            const float score = (S(other) - S(vertex)).Dot(S(vertex) - S(neighbour));
            if (best < 0 || score > bestScore)
                best = neighbour, bestScore = score;
        }
        if (best < 0)
            return n;
        P m = ((S(vertex) - S(best)).Cross(E(best) - S(best))) * sign;
        m = RemoveAlong(m, d);
        if (!IsZero(m))
            m = Normalized(m);
        // The threshold is a cosine: at 0.5 two walls are blended if their normals are less than
        // 60 degrees apart. Past that limit the flat normal is kept.
        if (threshold < m.Dot(n))
        {
            const P sum = m + n;
            return IsZero(sum) ? sum : Normalized(sum);
        }
        return n;
    };
    return {blended(a, b, 1.0f), blended(b, a, -1.0f)};
}

// Sweeps the regions one after another for one nail direction. The normals of the faces are turned
// by the start orientation for both ends of the move, so end has to have the same orientation as
// start; SweepConvexPiecesExt and SweepConvexPiecesField see to that with Unturned.
template <class TScanner>
SweepResult SweepWith(const qnvConvexMeshDecomposer& decomposer, const Frame& start, const Frame& end,
                      NailBoundsContext& context, float threshold, bool cut, qnvAbstractNailCallback* callback)
{
    SweepResult result{false, Box()};
    if (callback != nullptr)
    {
        const P& a = decomposer.GetDirection();
        // The callback learns the nail direction from the first non-zero component of the
        // decomposer's direction, before any nail is written.
        callback->SetNailDirection(qnvCoordinateSelector(a.x != 0.0f ? 0u : a.y != 0.0f ? 1u : 2u));
    }
    P d = end.position - start.position;
    // Without travel there is no direction to build walls from, so nothing is scanned and the
    // result says untouched.
    if (IsZero(d))
        return result;
    d = Normalized(d);
    const Mesh& mesh = decomposer.GetMesh();
    const MeshTool::MeshConnectivity& c = decomposer.GetConnectivity();
    const FaceReader faceReader(mesh, c);
    const std::int32_t* classes = mesh.property(decomposer.GetEdgeClassHandle()).data_vector().data();
    TScanner scanner(context);
    const auto& regions = decomposer.GetRegions();
    const auto& contours = decomposer.GetContours();
    const auto point = [&](std::int32_t v) { return SweepToPoint(mesh.point(Mesh::VertexHandle(v))); };
    for (std::size_t r = 0; r < regions.size(); ++r)
    {
        if (regions[r].empty())
            continue;
        // The label of the first face stands for the whole region and serves below to tell which
        // side of a contour edge belongs to it.
        const MeshTool::FloodColor label = decomposer.GetLabel(regions[r].front());
        for (const auto& loop : contours[r])
        {
            if (loop.size() < 2)
                continue;
            // Joins neighbouring entries alone, not the last with the first, so a closed contour
            // has to repeat its first vertex at the end.
            for (std::size_t k = 0; k + 1 < loop.size(); ++k)
            {
                std::int32_t a = loop[k], b = loop[k + 1];
                const P pa = point(a), pb = point(b);
                // Puts the ends in a fixed order by position. An edge shared by two regions is
                // then scanned with the same triangles from both sides, so their walls meet on the
                // same nails. Because coordinates and not vertex numbers decide, this also holds
                // for separate vertices at the same place.
                if (std::make_tuple(pb.x, pb.y, pb.z) < std::make_tuple(pa.x, pa.y, pa.z))
                    std::swap(a, b);
                const P As = Place(start, point(a)), Bs = Place(start, point(b));
                const P Ae = Place(end, point(a)), Be = Place(end, point(b));
                auto normals = SilhouetteNormals(mesh, c, classes, start, end, a, b, threshold);
                P na = normals.first, nb = normals.second;
                P faceNormal = (Bs - As).Cross(Ae - As);
                if (faceNormal.Dot(na) < 0.0f)
                    faceNormal = -faceNormal;
                // Orient the quad outward: the region's own half-edge along the edge runs with the loop.
                P e(0.0f, 0.0f, 0.0f);
                const std::int32_t h = FindHalfedge(c, a, b);
                if (h >= 0)
                {
                    std::int32_t f = c.face[std::size_t(h)];
                    // If the face on this side is missing or belongs to another region, the one
                    // across the edge is taken.
                    if (f < 0 || decomposer.GetLabel(f) != label)
                        f = c.face[std::size_t(h ^ 1)];
                    if (f >= 0)
                    {
                        // The face's own halfedge joining a and b, in its loop's order.
                        const std::int32_t first = c.faceHalfedge[std::size_t(f)];
                        std::int32_t g = first;
                        do
                        {
                            const std::int32_t from = c.to[std::size_t(g ^ 1)];
                            const std::int32_t to = c.to[std::size_t(g)];
                            if ((from == a && to == b) || (from == b && to == a))
                            {
                                // The edge vector runs in the order of the face's own loop and not
                                // in the sorted order of a and b, which says nothing about the
                                // side on which the region lies.
                                e = Q::Rotate(start.orientation, point(to) - point(from));
                                break;
                            }
                            g = c.next[std::size_t(g)];
                        } while (g != first);
                    }
                }
                // For a counter-clockwise face in the XY plane the lower edge is e = (1, 0, 0);
                // with d = (0, 0, 1) the product e x d is (0, -1, 0), away from the face. If no
                // face was found, e is zero and nothing is turned.
                if (e.Cross(d).Dot(faceNormal) < 0.0f)
                {
                    // The three normals turn together; otherwise the corner normals would
                    // contradict the direction given to the scanner.
                    na = -na, nb = -nb, faceNormal = -faceNormal;
                }
                // The wall is split along the diagonal from Bs to Ae, which both triangles share,
                // so no gap opens between them. The normals belong to the vertices a and b and are
                // the same at start and end.
                const P t1[3] = {As, Bs, Ae}, n1[3] = {na, nb, na};
                const P t2[3] = {Bs, Be, Ae}, n2[3] = {nb, nb, na};
                RasterizeSmoothedTriangle(scanner, t1, n1, faceNormal);
                RasterizeSmoothedTriangle(scanner, t2, n2, faceNormal);
            }
        }
        for (const std::int32_t face : regions[r])
        {
            const TriangleWithNormals t = faceReader(face);
            P corners[3], normals[3];
            const P fn = Q::Rotate(start.orientation, P(t.faceNormal[0], t.faceNormal[1], t.faceNormal[2]));
            // Within this loop c is the corner number and hides the connectivity of the same name.
            for (int c = 0; c < 3; ++c)
            {
                corners[c] = P(t.corners[c][0], t.corners[c][1], t.corners[c][2]);
                normals[c] = Q::Rotate(start.orientation, P(t.normals[c][0], t.normals[c][1], t.normals[c][2]));
            }
            const P sv[3] = {Place(start, corners[0]), Place(start, corners[1]), Place(start, corners[2])};
            // The two copies of a face close the swept volume at opposite ends, so the normals of
            // the start copy are reversed and those of the end copy are kept.
            const P sn[3] = {-normals[0], -normals[1], -normals[2]};
            RasterizeSmoothedTriangle(scanner, sv, sn, -fn);
            const P ev[3] = {Place(end, corners[0]), Place(end, corners[1]), Place(end, corners[2])};
            RasterizeSmoothedTriangle(scanner, ev, normals, fn);
        }
        // Written region by region because a nail has room for a single pair of bounds. If one
        // region covers 0 to 2 and another 5 to 7, two calls leave the material between 2 and 5
        // standing, while one common call would remove 0 to 7.
        const auto written = context.WriteBack(cut, callback);
        result.first = written.first || result.first;
        if (written.first)
            SweepUnite(result.second, written.second);
    }
    return result;
}

// Fetches the decomposition for nail direction k. The decompositions have to be made before the
// sweep; a missing one ends in an exception instead of being built here.
std::shared_ptr<qnvConvexMeshDecomposer> Decomposer(MillingMapEntry& entry, std::size_t k)
{
    if (entry.decompositions.size() <= k || !entry.decompositions[k])
        misc::ThrowNullPointerAccess();
    return entry.decompositions[k];
}

// Keeps the travel of the move and drops its turn, which makes the sweep a pure translation.
Frame Unturned(const Frame& start, const Frame& end)
{
    return Frame(end.position, start.orientation);
}
} // namespace

// Gives SilhouetteNormals to callers that hold a mesh and an edge property but no connectivity.
// The connectivity is looked up on each call, so SweepWith uses the inner function directly.
std::pair<Point, Point> SmoothSilhouetteNormals(const qnvOpenMesh& mesh, OpenMesh::EPropHandleT<std::int32_t> edgeClass,
                                                const Frame& start, const Frame& end, std::int32_t a, std::int32_t b,
                                                float threshold)
{
    const auto connectivity = MeshTool::MeshConnectivity::Of(mesh);
    return SilhouetteNormals(mesh, *connectivity, mesh.property(edgeClass).data_vector().data(), start, end, a, b,
                             threshold);
}

// Selects the scanner type once per sweep from the kind of stock and the nail direction, so no
// such choice is left for the single triangle. The scanner must match the context: its axes decide
// which coordinates become nail indices and which the height.
SweepResult SweepPiecesIntoNails(const qnvConvexMeshDecomposer& decomposer, const Frame& start, const Frame& end,
                                 NailBoundsContext& context, float threshold, bool cut,
                                 qnvAbstractNailCallback* callback)
{
    if (dynamic_cast<qnvFieldWorkpiece*>(&context.GetWorkpiece()) != nullptr)
        return SweepWith<BoundsTriangleScanner<qnvFieldWorkpiece, Z>>(decomposer, start, end, context, threshold, cut,
                                                                      callback);
    switch (context.GetDirection())
    {
    case 0:
        return SweepWith<BoundsTriangleScanner<qnvExtFieldWorkpiece, X>>(decomposer, start, end, context, threshold,
                                                                         cut, callback);
    case 1:
        return SweepWith<BoundsTriangleScanner<qnvExtFieldWorkpiece, Y>>(decomposer, start, end, context, threshold,
                                                                         cut, callback);
    default:
        return SweepWith<BoundsTriangleScanner<qnvExtFieldWorkpiece, Z>>(decomposer, start, end, context, threshold,
                                                                         cut, callback);
    }
}

// Sweeps the tool through the three nail directions in turn, each with its own decomposition,
// context and render proxy. Just the division named by interleaving is handled, so the whole field
// is covered when the callers between them pass all divisions.
SweepResult SweepConvexPiecesExt(MillingMapEntry& entry, qnvExtFieldWorkpiece& stock, const Frame& start,
                                 const Frame& end, const FieldInterleaving& interleaving, bool cut,
                                 bool trackRenderChanges, qnvAbstractNailCallback* callback,
                                 const qnvMoveIntersection::MoveStamp& move, float threshold)
{
    qnvProfileTimer timer("3xMT subtract");
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, stock, trackRenderChanges);
    // The tolerance grows with the size of the field, so it stays in proportion to the
    // coordinates.
    const float tolerance = stock.ScaleByFieldMagnitude(1e-5f);
    const Frame flatEnd = Unturned(start, end);
    SweepResult result{false, Box()};
    for (const int direction : {2, 1, 0})
    {
        const auto decomposer = Decomposer(entry, std::size_t(direction));
        NailBoundsContext context(stock, direction, interleaving, proxies[direction], move, tolerance);
        const SweepResult r = SweepPiecesIntoNails(*decomposer, start, flatEnd, context, threshold, cut, callback);
        if (r.first)
        {
            result.first = true;
            // The box comes back in the view axes of its direction and has to be converted before
            // the three can be united.
            SweepUnite(result.second, BoxToWorld(r.second, direction));
        }
    }
    return result;
}

// The height field has nails along Z alone, so decomposition 2 is enough. View axes and world axes
// agree there, and the box is returned without conversion.
SweepResult SweepConvexPiecesField(MillingMapEntry& entry, qnvFieldWorkpiece& stock, const Frame& start,
                                   const Frame& end, const FieldInterleaving& interleaving, bool cut,
                                   qnvAbstractNailCallback* callback, const qnvMoveIntersection::MoveStamp& move,
                                   float threshold)
{
    qnvProfileTimer timer("3xMT subtract");
    const auto decomposer = Decomposer(entry, 2);
    NailBoundsContext context(stock, interleaving, move);
    return SweepPiecesIntoNails(*decomposer, start, Unturned(start, end), context, threshold, cut, callback);
}
} // namespace qnvMeshToolSimulation
} // namespace Ardeval

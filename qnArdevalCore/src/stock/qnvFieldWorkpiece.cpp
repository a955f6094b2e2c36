/*
 * Keeps a stock as a height field: a grid of vertical nails over x and y, each storing its height
 * above the field's base. Initialize sizes the grid and what is derived from it, and AddVolume
 * then fills it. Cuts are buffered in intersection structures, one for the whole field and one per
 * interleaving division, so volume, bounds and triangulation call FlushPendingCuts before they
 * read. Box and shape queries ask the nail groups of a single division, with z taken relative to
 * the field origin. The invalidation methods mark sub-volumes, nail groups and the volume tracker
 * as changed.
 */
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/meshcut/qnvCylinderRasterizer.h>
#include <qnArdevalCore/meshcut/qnvFieldWorkpieceRasterizer.h>
#include <qnArdevalCore/meshcut/qnvMeshImport.h>
#include <qnArdevalCore/meshcut/qnvRasterGridState.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderer.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructuresImpl.h>
#include <qnArdevalCore/stock/qnvGridIndex.h>
#include <qnArdevalCore/stock/qnvIndexRectangleUnion.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvHeightFieldNeighbourAdapter.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <cadcam/qn3dPolyLine.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

namespace Ardeval
{
template class InterleavedIntersectionStructures<qnvFieldIntersectionStructure, qnvFieldWorkpiece>;

namespace
{
using gridindex::CeilIndex;
using gridindex::FloorIndex;
using gridindex::Quotient;

// Used as the start value of an empty bounding box, which an ordinary coordinate replaces at once,
// and as the entry or exit value that means no hit in the cylinder fill.
constexpr float kEmpty = 3e38f;
// The two deviation words that carry no deviation.
constexpr std::int32_t kDeviationNotSet = -1;
// The word -1 has all bits set and is what ResetDeviation writes; this one has all bits but the
// sign set.
constexpr std::int32_t kDeviationMarker = 2147483647;
// Below this much finishing work a flush's divisions finish on the calling
// thread: waking a team from a passive wait takes 0.1 to 0.4 ms here.
constexpr std::int64_t kFinishInTurnBelowNs = 150000;

qnvAlignedBox3 Aligned(const cadcam::qnTPoint3d<float>& lo, const cadcam::qnTPoint3d<float>& hi)
{
    return qnvAlignedBox3(math::TVector3<float>(lo.x, lo.y, lo.z), math::TVector3<float>(hi.x, hi.y, hi.z));
}

// Touching boxes meet.
bool Meet(const qnvAlignedBox3& a, const qnvAlignedBox3& b)
{
    // A NaN coordinate makes its comparisons false, so it can't separate the boxes by itself.
    return !(a.max.x < b.min.x || b.max.x < a.min.x || a.max.y < b.min.y || b.max.y < a.min.y ||
             a.max.z < b.min.z || b.max.z < a.min.z);
}

// Takes a box from world z to the height above the field origin that the nail groups work with.
// Its x and y stay in world coordinates.
qnvAlignedBox3 ShiftZ(qnvAlignedBox3 box, float dz)
{
    box.min.z -= dz;
    box.max.z -= dz;
    return box;
}

// Moving the centre is enough, since neither orientation nor extent depends on the position.
qnvBox3 ShiftZ(qnvBox3 box, float dz)
{
    box.centre.z -= dz;
    return box;
}

// The way back to world z. An empty box passes through untouched, so that its corners stay exactly
// those of Empty() and callers can still recognise it.
qnvAlignedBox3 ShiftBack(const qnvAlignedBox3& box, float dz)
{
    return box.IsEmpty() ? box : ShiftZ(box, -dz);
}

// The overlap of an aligned box with an oriented box, in world coordinates,
// clipped to the aligned box; false when they do not meet.
bool OverlapInside(const qnvAlignedBox3& box, const qnvBox3& orientedBox, qnvAlignedBox3& overlap)
{
    // The aligned box is rewritten as an oriented one with an identity rotation, because the
    // overlap test takes two oriented boxes.
    const qnvBox3 aligned(box, math::TMatrix3<float>::Identity());
    qnvAlignedBox3 inA, inB;
    if (!qnvBox3::GetOverlapBounds(aligned, orientedBox, inA, inB))
        return false;
    // The bounds come relative to the aligned box's centre and are moved to world coordinates
    // here. The intersection then trims what rounding may have pushed past the box.
    overlap =
        qnvAlignedBox3::Intersect(qnvAlignedBox3(inA.min + aligned.centre, inA.max + aligned.centre), box);
    return !overlap.IsEmpty();
}

// The nail-count factor of one axis of the memory estimate, saturating.
unsigned __int128 EstimateFactor(float length, float precision)
{
    // The whole steps in the length plus two: length 100 at precision 0.5 gives 200 + 2 = 202.
    const float q = std::floor(length / precision);
    // A zero precision gives infinity or, with zero length, NaN. Both are caught here, because
    // converting such a float to an integer is undefined.
    if (std::isnan(q) || q >= 4.0e18f)
        return static_cast<unsigned __int128>(4000000000000000000ull);
    // A negative quotient counts as zero steps, which leaves a factor of 2.
    return static_cast<unsigned __int128>(q < 0.0f ? 0u : static_cast<std::uint64_t>(q)) + 2u;
}

// ---------------------------------------------------------------- point in polylines

using D3 = cadcam::qnTPoint3d<double>;

double Dot(const D3& a, const D3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The point projected onto the plane (n, p0).
D3 OntoPlane(const D3& x, const D3& n, const D3& p0)
{
    // Dividing by the squared length lets n have any length but zero. With n = (0, 0, 2), p0 at z
    // = 1 and x at z = 5, g is -8 / 4 = -2 and the result lies at z = 5 - 4 = 1.
    const double g = -Dot(n, x - p0) / Dot(n, n);
    return x + n * g;
}

double PointSegmentDistance2(const D3& p, const D3& a, const D3& b)
{
    const D3 d = b - a;
    const double l2 = Dot(d, d);
    // The parameter is clamped to the segment, so beyond an end the distance is measured to that
    // end. A segment of no length uses a.
    const double s = l2 > 0.0 ? std::min(1.0, std::max(0.0, Dot(p - a, d) / l2)) : 0.0;
    const D3 q = a + d * s - p;
    return Dot(q, q);
}

double PointRayDistance2(const D3& p, const D3& origin, const D3& dir)
{
    const double l2 = Dot(dir, dir);
    // Clamped at the origin only, since a ray has no far end. A zero direction reduces the ray to
    // its origin.
    const double t = l2 > 0.0 ? std::max(0.0, Dot(p - origin, dir) / l2) : 0.0;
    const D3 q = origin + dir * t - p;
    return Dot(q, q);
}

// The closest points of segment a-b and the ray origin + t dir (t >= 0),
// with the parameter clamps of the segment-segment algorithm.
double SegmentRayDistance(const D3& a, const D3& b, const D3& origin, const D3& dir, D3& onRay)
{
    const D3 d1 = b - a;
    const D3 r = a - origin;
    const double A = Dot(d1, d1), E = Dot(dir, dir), F = Dot(dir, r), C = Dot(d1, r), B = Dot(d1, dir);
    double s = 0.0, t = 0.0;
    // A segment no longer than 1e-4 is treated as the point a, which leaves only the ray parameter
    // to solve.
    if (A <= 1e-8)
        t = E > 0.0 ? std::max(0.0, F / E) : 0.0;
    else
    {
        const double denominator = A * E - B * B;
        // A tiny denominator means that the two are nearly parallel. The closest pair is then not
        // well defined, so the search starts from a with s = 0.
        s = denominator >= 1e-8 ? std::min(1.0, std::max(0.0, (B * F - C * E) / denominator)) : 0.0;
        t = E > 0.0 ? (B * s + F) / E : 0.0;
        if (t < 0.0)
        {
            // The closest point would lie behind the ray's origin, so the origin is taken instead.
            // That makes the earlier s stale, and it is solved again as the origin's projection
            // onto the segment.
            t = 0.0;
            s = std::min(1.0, std::max(0.0, -C / A));
        }
    }
    onRay = origin + dir * t;
    const D3 q = a + d1 * s - onRay;
    return std::sqrt(Dot(q, q));
}

// The outcome of one ray cast: the point lies on an outline, the ray passes too near a segment end
// to be counted reliably, or the crossing count can be used.
enum class Parity
{
    Inside,
    Void,
    Counted
};

// Counts where the ray from f along dir crosses the outlines, all projected onto the plane first.
// The count is meaningful only with Counted; the two other results return in the middle of the
// walk. The crossings vector is passed in so that its storage is reused between casts.
Parity CountCrossings(const D3& f, const D3& dir, const D3& n, const D3& p0,
                      const qnvFieldWorkpiece::PolyLines& polylines, int& count, std::vector<D3>& crossings)
{
    count = 0;
    crossings.clear();
    for (const cadcam::qn3dPolyLine<double>& line : polylines)
    {
        const auto& points = line.GetPoints();
        // Only consecutive points are joined. No segment runs from the last point to the first, so
        // a closed outline has to repeat its first point at the end.
        for (std::size_t k = 0; k + 1 < points.size(); ++k)
        {
            const D3 a = OntoPlane(points[k], n, p0), b = OntoPlane(points[k + 1], n, p0);
            // The limits here are squared distances: 1e-8 is a distance of 1e-4 to the outline,
            // and the 1e-4 below is 0.01 between a segment end and the ray.
            if (PointSegmentDistance2(f, a, b) <= 1e-8)
                return Parity::Inside;
            // A ray through a shared corner would meet both neighbouring segments or just touch
            // them, and the parity could come out either way. The caller therefore casts again.
            if (PointRayDistance2(a, f, dir) <= 1e-4 || PointRayDistance2(b, f, dir) <= 1e-4)
                return Parity::Void;
            D3 q;
            // Unlike the helpers above, this one returns a plain distance, so 1e-6 is not a
            // square.
            if (SegmentRayDistance(a, b, f, dir, q) > 1e-6)
                continue;
            // Crossings within 0.01 of each other count once, so an edge that occurs in two
            // polylines does not flip the parity twice.
            const bool seen = std::any_of(crossings.begin(), crossings.end(),
                                          [&](const D3& c) { return Dot(c - q, c - q) <= 1e-4; });
            if (!seen)
            {
                crossings.push_back(q);
                ++count;
            }
        }
    }
    return Parity::Counted;
}

// Ray parity in the plane; a ray that grazes a segment end is cast again in a
// pseudo-random direction, at most ten times.
bool IsInsidePolylines(const D3& f, const D3& n, const D3& p0, const qnvFieldWorkpiece::PolyLines& polylines,
                       std::mt19937& random, std::vector<D3>& crossings)
{
    std::uniform_real_distribution<double> value(0.0, 20.0);
    D3 far = f + D3(10.0, 10.0, 10.0);
    for (int attempt = 0; attempt <= 10; ++attempt)
    {
        if (attempt > 0)
        {
            const double a = value(random) + 10.0, b = value(random) + 10.0, c = value(random) + 10.0;
            // The signs depend on the attempt, so that retries don't all point into the same
            // octant: attempts 3, 6 and 9 turn x around, 5 and 10 turn y, and 7 turns z. Each
            // component has a size between 10 and 30.
            far = f + D3(attempt % 3 == 0 ? -a : a, attempt % 5 == 0 ? -b : b, attempt % 7 == 0 ? -c : c);
        }
        int count = 0;
        const Parity parity =
            CountCrossings(f, OntoPlane(far, n, p0) - f, n, p0, polylines, count, crossings);
        if (parity == Parity::Inside)
            return true;
        // An odd number of crossings means inside: a point within a square leaves it once, a point
        // beside it crosses no edge or two.
        if (parity == Parity::Counted)
            return count % 2 != 0;
    }
    // The first cast and all ten retries grazed a segment end; the point then counts as outside.
    return false;
}

// The normal mapped by the inverse transpose of diag(sx, sy, 1), as its
// cofactor diag(sy, sx, sx sy) (defined for a zero scale too), made unit.
void ScaleNormal(float* n, float sx, float sy)
{
    // With sx = 2 and sy = 1 the normal (0.6, 0, 0.8) becomes (0.6, 0, 1.6), and (0.351, 0, 0.936)
    // after division by its length. Stretching x by two halves the slope; scaling the normal like
    // a point would steepen it.
    const float v[3] = {n[0] * sy, n[1] * sx, n[2] * sx * sy};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negation so that a NaN length is caught along with zero. The normal then stays
    // as it was.
    if (!(length > 0.0f))
        return;
    for (int k = 0; k < 3; ++k)
        n[k] = v[k] / length;
}
} // namespace

// ---------------------------------------------------------------- construction

qnvFieldWorkpiece::qnvFieldWorkpiece()
    : m_fieldStructures(new FieldStructures(this)), m_renderManager(new qnvHeightFieldRenderManager())
{
    SetModelKind(1);
}

qnvFieldWorkpiece::~qnvFieldWorkpiece()
{
    QNV_DEBUG_LINE(L"qnvFieldWorkpiece::~qnvFieldWorkpiece");
}

void qnvFieldWorkpiece::GetFieldScaling(Scaling& x, Scaling& y, Scaling& z) const
{
    if (!m_initialized)
        throw misc::qnException(0, L"Can't return field-scaling for non-initialized workpiece!");
    x = GetXYScalings()[0];
    y = GetXYScalings()[1];
    // The nails stand on x and y only. There is no grid along z, so its scaling has a count of 0
    // and a neutral spacing of 1.
    z = Scaling(0, 1.0f, 0.0f, 0.0f);
}

void qnvFieldWorkpiece::ResetTriangulator()
{
    SetTriangulator(misc::qnAutoPointer<qnvTriangulator>(new qnvROAMTriangulator()));
}

void qnvFieldWorkpiece::CreateDefaultRenderer()
{
    SetRenderer(misc::qnAutoPointer<qnvWorkpieceRenderer>(new qnvHeightFieldRenderer()));
}

qnvWorkpiece::SubVolumes qnvFieldWorkpiece::GetSubVolumes()
{
    FlushPendingCuts();
    return SubVolumeList();
}

void qnvFieldWorkpiece::ReleaseIntersectionBuffers()
{
    // Finishing comes first, so that no buffered cut depends on a structure that Recreate
    // replaces.
    m_fieldStructures->FinishAll();
    m_fieldStructures->Recreate();
}

void qnvFieldWorkpiece::Initialize(const Box& box, float precision, bool)
{
    box.CheckInitialized();
    // Cleared until the last step. If anything below throws, the stock counts as uninitialized and
    // the methods that test the flag refuse it or return nothing.
    m_initialized = false;
    const Point size = box.max - box.min;
    const std::int32_t nailsY = NailCount(size.y, precision);
    const std::int32_t nailsX = NailCount(size.x, precision);
    // n nails enclose n - 1 gaps, so the spacing is the length divided by n - 1: 101 nails over a
    // length of 50 stand 0.5 apart. First and last nail thus sit on the box faces, and the real
    // spacing can differ from the requested precision.
    const Scaling xy[2] = {Scaling(nailsX, size.x / static_cast<float>(nailsX - 1), size.x, box.min.x),
                           Scaling(nailsY, size.y / static_cast<float>(nailsY - 1), size.y, box.min.y)};
    const Box fieldBox(box.min, box.max);
    m_heightField.Init(xy[0], xy[1], box.min.z);
    SetWorld(xy, std::max(xy[0].spacing, xy[1].spacing), box, fieldBox, size);
    // The raster grid is given the address of the nail elements, so this has to follow the Init of
    // the height field.
    InitRasterGrid(m_rasterGrid, nailsX, nailsY, size.z, Point(0.0f, 0.0f, 0.0f), size,
                   m_heightField.GetElements().data(), 0);
    // The steps from here on depend on the nail counts, scalings and size set above, so they can't
    // be moved ahead of SetWorld.
    m_fieldStructures->Recreate();
    BuildSubVolumes();
    BuildNeighbourAdapter();
    ResetVolumeTracker();
    m_initialized = true;
    QNV_DEBUG_LINE(L"3x Workpiece Precision: " << precision << L" Array Size is (" << nailsX << L"/" << nailsY
                                               << L")");
}

void qnvFieldWorkpiece::BuildSubVolumes()
{
    const std::int32_t nx = GetNailCountX(), ny = GetNailCountY();
    // The edge is the root of the longer side in whole nails, which balances the number of
    // sub-volumes against their size. For 106 by 51 nails it is 10.
    m_subVolumeEdge = static_cast<std::int32_t>(std::sqrt(static_cast<float>(std::max(nx, ny))));
    QNV_DEBUG_LINE(L"Subvolumelenght: " << m_subVolumeEdge);
    const std::int32_t edge = m_subVolumeEdge;
    // The gaps between nails are divided, rounded up: 106 nails have 105 gaps and need (105 + 9) /
    // 10 = 11 sub-volumes of edge 10. A zero edge gives no sub-volumes instead of a division by
    // zero.
    m_subVolumeCountX = edge > 0 ? (nx - 1 + edge - 1) / edge : 0;
    m_subVolumeCountY = edge > 0 ? (ny - 1 + edge - 1) / edge : 0;
    std::vector<qnvStockSubVolume>& list = *SubVolumeList();
    list.clear();
    list.reserve(static_cast<std::size_t>(m_subVolumeCountX) * static_cast<std::size_t>(m_subVolumeCountY));
    // Rows along x are stored one after another, and other methods rely on the index s + t *
    // m_subVolumeCountX. Neighbours share their border nails, and the last record may reach past
    // the field: with 106 nails it spans 100 to 110, though the last nail is 105.
    for (std::int32_t t = 0; t < m_subVolumeCountY; ++t)
    {
        for (std::int32_t s = 0; s < m_subVolumeCountX; ++s)
            list.emplace_back(s * edge, t * edge, (s + 1) * edge, (t + 1) * edge);
    }
}

void qnvFieldWorkpiece::BuildNeighbourAdapter()
{
    m_scalingsCopy[0] = GetXYScalings()[0];
    m_scalingsCopy[1] = GetXYScalings()[1];
    const Point& size = GetSize();
    m_sizeCopy[0] = size.x;
    m_sizeCopy[1] = size.y;
    m_sizeCopy[2] = size.z;
    qnvHeightFieldNeighbourAdapter* adapter = new qnvHeightFieldNeighbourAdapter();
    adapter->nailsX = GetNailCountX();
    adapter->nailsY = GetNailCountY();
    adapter->height = size.z;
    adapter->high = Point(size.x, size.y, size.z);
    // The adapter points at the height field's own vector and sees later height changes without
    // being rebuilt. The vector still belongs to the height field.
    adapter->elements = &m_heightField.GetElements();
    m_neighbourAdapter = misc::qnAutoPointer<qnvHeightFieldNeighbourAdapter>(adapter);
}

void qnvFieldWorkpiece::ResetVolumeTracker()
{
    m_volume.Initialize(GetXYScalings()[0], GetXYScalings()[1]);
}

// Calls no finish of its own, unlike ReleaseIntersectionBuffers, so a caller that still needs
// buffered cuts flushes them beforehand.
void qnvFieldWorkpiece::RecreateIntersectionStructures()
{
    m_fieldStructures->Recreate();
}

// ---------------------------------------------------------------- filling

void qnvFieldWorkpiece::AddVolume(const qnvInitStockGeometry& geometry, float tolerance)
{
    if (!m_initialized)
        throw misc::qnException(0, L"Cannot add volume to non-initialized qnvFieldWorkpiece!");
    // Accept calls back the Visit overload for the geometry's real type. The overloads write
    // straight into this stock's nails.
    GeoDispatcher dispatcher(*this);
    geometry.Accept(dispatcher);
    UpdateTolerance(tolerance);
}

void qnvFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockRevolved&)
{
    throw misc::qnException(0, L"Add revolved mesh in qnvFieldWorkpiece not implemented!");
}

void qnvFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockOffsettedMesh&)
{
    throw misc::qnException(0, L"Add offsetted mesh in qnvFieldWorkpiece not implemented!");
}

void qnvFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockMesh& geometry)
{
    const cadcam::qnTMesh<float>& mesh = *geometry.GetMesh();
    // A box-shaped mesh takes the shorter cube path, and with it the cube's condition: its bounds
    // must equal those of the initial geometry, or the visit throws.
    if (IsMeshABox(mesh))
    {
        QNV_DEBUG_LINE(L"Box assumed !!");
        const Box& box = mesh.GetBoundingBox();
        Visit(qnvInitStockCube(box.min, box.max));
        return;
    }
    // The mesh's top over an emptied field.
    m_workpiece.FlushPendingCuts();
    // Clearing has to follow the flush. A cut still in a buffer could otherwise be applied later
    // to the newly imported surface.
    m_workpiece.ClearForRasterisation();
    qnvMeshImport::AddMeshToFieldWorkpiece(mesh, m_workpiece, true, m_workpiece.GetProgressHandler());
    m_workpiece.MarkAllNailsChanged();
}

void qnvFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockCylinder& geometry)
{
    qnvFieldWorkpiece& w = m_workpiece;
    w.ClearForRasterisation();
    const qnvCylinderRasterizer cylinder(geometry.GetAxis(), geometry.GetBasePoint(), geometry.GetRadius(),
                                         geometry.GetHeight());
    const Scaling& sx = w.m_heightField.GetScalingX();
    const Scaling& sy = w.m_heightField.GetScalingY();
    const float base = w.m_heightField.GetBaseHeight();
    qnvVertexData entryData, exitData;
    for (std::int32_t j = 0; j < sy.count; ++j)
    {
        for (std::int32_t i = 0; i < sx.count; ++i)
        {
            // Nail positions are world coordinates, like the cylinder's axis and base point.
            const float position[2] = {sx.GetCoordinate(i), sy.GetCoordinate(j)};
            float entry = 0.0f, exit = 0.0f;
            // Past an end face the answer is far away or inverted: no material.
            if (!cylinder.GetNailInterval(position, entry, exit, entryData, exitData) ||
                std::fabs(entry) == kEmpty || std::fabs(exit) == kEmpty || entry > exit)
                continue;
            // The exit is a world z, while a nail stores its height above the base: base -10 and
            // exit 15 give 25. The entry only helps to validate the hit, since a nail is filled
            // from the base up and can't hold a gap below the cylinder.
            const float h = exit - base;
            qnvSurfaceElement& nail = w.GetNail(i, j);
            // Heights were cleared to 0, so a cylinder top at or below the base leaves the nail
            // empty with its default vertex data.
            if (h > nail.height)
            {
                nail.height = h;
                nail.vertexData = exitData;
                // The height field keeps unit normals; the mantle's have the radius' length.
                float* n = nail.vertexData.normal;
                const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (int k = 0; k < 3; ++k)
                    n[k] /= length;
            }
        }
    }
    w.MarkAllNailsChanged();
}

void qnvFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockCube& geometry)
{
    // The cube is accepted only as the stock's initial geometry. A cube with other bounds throws
    // before any nail is touched.
    if (!m_workpiece.HasInitialGeometry() ||
        m_workpiece.GetInitialGeometry()->GetBoundingBox() != geometry.GetBoundingBox())
        throw misc::qnException(
            0, L"Add cube for a cube smaller than world not implemented for qnvFieldWorkpiece!");
    qnvFieldWorkpiece& w = m_workpiece;
    const Box& cube = geometry.GetBoundingBox();
    const Box& field = w.GetFieldBox();
    // The cube's lower z is not compared here, because a full field is filled from its own base in
    // any case.
    if (cube.min.x <= field.min.x && cube.min.y <= field.min.y && cube.max.x >= field.max.x &&
        cube.max.y >= field.max.y && cube.max.z >= field.max.z)
    {
        w.FillAsFullBox();
        w.MarkAllNailsChanged();
        return;
    }
    // A field widened by an additive workspace: material only over the
    // cube's footprint, from the field's base up to the cube's top.
    const Scaling& sx = w.m_heightField.GetScalingX();
    const Scaling& sy = w.m_heightField.GetScalingY();
    const float base = w.m_heightField.GetBaseHeight();
    // A thousandth of the wider spacing, so that rounding in a nail coordinate does not drop a
    // nail on the cube's edge: at spacing 0.5 the slack is 0.0005.
    const float slack = 1e-3f * std::max(sx.spacing, sy.spacing);
    // A nail always begins at the base, so a cube that floats above it can't be represented.
    if (cube.min.z > base + slack)
        throw misc::qnException(
            0, L"Add cube for a cube smaller than world not implemented for qnvFieldWorkpiece!");
    w.ClearForRasterisation();
    const float top = cube.max.z - base;
    for (std::int32_t j = 0; j < sy.count; ++j)
    {
        const float y = sy.GetCoordinate(j);
        if (y < cube.min.y - slack || y > cube.max.y + slack)
            continue;
        for (std::int32_t i = 0; i < sx.count; ++i)
        {
            const float x = sx.GetCoordinate(i);
            // Only the height is set; the vertex data keeps the defaults written by the clearing.
            if (x >= cube.min.x - slack && x <= cube.max.x + slack)
                w.GetNail(i, j).height = top;
        }
    }
    w.MarkAllNailsChanged();
}

void qnvFieldWorkpiece::GeoDispatcher::Visit(const qnvInitStockGeometry&) {}

void qnvFieldWorkpiece::FillAsFullBox()
{
    const float height = GetSize().z;
    for (qnvSurfaceElement& e : m_heightField.GetElements())
        e.height = height;
    // Every record is now one flat block whose corners describe it completely.
    // InvalidateSubVolumes takes the flag away again where a cut arrives.
    for (qnvStockSubVolume& s : *SubVolumeList())
        s.fastRenderOnly = true;
}

// Resets the nails alone and reports no change. Each of the fills that use it ends with
// MarkAllNailsChanged.
void qnvFieldWorkpiece::ClearForRasterisation()
{
    for (qnvSurfaceElement& e : m_heightField.GetElements())
    {
        e.height = 0.0f;
        e.vertexData = qnvVertexData();
    }
}

void qnvFieldWorkpiece::MarkAllNailsChanged()
{
    // Only the changed flag is set. The fastRenderOnly flag must survive, because the full-box
    // fill sets it just before calling this.
    for (qnvStockSubVolume& s : *SubVolumeList())
        s.changed = true;
    m_volume.MarkAllChanged();
    // The single structure may not exist, hence the test. The divisions are marked one by one
    // below, since each has nail groups of its own.
    if (qnvFieldIntersectionStructure* single = m_fieldStructures->GetSingle())
        single->GetNailGroups().MarkAllGroupsChanged();
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(m_fieldStructures->GetDivisionCount()); ++k)
    {
        const FieldInterleaving interleaving(static_cast<std::int32_t>(m_fieldStructures->GetDivisionCount()),
                                             k);
        m_fieldStructures->Get(interleaving).GetNailGroups().MarkAllGroupsChanged();
    }
}

float qnvFieldWorkpiece::GetMinSpacing() const
{
    return std::min(GetXYScalings()[0].spacing, GetXYScalings()[1].spacing);
}

// ---------------------------------------------------------------- interleaving

void qnvFieldWorkpiece::SetInterleaving(const std::uint64_t& divisionCount, bool groupsEnabled)
{
    qnvWorkpiece::SetInterleaving(divisionCount, groupsEnabled);
    // The single structure's buffered cuts are finished before the divisions become active, so
    // that no older cut is left behind in a structure no longer in use.
    m_fieldStructures->FinishSingle();
    // New division structures are built by their divisions at their first
    // use, each a nail-group field of its own, unless their sizes are logged
    // (the lines keep their order). The nail grouping of every structure,
    // built or not, follows the count (SetGroupsEnabled).
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    using Building = FieldStructures::Building;
    m_fieldStructures->Resize(divisionCount,
                              settings->m_PrintMemorySizes.value && settings->m_ShowDebugMessages.value
                                  ? Building::InTurn
                                  : Building::ByFirstUse);
    // Comes after Resize, so that the structures to be activated are already accounted for.
    m_fieldStructures->SetActiveCount(divisionCount, groupsEnabled);
}

void qnvFieldWorkpiece::SetSingleThreaded(bool groupsEnabled)
{
    qnvWorkpiece::SetSingleThreaded(groupsEnabled);
    // The mirror image of SetInterleaving: the divisions' buffered cuts go in before the single
    // structure takes over.
    m_fieldStructures->FinishDivisions();
    m_fieldStructures->SetActiveCount(1, groupsEnabled);
}

void qnvFieldWorkpiece::ResetIntersectionStructure(void* ignored, const FieldInterleaving& interleaving)
{
    qnvWorkpiece::ResetIntersectionStructure(ignored, interleaving);
    // A count of 1 stands for the single structure, which is left alone here. For a division the
    // order matters: its buffered cuts are finished before it is cleared.
    if (interleaving.divisionCount != 1)
    {
        m_fieldStructures->Finish(interleaving);
        m_fieldStructures->Clear(interleaving);
    }
}

void qnvFieldWorkpiece::ClearIntersectionStructures()
{
    qnvWorkpiece::ClearIntersectionStructures();
    m_fieldStructures->ClearAll();
}

bool qnvFieldWorkpiece::FlushPendingCuts()
{
    qnvWorkpiece::FlushPendingCuts();
    // The divisions own disjoint nails: their buffered cuts are finished side
    // by side, as in the region that made them, then the single structure's.
    // A run's end caps take tens of microseconds: below kFinishInTurnBelowNs
    // they are finished on this thread, which is cheaper than waking a team.
    const bool divisions = m_fieldStructures->FinishDivisionsInParallel(kFinishInTurnBelowNs);
    // Both results are stored before they are combined. Writing the two calls directly into the ||
    // would skip the single structure whenever the divisions report true.
    const bool single = m_fieldStructures->FinishSingle();
    return divisions || single;
}

qnvNailGroupField2d<HeightGroup>& qnvFieldWorkpiece::GetNailGroups(const FieldInterleaving& interleaving)
{
    return m_fieldStructures->Get(interleaving).GetNailGroups();
}

// ---------------------------------------------------------------- box and shape queries

bool qnvFieldWorkpiece::IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving& interleaving)
{
    // The answer covers only the nails of the given division, so with interleaving a box is free
    // of stock only when every division says so. A box that misses the field is empty without a
    // look at the groups.
    const Point origin = GetFieldOrigin();
    if (!Meet(box, Aligned(origin, origin + GetSize())))
        return true;
    return GetNailGroups(interleaving).IsBoxFree(ShiftZ(box, origin.z));
}

qnvBoxNails qnvFieldWorkpiece::GetBoxNails(const qnvAlignedBox3& box) const
{
    // Only x and y decide which nails are covered. The result doesn't depend on a division, so it
    // can be worked out once and passed to IsBoxEmptyWithNails for several.
    const qnvHeightField2d& field = GetHeightField();
    return Ardeval::GetBoxNails(field.GetScalingX(), field.GetScalingY(), box.min.x, box.min.y, box.max.x,
                                box.max.y);
}

// Gives the answer of IsBoxEmpty without searching for the nails again. The nails have to come
// from GetBoxNails for the same box.
bool qnvFieldWorkpiece::IsBoxEmptyWithNails(const qnvAlignedBox3& box, const FieldInterleaving& interleaving,
                                            const qnvBoxNails& nails)
{
    if (!MeetsField(box))
        return true;
    const float originZ = GetFieldOrigin().z;
    qnvFieldIntersectionStructure* structure = nullptr;
    return IsMeetingBoxEmpty(box, box.min.z - originZ, box.max.z - originZ, interleaving, nails, structure);
}

bool qnvFieldWorkpiece::MeetsField(const qnvAlignedBox3& box) const
{
    const Point origin = GetFieldOrigin();
    return Meet(box, Aligned(origin, origin + GetSize()));
}

// Expects that the caller has already found the box to meet the field, and that z0 and z1 are
// relative to the field origin. The structure used is handed back through the last parameter.
bool qnvFieldWorkpiece::IsMeetingBoxEmpty(const qnvAlignedBox3& box, float z0, float z1,
                                          const FieldInterleaving& interleaving, const qnvBoxNails& nails,
                                          qnvFieldIntersectionStructure*& structure)
{
    structure = &m_fieldStructures->Get(interleaving);
    qnvNailGroupField2d<HeightGroup>& groups = structure->GetNailGroups();
    // When the precomputed nails don't fit the group layout, the query falls back to the box's
    // coordinates, which is why the box itself is still passed along.
    if (!groups.FitsLayout(nails))
        return groups.IsBoxFree(ShiftZ(box, GetFieldOrigin().z));
    return groups.IsBoxFree(nails, z0, z1);
}

namespace
{
// The box of a shape query: the box clipped to the field and, when the
// clipping changed it, to the oriented box's overlap with it; false when nothing is left.
bool ShapeQueryBox(const qnvAlignedBox3& box, const qnvBox3& orientedBox, const qnvAlignedBox3& field,
                   qnvAlignedBox3& result)
{
    result = qnvAlignedBox3::Intersect(box, field);
    if (result.IsEmpty())
        return false;
    // A box that lies wholly inside the field is kept as given, which saves the overlap
    // computation. Once clipped, it may miss the oriented box altogether, and then nothing is left
    // to query.
    if (result != box)
        return OverlapInside(result, orientedBox, result);
    return true;
}
} // namespace

bool qnvFieldWorkpiece::IsShapeEmpty(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                     const FieldInterleaving& interleaving)
{
    const Point origin = GetFieldOrigin();
    qnvAlignedBox3 query;
    if (!ShapeQueryBox(box, orientedBox, Aligned(origin, origin + GetSize()), query))
        return true;
    // Both boxes are shifted by the same amount, so their position relative to each other is kept.
    return GetNailGroups(interleaving).IsBoxFree(ShiftZ(query, origin.z), ShiftZ(orientedBox, origin.z));
}

bool qnvFieldWorkpiece::IsOrientedBoxEmpty(const qnvBox3& orientedBox, const FieldInterleaving& interleaving)
{
    const Point origin = GetFieldOrigin();
    qnvAlignedBox3 query;
    // Without an aligned box from the caller the whole field takes its place, cut down to its
    // overlap with the oriented box.
    if (!OverlapInside(Aligned(origin, origin + GetSize()), orientedBox, query))
        return true;
    return GetNailGroups(interleaving).IsBoxFree(ShiftZ(query, origin.z), ShiftZ(orientedBox, origin.z));
}

qnvAlignedBox3 qnvFieldWorkpiece::GetMaterialBoxInBox(const qnvAlignedBox3& box,
                                                      const FieldInterleaving& interleaving)
{
    const Point origin = GetFieldOrigin();
    if (!Meet(box, Aligned(origin, origin + GetSize())))
        return qnvAlignedBox3::Empty();
    // The bounds are found in field z and returned in world z. With no material in the box, the
    // empty result passes through the shift unchanged.
    return ShiftBack(GetNailGroups(interleaving).GetMaterialBounds(ShiftZ(box, origin.z)), origin.z);
}

qnvAlignedBox3 qnvFieldWorkpiece::GetMaterialBox(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                                 const FieldInterleaving& interleaving)
{
    const Point origin = GetFieldOrigin();
    qnvAlignedBox3 query;
    // Clipping to the field comes first, as in IsShapeEmpty, and an empty remainder ends the query
    // before the nail groups are asked.
    if (!ShapeQueryBox(box, orientedBox, Aligned(origin, origin + GetSize()), query))
        return qnvAlignedBox3::Empty();
    return ShiftBack(
        GetNailGroups(interleaving).GetMaterialBounds(ShiftZ(query, origin.z), ShiftZ(orientedBox, origin.z)),
        origin.z);
}

qnvAlignedBox3 qnvFieldWorkpiece::GetMaterialBoxInOrientedBox(const qnvBox3& orientedBox,
                                                              const FieldInterleaving& interleaving)
{
    const Point origin = GetFieldOrigin();
    qnvAlignedBox3 query;
    if (!OverlapInside(Aligned(origin, origin + GetSize()), orientedBox, query))
        return qnvAlignedBox3::Empty();
    return ShiftBack(
        GetNailGroups(interleaving).GetMaterialBounds(ShiftZ(query, origin.z), ShiftZ(orientedBox, origin.z)),
        origin.z);
}

qnvWorkpiece::BoxPair qnvFieldWorkpiece::GetMaterialBoxes(const qnvAlignedBox3& box,
                                                          const qnvBox3& orientedBox,
                                                          const FieldInterleaving& interleaving)
{
    const Point origin = GetFieldOrigin();
    qnvAlignedBox3 query;
    if (!ShapeQueryBox(box, orientedBox, Aligned(origin, origin + GetSize()), query))
        return BoxPair(qnvAlignedBox3::Empty(), qnvAlignedBox3::Empty());
    // One call gathers both the material's bounds and those of the overlap, so the groups need not
    // be queried twice.
    const BoxPair r =
        GetNailGroups(interleaving)
            .GetMaterialAndOverlapBounds(ShiftZ(query, origin.z), ShiftZ(orientedBox, origin.z));
    // Each box is shifted separately, because an empty one has to stay as it is.
    return BoxPair(ShiftBack(r.first, origin.z), ShiftBack(r.second, origin.z));
}

qnvWorkpiece::BoxPair qnvFieldWorkpiece::GetMaterialBoxesInOrientedBox(const qnvBox3& orientedBox,
                                                                       const FieldInterleaving& interleaving)
{
    const Point origin = GetFieldOrigin();
    qnvAlignedBox3 query;
    // Both boxes come back empty when the oriented box misses the field, so callers need no other
    // failure signal.
    if (!OverlapInside(Aligned(origin, origin + GetSize()), orientedBox, query))
        return BoxPair(qnvAlignedBox3::Empty(), qnvAlignedBox3::Empty());
    const BoxPair r =
        GetNailGroups(interleaving)
            .GetMaterialAndOverlapBounds(ShiftZ(query, origin.z), ShiftZ(orientedBox, origin.z));
    return BoxPair(ShiftBack(r.first, origin.z), ShiftBack(r.second, origin.z));
}

// ---------------------------------------------------------------- whole-stock reads

float qnvFieldWorkpiece::GetVolume()
{
    // Buffered cuts have to reach the nails first, or the sum would still include material already
    // cut.
    FlushPendingCuts();
    return static_cast<float>(qnvVolumeComputation::UpdateAndSum(m_volume, m_heightField));
}

void qnvFieldWorkpiece::GetStockBoundingBox(Point& min, Point& max)
{
    FlushPendingCuts();
    // The corners start inverted. If no nail has material they stay that way, with min at 3e38 and
    // max at -3e38, and the caller has to expect such a box.
    min = Point(kEmpty, kEmpty, kEmpty);
    max = Point(-kEmpty, -kEmpty, -kEmpty);
    const Scaling& sx = m_heightField.GetScalingX();
    const Scaling& sy = m_heightField.GetScalingY();
    const float z0 = GetFieldOrigin().z;
    for (std::int32_t j = 0; j < sy.count; ++j)
    {
        for (std::int32_t i = 0; i < sx.count; ++i)
        {
            const float h = m_heightField.GetHeight(i, j);
            // Skips empty nails, and NaN heights too, because the comparison is negated.
            if (!(h > 0.0f))
                continue;
            const float x = sx.GetCoordinate(i), y = sy.GetCoordinate(j);
            // The lower z is the field origin for each nail with material: origin -10 and height
            // 25 span -10 to 15. In x and y the box ends at the outermost nail positions.
            min.Set(std::min(min.x, x), std::min(min.y, y), std::min(min.z, z0));
            max.Set(std::max(max.x, x), std::max(max.y, y), std::max(max.z, z0 + h));
        }
    }
}

std::uint64_t qnvFieldWorkpiece::EstimateMemory(float precision, const Box& stockBox, const Box&)
{
    // A box of 100 by 50 at precision 0.5 gives 202 * 102 = 20604 nails, times the bytes per nail.
    // The product is formed in 128 bits because it can exceed 64.
    const unsigned __int128 bytes = EstimateFactor(stockBox.GetLengthX(), precision) *
                                    EstimateFactor(stockBox.GetLengthY(), precision) * kNailBytes;
    // Too large a result is reported as the greatest 64-bit value; a plain conversion would wrap
    // round to a small one.
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(bytes);
}

std::uint64_t qnvFieldWorkpiece::EstimateSubVolumeMemory()
{
    const std::int32_t nx = GetNailCountX(), ny = GetNailCountY();
    if (nx < 1 || ny < 1)
        return 0;
    return qnvROAMTerrain::EstimateMemory(nx, ny);
}

void qnvFieldWorkpiece::GetDeviationExtent(float& min, float& max)
{
    QNV_DEBUG_LINE(L"void qnvFieldWorkpiece::GetDeviationExtent( float& min, float& max )");
    min = max = 0.0f;
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    const float limit = GetSize().z;
    for (const qnvSurfaceElement& e : m_heightField.GetElements())
    {
        const std::int32_t word = e.vertexData.deviation;
        // Both special words have to be sorted out before unpacking, which would turn them into
        // ordinary looking numbers.
        if (word == kDeviationNotSet || word == kDeviationMarker)
            continue;
        // The packed value sits above the lowest seven bits. The shift is done unsigned so that
        // zeros move in from the top, whatever the sign bit was.
        const float value =
            UnpackCompactFloat(static_cast<std::int32_t>(static_cast<std::uint32_t>(word) >> 7));
        // Drops values of the field's height or more, and NaN as well.
        if (!(value < limit))
            continue;
        // The first value replaces the zero start, so the extent need not contain 0: 0.2 and 0.5
        // give 0.2 to 0.5. With no usable value both results stay 0.
        lo = any ? std::min(lo, value) : value;
        hi = any ? std::max(hi, value) : value;
        any = true;
    }
    if (any)
    {
        min = lo;
        max = hi;
    }
}

void qnvFieldWorkpiece::ResetSurfaceMoves()
{
    for (qnvSurfaceElement& e : m_heightField.GetElements())
        e.vertexData.ResetMove();
}

void qnvFieldWorkpiece::ResetDeviation()
{
    float notSet;
    const std::uint32_t allOnes = 0xFFFFFFFFu;
    // The bits are copied, not converted: SetDeviation copies them back and arrives at the word
    // -1. Passing -1.0f would store an entirely different bit pattern.
    std::memcpy(&notSet, &allOnes, sizeof notSet);
    SetDeviation(notSet);
}

void qnvFieldWorkpiece::SetDeviation(float value)
{
    std::int32_t word;
    // Stores the float's bit pattern in the integer word; a cast would round the value.
    std::memcpy(&word, &value, sizeof word);
    // Every comparison pass after an update starts here: the walk over the
    // nails runs on the configured threads like the pass around it.
    std::vector<qnvSurfaceElement>& elements = m_heightField.GetElements();
    const std::int64_t count = static_cast<std::int64_t>(elements.size());
    // Inside a parallel region the walk stays on the calling thread, so that no nested team is
    // started.
    const int threads = omp_in_parallel() ? 1 : std::max(1, misc::qnOpenMPParams::GetThreadCount());
#pragma omp parallel for schedule(dynamic, 16384) num_threads(threads) if (threads > 1 && count >= 65536)
    // Each pass writes one nail only, so the threads need no locking. A field of fewer than 65536
    // nails runs on the calling thread.
    for (std::int64_t k = 0; k < count; ++k)
        elements[static_cast<std::size_t>(k)].vertexData.deviation = word;
}

// ---------------------------------------------------------------- sub-volumes

std::pair<RangeI, RangeI> qnvFieldWorkpiece::GetSubVolumeRange(const Box& box) const
{
    // The ranges returned are half-open, and an empty pair makes the callers' loops do nothing.
    const std::pair<RangeI, RangeI> none(RangeI::Empty(), RangeI::Empty());
    const std::int32_t edge = m_subVolumeEdge;
    if (!m_initialized || edge <= 0)
        return none;
    const Scaling& sx = GetXYScalings()[0];
    const Scaling& sy = GetXYScalings()[1];
    // The lower side rounds down and the upper side up, so that a box between two nails still
    // takes in both. At origin 0 and spacing 1, x from 12.3 to 19.6 covers nails 12 to 20; with
    // edge 10 that gives the range 1 to 3, which is records 1 and 2.
    const std::int64_t i0 =
        std::max<std::int64_t>(0, FloorIndex(Quotient(box.min.x, sx.origin, sx.spacing), INT32_MIN));
    const std::int64_t i1 = std::min<std::int64_t>(
        sx.count - 1, CeilIndex(Quotient(box.max.x, sx.origin, sx.spacing), INT32_MAX));
    const std::int64_t j0 =
        std::max<std::int64_t>(0, FloorIndex(Quotient(box.min.y, sy.origin, sy.spacing), INT32_MIN));
    const std::int64_t j1 = std::min<std::int64_t>(
        sy.count - 1, CeilIndex(Quotient(box.max.y, sy.origin, sy.spacing), INT32_MAX));
    // After clamping, a box beside the field has its limits crossed.
    if (i0 > i1 || j0 > j1)
        return none;
    // A nail on a sub-volume border belongs to the sub-volume before it too.
    const auto range = [edge](std::int64_t n0, std::int64_t n1, std::int32_t count)
    {
        // With edge 10, nail 20 ends record 1 and begins record 2, so a range from nail 20 starts
        // at record 1. Without this step the earlier record would keep an outdated border.
        const std::int64_t s0 = n0 / edge - (n0 > 0 && n0 % edge == 0 ? 1 : 0);
        // The last nail can divide to one past the final record: nail 100 of 101 gives 10 where
        // records end at 9. The minimum brings it back, and the added 1 makes the end exclusive.
        const std::int64_t s1 = std::min<std::int64_t>(count - 1, n1 / edge) + 1;
        return RangeI(static_cast<std::int32_t>(std::max<std::int64_t>(0, s0)),
                      static_cast<std::int32_t>(s1));
    };
    return std::make_pair(range(i0, i1, m_subVolumeCountX), range(j0, j1, m_subVolumeCountY));
}

void qnvFieldWorkpiece::InvalidateSubVolumes(const Box& box)
{
    const std::pair<RangeI, RangeI> range = GetSubVolumeRange(box);
    std::vector<qnvStockSubVolume>& list = *SubVolumeList();
    for (std::int32_t t = range.second.begin; t < range.second.end; ++t)
    {
        for (std::int32_t s = range.first.begin; s < range.first.end; ++s)
        {
            // A cut record is no longer one block: its corners no longer stand for its nails.
            qnvStockSubVolume& record =
                list[static_cast<std::size_t>(s) + static_cast<std::size_t>(t) * m_subVolumeCountX];
            record.changed = true;
            record.fastRenderOnly = false;
        }
    }
    // The volume tracker gets the box itself, even when it touches no sub-volume.
    m_volume.AddChangedBox(box);
}

qnvFieldWorkpiece::SubVolumeLayout qnvFieldWorkpiece::GetSubVolumeLayout() const
{
    SubVolumeLayout layout;
    layout.m_stock = this;
    // The layout is a snapshot of the grid values, so that many boxes can be turned into record
    // ranges without reading the stock each time. Before initialization it is marked invalid and
    // the remaining values are not filled in.
    layout.m_valid = m_initialized && m_subVolumeEdge > 0;
    if (!layout.m_valid)
        return layout;
    const Scaling& sx = GetXYScalings()[0];
    const Scaling& sy = GetXYScalings()[1];
    layout.m_edge = m_subVolumeEdge;
    layout.m_ox = sx.origin;
    layout.m_dx = sx.spacing;
    layout.m_oy = sy.origin;
    layout.m_dy = sy.spacing;
    layout.m_lastX = sx.count - 1;
    layout.m_lastY = sy.count - 1;
    layout.m_lastSx = m_subVolumeCountX - 1;
    layout.m_lastSy = m_subVolumeCountY - 1;
    return layout;
}

qnvFieldWorkpiece::SubVolumeRectangle qnvFieldWorkpiece::SubVolumeLayout::Slow(const Box& box) const
{
    // Goes back to the stock for the complete calculation, and returns the same half-open limits
    // in the form the layout uses.
    const std::pair<RangeI, RangeI> range = m_stock->GetSubVolumeRange(box);
    return {range.first.begin, range.first.end, range.second.begin, range.second.end};
}

void qnvFieldWorkpiece::SubVolumeMarks::Cells::operator()(std::int32_t s0, std::int32_t s1, std::int32_t t0,
                                                          std::int32_t t1) const
{
    // Called by the rectangle union with half-open limits. It writes through a plain pointer to
    // the stock's list, so the list must stay in place while the marks exist.
    for (std::int32_t t = t0; t < t1; ++t)
        for (std::int32_t s = s0; s < s1; ++s)
        {
            qnvStockSubVolume& record =
                (*list)[static_cast<std::size_t>(s) + static_cast<std::size_t>(t) * countX];
            record.changed = true;
            record.fastRenderOnly = false;
        }
}

// Reads the layout and the list once, at construction. The stock must outlive this object and must
// not be initialized anew in the meantime.
qnvFieldWorkpiece::SubVolumeMarks::SubVolumeMarks(qnvFieldWorkpiece& stock)
    : m_stock(stock), m_layout(stock.GetSubVolumeLayout()),
      m_union(Cells{&*stock.SubVolumeList(), stock.m_subVolumeCountX})
{
}

qnvFieldWorkpiece::SubVolumeMarks::~SubVolumeMarks()
{
    // The collected changes reach the volume tracker, and the union is finished, only here. Until
    // the object is destroyed the stock's records may lack some of the marks.
    m_stock.m_volume.AddChangedBox(m_changed);
    m_union.Finish();
}

bool qnvFieldWorkpiece::CanJoin(const SubVolumeLayout& layout) const
{
    // A union from the empty box differs only where the changed box lies
    // beyond the empty box's corners.
    const Box& changed = m_volume.GetChangedBox();
    const float e = Box::kEmpty;
    // Joining also needs an equal layout: rectangles worked out for another grid would mark the
    // wrong records.
    return layout == GetSubVolumeLayout() &&
           !(changed.min.x > e || changed.min.y > e || changed.min.z > e || changed.max.x < -e ||
             changed.max.y < -e || changed.max.z < -e);
}

void qnvFieldWorkpiece::InvalidateSubVolumes(const std::vector<Box>& boxes)
{
    std::vector<qnvStockSubVolume>& list = *SubVolumeList();
    const auto mark = [&](std::int32_t s0, std::int32_t s1, std::int32_t t0, std::int32_t t1)
    {
        for (std::int32_t t = t0; t < t1; ++t)
            for (std::int32_t s = s0; s < s1; ++s)
            {
                qnvStockSubVolume& record =
                    list[static_cast<std::size_t>(s) + static_cast<std::size_t>(t) * m_subVolumeCountX];
                record.changed = true;
                record.fastRenderOnly = false;
            }
    };
    // Boxes along a run overlap heavily. Collecting their rectangles in a union avoids marking the
    // same records again for each box.
    qnvIndexRectangleUnion<decltype(mark)> subVolumes(mark);
    // A run's boxes at once: GetSubVolumeRange with the layout read once.
    const SubVolumeLayout layout = GetSubVolumeLayout();
    if (layout.m_valid)
        for (const Box& box : boxes)
        {
            const SubVolumeRectangle r = layout.Of(box);
            subVolumes.Add(r.s0, r.s1, r.t0, r.t1);
        }
    // Outside the test of the layout, so the tracker receives the boxes even when there are no
    // sub-volumes to mark.
    m_volume.AddChangedBoxes(boxes.data(), boxes.size());
    subVolumes.Finish();
}

// Reaches further than InvalidateSubVolumes: it also marks the nail groups under the box and adds
// the box to the changed region.
void qnvFieldWorkpiece::InvalidateRegion(const Box& box)
{
    if (!m_initialized)
        return;
    InvalidateSubVolumes(box);
    FieldStructures& structures = *m_fieldStructures;
    const std::uint64_t divisions = structures.GetDivisionCount();
    // The index one past the divisions stands for the single structure: with 4 divisions, 0 to 3
    // are the divisions and 4 is the single one, which is passed over when it doesn't exist.
    for (std::uint64_t k = 0; k <= divisions; ++k)
    {
        if (k == divisions && structures.GetSingle() == nullptr)
            break;
        structures.GetByIndex(k).GetNailGroups().MarkRectangleChanged(box.min.x, box.min.y, box.max.x,
                                                                      box.max.y);
    }
    m_changedRegion += box;
}

void qnvFieldWorkpiece::InvalidateAll()
{
    Box box = GetFieldBox();
    if (!box.IsInitialized())
        return;
    // Growing the box by two steps on each side keeps nails on the field's border inside it
    // despite rounding.
    const float grow = 2.0f * GetPrecision();
    box.Inflate(grow, grow, grow);
    InvalidateRegion(box);
}

void qnvFieldWorkpiece::MarkAllSubVolumesChanged()
{
    // Marks the records only. The volume tracker and the nail groups are untouched, and
    // fastRenderOnly is cleared here while MarkAllNailsChanged keeps it.
    for (qnvStockSubVolume& s : *SubVolumeList())
    {
        s.changed = true;
        s.fastRenderOnly = false;
    }
}

qnvWorkpiece::Triangulation qnvFieldWorkpiece::GetSubVolumeAt(const Point& point)
{
    FlushPendingCuts();
    if (!m_initialized || m_subVolumeEdge <= 0)
        return Triangulation();
    const Point p = point - GetFieldOrigin();
    const Point& size = GetSize();
    // Converts a position to nail units: 101 nails over a size of 50 put x = 12 at 100 / 50 * 12 =
    // 24, and edge 10 then gives column 2.
    const float fx = static_cast<float>(GetNailCountX() - 1) / size.x * p.x;
    const float fy = static_cast<float>(GetNailCountY() - 1) / size.y * p.y;
    // Converting a float beyond the integer range is undefined. The negated test also turns away
    // NaN.
    if (!(std::fabs(fx) < 2.0e9f) || !(std::fabs(fy) < 2.0e9f))
        return Triangulation();
    const std::int32_t s = static_cast<std::int32_t>(fx) / m_subVolumeEdge;
    const std::int32_t t = static_cast<std::int32_t>(fy) / m_subVolumeEdge;
    // Beyond the field a row index would alias a sub-volume of the next row.
    if (s < 0 || t < 0 || s >= m_subVolumeCountX || t >= m_subVolumeCountY)
        return Triangulation();
    return GetTriangulationInWorld(s + t * m_subVolumeCountX);
}

// ---------------------------------------------------------------- triangulation

qnvWorkpiece::Triangulation qnvFieldWorkpiece::GetTriangulation(int subVolume)
{
    FlushPendingCuts();
    const misc::qnAutoPointer<qnvTriangulator> triangulator = GetTriangulator();
    if (triangulator.IsNull())
        return Triangulation();
    Triangulation mesh;
    const std::vector<qnvStockSubVolume>& list = *SubVolumeList();
    // The value -1 asks for the whole stock. Any other index outside the list leaves the mesh
    // null, and that is what the caller gets.
    if (subVolume == -1)
        mesh = triangulator->GetMesh(*this);
    else if (subVolume >= 0 && static_cast<std::size_t>(subVolume) < list.size())
    {
        const qnvStockSubVolume& s = list[static_cast<std::size_t>(subVolume)];
        mesh = triangulator->GetSubMesh(*this, s.minI, s.maxI, s.minJ, s.maxJ);
    }
    if (mesh.IsNull())
        return mesh;
    // Nail units to field coordinates.
    const Point& size = GetSize();
    const float sx = size.x / static_cast<float>(GetNailCountX() - 1);
    const float sy = size.y / static_cast<float>(GetNailCountY() - 1);
    // The points are scaled in place, so the triangulator has to deliver a mesh that isn't used
    // elsewhere; scaling the same one twice would distort it. Heights are lengths already and stay
    // as they are.
    for (cadcam::qnTPointData<float, qnvVertexData>& p : mesh->GetPoints())
    {
        p.point.x *= sx;
        p.point.y *= sy;
        // Normals can't be scaled like points: they would no longer stand upright on the stretched
        // surface.
        ScaleNormal(p.data.normal, sx, sy);
    }
    for (auto& triangle : mesh->GetTriangles())
    {
        float n[3] = {triangle.normal.x, triangle.normal.y, triangle.normal.z};
        ScaleNormal(n, sx, sy);
        triangle.normal = Point(n[0], n[1], n[2]);
    }
    return mesh;
}

// Leaves the conversion from nail units to the triangulator, through the step and offset arrays.
// Unlike GetTriangulation, it throws when there is no triangulator or the index is invalid.
qnvLightMesh* qnvFieldWorkpiece::TriangulateSubVolume(qnSTLWriterPrimitivesHandler* target,
                                                      const Point& origin, int subVolume)
{
    FlushPendingCuts();
    const misc::qnAutoPointer<qnvTriangulator> triangulator = GetTriangulator();
    if (triangulator.IsNull())
        throw misc::qnException(0, L"Velmor : No triangulator");
    const Point& size = GetSize();
    // The step in z is 1 because heights are lengths already.
    const float step[3] = {size.x / static_cast<float>(GetNailCountX() - 1),
                           size.y / static_cast<float>(GetNailCountY() - 1), 1.0f};
    const float offset[3] = {origin.x, origin.y, origin.z};
    if (subVolume == -1)
        return triangulator->Triangulate(target, *this, offset, step);
    const std::vector<qnvStockSubVolume>& list = *SubVolumeList();
    if (subVolume < 0 || static_cast<std::size_t>(subVolume) >= list.size())
        throw misc::qnException(0, L"Velmor : Invalid subvolume");
    const qnvStockSubVolume& s = list[static_cast<std::size_t>(subVolume)];
    return triangulator->TriangulateSub(target, *this, offset, step, s.minI, s.maxI, s.minJ, s.maxJ);
}

float qnvFieldWorkpiece::GetMaxHeightAbovePlaneInPolygon(const D3& normal, const D3& planePoint,
                                                         const PolyLines& polylines, D3* bestTop)
{
    // The seed comes from the clock, so the directions of repeated casts differ from run to run.
    std::mt19937 random(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::vector<D3> crossings;
    const double n2 = Dot(normal, normal);
    const Scaling& sx = m_heightField.GetScalingX();
    const Scaling& sy = m_heightField.GetScalingY();
    const double z0 = GetFieldOrigin().z;
    // Returned as it is when no nail's foot lies inside the polylines; bestTop is then not
    // written.
    double best = -3e38;
    for (std::int32_t i = 0; i < sx.count; ++i)
    {
        for (std::int32_t j = 0; j < sy.count; ++j)
        {
            const D3 top(double(sx.origin) + double(i) * double(sx.spacing),
                         double(sy.origin) + double(j) * double(sy.spacing),
                         z0 + m_heightField.GetHeight(i, j));
            // The factor is negative for a nail top on the side the normal points to. With normal
            // (0, 0, 2) and the plane at z = 1, a top at z = 5 gives g = -2 and distance 4, and
            // one at z = -1 gives g = 1 and distance -2.
            const double g = -Dot(normal, top - planePoint) / n2;
            const D3 foot = top + normal * g;
            const D3 d = top - foot;
            const double distance = g > 0.0 ? -std::sqrt(Dot(d, d)) : std::sqrt(Dot(d, d));
            // The cheap comparison stands first, so the costly polygon test runs only for nails
            // that would improve the result. Among equal distances the first nail found is kept.
            if (distance > best && IsInsidePolylines(foot, normal, planePoint, polylines, random, crossings))
            {
                best = distance;
                if (bestTop != nullptr)
                    *bestTop = top;
            }
        }
    }
    return static_cast<float>(best);
}
} // namespace Ardeval

/*
 * Holds what the stock models share: grid scalings, boxes, precision, tolerance, the initial
 * geometry and the intersection structures with their buffered moves. InitializeFromGeometry runs
 * the setup: it fixes the stock box, has the model built by Initialize, fills it with AddVolume
 * and records the starting volume. SetWorld takes over a new grid and resets what depended on the
 * old one. Several functions here only log, throw or return an empty result.
 */
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <qnArdevalCore/engine/qnvStockCallbacks.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/diagnostics/qnMemoryStatus.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructuresImpl.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvPointTolerance.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>
#include <qnArdevalCore/turning/qnvIntersectionStructures_AllFields.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Ardeval
{
// Instantiated here, where the Impl header supplies the member bodies, so that other sources can
// link to them.
template class InterleavedIntersectionStructures<qnvAllFieldsIntersectionStructure, qnvWorkpiece>;

namespace
{
constexpr float kNotSet = 3e38f;
// A clipped stock box thinner than this ratio of its extents is widened.
constexpr float kThinRatio = 1e-4f;
constexpr int kWideningRounds = 10;
// Squared distance within which a mesh vertex is a box corner.
constexpr float kCornerDistance2 = 1e-4f;

// No settings key carries a stock-tolerance override: it is never set.
float StockToleranceOverride()
{
    return kNotSet;
}

// A single axis without extent is enough to count as flat.
bool IsFlatOrEmpty(const qnvWorkpiece::Box& box)
{
    if (!box.IsInitialized())
        return true;
    return box.max.x - box.min.x == 0.0f || box.max.y - box.min.y == 0.0f || box.max.z - box.min.z == 0.0f;
}

float& Component(qnvWorkpiece::Point& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The box clipped to the workspace (a flat box on axes where they miss each
// other), widened up to ten times when its thinnest extent is below 1e-4 of
// its largest.
qnvWorkpiece::Box ClipAndWiden(const qnvWorkpiece::Box& box, const qnvWorkpiece::Box& workspace)
{
    qnvWorkpiece::Point lo(std::max(box.min.x, workspace.min.x), std::max(box.min.y, workspace.min.y),
                           std::max(box.min.z, workspace.min.z));
    qnvWorkpiece::Point hi(std::min(box.max.x, workspace.max.x), std::min(box.max.y, workspace.max.y),
                           std::min(box.max.z, workspace.max.z));
    // A box of 0 to 5 and a workspace of 8 to 20 give the bounds 8 and 5; the upper one is raised
    // to 8.
    for (int a = 0; a < 3; ++a)
    {
        if (Component(lo, a) > Component(hi, a))
            Component(hi, a) = Component(lo, a);
    }
    // The smallest extent over the largest; ties go to the lower axis.
    const auto ratio = [&](int& thinnest)
    {
        float d[3];
        for (int a = 0; a < 3; ++a)
            d[a] = Component(hi, a) - Component(lo, a);
        thinnest = 0;
        for (int a = 1; a < 3; ++a)
        {
            if (d[a] < d[thinnest])
                thinnest = a;
        }
        return d[thinnest] / std::max({d[0], d[1], d[2]});
    };
    int axis = 0;
    // ratio() sets axis before the loop body uses it. With other extents of 100 and an axis flat
    // at 10, one round gives 9.99 to 10.01, a ratio of 0.0002, and the loop ends. If no axis has
    // any extent, the ratio is NaN and the box stays as it is.
    for (int round = 0; round < kWideningRounds && ratio(axis) < kThinRatio; ++round)
    {
        // The coordinates grow, not the extent: a thin axis at 0 stays thin.
        float& a = Component(lo, axis);
        float& b = Component(hi, axis);
        a *= 0.999f;
        b *= 1.001f;
        // Scaling can reverse negative bounds: -10 and -10 become -9.99 and -10.01.
        if (a > b)
            std::swap(a, b);
    }
    return qnvWorkpiece::Box(lo, hi);
}
} // namespace

qnvWorkpiece::qnvWorkpiece()
    : m_chunkDetection(new qnvChunkDetection(this)), m_structures(new IntersectionStructures(this)),
      m_subVolumes(new std::vector<qnvStockSubVolume>())
{
}

qnvWorkpiece::~qnvWorkpiece() = default;

// geometry must not be null. It is stored only after the volume was added, so an exception there
// leaves the former initial geometry in place.
void qnvWorkpiece::AddVolume(const misc::qnAutoPointer<qnvInitStockGeometry>& geometry, float tolerance)
{
    AddVolume(*geometry, tolerance);
    SetInitialGeometry(geometry);
}

// The single structure is finished before the divisions take over, and SetSingleThreaded does the
// reverse, so pending work is not left behind when the active set changes.
void qnvWorkpiece::SetInterleaving(const std::uint64_t& divisionCount, bool groupsEnabled)
{
    m_structures->FinishSingle();
    m_structures->Resize(divisionCount);
    m_structures->SetActiveCount(divisionCount, groupsEnabled);
}

void qnvWorkpiece::SetSingleThreaded(bool groupsEnabled)
{
    m_structures->FinishDivisions();
    m_structures->SetActiveCount(1, groupsEnabled);
}

void qnvWorkpiece::InvalidateTriangulation()
{
    if (!m_triangulator.IsNull())
        m_triangulator->Invalidate();
}

qnvWorkpiece::Triangulation qnvWorkpiece::GetSubVolumeAt(const Point&)
{
    return Triangulation();
}

// Leaves both arguments untouched, so callers must set them beforehand.
void qnvWorkpiece::GetDeviationExtent(float&, float&) {}

float qnvWorkpiece::GetHeightAt(float, float)
{
    return 0.0f;
}

void qnvWorkpiece::ResetSurfaceMoves()
{
    QNV_DEBUG_LINE(L"NOT IMPLEMENTED: ResetSurfaceMoves()");
}

// Pending work is finished first, then the moves still buffered are flushed. The pointer is not
// used.
void qnvWorkpiece::ResetIntersectionStructure(void*, const FieldInterleaving& interleaving)
{
    qnvAllFieldsIntersectionStructure& structure = m_structures->Get(interleaving);
    m_structures->Finish(interleaving);
    structure.FlushBufferedMoves();
}

void qnvWorkpiece::ClearIntersectionStructures()
{
    m_structures->ClearAll();
}

bool qnvWorkpiece::FlushPendingCuts()
{
    return m_structures->FinishAll();
}

qnvLightMesh* qnvWorkpiece::TriangulateSubVolume(qnSTLWriterPrimitivesHandler*, const Point&, int)
{
    throw misc::qnException(0, L"Not implemented");
}

// The geometry is cloned unless this object already holds it. The order matters: Initialize needs
// the final box, AddVolume needs the built model, and the volume is recorded last because SetWorld
// sets m_initialVolume to 0.
void qnvWorkpiece::InitializeFromGeometry(const qnvInitStockGeometry& geometry, float tolerance,
                                          const Box& workspaceBox, float precision, const Box& additiveBox)
{
    if (m_initialGeometry.Get() != &geometry)
        m_initialGeometry = geometry.Clone();
    m_requestedPrecision = precision;
    Box box = geometry.GetBoundingBox();
    // An additive box without volume is ignored. Otherwise the stock box grows to include it, and
    // since the clipping comes afterwards, the workspace limits both.
    if (!IsFlatOrEmpty(additiveBox) && additiveBox.min != additiveBox.max)
    {
        box.AddPoint(additiveBox.min);
        box.AddPoint(additiveBox.max);
    }
    if (workspaceBox.IsInitialized())
        box = ClipAndWiden(box, workspaceBox);
    Initialize(box, precision, qnvEngineDebug::GetInstance()->m_SnapToBorder.value);
    AddVolume(geometry, tolerance);
    m_initialVolume = GetVolume();
}

// m_size must be set before UpdateTolerance, which derives the smallest tolerance from it: a
// largest extent of 200 gives 0.0002. m_tolerance is cleared first because UpdateTolerance only
// raises it.
void qnvWorkpiece::SetWorld(const Scaling (&xyScalings)[2], float precision, const Box& worldBox,
                            const Box& fieldBox, const Point& size)
{
    m_xyScalings[0] = xyScalings[0];
    m_xyScalings[1] = xyScalings[1];
    m_size = size;
    m_nailCountX = static_cast<float>(xyScalings[0].count);
    m_nailCountY = static_cast<float>(xyScalings[1].count);
    m_precision = precision;
    m_worldBox = worldBox;
    m_fieldBox = fieldBox;
    m_initialVolume = 0.0f;
    m_structures->Recreate();
    m_chunkDetection->Reset();
    m_tolerance = 0.0f;
    UpdateTolerance(0.0f);
}

// Estimates from the clipped box without building anything. Unlike InitializeFromGeometry, it does
// not widen thin boxes.
int qnvWorkpiece::CheckMemory(float precision, const Box& stockBox, const Box& workspaceBox)
{
    Box box = stockBox;
    if (workspaceBox.IsInitialized())
    {
        // An axis where the two miss each other keeps its bounds swapped into order.
        box.SetFromPoints(
            Point(std::max(stockBox.min.x, workspaceBox.min.x), std::max(stockBox.min.y, workspaceBox.min.y),
                  std::max(stockBox.min.z, workspaceBox.min.z)),
            Point(std::min(stockBox.max.x, workspaceBox.max.x), std::min(stockBox.max.y, workspaceBox.max.y),
                  std::min(stockBox.max.z, workspaceBox.max.z)));
    }
    const std::uint64_t bytes = EstimateMemory(precision, box, workspaceBox);
    QNV_DEBUG_LINE(L"Workpiece needs " << bytes / 1024u << L" kbytes of mem.");
    return CheckPageFileMemory(bytes, kMemoryThresholdPercent);
}

// Nails stand at both ends of the length: 10 at a precision of 0.5 gives 21. Results below 2 are
// raised to 2, so a grid has at least one cell.
std::int32_t qnvWorkpiece::NailCount(float length, float precision)
{
    const float n = std::floor(length / precision) + 1.0f;
    // 2147483648 itself does not fit an int32 either.
    if (!(n < 2147483648.0f))
    {
        // Infinity and NaN, as from 10 / 0 or 0 / 0, fail the comparison as well and end here.
        std::wostringstream text;
        text << L"Impossible to create: " << n << L" nails. Please reduce precision.\n"
             << L"Maximum number of nails: " << 2147483647;
        throw misc::qnException(0, text.str());
    }
    return n < 2.0f ? 2 : static_cast<std::int32_t>(n);
}

// Compares points with corners and does not look at the faces: there must be 12 triangles, two for
// each side, every point must lie within 0.01 of a corner of the bounding box, and every corner
// must be hit. Repeated points are allowed.
bool qnvWorkpiece::IsMeshABox(const cadcam::qnTMesh<float>& mesh)
{
    if (mesh.GetTriangles().size() != 12)
        return false;
    const Box& box = mesh.GetBoundingBox();
    if (!box.IsInitialized())
        return false;
    // Bits 0, 1 and 2 of k select the maximum in x, y and z: corner 5 has the largest x, the
    // smallest y and the largest z.
    Point corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = Point((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                           (k & 4) ? box.max.z : box.min.z);
    bool marked[8] = {};
    for (const Point& p : mesh.GetPoints())
    {
        int corner = 0;
        while (corner < 8 && !((p - corners[corner]).GetLength2() <= kCornerDistance2))
            ++corner;
        if (corner == 8)
            return false;
        marked[corner] = true;
    }
    if (!std::all_of(marked, marked + 8, [](bool m) { return m; }))
        return false;
    QNV_DEBUG_LINE(L"Box stock detected!");
    return true;
}

// The returned array is a member that each call refreshes, so a later call overwrites what an
// earlier pointer shows.
const qnvWorkpiece::Scaling* qnvWorkpiece::GetFieldScalings()
{
    GetFieldScaling(m_fieldScalings[0], m_fieldScalings[1], m_fieldScalings[2]);
    return m_fieldScalings;
}

bool qnvWorkpiece::HasWorldBox() const
{
    return m_worldBox.IsInitialized();
}

const misc::qnAutoPointer<qnvInitStockGeometry>& qnvWorkpiece::GetInitialGeometry() const
{
    if (m_initialGeometry.IsNull())
        throw misc::qnException(0, L"Cannot return initial geometry! Workpiece was not initialized yet!");
    return m_initialGeometry;
}

void qnvWorkpiece::SetInitialGeometry(const misc::qnAutoPointer<qnvInitStockGeometry>& geometry)
{
    m_initialGeometry = geometry;
}

// kNotSet asks for a thousandth of the largest extent; other values are raised to at least a
// millionth of it. For an extent of 200 these are 0.2 and 0.0002. The tolerance only grows here,
// so lowering it takes ResetTolerance.
void qnvWorkpiece::UpdateTolerance(float x)
{
    const float overrideValue = StockToleranceOverride();
    if (overrideValue != kNotSet)
        x = overrideValue;
    const float d = std::max({0.0f, m_size.x, m_size.y, m_size.z});
    x = x == kNotSet ? d * 0.001f : std::max(x, d * 1e-6f);
    m_tolerance = std::max(m_tolerance, x);
}

void qnvWorkpiece::ResetTolerance(float x)
{
    m_tolerance = 0.0f;
    UpdateTolerance(x);
}

// Without an initial geometry a unit cube takes its place, so the function also works before
// initialization.
float qnvWorkpiece::GetNailPointMergeTolerance() const
{
    const Box unit(Point(0.0f, 0.0f, 0.0f), Point(1.0f, 1.0f, 1.0f));
    const Box& box = m_initialGeometry.IsNull() ? unit : m_initialGeometry->GetBoundingBox();
    return ComputePointMergeTolerance(box, m_precision);
}

void qnvWorkpiece::SetTriangulator(const misc::qnAutoPointer<qnvTriangulator>& triangulator)
{
    m_triangulator = triangulator;
}

void qnvWorkpiece::SetRenderer(const misc::qnAutoPointer<qnvWorkpieceRenderer>& renderer)
{
    m_renderer = renderer;
}

void qnvWorkpiece::SetTriangulatorNotImplemented()
{
    SetTriangulator(misc::qnAutoPointer<qnvTriangulator>(new qnvTriangulatorNotImplemented()));
}

void qnvWorkpiece::SetRendererNotImplemented()
{
    SetRenderer(misc::qnAutoPointer<qnvWorkpieceRenderer>(new qnvWorkpieceRendererNotImplemented()));
}

void qnvWorkpiece::ReleaseRenderer()
{
    m_renderer = misc::qnAutoPointer<qnvWorkpieceRenderer>();
}

// The result tells whether the pointer changed; new content behind the same pointer goes
// unnoticed. Null clears the callbacks but leaves the last progress handler set. Only the pointer
// is kept, so the callbacks must outlive their use here.
bool qnvWorkpiece::SetCallbacks(const qnvStockCallbacks* callbacks)
{
    const bool changed = callbacks != m_callbacks;
    m_callbacks = callbacks;
    if (callbacks != nullptr)
        SetProgressHandler(callbacks->progressHandler);
    return changed;
}

void qnvWorkpiece::SetEngineSharedData(const misc::qnAutoPointer<qnvVertexDataVisualizer>& data)
{
    m_engineSharedData = data;
}

void qnvWorkpiece::ResetIntersectionStructures()
{
    m_structures->Recreate();
}

// Covers the field, rebuilt as its lower corner plus m_size, together with the initial geometry,
// while GetLargestExtent uses the world and field boxes. Both give 0 when they have no box.
float qnvWorkpiece::GetMaxExtent() const
{
    Box box;
    if (m_fieldBox.IsInitialized())
    {
        box.AddPoint(m_fieldBox.min);
        box.AddPoint(m_fieldBox.min + m_size);
    }
    if (!m_initialGeometry.IsNull())
        box += m_initialGeometry->GetBoundingBox();
    if (!box.IsInitialized())
        return 0.0f;
    const Point d = box.max - box.min;
    return std::max({d.x, d.y, d.z});
}

float qnvWorkpiece::GetLargestExtent() const
{
    Box box;
    if (m_worldBox.IsInitialized())
        box += m_worldBox;
    if (m_fieldBox.IsInitialized())
        box += m_fieldBox;
    if (!box.IsInitialized())
        return 0.0f;
    const Point d = box.max - box.min;
    return std::max({d.x, d.y, d.z});
}

float qnvWorkpiece::GetMaxFieldLength()
{
    const Scaling* s = GetFieldScalings();
    return std::max({s[0].length, s[1].length, s[2].length});
}

// Both ends of each axis count, as the origin may be negative: -120 with a length of 200 runs to
// 80 and gives 120.
float qnvWorkpiece::GetMaxAbsFieldCoordinate()
{
    const Scaling* s = GetFieldScalings();
    float largest = 0.0f;
    for (int k = 0; k < 3; ++k)
        largest = std::max({largest, std::fabs(s[k].origin), std::fabs(s[k].origin + s[k].length)});
    return largest;
}

float qnvWorkpiece::GetScaledMaxAbsCoordinate(float x) const
{
    const Box unit(Point(0.0f, 0.0f, 0.0f), Point(1.0f, 1.0f, 1.0f));
    return x *
           LargestAbsoluteCoordinate(m_initialGeometry.IsNull() ? unit : m_initialGeometry->GetBoundingBox());
}

// The points are moved in the object that GetTriangulation returned, not in a copy.
qnvWorkpiece::Triangulation qnvWorkpiece::GetTriangulationInWorld(int subVolume)
{
    Triangulation triangulation = GetTriangulation(subVolume);
    Point origin;
    if (triangulation.IsNull() || !GetTriangulationWorldOffset(origin))
        return triangulation;
    for (cadcam::qnTPointData<float, qnvVertexData>& point : triangulation->GetPoints())
        point.point += origin;
    return triangulation;
}

// offset is written in either case. The result tells whether it is longer than 0.000001; otherwise
// GetTriangulationInWorld skips the pass over the points.
bool qnvWorkpiece::GetTriangulationWorldOffset(Point& offset) const
{
    offset = GetFieldOrigin();
    return offset.GetLength() > 1e-6f;
}

qnvLightMesh* qnvWorkpiece::TriangulateSubVolumeInWorld(qnSTLWriterPrimitivesHandler* target, int subVolume)
{
    return TriangulateSubVolume(target, GetFieldOrigin(), subVolume);
}
} // namespace Ardeval

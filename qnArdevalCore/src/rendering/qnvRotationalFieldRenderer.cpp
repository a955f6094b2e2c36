/*
 * Turns a rotational field, a flat profile held in axial and radial nails, into revolved triangles
 * and lines, block by block. For each changed block, RenderAll has the cell points paired,
 * segments split at corners and swept through a table of angles into shared triangle and line
 * handlers, whose content goes to the target under two group ids. Because the handlers are shared,
 * a block has to be forwarded before the next one starts. The marks kept for each block decide
 * what is rebuilt, deleted or left alone, and the Invalidate methods request rebuilding.
 */
#include <qnArdevalCore/rendering/qnvRotationalFieldRenderer.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/triangulation/qnBasicEdgeVertexDataFilter.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvRotationalCrossingHeal.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldSTLConverter.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>
#include <Brenvik/CubeTrianglesBuilder.h>
#include <Brenvik/qnvAbstractRendererGroupAllocator.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>
#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Ardeval
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;

constexpr std::int16_t kSplitCode = 255;

// The normal copied here is the 3D one of the nail point; Revolve replaces it at each angle by the
// rotated profile normal.
qnvVertexData VertexDataOf(const CellEdgePoint& p)
{
    qnvVertexData d;
    d.deviation = p.deviation;
    for (int k = 0; k < 3; ++k)
        d.normal[k] = p.normal3d[k];
    d.stamp = p.moveStamp;
    d.chunkId = p.chunkId;
    d.flag0 = p.flags[0];
    d.flag1 = p.flags[1];
    d.flag2 = p.flags[2];
    d.auxId = p.extra;
    return d;
}

// Floor division of a nail index by a positive block edge.
std::int32_t FloorDivide(std::int32_t n, std::int32_t d)
{
    // Plain division would round toward zero: with an edge of 8, index -1 gives -((1 + 7) / 8) =
    // -1, not 0.
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// Index of the last nail at or below v. The quotient is limited before the cast, since converting
// an out-of-range double to int32 is undefined; the limit also leaves room for the one that
// MarkBox subtracts or adds.
std::int32_t NailFloor(float v, const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    const double q = std::floor((double(v) - double(s.origin)) / double(s.spacing));
    return static_cast<std::int32_t>(std::max(-2.0e9, std::min(2.0e9, q)));
}

std::int32_t NailCeil(float v, const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    const double q = std::ceil((double(v) - double(s.origin)) / double(s.spacing));
    return static_cast<std::int32_t>(std::max(-2.0e9, std::min(2.0e9, q)));
}

// The section faces' coordinate permutations of (x, y, z) per rotary axis.
P3 Permute(const float (&v)[3], std::int32_t axis, bool second)
{
    const float x = v[0], y = v[1], z = v[2];
    // The first set is cyclic and keeps the orientation; the second exchanges two axes and mirrors
    // it. In both, x lands on the rotary axis: for axis 1, (x, y, z) becomes (z, x, y) or (y, x,
    // z).
    if (!second)
    {
        if (axis == 0)
            return P3(x, y, z);
        if (axis == 1)
            return P3(z, x, y);
        return P3(y, z, x);
    }
    if (axis == 0)
        return P3(x, z, y);
    if (axis == 1)
        return P3(y, x, z);
    return P3(z, y, x);
}

// Section faces come from no nail point, so they carry -1 as deviation and chunk and a stamp of 0.
// FillVertexAttributes reads these as not yet computed, no chunk and no move.
qnvVertexData SectionVertexData(std::int32_t normalAxis)
{
    qnvVertexData d;
    d.deviation = -1;
    d.stamp = 0;
    d.chunkId = -1;
    for (int k = 0; k < 3; ++k)
        d.normal[k] = k == normalAxis ? 1.0f : 0.0f;
    return d;
}

// Takes the point filter off the handler and the builders on every way out.
class FilterScope
{
public:
    explicit FilterScope(std::function<void()> release) : m_release(std::move(release)) {}
    ~FilterScope() { m_release(); }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

private:
    std::function<void()> m_release;
};
} // namespace

void SwapNailPoints(CellEdgePoint& a, CellEdgePoint& b)
{
    const CellEdgePoint t = a;
    a = b;
    b = t;
}

// ---------------------------------------------------------------- builders

void qnvTriangleStripBuilder::AddVertex(const Point& p, const qnvVertexData& d)
{
    // Vertices arrive in pairs, one for each end of the profile segment. A completed pair forms
    // two triangles with the previous pair, (P0, P1, C0) and (P1, C1, C0), both wound the same
    // way. The first pair of a strip only becomes the previous one.
    m_current[m_next] = p;
    m_currentData[m_next] = d;
    if (m_next == 1)
    {
        if (m_hasPrevious)
        {
            m_target->AddTriangle(m_previous[0], m_previousData[0], m_previous[1], m_previousData[1], m_current[0],
                                  m_currentData[0]);
            m_target->AddTriangle(m_previous[1], m_previousData[1], m_current[1], m_currentData[1], m_current[0],
                                  m_currentData[0]);
        }
        for (int k = 0; k < 2; ++k)
        {
            m_previous[k] = m_current[k];
            m_previousData[k] = m_currentData[k];
        }
        m_hasPrevious = true;
    }
    m_next ^= 1;
}

void qnvPolylineBuilder::AddPoint(const Point& p)
{
    if (m_hasLast)
        m_target->AddLine(m_last, p);
    m_last = p;
    m_hasLast = true;
}

qnvRotationalAxisBuilder::qnvRotationalAxisBuilder(qnvRotationalField& field, std::int32_t axis, float edgeThreshold,
                                                   std::int32_t steps, qnvTriangleStripBuilder& strip,
                                                   qnvPolylineBuilder& polyline,
                                                   qnvRenderTrianglesToAbstractHandler& triangles,
                                                   qnvRenderLinesToAbstractHandler& lines)
    : m_field(&field), m_axis(axis), m_polyline(&polyline), m_angles(BuildAngleTable(steps)), m_strip(&strip),
      m_edgeThreshold(edgeThreshold), m_triangles(&triangles), m_lines(&lines)
{
    const float sa = field.radialNails->scaling.spacing, sr = field.axialNails->scaling.spacing;
    m_cellDiagonal = std::sqrt(sa * sa + sr * sr);
}

// Builds (cos, -sin) pairs from zero to the closing angle: a full turn, half a turn in the debug
// view, or three quarters with a turning section, which wins over the debug view. n steps give n +
// 1 entries; zero or fewer steps leave just the closing one, from which no triangle can be formed.
// The settings are read when a builder is constructed, so a later change does not alter its table.
qnvRotationalAxisBuilder::AngleTable qnvRotationalAxisBuilder::BuildAngleTable(std::int32_t steps)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    double total = 2.0 * misc::kPi;
    if (settings.m_RotationalDebugView.value)
        total = misc::kPi;
    if (settings.m_TurningSection.value != 0)
        total = 1.5 * misc::kPi;
    const std::int32_t n = std::max(steps, 0);
    const float step = n > 0 ? static_cast<float>(total / double(n)) : 0.0f;
    AngleTable table;
    table.reserve(static_cast<std::size_t>(n) + 1);
    float theta = 0.0f;
    for (std::int32_t k = 0; k < n; ++k)
    {
        float s = 0.0f, c = 0.0f;
        misc::FastSinCos(theta, s, c);
        // The negated sine reverses the sweep: three quarters of a turn end at (0, 1), where Map
        // puts the radius on the same axis as the second section face.
        table.emplace_back(c, -s);
        theta += step;
    }
    // From the total angle itself: the running sum drifts off the closing angle.
    table.emplace_back(static_cast<float>(std::cos(total)), static_cast<float>(-std::sin(total)));
    return table;
}

// Places an axial coordinate a and a radius r in space for the angle given by cosine c and sine s.
// It is a pure rotation about an axis through the origin, so it serves for normals as well as for
// positions. An axis outside 0 to 2 throws, with the text the caller passes in where.
qnvRotationalAxisBuilder::Point qnvRotationalAxisBuilder::Map(float a, float r, float c, float s,
                                                              const char* where) const
{
    switch (m_axis)
    {
    case 0:
        return Point(a, r * c, r * s);
    case 1:
        return Point(r * s, a, r * c);
    case 2:
        return Point(r * c, r * s, a);
    default:
        throw misc::qnException(0, misc::qnstring(where));
    }
}

void qnvRotationalAxisBuilder::CellPass(std::int32_t k, std::int32_t m)
{
    GetPairedCellPoints(*m_field->radialNails, *m_field->axialNails, k, m, m_points);
    // Points come two by two as the ends of one segment; the bound drops a last point without a
    // partner. The filter judges a segment by its first point alone.
    for (std::size_t n = 0; n + 1 < m_points.size(); n += 2)
    {
        const CellEdgePoint& p = m_points[n];
        if (m_filter != nullptr)
        {
            const qnvVertexData d = VertexDataOf(p);
            const float at[2] = {p.x, p.y};
            if (IsRejectedByEdgeVertexFilter(m_filter, at, &d))
                continue;
        }
        ProcessSegment(p, m_points[n + 1]);
    }
}

void qnvRotationalAxisBuilder::ProcessSegment(const CellEdgePoint& p, const CellEdgePoint& q)
{
    if (!m_noCorners)
    {
        qnvVertexData dp, dq;
        dp.stamp = p.moveStamp;
        dq.stamp = q.moveStamp;
        P2 m(0.0f, 0.0f);
        bool split = false, corner = false;
        ComputeLineIntersection2d(P2(p.x, p.y), P2(p.normal2d[0], p.normal2d[1]), dp, P2(q.x, q.y),
                                  P2(q.normal2d[0], q.normal2d[1]), dq, m, split, corner, m_edgeThreshold,
                                  m_cellDiagonal);
        if (split)
        {
            // Each half copies its own end, so stamps, chunk ids and flags change at the split
            // point and not somewhere along the segment.
            CellEdgePoint mp = p, mq = q;
            mp.x = mq.x = m.x;
            mp.y = mq.y = m.y;
            mp.edge = mq.edge = kSplitCode;
            const float nx = (p.normal2d[0] + q.normal2d[0]) * 0.5f, ny = (p.normal2d[1] + q.normal2d[1]) * 0.5f;
            // A smooth split shares the averaged normal, for example (0.5, 0.5) from (1, 0) and
            // (0, 1), so that shading runs through. At a corner, or when opposite normals cancel
            // to zero, each half keeps the normal of its own end.
            if (!corner && (nx != 0.0f || ny != 0.0f))
            {
                mp.normal2d[0] = mq.normal2d[0] = nx;
                mp.normal2d[1] = mq.normal2d[1] = ny;
            }
            if (corner)
                m_corners.emplace_back(m.x, m.y);
            EmitSegment(p, mp);
            EmitSegment(mq, q);
            return;
        }
    }
    EmitSegment(p, q);
}

void qnvRotationalAxisBuilder::EmitSegment(CellEdgePoint a, CellEdgePoint b)
{
    // The strip's winding follows the order of the ends, so segments are brought into one
    // direction first. The points are taken by value, and the exchange stays local.
    if (KeepsMaterialOnTheLeft(a, b))
        SwapNailPoints(a, b);
    Revolve(P2(a.x, a.y), a.normal2d, VertexDataOf(a), P2(b.x, b.y), b.normal2d, VertexDataOf(b));
}

void qnvRotationalAxisBuilder::Revolve(P2 a, const float (&na)[2], const qnvVertexData& da, P2 b,
                                       const float (&nb)[2], const qnvVertexData& db)
{
    if (!qnvRotationalFieldSTLConverter::ClipSegmentToAxis(a, b) ||
        !qnvRotationalFieldSTLConverter::ClipSegmentToAxis(b, a))
        return;
    // Tested after the clip, on the ends it leaves. A segment lying on the axis sweeps no surface,
    // and one no longer than 1e-6 (squared 1e-12) would give slivers.
    if ((a.y == 0.0f && b.y == 0.0f) || (b - a).GetLength2() <= 1e-12f)
        return;
    static const char* const kWhere = "Invalid rotary axis in qnvRotationalFieldRenderer::RenderSubVolume!";
    m_strip->Reset();
    qnvVertexData va = da, vb = db;
    // Both ends are added at each angle, in the order AddVertex pairs them: 37 angles give 36
    // steps and so 72 triangles for a segment.
    for (const std::pair<float, float>& e : m_angles)
    {
        const Point pa = Map(a.x, a.y, e.first, e.second, kWhere);
        const Point ma = Map(na[0], na[1], e.first, e.second, kWhere);
        va.normal[0] = ma.x;
        va.normal[1] = ma.y;
        va.normal[2] = ma.z;
        m_strip->AddVertex(pa, va);
        const Point pb = Map(b.x, b.y, e.first, e.second, kWhere);
        const Point mb = Map(nb[0], nb[1], e.first, e.second, kWhere);
        vb.normal[0] = mb.x;
        vb.normal[1] = mb.y;
        vb.normal[2] = mb.z;
        m_strip->AddVertex(pb, vb);
    }
}

void qnvRotationalAxisBuilder::DrawRings()
{
    static const char* const kWhere = "Invalid rotary axis in qnvRotationalFieldRenderer!";
    for (const std::pair<float, float>& corner : m_corners)
    {
        // Written as a negation so that a radius that is not a number is skipped too, along with
        // rings that shrink to a point on the axis.
        if (!(corner.second > 1e-6f))
            continue;
        m_polyline->Start();
        for (const std::pair<float, float>& e : m_angles)
            m_polyline->AddPoint(Map(corner.first, corner.second, e.first, e.second, kWhere));
    }
    m_corners.clear();
}

// Fills the two cut planes of a turning section with the triangulated profile of one block. The
// profile is computed once and placed twice.
void qnvRotationalAxisBuilder::DrawSectionFaces(const std::int32_t (&nailBox)[4])
{
    Brenvik::BuildCubeTrianglesEdgeList outline;
    Brenvik::BuildCubeTrianglesTriangleList faces;
    const qnvVertexDataVisualizer colours;
    m_field->Triangulate({nailBox[0], nailBox[1], nailBox[2], nailBox[3]}, colours.GetDefaultColorWord(),
                         m_edgeThreshold, outline, faces);
    const std::int32_t k = m_axis;
    const qnvVertexData first = SectionVertexData((k + 1) % 3), second = SectionVertexData((k + 2) % 3);
    for (const Brenvik::CubeTriangle& t : faces.GetTriangles())
    {
        const float(&v0)[3] = t.vertices[0].position;
        const float(&v1)[3] = t.vertices[1].position;
        const float(&v2)[3] = t.vertices[2].position;
        m_triangles->AddTriangle(Permute(v0, k, false), first, Permute(v1, k, false), first, Permute(v2, k, false),
                                 first);
        // The second permutation mirrors the triangle, so v0 and v1 change places to keep the
        // winding; the outline below reverses its lines in the same way.
        m_triangles->AddTriangle(Permute(v1, k, true), second, Permute(v0, k, true), second, Permute(v2, k, true),
                                 second);
    }
    for (const Brenvik::CubeEdgeSegment& s : outline)
    {
        m_lines->AddLine(Permute(s.start, k, false), Permute(s.end, k, false));
        m_lines->AddLine(Permute(s.end, k, true), Permute(s.start, k, true));
    }
}

// ---------------------------------------------------------------- renderer

qnvRotationalFieldRenderer::qnvRotationalFieldRenderer(qnvRotationalField& field, std::int32_t edge,
                                                       std::int32_t rotaryAxis, float edgeThreshold,
                                                       ArdevalUtil::qnGLResourceManager* resources,
                                                       std::int32_t steps)
    : m_field(&field), m_subVolumes(field.radialNails->scaling, field.axialNails->scaling, edge, edge),
      m_rotaryAxis(rotaryAxis), m_strip(m_triangles), m_polyline(m_lines), m_edgeThreshold(edgeThreshold),
      m_resources(resources)
{
    for (std::int32_t a = 0; a < 3; ++a)
        m_axisBuilders[a] = std::make_unique<qnvRotationalAxisBuilder>(field, a, edgeThreshold, steps, m_strip,
                                                                       m_polyline, m_triangles, m_lines);
    if (rotaryAxis < 0 || rotaryAxis > 2)
        // Only for its refusal: its mapping throws on the first segment or ring.
        m_otherAxis = std::make_unique<qnvRotationalAxisBuilder>(field, rotaryAxis, edgeThreshold, steps, m_strip,
                                                                 m_polyline, m_triangles, m_lines);
    // Two ids for each block, one for its triangles and one for its lines: 12 blocks take 24.
    m_groupBase = qnvAbstractRendererGroupAllocator::GetNewOffset(
        2 * static_cast<std::int32_t>(m_subVolumes.records.size()));
}

qnvRotationalFieldRenderer::~qnvRotationalFieldRenderer() = default;

qnvRotationalAxisBuilder& qnvRotationalFieldRenderer::ActiveBuilder()
{
    // m_otherAxis exists just when the axis is outside 0 to 2, so the array index is in range
    // here.
    return m_otherAxis != nullptr ? *m_otherAxis : *m_axisBuilders[m_rotaryAxis];
}

bool qnvRotationalFieldRenderer::UseVertexBuffers()
{
    return qnvEngineDebug::GetInstance()->m_UseVBOs5Axis.value && ArdevalUtil::qnGLFunctions::GetVersionLevel() > 1;
}

qnvGLRenderTarget& qnvRotationalFieldRenderer::GetRenderTarget()
{
    if (m_renderTarget == nullptr)
        m_renderTarget = std::make_unique<qnvGLRenderTarget>(m_resources, UseVertexBuffers());
    return *m_renderTarget;
}

void qnvRotationalFieldRenderer::Render(qnvVertexDataVisualizer& visualiser,
                                        ArdevalUtil::qnvAbstractRendererBase* target,
                                        const RenderOptions::RenderOptions& options)
{
    if (target != nullptr)
    {
        RenderAll(visualiser, *target, options);
        return;
    }
    qnvGLRenderTarget& own = GetRenderTarget();
    RenderAll(visualiser, own.GetRenderer(), options);
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    own.Draw(true, visualiser.GetRenderSwitch(), settings.m_WireFrame.value, settings.m_OpenGLShading.value == 0,
             static_cast<float>(settings.m_PolygonOffsetFactor.value),
             static_cast<float>(settings.m_PolygonOffsetUnits.value), std::vector<std::int32_t>());
}

void qnvRotationalFieldRenderer::Render(ArdevalUtil::qnvAbstractRendererBase* target,
                                        const RenderOptions::RenderOptions& options)
{
    qnvVertexDataVisualizer visualiser;
    Render(visualiser, target, options);
}

void qnvRotationalFieldRenderer::SetFilters(const qnBasicEdgeVertexDataFilter* filter)
{
    m_triangles.SetFilter(filter);
    for (auto& builder : m_axisBuilders)
        builder->SetFilter(filter);
    if (m_otherAxis != nullptr)
        m_otherAxis->SetFilter(filter);
}

void qnvRotationalFieldRenderer::RenderAll(qnvVertexDataVisualizer& visualiser,
                                           ArdevalUtil::qnvAbstractRendererBase& target,
                                           const RenderOptions::RenderOptions& options)
{
    misc::qnAutoPointer<qnBasicEdgeVertexDataFilter> filter;
    if (const std::vector<std::int32_t>* marks = visualiser.GetChunkLookup().marks)
        filter = CreateChunkVisibilityFilter(*marks);
    // Declared after filter and so destroyed before it: the pointers are taken off the builders
    // while the filter still exists, also when rendering throws.
    const FilterScope scope([this] { SetFilters(nullptr); });
    SetFilters(filter.Get());
    m_triangles.SetVisualizer(&visualiser);
    m_lines.SetVisualizer(&visualiser);
    m_triangles.m_packedColors = packedColors;
    m_rebuilt = 0;
    const bool rings = visualiser.GetRenderSwitch();
    for (std::int32_t i = 0; i < m_subVolumes.GetCount1(); ++i)
        for (std::int32_t j = 0; j < m_subVolumes.GetCount2(); ++j)
            UpdateSubVolume(i, j, target, rings, options);
}

void qnvRotationalFieldRenderer::UpdateSubVolume(std::int32_t i, std::int32_t j,
                                                 ArdevalUtil::qnvAbstractRendererBase& target, bool rings,
                                                 const RenderOptions::RenderOptions& options)
{
    qnvOpenGLRenderSubVolume& block = m_subVolumes(i, j);
    if (block.skip != 0 || block.changed == 0)
        return;
    // Corners of an earlier block are still listed when rings are off, because DrawRings is what
    // empties the list after use.
    for (auto& builder : m_axisBuilders)
        builder->ClearCorners();
    if (m_otherAxis != nullptr)
        m_otherAxis->ClearCorners();
    RenderSubVolume(i, j);
    if (rings)
        ActiveBuilder().DrawRings();
    const std::int32_t trianglesGroup = GetTrianglesGroup(i, j), linesGroup = GetLinesGroup(i, j);
    // One groupsAbsent mark covers both groups, so they are forwarded or deleted as a pair, and a
    // block that stays empty is not deleted twice.
    if (m_triangles.GetVertexCount() > 0 || m_lines.GetPointCount() > 0)
    {
        m_triangles.ForwardToRendererAndClear(target, trianglesGroup, options);
        m_lines.ForwardToRendererAndClear(target, linesGroup);
        block.groupsAbsent = 0;
    }
    else if (block.groupsAbsent == 0)
    {
        target.DeleteGroup(trianglesGroup);
        target.DeleteGroup(linesGroup);
        block.groupsAbsent = 1;
    }
    // Cleared last, so an exception above leaves the block marked for the next pass.
    block.changed = 0;
    ++m_rebuilt;
}

void qnvRotationalFieldRenderer::RenderSubVolume(std::int32_t i, std::int32_t j)
{
    const std::int32_t edge = m_subVolumes.axis1.edge;
    // The first block also takes the cells before nail 0, which have no block of their own. With
    // an edge of 16, block 0 covers cells -1 to 15 and block 1 covers 16 to 31, without overlap.
    const std::int32_t i0 = i == 0 ? -1 : i * edge, i1 = (i + 1) * edge;
    const std::int32_t j0 = j == 0 ? -1 : j * edge, j1 = (j + 1) * edge;
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    qnvTDexelField1d& radialNails = *m_field->radialNails;
    qnvTDexelField1d& axialNails = *m_field->axialNails;
    // Has to run before CellPass reads the nails. The range reaches one index past the block's
    // cells on each side, into the neighbours.
    if (settings.m_HealTurning.value)
        HealRotationalCrossings(std::make_pair(RangeI(i0 - 1, i1 + 1), RangeI(j0 - 1, j1 + 1)), radialNails,
                                axialNails);
    const ArdevalUtil::qnFieldCoordinateScaling& sa = radialNails.scaling;
    const ArdevalUtil::qnFieldCoordinateScaling& sr = axialNails.scaling;
    // Cell that contains radius zero; the cells below it are left out, as the sweep itself covers
    // the other side. With an origin of -1.25 and a spacing of 0.5 this is 2, the cell from -0.25
    // to 0.25, which Revolve clips at the axis.
    const std::int32_t jAxis = static_cast<std::int32_t>(std::floor((0.0f - sr.origin) / sr.spacing));
    const bool clip = settings.m_ClipDisplay.value;
    qnvRotationalAxisBuilder& builder = ActiveBuilder();
    for (std::int32_t k = i0; k < i1; ++k)
    {
        const float x = static_cast<float>(k) * sa.spacing + sa.origin;
        if (clip && (x < settings.m_DisplayMinX.value || x > settings.m_DisplayMaxX.value))
            continue;
        for (std::int32_t m = std::max(j0, jAxis); m < j1; ++m)
        {
            const float y = static_cast<float>(m) * sr.spacing + sr.origin;
            if (clip && (y < settings.m_DisplayMinY.value || y > settings.m_DisplayMaxY.value))
                continue;
            builder.CellPass(k, m);
        }
    }
    if (settings.m_TurningSection.value != 0)
    {
        const std::int32_t box[4] = {i * edge, (i + 1) * edge + 1, j * edge, (j + 1) * edge + 1};
        builder.DrawSectionFaces(box);
    }
}

// Leaves the changed mark alone, so an unchanged block has to be invalidated before RenderAll
// builds its groups again.
void qnvRotationalFieldRenderer::DeleteGroups(ArdevalUtil::qnvAbstractRendererBase& target)
{
    for (std::int32_t j = 0; j < m_subVolumes.GetCount2(); ++j)
        for (std::int32_t i = 0; i < m_subVolumes.GetCount1(); ++i)
        {
            qnvOpenGLRenderSubVolume& block = m_subVolumes(i, j);
            if (block.groupsAbsent != 0)
                continue;
            target.DeleteGroup(GetTrianglesGroup(i, j));
            target.DeleteGroup(GetLinesGroup(i, j));
            block.groupsAbsent = 1;
        }
}

// Marks the groups absent without deleting them; the caller has to delete the appended ids, since
// later calls here take them as gone.
void qnvRotationalFieldRenderer::CollectGroupsToDelete(std::vector<std::int32_t>& ids)
{
    for (std::int32_t j = 0; j < m_subVolumes.GetCount2(); ++j)
        for (std::int32_t i = 0; i < m_subVolumes.GetCount1(); ++i)
        {
            qnvOpenGLRenderSubVolume& block = m_subVolumes(i, j);
            if (block.groupsAbsent != 0)
                continue;
            ids.push_back(GetTrianglesGroup(i, j));
            ids.push_back(GetLinesGroup(i, j));
            block.groupsAbsent = 1;
        }
}

void qnvRotationalFieldRenderer::SetGroupsVisible(std::vector<std::pair<std::int32_t, std::int32_t>>& changes,
                                                  bool visible)
{
    for (std::int32_t j = 0; j < m_subVolumes.GetCount2(); ++j)
        for (std::int32_t i = 0; i < m_subVolumes.GetCount1(); ++i)
        {
            const qnvOpenGLRenderSubVolume& block = m_subVolumes(i, j);
            if (block.skip != 0 || block.groupsAbsent != 0)
                continue;
            changes.emplace_back(GetTrianglesGroup(i, j), visible ? 1 : 0);
            changes.emplace_back(GetLinesGroup(i, j), visible ? 1 : 0);
        }
}

void qnvRotationalFieldRenderer::InvalidateAll()
{
    for (qnvOpenGLRenderSubVolume& block : m_subVolumes.records)
    {
        block.changed = 1;
        block.changedAgain = 1;
    }
}

void qnvRotationalFieldRenderer::InvalidateBox(const cadcam::qn2dBoundingBox<float>& box)
{
    // The box may lie on either side of the axis, so it is reduced to distances from the axis and
    // both mirror images are marked. y from -2 to 5 spans the axis and gives 0 to 5 and -5 to 0; y
    // from 2 to 5 gives 2 to 5 and -5 to -2.
    const float e = std::fabs(box.max.y), f = std::fabs(box.min.y);
    const bool opposite = (box.max.y < 0.0f) != (box.min.y < 0.0f);
    const float g = opposite ? 0.0f : std::min(e, f), h = std::max(e, f);
    MarkBox(box.min.x, g, box.max.x, h);
    MarkBox(box.min.x, -h, box.max.x, -g);
}

void qnvRotationalFieldRenderer::MarkBox(float axialMin, float radialMin, float axialMax, float radialMax)
{
    const SubVolumeAxis& a = m_subVolumes.axis1;
    const SubVolumeAxis& r = m_subVolumes.axis2;
    if (a.count <= 0 || r.count <= 0)
        return;
    // Clamped to the blocks that exist (the upper index inclusive).
    const auto range = [](float lo, float hi, const SubVolumeAxis& axis, std::int32_t& first, std::int32_t& last)
    {
        // Widened by one nail on each side, because cells and healing at a block's border reach
        // into the neighbour. With origin 0, spacing 1 and edge 16, the range 16.3 to 30.2 becomes
        // nails 15 to 32 and so blocks 0 to 2.
        first = FloorDivide(NailFloor(lo, axis.scaling) - 1, axis.edge);
        last = FloorDivide(NailCeil(hi, axis.scaling) + 1, axis.edge);
        // A range wholly outside the field ends up on the nearest border block. This needs at
        // least one block, hence the early return on empty axes.
        first = std::max(0, std::min(first, axis.count - 1));
        last = std::max(0, std::min(last, axis.count - 1));
    };
    std::int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    range(axialMin, axialMax, a, i0, i1);
    range(radialMin, radialMax, r, j0, j1);
    for (std::int32_t j = j0; j <= j1; ++j)
        for (std::int32_t i = i0; i <= i1; ++i)
            m_subVolumes.MarkChanged(i, j);
}
} // namespace Ardeval

#pragma once
// The drawing of a rotational field (turning stock) as a surface of
// revolution about one coordinate axis: the profile of the two 1-D fields in
// the (axial, radial) half plane is walked cell by cell, every profile
// segment is revolved over an angle table into a triangle strip, and the
// result goes to a render target per 2-D block of the profile grid under two
// groups of its own (triangles, then lines). Only changed blocks are rebuilt.
//
// Block (i, j) (i axial, j radial) owns the triangles group base + i + j x
// (blocks along the axis) and the lines group that plus the number of
// blocks; the base is reserved at construction.
//
// The angle table spans 2 pi, pi with "RotationalDebugView" or 3 pi / 2 with
// "TurningSection" (which also closes the cut with both section faces).
// Errors: misc::qnException "Invalid rotary axis in
// qnvRotationalFieldRenderer::RenderSubVolume!" in the cell pass and
// "Invalid rotary axis in qnvRotationalFieldRenderer!" in the ring drawing;
// exceptions of the field pass through, the point filter is removed first.
//
// One thread: the drawing thread of its owner, the rotational field instance.
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes2d.h>
#include <qnArdevalCore/rendering/qnvRenderToAbstractHandlers.h>
#include <qnArdevalCore/turning/qnvCellEdgePoint.h>

#include <qnArdevalUtil/qnRenderOptions.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ArdevalUtil
{
class qnvAbstractRendererBase;
class qnGLResourceManager;
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvRotationalField;
class qnvTDexelField1d;
class qnvVertexDataVisualizer;
class qnvGLRenderTarget;
class qnBasicEdgeVertexDataFilter;

// Exchanges two nail-point records whole.
void SwapNailPoints(CellEdgePoint& a, CellEdgePoint& b);

// Pairs of vertices into a triangle strip: each complete pair after the
// first gives (A', B', A) and (B', B, A) with the previous pair (A', B').
class qnvTriangleStripBuilder
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    explicit qnvTriangleStripBuilder(qnvRenderTrianglesToAbstractHandler& target) : m_target(&target) {}
    void Reset()
    {
        m_next = 0;
        m_hasPrevious = false;
    }
    void AddVertex(const Point& p, const qnvVertexData& d);

private:
    qnvRenderTrianglesToAbstractHandler* m_target;
    Point m_current[2];
    qnvVertexData m_currentData[2];
    int m_next = 0;
    Point m_previous[2];
    qnvVertexData m_previousData[2];
    bool m_hasPrevious = false;
};

// Consecutive points of a polyline as line segments.
class qnvPolylineBuilder
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    explicit qnvPolylineBuilder(qnvRenderLinesToAbstractHandler& target) : m_target(&target) {}
    void Start() { m_hasLast = false; }
    void AddPoint(const Point& p);

private:
    qnvRenderLinesToAbstractHandler* m_target;
    Point m_last;
    bool m_hasLast = false;
};

// The cell passes, rings and section faces of one rotary axis.
class qnvRotationalAxisBuilder
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using AngleTable = std::vector<std::pair<float, float>>;

    qnvRotationalAxisBuilder(qnvRotationalField& field, std::int32_t axis, float edgeThreshold, std::int32_t steps,
                             qnvTriangleStripBuilder& strip, qnvPolylineBuilder& polyline,
                             qnvRenderTrianglesToAbstractHandler& triangles, qnvRenderLinesToAbstractHandler& lines);

    // The table of (cos t, -sin t) over the total angle of the settings: steps + 1 entries.
    static AngleTable BuildAngleTable(std::int32_t steps);

    void CellPass(std::int32_t k, std::int32_t m);
    // One profile segment with its corner search.
    void ProcessSegment(const CellEdgePoint& p, const CellEdgePoint& q);
    // Oriented, then revolved.
    void EmitSegment(CellEdgePoint a, CellEdgePoint b);
    // (a, r) of both ends and their 2-D normals over the angle table.
    void Revolve(cadcam::qnTPoint2d<float> a, const float (&na)[2], const qnvVertexData& da,
                 cadcam::qnTPoint2d<float> b, const float (&nb)[2], const qnvVertexData& db);
    void DrawRings();
    void DrawSectionFaces(const std::int32_t (&nailBox)[4]);

    void SetFilter(const qnBasicEdgeVertexDataFilter* filter) { m_filter = filter; }
    const qnBasicEdgeVertexDataFilter* GetFilter() const { return m_filter; }
    void ClearCorners() { m_corners.clear(); }
    const AngleTable& GetAngleTable() const { return m_angles; }
    const std::vector<std::pair<float, float>>& GetCorners() const { return m_corners; }
    void SetCornerSearchDisabled(bool disabled) { m_noCorners = disabled; }

private:
    Point Map(float a, float r, float c, float s, const char* where) const;

    qnvRotationalField* m_field;
    std::int32_t m_axis;
    qnvPolylineBuilder* m_polyline;
    AngleTable m_angles;
    std::vector<std::pair<float, float>> m_corners;
    qnvTriangleStripBuilder* m_strip;
    float m_edgeThreshold;
    float m_cellDiagonal;
    bool m_noCorners = false;
    std::vector<CellEdgePoint> m_points;
    qnvRenderTrianglesToAbstractHandler* m_triangles;
    qnvRenderLinesToAbstractHandler* m_lines;
    const qnBasicEdgeVertexDataFilter* m_filter = nullptr;
};

class qnvRotationalFieldRenderer
{
public:
    // edge: nails per block in both directions; steps: angle steps of a revolution.
    qnvRotationalFieldRenderer(qnvRotationalField& field, std::int32_t edge, std::int32_t rotaryAxis,
                               float edgeThreshold, ArdevalUtil::qnGLResourceManager* resources,
                               std::int32_t steps);
    ~qnvRotationalFieldRenderer();
    qnvRotationalFieldRenderer(const qnvRotationalFieldRenderer&) = delete;
    qnvRotationalFieldRenderer& operator=(const qnvRotationalFieldRenderer&) = delete;

    // Changed blocks into the target; without one into the own GL target, which is then drawn.
    void Render(qnvVertexDataVisualizer& visualiser, ArdevalUtil::qnvAbstractRendererBase* target,
                const RenderOptions::RenderOptions& options);
    // With a default visualiser for the call.
    void Render(ArdevalUtil::qnvAbstractRendererBase* target, const RenderOptions::RenderOptions& options);

    void DeleteGroups(ArdevalUtil::qnvAbstractRendererBase& target);
    void CollectGroupsToDelete(std::vector<std::int32_t>& ids);
    void SetGroupsVisible(std::vector<std::pair<std::int32_t, std::int32_t>>& changes, bool visible);
    void InvalidateAll();
    // {axial min, radial min} .. {axial max, radial max}, mirrored to both sides of the axis.
    void InvalidateBox(const cadcam::qn2dBoundingBox<float>& box);

    qnvGLRenderTarget& GetRenderTarget();
    // "UseVBOs5Axis" on and a GL version level above 1.
    static bool UseVertexBuffers();

    float GetEdgeThreshold() const { return m_edgeThreshold; }
    std::int32_t GetRotaryAxis() const { return m_rotaryAxis; }
    std::int32_t GetGroupBase() const { return m_groupBase; }
    std::int32_t GetTrianglesGroup(std::int32_t i, std::int32_t j) const
    {
        return m_groupBase + i + j * m_subVolumes.GetCount1();
    }
    std::int32_t GetLinesGroup(std::int32_t i, std::int32_t j) const
    {
        return GetTrianglesGroup(i, j) + static_cast<std::int32_t>(m_subVolumes.records.size());
    }
    qnvFieldRenderSubVolumes2d& GetSubVolumes() { return m_subVolumes; }
    const qnvFieldRenderSubVolumes2d& GetSubVolumes() const { return m_subVolumes; }
    qnvRotationalAxisBuilder& GetAxisBuilder(std::int32_t axis) { return *m_axisBuilders[axis]; }
    qnvRotationalAxisBuilder& GetActiveBuilder() { return ActiveBuilder(); }
    const qnvRenderTrianglesToAbstractHandler& GetTriangleHandler() const { return m_triangles; }
    // Blocks rebuilt by the last Render.
    std::int32_t GetRebuiltCount() const { return m_rebuilt; }

    bool packedColors = false;

private:
    void RenderAll(qnvVertexDataVisualizer& visualiser, ArdevalUtil::qnvAbstractRendererBase& target,
                   const RenderOptions::RenderOptions& options);
    void UpdateSubVolume(std::int32_t i, std::int32_t j, ArdevalUtil::qnvAbstractRendererBase& target, bool rings,
                         const RenderOptions::RenderOptions& options);
    void RenderSubVolume(std::int32_t i, std::int32_t j);
    void MarkBox(float axialMin, float radialMin, float axialMax, float radialMax);
    void SetFilters(const qnBasicEdgeVertexDataFilter* filter);
    qnvRotationalAxisBuilder& ActiveBuilder();

    qnvRotationalField* m_field;
    qnvFieldRenderSubVolumes2d m_subVolumes;
    std::int32_t m_rotaryAxis;
    std::unique_ptr<qnvGLRenderTarget> m_renderTarget;
    qnvRenderTrianglesToAbstractHandler m_triangles;
    qnvTriangleStripBuilder m_strip;
    qnvRenderLinesToAbstractHandler m_lines;
    qnvPolylineBuilder m_polyline;
    std::unique_ptr<qnvRotationalAxisBuilder> m_axisBuilders[3];
    // The builder of a rotary axis outside 0 to 2, which refuses to map.
    std::unique_ptr<qnvRotationalAxisBuilder> m_otherAxis;
    std::int32_t m_groupBase;
    float m_edgeThreshold;
    ArdevalUtil::qnGLResourceManager* m_resources;
    std::int32_t m_rebuilt = 0;
};
} // namespace Ardeval

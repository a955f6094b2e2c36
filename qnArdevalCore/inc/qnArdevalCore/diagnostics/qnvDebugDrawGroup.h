#pragma once
// Named groups of debug geometry (points, lines, filled triangles, text
// labels in world coordinates) kept in a process-wide registry by (name,
// index) and drawn with the scene. Every primitive is stamped with the
// group's colour and layer (and lines with its width) at the time it is
// added; its points pass through the group's frame first.
//
// One process-wide, non-reentrant lock guards the registry and every list:
// workers of parallel regions add to the same groups. Registry operations,
// setters, getters and appends take it; Clear, RemoveLayer and
// DrawDebugDrawGroup do not, so the registry can call them while holding it.
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>
#include <misc/qnstring.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cadcam
{
template <typename T> class qn3dBoundingBox;
template <typename T> class qn2dBoundingBox;
template <typename T> class qn2dPolyLine;
template <typename T> class qn2dContour;
} // namespace cadcam

namespace ArdevalUtil
{
struct qnFieldCoordinateScaling;
}

namespace Ardeval
{
struct OrientedBoxAxesFirst;
namespace geom
{
template <typename Real> struct TBox3;
}

using DebugDrawColor = std::array<float, 4>;

struct DebugDrawPoint
{
    DebugDrawColor color;
    std::int32_t layer;
    cadcam::qnTPoint3d<float> position;
    float size;
};

struct DebugDrawLine
{
    DebugDrawColor color;
    std::int32_t layer;
    cadcam::qnTPoint3d<float> first;
    cadcam::qnTPoint3d<float> second;
    float width;
};

struct DebugDrawTriangle
{
    DebugDrawColor color;
    std::int32_t layer;
    cadcam::qnTPoint3d<float> vertices[3];
    cadcam::qnTPoint3d<float> normals[3];
};

struct DebugDrawText
{
    DebugDrawColor color;
    std::int32_t layer;
    cadcam::qnTPoint3d<float> position;
    // Narrow, in the ANSI code page.
    std::string text;
};

class qnvDebugDrawGroup
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Frame = MATH::Frame<float>;

    // --- state (each takes the lock) ---
    qnvDebugDrawGroup& SetColor(float r, float g, float b);
    qnvDebugDrawGroup& SetColorBytes(const unsigned char rgb[3]);
    qnvDebugDrawGroup& SetRed(float x);
    qnvDebugDrawGroup& SetGreen(float x);
    qnvDebugDrawGroup& SetBlue(float x);
    qnvDebugDrawGroup& SetGrey(float x);
    qnvDebugDrawGroup& SetYellow(float x);
    qnvDebugDrawGroup& SetAlpha(float a);
    qnvDebugDrawGroup& SetColorByIndex(std::uint64_t count, std::uint64_t index);
    qnvDebugDrawGroup& SetLayer(std::int32_t layer);
    qnvDebugDrawGroup& SetLineWidth(float width);
    qnvDebugDrawGroup& SetFrame(const Frame& frame);
    float GetLineWidth() const;
    Frame GetFrame() const;
    DebugDrawColor GetColor() const;
    std::int32_t GetLayer() const;

    // --- primitives ---
    qnvDebugDrawGroup& AddPoint(const Point& position, float size);
    qnvDebugDrawGroup& AddLine(const Point& first, const Point& second);
    // The three edges as lines.
    qnvDebugDrawGroup& AddTriangle(const Point& a, const Point& b, const Point& c);
    // With its flat normal; nothing for a degenerate triangle.
    qnvDebugDrawGroup& AddFilledTriangle(const Point& a, const Point& b, const Point& c);
    qnvDebugDrawGroup& AddFilledTriangle(const Point& a, const Point& b, const Point& c, const Point& na,
                                         const Point& nb, const Point& nc);
    qnvDebugDrawGroup& AddFilledTriangle(const Point (&triangle)[3]);
    // The 12 edges; nothing for the empty box or a single point.
    qnvDebugDrawGroup& AddBoxEdges(const cadcam::qn3dBoundingBox<float>& box);
    qnvDebugDrawGroup& AddRectangleXY(const cadcam::qn2dBoundingBox<float>& box);
    qnvDebugDrawGroup& AddRectangleYZ(const cadcam::qn2dBoundingBox<float>& box);
    qnvDebugDrawGroup& AddRectangleZX(const cadcam::qn2dBoundingBox<float>& box);
    // 12 lines (wireframe) or 12 filled triangles; nothing for half extents
    // at most 1e-6 or at least 1e30.
    qnvDebugDrawGroup& AddBox(const OrientedBoxAxesFirst& box, bool wireframe);
    qnvDebugDrawGroup& AddBox(const cadcam::qn3dBoundingBox<float>& box, bool wireframe);
    qnvDebugDrawGroup& AddBox(const geom::TBox3<float>& box, bool wireframe);
    // Lines between consecutive points of ComputeArcPoints.
    qnvDebugDrawGroup& AddArc(const Point& centre, const Point& normal, float radius, const Point& start,
                              const Point& end);
    // A dart at `to` pointing from `from` to `to`.
    qnvDebugDrawGroup& AddArrowHead(const Point& from, const Point& to, float size);
    qnvDebugDrawGroup& AddArrowHeadAtStart(const Point& first, const Point& second, float size);
    // The surface the profile segment a-b (axial, radial) sweeps in `steps`
    // steps about the unit axis through basePoint.
    qnvDebugDrawGroup& AddRevolvedSegment(const cadcam::qnTPoint2d<float>& a,
                                          const cadcam::qnTPoint2d<float>& b, const Point& axis,
                                          const Point& basePoint, int steps);
    qnvDebugDrawGroup& AddText(const misc::qnstring& text, const Point& position);
    qnvDebugDrawGroup& AddText(const std::string& text, const Point& position);
    qnvDebugDrawGroup& AddText(const char* text, const Point& position);
    qnvDebugDrawGroup& AddTextW(const std::wstring& text, const Point& position);
    // The integer in decimal as a text label.
    qnvDebugDrawGroup& AddNumber(std::int64_t number, const Point& position);
    // In the XY plane (z 0): every segment as a line; the running vertex numbers.
    qnvDebugDrawGroup& AddPolyLineXY(const cadcam::qn2dPolyLine<float>& polyLine);
    qnvDebugDrawGroup& AddPolyLineVertexNumbersXY(const cadcam::qn2dPolyLine<float>& polyLine);
    // Lines, arcs and points of the contour in the XY plane; nested kinds
    // are not drawn (a debug line says so).
    qnvDebugDrawGroup& AddContourXY(const cadcam::qn2dContour<double>& contour);
    // A ruler along X (Y): labels every tenth nail, one line over the length.
    qnvDebugDrawGroup& AddScaleX(const ArdevalUtil::qnFieldCoordinateScaling& scaling);
    qnvDebugDrawGroup& AddScaleY(const ArdevalUtil::qnFieldCoordinateScaling& scaling);

    // Not locked: for the registry, or a caller no other thread races.
    void Clear();
    void RemoveLayer(std::int32_t layer);

    // Copies taken under the lock.
    std::vector<DebugDrawPoint> GetPoints() const;
    std::vector<DebugDrawLine> GetLines() const;
    std::vector<DebugDrawTriangle> GetTriangles() const;
    std::vector<DebugDrawText> GetTexts() const;

    // Unlocked views, for the drawing.
    const std::vector<DebugDrawPoint>& Points() const { return m_points; }
    const std::vector<DebugDrawLine>& Lines() const { return m_lines; }
    const std::vector<DebugDrawTriangle>& Triangles() const { return m_triangles; }
    const std::vector<DebugDrawText>& Texts() const { return m_texts; }

private:
    // What every following primitive is stamped with.
    struct Style
    {
        DebugDrawColor color{1.0f, 1.0f, 1.0f, 1.0f};
        std::int32_t layer = 0;
        float lineWidth = 1.0f;
        Frame frame;
    };
    // A copy taken under the lock, so records are composed outside it.
    Style CurrentStyle() const;
    static Point Place(const Style& s, const Point& p);
    static Point Turn(const Style& s, const Point& d);
    static DebugDrawLine MakeLine(const Style& s, const Point& first, const Point& second);
    static bool MakeFlatTriangle(const Style& s, const Point& a, const Point& b, const Point& c,
                                 DebugDrawTriangle& out);
    void AppendLines(const std::vector<DebugDrawLine>& lines);
    void AppendTriangles(const std::vector<DebugDrawTriangle>& triangles);
    void AddBoxCorners(const Point (&corners)[8], bool wireframe);
    void AddRectangle(const cadcam::qn2dBoundingBox<float>& box, int plane);
    void AddScale(const ArdevalUtil::qnFieldCoordinateScaling& scaling, int axis);

    std::vector<DebugDrawPoint> m_points;
    std::vector<DebugDrawLine> m_lines;
    std::vector<DebugDrawTriangle> m_triangles;
    std::vector<DebugDrawText> m_texts;
    Style m_style;
};

// --- registry (each takes the lock for its whole run) ---
// The group of (name, index), created with the defaults when missing; it
// keeps its address until removed.
qnvDebugDrawGroup& GetDebugDrawGroup(const misc::qnstring& name, std::int32_t index = 0);
void RemoveDebugDrawGroup(const misc::qnstring& name, std::int32_t index = 0);
void RemoveDebugDrawGroups(const misc::qnstring& name);
// Empties the group of (name, index) when it exists, under the lock the
// drawing takes, so a clear on one thread and a drawing on another do not race.
void ClearDebugDrawGroup(const misc::qnstring& name, std::int32_t index = 0);
void ClearAllDebugDrawGroups();
void RemoveLayerFromAllGroups(std::int32_t layer);
// Nothing while the setting HideDebugDraw is on; else every group in
// registry order, through the current OpenGL context.
void DrawAllDebugDrawGroups();
// One group, without the lock.
void DrawDebugDrawGroup(const qnvDebugDrawGroup& group);

// --- helpers ---
std::array<unsigned char, 4> ColorFromIndex(std::uint64_t count, std::uint64_t index);
// Points one degree apart from start to end, counter-clockwise about the
// normal; throws 2189 for a start (or, past one point, an end) on the centre.
std::vector<cadcam::qnTPoint3d<float>> ComputeArcPoints(const cadcam::qnTPoint3d<float>& centre,
                                                        const cadcam::qnTPoint3d<float>& normal, float radius,
                                                        const cadcam::qnTPoint3d<float>& start,
                                                        const cadcam::qnTPoint3d<float>& end);
MATH::Frame<float> HalfTurnAboutYFrame();
MATH::Frame<float> HalfTurnAboutZFrame();
} // namespace Ardeval

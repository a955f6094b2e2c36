/*
 * Gathers coloured points, lines, triangles and texts in groups, kept in a registry by name and
 * index, until they are drawn. An add method takes a snapshot of the group's style, builds records
 * with frame, colour and layer already applied, and appends them, so a later style change affects
 * only later records. One process-wide mutex guards styles, records and registry. It is not
 * recursive: a method that locks must not be called with it held, while Clear and RemoveLayer take
 * no lock and rely on their caller.
 */
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>

#include <qnArdevalCore/collision/OrientedBoxAxesFirst.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <qnArdevalGeom/qnvBox.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>

namespace Ardeval
{
namespace
{
using Point = qnvDebugDrawGroup::Point;
using Quat = MATH::Quaternion<float>;

// Leaked on purpose: groups may be touched by static destructors.
std::mutex& DrawLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

using Registry = std::map<std::wstring, std::map<std::int32_t, qnvDebugDrawGroup>>;
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

// The registry's name count, stored under the lock after each change: every
// simulated move clears a layer from every thread, and with no groups that
// must not serialise the threads on the lock.
std::atomic<std::size_t> g_registeredNames{0};

// Must run with the draw lock held, after a name is inserted or erased; a stale zero would make
// RemoveLayerFromAllGroups skip existing groups.
void NoteRegistrySize()
{
    g_registeredNames.store(TheRegistry().size(), std::memory_order_release);
}

// Angle of (x, y) in radians, counted from +x and brought into the range 0 to 2 pi: atan2 gives
// -3/4 pi for (-1, -1), which becomes 5/4 pi. Points within 1e-12 of an axis get the plain axis
// angle; (0, 0) falls into the first branch and gives 3/2 pi.
float AngleOf(float x, float y)
{
    const float pi = float(M_PI);
    if (std::fabs(x) <= 1e-12f)
        return y > 0.0f ? pi / 2.0f : 3.0f * pi / 2.0f;
    if (std::fabs(y) <= 1e-12f)
        return x > 0.0f ? 0.0f : pi;
    const float a = std::atan2(y, x);
    return a < 0.0f ? a + 2.0f * pi : a;
}

cadcam::qnTPoint2d<float> Normalised2d(const Point& p)
{
    const float length = std::sqrt(p.x * p.x + p.y * p.y);
    // The negated comparison also catches a NaN length, so neither zero nor NaN reaches the
    // division.
    if (!(length > 0.0f))
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    return cadcam::qnTPoint2d<float>(p.x / length, p.y / length);
}

// An empty box has inverted limits, min at kEmpty and max at -kEmpty on all axes; a single changed
// coordinate makes it count as filled.
bool IsEmptyBox(const cadcam::qn3dBoundingBox<float>& box)
{
    const float e = cadcam::qn3dBoundingBox<float>::kEmpty;
    return box.min.x == e && box.min.y == e && box.min.z == e && box.max.x == -e && box.max.y == -e &&
           box.max.z == -e;
}
} // namespace

// --- state ---

qnvDebugDrawGroup& qnvDebugDrawGroup::SetColor(float r, float g, float b)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    // Alpha goes back to 1, so SetAlpha has to follow the colour call: SetAlpha(0.5) and then
    // SetRed(1) gives an opaque red.
    m_style.color = {r, g, b, 1.0f};
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::SetColorBytes(const unsigned char rgb[3])
{
    return SetColor(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::SetRed(float x)
{
    return SetColor(x, 0.0f, 0.0f);
}
qnvDebugDrawGroup& qnvDebugDrawGroup::SetGreen(float x)
{
    return SetColor(0.0f, x, 0.0f);
}
qnvDebugDrawGroup& qnvDebugDrawGroup::SetBlue(float x)
{
    return SetColor(0.0f, 0.0f, x);
}
qnvDebugDrawGroup& qnvDebugDrawGroup::SetGrey(float x)
{
    return SetColor(x, x, x);
}
qnvDebugDrawGroup& qnvDebugDrawGroup::SetYellow(float x)
{
    return SetColor(x, x, 0.0f);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::SetAlpha(float a)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    m_style.color[3] = a;
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::SetColorByIndex(std::uint64_t count, std::uint64_t index)
{
    const std::array<unsigned char, 4> c = ColorFromIndex(count, index);
    return SetColorBytes(c.data());
}

qnvDebugDrawGroup& qnvDebugDrawGroup::SetLayer(std::int32_t layer)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    m_style.layer = layer;
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::SetLineWidth(float width)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    m_style.lineWidth = width;
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::SetFrame(const Frame& frame)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    m_style.frame = frame;
    return *this;
}

float qnvDebugDrawGroup::GetLineWidth() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_style.lineWidth;
}

qnvDebugDrawGroup::Frame qnvDebugDrawGroup::GetFrame() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_style.frame;
}

DebugDrawColor qnvDebugDrawGroup::GetColor() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_style.color;
}

std::int32_t qnvDebugDrawGroup::GetLayer() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_style.layer;
}

// --- composing records ---

qnvDebugDrawGroup::Style qnvDebugDrawGroup::CurrentStyle() const
{
    // The copy gives a figure built from it a single style, even if another thread changes the
    // group while the records are being made.
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_style;
}

// Rotation comes before translation: a frame that turns +x onto +y and sits at (10, 0, 0) takes
// (1, 0, 0) to (10, 1, 0).
Point qnvDebugDrawGroup::Place(const Style& s, const Point& p)
{
    return Quat::Rotate(s.frame.orientation, p) + s.frame.position;
}

// Directions such as normals turn with the frame but must not be shifted by its position.
Point qnvDebugDrawGroup::Turn(const Style& s, const Point& d)
{
    return Quat::Rotate(s.frame.orientation, d);
}

DebugDrawLine qnvDebugDrawGroup::MakeLine(const Style& s, const Point& first, const Point& second)
{
    return DebugDrawLine{s.color, s.layer, Place(s, first), Place(s, second), s.lineWidth};
}

// The normal is the cross product of two edges, so its side follows the winding a, b, c and its
// length before normalising is twice the area. Slivers have no dependable normal and give false,
// with out untouched: perpendicular legs of 0.0005 make a squared length of about 6.25e-14, below
// 1e-12.
bool qnvDebugDrawGroup::MakeFlatTriangle(const Style& s, const Point& a, const Point& b, const Point& c,
                                         DebugDrawTriangle& out)
{
    Point n = Turn(s, (b - a).Cross(c - a));
    if (n.GetLength2() < 1e-12f)
        return false;
    n.Normalize();
    out = DebugDrawTriangle{s.color, s.layer, {Place(s, a), Place(s, b), Place(s, c)}, {n, n, n}};
    return true;
}

void qnvDebugDrawGroup::AppendLines(const std::vector<DebugDrawLine>& lines)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
}

void qnvDebugDrawGroup::AppendTriangles(const std::vector<DebugDrawTriangle>& triangles)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    m_triangles.insert(m_triangles.end(), triangles.begin(), triangles.end());
}

// --- primitives ---

qnvDebugDrawGroup& qnvDebugDrawGroup::AddPoint(const Point& position, float size)
{
    // Style and record are made before the lock is taken, since CurrentStyle locks the same mutex.
    const Style s = CurrentStyle();
    const DebugDrawPoint record{s.color, s.layer, Place(s, position), size};
    std::lock_guard<std::mutex> hold(DrawLock());
    m_points.push_back(record);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddLine(const Point& first, const Point& second)
{
    const DebugDrawLine record = MakeLine(CurrentStyle(), first, second);
    std::lock_guard<std::mutex> hold(DrawLock());
    m_lines.push_back(record);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddTriangle(const Point& a, const Point& b, const Point& c)
{
    const Style s = CurrentStyle();
    AppendLines({MakeLine(s, a, b), MakeLine(s, b, c), MakeLine(s, c, a)});
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddFilledTriangle(const Point& a, const Point& b, const Point& c)
{
    DebugDrawTriangle record;
    if (MakeFlatTriangle(CurrentStyle(), a, b, c, record))
        AppendTriangles({record});
    return *this;
}

// Normals given by the caller are turned but not normalised, and a degenerate triangle is kept,
// unlike in the overload without normals.
qnvDebugDrawGroup& qnvDebugDrawGroup::AddFilledTriangle(const Point& a, const Point& b, const Point& c,
                                                        const Point& na, const Point& nb, const Point& nc)
{
    const Style s = CurrentStyle();
    AppendTriangles({DebugDrawTriangle{
        s.color, s.layer, {Place(s, a), Place(s, b), Place(s, c)}, {Turn(s, na), Turn(s, nb), Turn(s, nc)}}});
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddFilledTriangle(const Point (&triangle)[3])
{
    return AddFilledTriangle(triangle[0], triangle[1], triangle[2]);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddBoxEdges(const cadcam::qn3dBoundingBox<float>& box)
{
    // A box shrunk to a point is skipped too, but a flat one is let through. AddRectangle needs
    // that, because AddBox turns away a zero half extent. A flat box still makes twelve lines:
    // four have zero length and each side is drawn twice.
    if (IsEmptyBox(box) || (box.min.x == box.max.x && box.min.y == box.max.y && box.min.z == box.max.z))
        return *this;
    Point c[8];
    // The index bit worth 4 picks max x, the one worth 2 max y and the one worth 1 max z, so
    // corner 5 is (max x, min y, max z). The tables in AddBoxCorners rely on this numbering.
    for (int i = 0; i < 8; ++i)
        c[i] = Point(i & 4 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                     i & 1 ? box.max.z : box.min.z);
    AddBoxCorners(c, true);
    return *this;
}

void qnvDebugDrawGroup::AddRectangle(const cadcam::qn2dBoundingBox<float>& box, int plane)
{
    const float e = cadcam::qn2dBoundingBox<float>::kEmpty;
    // This test must come before the sorting below, which would turn an inverted empty box into a
    // huge ordinary one.
    const bool empty = box.min.x == e && box.min.y == e && box.max.x == -e && box.max.y == -e;
    if (empty || (box.min.x == box.max.x && box.min.y == box.max.y))
        return;
    const float lx = std::min(box.min.x, box.max.x), ly = std::min(box.min.y, box.max.y);
    const float hx = std::max(box.min.x, box.max.x), hy = std::max(box.min.y, box.max.y);
    cadcam::qn3dBoundingBox<float> flat;
    if (plane == 0)
    {
        flat.min = Point(lx, ly, 0.0f);
        flat.max = Point(hx, hy, 0.0f);
    }
    else if (plane == 1)
    {
        flat.min = Point(0.0f, lx, ly);
        flat.max = Point(0.0f, hx, hy);
    }
    else
    {
        // The first box axis is z here and the second is x: (1, 2) to (3, 5) becomes (2, 0, 1) to
        // (5, 0, 3).
        flat.min = Point(ly, 0.0f, lx);
        flat.max = Point(hy, 0.0f, hx);
    }
    AddBoxEdges(flat);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddRectangleXY(const cadcam::qn2dBoundingBox<float>& box)
{
    AddRectangle(box, 0);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddRectangleYZ(const cadcam::qn2dBoundingBox<float>& box)
{
    AddRectangle(box, 1);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddRectangleZX(const cadcam::qn2dBoundingBox<float>& box)
{
    AddRectangle(box, 2);
    return *this;
}

void qnvDebugDrawGroup::AddBoxCorners(const Point (&c)[8], bool wireframe)
{
    const Style s = CurrentStyle();
    if (wireframe)
    {
        static constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                              {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
        std::vector<DebugDrawLine> lines;
        lines.reserve(12);
        for (const auto& e : kEdges)
            lines.push_back(MakeLine(s, c[e[0]], c[e[1]]));
        AppendLines(lines);
        return;
    }
    // Two triangles for each face, wound so that the normals point outwards when the corner axes
    // are right-handed. {0, 4, 1}, for example, runs along x and then z on the min y face, and x
    // cross z is -y.
    static constexpr int kFaces[12][3] = {{0, 4, 1}, {1, 4, 5}, {4, 6, 5}, {5, 6, 7}, {6, 2, 7}, {7, 2, 3},
                                          {2, 0, 3}, {3, 0, 1}, {1, 5, 3}, {3, 5, 7}, {2, 6, 0}, {0, 6, 4}};
    std::vector<DebugDrawTriangle> triangles;
    for (const auto& f : kFaces)
    {
        DebugDrawTriangle t;
        if (MakeFlatTriangle(s, c[f[0]], c[f[1]], c[f[2]], t))
            triangles.push_back(t);
    }
    AppendTriangles(triangles);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddBox(const OrientedBoxAxesFirst& box, bool wireframe)
{
    // Written as negations so that NaN is rejected along with flat, negative and huge extents.
    for (int k = 0; k < 3; ++k)
        if (!(box.halfExtents[k] > 1e-6f) || !(box.halfExtents[k] < 1e30f))
            return *this;
    Point c[8];
    for (int i = 0; i < 8; ++i)
    {
        const float s0 = i & 4 ? 1.0f : -1.0f, s1 = i & 2 ? 1.0f : -1.0f, s2 = i & 1 ? 1.0f : -1.0f;
        c[i] = box.centre + box.axes[0] * (s0 * box.halfExtents.x) + box.axes[1] * (s1 * box.halfExtents.y) +
               box.axes[2] * (s2 * box.halfExtents.z);
    }
    AddBoxCorners(c, wireframe);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddBox(const cadcam::qn3dBoundingBox<float>& box, bool wireframe)
{
    if (!box.IsInitialized())
        return *this;
    OrientedBoxAxesFirst oriented;
    oriented.centre = (box.min + box.max) * 0.5f;
    oriented.halfExtents = (box.max - box.min) * 0.5f;
    return AddBox(oriented, wireframe);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddBox(const geom::TBox3<float>& box, bool wireframe)
{
    OrientedBoxAxesFirst oriented;
    oriented.centre = Point(box.centre.x, box.centre.y, box.centre.z);
    for (int k = 0; k < 3; ++k)
    {
        const math::TVector3<float> axis = box.GetAxis(k);
        oriented.axes[k] = Point(axis.x, axis.y, axis.z);
    }
    // extent counts as a half size here, so it is not halved.
    oriented.halfExtents = Point(box.extent.x, box.extent.y, box.extent.z);
    return AddBox(oriented, wireframe);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddArc(const Point& centre, const Point& normal, float radius,
                                             const Point& start, const Point& end)
{
    const std::vector<Point> points = ComputeArcPoints(centre, normal, radius, start, end);
    const Style s = CurrentStyle();
    std::vector<DebugDrawLine> lines;
    lines.reserve(points.size());
    // An arc shorter than one degree yields a single point and thus no line. The same holds when
    // start equals end; that is not taken as a full circle.
    for (std::size_t i = 1; i < points.size(); ++i)
        lines.push_back(MakeLine(s, points[i - 1], points[i]));
    AppendLines(lines);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddArrowHead(const Point& from, const Point& to, float size)
{
    Point u = to - from;
    if (u.x == 0.0f && u.y == 0.0f && u.z == 0.0f)
        return *this;
    u.Normalize();
    using P2 = cadcam::qnTPoint2d<float>;
    // Profile points are (distance along u, distance from the axis), measured from the tip at to.
    // With size 2 the rim lies 2 behind the tip at radius 1, and this first segment makes a hollow
    // base whose centre is only 1 behind the tip.
    AddRevolvedSegment(P2(-size / 2.0f, 0.0f), P2(-size, size / 2.0f), u, to, 30);
    AddRevolvedSegment(P2(-size, size / 2.0f), P2(0.0f, 0.0f), u, to, 30);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddArrowHeadAtStart(const Point& first, const Point& second, float size)
{
    return AddArrowHead(second, first, size);
}

// Sweeps the segment from a to b around the axis through basePoint in flat strips. axis must have
// unit length, since it scales the distances directly and is not normalised here; a null axis or a
// step count below one adds nothing.
qnvDebugDrawGroup& qnvDebugDrawGroup::AddRevolvedSegment(const cadcam::qnTPoint2d<float>& a,
                                                         const cadcam::qnTPoint2d<float>& b,
                                                         const Point& axis, const Point& basePoint, int steps)
{
    // Both candidates are perpendicular to axis. The first vanishes for an axis along z; then the
    // second is used, so (0, 0, 1) gives (0, 1, 0).
    Point p(axis.y, -axis.x, 0.0f);
    if (p.GetLength2() == 0.0f)
        p = Point(0.0f, axis.z, -axis.y);
    if (p.GetLength2() == 0.0f || steps <= 0)
        return *this;
    p.Normalize();
    const Point a3 = axis * a.x + p * a.y, b3 = axis * b.x + p * b.y;
    auto turned = [&](int i, const Point& q)
    {
        const Quat r = Quat::FromAxisAngle(-360.0f * float(i) / float(steps), axis.x, axis.y, axis.z);
        return basePoint + Quat::Rotate(r, q);
    };
    const Style s = CurrentStyle();
    std::vector<DebugDrawTriangle> triangles;
    triangles.reserve(3 * std::size_t(steps));
    for (int i = 0; i < steps; ++i)
    {
        // Turn i + 1 of one strip is turn i of the next, so neighbours share an edge; 30 steps
        // turn by 12 degrees each. Triangles that collapse where a segment end lies on the axis
        // are left out.
        const Point ai = turned(i, a3), bi = turned(i, b3), an = turned(i + 1, a3), bn = turned(i + 1, b3);
        DebugDrawTriangle t;
        if (MakeFlatTriangle(s, ai, bi, bn, t))
            triangles.push_back(t);
        if (MakeFlatTriangle(s, bi, bn, an, t))
            triangles.push_back(t);
        if (MakeFlatTriangle(s, ai, bi, an, t))
            triangles.push_back(t);
    }
    AppendTriangles(triangles);
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddText(const std::string& text, const Point& position)
{
    const Style s = CurrentStyle();
    DebugDrawText record{s.color, s.layer, Place(s, position), text};
    std::lock_guard<std::mutex> hold(DrawLock());
    m_texts.push_back(std::move(record));
    return *this;
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddText(const misc::qnstring& text, const Point& position)
{
    return AddText(misc::WideToAnsi(text), position);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddText(const char* text, const Point& position)
{
    return AddText(std::string(text != nullptr ? text : ""), position);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddTextW(const std::wstring& text, const Point& position)
{
    return AddText(misc::WideToAnsi(text), position);
}

qnvDebugDrawGroup& qnvDebugDrawGroup::AddNumber(std::int64_t number, const Point& position)
{
    std::ostringstream out;
    out << number;
    return AddText(out.str(), position);
}

// Takes no lock: ClearDebugDrawGroup and ClearAllDebugDrawGroups call it with the lock held, and
// locking again would deadlock.
void qnvDebugDrawGroup::Clear()
{
    m_points.clear();
    m_lines.clear();
    m_triangles.clear();
    m_texts.clear();
}

// Needs the draw lock held by the caller, like Clear. Records of other layers keep their order.
void qnvDebugDrawGroup::RemoveLayer(std::int32_t layer)
{
    auto drop = [layer](auto& list)
    {
        list.erase(
            std::remove_if(list.begin(), list.end(), [layer](const auto& r) { return r.layer == layer; }),
            list.end());
    };
    drop(m_points);
    drop(m_lines);
    drop(m_triangles);
    drop(m_texts);
}

std::vector<DebugDrawPoint> qnvDebugDrawGroup::GetPoints() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_points;
}

std::vector<DebugDrawLine> qnvDebugDrawGroup::GetLines() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_lines;
}

std::vector<DebugDrawTriangle> qnvDebugDrawGroup::GetTriangles() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_triangles;
}

std::vector<DebugDrawText> qnvDebugDrawGroup::GetTexts() const
{
    std::lock_guard<std::mutex> hold(DrawLock());
    return m_texts;
}

// --- registry ---

qnvDebugDrawGroup& GetDebugDrawGroup(const misc::qnstring& name, std::int32_t index)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    // Creates the group if it is missing. Map nodes do not move, so the reference stays valid
    // while other groups come and go, until this group is removed.
    qnvDebugDrawGroup& group = TheRegistry()[name.ToStdWString()][index];
    NoteRegistrySize();
    return group;
}

void RemoveDebugDrawGroup(const misc::qnstring& name, std::int32_t index)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    Registry& registry = TheRegistry();
    const auto it = registry.find(name.ToStdWString());
    if (it == registry.end())
        return;
    it->second.erase(index);
    // A name without groups is dropped as well, so that the stored count can return to zero and
    // RemoveLayerFromAllGroups can again leave without the lock.
    if (it->second.empty())
        registry.erase(it);
    NoteRegistrySize();
}

void RemoveDebugDrawGroups(const misc::qnstring& name)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    TheRegistry().erase(name.ToStdWString());
    NoteRegistrySize();
}

void ClearDebugDrawGroup(const misc::qnstring& name, std::int32_t index)
{
    std::lock_guard<std::mutex> hold(DrawLock());
    Registry& registry = TheRegistry();
    // find is used instead of operator[], so clearing an unknown group does not create it.
    const auto it = registry.find(name.ToStdWString());
    if (it == registry.end())
        return;
    const auto group = it->second.find(index);
    if (group != it->second.end())
        group->second.Clear();
}

void ClearAllDebugDrawGroups()
{
    std::lock_guard<std::mutex> hold(DrawLock());
    for (auto& byName : TheRegistry())
        for (auto& byIndex : byName.second)
            byIndex.second.Clear();
}

void RemoveLayerFromAllGroups(std::int32_t layer)
{
    if (g_registeredNames.load(std::memory_order_acquire) == 0)
        return;
    std::lock_guard<std::mutex> hold(DrawLock());
    for (auto& byName : TheRegistry())
        for (auto& byIndex : byName.second)
            byIndex.second.RemoveLayer(layer);
}

void DrawAllDebugDrawGroups()
{
    if (qnvEngineDebug::GetInstance()->m_HideDebugDraw.value)
        return;
    // Held for the whole drawing pass, so other threads wait with their additions until it is
    // done.
    std::lock_guard<std::mutex> hold(DrawLock());
    for (const auto& byName : TheRegistry())
        for (const auto& byIndex : byName.second)
            DrawDebugDrawGroup(byIndex.second);
}

// --- helpers ---

std::array<unsigned char, 4> ColorFromIndex(std::uint64_t count, std::uint64_t index)
{
    // Spreads the indices over 24 bits, the lowest byte being red. The + 1 keeps index = count
    // below 2^24 and avoids a division by zero for count 0. Count 3 with index 1 gives 0x400000:
    // red and green are 0, and blue is 64 * 255 / 256 = 63.75, rounded to 64. Index 0 is black.
    const std::uint64_t v = index * ((std::uint64_t(1) << 24) / (count + 1));
    std::array<unsigned char, 4> bytes{};
    for (int k = 0; k < 3; ++k)
    {
        const double c = double((v >> (8 * k)) & 0xFF);
        // Halves go to the even neighbour (the default rounding mode).
        const double scaled = std::nearbyint(c * 255.0 / 256.0);
        bytes[std::size_t(k)] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, scaled)));
    }
    bytes[3] = 255;
    return bytes;
}

// Steps by one degree through growing angles in the arc's own plane, reached by undoing the
// rotation q. radius alone sets the distance from the centre; start and end give only directions,
// and a start on the centre makes Normalised2d throw.
std::vector<Point> ComputeArcPoints(const Point& centre, const Point& normal, float radius,
                                    const Point& start, const Point& end)
{
    const Quat q = MATH::QuaternionFromDirectionAndSpin(normal, 0.0f);
    const Quat inverse = q.Conjugate();
    const Point s = Quat::Rotate(inverse, start - centre), e = Quat::Rotate(inverse, end - centre);
    const float first = AngleOf(s.x, s.y);
    float last = AngleOf(e.x, e.y);
    const float twoPi = 2.0f * float(M_PI);
    // An end angle below the start means that the arc passes angle 0: 350 to 10 degrees becomes
    // 350 to 370.
    while (last < first)
        last += twoPi;
    const float step = float(M_PI) / 180.0f;
    // A sweep of 90.5 degrees gives 91 points, 0 to 90 degrees from the start. The last one is
    // then moved exactly into the end direction, so the closing step covers 1.5 degrees.
    const int count = std::max(1, int(std::floor((last - first) / step)) + 1);
    std::vector<Point> points;
    points.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
    {
        cadcam::qnTPoint2d<float> d(std::cos(first + float(i) * step), std::sin(first + float(i) * step));
        if (i == 0)
            d = Normalised2d(s);
        else if (i == count - 1)
            d = Normalised2d(e);
        points.push_back(centre + Quat::Rotate(q, Point(radius * d.x, radius * d.y, 0.0f)));
    }
    return points;
}

MATH::Frame<float> HalfTurnAboutYFrame()
{
    // Half turns about x and z together make one about y: (1, 2, 3) goes to (-1, 2, -3).
    const Quat x = Quat::FromAxisAngle(180.0f, 1.0f, 0.0f, 0.0f),
               z = Quat::FromAxisAngle(180.0f, 0.0f, 0.0f, 1.0f);
    return MATH::Frame<float>(Point(0.0f, 0.0f, 0.0f), Quat::MultiplyNormalized(x, z).Conjugate());
}

MATH::Frame<float> HalfTurnAboutZFrame()
{
    // Half turns about x and y together make one about z: (1, 2, 3) goes to (-1, -2, 3).
    const Quat x = Quat::FromAxisAngle(180.0f, 1.0f, 0.0f, 0.0f),
               y = Quat::FromAxisAngle(180.0f, 0.0f, 1.0f, 0.0f);
    return MATH::Frame<float>(Point(0.0f, 0.0f, 0.0f), Quat::MultiplyNormalized(x, y).Conjugate());
}
} // namespace Ardeval

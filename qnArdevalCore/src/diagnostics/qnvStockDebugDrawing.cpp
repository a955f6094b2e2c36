/*
 * Draws the nails of a stock for debugging: solid segments, end points, normals, undercuts, cross
 * sections and grid points where the three directions disagree. The display box comes from the
 * debug settings or from an override under a lock, is read once at the start of a stock drawing
 * and cuts what is shown. Segments, points, normals and undercuts share one walk, which turns the
 * group's frame to the nails, hands each nail to a callback and puts the frame back. Cross
 * sections and defects run their own loops, and nail groups go straight to OpenGL as box outlines.
 */
#include <qnArdevalCore/diagnostics/qnvStockDebugDrawing.h>

#include <qnArdevalCore/chunks/qnvSectionCellWalk.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvTransform.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvCellEdgePoint.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <iomanip>
#include <mutex>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The limits and the switch are shared by all threads and are touched only under the lock. The
// starting limits cut no finite coordinate, so an override switched on before any box was set
// shows everything.
struct DisplayOverride
{
    std::mutex lock;
    float min[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    float max[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    bool on = false;
};

DisplayOverride& Override()
{
    static DisplayOverride record;
    return record;
}

// Indexed by nail direction: X red, Y green, Z blue, all opaque.
const qnvRgbaBytes kDirectionColor[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

void SetGroupColor(qnvDebugDrawGroup& group, const qnvRgbaBytes& c)
{
    group.SetColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f).SetAlpha(c[3] / 255.0f);
}

// Both limits belong to the range, and with clipping off each coordinate passes.
bool InRange(const qnvDisplayBox& box, int axis, float c)
{
    return !box.clip || (box.min[axis] <= c && c <= box.max[axis]);
}

// The world axis scalings: X from the Z nails' first grid axis, Y from the
// X nails', Z from the Y nails'.
void AxisScalings(const qnvExtFieldWorkpiece& stock, Scaling (&s)[3])
{
    stock.GetFieldScaling(s[0], s[1], s[2]);
}

// The interval of one nail of direction d at grid (i, j), local position (u, v).
struct NailVisit
{
    const qnvSurfaceElementList* nail;
    // False when the surface answers with its sentinel list; the nail's colours are then drawn at
    // half brightness.
    bool own;
    float u, v;
};

// The walk over the nails of direction d that the box and the display
// box leave; `draw` gets each nail with the clipped nail-axis range.
template <typename Draw>
void WalkDirection(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box, int d,
                   const qnvDisplayBox& display, Draw&& draw)
{
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    const bool show[3] = {s.m_ShowXNails.value, s.m_ShowYNails.value, s.m_ShowZNails.value};
    if (!show[d])
        return;
    qnvListSurface& surface = stock.GetSurface(d);
    const qnvDexelFieldView view = qnvDexelFieldView::Create(surface);
    const qnvDebugDrawGroup::Frame remembered = group.GetFrame();
    const MATH::Quaternion<float> turn = qnvTransform<float>::NailsToWorld[d].Rotation;
    // The group's own orientation is combined with the turn of direction d. Callbacks can then
    // give points as first grid axis, second grid axis and height along the nail, whatever the
    // direction.
    group.SetFrame(qnvDebugDrawGroup::Frame(remembered.position,
                                            MATH::Quaternion<float>::MultiplyNormalized(remembered.orientation, turn)));
    Scaling axes[3];
    AxisScalings(stock, axes);
    // The grid axes follow the nail axis cyclically: Z nails (d = 2) have a1 = 0 and a2 = 1, X
    // nails (d = 0) have 1 and 2.
    const int a1 = (d + 1) % 3, a2 = (d + 2) % 3;
    const Scaling& along = axes[d];
    // The box's index range becomes a range of heights: indices 4 to 8 with spacing 0.5 and origin
    // 10 give 12 to 14.
    float lo = float(box[d].begin) * along.spacing + along.origin;
    float hi = float(box[d].end) * along.spacing + along.origin;
    if (display.clip)
    {
        // lo can end up above hi when the display box misses the range. The callbacks need no
        // extra test for this, as their own range tests then drop the pieces.
        lo = std::max(lo, display.min[d]);
        hi = std::min(hi, display.max[d]);
    }
    // The box's ranges as given: a nail outside the grid is refused below.
    const RangeI first = box[a1];
    const RangeI second = box[a2];
    // A skip of 0 visits each nail and a skip of 2 each third one, on both grid axes, so about one
    // nail in nine. Negative settings are raised to a step of 1.
    const std::int32_t step = std::max(1, s.m_DumpNailSkipStep.value + 1);
    const Scaling& s1 = surface.GetScalingU();
    const Scaling& s2 = surface.GetScalingV();
    // Heights are stored relative to this offset, so a callback must add it before comparing with
    // lo and hi or drawing.
    const float base = surface.GetBaseOffset();
    for (std::int32_t i = first.begin; i < first.end; i += step)
    {
        const float u = float(i) * s1.spacing + s1.origin;
        if (!InRange(display, a1, u))
            continue;
        for (std::int32_t j = second.begin; j < second.end; j += step)
        {
            const float v = float(j) * s2.spacing + s2.origin;
            if (!InRange(display, a2, v))
                continue;
            // The display tests come before the lookup, so an index beyond the grid is refused
            // only if its position lies inside the display box.
            const qnvSurfaceElementList& nail = qnvDexelFieldView::GetDexelListOrThrow(view, i, j);
            draw(NailVisit{&nail, !surface.IsSentinel(&nail), u, v}, lo, hi, base);
        }
    }
    // Without this the next direction would add its turn to this one instead of to the caller's
    // frame.
    group.SetFrame(remembered);
}

// Z nails, then X and Y nails of a three-direction stock.
template <typename Draw>
void WalkAllDirections(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box,
                       Draw&& draw)
{
    const qnvDisplayBox display = GetDisplayBox();
    WalkDirection(stock, group, box, 2, display, [&](const NailVisit& n, float lo, float hi, float base)
                  { draw(2, n, lo, hi, base); });
    // For a stock without all directions the Z nails are all there is to walk.
    if (!stock.IsAllDirections())
        return;
    for (int d = 0; d < 2; ++d)
        WalkDirection(stock, group, box, d, display, [&](const NailVisit& n, float lo, float hi, float base)
                      { draw(d, n, lo, hi, base); });
}

qnvRgbaBytes NailColor(int d, bool own)
{
    return own ? kDirectionColor[d] : HalfBrightness(kDirectionColor[d]);
}

float NormalLength(const qnvExtFieldWorkpiece& stock)
{
    float smallest = FLT_MAX;
    for (int d = 0; d < 3; ++d)
        smallest = std::min(smallest, stock.GetSurface(d).GetScalingU().spacing);
    // Tied to the finest first-axis spacing of the three surfaces: spacings 0.5, 0.4 and 0.8 with
    // a coefficient of 2 give 0.8.
    return float(double(smallest) * qnvEngineDebug::GetInstance()->m_NormalizedNormalsCoefficient.value);
}

// Inside along a nail: an odd number of heights below h (sorted heights).
bool InsideNail(const qnvSurfaceElementList* nail, float h)
{
    if (nail == nullptr)
        return false;
    // Heights alternate between entering and leaving the solid. With 1, 4, 6 and 9, h = 5 has two
    // below it and is outside, h = 7 has three and is inside. A height equal to h is not counted,
    // so h = 1 is outside and h = 4 inside.
    const auto below = std::lower_bound(nail->begin(), nail->end(), h,
                                        [](const qnvSurfaceElement& e, float x) { return e.height < x; });
    return (below - nail->begin()) % 2 == 1;
}
std::int32_t ClampIndex(double x)
{
    // Converting a double beyond the integer's range is undefined, so both ends are caught first.
    // The negated comparison also sends a NaN to INT32_MIN.
    if (!(x > double(INT32_MIN)))
        return INT32_MIN;
    if (!(x < double(INT32_MAX)))
        return INT32_MAX;
    return std::int32_t(x);
}

// Cells [begin, end) of an axis, cell c between nails c and c + 1, cut to
// the cells wholly inside [lo, hi].
RangeI CellsInside(RangeI cells, const Scaling& s, float lo, float hi)
{
    // With spacing 2, origin 0, cells 0 to 10, lo 3 and hi 15, begin becomes ceil(1.5) = 2 and end
    // floor(7.5) = 7. Cells 2 to 6 remain, spanning 4 to 14. A border already inside the limits is
    // left alone, so rounding in the division cannot cost it a cell.
    if (s.GetCoordinate(cells.begin) < lo)
        cells.begin = std::max(cells.begin, ClampIndex(std::ceil((double(lo) - s.origin) / s.spacing)));
    if (s.GetCoordinate(cells.end) > hi)
        cells.end = std::min(cells.end, ClampIndex(std::floor((double(hi) - s.origin) / s.spacing)));
    return cells;
}

// One family of section planes: the cells' first axis is the first view's
// first grid axis, their second the second view's second grid axis.
struct SectionFamily
{
    int first;  // direction of the first view (the nails along the cells' second axis)
    int second; // direction of the second view (the nails along the cells' first axis)
    int plane;  // world axis normal to the planes
    DebugDrawColor colour;
};

void DrawSectionFamily(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box,
                       const SectionFamily& f, const qnvDisplayBox& display)
{
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    const bool show[3] = {s.m_ShowXNails.value, s.m_ShowYNails.value, s.m_ShowZNails.value};
    // A section needs the nails of both views, so hiding either direction hides the whole family.
    if (!show[f.first] || !show[f.second])
        return;
    const qnvDexelFieldView v1 = qnvDexelFieldView::Create(stock.GetSurface(f.first));
    const qnvDexelFieldView v2 = qnvDexelFieldView::Create(stock.GetSurface(f.second));
    // For Z nails first and X nails second, axisU is (2 + 1) % 3 = 0 and axisV is (0 + 2) % 3 = 2.
    // The cells then lie in X and Z, and the planes stand normal to Y.
    const int axisU = (f.first + 1) % 3, axisV = (f.second + 2) % 3;
    RangeI cellsU = CellsInside(box[axisU], v1.first, display.min[axisU], display.max[axisU]);
    RangeI cellsV = CellsInside(box[axisV], v2.second, display.min[axisV], display.max[axisV]);
    // The cut to the grid comes before the closing cell -1 is added, so a box starting below 0
    // gets that cell too, while one starting above 0 does not. The far side needs no such step,
    // because cell count - 1 already reaches beyond the last nail.
    cellsU.Intersect(RangeI(0, v1.first.count));
    cellsV.Intersect(RangeI(0, v2.second.count));
    // The cells beyond the outermost nails close the section at the field's edge.
    if (cellsU.begin == 0)
        cellsU.begin = -1;
    if (cellsV.begin == 0)
        cellsV.begin = -1;
    const qnvDebugDrawGroup::Frame remembered = group.GetFrame();
    const MATH::Quaternion<float> turn = qnvTransform<float>::NailsToWorld[f.first].Rotation;
    // The frame follows the first view's nails: x runs along the cells' first axis, y along the
    // plane normal and z along the cells' second axis.
    group.SetFrame(qnvDebugDrawGroup::Frame(remembered.position,
                                            MATH::Quaternion<float>::MultiplyNormalized(remembered.orientation, turn)));
    group.SetColor(f.colour[0], f.colour[1], f.colour[2]).SetAlpha(f.colour[3]);
    Scaling axes[3];
    AxisScalings(stock, axes);
    RangeI planes = box[f.plane];
    // k picks a row of nails in both views below, so the planes must stay within the grid.
    planes.Intersect(RangeI(0, axes[f.plane].count));
    // Cell diagonal for the corner search, 5 for spacings of 3 and 4.
    const float diagonal = std::sqrt(v1.first.spacing * v1.first.spacing + v2.second.spacing * v2.second.spacing);
    qnvCellPointQueue queue;
    std::vector<std::pair<Point, Point>> lines;
    for (std::int32_t k = planes.begin; k < planes.end; ++k)
    {
        const float p = axes[f.plane].GetCoordinate(k);
        if (!InRange(display, f.plane, p))
            continue;
        // Edges along U: the second view's nails through the plane; along V: the first view's.
        const qnvCellEdgeRow u{qnvDexelFieldRow{v2.second, v2.baseOffset, k, v2}, true, 2, 1};
        const qnvCellEdgeRow v{qnvDexelFieldRow{v1.first, v1.baseOffset, k, v1}, false, 0, 2};
        lines.clear();
        // Cell coordinates go into the frame's x and z, with the plane's position p between them
        // as y.
        auto add = [&](float x0, float y0, float x1, float y1)
        { lines.emplace_back(Point(x0, p, y0), Point(x1, p, y1)); };
        for (std::int32_t i = cellsU.begin; i < cellsU.end; ++i)
        {
            for (std::int32_t j = cellsV.begin; j < cellsV.end; ++j)
            {
                // Pairs are read from the front of the queue, so points of the previous cell must
                // be gone by then.
                queue.clear();
                CollectAndPairCellPoints(u, v, i, j, queue);
                // Each pair holds the two ends of one contour piece. Writing the test as n + 1 <
                // size avoids an unsigned wrap on an empty queue and leaves out a last point
                // without a partner.
                for (std::size_t n = 0; n + 1 < queue.size(); n += 2)
                {
                    const CellEdgePoint& a = queue[n];
                    const CellEdgePoint& b = queue[n + 1];
                    qnvVertexData da, db;
                    // The move stamps are the only vertex data copied from the points; the other
                    // fields keep their defaults.
                    da.stamp = a.moveStamp;
                    db.stamp = b.moveStamp;
                    cadcam::qnTPoint2d<float> corner;
                    bool hasPoint = false, isIntersection = false;
                    ComputeLineIntersection2d(cadcam::qnTPoint2d<float>(a.x, a.y),
                                              cadcam::qnTPoint2d<float>(a.normal2d[0], a.normal2d[1]), da,
                                              cadcam::qnTPoint2d<float>(b.x, b.y),
                                              cadcam::qnTPoint2d<float>(b.normal2d[0], b.normal2d[1]), db, corner,
                                              hasPoint, isIntersection, 1.0f, diagonal);
                    // With a corner the piece becomes two lines that meet there, so a sharp edge
                    // inside the cell shows. Without one a straight line joins the points and cuts
                    // across it.
                    if (hasPoint)
                    {
                        add(a.x, a.y, corner.x, corner.y);
                        add(corner.x, corner.y, b.x, b.y);
                    }
                    else
                        add(a.x, a.y, b.x, b.y);
                }
            }
        }
        // A plane reaches the group only after all its cells have been worked through.
        for (const auto& line : lines)
            group.AddLine(line.first, line.second);
    }
    group.SetFrame(remembered);
}
} // namespace

qnvDisplayBox GetDisplayBox()
{
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    qnvDisplayBox box;
    // Clipping follows the setting in both cases; the override replaces the limits but does not
    // turn clipping on.
    box.clip = s.m_ClipDisplay.value;
    DisplayOverride& o = Override();
    // Held while the limits are copied, so a box cannot mix the limits of two calls to
    // SetDisplayBoxAroundPoint.
    std::lock_guard<std::mutex> hold(o.lock);
    box.override = o.on;
    if (o.on)
    {
        std::copy(o.min, o.min + 3, box.min);
        std::copy(o.max, o.max + 3, box.max);
    }
    else
    {
        box.min[0] = s.m_DisplayMinX.value;
        box.min[1] = s.m_DisplayMinY.value;
        box.min[2] = s.m_DisplayMinZ.value;
        box.max[0] = s.m_DisplayMaxX.value;
        box.max[1] = s.m_DisplayMaxY.value;
        box.max[2] = s.m_DisplayMaxZ.value;
    }
    return box;
}

void SetDisplayOverride(bool on)
{
    DisplayOverride& o = Override();
    std::lock_guard<std::mutex> hold(o.lock);
    // Only the switch changes. Limits set earlier stay stored and apply again when it is turned
    // back on.
    o.on = on;
}

bool IsDisplayOverrideOn()
{
    DisplayOverride& o = Override();
    std::lock_guard<std::mutex> hold(o.lock);
    return o.on;
}

void SetDisplayBoxAroundPoint(const cadcam::qnTPoint3d<float>& point, std::int32_t n,
                              const qnvExtFieldWorkpiece& stock)
{
    Scaling axes[3];
    AxisScalings(stock, axes);
    const float c[3] = {point.x, point.y, point.z};
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        const float s = axes[a].spacing, o = axes[a].origin;
        // Index of the grid cell that holds the point. With spacing 2, origin 0 and coordinate 5,
        // k is 2. For n = 1 the box spans that cell, 4 to 6, and for n = 2 it also takes one cell
        // on each side, 2 to 8. n must be at least 1, since 0 puts lo above hi.
        const float k = std::floor((c[a] - o) / s);
        // The margin of a thousandth of the spacing keeps nails on the box's border inside despite
        // rounding.
        lo[a] = (k - float(n) + 1.0f) * s + o - 0.001f * s;
        hi[a] = (k + float(n)) * s + o + 0.001f * s;
    }
    {
        // The lock covers only the copy and not the logging below. The limits are stored but not
        // switched on; that is left to SetDisplayOverride.
        DisplayOverride& o = Override();
        std::lock_guard<std::mutex> hold(o.lock);
        std::copy(lo, lo + 3, o.min);
        std::copy(hi, hi + 3, o.max);
    }
    const wchar_t* names[6] = {L"DisplayMinX=", L"DisplayMinY=", L"DisplayMinZ=",
                               L"DisplayMaxX=", L"DisplayMaxY=", L"DisplayMaxZ="};
    // Must keep the order of the names above, as the loop pairs the two arrays by index.
    const float values[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    for (int a = 0; a < 6; ++a)
        QNV_DEBUG_LINE(names[a] << std::setprecision(8) << values[a]);
}

// Each call builds a new box and takes the lock. A loop over many coordinates is better off
// holding one box, as the drawings here do. The Y and Z variants work alike.
bool IsInDisplayRangeX(float c)
{
    return InRange(GetDisplayBox(), 0, c);
}

bool IsInDisplayRangeY(float c)
{
    return InRange(GetDisplayBox(), 1, c);
}

bool IsInDisplayRangeZ(float c)
{
    return InRange(GetDisplayBox(), 2, c);
}

// Gives the stored limit even while clipping is off; use IsDisplayClipActive to learn whether it
// has any effect. The same holds for the other limit getters.
float GetDisplayMaxX()
{
    return GetDisplayBox().max[0];
}

float GetDisplayMaxY()
{
    return GetDisplayBox().max[1];
}

float GetDisplayMaxZ()
{
    return GetDisplayBox().max[2];
}

float GetDisplayMinZ()
{
    return GetDisplayBox().min[2];
}

bool IsDisplayClipActive()
{
    return IsDisplayClipActive(GetDisplayBox());
}

bool IsDisplayClipActive(const qnvDisplayBox& box)
{
    if (!box.clip)
        return false;
    // An override counts as active whatever its limits are. Limits from the settings count only if
    // at least one of them differs from the unbounded value.
    if (box.override)
        return true;
    for (int a = 0; a < 3; ++a)
        if (box.min[a] != -FLT_MAX || box.max[a] != FLT_MAX)
            return true;
    return false;
}

bool HasShowPoints(std::int32_t direction)
{
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    switch (direction)
    {
    case 0:
        return s.m_ShowXNails.value;
    case 1:
        return s.m_ShowYNails.value;
    case 2:
        return s.m_ShowZNails.value;
    // An unknown direction is logged and treated as hidden, so the caller needs no range test of
    // its own.
    default:
        QNV_DEBUG_LINE(L"HasShowPoints: Unknown nail direction!");
        return false;
    }
}

unsigned char ColorByte(float c)
{
    // Rounds to the nearest byte, so 0.5 becomes 127.5 and then 128. The clamp must come before
    // the cast: 1.2 ends as 255 and -0.2 as 0, where a direct conversion would be undefined.
    const float x = std::nearbyint(c * 255.0f);
    return static_cast<unsigned char>(std::clamp(x, 0.0f, 255.0f));
}

qnvRgbaBytes HalfBrightness(const qnvRgbaBytes& c)
{
    qnvRgbaBytes out = c;
    // Alpha is left as it is. The fraction is cut and not rounded, so 255 gives 127.5 and then
    // 127.
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<unsigned char>(std::trunc(float(c[k]) / 255.0f * 0.5f * 255.0f));
    return out;
}

qnvRgbaBytes ColorOfKind(std::int32_t kind)
{
    auto bytes = [](float r, float g, float b)
    { return qnvRgbaBytes{ColorByte(r), ColorByte(g), ColorByte(b), 255}; };
    // Kinds without a case, 7 and the negative ones among them, end up white unless they fall in
    // the range from 1000 to 2000.
    switch (kind)
    {
    case 0:
        return bytes(1.0f, 0.5f, 0.0f);
    case 1:
        return bytes(0.0f, 0.5647059f, 0.29411766f);
    case 2:
        return bytes(0.0f, 0.0f, 1.0f);
    case 3:
        return bytes(1.0f, 0.0f, 0.0f);
    case 4:
        return bytes(0.0f, 1.0f, 1.0f);
    case 5:
        return bytes(1.0f, 0.0f, 1.0f);
    case 6:
        return bytes(1.0f, 1.0f, 0.0f);
    case 8:
        return bytes(0.0f, 0.0f, 0.0f);
    default:
        break;
    }
    // The range is spread over hues from 60 to just under 360: kind 1500 gives 500 / 3.333334 +
    // 60, about 210.
    if (kind >= 1000 && kind <= 2000)
        return HsvToRgbBytes(float(kind - 1000) / 3.333334f + 60.0f, 1.0f, 1.0f);
    return bytes(1.0f, 1.0f, 1.0f);
}

qnvRgbaBytes HsvToRgbBytes(float hue, float saturation, float value)
{
    // a tells the sixth of the colour circle, c is the span of the strongest channel and x that of
    // the second. Hue 90 at full saturation and value gives a = 1.5 and x = 0.5, hence red 0.5,
    // green 1, blue 0, or bytes 128, 255, 0. A hue above 360 matches no branch and leaves a plain
    // grey.
    const float a = hue / 60.0f;
    const float c = saturation * value;
    const float x = (1.0f - std::fabs(std::fmod(a, 2.0f) - 1.0f)) * c;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (a < 1.0f)
        r = c, g = x;
    else if (a < 2.0f)
        r = x, g = c;
    else if (a < 3.0f)
        g = c, b = x;
    else if (a < 4.0f)
        g = x, b = c;
    else if (a < 5.0f)
        r = x, b = c;
    else if (a <= 6.0f)
        r = c, b = x;
    // Added to all three channels, so the strongest one reaches value and lower saturation moves
    // the colour towards grey.
    const float m = value - c;
    return qnvRgbaBytes{ColorByte(r + m), ColorByte(g + m), ColorByte(b + m), 255};
}

qnvRgbaBytes GetPointColor(std::int32_t direction, const qnvSurfaceElement& element, bool ownNail)
{
    // With colouring by chunk on, neither the direction nor ownNail has any influence.
    if (qnvEngineDebug::GetInstance()->m_ShowPointsColorsByChunkId.value != 0)
    {
        // Ids -1 and 0 have greys of their own. The others repeat every 20, so chunks 3 and 23
        // share a colour.
        const std::int32_t id = element.vertexData.chunkId;
        if (id == -1)
            return qnvRgbaBytes{76, 76, 76, 255};
        if (id == 0)
            return qnvRgbaBytes{153, 153, 153, 255};
        // A negative remainder keeps its sign, as the index colours always did.
        const std::array<unsigned char, 4> c =
            ColorFromIndex(20, static_cast<std::uint64_t>(static_cast<std::int64_t>(id % 20)));
        return qnvRgbaBytes{c[0], c[1], c[2], c[3]};
    }
    return NailColor(direction, ownNail);
}

void DrawStockSegments(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box)
{
    WalkAllDirections(stock, group, box,
                      [&](int d, const NailVisit& n, float lo, float hi, float base)
                      {
                          const qnvSurfaceElementList& nail = *n.nail;
                          // Elements e and e + 1 bound one solid piece. The test skips empty nails
                          // and a last element without a partner.
                          for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                          {
                              // The piece is cut to the visible range: 2 to 9 with lo 4 and hi 7
                              // is drawn from 4 to 7.
                              const float a = std::max(nail[e].height + base, lo);
                              const float b = std::min(nail[e + 1].height + base, hi);
                              // A piece outside the range comes out with a above b and is skipped.
                              // The tolerance keeps pieces that merely touch the border, even
                              // after rounding.
                              if (double(a) > double(b) + 1e-6)
                                  continue;
                              SetGroupColor(group, NailColor(d, n.own));
                              group.AddLine(Point(n.u, n.v, a), Point(n.u, n.v, b));
                          }
                      });
}

void DrawStockPoints(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box)
{
    WalkAllDirections(stock, group, box,
                      [&](int d, const NailVisit& n, float lo, float hi, float base)
                      {
                          const qnvSurfaceElementList& nail = *n.nail;
                          // Walks in pairs like the segment drawing, so an element without a
                          // partner gets no point either.
                          for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                          {
                              for (std::size_t k = e; k < e + 2; ++k)
                              {
                                  const float c = nail[k].height + base;
                                  // Each end is tested by itself and never moved to the border, so
                                  // the points drawn are real surface points. The tolerance keeps
                                  // those lying on a limit.
                                  if (double(c) < double(lo) - 1e-6 || double(c) > double(hi) + 1e-6)
                                      continue;
                                  SetGroupColor(group, GetPointColor(d, nail[k], n.own));
                                  group.AddPoint(Point(n.u, n.v, c), 4.0f);
                              }
                          }
                      });
}

void DrawStockNormals(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box)
{
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    // Kinds decide the colour only at the value 1; any other setting uses the direction colours.
    const bool byKind = s.m_UseSweepDist.value == 1;
    const bool onlyEnhanced = s.m_ShowOnlyEnhancedNormals.value;
    const float length = NormalLength(stock);
    WalkAllDirections(stock, group, box,
                      [&](int d, const NailVisit& n, float lo, float hi, float base)
                      {
                          const qnvSurfaceElementList& nail = *n.nail;
                          for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                          {
                              for (std::size_t k = e; k < e + 2; ++k)
                              {
                                  const float* m = nail[k].vertexData.normal;
                                  // Both normals of a pair are checked before anything of it is
                                  // drawn and before the range test. A zero normal therefore
                                  // throws even if its point would not be visible; further down it
                                  // would lead to a division by zero.
                                  if (m[0] == 0.0f && m[1] == 0.0f && m[2] == 0.0f)
                                      throw qncadcamException(2189);
                              }
                              for (std::size_t k = e; k < e + 2; ++k)
                              {
                                  const qnvSurfaceElement& element = nail[k];
                                  const float c = element.height + base;
                                  if (double(c) < double(lo) - 1e-6 || double(c) > double(hi) + 1e-6)
                                      continue;
                                  const std::int32_t kind = element.vertexData.auxId;
                                  // Negative kinds are dropped only with both switches on. With
                                  // kind colours alone they are drawn in white.
                                  if (byKind && kind < 0 && onlyEnhanced)
                                      continue;
                                  const qnvRgbaBytes full = byKind ? ColorOfKind(kind) : kDirectionColor[d];
                                  SetGroupColor(group, n.own ? full : HalfBrightness(full));
                                  const float* m = element.vertexData.normal;
                                  const double norm = std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1] +
                                                                double(m[2]) * m[2]);
                                  // Brings each normal to the same drawn length whatever its own:
                                  // (0, 0, 2) with length 0.8 gives f = 0.4 and a tip 0.8 above
                                  // the start.
                                  const float f = float(double(length) / norm);
                                  const Point start(n.u, n.v, c);
                                  // The components are added in the nail's frame, the same one
                                  // that u, v and the height belong to.
                                  group.AddLine(start, start + Point(m[0] * f, m[1] * f, m[2] * f));
                              }
                          }
                      });
}

void DrawStockUndercuts(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box)
{
    WalkAllDirections(stock, group, box,
                      [&](int, const NailVisit& n, float lo, float hi, float base)
                      {
                          const qnvSurfaceElementList& nail = *n.nail;
                          // Two elements are a single solid piece, which has no gap beneath it.
                          if (nail.size() <= 2)
                              return;
                          // Counts surface ends that carry a move's stamp. A piece machined from
                          // both sides has two, so at least three are needed to show that moves
                          // also cut between the outer ends.
                          std::size_t stamped = 0;
                          for (const qnvSurfaceElement& e : nail)
                              stamped += e.vertexData.IsStampedByMove() ? 1 : 0;
                          if (stamped <= 2)
                              return;
                          // All pieces of such a nail are drawn, including those whose own ends
                          // carry no stamp.
                          for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                          {
                              const float a = std::max(nail[e].height + base, lo);
                              const float b = std::min(nail[e + 1].height + base, hi);
                              // There is no tolerance here, unlike in the segment drawing. Pieces
                              // with a above b are skipped, and so are those with a NaN limit.
                              if (!(a <= b))
                                  continue;
                              SetGroupColor(group, qnvRgbaBytes{255, 0, 0, 255});
                              group.SetLineWidth(2.0f);
                              group.AddLine(Point(n.u, n.v, a), Point(n.u, n.v, b));
                          }
                      });
}

void DrawStockCrossSections(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box)
{
    const qnvDisplayBox display = GetDisplayBox();
    // Yellow sections in planes normal to Y, from the Z and X nails.
    DrawSectionFamily(stock, group, box, SectionFamily{2, 0, 1, {1.0f, 1.0f, 0.0f, 1.0f}}, display);
    if (!stock.IsAllDirections())
        return;
    // Cyan sections lie in planes normal to Z, the magenta ones of the next call in planes normal
    // to X. Together each pair of directions is used once.
    DrawSectionFamily(stock, group, box, SectionFamily{0, 1, 2, {0.0f, 1.0f, 1.0f, 1.0f}}, display);
    DrawSectionFamily(stock, group, box, SectionFamily{1, 2, 0, {1.0f, 0.0f, 1.0f, 1.0f}}, display);
}

void DrawStockDefects(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box)
{
    const qnvDisplayBox display = GetDisplayBox();
    // One colour for all defect points, so it is set once before the loops. The group's frame is
    // not turned, since the points are given on the world axes.
    SetGroupColor(group, qnvRgbaBytes{255, 255, 0, 255});
    Scaling axes[3];
    AxisScalings(stock, axes);
    const qnvListSurface* surfaces[3] = {&stock.GetSurface(0), &stock.GetSurface(1), &stock.GetSurface(2)};
    std::int64_t count = 0;
    // Visits each grid point of the box, so the work grows with the product of the three ranges:
    // 100 per axis means a million points. A failed display test in an outer loop saves the whole
    // slab or row.
    for (std::int32_t i = box[0].begin; i < box[0].end; ++i)
    {
        const float x = float(i) * axes[0].spacing + axes[0].origin;
        if (!InRange(display, 0, x))
            continue;
        for (std::int32_t j = box[1].begin; j < box[1].end; ++j)
        {
            const float y = float(j) * axes[1].spacing + axes[1].origin;
            if (!InRange(display, 1, y))
                continue;
            for (std::int32_t k = box[2].begin; k < box[2].end; ++k)
            {
                const float z = float(k) * axes[2].spacing + axes[2].origin;
                if (!InRange(display, 2, z))
                    continue;
                // GetNail answers null outside the grid: absent, outside.
                const bool inX = InsideNail(surfaces[0]->GetNail(j, k), x - surfaces[0]->GetBaseOffset());
                // The index order follows each surface's grid axes: X nails by (Y, Z), Y nails by
                // (Z, X), Z nails by (X, Y). The base offset is subtracted because the stored
                // heights do not include it.
                const bool inY = InsideNail(surfaces[1]->GetNail(k, i), y - surfaces[1]->GetBaseOffset());
                const bool inZ = InsideNail(surfaces[2]->GetNail(i, j), z - surfaces[2]->GetBaseOffset());
                // Three equal answers mean the directions agree, be it inside or outside. Inside
                // for X and Y but outside for Z is drawn as a defect.
                if (inX == inY && inY == inZ)
                    continue;
                ++count;
                group.AddPoint(Point(x, y, z), 10.0f);
            }
        }
    }
    if (count > 0)
        QNV_DEBUG_LINE(L"Number of defects drawn: " << count);
}

void DrawNailGroups(qnvIntersectionStructure& structure)
{
    const qnvNailGroupField2d<AirGroup>& field = structure.GetNailGroups();
    const qnvNailGroupLayout& layout = field.GetLayout();
    const float base = field.GetBaseOffset();
    const float w = float(layout.groupWidth), h = float(layout.groupHeight);
    const float n = float(layout.rowStride), r = float(layout.rowOffset);
    for (std::int32_t i = 0; i < layout.groupsPerRow; ++i)
    {
        // A group covers groupWidth nails: with width 8, spacing 0.5 and origin 0, group 2 reaches
        // from 8 to 12.
        const float x0 = float(i) * w * layout.first.spacing + layout.first.origin;
        const float x1 = float(i + 1) * w * layout.first.spacing + layout.first.origin;
        for (std::int32_t j = 0; j < layout.groupsPerColumn; ++j)
        {
            // A stale summary is not drawn; drawing never recomputes it.
            const AirGroup& group = field.GetGroup(i, j);
            if (group.changed)
                continue;
            // On this axis the groups count in rows of the given stride and offset. Height 4,
            // stride 2 and offset 1 put group 0 between rows 1 and 9, before spacing and origin
            // are applied.
            const float y0 = (float(j) * h * n + r) * layout.second.spacing + layout.second.origin;
            const float y1 = (float(j + 1) * h * n + r) * layout.second.spacing + layout.second.origin;
            // What lies between two air intervals is solid, so the box runs from the end of one to
            // the start of the next. Air up to 2 and again from 5 on gives one box from 2 to 5;
            // fewer than two intervals give none.
            for (std::size_t k = 0; k + 1 < group.air.size(); ++k)
                DrawGLBoxOutline(Point(x0, y0, base + group.air[k].second),
                                 Point(x1, y1, base + group.air[k + 1].first));
        }
    }
}

void RotateGLToXNails()
{
    using GL = ArdevalUtil::qnGLFunctions;
    // OpenGL applies the later rotation to the points first. Local z goes to -y and then to X,
    // local x goes to Y and local y to Z, the same axis order as in WalkDirection for X nails. The
    // current matrix stays changed, so a caller who needs it back must save it.
    GL::glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    GL::glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
}

void RotateGLToYNails()
{
    using GL = ArdevalUtil::qnGLFunctions;
    // Here local z ends on Y, local x on Z and local y on X, matching the Y nails' grid axes.
    // Swapping the two calls would give a different orientation.
    GL::glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
    GL::glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
}

void SetGLColorBytes(const qnvRgbaBytes& color)
{
    using GL = ArdevalUtil::qnGLFunctions;
    GL::glColor4f(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
}

void DrawGLBoxOutline(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1)
{
    using GL = ArdevalUtil::qnGLFunctions;
    // Saves the state changed below, and glPopAttrib at the end restores it, so the two must stay
    // paired. Colour and matrix are the caller's current ones.
    GL::glPushAttrib(GL::GL_ALL_ATTRIB_BITS);
    GL::glPolygonOffset(1.0f, 1.0f);
    GL::glLineWidth(1.0f);
    // In line mode the quads show only their borders. With culling off as well, both end faces
    // appear from either side.
    GL::glPolygonMode(GL::GL_FRONT, GL::GL_LINE);
    GL::glPolygonMode(GL::GL_BACK, GL::GL_LINE);
    GL::glDisable(GL::GL_LIGHTING);
    GL::glDisable(GL::GL_CULL_FACE);
    GL::glBegin(GL::GL_QUADS);
    // Draws the two faces at the z values of the corners, each going once around its rectangle.
    for (const float z : {p0.z, p1.z})
    {
        GL::glVertex3f(p0.x, p0.y, z);
        GL::glVertex3f(p0.x, p1.y, z);
        GL::glVertex3f(p1.x, p1.y, z);
        GL::glVertex3f(p1.x, p0.y, z);
    }
    GL::glEnd();
    GL::glBegin(GL::GL_LINES);
    // The four upright edges that join the two faces. The corner order does not matter, because
    // each edge is a line of its own.
    const float corners[4][2] = {{p0.x, p0.y}, {p1.x, p0.y}, {p0.x, p1.y}, {p1.x, p1.y}};
    for (const auto& c : corners)
    {
        GL::glVertex3f(c[0], c[1], p0.z);
        GL::glVertex3f(c[0], c[1], p1.z);
    }
    GL::glEnd();
    GL::glPopAttrib();
}
} // namespace Ardeval

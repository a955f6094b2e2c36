// The extruded (helix thread cut) and wire roads of the move intersection on
// the three-direction stock: each nail direction in use cuts the piece,
// seen in that surface's own axes (grid axes first, the nail axis last)
// and lowered by the surface's base offset, through the intersector cached
// in the surface's structure for this interleaving.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>

#include "MoveIntersectionPieces.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/FaceScanning/qnvPolygonIntersector.h>
#include <SolidIntersection/FaceScanning/qnvWireClipRanges.h>
#include <SolidIntersection/FaceScanning/qnvWireIntersector.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <cadcam/qnGeometryPolygonizer.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;

// Marked noreturn so that the compiler knows the null pointers tested before a call are not used
// after it.
[[noreturn]] void ThrowWire(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

bool ShowDebug(const Parameters& parameters)
{
    return parameters.debugLog && qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
}

// Finds the stock's concrete type through the visitor's overloads. A qnvFieldWorkpiece leaves
// found null, which RoadStock turns into the refusal; the pointer is borrowed, not owned.
class ExtFieldFinder final : public qnvWorkpieceVisitor
{
public:
    void Visit(qnvExtFieldWorkpiece& stock) override { found = &stock; }
    void Visit(qnvFieldWorkpiece&) override {}
    qnvExtFieldWorkpiece* found = nullptr;
};

const wchar_t* const kExtrudedRefusal = L"Cannot handle extruded tool-part in "
                                        L"qnvMoveIntersection::IntersectMove_ExtrudedSolid, please use 5axis "
                                        L"data-model!";

// The road's debug line, then the three-direction stock the road needs.
qnvExtFieldWorkpiece& RoadStock(const Parameters& parameters, const wchar_t* debugLine,
                                const wchar_t* refusal)
{
    if (ShowDebug(parameters))
        QNV_LOG_LINE(debugLine);
    ExtFieldFinder finder;
    parameters.workpiece->Accept(finder);
    if (finder.found == nullptr)
        ThrowWire(refusal);
    return *finder.found;
}

// The Z nails first, then Y and X when the stock has them.
// Z, Y, then X nails, each with its render-update proxy.
template <class Cut>
void ForEachDirection(qnvExtFieldWorkpiece& stock, const Parameters& parameters, Cut&& cut)
{
    // The cut receives pointers into this local array, which are good only until the function
    // returns.
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, stock, parameters.trackRenderChanges);
    for (const int d : {2, 1, 0})
    {
        // Leaving the loop is enough here because direction 2 has already been cut.
        if (d != 2 && !stock.IsAllDirections())
            break;
        cut(stock.GetSurface(d), d, &proxies[d]);
    }
}

// The trace in the axes of nail direction d: (y, z, x) for X nails, (z, x,
// y) for Y nails.
template <class Trace> Trace InNailAxes(const Trace& trace, int d)
{
    // Puts the nail axis last, so that CreateShiftedZ later moves the trace along the nail. For d
    // = 1 a position (1, 2, 3) becomes (3, 1, 2).
    return d == 0 ? trace.CreatePermutedYZX() : d == 1 ? trace.CreatePermutedZXY() : trace;
}

// Cuts one nail direction. The trace must already be in that surface's axes but not yet lowered by
// the base offset, which is taken off here.
Result ExtrudedOnSurface(const qnvGeneralLinearToolTrace& trace, float chordTolerance,
                         qnvListSurface& surface, const Parameters& parameters,
                         const qnvExtFieldRenderUpdateProxy* proxy)
{
    if (parameters.nailCallback != nullptr)
        parameters.nailCallback->SetNailDirection(surface.GetDirection());
    qnvIntersectionStructure& structure = surface.GetIntersectionStructures().Get(parameters.interleaving);
    // Without a free buffer of its own the intersector writes every move at once.
    const bool direct = parameters.unbuffered || parameters.collisionCheck ||
                        !structure.GetFieldPool().CanProvideFieldBuffers(1);

    // These parameters serve twice, inside the map key and as the argument for building a new
    // intersector, so they have to be complete before the lookup.
    qnvPolygonIntersectorParameters key;
    key.solid = parameters.solid;
    key.surface = &surface;
    key.options.interleaving = parameters.interleaving;
    key.options.offset = parameters.offset;
    key.options.radialOffset = chordTolerance;
    key.options.cutValue = 0.0f;
    key.options.useSharedBuffer = direct;
    key.options.stampInterpolationFlag = parameters.correctStampingRotation;
    const ToolElementUniqueId id = ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId());
    const qnvPolygonIntersectorMap::Pointer intersector = structure.GetPolygonIntersectorMap().GetIntersector(
        qnvPolygonIntersectorMap::Key{id.first, id.second, key},
        [](const qnvPolygonIntersectorParameters& p)
        { return qnvSolidIntersectorFactory::CreatePolygonIntersector(p); },
        key);
    if (!intersector)
        ThrowWire(L"Could not get polygon intersector in "
              L"qnvMoveIntersection::IntersectMove_ExtrudedSolid_ListSurface!");

    // A callback that wants immediate results makes just this request unbuffered. It does not
    // enter direct, so it changes neither the options nor the key of the intersector.
    const bool unbuffered =
        direct || (parameters.nailCallback != nullptr && parameters.nailCallback->needsImmediateResults);
    // With base 5 a trace point at nail coordinate 12 is cut at 7. The request gets the same base
    // as the shifted trace.
    const float base = surface.GetBaseOffset();
    qnvIntersectionRequest request = pieces::RequestOf(key.options, parameters, unbuffered, base);
    request.renderUpdate = structure.AdoptRenderProxy(proxy);
    const qnvSolidIntersectResult r =
        intersector->IntersectMove(trace.CreateShiftedZ(-base), pieces::StampOf(parameters), request);
    return pieces::FromIntersect(r, false);
}

// The wire data of one move: its clip ranges over the field box and
// between the clip planes.
qnvWireClipRanges WireSetup(float diameter, const qnvRevolvedLinearToolTrace& trace,
                            const qnvExtFieldWorkpiece& stock, const Parameters& parameters)
{
    const Point origin = stock.GetFieldOrigin();
    const Point far = origin + stock.GetSize();
    const Point normal(parameters.wireClipNormal[0], parameters.wireClipNormal[1],
                       parameters.wireClipNormal[2]);
    return ComputeWireClipRanges(diameter, trace, origin, far, normal, parameters.wireClipLow,
                                 parameters.wireClipHigh);
}

// The intersector carries state for each move: the clip ranges go in before the cut and the
// changed box is read out after it. One intersector must therefore not serve two cuts at the same
// time.
Result WireOnSurface(const cadcam::qnWireSolidDefinition<double>& wire, const qnvWireClipRanges& clip,
                     qnvListSurface& surface, qnvExtFieldWorkpiece& stock,
                     const qnvRevolvedLinearToolTrace& trace, float chordTolerance,
                     const Parameters& parameters, const qnvExtFieldRenderUpdateProxy* proxy)
{
    if (parameters.nailCallback != nullptr)
        parameters.nailCallback->SetNailDirection(surface.GetDirection());
    qnvIntersectionStructure& structure = surface.GetIntersectionStructures().Get(parameters.interleaving);
    // Half the diameter widened by chord tolerance and offset: a diameter of 0.25, a chord
    // tolerance of 0.01 and no offset give 0.135. A negative offset can use this up, and the tool
    // tolerance is then the lower bound.
    const float reach = std::max(parameters.toolTolerance,
                                 float(wire.GetDiameter()) / 2.0f + chordTolerance + parameters.offset);
    const float spacing = stock.GetMinSpacing();

    qnvSolidIntersectorStaticOptions options;
    options.interleaving = parameters.interleaving;
    options.offset = parameters.offset;
    options.radialOffset = chordTolerance;
    options.cutValue = parameters.approximationTolerance;
    options.stampInterpolationFlag = parameters.correctStampingRotation;
    const float length = float(wire.GetWireHeight());
    const bool infinite = wire.IsInfinite() != 0;
    // The creator is handed just the options, so the wire's own values travel in the capture:
    // numbers by value, the surface by reference.
    const auto creator = [reach, length, infinite, spacing,
                          &surface](const qnvSolidIntersectorStaticOptions& o) {
        return qnvSolidIntersectorFactory::CreateWireIntersector(o, reach, length, infinite, spacing,
                                                                 surface);
    };
    misc::qnAutoPointer<qnvSolidIntersectorInterface> intersector =
        structure.GetSolidIntersectorMap().GetIntersector(
            ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId()), creator, options);
    if (!intersector)
        ThrowWire(L"Could not get intersector in qnvMoveIntersection::IntersectMove_Wire_ListSurface()!");
    // The map returns the general interface, while clipRanges and changedBox are members of the
    // wire intersector, so the concrete type is needed.
    qnvWireIntersector* wireIntersector = dynamic_cast<qnvWireIntersector*>(intersector.Get());
    if (wireIntersector == nullptr)
        ThrowWire(L"Unexpected intersector type in qnvMoveIntersection::IntersectMove_Wire_ListSurface!");

    // Set anew for each cut, since an intersector taken from the map could still hold the ranges
    // of an earlier move.
    wireIntersector->clipRanges = clip;
    const float base = surface.GetBaseOffset();
    qnvIntersectionRequest request = pieces::RequestOf(options, parameters, true, base);
    request.renderUpdate = structure.AdoptRenderProxy(proxy);
    qnvSolidIntersectResult r;
    wireIntersector->Intersect(r, trace.CreateShiftedZ(-base), pieces::StampOf(parameters), request);
    Result result = pieces::FromIntersect(r, false);
    // Bits other than kIntersected are dropped, kBuffered among them; IntersectMove_Wire tests
    // this one bit.
    result.flags &= Result::kIntersected;
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    result.changedBox = NailBoxToWorld(wireIntersector->changedBox, d, base);
    return result;
}
} // namespace

Box NailBoxToWorld(const float (&box)[6], int direction, float baseOffset)
{
    Box world;
    // A box inverted on one axis counts as empty and gives a default Box. Min equal to max passes,
    // so a flat box is kept.
    if (box[0] > box[3] || box[1] > box[4] || box[2] > box[5])
        return world;
    float lo[3], hi[3];
    // Local (a, b, c) lies on world axes (d + 1) mod 3, (d + 2) mod 3 and d.
    for (int k = 0; k < 3; ++k)
    {
        // For k = 2 this is direction itself, so the base offset goes to the nail axis alone.
        // Direction 1, base 10 and the box {1, 2, 3, 4, 5, 6} give min (2, 13, 1) and max (5, 16,
        // 4).
        const int axis = (direction + 1 + k) % 3;
        const float raise = k == 2 ? baseOffset : 0.0f;
        lo[axis] = box[k] + raise;
        hi[axis] = box[k + 3] + raise;
    }
    world.min = Point(lo[0], lo[1], lo[2]);
    world.max = Point(hi[0], hi[1], hi[2]);
    return world;
}

// Merges the cuts of the nail directions, then unites the box that the solid sweeps between the
// piece's two end frames into the changed box. Without removal or without a hit the box stays as
// the merge left it.
Result IntersectMove_ExtrudedSolid(const LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                                   const Parameters& parameters)
{
    qnvExtFieldWorkpiece& stock = RoadStock(parameters, L"Threading", kExtrudedRefusal);
    Result result;
    ForEachDirection(stock, parameters,
                     [&](qnvListSurface& surface, int d, const qnvExtFieldRenderUpdateProxy* proxy) {
                         result.Merge(ExtrudedOnSurface(InNailAxes(*piece.trace, d), piece.chordTolerance,
                                                        surface, parameters, proxy));
                     });
    if (parameters.removesMaterial && (result.flags & (Result::kIntersected | Result::kBuffered)) != 0)
    {
        const cadcam::qn3dBoundingBox<double> solidBox = parameters.solid->GetBoundingBox3d();
        Box local;
        local.min = Point(float(solidBox.min.x), float(solidBox.min.y), float(solidBox.min.z));
        local.max = Point(float(solidBox.max.x), float(solidBox.max.y), float(solidBox.max.z));
        result.changedBox += qnSweepBBox::ComputeLocalBoxBetweenFrames(piece.trace->GetStartFrame(),
                                                                       piece.trace->GetEndFrame(), local);
    }
    return result;
}

// The wire definition, the revolved trace and the clip ranges do not depend on the nail direction
// and are prepared once before the loop, the ranges in world axes; the trace is then permuted for
// each surface.
Result IntersectMove_Wire(const LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                          const Parameters& parameters)
{
    qnvExtFieldWorkpiece& stock =
        RoadStock(parameters, L"Wire",
                  L"Wire-simulation only supported for 5ax-mode. Please choose a 5ax-workpiece-model!");
    const auto* wire = dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(parameters.solid);
    if (wire == nullptr)
        ThrowWire(L"Unexpected intersector type in qnvMoveIntersection::IntersectMove_Wire_ListSurface!");
    qnvRevolvedLinearToolTrace trace;
    piece.trace->ToRevolvedLinearTrace(trace);
    const qnvWireClipRanges clip = WireSetup(float(wire->GetDiameter()), trace, stock, parameters);

    Result result;
    ForEachDirection(stock, parameters,
                     [&](qnvListSurface& surface, int d, const qnvExtFieldRenderUpdateProxy* proxy)
                     {
                         result.Merge(WireOnSurface(*wire, clip, surface, stock, InNailAxes(trace, d),
                                                    piece.chordTolerance, parameters, proxy));
                     });
    // WireOnSurface hands over a box even when it hit nothing, so without this reset a miss could
    // report a changed region.
    if ((result.flags & Result::kIntersected) == 0)
        result.changedBox = Box();
    return result;
}

// The punching road: the sheet lies in the xy plane and is punched straight
// through in the X and Y nails of its middle layer (grid index 1 across the
// sheet); the Z nails of the punched columns are emptied.
namespace
{
using Quat = MATH::Quaternion<float>;

struct RowGrid
{
    qnvListSurface* surface = nullptr;
    ArdevalUtil::qnFieldCoordinateScaling rows;
    bool rowsAlongU = true; // X nails: rows along U (y); Y nails: along V (x)
};

Point RotatedLocal(const Quat& q, const Point& v)
{
    return Quat::Rotate(q, v);
}

bool Outside(float v, float tolerance)
{
    return std::fabs(v) > tolerance;
}

// Turns the punch profile in the sheet plane and stores its edges without the tool position, so
// one contour serves each place the tool punches. The turn takes the profile's +y to the direction
// of the tool's z axis, which must therefore lie in the sheet plane.
qnvSegmentSet2d BuildPunchContour(const cadcam::qn2dPolyLine<double>& polygon, const Quat& orientation)
{
    const Point z = RotatedLocal(orientation, Point(0.0f, 0.0f, 1.0f));
    double angle = 0.0;
    // Directions along x or y get their angle without atan2. z = (1, 0, 0) gives 270 degrees,
    // which takes the profile point (0, 1) to (1, 0); z = (-1, 0, 0) gives 90.
    if (std::fabs(z.y) <= 1e-12f)
        angle = -z.x > 0.0f ? 90.0 : 270.0;
    else if (std::fabs(z.x) <= 1e-12f)
        angle = z.y > 0.0f ? 0.0 : 180.0;
    else
        angle = std::atan2(-double(z.x), double(z.y)) * 180.0 / 3.14159265358979323846;
    const double c = std::cos(angle * 3.14159265358979323846 / 180.0),
                 s = std::sin(angle * 3.14159265358979323846 / 180.0);
    qnvSegmentSet2d set;
    const auto& points = polygon.GetPoints();
    // Joins neighbours and adds no closing edge, so the caller has to close the polygon first. An
    // empty or one-point polygon gives no segments.
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
    {
        const auto& p = points[k];
        const auto& q = points[k + 1];
        const double a[2] = {c * p.x - s * p.y, s * p.x + c * p.y};
        const double b[2] = {c * q.x - s * q.y, s * q.x + c * q.y};
        set.AddSegment(a, b, std::int32_t(k));
    }
    return set;
}

bool PunchReachesSheet(const qnvExtFieldWorkpiece& stock, const qnvGeneralLinearToolTrace& trace,
                       float height, float up, double diagonal)
{
    const Point lo = stock.GetFieldOrigin(), hi = lo + stock.GetSize();
    // The sheet counts as reached when the tool's span covers its mid-height. A sheet from z 0 to
    // 2 has m = 1; a tool of height 3 with up positive, moving from z 5 to 0.5, spans 0.5 to 8 and
    // reaches it.
    const float m = 0.5f * (lo.z + hi.z);
    const float h = (up >= 0.0f ? 1.0f : -1.0f) * height;
    const Point a = trace.GetStartFrame().position, b = trace.GetEndFrame().position;
    const float zMin = std::min({a.z, b.z, a.z + h, b.z + h}), zMax = std::max({a.z, b.z, a.z + h, b.z + h});
    const float d = float(diagonal);
    // Sideways just the start position is tested, because the caller has already sent lateral
    // travel beyond the tolerance to the mesh road.
    return m >= zMin && m <= zMax && a.x - d <= hi.x && a.x + d >= lo.x && a.y - d <= hi.y && a.y + d >= lo.y;
}

// Rows k of this interleaving (world row first + k x step) that the range
// [first, last] of GetPunchRowRange spans.
void GetPunchRowRange(double a, double b, const ArdevalUtil::qnFieldCoordinateScaling& rows,
                      const FieldInterleaving& interleaving, std::int64_t& first, std::int64_t& last)
{
    // Finds the last row of this division at or below v. With origin 0, spacing 1, division 1 of 2
    // and v = 6.4 the floor is 6, less 1 is 5, halved and floored 2, which is row 1 + 2 x 2 = 5.
    // Flooring doubles also rounds negative values down, which integer division would not.
    const auto index = [&](double v)
    {
        const double k = std::floor((v - rows.origin) / rows.spacing) - double(interleaving.divisionNumber);
        return std::int64_t(std::floor(k / double(interleaving.divisionCount)));
    };
    // This is the row below the range, not in it: the caller starts at first + 1, so -1 lets it
    // begin at index 0. The margin keeps a row lying exactly on a. With a single division, origin
    // 0, spacing 1 and a = 3, the index of 2.99999 is 2 and row 3 is cut.
    first = std::max<std::int64_t>(index(a - 1e-5), -1);
    last = std::min<std::int64_t>(index(b + 1e-5), std::int64_t(rows.count) - 1);
}

// One point where a grid line meets the contour. The unit normal is perpendicular to the edge, but
// its side depends on the edge's direction until PunchVertex chooses the sign.
struct Crossing
{
    double at;
    double normal[2];
};

// Where the line (coordinate `axis` = value) crosses the contour, sorted
// along the other coordinate; each segment counts on its half-open span.
void CrossContour(const qnvSegmentSet2d& contour, double dx, double dy, int axis, double value,
                  std::vector<Crossing>& out)
{
    out.clear();
    const int other = 1 - axis;
    for (const qnvSegmentSet2d::Segment& s : contour.GetSegments())
    {
        const double a[2] = {s.a->x + dx, s.a->y + dy}, b[2] = {s.b->x + dx, s.b->y + dy};
        // Counts a vertex passed through once: at value 2 an edge from 1 to 2 is skipped and the
        // next from 2 to 3 counts. An edge lying along the line is skipped too, so the division
        // below has no zero denominator. A closed contour thus gives an even number of crossings.
        if ((a[axis] <= value) == (b[axis] <= value))
            continue;
        const double t = (value - a[axis]) / (b[axis] - a[axis]);
        const double ex = b[0] - a[0], ey = b[1] - a[1], len = std::sqrt(ex * ex + ey * ey);
        out.push_back({a[other] + t * (b[other] - a[other]), {ey / len, -ex / len}});
    }
    // Sorting puts entry and exit side by side, which the pairwise loop in PunchContourLines
    // relies on.
    std::sort(out.begin(), out.end(), [](const Crossing& p, const Crossing& q) { return p.at < q.at; });
}

// What the passes over X and Y nails share. The contour and parameters are borrowed and must
// outlive the cut; dx and dy shift the contour to the tool's place.
struct PunchCut
{
    const qnvSegmentSet2d* contour;
    double dx, dy;
    const Parameters* parameters;
    qnvIntervalContext context;
    MoveStampInfo stamp;
};

qnvVertexData PunchVertex(const Crossing& c, int d, bool entry, const MoveStampInfo& stamp)
{
    // Out of the material: along +nail at the entry, -nail at the exit.
    const double along = d == 0 ? c.normal[0] : c.normal[1];
    // Flips the normal where its nail component has the wrong sign. A component of 0.6 stays at
    // the entry and turns into -0.6 at the exit; -0.6 is flipped at the entry and stays at the
    // exit.
    const double sign = (along >= 0.0) == entry ? 1.0 : -1.0;
    const float nx = float(sign * c.normal[0]), ny = float(sign * c.normal[1]);
    qnvVertexData data;
    // Local frames: X nails (y, z, x), Y nails (z, x, y).
    data.normal[0] = d == 0 ? ny : 0.0f;
    data.normal[1] = d == 0 ? 0.0f : nx;
    data.normal[2] = d == 0 ? nx : ny;
    // A code below 1 is raised to 1 before one is taken off, so codes 0 and 1 both store 0 and
    // code 5 stores 4.
    data.stamp = std::max(stamp.code, 1) - 1;
    data.SetMoveIndex(stamp.move);
    data.flag0 = stamp.flagA ? 1 : 0;
    return data;
}

// X nails (d = 0, rows along y) or Y nails (d = 1, columns along x).
bool PunchContourLines(const PunchCut& cut, qnvExtFieldWorkpiece& stock, int d, const FieldInterleaving& il)
{
    qnvListSurface& surface = stock.GetSurface(d);
    const ArdevalUtil::qnFieldCoordinateScaling& rows =
        d == 0 ? surface.GetScalingU() : surface.GetScalingV();
    const int axis = d == 0 ? 1 : 0;
    const double a = cut.contour->GetBoxMin()[axis] + (axis == 0 ? cut.dx : cut.dy);
    const double b = cut.contour->GetBoxMax()[axis] + (axis == 0 ? cut.dx : cut.dy);
    std::int64_t first = 0, last = 0;
    GetPunchRowRange(a, b, rows, il, first, last);
    const float base = surface.GetBaseOffset();
    // In a collision check nothing is written: the nails are probed and the first hit ends the
    // search with true. Otherwise the return value says whether a nail was cut.
    const bool check = cut.parameters->collisionCheck;
    bool changed = false;
    std::vector<Crossing> crossings;
    for (std::int64_t k = first + 1; k <= last; ++k)
    {
        const std::int64_t row = std::int64_t(il.divisionNumber) + k * std::int64_t(il.divisionCount);
        const double value = rows.origin + double(row) * rows.spacing;
        CrossContour(*cut.contour, cut.dx, cut.dy, axis, value, crossings);
        // Index 1 picks the middle layer; the row takes the U place for X nails and the V place
        // for Y nails.
        const int i = d == 0 ? int(row) : 1, j = d == 0 ? 1 : int(row);
        // Crossings go in pairs, entry then exit, so a notched profile can cut several stretches
        // out of one nail.
        for (std::size_t p = 0; p + 1 < crossings.size(); p += 2)
        {
            const float from = float(crossings[p].at) - base, to = float(crossings[p + 1].at) - base;
            const qnvVertexData lower = PunchVertex(crossings[p], d, true, cut.stamp);
            const qnvVertexData upper = PunchVertex(crossings[p + 1], d, false, cut.stamp);
            if (check)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail != nullptr && nail->ProbeInterval(from, to, lower.normal, upper.normal, cut.context))
                    return true;
                continue;
            }
            qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
            // A stretch that takes nothing from the nail leaves changed alone and skips the Z
            // nails as well.
            if (nail == nullptr || !nail->SubtractInterval(from, to, lower, upper, cut.context))
                continue;
            changed = true;
            // The Y-nail pass alone empties Z nails, since each of its pairs is a stretch in y at
            // a fixed x, which is a run of Z nails sharing one U index.
            if (d != 1)
                continue;
            // The Z nails of this column inside the punched stretch go.
            qnvListSurface& z = stock.GetSurface(2);
            const auto& zu = z.GetScalingU();
            const auto& zv = z.GetScalingV();
            const int zi = int(std::lround((value - zu.origin) / zu.spacing));
            if (zi < 0 || zi >= zu.count)
                continue;
            const double lo = (crossings[p].at - zv.origin) / zv.spacing,
                         hi = (crossings[p + 1].at - zv.origin) / zv.spacing;
            // Takes the nails strictly inside the stretch: bounds 2.0 and 5.0 clear nails 3 and 4,
            // bounds 2.3 and 5.5 clear 3 to 5. A nail exactly on the contour stays.
            for (int zj = std::max(int(std::floor(lo)) + 1, 0); zj < std::min(int(std::ceil(hi)), zv.count);
                 ++zj)
                z.ResetNail(zi, zj);
        }
    }
    return changed;
}
} // namespace

// The straight road handles an upright punch without sideways travel and passes other pieces to
// meshRoad, whose result is returned as it is. The reach test and the punch memory then drop
// strokes that have nothing to cut before the nails are visited.
Result IntersectMove_Punching(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                              const Parameters& parameters, PieceRoad meshRoad)
{
    qnvExtFieldWorkpiece& stock = RoadStock(parameters, L"Punching", kExtrudedRefusal);
    const auto* solid = dynamic_cast<const cadcam::qnExtrudedSolidDefinition<double>*>(parameters.solid);
    if (solid == nullptr)
        ThrowWire(kExtrudedRefusal);
    const qnvGeneralLinearToolTrace& trace = *piece.trace;
    const Quat& orientation = trace.GetStartFrame().orientation;
    // The punch axis is the tool's y axis and has to be parallel to world z, so its x and y parts
    // must vanish within 1e-6. The tool's z axis then lies in the sheet plane, as
    // BuildPunchContour needs.
    const Point y = RotatedLocal(orientation, Point(0.0f, 1.0f, 0.0f));
    const bool debug = qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
    if (Outside(y.x, 1e-6f) || Outside(y.y, 1e-6f))
    {
        if (debug)
            QNV_LOG_LINE(
                L"Warning! Mesh cutting is used for punching due to non-orthogonal orientation of the "
                L"punch tool to the sheet!");
        return meshRoad(piece, move, parameters);
    }
    // Travel along z is free, as the sheet is punched straight through. Sideways travel would
    // sweep an area larger than the contour.
    const Point travel = trace.GetTranslation();
    if (Outside(travel.x, parameters.toolTolerance) || Outside(travel.y, parameters.toolTolerance))
    {
        if (debug)
            QNV_LOG_LINE(
                L"Warning! Mesh cutting is used for punching due to lateral displacement of the punch "
                L"tool!");
        return meshRoad(piece, move, parameters);
    }

    const cadcam::qn2dBoundingBox<double> box2d = solid->GetPlanarBoundingBox();
    const double diagonal = std::hypot(box2d.max.x - box2d.min.x, box2d.max.y - box2d.min.y);
    // Returns before the punch memory is touched, so a stroke that misses the sheet is not
    // remembered as a punch.
    if (!PunchReachesSheet(stock, trace, float(solid->GetHeight()), y.z, diagonal))
        return Result();

    qnvPunchMemory& memory = stock.GetExtFieldStructures().Get(parameters.interleaving).GetPunchMemory();
    const Point at = trace.GetStartFrame().position;
    const float q[4] = {orientation.w, orientation.x, orientation.y, orientation.z};
    // The contour is reused only for the same solid object with exactly equal orientation numbers;
    // the slightest turn rebuilds it.
    if (memory.solid == solid && std::equal(q, q + 4, memory.orientation))
    {
        const Point moved = at - Point(memory.position[0], memory.position[1], memory.position[2]);
        if (moved.GetLength() <= parameters.toolTolerance)
            return Result();
        // Further travel in z alone at a punched place removes nothing new. With tolerance 0.01 a
        // shift of (0, 0, 5) stops here, while (3, 0, 0) punches. The stored position is not
        // updated on these returns, so small sideways steps add up until they exceed the
        // tolerance.
        if (!(Outside(moved.x, parameters.toolTolerance) || Outside(moved.y, parameters.toolTolerance) ||
              !memory.punchedHere))
            return Result();
    }
    else
    {
        memory.solid = solid;
        std::copy(q, q + 4, memory.orientation);
        cadcam::qn2dPolyLine<double> polygon;
        for (const cadcam::qn2dContour<double>& contour : solid->GetPlanarProfile().contours)
            cadcam::Polygonize(contour, polygon, 1e-4 * diagonal);
        polygon.Close();
        memory.contour = BuildPunchContour(polygon, orientation);
        memory.punchedHere = false;
    }

    memory.position[0] = at.x;
    memory.position[1] = at.y;
    memory.position[2] = at.z;
    memory.punchedHere = true;
    const double* lo = memory.contour.GetBoxMin();
    const double* hi = memory.contour.GetBoxMax();
    PunchCut cut{&memory.contour, at.x, at.y, &parameters, qnvIntervalContext(), pieces::StampOf(parameters)};
    // Scales with the longer side of the contour box: 10 by 4 gives 0.0028.
    cut.context.snapTolerance = float(2.8e-4 * std::max(hi[0] - lo[0], hi[1] - lo[1]));
    // Both passes run before their results are combined; joining the calls with || would leave the
    // Y and Z nails uncut once an X nail had changed.
    const bool rows = PunchContourLines(cut, stock, 0, parameters.interleaving);
    const bool columns = PunchContourLines(cut, stock, 1, parameters.interleaving);
    if (!rows && !columns)
        return Result();
    Result result;
    result.flags = Result::kIntersected;
    const Point origin = stock.GetFieldOrigin();
    // The box takes the full stock height because the Z nails are emptied whole, not just where
    // the tool passed.
    result.changedBox.min = Point(float(lo[0] + at.x), float(lo[1] + at.y), origin.z);
    result.changedBox.max = Point(float(hi[0] + at.x), float(hi[1] + at.y), origin.z + stock.GetSize().z);
    return result;
}
} // namespace qnvMoveIntersection
} // namespace Ardeval

// The wire-tool stage of the point matcher: points cut by one move are
// joined at once, then each wire move's swept sheet (a quadrilateral for a
// linear move, a helical band for a helix) is crossed with the face and the
// border pairs it crosses are joined to the pair that move entered by;
// adjacent moves carry the join on where the wire's end lies in the face.
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include <qnArdevalGeom/qnvIntersect.h>

#include <cadcam/qncadcamException.h>
#include <tools/qnGenericTool.h>
#include <tools/qnWireSolidDefinition.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace qnvNailNeighbours
{
namespace
{
struct V3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    V3() = default;
    V3(float a, float b, float c) : x(a), y(b), z(c) {}
    explicit V3(const float v[3]) : x(v[0]), y(v[1]), z(v[2]) {}
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

V3 operator+(const V3& a, const V3& b)
{
    return V3(a.x + b.x, a.y + b.y, a.z + b.z);
}
V3 operator-(const V3& a, const V3& b)
{
    return V3(a.x - b.x, a.y - b.y, a.z - b.z);
}
V3 operator*(float s, const V3& a)
{
    return V3(s * a.x, s * a.y, s * a.z);
}
float MovesDot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(const V3& a, const V3& b)
{
    return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const V3& a)
{
    return std::sqrt(MovesDot(a, a));
}
// The unit vector, or the fallback when shorter than kShort.
V3 UnitOr(const V3& a, const V3& fallback)
{
    const float l = Length(a);
    return l < 1e-6f ? fallback : (1.0f / l) * a;
}

struct MoveP2
{
    float x = 0.0f, y = 0.0f;
};

// Cosine of about 0.08 degrees: unit axes closer than this count as parallel.
constexpr float kSameAxis = 0.999999f;
constexpr float kTiny = 1e-6f;
// A ray that never reaches the plane counts this far.
constexpr float kFarRay = 5000.0f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// A reach of zero stands for an infinite wire; MatchByMoves then works out a length that suits the
// face.
struct Wire
{
    float radius = 0.0f;
    float reach = 0.0f;
};

// A generic tool of exactly one part whose solid is a wire.
bool WireOf(const cadcam::qnTool& tool, Wire& wire)
{
    const auto* generic = dynamic_cast<const cadcam::qnGenericTool*>(&tool);
    if (generic == nullptr)
        return false;
    const std::size_t parts = generic->GetFirstPartsList().size() + generic->GetSecondPartsList().size() +
                              generic->GetThirdPartsList().size() + generic->GetFourthPartsList().size();
    if (parts != 1)
        return false;
    // Exactly one of the four lists is filled once the count is 1, so the list chosen here has a
    // front element.
    const cadcam::qnGenericTool::PartsList& list = !generic->GetFourthPartsList().empty() ? generic->GetFourthPartsList()
                                                   : !generic->GetThirdPartsList().empty() ? generic->GetThirdPartsList()
                                                   : !generic->GetSecondPartsList().empty()
                                                       ? generic->GetSecondPartsList()
                                                       : generic->GetFirstPartsList();
    const auto* solid =
        dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(&list.front().first->GetSolidDefinition());
    if (solid == nullptr)
        return false;
    wire.radius = static_cast<float>(solid->GetDiameter() * 0.5);
    wire.reach = solid->IsInfinite() != 0 ? 0.0f : static_cast<float>(solid->GetWireHeight());
    return true;
}

// The tool's own z direction turned into the frame; the wire runs from the frame's position along
// it.
V3 ToolAxis(const qnvToolTrace::Frame& frame)
{
    const qnvToolTrace::Point axis =
        qnvToolTrace::Quaternion::Rotate(frame.orientation, qnvToolTrace::Point(0.0f, 0.0f, 1.0f));
    return V3(axis.x, axis.y, axis.z);
}

V3 PositionOf(const qnvToolTrace::Frame& frame)
{
    return V3(frame.position.x, frame.position.y, frame.position.z);
}

void Store(float out[3], const V3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The parameter along the ray from o along d at which it meets the plane
// through c with normal m; kFarRay when it never does ahead of o.
float RayToPlane(const V3& o, const V3& d, const V3& c, const V3& m)
{
    // For a unit d the result is a length. From the origin along (0, 0, 1) to a plane at z = 7 it
    // is 7; along (0, 0, -1) it would be -7 and becomes kFarRay.
    const float den = MovesDot(m, d);
    if (std::fabs(den) <= kTiny)
        return kFarRay;
    const float t = MovesDot(m, c - o) / den;
    return t < 0.0f ? kFarRay : t;
}
} // namespace

struct NailLinks::MoveGeometry
{
    V3 start, end, startAxis, endAxis;
};

// Adds the joins just made and tells whether the matching is complete. MatchPoints lets only four
// or more points through, so the target is at least 1 and a call with 0 repairs cannot end the
// matching before a join was made.
bool NailLinks::Count(std::int32_t repairs)
{
    m_repairs += repairs;
    return m_repairs == m_target;
}

bool NailLinks::IsCutBy(std::int32_t point, std::int32_t move) const
{
    // The index neighbour point ^ 1 is asked too, so the answer holds for the start pair 2i, 2i +
    // 1, whichever of its points is given.
    return points[point].moveIndex == move || points[point ^ 1].moveIndex == move;
}

// Returns true as soon as the pairing is complete, which makes MatchPoints skip the normals. False
// leaves the joins made so far for MatchByNormals to build on.
bool NailLinks::MatchByMoves()
{
    const std::int32_t n = pointCount;
    // Starting from n / 2 separate pairs, n / 2 - 1 joins link them all: eight points need three.
    // While recording the target is out of reach, so the stage runs to its end and leaves its
    // strips in the record.
    m_target = recording != nullptr ? INT_MAX : n / 2 - 1;
    m_repairs = 0;
    moveEntries.clear();
    const int u = (faceAxis + 1) % 3, v = (faceAxis + 2) % 3;

    // Points cut by one move belong together where each one's index
    // neighbour continues its edge or lies in front of its normal.
    costs.assign(static_cast<std::size_t>(n), 0.0f);
    // Either both points of the start pair carry the same tag, or the neighbour lies on the side
    // the normal points to, measured in the plane of the face.
    const auto qualifies = [&](std::int32_t x)
    {
        const qnvMatchingPoint& p = points[x];
        const qnvMatchingPoint& o = points[x ^ 1];
        if (o.tag == p.tag)
            return true;
        const float du = o.position[u] - p.position[u], dv = o.position[v] - p.position[v];
        return du * p.normal[u] + dv * p.normal[v] > 0.0f;
    };
    for (std::int32_t i = 0; i < n; ++i)
    {
        const std::int32_t move = points[i].moveIndex;
        // For now costs holds one mark per point: a marked point was already handled together with
        // an earlier point of the same move.
        if (move < 0 || costs[static_cast<std::size_t>(i)] != 0.0f)
            continue;
        std::int32_t reference = i;
        for (std::int32_t j = i + 1; j < n; ++j)
        {
            if (points[j].moveIndex != move)
                continue;
            costs[static_cast<std::size_t>(j)] = 1.0f;
            if ((reference ^ j) != 1 && qualifies(reference) && qualifies(j))
            {
                // Walks from the odd point of one start pair to the even point of the other. For
                // reference 0 and j = 5 that is 1 to 4, which from 0-1 2-3 4-5 makes 1-4 and 0-5.
                // Points of the same start pair are left out above.
                if (Count(PointMatcher::ConnectPoints(pairs, n, reference | 1, j & ~1)))
                    return true;
                // The chain goes on from the point just joined, so a third point of the move is
                // linked to the second and not to the first.
                reference = j;
            }
        }
        // There is one entry per move, holding the last point reached; the sheet of that move is
        // later joined to this point's pair.
        if (moves != nullptr)
            moveEntries.push_back(MoveEntry{move, reference, 0});
    }
    if (moves == nullptr)
        return false;

    const float diagonal = FaceDiagonal();
    const V3 boxMin(faceBox), boxMax(faceBox + 3);
    const V3 centre = 0.5f * (boxMin + boxMax);
    // The points share one coordinate along faceAxis, so any of them gives the plane of the face.
    const float plane = points[0].position[faceAxis];
    const std::int32_t moveCount = moves->GetLocal().GetMoveList().GetMoveCount();
    const auto geometryOf = [&](std::int32_t index, MoveGeometry& g) -> const qnvToolTrace*
    {
        qnvToolMove& move = moves->GetMoveCached(moves->GetLocal().ConvertToMoveIndex(index));
        const qnvToolTrace* trace = move.GetTrace();
        if (trace == nullptr)
            return nullptr;
        const qnvToolTrace::Frame s = trace->GetStartFrame(), e = trace->GetEndFrame();
        g.start = PositionOf(s);
        g.end = PositionOf(e);
        g.startAxis = ToolAxis(s);
        g.endAxis = ToolAxis(e);
        return trace;
    };
    // Whether the wire from p along its axis, reach long, crosses the face inside its rectangle.
    const auto endInFace = [&](const V3& p, const V3& axis, float reach)
    {
        const V3 far = p + reach * axis;
        // Signed distances of both wire ends from the face. With -1 and 3 the crossing lies at -1
        // / (-1 - 3) = 0.25 of the wire. Equal distances are refused, which also keeps the divisor
        // from being zero.
        const float a = p[faceAxis] - plane, b = far[faceAxis] - plane;
        if ((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f) || a == b)
            return false;
        const V3 at = p + (a / (a - b)) * (far - p);
        return boxMin[u] <= at[u] && at[u] <= boxMax[u] && boxMin[v] <= at[v] && at[v] <= boxMax[v];
    };

    // continueAt may append entries during the loop, so the size is read anew on each round and
    // moves reached only by continuation get their turn. A move is appended only if it has no
    // entry yet, which bounds the loop.
    for (std::size_t k = 0; k < moveEntries.size(); ++k)
    {
        // A copy, because an append may move the vector's storage while this entry is still in
        // use.
        const MoveEntry entry = moveEntries[k];
        qnvToolMove& move = moves->GetMoveCached(moves->GetLocal().ConvertToMoveIndex(entry.move));
        MoveGeometry g;
        const qnvToolTrace* trace = geometryOf(entry.move, g);
        if (trace == nullptr)
            continue;
        Wire wire;
        if (!WireOf(moves->GetSimulationList().tools.GetToolEntryOfMove(move.GetParameters()).GetTool(), wire))
            continue;
        float reach = wire.reach;
        // For an infinite wire the length is measured to a plane through the face centre that
        // faces the axes, square to the direction of travel. A larger ray length of 10 and a face
        // diagonal of 1 give 2 * (10 + 1) = 22. A move without travel uses the direction from the
        // centre to its start instead.
        if (reach <= kTiny)
        {
            const V3 along = Length(g.end - g.start) < kTiny ? UnitOr(g.start - centre, V3(0.0f, 0.0f, 1.0f))
                                                             : UnitOr(g.end - g.start, V3(0.0f, 0.0f, 1.0f));
            const V3 axes = g.startAxis + g.endAxis;
            const V3 m = UnitOr(axes - MovesDot(axes, along) * along, V3(0.0f, 0.0f, 1.0f));
            const float t = std::max(RayToPlane(g.start, g.startAxis, centre, m), RayToPlane(g.end, g.endAxis, centre, m));
            reach = 2.0f * (t + diagonal);
        }

        float s[3], e[3], sa[3], ea[3];
        Store(s, g.start);
        Store(e, g.end);
        Store(sa, g.startAxis);
        Store(ea, g.endAxis);
        // Traces of any other type cross nothing here, but the continuation below is still tried
        // for them.
        const int kind = ToolTraceUtil::GetToolTraceType(*trace);
        if (kind == ToolTraceUtil::kGeneralLinearToolTrace || kind == ToolTraceUtil::kRevolvedLinearToolTrace)
        {
            if (MatchLinearMove(entry.point, entry.move, s, e, sa, ea, reach, wire.radius))
                return true;
        }
        else if (kind == ToolTraceUtil::kTwoPointHelixToolTrace || kind == ToolTraceUtil::kSweepHelixToolTrace)
        {
            // The helical band is built from a single tool direction, so a helix that tilts the
            // tool is passed over.
            if (MovesDot(g.startAxis, g.endAxis) >= kSameAxis)
            {
                const auto& helix = static_cast<const qnvHelixToolTrace&>(*trace);
                const V3 axis(helix.GetNormal().x, helix.GetNormal().y, helix.GetNormal().z);
                if (Length(axis) == 0.0f)
                    throw qncadcamException(cadcam::kCantNormalizeNullVector);
                float helixAxis[3], helixCentre[3];
                Store(helixAxis, (1.0f / Length(axis)) * axis);
                Store(helixCentre, V3(helix.GetCenter().x, helix.GetCenter().y, helix.GetCenter().z));
                // The sweep angle comes in degrees. Zero makes MatchHelixMove derive the angle
                // from the two end points.
                const float angle = kind == ToolTraceUtil::kSweepHelixToolTrace
                                        ? static_cast<const qnvSweepHelixToolTrace&>(*trace).GetSweepAngle() *
                                              kPi / 180.0f
                                        : 0.0f;
                if (MatchHelixMove(entry.point, entry.move, s, e, ea, helixCentre, helixAxis, angle, reach,
                                   wire.radius))
                    return true;
            }
        }

        // Carry the join on to the move that continues this one where the
        // wire's end lies inside the face.
        const float tolerance = std::min(0.1f * wire.radius, 0.01f * diagonal);
        // Links this entry to the move that meets it at the given end, and returns true only when
        // that completes the matching. Finding no such move and finding one that needs no join
        // both give false.
        const auto continueAt = [&](bool atStart) -> bool
        {
            const V3& here = atStart ? g.start : g.end;
            const V3& axis = atStart ? g.startAxis : g.endAxis;
            if (!endInFace(here, axis, reach))
                return false;
            const auto meets = [&](std::int32_t other)
            {
                MoveGeometry o;
                if (geometryOf(other, o) == nullptr)
                    return false;
                // Going back, this start has to meet the other move's end; going forward, this end
                // has to meet the other's start.
                const V3& there = atStart ? o.end : o.start;
                const V3& otherAxis = atStart ? o.endAxis : o.startAxis;
                float a[3], b[3];
                Store(a, here);
                Store(b, there);
                return IsPointWithinTolerance(a, b, tolerance) && MovesDot(axis, otherAxis) >= kSameAxis;
            };
            std::size_t found = moveEntries.size();
            const std::int32_t neighbour = atStart ? entry.move - 1 : entry.move + 1;
            // The move next in the list is tried first, even if it cut none of the points. When it
            // does not fit, the entries are searched for another move that meets here.
            if (neighbour >= 0 && neighbour < moveCount && meets(neighbour))
            {
                found = std::find_if(moveEntries.begin(), moveEntries.end(),
                                     [neighbour](const MoveEntry& m) { return m.move == neighbour; }) -
                        moveEntries.begin();
                // The new entry inherits this entry's point, so the crossings of a move that left
                // no point of its own are joined to the same pair.
                if (found == moveEntries.size())
                    moveEntries.push_back(MoveEntry{neighbour, entry.point, 0});
            }
            else
            {
                for (std::size_t m = 0; m < moveEntries.size() && found == moveEntries.size(); ++m)
                {
                    if (m != k && meets(moveEntries[m].move))
                        found = m;
                }
            }
            if (found == moveEntries.size())
                return false;
            const std::int32_t that = moveEntries[found].point;
            // Marks the shared end as done from the other side, so that the other entry does not
            // follow the same link back.
            moveEntries[found].flags |= atStart ? MoveEntry::kEndSideDone : MoveEntry::kStartSideDone;
            // If this move cut the other entry's start pair itself, its points were already
            // compared in the first pass, so nothing is joined.
            if (!IsCutBy(that, entry.move))
                return Count(PointMatcher::ConnectPoints(pairs, n, that | 1, entry.point & ~1));
            return false;
        };
        if ((moveEntries[k].flags & MoveEntry::kStartSideDone) == 0 && continueAt(true))
            return true;
        if ((moveEntries[k].flags & MoveEntry::kEndSideDone) == 0 && continueAt(false))
            return true;
    }
    return false;
}

namespace
{
// Where the line p + t d meets the triangle (a, b, c); false when it does not.
bool LineMeetsTriangle(const V3& p, const V3& d, const V3& a, const V3& b, const V3& c, V3& at)
{
    // Solves for the barycentric weights bu and bv and the line parameter. Hits on an edge count,
    // and so do hits behind p, since d stands for a whole line. A tiny determinant means a line
    // parallel to the triangle or a triangle without area.
    const V3 e1 = b - a, e2 = c - a;
    const V3 h = Cross(d, e2);
    const float det = MovesDot(e1, h);
    if (std::fabs(det) <= 1e-12f)
        return false;
    const float inv = 1.0f / det;
    const V3 s = p - a;
    const float bu = inv * MovesDot(s, h);
    if (bu < 0.0f || bu > 1.0f)
        return false;
    const V3 q = Cross(s, e1);
    const float bv = inv * MovesDot(d, q);
    if (bv < 0.0f || bu + bv > 1.0f)
        return false;
    at = p + (inv * MovesDot(e2, q)) * d;
    return true;
}
} // namespace

// Builds the sheet swept by the wire, cuts it with the face plane to get a straight trace, and
// joins the pairs which that trace crosses to the entry pair. Returns true only when Count reports
// the matching complete; a sheet that misses the face gives false.
bool NailLinks::MatchLinearMove(std::int32_t entryPoint, std::int32_t move, const float start[3], const float end[3],
                                const float startAxis[3], const float endAxis[3], float reach, float radius)
{
    const std::int32_t n = pointCount;
    const int u = (faceAxis + 1) % 3, v = (faceAxis + 2) % 3;
    const float diagonal = FaceDiagonal();
    const float tolerance = std::min(0.1f * radius, 0.01f * diagonal);
    const float same = std::max(1e-4f * radius, kTiny);
    const V3 s(start), e(end), sa(startAxis), ea(endAxis);
    const V3 farStart = s + reach * sa, farEnd = e + reach * ea;
    float fs[3], fe[3];
    Store(fs, farStart);
    Store(fe, farEnd);
    const V3 zero(0.0f, 0.0f, 0.0f);
    // The sheet is lengthened by the radius along the travel. Both wire ends are treated apart,
    // since a tilting wire may stand still at one end and move at the other; the end that stands
    // still gets no extension.
    const V3 s1 = IsPointWithinTolerance(start, end, same) ? zero : radius * UnitOr(e - s, zero);
    const V3 s2 = IsPointWithinTolerance(fs, fe, same) ? zero : radius * UnitOr(farEnd - farStart, zero);
    const float lift = 0.01f * reach;
    // Corners in ring order: near start, near end, far end, far start. A move from (0, 0, 0) to
    // (10, 0, 0) with axes +z, reach 100 and radius 0.1 has its corners at x = -0.1 and 10.1 and z
    // = -1 and 101.
    const V3 quad[4] = {s - s1 - lift * sa, e + s1 - lift * ea, farEnd + s2 + lift * ea, farStart - s2 + lift * sa};

    const float plane = points[0].position[faceAxis];
    qnvPointMatchingStrip strip;
    strip.moveIndex = move;
    for (int i = 0; i < 4; ++i)
        Store(strip.points[i], quad[i]);
    // Its destructor stores the strip on every way out, so sheets that miss the face are recorded
    // too. It refers to strip, which therefore has to be declared before it.
    struct RecordStrip
    {
        qnvPointMatchingRecord* record;
        const qnvPointMatchingStrip& strip;
        ~RecordStrip()
        {
            if (record != nullptr)
                record->strips.push_back(strip);
        }
    } recordStrip{recording, strip};

    // The quadrilateral's edges D-A, A-B, B-C, C-D across the face plane.
    MoveP2 crossings[2];
    int found = 0;
    for (int i = 0; i < 4 && found < 2; ++i)
    {
        const V3& p = quad[(i + 3) % 4];
        const V3& q = quad[i];
        const float a = p[faceAxis] - plane, b = q[faceAxis] - plane;
        // Edges that run nearly level with the face are skipped, which keeps the divisor away from
        // zero. For the sheet above and a face at z = 50 the side edges give the two crossings, at
        // x = -0.1 and x = 10.1.
        if (((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f)) && std::fabs(a - b) > kTiny)
        {
            const V3 at = p + (a / (a - b)) * (q - p);
            crossings[found++] = MoveP2{at[u], at[v]};
        }
    }
    if (found < 2)
        return false;

    const float uMin = faceBox[u], uMax = faceBox[3 + u], vMin = faceBox[v], vMax = faceBox[3 + v];
    const auto outsideGrown = [&](const MoveP2& p)
    {
        return p.x < uMin - tolerance || p.x > uMax + tolerance || p.y < vMin - tolerance ||
               p.y > vMax + tolerance;
    };
    float sd[3], ed[3];
    Store(sd, s);
    Store(ed, e);
    if (!IsPointWithinTolerance(sd, ed, kTiny) && MovesDot(sa, ea) < kSameAxis &&
        (outsideGrown(crossings[0]) || outsideGrown(crossings[1])))
    {
        const V3 normal = Cross(quad[1] - quad[0], quad[2] - quad[0]);
        const float flatness = std::max(kTiny, std::min(tolerance, 0.1f * radius));
        // Tells whether the fourth corner lies off the plane of the other three. Multiplying the
        // limit by the normal's length avoids a division that a degenerate sheet would turn into
        // one by zero.
        if (std::fabs(MovesDot(normal, quad[3] - quad[0])) > flatness * Length(normal))
        {
            // A twisted sheet: end the trace where the sheet crosses the
            // face rectangle's edge lines instead.
            MoveP2 collected[16];
            // Four edge lines against two triangles give at most eight points, so the array cannot
            // overflow.
            int count = 0;
            for (int side = 0; side < 4; ++side)
            {
                float origin[3], direction[3] = {0.0f, 0.0f, 0.0f};
                origin[faceAxis] = plane;
                if (side < 2)
                {
                    origin[u] = side == 0 ? uMin : uMax;
                    origin[v] = vMin;
                    direction[v] = 1.0f;
                }
                else
                {
                    origin[u] = uMin;
                    origin[v] = side == 2 ? vMin : vMax;
                    direction[u] = 1.0f;
                }
                V3 at;
                if (LineMeetsTriangle(V3(origin), V3(direction), quad[0], quad[1], quad[2], at))
                    collected[count++] = MoveP2{at[u], at[v]};
                if (LineMeetsTriangle(V3(origin), V3(direction), quad[0], quad[2], quad[3], at))
                    collected[count++] = MoveP2{at[u], at[v]};
            }
            if (count == 0)
                return false;
            // Points from the first crossing to the second, so the lowest projection can replace
            // crossings[0] and the highest crossings[1]. The projections are only compared with
            // each other, so dir need not have unit length there.
            const MoveP2 dir{crossings[1].x - crossings[0].x, crossings[1].y - crossings[0].y};
            const float dirLength = std::sqrt(dir.x * dir.x + dir.y * dir.y);
            const MoveP2 unit = dirLength > 0.0f ? MoveP2{dir.x / dirLength, dir.y / dirLength} : MoveP2{0.0f, 0.0f};
            int lowest = 0, highest = 0;
            for (int i = 1; i < count; ++i)
            {
                const float pi = collected[i].x * dir.x + collected[i].y * dir.y;
                if (pi < collected[lowest].x * dir.x + collected[lowest].y * dir.y)
                    lowest = i;
                if (pi > collected[highest].x * dir.x + collected[highest].y * dir.y)
                    highest = i;
            }
            if (outsideGrown(crossings[0]))
                crossings[0] = MoveP2{collected[lowest].x - tolerance * unit.x, collected[lowest].y - tolerance * unit.y};
            if (outsideGrown(crossings[1]))
                crossings[1] =
                    MoveP2{collected[highest].x + tolerance * unit.x, collected[highest].y + tolerance * unit.y};
        }
    }
    for (int i = 0; i < 2; ++i)
    {
        strip.points[4 + i][faceAxis] = plane;
        strip.points[4 + i][u] = crossings[i].x;
        strip.points[4 + i][v] = crossings[i].y;
    }

    const MoveP2 mid{0.5f * (crossings[0].x + crossings[1].x), 0.5f * (crossings[0].y + crossings[1].y)};
    const MoveP2 span{crossings[1].x - crossings[0].x, crossings[1].y - crossings[0].y};
    const float half = 0.5f * std::sqrt(span.x * span.x + span.y * span.y);
    // A trace without length has no direction, and the division below would fail.
    if (half <= kTiny)
        return false;
    const MoveP2 d{span.x / (2.0f * half), span.y / (2.0f * half)};
    // Signed distance from the trace's line; opposite signs mean that the pair straddles it.
    const auto side = [&](std::int32_t i)
    { return d.x * (points[i].position[v] - mid.y) - d.y * (points[i].position[u] - mid.x); };
    // Whether the point, projected on the line, falls within the trace. With the middle at 5 and
    // half at 5.1, a point at 9 does.
    const auto near = [&](std::int32_t i)
    { return std::fabs(d.x * (points[i].position[u] - mid.x) + d.y * (points[i].position[v] - mid.y)) <= half; };
    const std::int32_t pairCount = n / 2, entryPair = entryPoint / 2;
    int crossed = 0;
    // Starts at the entry pair, wraps around, and stops after two crossed pairs, as a straight
    // trace enters and leaves once. The entry pair itself counts towards the two if the trace
    // crosses it.
    for (std::int32_t k = 0; k < pairCount && crossed < 2; ++k)
    {
        const std::int32_t pair = (entryPair + k) % pairCount;
        const std::int32_t a = 2 * pair, b = a + 1;
        // A point exactly on the line makes the product zero and counts as crossed. One end beside
        // the trace is enough.
        if (side(a) * side(b) > 0.0f || (!near(a) && !near(b)))
            continue;
        ++crossed;
        if (pair != entryPair && !IsCutBy(a, move) &&
            Count(PointMatcher::ConnectPoints(pairs, n, a | 1, entryPoint & ~1)))
            return true;
    }
    return false;
}

// Treats the swept sheet as a band around the helix axis and joins the pairs that pass through it
// to the entry pair. Unlike MatchLinearMove it tests all pairs from 0 on and sets no limit on how
// many are joined, since a curved trace may cross more than two.
bool NailLinks::MatchHelixMove(std::int32_t entryPoint, std::int32_t move, const float start[3], const float end[3],
                               const float endToolAxis[3], const float centre[3], const float helixAxis[3],
                               float angleTerm, float reach, float radius)
{
    const std::int32_t n = pointCount;
    const V3 a(helixAxis), tool(endToolAxis), c(centre), s(start), e(end);
    // A wire at right angles to the helix axis sweeps a flat ring and no band around the axis.
    if (std::fabs(MovesDot(a, tool)) <= kTiny)
        return false;
    const auto radial = [&](const V3& p)
    {
        const V3 q = p - c;
        return q - MovesDot(q, a) * a;
    };
    const V3 rs = radial(s), re = radial(e);
    const float r0 = Length(rs), r1 = Length(re);
    // With both ends on the axis there is no direction to measure angles from.
    if (r0 < kTiny && r1 < kTiny)
        return false;
    float phi = angleTerm;
    if (phi == 0.0f)
    {
        // The cosine is bounded because rounding can push it past 1, where acos gives NaN. It
        // yields at most half a turn, and the cross product tells the longer way round: from (1,
        // 0) to (0, -1) about +z the angle is 270 degrees and not 90.
        const float cosine = r0 > 0.0f && r1 > 0.0f ? MovesDot(rs, re) / (r0 * r1) : 1.0f;
        phi = cosine >= 1.0f ? 0.0f : cosine <= -1.0f ? kPi : std::acos(cosine);
        if (MovesDot(Cross(rs, re), a) < 0.0f)
            phi = kTwoPi - phi;
    }
    // Full turns and more are refused, as a point's angle could then no longer be turned into one
    // place on the sweep. The negated test also catches NaN.
    if (std::fabs(phi) <= kTiny || !(std::fabs(phi) < kTwoPi))
        return false;
    const float axial = reach * MovesDot(a, tool);
    const float rise = MovesDot(e - s, a);
    // The wire may point either way along the axis. An axial length of -20 and a rise of 5 give a
    // start range of -20 to 0 and a whole band of -20 to 5.
    const float lowStart = std::min(0.0f, axial), highStart = std::max(0.0f, axial);
    const float bandLow = lowStart + std::min(0.0f, rise), bandHigh = highStart + std::max(0.0f, rise);
    const V3 x0 = r0 >= kTiny ? (1.0f / r0) * rs : (1.0f / r1) * re;
    const V3 y0 = Cross(a, x0);
    const float sweep = std::fabs(phi);
    // The fraction of the swept angle at which the point stands.
    const auto fraction = [&](const V3& p)
    {
        // The angle is counted in the direction of the sweep from 0 up to a full turn. With a
        // sweep of 90 degrees a point at 45 degrees gives 0.5 and one at 180 degrees gives 2,
        // which lies past the end.
        const V3 q = radial(p);
        float angle = std::atan2(MovesDot(q, y0), MovesDot(q, x0));
        if (phi < 0.0f)
            angle = -angle;
        if (angle < 0.0f)
            angle += kTwoPi;
        return angle / sweep;
    };
    // The radius changes evenly from start to end, so a spiral is covered as well.
    const auto bandRadius = [&](float f) { return r0 + (r1 - r0) * f; };

    const std::int32_t entryPair = entryPoint / 2;
    for (std::int32_t pair = 0; pair < n / 2; ++pair)
    {
        const V3 pa(points[2 * pair].position), pb(points[2 * pair + 1].position);
        const float za = MovesDot(pa - s, a), zb = MovesDot(pb - s, a);
        if (std::max(za, zb) < bandLow || std::min(za, zb) > bandHigh)
            continue;
        const float fa = fraction(pa), fb = fraction(pb);
        if (fa > 1.0f && fb > 1.0f)
            continue;
        // One point closer to the axis than the band and the other farther away means that the
        // pair passes through it.
        const bool insideA = Length(radial(pa)) < bandRadius(fa), insideB = Length(radial(pb)) < bandRadius(fb);
        if (insideA == insideB)
            continue;
        // The band rises with the angle, so each point is compared with the height range at its
        // own fraction. The pair is dropped only if both points lie below or both above.
        if ((za < lowStart + rise * fa && zb < lowStart + rise * fb) ||
            (za > highStart + rise * fa && zb > highStart + rise * fb))
            continue;
        if (pair != entryPair && !IsCutBy(2 * pair, move) &&
            Count(PointMatcher::ConnectPoints(pairs, n, (2 * pair) | 1, entryPoint & ~1)))
            return true;
    }

    // Only fills the debug record: the band is split into flat strips. It is reached with all
    // pairs tested because Count cannot report completion while recording.
    if (recording != nullptr)
    {
        const float big = std::max(r0, r1);
        const float deviation = 0.9f * radius;
        int segments = 1;
        if (deviation > kTiny)
            segments = qnvCircle2::GetSegmentCount(big, deviation, kTiny, std::numeric_limits<float>::max());
        // The segment count is scaled by the share of a full turn: 16 segments and a sweep of 90
        // degrees give 4 steps. At least one strip is made.
        const int steps = std::max(1, static_cast<int>(std::ceil(static_cast<float>(segments) * sweep / kTwoPi)));
        // The heights are measured from the start point but the strips are built from the centre,
        // and this is the distance between the two along the axis.
        const float base = MovesDot(s - c, a);
        const auto at = [&](float f, float height)
        {
            const float angle = f * phi;
            return c + (base + height) * a + bandRadius(f) * (std::cos(angle) * x0 + std::sin(angle) * y0);
        };
        for (int j = 0; j < steps; ++j)
        {
            const float f0 = float(j) / float(steps), f1 = float(j + 1) / float(steps);
            qnvPointMatchingStrip strip;
            strip.moveIndex = move;
            Store(strip.points[0], at(f0, lowStart + rise * f0));
            Store(strip.points[1], at(f1, lowStart + rise * f1));
            Store(strip.points[2], at(f1, highStart + rise * f1));
            Store(strip.points[3], at(f0, highStart + rise * f0));
            // The last two points follow the tool position itself, at wire height zero, between
            // the lower and upper edges of the strip.
            Store(strip.points[4], at(f0, rise * f0));
            Store(strip.points[5], at(f1, rise * f1));
            recording->strips.push_back(strip);
        }
    }
    return false;
}
} // namespace qnvNailNeighbours
} // namespace Ardeval

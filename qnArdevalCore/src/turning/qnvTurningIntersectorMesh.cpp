// The mesh road: per step, the sub-volumes culled by their swept bounding
// spheres, their swept box triangles and the union of their triangle
// profiles; then every remaining triangle's prism, culled by the material
// extents (or the group tables), out of both 1-D fields.
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatebleTurningField.h>

#include <cadcam/qnWildMagicAdapters.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = qnvTurningIntersector::Point;
using Box2 = qnvTurningIntersector::Box2;
using Quaternion = MATH::Quaternion<float>;
using P2 = cadcam::qnTPoint2d<float>;

// Stands for "no limit" in the material extents. It lies just below the largest float, so the
// culling comparisons against it fail for ordinary coordinates.
constexpr float kUnbounded = 3e38f;

// The axial nails are indexed by radius and run along x, so their queries take the (x, radius) box
// with its two coordinates exchanged.
Box2 Transposed(const Box2& box)
{
    Box2 t;
    t.min.Set(box.min.y, box.min.x);
    t.max.Set(box.max.y, box.max.x);
    return t;
}

// Maps a 3-D point to its x and its distance from the x axis: (2, 3, 4) becomes (2, 5).
void AddCandidate(Box2& box, const Point& p)
{
    box.AddPoint(P2(p.x, std::sqrt(p.y * p.y + p.z * p.z)));
}

// The closest approach of the segment a -> b to the axis when it lies strictly inside.
void AddClosestApproach(Box2& box, const Point& a, const Point& b)
{
    const float uy = a.y, uz = a.z, wy = b.y - a.y, wz = b.z - a.z;
    const float uw = uy * wy + uz * wz;
    const float ew = (uy + wy) * wy + (uz + wz) * wz;
    // The foot lies inside when the radius falls at a and rises at b. As ew - uw is the squared yz
    // length, the test also keeps the divisor below from being zero. From (0, -1, 1) to (4, 3, 1):
    // uw = -4, ew = 12, t = 0.25, which adds (1, 1).
    if (!(uw < -1e-6f && ew > 1e-6f))
        return;
    const float t = -uw / (wy * wy + wz * wz);
    const float y = uy + t * wy, z = uz + t * wz;
    box.AddPoint(P2(a.x + t * (b.x - a.x), std::sqrt(y * y + z * z)));
}

// Expects a sorted list without overlaps. Intervals that end at or before v go as a whole and the
// one across v is trimmed, so {[0, 2], [3, 6]} clipped below 4 leaves {[4, 6]}.
void ClipIntervalListBelow(qnvIntervalList& list, float v)
{
    std::size_t drop = 0;
    while (drop < list.size() && list[drop].second <= v)
        ++drop;
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(drop));
    if (!list.empty() && list.front().first < v)
        list.front().first = v;
}

// Works from the back, since only the last intervals can reach above v. An interval that starts
// exactly at v is dropped, so no zero-length piece stays behind there.
void ClipIntervalListAbove(qnvIntervalList& list, float v)
{
    std::size_t keep = list.size();
    while (keep > 0 && list[keep - 1].first >= v)
        --keep;
    list.resize(keep);
    if (!list.empty() && list.back().second > v)
        list.back().second = v;
}

void ClipIntervalList(qnvIntervalList& list, float lo, float hi)
{
    ClipIntervalListBelow(list, lo);
    ClipIntervalListAbove(list, hi);
}

// Reads the material's limits from the free ranges that touch the ends of lo..hi. A free range
// that reaches hi puts the top of the material at its start; one that begins at lo puts the bottom
// at its end. Without such a range that side stays unbounded and culls nothing.
void Bounds(const qnvIntervalList& list, float lo, float hi, float& top, float& bottom)
{
    // For {[0, 2], [7, 10]} over 0..10 the top is 7 and the bottom 2. A single range over all of
    // it gives top 0 and bottom 10, so that everything in the box is culled.
    top = !list.empty() && hi <= list.back().second ? list.back().first : kUnbounded;
    bottom = !list.empty() && lo >= list.front().first ? list.front().second : -kUnbounded;
}

qnvTurningTriangle Triangle(const Point& a, const Point& b, const Point& c)
{
    qnvTurningTriangle t;
    t.p[0] = a;
    t.p[1] = b;
    t.p[2] = c;
    return t;
}

// Positive when b lies counter-clockwise from a.
float MeshCross2(float ay, float az, float by, float bz)
{
    return ay * bz - az * by;
}

// Grows only, so marks set by earlier prisms stay. A negative count is taken as zero and leaves
// the list alone.
void GrowChangedNails(std::vector<bool>& bits, std::int32_t count)
{
    if (bits.size() < static_cast<std::size_t>(std::max(count, 0)))
        bits.resize(static_cast<std::size_t>(count), false);
}

// The triangles are drawn in coordinates whose x axis is the turning axis, so the group needs the
// transform out of that system.
void SetDebugFrame(int turningAxis)
{
    GetDebugDrawGroup(L"TurningMeshes", 0)
        .SetFrame(qnvTurningTransformations::Transform_From_TurningAxisIsX_System(MATH::Frame<float>(), turningAxis));
}
} // namespace

// ---------------------------------------------------------------- profiles

void qnvTurningIntersector::TriangleProfile::Build(const qnvTurningTriangle& triangle, const Frame& S, const Frame& E,
                                                   float tolerance)
{
    for (int k = 0; k < 3; ++k)
    {
        // Both ends use the rotation of S, so the step is a pure translation and the edges between
        // the two triangles are parallel. The rotation of E is not read, so S and E must share one
        // orientation for the end triangle to be exact.
        localTriangle.p[k] = Quaternion::Rotate(S.orientation, triangle.p[k]);
        startTriangle.p[k] = localTriangle.p[k] + S.position;
        endTriangle.p[k] = localTriangle.p[k] + E.position;
    }
    sweptBox = GetSweptTriangleBox(startTriangle, E.position - S.position, tolerance);
}

void qnvTurningIntersector::TriangleProfileSet::BuildForTriangles(const std::vector<qnvTurningTriangle>& triangles,
                                                                  const Frame& S, const Frame& E)
{
    profiles.resize(triangles.size());
    // The union is restarted for each step; otherwise it would still hold the previous position of
    // the tool.
    profilesBox = Box2();
    for (std::size_t k = 0; k < triangles.size(); ++k)
    {
        profiles[k].Build(triangles[k], S, E, tolerance);
        profilesBox.Merge(profiles[k].sweptBox);
    }
    profileFrame = E;
}

void qnvTurningIntersector::TriangleProfileSet::BuildForMeshTriangles(
    const std::vector<std::uint64_t>& indices, const std::vector<qnvTurningTriangle>& meshTriangles,
    const std::vector<bool>& doneBits, const Frame& S, const Frame& E)
{
    // There is one slot per index, in the same order, also for triangles already done. A skipped
    // slot keeps what an earlier step left in it, so a user must test the same done bit before
    // reading the profile, as IntersectOctreeLeaf does.
    profiles.resize(indices.size());
    profilesBox = Box2();
    for (std::size_t k = 0; k < indices.size(); ++k)
    {
        const std::size_t t = static_cast<std::size_t>(indices[k]);
        // at() makes an index outside the mesh throw here, before the leaf's loop reads the same
        // bit unchecked.
        if (doneBits.at(t))
            continue;
        profiles[k].Build(meshTriangles.at(t), S, E, tolerance);
        profilesBox.Merge(profiles[k].sweptBox);
    }
    profileFrame = E;
}

// ---------------------------------------------------------------- swept boxes

qnvTurningTriangle qnvTurningIntersector::TransformTriangle(const qnvTurningTriangle& triangle, const Frame& frame)
{
    qnvTurningTriangle t;
    for (int k = 0; k < 3; ++k)
        t.p[k] = Quaternion::Rotate(frame.orientation, triangle.p[k]) + frame.position;
    return t;
}

Box2 qnvTurningIntersector::GetSweptTrianglesBox(const std::vector<qnvTurningTriangle>& triangles, const Frame& S,
                                                 const Frame& E) const
{
    Box2 box;
    // Each triangle is placed at S and swept by this one vector, which again allows no turn of the
    // tool within the step.
    const Point D = E.position - S.position;
    for (const qnvTurningTriangle& triangle : triangles)
        box.Merge(GetSweptTriangleBox(TransformTriangle(triangle, S), D, m_triangleTolerance));
    return box;
}

Box2 qnvTurningIntersector::GetSweptTriangleBox(const qnvTurningTriangle& T, const Point& D, float tolerance)
{
    // A convex body has its largest radius and its x limits at corners, so the six corners settle
    // those. Its smallest radius lies on an edge, or is zero where its yz shadow covers the axis.
    Box2 box;
    for (int i = 0; i < 3; ++i)
    {
        const int j = (i + 1) % 3;
        const Point ti = T.p[i], tj = T.p[j];
        const Point si = ti + D, sj = tj + D;
        AddCandidate(box, ti);
        AddCandidate(box, tj);
        AddCandidate(box, si);
        AddCandidate(box, sj);
        // Each pass takes one start edge, one connecting edge and one end edge, so three passes
        // try all nine edges of the prism once. The edge from tj to sj belongs to the next pass.
        AddClosestApproach(box, ti, tj);
        AddClosestApproach(box, ti, si);
        AddClosestApproach(box, si, sj);
    }
    // The edges alone would report a positive smallest radius for a prism around the axis, and the
    // material near the axis would be culled.
    if (SweptTriangleCoversAxis(T, D, tolerance))
        SetMinY(box, 0.0f);
    return box;
}

bool qnvTurningIntersector::SweptTriangleCoversAxis(const qnvTurningTriangle& T, const Point& D, float tolerance)
{
    // Sweeping the triangle's yz shadow by D over the origin is the same as moving the origin by
    // -D through a resting shadow, so one segment against one triangle gives the answer.
    P2 p0(T.p[0].y, T.p[0].z), p1(T.p[1].y, T.p[1].z), p2(T.p[2].y, T.p[2].z);
    // With a tolerance of zero, coincident corners would pass the length test below.
    const float tol = std::max(tolerance, 1e-12f);
    // A shadow with so short an edge is not given to the segment test; the caller's box then rests
    // on the corners and the edges' closest approaches.
    if ((p1 - p0).GetLength() < tol || (p2 - p1).GetLength() < tol || (p0 - p2).GetLength() < tol)
        return false;
    // The segment test takes counter-clockwise triangles only; the shadow of
    // either orientation covers the same points.
    if (MeshCross2(p1.x - p0.x, p1.y - p0.y, p2.x - p0.x, p2.y - p0.y) < 0.0f)
        std::swap(p1, p2);
    return cadcam::TestSegmentTriangle2d(p0, p1, p2, P2(0.0f, 0.0f), P2(-D.y, -D.z), tol);
}

Box2 qnvTurningIntersector::GetSweptSphereBox(const Point& centre, float radius, const Frame& S, const Frame& E)
{
    // The centre goes through both full frames, rotation included, and is followed along a
    // straight line between them.
    const Point P = S.position + Quaternion::Rotate(S.orientation, centre);
    const Point Q = E.position + Quaternion::Rotate(E.orientation, centre);
    Box2 box;
    AddCandidate(box, P);
    AddCandidate(box, Q);
    SetMaxX(box, box.max.x + radius);
    SetMaxY(box, box.max.y + radius);
    SetMinX(box, box.min.x - radius);
    // A radius cannot be negative, so a sphere that reaches over the axis starts at zero.
    SetMinY(box, std::max(box.min.y - radius, 0.0f));
    const float py = P.y, pz = P.z, wy = Q.y - P.y, wz = Q.z - P.z;
    const float pw = py * wy + pz * wz;
    const float ww = wy * wy + wz * wz;
    // True when the centre comes nearest to the axis between its ends, as -pw / ww is the
    // parameter of that point. With P = (-3, 4) in yz and a move of (6, 0), pw = -18 and ww = 36,
    // so the distance is sqrt(25 - 9) = 4. A sphere of radius 1 then reaches down to 3, where the
    // ends alone give 4.
    if (-pw > 0.0f && ww > -pw)
    {
        const float distance = std::sqrt(std::max(py * py + pz * pz - pw * pw / ww, 0.0f));
        box.min.y = std::min(box.min.y, std::max(distance - radius, 0.0f));
    }
    return box;
}

qnvMaterialExtents qnvTurningIntersector::GetMaterialExtents(const Box2& box, qnvIntervalList freeRadiiA,
                                                             qnvIntervalList uncoveredAxialA,
                                                             qnvIntervalList freeAxialB,
                                                             qnvIntervalList uncoveredRadiiB)
{
    // The lists come by value because they are clipped here. Afterwards a range touches the box's
    // edge only if free space reaches that edge, which is what Bounds looks for. Free radii {[0,
    // 5], [8, 20]} in a box of radius 3 to 10 become {[3, 5], [8, 10]} and leave material only
    // between 5 and 8.
    ClipIntervalList(freeRadiiA, box.min.y, box.max.y);
    ClipIntervalList(uncoveredRadiiB, box.min.y, box.max.y);
    ClipIntervalList(uncoveredAxialA, box.min.x, box.max.x);
    ClipIntervalList(freeAxialB, box.min.x, box.max.x);
    qnvMaterialExtents e;
    Bounds(freeRadiiA, box.min.y, box.max.y, e.radialTopA, e.radialBottomA);
    Bounds(uncoveredAxialA, box.min.x, box.max.x, e.axialEndA, e.axialStartA);
    Bounds(freeAxialB, box.min.x, box.max.x, e.axialTopB, e.axialBottomB);
    Bounds(uncoveredRadiiB, box.min.y, box.max.y, e.radialEndB, e.radialStartB);
    return e;
}

// ---------------------------------------------------------------- sub-volumes

bool qnvTurningIntersector::IsSubvolumeSweepFree(const ToolSubvolume& subvolume, const Frame& S, const Frame& E)
{
    // A sphere of half the diagonal holds the box in any orientation, so the cheapest test needs
    // just two transformed points.
    const Point c = (subvolume.box.min + subvolume.box.max) * 0.5f;
    const float R = 0.5f * subvolume.box.GetDiagonalLength();
    qnvUpdatebleTurningField& turningField = TurningField();
    // The first two tests ask the field as it stands and so avoid the cost of an update. Taking
    // their "free" as final holds as long as an update only removes material.
    qnvRotationalField& field = turningField.GetOrCreateField();
    if (IsBoxFree(GetSweptSphereBox(c, R, S, E), field))
        return true;
    const Box2 b2 = GetSweptTrianglesBox(subvolume.boxTriangles, S, E);
    if (IsBoxFree(b2, field))
        return true;
    // A field that is up to date would only repeat the answer just given. Otherwise the tighter
    // box is asked once more after the update.
    if (turningField.IsUpToDate(m_key.rotationalMode))
        return false;
    return IsBoxFree(b2, turningField.GetUpdatedField());
}

TurningCutResult qnvTurningIntersector::IntersectOctreeNode(OctreeNode& node, const Frame& S, const Frame& E, bool cut,
                                                            const MoveStampInfo& cuttingContext)
{
    // A free node ends the descent for its whole subtree, so the children's triangles must lie
    // within this node's box. A node without box triangles is not culled here.
    if (!node.data.boxTriangles.empty() && IsSubvolumeSweepFree(node.data, S, E))
        return TurningCutResult();
    // A node can hold triangles of its own beside its children, so these are handled first.
    TurningCutResult result = IntersectOctreeLeaf(node.data, S, E, cut, cuttingContext);
    for (std::size_t j = 0; j < 8; ++j)
    {
        if (OctreeNode* child = node.GetNextNode(j))
            result.Merge(IntersectOctreeNode(*child, S, E, cut, cuttingContext));
    }
    return result;
}

TurningCutResult qnvTurningIntersector::IntersectOctreeLeaf(ToolSubvolume& subvolume, const Frame& S, const Frame& E,
                                                            bool cut, const MoveStampInfo& cuttingContext)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (settings.m_DebugTurningMeshes.value)
        SetDebugFrame(m_key.rotationalMode);
    TurningCutResult result;
    if (subvolume.triangleIndices.empty())
        return result;
    TriangleProfileSet& set = subvolume.profileSet;
    set.BuildForMeshTriangles(subvolume.triangleIndices, m_meshTriangles, m_triangleDoneBits, S, E);
    // Every triangle was done in another leaf of this step.
    if (!set.profilesBox.IsInitialized())
        return result;
    // Fetched only now, so that a leaf with nothing left to do does not force an update.
    qnvRotationalField& field = TurningField().GetUpdatedField();
    if (IsBoxFree(set.profilesBox, field))
        return result;
    qnvMaterialExtents extents;
    // With nail groups the extents keep their defaults and are not read, since
    // SubtractTrianglePrism then asks the group tables for each prism.
    if (!m_key.useTurningNailGroups)
    {
        qnvIntervalList freeRadiiA, uncoveredAxialA, freeAxialB, uncoveredRadiiB;
        field.radialNails->GetFreeIntervals(set.profilesBox, freeRadiiA, uncoveredAxialA);
        field.axialNails->GetFreeIntervals(Transposed(set.profilesBox), freeAxialB, uncoveredRadiiB);
        extents = GetMaterialExtents(set.profilesBox, freeRadiiA, uncoveredAxialA, freeAxialB, uncoveredRadiiB);
    }
    // A negative offset counts as none. The value matters in a check only.
    const float offset = std::max(m_key.offset, 0.0f);
    const qnvCollisionQuery query;
    for (std::size_t k = 0; k < set.profiles.size(); ++k)
    {
        const std::size_t t = static_cast<std::size_t>(subvolume.triangleIndices[k]);
        // Must match the test in BuildForMeshTriangles, or a profile left from an earlier step
        // would be used.
        if (m_triangleDoneBits[t])
            continue;
        const TriangleProfile& profile = set.profiles[k];
        const bool r = SubtractTrianglePrism(field, profile, !cut, offset, extents, cuttingContext, query);
        // Marked whether or not it hit, so that another leaf listing the same triangle passes over
        // it. Without groups this loop leaves the bits alone.
        if (m_key.useTurningNailGroups)
            m_triangleDoneBits[t] = true;
        if (!r)
            continue;
        result.changed = true;
        // One hit settles a check, and the result's box stays empty. A cut goes on and gathers the
        // swept boxes of the prisms that changed something.
        if (!cut)
            break;
        result.box.Merge(profile.sweptBox);
    }
    return result;
}

TurningCutResult qnvTurningIntersector::IntersectGridSubvolume(ToolSubvolume& subvolume, const Frame& S,
                                                               const Frame& E, bool cut,
                                                               const MoveStampInfo& cuttingContext)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (settings.m_DebugTurningMeshes.value)
        SetDebugFrame(m_key.rotationalMode);
    TurningCutResult result;
    if (subvolume.triangles.empty())
        return result;
    if (!m_boxTriangles.empty() && !subvolume.boxTriangles.empty() && IsSubvolumeSweepFree(subvolume, S, E))
        return result;
    TriangleProfileSet& set = subvolume.profileSet;
    set.BuildForTriangles(subvolume.triangles, S, E);
    qnvRotationalField& field = TurningField().GetUpdatedField();
    qnvIntervalList freeRadiiA, uncoveredAxialA, freeAxialB, uncoveredRadiiB;
    const Box2& box = set.profilesBox;
    field.radialNails->GetFreeIntervals(box, freeRadiiA, uncoveredAxialA);
    field.axialNails->GetFreeIntervals(Transposed(box), freeAxialB, uncoveredRadiiB);
    // A field has no contact if the whole radius range is free or no nail covers the whole axial
    // range. Both fields must say so before the sub-volume is passed over, because each one is cut
    // separately.
    const bool radialFree =
        ContainsRange(freeRadiiA, box.min.y, box.max.y) || ContainsRange(uncoveredAxialA, box.min.x, box.max.x);
    if (radialFree &&
        (ContainsRange(freeAxialB, box.min.x, box.max.x) || ContainsRange(uncoveredRadiiB, box.min.y, box.max.y)))
        return result;
    const qnvMaterialExtents extents =
        GetMaterialExtents(box, freeRadiiA, uncoveredAxialA, freeAxialB, uncoveredRadiiB);
    const float offset = std::max(m_key.offset, 0.0f);
    const qnvCollisionQuery query;
    for (const TriangleProfile& profile : set.profiles)
    {
        if (!SubtractTrianglePrism(field, profile, !cut, offset, extents, cuttingContext, query))
            continue;
        result.changed = true;
        if (!cut)
            break;
        result.box.Merge(profile.sweptBox);
    }
    return result;
}

// ---------------------------------------------------------------- one prism

bool qnvTurningIntersector::SubtractTrianglePrism(qnvRotationalField& field, const TriangleProfile& profile,
                                                  bool checkOnly, float widening, const qnvMaterialExtents& extents,
                                                  const MoveStampInfo& stampRecord, const qnvCollisionQuery& query)
{
    const Point* r = profile.startTriangle.p;
    const Point* s = profile.endTriangle.p;

    // The bounding rectangle of the six corners in yz. It can hold the axis although the prism
    // does not; this costs some culling and the piercing test, which then decides.
    float minY = 3e38f, minZ = 3e38f, maxY = -3e38f, maxZ = -3e38f;
    for (int k = 0; k < 3; ++k)
        for (const Point* p : {&r[k], &s[k]})
        {
            minY = std::min(minY, p->y);
            maxY = std::max(maxY, p->y);
            minZ = std::min(minZ, p->z);
            maxZ = std::max(maxZ, p->z);
        }
    const bool containsAxis = !(minY > 0.0f || minZ > 0.0f || maxY < 0.0f || maxZ < 0.0f);

    Box2 box = profile.sweptBox;
    if (containsAxis)
    {
        // A prism around the axis reaches down to radius zero, and the culling below must see
        // that.
        box.min.y = std::min(box.min.y, 0.0f);
        box.max.y = std::max(box.max.y, 0.0f);
        box.min.x = std::min(box.min.x, box.max.x);
    }

    qnvTDexelField1d& radialNails = *field.radialNails;
    qnvTDexelField1d& axialNails = *field.axialNails;
    bool skipA, skipB;
    // A is the field of radial nails and B that of axial nails; either can be skipped without the
    // other.
    if (m_key.useTurningNailGroups)
    {
        skipA = radialNails.groupTable->IsBoxFree(box);
        skipB = axialNails.groupTable->IsBoxFree(Transposed(box));
    }
    else
    {
        // Contact at a limit counts as outside: with a radial top of 8, a prism that starts at
        // radius 8 is skipped.
        skipA = box.min.y >= extents.radialTopA || box.max.y <= extents.radialBottomA ||
                box.min.x >= extents.axialEndA || box.max.x <= extents.axialStartA;
        skipB = box.min.x >= extents.axialTopB || box.max.x <= extents.axialBottomB ||
                box.min.y >= extents.radialEndB || box.max.y <= extents.radialStartB;
    }
    if (skipA && skipB)
        return false;

    qnvUpdatebleTurningField& turningField = TurningField();
    qnvTriangleCutContext contextA;
    contextA.checkOnly = checkOnly;
    contextA.stampTemplate = MakeTurningStampTemplate(stampRecord);
    contextA.cutState = &m_cutState;
    contextA.changedNails = &turningField.GetChangedOrthoNails();
    // Only a check is widened by the offset; a cut takes the bare shape.
    contextA.widening = checkOnly ? widening : 0.0f;
    contextA.tolerance = m_triangleTolerance;
    contextA.query = &query;
    // Copied after the shared entries are filled in, as the two fields differ only in their list
    // of changed nails.
    qnvTriangleCutContext contextB = contextA;
    contextB.changedNails = &turningField.GetChangedParallelNails();
    // The kernels set marks by nail index without growing the list, so it needs its full size
    // before the first cut.
    GrowChangedNails(*contextA.changedNails, radialNails.GetCount());
    GrowChangedNails(*contextB.changedNails, axialNails.GetCount());

    // Three sides of two triangles each, then the start and end caps; the loops below count on
    // this order. In (x, radius) the faces cover the whole prism unless it encloses the axis.
    const qnvTurningTriangle faces[8] = {Triangle(r[0], r[1], s[1]), Triangle(r[0], s[1], s[0]),
                                         Triangle(r[1], r[2], s[2]), Triangle(r[1], s[2], s[1]),
                                         Triangle(r[2], r[0], s[0]), Triangle(r[2], s[0], s[2]),
                                         Triangle(r[0], r[1], r[2]), Triangle(s[0], s[1], s[2])};
    const bool stopAtHit = checkOnly && !query.NeedsFurtherNailpoints();
    bool result = false;
    // The call stands to the left of the "or", so it runs even after an earlier hit.
    const auto subtractA = [&](const qnvTurningTriangle& t)
    { result = radialNails.SubtractTriangleAxialGrid(t, contextA) || result; };
    const auto subtractB = [&](const qnvTurningTriangle& t)
    {
        // The radial-grid kernel may turn its triangle in place, so it gets a copy and the faces
        // stay as they are.
        qnvTurningTriangle copy = t;
        result = axialNails.SubtractTriangleRadialGrid(copy, contextB, m_cutWorkLists) || result;
    };

    // Around an enclosed axis the faces reach inwards only to their own smallest radius. Without
    // the extra triangles below, the material between there and the axis would be missed.
    if (containsAxis)
    {
        // Where the axis pierces the faces: the core between the faces and the axis.
        float xMin = 3e38f, xMax = -3e38f;
        bool pierced = false;
        for (const qnvTurningTriangle& face : faces)
        {
            const Point& q0 = face.p[0];
            const Point& q1 = face.p[1];
            const Point& q2 = face.p[2];
            if (!IsPointInTriangle2d(P2(0.0f, 0.0f), P2(q0.y, q0.z), P2(q1.y, q1.z), P2(q2.y, q2.z)))
                continue;
            // The normal equations square the faces' condition; a face as
            // thin as a tool's side wall needs them in double.
            const double e1y = double(q1.y) - q0.y, e1z = double(q1.z) - q0.z;
            const double e2y = double(q2.y) - q0.y, e2z = double(q2.z) - q0.z;
            // The face is seen edge-on along the axis and has no single piercing point.
            if (e1y * e2z - e1z * e2y == 0.0)
                continue;
            const double wy = -double(q0.y), wz = -double(q0.z);
            const double a11 = e1y * e1y + e1z * e1z, a12 = e1y * e2y + e1z * e2z, a22 = e2y * e2y + e2z * e2z;
            const double c1 = wy * e1y + wz * e1z, c2 = wy * e2y + wz * e2z;
            const double determinant = a11 * a22 - a12 * a12;
            if (determinant == 0.0)
                continue;
            // Weights of the three corners at the axis. For (0, -1, -1), (3, 2, -1), (3, -1, 2):
            // a11 = a22 = 9, a12 = 0 and c1 = c2 = 3, so each weight is 1/3 and x = 2.
            const double b1 = (c1 * a22 - c2 * a12) / determinant;
            const double b2 = (a11 * c2 - a12 * c1) / determinant;
            const double b0 = 1.0 - b1 - b2;
            if (b0 < 0.0 || b0 > 1.0 || b1 < 0.0 || b1 > 1.0 || b2 < 0.0 || b2 > 1.0)
                continue;
            const float x = static_cast<float>(b0 * q0.x + b1 * q1.x + b2 * q2.x);
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            pierced = true;
        }
        if (pierced)
        {
            const Point low(xMin, 0.0f, 0.0f), high(xMax, 0.0f, 0.0f);
            for (const Point* P : {r, s})
                for (int i = 0; i < 3; ++i)
                {
                    const Point& a = P[i];
                    const Point& b = P[(i + 1) % 3];
                    // Two triangles join each edge of the start and end triangles to the stretch
                    // of axis between the piercing points.
                    const qnvTurningTriangle core[2] = {Triangle(a, b, low), Triangle(low, b, high)};
                    for (const qnvTurningTriangle& t : core)
                    {
                        if (!skipA)
                            subtractA(t);
                        if (!skipB)
                            subtractB(t);
                    }
                }
        }
    }

    // Drawn before the subtraction, so that a check that returns early still shows its prism:
    // sides red, start green, end blue.
    if (qnvEngineDebug::GetInstance()->m_DebugTurningMeshes.value)
    {
        qnvDebugDrawGroup& group = GetDebugDrawGroup(L"TurningMeshes", 0);
        group.SetLayer(1);
        group.SetColor(1.0f, 0.0f, 0.0f);
        for (int k = 0; k < 6; ++k)
            group.AddTriangle(faces[k].p[0], faces[k].p[1], faces[k].p[2]);
        group.SetColor(0.0f, 1.0f, 0.0f);
        group.AddTriangle(r[0], r[1], r[2]);
        group.SetColor(0.0f, 0.0f, 1.0f);
        group.AddTriangle(s[0], s[1], s[2]);
    }

    if (!skipA)
    {
        for (int k = 0; k < 6; ++k)
        {
            subtractA(faces[k]);
            // The core may already have set the result, in which case a check ends after this
            // first face.
            if (result && stopAtHit)
                return true;
        }
        subtractA(faces[6]);
        subtractA(faces[7]);
        if (result && stopAtHit)
            return true;
    }
    // A cut goes on to this field even after a change in the other, since each holds its own
    // nails.
    if (!skipB)
    {
        for (const qnvTurningTriangle& face : faces)
        {
            subtractB(face);
            if (result && stopAtHit)
                return true;
        }
    }
    return result;
}
} // namespace Ardeval

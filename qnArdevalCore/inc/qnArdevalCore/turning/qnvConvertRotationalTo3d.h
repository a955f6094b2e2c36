#pragma once
// Writing what turning removed from the rotational field back into the three
// list surfaces of the stock. The ortho nails (across the turning axis) lose
// the circle chords of the air gaps of their column's radial nail; the
// parallel nails (along it) lose the stretches where the profile, rebuilt as
// segments cell by cell, lies below their radius. New nail ends carry the
// move stamps of the turning elements that made them and are snapped to the
// stock tolerance: an end next to an existing one takes the cut's stamp
// without leaving a sliver (turning-marked ends), or the cut leaves material
// alone where it would take less than the tolerance (other ends).
//
// Both loops run in parallel when "ParallelTurning" is on (one column or
// nail row per iteration, dynamically scheduled, workers below normal
// priority); workers write disjoint nails, and the shared flags (the
// adapter's changed flag, the intersection structure's nail groups) are
// raised after the loop from what each iteration changed. An exception of an
// iteration is raised after the loop, the nails changed before it staying
// changed.
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvListSurfaceNailSetAdapter.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvTDexelField1d;

// Stamps 0 to 3 (no move) give move index -1.
inline qnvStampInfo SplitStamp(std::int32_t stamp, std::uint8_t moveByte)
{
    const std::uint32_t word = static_cast<std::uint32_t>(stamp);
    return qnvStampInfo{static_cast<std::int32_t>(word / 4u) - 1, static_cast<std::int32_t>(word % 4u) + 1, moveByte};
}
inline qnvStampInfo SplitStamp(const qnvVertexData& data)
{
    return SplitStamp(data.stamp, data.flag0);
}

// Removes [from, to] (stored heights) from the nail, snapping both ends by
// the signed distances (see above); lower is the new surface at from (normal
// along the nail >= 0), upper the one at to (<= 0). A normal within 1e-6 of
// 0 along the nail becomes +-1e-5; one of the wrong sign, an empty nail or an
// interval in air answer false with the nail unchanged. The templates may be
// changed (a snapped end takes the normal of the element it joins).
bool SubtractIntervalWithSnapping(qnvSurfaceElementList& nail, float from, float to, float snapFrom, float snapTo,
                                  qnvVertexData& lower, qnvVertexData& upper);

// The ortho nails of one surface (adapter with the turning axis as its
// axis A, which must match radialNails' grid within 1e-6, else "Rotational-
// scaling does not match underlying x-scaling of dexel-field in
// SubtractInvertedRotational_From3d_YorZNails!" before anything changes).
// Only the radial nails whose bit is set are read; their material wholly
// inside the nearest row's distance from the axis is dropped first.
template <class Adapter>
void SubtractInvertedRotational_From3d_YorZNails(bool& changed, qnvTDexelField1d& radialNails, Adapter& adapter,
                                                 float tolerance, const std::vector<bool>& changedOrthoNails);

// A piece of the profile rebuilt inside one cell, from (x0, r0) to (x1, r1)
// (axial, radial), material on its left; normal (axial, radial).
struct qnvProfileSegment
{
    float x0, r0, x1, r1;
    float normal[2];
    bool mark;
    qnvStampInfo stamp;
};

// Where a parallel nail's radius meets the profile: kind 1 where material
// begins towards +x (an air stretch ends there), 0 where it ends.
struct qnvProfileCrossing
{
    float x;
    float normal[2];
    bool mark;
    int kind;
    qnvStampInfo stamp;
};

// An air stretch of a parallel nail, from its start crossing to its end.
struct qnvAirStretch
{
    qnvProfileCrossing start, end;
};

// Appends the crossing of the segment with radius R: none for equal end
// radii, one where min(r0, r1) <= R < max(r0, r1) (a lower end at R counts,
// an upper end does not), clamped to the segment's axial extent.
bool AppendProfileCrossing(const qnvProfileSegment& segment, float R, std::vector<qnvProfileCrossing>& crossings);
// Sorts by x (stable), exchanges a record with its successor when it
// repeats the kind before it (kind 0 before the first) and the two lie
// within the tolerance, then closes the list with a kind-1 record at hiA.
void OrderProfileCrossings(std::vector<qnvProfileCrossing>& crossings, float tolerance, float hiA);
// The walk over the ordered crossings from loA - 1.5 sA: a kind-0 record
// starts a stretch, a kind-1 record ends one; records exactly at loA, and
// every record once the start lies exactly at hiA, are skipped.
void CollectAirStretches(const std::vector<qnvProfileCrossing>& crossings, float loA, float hiA, float sA,
                         std::vector<qnvAirStretch>& stretches);

// The parallel nails (exchanged adapter). Both fields are clipped to their
// grids' ranges first. A nail whose radius lies outside the profile's rows
// throws "Invalid nailIndex in SubtractInvertedRotational_From3d_XNails".
void SubtractInvertedRotational_From3d_XNails(bool& changed, qnvTDexelField1d& radialNails,
                                              qnvTDexelField1d& axialNails, qnvListSurfaceAdapterS1& adapter,
                                              float tolerance);

extern template void SubtractInvertedRotational_From3d_YorZNails<qnvListSurfaceAdapterS0>(
    bool&, qnvTDexelField1d&, qnvListSurfaceAdapterS0&, float, const std::vector<bool>&);
extern template void SubtractInvertedRotational_From3d_YorZNails<qnvListSurfaceAdapterS1>(
    bool&, qnvTDexelField1d&, qnvListSurfaceAdapterS1&, float, const std::vector<bool>&);
} // namespace Ardeval

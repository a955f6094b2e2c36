/*
 * Turns a 2D profile, with x along the axis of revolution and y as the radius, into material
 * intervals on the radial and axial nails of a rotational field. The profile is first checked,
 * closed, split and flattened into pieces; each piece is then crossed with both nail fields, and
 * the surface points found are paired into intervals. Filling the stock clears the field
 * beforehand, while adding a contour unites it with what the nails already hold. The changed flags
 * are set but not cleared here, so they gather over pieces and calls.
 */
#include <qnArdevalCore/meshcut/qnvRevolvedStockRasterizer.h>

#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/meshcut/qn2dContourGapCloser.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dSelfIntersectionChecker.h>
#include <cadcam/qnRightRayIntersection.h>
#include <cadcam/qnScaleCalculator.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Geometry = cadcam::qn2dGeometry<float>;
using Contour = cadcam::qn2dContour<float>;

// The profile's tolerance per unit of its scale.
constexpr float kRevolvedRelativeTolerance = 1e-5f;

// Tells whether a contour is one profile, made of lines and arcs, or a group of profiles, made of
// sub-contours. A contour that mixes the two is refused.
enum class MemberKind
{
    Piece,
    SubContour,
    Other
};

// The kind comes from the member's dynamic type; a null member throws before the casts are tried.
MemberKind KindOf(const Geometry* member)
{
    if (member == nullptr)
        misc::ThrowNullPointerAccess();
    if (dynamic_cast<const cadcam::qn2dLine<float>*>(member) != nullptr ||
        dynamic_cast<const cadcam::qn2dArc<float>*>(member) != nullptr)
        return MemberKind::Piece;
    if (dynamic_cast<const Contour*>(member) != nullptr)
        return MemberKind::SubContour;
    return MemberKind::Other;
}

// Works recursively: a group hands each sub-contour back to this function, and a contour of lines
// and arcs appends one piece. That piece is added after the last check that can refuse the
// contour, but pieces of earlier sub-contours are in out by then, so a caller must drop the list
// when this throws.
void PrepareInto(const Contour& profile, std::vector<qnvRevolvedProfilePiece>& out)
{
    bool pieces = false, subContours = false;
    for (const misc::qnAutoPointer<Geometry>& member : profile)
    {
        const MemberKind kind = KindOf(member.Get());
        if (kind == MemberKind::Other)
            throw qnArdevalException(kRevolvedContourInvalidElement);
        pieces = pieces || kind == MemberKind::Piece;
        subContours = subContours || kind == MemberKind::SubContour;
    }
    // With no line or arc found and other types refused above, the members can only be
    // sub-contours, which is what makes the static_cast valid. An empty contour also ends here and
    // adds nothing.
    if (!pieces)
    {
        // Each sub-contour is a profile of its own.
        for (const misc::qnAutoPointer<Geometry>& member : profile)
            PrepareInto(static_cast<const Contour&>(*member), out);
        return;
    }
    if (subContours)
        throw qnArdevalException(kRevolvedContourMixedSubcontours);
    // The absolute tolerance follows the size of the profile: a scale of 200 gives 0.002. The same
    // t serves for continuity, closure, the axis test and the closing of gaps.
    const float t = kRevolvedRelativeTolerance * cadcam::GetGeometryScale(profile);
    if (!profile.IsContinuous(t))
        throw qnArdevalException(kRevolvedContourNotContinuous);
    if (cadcam::HasSelfIntersections(profile))
        throw qnArdevalException(kRevolvedContourSelfIntersecting);

    // A copy, because closing an open profile adds a line and the caller's contour is const.
    Contour copy(profile);
    if (!IsContourClosedWithinTolerance(copy, t))
    {
        // Open ends on the axis are joined along it.
        const cadcam::qnTPoint2d<float> start = (*copy.begin())->GetStartPoint();
        const cadcam::qnTPoint2d<float> end = copy.GetEndPoint();
        if (std::fabs(start.y) > t || std::fabs(end.y) > t)
            throw qnArdevalException(kRevolvedContourOpenOffAxis);
        // Runs from the end back to the start, so the contour keeps its direction of travel.
        copy.AddGeometry(misc::qnAutoPointer<Geometry>(new cadcam::qn2dLine<float>(end, start)));
    }
    // An arc can dip below the axis between its ends. After the split at the extremum points its
    // lowest point is an end point, so testing end points is enough.
    const Contour monotone = cadcam::SplitContourAtExtremumPoints(copy);
    for (const misc::qnAutoPointer<Geometry>& member : monotone)
        if (member->GetStartPoint().y < -t || member->GetEndPoint().y < -t)
            throw qnArdevalException(kRevolvedContourBelowAxis);
    const Contour closed = qn2dContourGapCloser::CloseGaps(monotone, t);
    qnvRevolvedProfilePiece& piece = out.emplace_back();
    // Taken from the closed contour; the crossing with the nails is later given this orientation
    // along with the elements.
    piece.counterClockwise = closed.IsCounterClockwise();
    piece.elements.Assign(closed);
}

float ProfileCoordinate(const cadcam::qnTPoint2d<float>& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

// The nails of one field crossed with one profile piece: Along 1 the radial
// nails (lines x = c running in y), Along 0 the axial ones (y = c, running in x).
template <int Along>
void UniteNails(const qnvRevolvedProfilePiece& piece, const qnvVertexData& base, qnvTDexelField1d& field,
                const qnvIntervalContext& context, std::vector<bool>& changed, std::vector<qnvNailHit>& hits)
{
    // The nails run in the coordinate Along and are spaced in the other one.
    constexpr int kAcross = 1 - Along;
    const qnvContourElements<float>& elements = piece.elements;
    if (elements.size() == 0)
        return;
    // The range is inclusive at both ends; first above last means that no nail crosses the piece's
    // box.
    std::int32_t first, last;
    GetNailLineRange(field.scaling, ProfileCoordinate(elements.GetLower(), kAcross),
                     ProfileCoordinate(elements.GetUpper(), kAcross), first, last);
    if (first > last)
        return;
    const float lower = ProfileCoordinate(elements.GetLower(), Along), upper = ProfileCoordinate(elements.GetUpper(), Along);
    // The line starts and ends in air, off the profile's box.
    const float widen = (Along == 1 ? 0.1f : 0.01f) * (upper - lower) +
                        1e-4f * (1.0f + std::max(std::fabs(lower), std::fabs(upper)));
    // For radial nails and a piece from 0 to 10 the margin is 1 + 0.0011, so the line runs from
    // -1.0011 to 11.0011. The second term keeps the margin above zero when the box has no height.
    const float lineFrom = lower - widen, lineTo = upper + widen;
    // The vector is grown and not shrunk, so flags set by earlier pieces stay.
    if (changed.size() < static_cast<std::size_t>(field.GetCount()))
        changed.resize(static_cast<std::size_t>(field.GetCount()), false);
    // A local copy, since the index of the nail being worked on is written into it while the
    // caller's context is const.
    qnvIntervalContext nailContext = context;
    const float b = field.baseOffset;
    for (std::int32_t i = first; i <= last; ++i)
    {
        // Computed from the index each time, so rounding errors don't add up along the field.
        const float c = field.scaling.origin + float(i) * field.scaling.spacing;
        CollectNailSurfacePoints(elements, Along, c, lineFrom, lineTo, piece.counterClockwise,
                                 context.snapTolerance, hits);
        if (hits.size() < 2)
            continue;
        qnvSurfaceElementList& nail = field.GetNail(i);
        nailContext.nailCallback.nailA = i;
        bool nailChanged = false;
        // Hits are taken in pairs as entry and exit: positions 1, 3, 5 and 8 give the intervals 1
        // to 3 and 5 to 8. An unpaired last hit is left out.
        for (std::size_t k = 0; k + 1 < hits.size(); k += 2)
        {
            qnvVertexData entry = base, exit = base;
            entry.normal[0] = float(hits[k].normal[0]);
            // The profile's x and y normal components go to places 0 and 2; the middle one is zero
            // because the normal lies in the profile's plane.
            entry.normal[1] = 0.0f;
            entry.normal[2] = float(hits[k].normal[1]);
            exit.normal[0] = float(hits[k + 1].normal[0]);
            exit.normal[1] = 0.0f;
            exit.normal[2] = float(hits[k + 1].normal[1]);
            // The base offset is subtracted in double and the result rounded to float once, which
            // keeps digits when position and offset are both large.
            const float from = float(hits[k].position - double(b)), to = float(hits[k + 1].position - double(b));
            if (nail.AddInterval(from, to, entry, exit, nailContext))
                nailChanged = true;
        }
        if (nailChanged)
        {
            // The caller's flags and the field's group table are updated together, and just for
            // nails where AddInterval reported a change.
            changed[static_cast<std::size_t>(i)] = true;
            field.groupTable->MarkNailChanged(i);
        }
    }
}

// The stamp template is built once, so all intervals of this call carry the same move data. The
// hit buffer is shared by all pieces to save allocations.
void UnitePieces(const std::vector<qnvRevolvedProfilePiece>& pieces, qnvRotationalField& field,
                 const MoveStampInfo& move, const qnvIntervalContext& context, std::vector<bool>& changedRadialNails,
                 std::vector<bool>& changedAxialNails)
{
    const qnvVertexData base = MakeTurningStampTemplate(move);
    std::vector<qnvNailHit> hits;
    for (const qnvRevolvedProfilePiece& piece : pieces)
    {
        UniteNails<1>(piece, base, *field.radialNails, context, changedRadialNails, hits);
        UniteNails<0>(piece, base, *field.axialNails, context, changedAxialNails, hits);
    }
}
} // namespace

std::vector<qnvRevolvedProfilePiece> PrepareRevolvedProfile(const cadcam::qn2dContour<float>& profile)
{
    std::vector<qnvRevolvedProfilePiece> pieces;
    PrepareInto(profile, pieces);
    return pieces;
}

void RasterizeRevolvedStock(const cadcam::qn2dContour<float>& profile, qnvRotationalField& field,
                            std::vector<bool>& changedRadialNails, std::vector<bool>& changedAxialNails,
                            const qnvIntervalContext& context)
{
    // A refused profile leaves the field as it was.
    const std::vector<qnvRevolvedProfilePiece> pieces = PrepareRevolvedProfile(profile);
    // Must stay behind the preparation, which can throw.
    field.ClearNails();
    MoveStampInfo move;
    move.move = -1;
    move.code = 1;
    move.flagA = false;
    UnitePieces(pieces, field, move, context, changedRadialNails, changedAxialNails);
}

// Does not clear the nails, so the contour is added to the material present. The profile is
// prepared before the first nail is touched.
void RasterizeRevolvedContour(const cadcam::qn2dContour<float>& profile, qnvRotationalField& field,
                              const MoveStampInfo& move, const qnvIntervalContext& context,
                              std::vector<bool>& changedRadialNails, std::vector<bool>& changedAxialNails)
{
    UnitePieces(PrepareRevolvedProfile(profile), field, move, context, changedRadialNails, changedAxialNails);
}

void CollectNailSurfacePoints(const qnvContourElements<float>& profile, int along, float position,
                              float segmentStart, float segmentEnd, bool counterClockwise, float pointTolerance,
                              std::vector<qnvNailHit>& points)
{
    // Scratch storage kept for each thread: repeated calls reuse its memory, and calls on
    // different threads don't share it.
    thread_local std::vector<qnvContourIntersection<float>> records;
    IntersectContourWithNailLine(profile, along, position, segmentStart, segmentEnd, counterClockwise,
                                 double(pointTolerance), records, points);
}
} // namespace Ardeval

/*
 * Cuts the underside of a torus-shaped tool, a flat disc with a rounded rim, along straight moves
 * with a fixed vertical axis. ScanMove picks a template variant and Move cuts the body between the
 * two ends of a move, then the torus at its start, limited to what neither the previous body nor
 * this one covers. Row buffers carry the borders of these bodies from one move to the next, so
 * moves must come in path order. FlushBuffers has to follow the last move, because its end torus
 * is still owed.
 */
#include "SolidIntersection/Intersectors/qnvSolidTorusIntersector.h"

#include "SolidIntersection/Intersectors/qnvSICylinderRowWriters.h"
#include "SolidIntersection/Intersectors/qnvSITorusRowWriters.h"

#include "qnvSINailLowering.h"

#include <algorithm>
#include <cmath>

namespace Ardeval
{
using SI::qnvSIExtInterval;
using SI::qnvSIInterval;

namespace
{
// The finest angular step of the silhouette, in radians.
constexpr float kSilhouetteAngleStep = 6e-6f;
constexpr float kMax = qnvSIInterval::kMax;

// One height and normal for a whole row.
struct ConstantRow : SI::GivenNormal
{
    float z;

    float Height(std::int32_t, float) const { return z; }
};
} // namespace

// The template flags are fixed per scan: S tells that the row and column axes are swapped, B adds
// the narrowing by NarrowToRaisedGroups, and C is handed on to the scanner choice and the row
// writers. Lengths recur under the same names: R is the tool radius, Rc the radius of the circle
// of tube centres and r the corner radius, with R = Rc + r.
struct qnvSolidTorusIntersector::Scans
{
    using Point2 = qnvSIMoveLine::Point2;
    using Buffer = TorusRowBuffer;

    // The window over the rows of both buffers and the nails of the band.
    template <bool S, bool B>
    static bool SideWindow(FieldScanner& sc, const qnvSIMoveLine& line, const Buffer& sb, const Buffer& eb,
                           float lowest, NailWindow& window)
    {
        window.swapped = S;
        // The rows of both borders are joined and clamped to the scanner. The upper limit is
        // compared in 64 bits, so a buffer's last row is not cut short before the clamp.
        window.firstRow = std::max(0, std::min(sb.firstRow, eb.firstRow));
        window.lastRow =
            std::int32_t(std::min<std::int64_t>(sc.rowCount - 1, std::max(sb.LastRow(), eb.LastRow())));
        const std::pair<std::int32_t, std::int32_t> nails =
            SI::ComputeNailRange(sc, line.radius, line.directionXY, line.start, line.end);
        window.firstNail = nails.first;
        window.lastNail = nails.second;
        if (window.firstRow > window.lastRow)
            return false;
        // With B the window can shrink further, and false then tells the caller that no row of the
        // body needs a scan.
        return !B || SI::NarrowToRaisedGroups<S>(sc, window, lowest);
    }

    // The row's covered part of both buffers: the whole line where a buffer
    // stores no row.
    static qnvSIExtInterval Covered(const Buffer& sb, const Buffer& eb, std::int32_t a)
    {
        qnvSIExtInterval set = qnvSIExtInterval::Everything();
        if (sb.Holds(a))
            set = sb.Row(a);
        if (eb.Holds(a))
            set.IntersectWith(eb.Row(a));
        return set;
    }

    // A move along the column axis: one height per row, in closed form.
    template <bool S, bool B, bool C>
    static void ScanAxisMove(qnvSolidTorusIntersector& self, FieldScanner& sc, const qnvSIMoveLine& line,
                             Buffer& sb, Buffer& eb)
    {
        // The tool's cross-section along the rows stays the same over the whole move, so each row
        // needs one height and one normal. With R = 5, Rc = 3, x = 0 and rows at whole
        // coordinates, rows -5 to -3 and 3 to 5 lie on the rims and rows -2 to 2 on the flat.
        const float R = line.radius, Rc = self.m_tubeCentreRadius;
        const float r = line.cornerRadius, rSquared = r * r;
        const bool forward = line.delta.y >= 0.0f;
        const Point3& low = forward ? line.start : line.end;
        const Point3& high = forward ? line.end : line.start;
        const float x = line.start.x, zc = line.start.z;
        const std::int32_t top = sc.rowCount - 1;
        const std::int32_t e = std::max(SI::FirstRowAt(sc, x - R), 0);
        const std::int32_t g = std::min(SI::LastRowAt(sc, x - Rc), top);
        const std::int32_t h = std::max(SI::FirstRowAt(sc, x + Rc), 0);
        const std::int32_t o = std::min(SI::LastRowAt(sc, x + R), top);
        const std::int32_t flatFirst = std::max(g + 1, 0), flatLast = std::min(h - 1, top);

        // The body lies between the lower and the upper end whichever way the move runs, so the
        // buffers are assigned by position and not by start and end.
        Buffer& lowBuffer = forward ? sb : eb;
        Buffer& highBuffer = forward ? eb : sb;
        lowBuffer.SetRows(e, o);
        highBuffer.SetRows(e, o);
        sb.openBelow = sb.openAbove = eb.openBelow = eb.openAbove = true;
        for (std::int32_t a = e; a <= lowBuffer.LastRow(); ++a)
        {
            // Each border covers the side towards the body. For a move from y = 2 to y = 8 the
            // start row is [2, kMax] and the end row [-kMax, 8]; both together give the body, and
            // what each leaves out is the torus half beyond that end.
            lowBuffer.Row(a).Set(low.y, kMax);
            highBuffer.Row(a).Set(-kMax, high.y);
        }

        NailWindow window;
        window.swapped = S;
        window.firstRow = e;
        window.lastRow = o;
        window.firstNail = std::max(SI::FirstColumnAt(sc, low.y), 0);
        window.lastNail = std::min(SI::LastColumnAt(sc, high.y), sc.columnCount - 1);
        // Returning here skips the body only; the buffers are already filled, as the junction cuts
        // need them.
        if (window.firstRow > window.lastRow || (B && !SI::NarrowToRaisedGroups<S>(sc, window, zc - r)))
            return;
        const std::int32_t k0 = window.firstNail, k1 = window.lastNail;
        const auto rim = [&](std::int32_t first, std::int32_t last, float axis)
        {
            for (std::int32_t a = std::max(first, window.firstRow); a <= std::min(last, window.lastRow); ++a)
            {
                // t is the distance from the tube axis and s the drop below it, so the height
                // follows from the circle: r = 2 and t = 1.2 give s = 1.6 and z = zc - 1.6. The
                // normal points from the surface to the tube centre. Limiting t * t to rSquared
                // keeps rounding at the rim from producing the root of a negative number.
                const float t = axis - SI::RowCoordinate(sc, a);
                const float s = std::sqrt(rSquared - std::min(rSquared, t * t));
                ConstantRow row{{{t, 0.0f, s}}, zc - s};
                SI::LowerRow<S, B, C>(sc, a, k0, k1, row);
            }
        };
        rim(e, g, x - Rc);
        rim(h, o, x + Rc);
        ConstantRow flat{{{0.0f, 0.0f, 1.0f}}, zc - r};
        // The rows between both rims lie on the flat at zc - r. If Rc is 0 the rims meet, and this
        // loop has no rows.
        for (std::int32_t a = std::max(flatFirst, window.firstRow); a <= std::min(flatLast, window.lastRow);
             ++a)
            SI::LowerRow<S, B, C>(sc, a, k0, k1, flat);
    }

    // A level move: two tubes and the flat band between the chords across
    // its ends.
    template <bool S, bool B, bool C>
    static void ScanLevelMove(qnvSolidTorusIntersector& self, FieldScanner& sc, const qnvSIMoveLine& line,
                              Buffer& sb, Buffer& eb)
    {
        // Splits the underside across the move into three bands side by side: the outer half of
        // each tube and the flat between the tube axes. The inner halves are left out because the
        // flat at zc - r lies below them or touches them.
        const float R = line.radius, Rc = self.m_tubeCentreRadius;
        const float r = line.cornerRadius;
        const Point2 u = line.directionXY;
        // The normal is chosen with a y part that is not negative, so the low band stays on the
        // side of smaller y when the move is reversed.
        const Point2 n = u.x >= 0.0f ? Point2(-u.y, u.x) : Point2(u.y, -u.x);
        // The middle of the outer tube half. With Rc = 3 and r = 2 this is 4, and the half width r
        // / 2 = 1 makes the band reach from 3 to 5, where the flat band ends and the tool radius
        // is met.
        const float f = Rc + r / 2.0f;
        const Point2 s = SI::XY(line.start), e = SI::XY(line.end);
        const Point2 d = line.deltaXY;
        const Point2 mid = s + d * 0.5f;
        const float zc = line.start.z;
        const SI::qnvBordersLineSegments lowBand(s - n * f, s - n * f + d, u, r / 2.0f);
        const SI::qnvBordersLineSegments highBand(s + n * f, s + n * f + d, u, r / 2.0f);
        const SI::qnvBordersLineSegments flatBand(s, e, u, Rc);
        const std::pair<std::int32_t, std::int32_t> lowRows = SI::BorderRows(sc, lowBand),
                                                    highRows = SI::BorderRows(sc, highBand),
                                                    flatRows = SI::BorderRows(sc, flatBand);
        // The end border gets the reversed direction, so that both borders cover the side on which
        // the body lies.
        Buffer::FillFromBorder(sb, SI::qnvBordersLineSegment(s, u, R), sc);
        Buffer::FillFromBorder(eb, SI::qnvBordersLineSegment(e, -u, R), sc);
        const Point2 lowAxis = mid - n * Rc, highAxis = mid + n * Rc;
        CapsuleSideRecord lowTube(lowAxis.x, lowAxis.y, zc, u.x, u.y, r, r * r, 0.0f, 1.0f, line.upNormal.x,
                                  line.upNormal.y, line.upNormal.z);
        CapsuleSideRecord highTube(highAxis.x, highAxis.y, zc, u.x, u.y, r, r * r, 0.0f, 1.0f,
                                   line.upNormal.x, line.upNormal.y, line.upNormal.z);
        NailWindow window;
        // The borders are stored before this return, so the junction cuts find them even if the
        // body needs no scan.
        if (!SideWindow<S, B>(sc, line, sb, eb, zc - r, window))
            return;
        const float flatZ = zc - r;
        for (std::int32_t a = window.firstRow; a <= window.lastRow; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            const qnvSIExtInterval covered = Covered(sb, eb, a);
            // Limits a band to the part between both end borders. The result may have several
            // pieces, each written separately.
            const auto part = [&](const SI::qnvBordersLineSegments& band)
            {
                qnvSIExtInterval set = covered;
                set.IntersectWith(qnvSIExtInterval(band.GetInterval(x)));
                return set;
            };
            // The tests are independent because a slanted move can meet all three bands in one
            // row.
            if (SI::InRows(lowRows, a))
                part(lowBand).ForEachPiece(
                    [&](float lo, float hi)
                    { SI::WriteCapsuleSideRow<S, B, C>(sc, lowTube, a, x, lo, hi, window); });
            if (SI::InRows(highRows, a))
                part(highBand).ForEachPiece(
                    [&](float lo, float hi)
                    { SI::WriteCapsuleSideRow<S, B, C>(sc, highTube, a, x, lo, hi, window); });
            if (SI::InRows(flatRows, a))
                part(flatBand).ForEachPiece([&](float lo, float hi)
                                            { SI::WriteFlatRow<S, B, C>(sc, &flatZ, a, x, lo, hi, window); });
        }
    }

    // A sloped move: the profile of the torus seen along the move, between
    // the connection borders at both ends.
    template <bool S, bool B, bool C>
    static void ScanSlopedMove(qnvSolidTorusIntersector& self, FieldScanner& sc, const qnvSIMoveLine& line,
                               Buffer& sb, Buffer& eb)
    {
        // The lower surface is one profile, the grazing curve of the torus seen along the move,
        // carried along the path. Its rows are limited by the straight band of the tool radius and
        // by the curved borders at both ends.
        const float R = line.radius;
        const Point2 u = line.directionXY;
        const Point2 s = SI::XY(line.start), e = SI::XY(line.end);
        const SI::qnvBordersLineSegments band(s, e, u, R);
        SI::qnvSITorusSilhouette silhouette(self.m_tubeCentreRadius, line.cornerRadius,
                                            2.0f * std::min(sc.rowSpacing, sc.columnSpacing),
                                            kSilhouetteAngleStep);
        // The silhouette is built in the plane of the move, with its level length as x, so it does
        // not depend on the heading. The profile table and the outline read these points and must
        // be built after it.
        silhouette.Build(self.m_grazingPoints, self.m_grazingNormals,
                         Point3(line.lengthXY, 0.0f, line.delta.z));
        self.m_profileTable.Build(self.m_grazingPoints, self.m_grazingNormals, line.slope);
        // Only here do the points get the heading u; the sign tells a rising move from a falling
        // one.
        self.m_connectionOutline.Build(self.m_grazingPoints, u, R, line.slope >= 0.0f ? 1.0f : -1.0f);
        // Holds a pointer to the member table, which therefore must not be rebuilt before the rows
        // are written.
        SweptProfileHeightFunction side(s.x, s.y, line.start.z, line.slope, line.cosElevation,
                                        line.sinElevation, u.x, u.y, &self.m_profileTable);
        Buffer::FillFromBorder(
            sb, SI::qnvBordersTorusConnection(s, line.deltaXY, line.slope, true, self.m_connectionOutline),
            sc);
        Buffer::FillFromBorder(
            eb, SI::qnvBordersTorusConnection(e, line.deltaXY, line.slope, false, self.m_connectionOutline),
            sc);
        NailWindow window;
        // The lowest point of the body is one corner radius below the lower of the two end
        // centres.
        if (!SideWindow<S, B>(sc, line, sb, eb, line.lower->z - line.cornerRadius, window))
            return;
        for (std::int32_t a = window.firstRow; a <= window.lastRow; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            qnvSIExtInterval set = Covered(sb, eb, a);
            set.IntersectWith(qnvSIExtInterval(band.GetInterval(x)));
            set.ForEachPiece([&](float lo, float hi)
                             { SI::WriteSweptProfileRow<S, B, C>(sc, side, a, x, lo, hi, window); });
        }
    }

    // The torus standing at p outside the rows that e (the end rows of the
    // move ending at p) and s (the start rows of the move starting there) cover.
    template <bool S, bool B, bool C>
    static void CutJunctionCap(qnvSolidTorusIntersector& self, FieldScanner& sc, const Point3& p,
                               const Buffer& e, const Buffer& s)
    {
        // Cuts the flat disc and the ring around it separately, each only where neither buffer
        // covers the row. On a straight continuation along y, e covers everything up to p and s
        // everything from p on, so nothing is left; a corner leaves the wedge on its outside.
        const float R = self.GetRadius(), Rc = self.m_tubeCentreRadius;
        const float r = self.GetCornerRadius();
        const SI::qnvBordersSphere inner(SI::XY(p), Rc, self.m_tubeCentreRadiusSquared);
        const SI::qnvBordersSphere outer(SI::XY(p), R, R * R);
        const qnvSIInterval range = outer.GetRange();
        std::int64_t first = std::max(SI::FirstRowAt(sc, range.low), 0);
        std::int64_t last = std::min(SI::LastRowAt(sc, range.high), sc.rowCount - 1);
        // Both buffers may narrow the row range, and after that no row may be left.
        e.LimitToClosedSides(first, last);
        s.LimitToClosedSides(first, last);
        if (first > last)
            return;
        NailWindow window;
        window.swapped = S;
        window.firstRow = std::int32_t(first);
        window.lastRow = std::int32_t(last);
        window.firstNail = SI::FirstColumnAt(sc, p.y - R);
        window.lastNail = SI::LastColumnAt(sc, p.y + R);
        if (B && !SI::NarrowToRaisedGroups<S>(sc, window, p.z - r))
            return;
        // NarrowToRaisedGroups may have shrunk the window, so the loop takes the tighter limits.
        first = std::max<std::int64_t>(first, window.firstRow);
        last = std::min<std::int64_t>(last, window.lastRow);
        const float flatZ = p.z - r;
        TorusRingRecord ring(p.x, p.y, p.z, Rc, r, r * r);
        for (std::int32_t a = std::int32_t(first); a <= last; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            // Starts with the whole line and removes what either buffer covers; a buffer without
            // this row removes nothing.
            qnvSIExtInterval open = qnvSIExtInterval::Everything();
            if (e.Holds(a))
            {
                open = e.Row(a);
                open.Complement();
            }
            if (s.Holds(a))
            {
                qnvSIExtInterval notStart = s.Row(a);
                notStart.Complement();
                open.IntersectWith(notStart);
            }
            // The chord of the inner circle splits the row. Through the centre with Rc = 3 and R =
            // 5, the flat takes -3 to 3 and the ring takes -5 to -3 and 3 to 5.
            const qnvSIInterval chord = inner.GetInterval(x);
            qnvSIExtInterval flat = open;
            flat.IntersectWith(qnvSIExtInterval(chord));
            flat.ForEachPiece([&](float lo, float hi)
                              { SI::WriteFlatRow<S, B, C>(sc, &flatZ, a, x, lo, hi, window); });
            qnvSIExtInterval ringPart(outer.GetInterval(x));
            qnvSIExtInterval beyond(chord);
            beyond.Complement();
            ringPart.IntersectWith(beyond);
            ringPart.IntersectWith(open);
            ringPart.ForEachPiece([&](float lo, float hi)
                                  { SI::WriteRingRow<S, B, C>(sc, ring, a, x, lo, hi, window); });
        }
    }

    // Cuts the body first, because this fills the start buffer that the junction cut compares with
    // the end buffer of the previous move.
    template <bool S, bool B, bool C> static void Move(qnvSolidTorusIntersector& self, qnvSIMoveLine& line)
    {
        FieldScanner& sc = self.Scanner(S, B, C);
        // The index alternates between 0 and 1. With index 0, buffers 0 and 2 take this move's
        // start and end, while buffer 3 still holds the previous end, since that move ran with
        // index 1 and filled 1 and 3.
        const int i = self.m_bufferIndex;
        Buffer& sb = self.m_rowBuffers[i];
        Buffer& eb = self.m_rowBuffers[i + 2];
        const Buffer& pb = self.m_rowBuffers[3 - i];
        self.SetCurrentStamp();
        // The level length is tested first, as the other branches need a heading. Then any height
        // change selects the sloped scan, and a level move with constant x runs along the columns
        // and gets the closed form.
        if (line.lengthXY == 0.0f)
            // No body: a retract (or a move of length 0) owes its start torus.
            Buffer::MarkVerticalMove(line.delta.z >= 0.0f, sb, eb);
        else if (line.delta.z != 0.0f)
            ScanSlopedMove<S, B, C>(self, sc, line, sb, eb);
        else if (line.delta.x != 0.0f)
            ScanLevelMove<S, B, C>(self, sc, line, sb, eb);
        else
            ScanAxisMove<S, B, C>(self, sc, line, sb, eb);
        // The junction torus is the previous move's end torus.
        self.SetPreviousStamp();
        CutJunctionCap<S, B, C>(self, sc, line.start, pb, sb);
        // Flipped only after the junction cut; from now on 3 - m_bufferIndex names the end buffer
        // just filled.
        self.m_bufferIndex = 1 - i;
    }

    // No move follows, so the next start buffer is emptied and covers nothing. That leaves all of
    // the last end torus which the last body did not reach.
    template <bool S, bool B, bool C> static void Finish(qnvSolidTorusIntersector& self)
    {
        const int i = self.m_bufferIndex;
        Buffer& next = self.m_rowBuffers[i];
        next.Reset();
        CutJunctionCap<S, B, C>(self, self.Scanner(S, B, C), self.MoveLine().end, self.m_rowBuffers[3 - i],
                                next);
        // The end torus is settled now, so no border of this path may limit the next one.
        self.ResetBuffers();
    }
};

// The tube centre radius is what remains of the tool radius without the corner: diameter 10 and
// corner radius 2 give 3. Its square is computed from the member, which must therefore be declared
// before it.
qnvSolidTorusIntersector::qnvSolidTorusIntersector(qnvFieldWorkpiece& workpiece,
                                                   const qnvSolidIntersectorStaticOptions& options,
                                                   float diameter, float cornerRadius, float thirdSize,
                                                   float distanceToTip)
    : qnvSolidIntersector(workpiece, options, diameter, cornerRadius, thirdSize, distanceToTip),
      m_tubeCentreRadius(diameter / 2.0f - cornerRadius),
      m_tubeCentreRadiusSquared(m_tubeCentreRadius * m_tubeCentreRadius)
{
    // A border spans at most the diameter along the row axis.
    TorusRowBuffer::CreateRingForTool(m_rowBuffers, diameter, GetScanner(0));
}

qnvSolidTorusIntersector::~qnvSolidTorusIntersector()
{
    TorusRowBuffer::FreeRing(m_rowBuffers);
}

// Turns the three run-time flags into template arguments, so that the row loops do not test them
// for each nail.
void qnvSolidTorusIntersector::ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line)
{
    SI::DispatchScanVariant(swapped, blockMaxima, chainingOff,
                            SI::MoveBody<Scans, qnvSolidTorusIntersector, qnvSIMoveLine>{*this, line});
}

void qnvSolidTorusIntersector::FlushBuffers(bool blockMaxima, bool chainingOff)
{
    SI::DispatchScanVariant(IsSwapped(), blockMaxima, chainingOff,
                            SI::FinishBody<Scans, qnvSolidTorusIntersector>{*this});
}

void qnvSolidTorusIntersector::ResetBuffers()
{
    TorusRowBuffer::ResetRing(m_rowBuffers);
}

// The stored end border of the last move is laid out in rows of the old axes. It is built again
// with x and y exchanged, so the next junction can compare it with rows of the new layout. Only
// this buffer is redone, because the next move fills its own two.
void qnvSolidTorusIntersector::OnSwapChange(bool swapped, qnvSIMoveLine& line)
{
    // A vertical move has left no border with a heading that would have to be turned.
    if (line.lengthXY == 0.0f)
        return;
    TorusRowBuffer& buffer = m_rowBuffers[3 - m_bufferIndex];
    const FieldScanner& sc = Scanner(swapped, UsesBlockMaxima(), false);
    const SI::qnvSIPoint2 end(line.end.y, line.end.x);
    const SI::qnvSIPoint2 u(line.directionXY.y, line.directionXY.x);
    if (line.delta.z == 0.0f)
    {
        // The same straight border as a level scan stores for its end, with exchanged coordinates;
        // it also serves moves along the columns.
        TorusRowBuffer::FillFromBorder(buffer, SI::qnvBordersLineSegment(end, -u, GetRadius()), sc);
        return;
    }
    // The grazing points are still those of the last sloped move and do not depend on the heading,
    // so only the outline is built again for the exchanged direction.
    m_connectionOutline.Build(m_grazingPoints, u, GetRadius(), line.delta.z >= 0.0f ? 1.0f : -1.0f);
    TorusRowBuffer::FillFromBorder(buffer,
                                   SI::qnvBordersTorusConnection(end,
                                                                 SI::qnvSIPoint2(line.delta.y, line.delta.x),
                                                                 line.slope, false, m_connectionOutline),
                                   sc);
}

// Lifts both points from the tip to the height of the tube centres. With the tip at z = 0 and a
// corner radius of 2 the scans work with 2, and their flat at zc - r comes back to 0.
void qnvSolidTorusIntersector::AdjustEndPoints(Point3& start, Point3& end)
{
    start.z += GetCornerRadius();
    end.z += GetCornerRadius();
}
} // namespace Ardeval

#include "SolidIntersection/Intersectors/qnvSolidBallIntersector.h"

#include "qnvSINailLowering.h"

#include <algorithm>
#include <cmath>

namespace Ardeval
{
using SI::qnvSIInterval;
using SI::RowBuffer;

struct qnvSolidBallIntersector::Scans
{
    using Point2 = qnvSIMoveLine::Point2;

    template <bool S, bool B, bool C>
    static void ScanSlopedMove(FieldScanner& sc, const qnvSIMoveLine& line, RowBuffer& sb, RowBuffer& eb)
    {
        const Point3& s = line.start;
        const Point3& e = line.end;
        const float r = line.radius;
        const Point2 v = line.directionXY;
        const SI::qnvBordersLineSegments strip(SI::XY(s), SI::XY(e), v, r);
        const SI::qnvBordersHalfEllipse startCap(line.direction, v, line.slope, line.sinElevation, r,
                                                 SI::XY(s), true);
        const SI::qnvBordersHalfEllipse endCap(line.direction, v, line.slope, line.sinElevation, r, SI::XY(e),
                                               false);
        CapsuleSideRecord side(s.x, s.y, s.z, v.x, v.y, r, line.radiusSquared, line.sinElevation,
                               line.cosElevation, line.upNormal.x, line.upNormal.y, line.upNormal.z);

        const qnvSIInterval range = strip.GetRange();
        const std::int32_t sFirst = SI::FirstRowAt(sc, range.low);
        const std::int32_t sLast = SI::LastRowAt(sc, range.high);
        RowBuffer::FillFromBorder(sb, startCap, sc);
        RowBuffer::FillFromBorder(eb, endCap, sc);

        NailWindow window;
        window.swapped = S;
        window.firstRow = std::max(0, std::min(std::min(sFirst, sb.firstRow), eb.firstRow));
        window.lastRow = std::int32_t(std::min<std::int64_t>(
            sc.rowCount - 1, std::max(std::max<std::int64_t>(sLast, sb.LastRow()), eb.LastRow())));
        const std::pair<std::int32_t, std::int32_t> nails = SI::ComputeNailRange(sc, r, v, s, e);
        window.firstNail = nails.first;
        window.lastNail = nails.second;
        const std::int32_t first = window.firstRow, last = window.lastRow;
        if (B && !SI::NarrowToRaisedGroups<S>(sc, window, std::min(s.z, e.z) - r))
            return;
        const std::int32_t a0 = std::max(first, window.firstRow), a1 = std::min(last, window.lastRow);
        for (std::int32_t a = a0; a <= a1; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            qnvSIInterval set = qnvSIInterval::Everything();
            if (sFirst <= a && a <= sLast)
                set.IntersectWith(strip.GetInterval(x));
            if (sb.Holds(a))
                set.IntersectWith(sb.Row(a));
            if (eb.Holds(a))
                set.IntersectWith(eb.Row(a));
            set.ForEachRange([&](float lo, float hi)
                             { SI::WriteCapsuleSideRow<S, B, C>(sc, side, a, x, lo, hi, window); });
        }
    }

    // The nails of one row of a move along the column axis: the centre's
    // height along the row minus the half chord, stepped from the field
    // column k0 (the same for every interleaving).
    struct AxisRow : SI::GivenNormal
    {
        static constexpr bool kIndexHeights = true;
        float z0;
        std::int32_t k0;
        float step;
        std::int32_t columnStep;
        std::int32_t columnOffset;

        float Height(std::int32_t k, float) const
        {
            return z0 + float(std::int64_t(columnStep) * k + columnOffset - k0) * step;
        }
    };

    template <bool S, bool B, bool C>
    static void ScanAxisMove(FieldScanner& sc, const qnvSIMoveLine& line, RowBuffer& sb, RowBuffer& eb)
    {
        const float r = line.radius;
        const float cA = line.start.x;
        const std::int32_t first = std::max(SI::FirstRowAt(sc, cA - r), 0);
        const std::int32_t last = std::min(SI::LastRowAt(sc, cA + r), sc.rowCount - 1);
        sb.SetRows(first, last);
        eb.SetRows(first, last);
        sb.openBelow = sb.openAbove = eb.openBelow = eb.openAbove = true;

        const bool forward = line.delta.y >= 0.0f;
        const Point3& low = forward ? line.start : line.end;
        const Point3& high = forward ? line.end : line.start;
        const float h = forward ? line.slope : -line.slope;
        const float sigma = h >= 0.0f ? 1.0f : -1.0f;
        const float f0 = std::fabs(r * line.sinElevation);
        const float vB = forward ? 1.0f : -1.0f;
        const float stepZ = sc.columnSpacing * h;
        const std::int64_t end = std::min<std::int64_t>(last, sb.LastRow());
        for (std::int32_t a = first; a <= end; ++a)
        {
            const float d = SI::RowCoordinate(sc, a) - cA;
            const float q = std::sqrt(1.0f - d * d / line.radiusSquared);
            const float f = q * f0;
            const float lowCap = low.y + sigma * f;
            const float highCap = high.y + sigma * f;
            if (forward)
            {
                sb.Row(a) = qnvSIInterval::Make(lowCap, qnvSIInterval::kMax);
                eb.Row(a) = qnvSIInterval::Make(-qnvSIInterval::kMax, highCap);
            }
            else
            {
                sb.Row(a) = qnvSIInterval::Make(-qnvSIInterval::kMax, highCap);
                eb.Row(a) = qnvSIInterval::Make(lowCap, qnvSIInterval::kMax);
            }
            const std::int32_t c0 = SI::CeilToIndex((lowCap - sc.columnOrigin) * sc.columnInverseSpacing);
            const std::int32_t k0 = SI::FirstLocalAt(c0, sc.columnStep, sc.columnOffset);
            const std::int32_t k1 = std::min(SI::LastColumnAt(sc, highCap), sc.columnCount - 1);
            const float y0 = float(c0) * sc.columnSpacing + sc.columnOrigin;
            AxisRow row{{{-d, -r * q * line.sinElevation * vB, r * q * line.cosElevation}},
                        low.z + (y0 - low.y) * h - r * q / line.cosElevation,
                        c0,
                        stepZ,
                        sc.columnStep,
                        sc.columnOffset};
            // Level, the step term is a signed zero and z0 + 0 is z0 unless z0
            // is a zero itself.
            if (stepZ == 0.0f && row.z0 != 0.0f)
            {
                SI::LevelRow level{{{row.normal[0], row.normal[1], row.normal[2]}}, row.z0};
                SI::LowerRow<S, B, C>(sc, a, std::max(k0, 0), k1, level);
                continue;
            }
            SI::LowerRow<S, B, C>(sc, a, std::max(k0, 0), k1, row);
        }
    }

    // The ball at c outside the previous move's end region and this move's
    // start region.
    template <bool S, bool B, bool C>
    static void ProcessJointSphere(FieldScanner& sc, const Point3& c, float r, float rSquared,
                                   const RowBuffer& pb, const RowBuffer& sb)
    {
        const SI::qnvBordersSphere sphere(SI::XY(c), r, rSquared);
        const qnvSIInterval range = sphere.GetRange();
        std::int64_t first = std::max(SI::FirstRowAt(sc, range.low), 0);
        std::int64_t last = std::min(SI::LastRowAt(sc, range.high), sc.rowCount - 1);
        pb.LimitToClosedSides(first, last);
        sb.LimitToClosedSides(first, last);
        if (first > last)
            return;
        NailWindow window;
        window.swapped = S;
        window.firstRow = std::int32_t(first);
        window.lastRow = std::int32_t(last);
        window.firstNail = SI::FirstColumnAt(sc, c.y - r);
        window.lastNail = SI::LastColumnAt(sc, c.y + r);
        if (B && !SI::NarrowToRaisedGroups<S>(sc, window, c.z - r))
            return;
        first = std::max<std::int64_t>(first, window.firstRow);
        last = std::min<std::int64_t>(last, window.lastRow);
        SI::SphereRowRecord record(c.x, c.y, c.z, rSquared);
        for (std::int32_t a = std::int32_t(first); a <= last; ++a)
        {
            const float x = SI::RowCoordinate(sc, a);
            qnvSIInterval set = qnvSIInterval::Everything();
            if (pb.Holds(a))
            {
                set = pb.Row(a);
                set.Complement();
            }
            qnvSIInterval outside = qnvSIInterval::Everything();
            if (sb.Holds(a))
            {
                outside = sb.Row(a);
                outside.Complement();
            }
            const auto write = [&](qnvSIInterval part, const qnvSIInterval& outsidePart)
            {
                part.IntersectWith(outsidePart);
                if (part.IsUnbounded())
                    part.IntersectWith(sphere.GetInterval(x));
                part.ForEachRange([&](float lo, float hi)
                                  { SI::WriteSphereRow<S, B, C>(sc, record, a, x, lo, hi, window); });
            };
            // Both regions bounded on this row and apart: one hole covering
            // both would leave the ball between them uncut, so the row is
            // split at the end of the lower hole and each half keeps one.
            if (set.HasInnerHole() && outside.HasInnerHole() &&
                (set.holeHigh < outside.holeLow || outside.holeHigh < set.holeLow))
            {
                const float split = set.holeHigh < outside.holeLow ? set.holeHigh : outside.holeHigh;
                for (const qnvSIInterval& half : {qnvSIInterval::Make(-qnvSIInterval::kMax, split),
                                                  qnvSIInterval::Make(split, qnvSIInterval::kMax)})
                {
                    qnvSIInterval part = set, outsidePart = outside;
                    part.IntersectWith(half);
                    outsidePart.IntersectWith(half);
                    write(part, outsidePart);
                }
            }
            else
            {
                write(set, outside);
            }
        }
    }

    template <bool S, bool B, bool C> static void Move(qnvSolidBallIntersector& self, qnvSIMoveLine& line)
    {
        FieldScanner& sc = self.Scanner(S, B, C);
        const int i = self.m_pairIndex;
        RowBuffer& sb = self.m_buffers[i];
        RowBuffer& eb = self.m_buffers[i + 2];
        const RowBuffer& pb = self.m_buffers[3 - i];
        self.SetCurrentStamp();
        if (line.lengthXY == 0.0f)
            // No body: a retract (or a move of length 0) owes its start ball.
            RowBuffer::MarkVerticalMove(line.delta.z >= 0.0f, sb, eb);
        else if (line.delta.x == 0.0f)
            ScanAxisMove<S, B, C>(sc, line, sb, eb);
        else
            ScanSlopedMove<S, B, C>(sc, line, sb, eb);
        // The joint ball is the previous move's end ball.
        self.SetPreviousStamp();
        ProcessJointSphere<S, B, C>(sc, line.start, line.radius, line.radiusSquared, pb, sb);
        self.m_pairIndex = 1 - i;
    }

    template <bool S, bool B, bool C> static void Finish(qnvSolidBallIntersector& self)
    {
        const int i = self.m_pairIndex;
        RowBuffer& next = self.m_buffers[i];
        next.Reset();
        const qnvSIMoveLine& line = self.MoveLine();
        ProcessJointSphere<S, B, C>(self.Scanner(S, B, C), line.end, line.radius, line.radiusSquared,
                                    self.m_buffers[3 - i], next);
        self.ResetBuffers();
    }
};

qnvSolidBallIntersector::qnvSolidBallIntersector(qnvFieldWorkpiece& workpiece,
                                                 const qnvSolidIntersectorStaticOptions& options,
                                                 float diameter, float secondSize, float thirdSize,
                                                 float distanceToTip)
    : qnvSolidIntersector(workpiece, options, diameter, secondSize, thirdSize, distanceToTip)
{
    RowBuffer::CreateRingForTool(m_buffers, diameter, GetScanner(0));
}

qnvSolidBallIntersector::~qnvSolidBallIntersector()
{
    RowBuffer::FreeRing(m_buffers);
}

void qnvSolidBallIntersector::ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line)
{
    SI::DispatchScanVariant(swapped, blockMaxima, chainingOff,
                            SI::MoveBody<Scans, qnvSolidBallIntersector, qnvSIMoveLine>{*this, line});
}

void qnvSolidBallIntersector::FlushBuffers(bool blockMaxima, bool chainingOff)
{
    SI::DispatchScanVariant(IsSwapped(), blockMaxima, chainingOff,
                            SI::FinishBody<Scans, qnvSolidBallIntersector>{*this});
}

void qnvSolidBallIntersector::ResetBuffers()
{
    RowBuffer::ResetRing(m_buffers);
}

void qnvSolidBallIntersector::OnSwapChange(bool, qnvSIMoveLine&)
{
    // The previous end region is stored in the other orientation: the joint
    // ball is cut over its whole disc outside the new start region.
    m_buffers[3 - m_pairIndex].Reset();
}

void qnvSolidBallIntersector::AdjustEndPoints(Point3& start, Point3& end)
{
    start.z += GetRadius();
    end.z += GetRadius();
}
} // namespace Ardeval

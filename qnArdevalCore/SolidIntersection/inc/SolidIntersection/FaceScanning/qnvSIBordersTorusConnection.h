#pragma once
// Where a sloped torus move's side sweep meets the torus standing at either
// end. The connection curve is the torus silhouette cast on the scan plane,
// relative to the tool axis: from one side point sign R (-uy, ux) through the
// silhouette points (along, across) turned into the scan frame by the unit
// direction u, back along the mirrored points (across negated) to the other
// side point. It is kept as runs monotone in the row coordinate so that a
// row finds its crossings by binary search per run.
//
// qnvBordersTorusConnection answers, per row, the part of the row that the
// move's middle region covers as seen from one end: from the sorted
// crossings (none: empty, with the debug line "No intersection in
// torus-connection where expected!"; one: [y, +max]; two: [y0, y1]; three:
// [y0, +max] without [y1, y2]; more: pieces of consecutive pairs), complemented
// by the parity of the crossings, the signs of D.B and of the slope and the
// end. Rows before its range lie outside it when IsOpenBelow (at the start:
// D.A >= 0), rows after it when IsOpenAbove (at the start: D.A <= 0); the
// end reverses both. The border points to the curve, which must outlive it;
// the curve holds the scratch of the row queries, so one curve serves one
// thread.
#include "SolidIntersection/FaceScanning/qnvSIBorders.h"
#include "SolidIntersection/FaceScanning/qnvSIExtendedInterval.h"

#include <utility>
#include <vector>

namespace Ardeval
{
namespace SI
{
struct qnvSITorusConnectionCurve
{
    struct Run
    {
        int first;
        int last;
    };
    using Segment = std::pair<qnvSIPoint2, qnvSIPoint2>;

    // From silhouette points (along, across, z), the move's unit direction,
    // the tool radius and the sign of the slope (+1 for >= 0).
    void Build(const std::vector<qnvSIPoint3>& silhouette, const qnvSIPoint2& moveDirectionXY,
               float toolRadius, float slopeSign);
    // The segments of every run that spans x (clamped to [minX, maxX]).
    void Lookup(float x, std::vector<Segment>& segments) const;

    std::vector<qnvSIPoint2> points;
    std::vector<Run> runs;
    bool firstRunIncreasing = true;
    float minX = 0.0f;
    float maxX = 0.0f;
    // Scratch of the borders' row queries.
    mutable std::vector<float> crossings;
    mutable std::vector<Segment> segments;
};

class qnvBordersTorusConnection final : public qnvBordersEndingBase<qnvSIExtInterval>
{
public:
    qnvBordersTorusConnection(const qnvSIPoint2& center, const qnvSIPoint2& moveDelta, float moveSlope,
                              bool isStart, const qnvSITorusConnectionCurve& curve);
    qnvSIExtInterval GetRange() const override;
    qnvSIExtInterval GetInterval(float x) const override;
    bool IsOpenBelow() const override { return openBelow; }
    bool IsOpenAbove() const override { return openAbove; }

    qnvSIPoint2 center;
    const qnvSITorusConnectionCurve* curve;
    bool complementParity;
    bool openBelow;
    bool openAbove;
    bool oddOpens;
};
} // namespace SI
} // namespace Ardeval

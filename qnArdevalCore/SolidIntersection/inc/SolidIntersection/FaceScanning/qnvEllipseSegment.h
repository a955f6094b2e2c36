#pragma once
// An elliptic arc, or a whole ellipse, of a projected face: the points
// center + minor cos(phi) minorAxis + major sin(phi) (minorAxis.y,
// -minorAxis.x), the arc running clockwise from center + arcStart to center +
// arcEnd. Not inverted, the face lies inside the ellipse: on a row that
// crosses the arc twice the face lies between the crossings, on a row that
// crosses it once beyond that crossing. Inverted, the face lies outside, and
// a row crossing the arc twice loses the columns between the crossings.
// acceptLevelChord (inverted arcs whose ends have the same y) counts every
// crossing as on the arc. A major semi-axis within 1e-6 of 0 leaves the
// segment with an empty range and no crossings. minorAxis is a unit vector;
// a given one within 1e-6 of 0 becomes (0, 1).
#include "SolidIntersection/FaceScanning/qnvSegment.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvEllipseSegment final : public qnvSegment
{
public:
    struct RowCrossings
    {
        bool lowValid = false;
        float xLow = 0.0f;
        bool highValid = false;
        float xHigh = 0.0f;
    };

    explicit qnvEllipseSegment(const qnvSweepGrid* grid);
    qnvEllipseSegment(const qnvEllipseSegment& other) = default;

    void SetArc(const Vector2d& centerPoint, float majorAxis, float minorAxisLength, const Vector2d& axis,
                const Vector2d& start, const Vector2d& end);
    // An arc of an ellipse seen edge-on (minor 0).
    void SetFlatArc(const Vector2d& centerPoint, float majorAxis, const Vector2d& axis, const Vector2d& start,
                    const Vector2d& end);
    void SetFull(const Vector2d& centerPoint, float majorAxis, float minorAxisLength, const Vector2d& axis);
    // The half on the side of +axis.
    void SetHalf(const Vector2d& centerPoint, float majorAxis, float minorAxisLength, const Vector2d& axis);

    // Where the row at y crosses the ellipse, and whether each crossing lies
    // on the arc; the x values are grid coordinates.
    RowCrossings GetRowCrossings(float y) const;
    // The arc's extent across the rows, from its ends and the ellipse's
    // lowest and highest points where they lie on it (always for a whole
    // ellipse).
    void ComputeArcRowRange(bool transposed);

    void ClipRow(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                 bool transposed) const override;
    void ClipRowInverted(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                         bool transposed) override;
    // "[Full Ellipse]Ellipse: [x,y] to [x,y] inverted: 0|1 major: a minor: b".
    std::wstring ToString() const override;
    void Transpose() override;
    bool AddShareKey(qnvSIShareKey& key) const override;
    // Every member but the grid as kShapeWords words, and back.
    static constexpr int kShapeWords = 18;
    std::uint32_t* SaveShape(std::uint32_t* out) const;
    const std::uint32_t* LoadShape(const std::uint32_t* in);

    Vector2d minorAxis = Vector2d(0.0f, 1.0f);
    Vector2d center;
    float minor = 0.0f;
    float minorSquared = 0.0f;
    float major = 0.0f;
    float majorSquared = 0.0f;
    bool axisMostlyX = false;
    float axisRatio = 0.0f;
    float axisRatioSquared = 0.0f;
    bool acceptLevelChord = false;
    Vector2d arcStart;
    Vector2d arcEnd;
    bool isFull = false;

private:
    void Clip(qnvColumnIntervals& intervals, float y, bool transposed, bool isInverted) const;
    // The lowest and the highest point relative to the center.
    void GetExtremePoints(Vector2d& lowest, Vector2d& highest) const;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval

#pragma once
// A straight boundary piece of a projected face. Its normal points into the
// face; faceBegins (normal.x >= 0) says the face lies at the larger columns
// along a row. On a row the crossing x = (y - lower.y) x inverseSlope +
// lower.x is not clamped to the segment: the row range alone limits it. A
// segment whose ends have the same y (two equal points included) is
// horizontal and never clips.
#include "SolidIntersection/FaceScanning/qnvSegment.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvLineSegment final : public qnvSegment
{
public:
    explicit qnvLineSegment(const qnvSweepGrid* grid, bool isInverted = false);
    qnvLineSegment(const qnvLineSegment& other) = default;

    // The face on the right of start -> end; innerRange narrows the row range
    // by the margin instead of widening it.
    void Set(const Vector2d& start, const Vector2d& end, bool innerRange);
    // The face on the side of `inside`.
    void SetTowards(const Vector2d& start, const Vector2d& end, const Vector2d& inside);

    void ClipRow(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                 bool transposed) const override;
    void ClipRowInverted(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                         bool transposed) override;
    // "Line: [x,y] to [x,y] faceBegins: 0|1", lower point first.
    std::wstring ToString() const override;
    void Transpose() override;
    bool AddShareKey(qnvSIShareKey& key) const override;
    // Every member but the grid as kShapeWords words, and back.
    static constexpr int kShapeWords = 11;
    std::uint32_t* SaveShape(std::uint32_t* out) const;
    const std::uint32_t* LoadShape(const std::uint32_t* in);

    Vector2d lower;
    Vector2d upper;
    Vector2d normal;
    bool isHorizontal = false;
    bool faceBegins = false;
    float inverseSlope = 0.0f;

private:
    void SetFromNormal(const Vector2d& start, const Vector2d& end, bool innerRange);
    void Clip(qnvColumnIntervals& intervals, float y, bool transposed, bool isInverted) const;
};

// The chord from center + arcStart to center + arcEnd: a disc seen edge-on,
// the face towards center + direction, or towards center - direction.
void SetLineFromArcEnds(qnvLineSegment& line, const qnvSegment::Vector2d& center,
                        const qnvSegment::Vector2d& direction, const qnvSegment::Vector2d& arcStart,
                        const qnvSegment::Vector2d& arcEnd, bool towardsDirection);
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval

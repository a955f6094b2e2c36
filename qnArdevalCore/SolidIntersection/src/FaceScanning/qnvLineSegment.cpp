/*
 * Holds one straight edge of a face outline and narrows a row's column interval to the side its
 * normal points to. The setters choose a normal and pass on to SetFromNormal, which orders the
 * ends by y and derives the slope, the side flag and the row range that the clipping relies on.
 * Transpose rebuilds the same values with x and y exchanged, and the share key and the saved words
 * carry them too.
 */
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"

#include "SolidIntersection/FaceScanning/qnvSILineShare.h"

#include <cstring>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
qnvLineSegment::qnvLineSegment(const qnvSweepGrid* grid, bool isInverted) : qnvSegment(grid)
{
    SetInverted(isInverted);
}

// The normal is the edge direction turned a quarter clockwise, so the face lies to the right of
// start to end: (0,0) to (0,10) gives (10,0), and the columns on the +x side are kept.
void qnvLineSegment::Set(const Vector2d& start, const Vector2d& end, bool innerRange)
{
    normal = Vector2d(end.y - start.y, -(end.x - start.x));
    SetFromNormal(start, end, innerRange);
}

void qnvLineSegment::SetTowards(const Vector2d& start, const Vector2d& end, const Vector2d& inside)
{
    normal = Vector2d(end.y - start.y, -(end.x - start.x));
    const Vector2d toInside = inside - start;
    // A negative dot product means the normal points away from the inside point; the order of the
    // two ends therefore does not matter here.
    if (normal.x * toInside.x + normal.y * toInside.y < 0.0f)
        normal = -normal;
    SetFromNormal(start, end, false);
}

void qnvLineSegment::SetFromNormal(const Vector2d& start, const Vector2d& end, bool innerRange)
{
    isHorizontal = start.y == end.y;
    // Never read on a horizontal line; 0 keeps the words a function of the ends.
    inverseSlope = isHorizontal ? 0.0f : (start.x - end.x) / (start.y - end.y);
    faceBegins = normal.x >= 0.0f;
    if (end.y >= start.y)
    {
        lower = start;
        upper = end;
    }
    else
    {
        lower = end;
        upper = start;
    }
    if (innerRange)
        ComputeInnerRowRange(lower.y, upper.y, false);
    else
        ComputeRowRange(lower.y, upper.y, false);
}

void qnvLineSegment::Clip(qnvColumnIntervals& intervals, float y, bool transposed, bool isInverted) const
{
    if (isHorizontal)
        return;
    const float x = (y - lower.y) * inverseSlope + lower.x;
    // Uninverted, a face that begins at the line keeps the columns above x, and one that ends
    // there keeps those up to x. Inversion exchanges the two cases.
    if (isInverted == faceBegins)
        intervals.KeepUpTo(GetUpperColumn(x, transposed));
    else
        intervals.KeepAbove(GetLowerColumn(x, transposed));
}

void qnvLineSegment::ClipRow(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t,
                             bool transposed) const
{
    Clip(intervals, rowCoordinate, transposed, inverted);
}

void qnvLineSegment::ClipRowInverted(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t,
                                     bool transposed)
{
    Clip(intervals, rowCoordinate, transposed, !inverted);
}

std::wstring qnvLineSegment::ToString() const
{
    std::wostringstream text;
    text << L"Line: [" << lower.x << L"," << lower.y << L"] to [" << upper.x << L"," << upper.y
         << L"] faceBegins: " << (faceBegins ? 1 : 0);
    return text.str();
}

bool qnvLineSegment::AddShareKey(qnvSIShareKey& key) const
{
    AddBaseKey(key, 1u);
    for (const Vector2d* p : {&lower, &upper, &normal})
    {
        key.Add(p->x);
        key.Add(p->y);
    }
    key.Add((isHorizontal ? 1u : 0u) | (faceBegins ? 2u : 0u));
    key.Add(inverseSlope);
    return true;
}

std::uint32_t* qnvLineSegment::SaveShape(std::uint32_t* out) const
{
    out = SaveBase(out);
    const float v[7] = {lower.x, lower.y, upper.x, upper.y, normal.x, normal.y, inverseSlope};
    std::memcpy(out, v, sizeof v);
    // Word 7 packs both flags behind the seven floats. LoadShape reads the same eight words, so a
    // change of order or count must be made in both.
    out[7] = (isHorizontal ? 1u : 0u) | (faceBegins ? 2u : 0u);
    return out + 8;
}

const std::uint32_t* qnvLineSegment::LoadShape(const std::uint32_t* in)
{
    in = LoadBase(in);
    float v[7];
    std::memcpy(v, in, sizeof v);
    lower = Vector2d(v[0], v[1]);
    upper = Vector2d(v[2], v[3]);
    normal = Vector2d(v[4], v[5]);
    inverseSlope = v[6];
    isHorizontal = (in[7] & 1u) != 0;
    faceBegins = (in[7] & 2u) != 0;
    return in + 8;
}

void qnvLineSegment::Transpose()
{
    std::swap(lower.x, lower.y);
    std::swap(upper.x, upper.y);
    // The normal is exchanged, not recomputed from the ends: a transposition mirrors the plane, so
    // the quarter turn would point to the wrong side.
    std::swap(normal.x, normal.y);
    if (lower.y > upper.y)
        std::swap(lower, upper);
    faceBegins = normal.x >= 0.0f;
    isHorizontal = lower.y == upper.y;
    inverseSlope = isHorizontal ? 0.0f : (lower.x - upper.x) / (lower.y - upper.y);
    ComputeRowRange(lower.y, upper.y, true);
}

void SetLineFromArcEnds(qnvLineSegment& line, const qnvSegment::Vector2d& center,
                        const qnvSegment::Vector2d& direction, const qnvSegment::Vector2d& arcStart,
                        const qnvSegment::Vector2d& arcEnd, bool towardsDirection)
{
    // The arc ends are offsets from the centre; the chord's face side is the one holding the
    // centre moved along or against the direction.
    const qnvSegment::Vector2d inside = towardsDirection ? center + direction : center - direction;
    line.SetTowards(center + arcStart, center + arcEnd, inside);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval

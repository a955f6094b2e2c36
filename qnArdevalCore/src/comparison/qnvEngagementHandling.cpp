/*
 * Collects, for one tool move at a time, the angles around the tool axis at which material was
 * removed, sorted into height levels along the axis and radius rings around it. StartTracking must
 * come first, since OnNewMove uses the spacings it stores. OnNewMove then derives the tool's pose
 * and feed direction, and SetNailDirection has to match the nails passed to OnNail. EvaluateEnd
 * turns nail ends into arcs, which AddAngles cuts out of lists of free angles. GetEngagementAngles
 * returns the gaps, so it must be called before the next move or StopTracking clears them.
 */
#include <qnArdevalCore/comparison/qnvEngagementHandling.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iomanip>
#include <sstream>
#include <string>

namespace Ardeval
{
namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kFloatMax = 3.4028235e38f;
constexpr double kDegrees = 57.29577951308232;
using Point = cadcam::qnTPoint3d<float>;

float Dot(const float (&a)[3], const float (&b)[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Store(const Point& p, float (&out)[3])
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// The degree sign as the two characters the log has always shown.
std::wstring LevelLine(const qnvEngagementHandling::IntervalList& engaged)
{
    std::wstring line;
    wchar_t number[64];
    for (const qnvEngagementHandling::Interval& interval : engaged)
    {
        std::swprintf(number, 64, L"%f", interval.first * kDegrees);
        line += L" [" + std::wstring(number) + L"\u00C2\u00B0,";
        std::swprintf(number, 64, L"%f", interval.second * kDegrees);
        line += std::wstring(number) + L"\u00C2\u00B0],";
    }
    // Drops the comma after the last interval. The test is needed because pop_back on an empty
    // string is undefined.
    if (!line.empty())
        line.pop_back();
    return line;
}
} // namespace

qnvEngagementHandling::qnvEngagementHandling(const qnvToolList& tools, const qnvAdditionalToolData& toolData)
    : m_tools(&tools), m_toolData(&toolData)
{
    // The angle lists and m_removedLength hold a single move, so moves handled in parallel would
    // mix their results.
    needsImmediateResults = true;
    allowsParallelMoves = false;
}

void qnvEngagementHandling::StartTracking(const ArdevalUtil::qnFieldCoordinateScaling& x,
                                          const ArdevalUtil::qnFieldCoordinateScaling& y,
                                          const ArdevalUtil::qnFieldCoordinateScaling& z, float precision,
                                          float minimumLength, float minimumLengthRing0)
{
    m_tracking = true;
    m_axes[0] = x;
    m_axes[1] = y;
    m_axes[2] = z;
    // Fallback level size: a precision of 0 with spacings 0.5, 0.5 and 0.25 gives 0.25. The
    // largest spacing, 0.5 here, serves as the width of a nail in EvaluateEnd.
    const float smallest = std::min(x.spacing, std::min(y.spacing, z.spacing));
    // Not "<= 1e-6": NaN would pass and every later index be undefined.
    m_precision = precision > 1e-6f ? precision : smallest;
    m_minimumLength = minimumLength;
    m_minimumLengthRing0 = minimumLengthRing0;
    m_largestSpacing = std::max(x.spacing, std::max(y.spacing, z.spacing));
}

void qnvEngagementHandling::StopTracking()
{
    if (!m_tracking)
        return;
    m_tracking = false;
    // Swapping with an empty vector releases the memory, which clear() would not promise.
    std::vector<IntervalList>().swap(m_heightAngles);
    std::vector<IntervalList>().swap(m_radiusAngles);
}

void qnvEngagementHandling::ResetMove()
{
    m_heightAngles.clear();
    m_radiusAngles.clear();
    std::fill(m_removedLength, m_removedLength + 3, 0.0f);
}

void qnvEngagementHandling::SetNailDirection(const qnvCoordinateSelector& direction)
{
    // The remainder keeps the value usable as an index into m_axes and m_removedLength.
    m_direction = direction.GetIndex() % 3;
}

void qnvEngagementHandling::SetMoveValues(const float (&midpoint)[3], const MATH::Quaternion<float>& orientation,
                                          const float (&moveVector)[3], float bottomZoneHeight, float tipRadius)
{
    std::copy(midpoint, midpoint + 3, m_midpoint);
    m_orientation = orientation;
    std::copy(moveVector, moveVector + 3, m_moveVector);
    m_moveLength = std::sqrt(moveVector[0] * moveVector[0] + moveVector[1] * moveVector[1] +
                             moveVector[2] * moveVector[2]);
    m_bottomZoneHeight = bottomZoneHeight;
    m_tipRadius = tipRadius;
    // These two limits mark the zone near the tip where an end counts for a ring instead of a
    // height level. A tip radius of 5, a move length of 2 and a spacing of 0.5 give a radius below
    // 3.5 and a height below 2.
    m_ringLimit = m_tipRadius - m_moveLength / 2.0f - m_largestSpacing;
    m_ringHeightLimit = 2.0f * m_largestSpacing + m_moveLength / 2.0f;
    using Q = MATH::Quaternion<float>;
    // The tool axes are rotated once per move, so EvaluateEnd needs just three dot products for
    // each nail end.
    Store(Q::Rotate(m_orientation, Point(0, 0, 1)), m_axisZ);
    Store(Q::Rotate(m_orientation, Point(1, 0, 0)), m_axisX);
    Store(Q::Rotate(m_orientation, Point(0, 1, 0)), m_axisY);
    // The conjugate of a unit quaternion is its inverse, so this brings the move vector into the
    // tool's frame. A move straight along the axis has no sideways part and keeps the default feed
    // (1, 0), which avoids a division by zero.
    const Point feed = Q::Rotate(m_orientation.Conjugate(), Point(m_moveVector[0], m_moveVector[1], m_moveVector[2]));
    m_feedX = 1.0f;
    m_feedY = 0.0f;
    const float feedLength = std::sqrt(feed.x * feed.x + feed.y * feed.y);
    if (feedLength > 0.0f)
    {
        m_feedX = feed.x / feedLength;
        m_feedY = feed.y / feedLength;
    }
    m_active = true;
}

void qnvEngagementHandling::OnNewMove(const qnvToolMove& move)
{
    // Reset and deactivation come before the early returns, so a move without flutes, trace or
    // profile shows no results of the move before it and OnNail ignores its nails.
    ResetMove();
    m_active = false;
    const qnvTool& tool = m_tools->GetToolEntryOfMove(move.GetParameters());
    const qnvToolElementRange flutes = tool.GetFluteElements();
    if (flutes.empty() || move.GetTrace() == nullptr)
        return;
    const std::uint64_t key = flutes[0].GetElementId();
    if (!m_toolData->HasToolElementProfileData(key))
        return;
    const MATH::Frame<float> s = move.GetTrace()->GetStartFrame();
    const MATH::Frame<float> e = move.GetTrace()->GetEndFrame();
    const float midpoint[3] = {(s.position.x + e.position.x) / 2.0f, (s.position.y + e.position.y) / 2.0f,
                               (s.position.z + e.position.z) / 2.0f};
    MATH::Quaternion<float> mean((s.orientation.w + e.orientation.w) / 2.0f, (s.orientation.x + e.orientation.x) / 2.0f,
                                 (s.orientation.y + e.orientation.y) / 2.0f, (s.orientation.z + e.orientation.z) / 2.0f);
    const float norm = std::sqrt(mean.w * mean.w + mean.x * mean.x + mean.y * mean.y + mean.z * mean.z);
    // The averaged components no longer have length 1 and must be normalised before they are used
    // as a rotation. A zero norm falls back to the identity.
    mean = norm == 0.0f ? MATH::Quaternion<float>(1, 0, 0, 0)
                        : MATH::Quaternion<float>(mean.w / norm, mean.x / norm, mean.y / norm, mean.z / norm);
    const float vector[3] = {e.position.x - s.position.x, e.position.y - s.position.y, e.position.z - s.position.z};
    // The radius query caches per height and so is not const.
    cadcam::ToolElementProfileData profile = m_toolData->GetToolElementProfileData(key);
    m_profileHeight = profile.GetHeight();
    SetMoveValues(midpoint, mean, vector, profile.GetFullRadiusHeight(), profile.GetMaxRadiusBelow(m_largestSpacing));
}

void qnvEngagementHandling::AddAngles(std::vector<IntervalList>& lists, std::size_t k, float a, float b)
{
    // A new level starts as one free interval over the whole float range. The resize also creates
    // the levels below k, so a vector index is always the level number.
    if (lists.size() <= k)
        lists.resize(k + 1, IntervalList{{-kFloatMax, kFloatMax}});
    // An infinite start would keep the loops below from ending.
    if (!std::isfinite(a) || !std::isfinite(b))
        return;
    while (a < 0.0f)
    {
        a += kTwoPi;
        b += kTwoPi;
    }
    while (a >= kTwoPi)
    {
        a -= kTwoPi;
        b -= kTwoPi;
    }
    IntervalList& free = lists[k];
    // Splits an arc that crosses the full turn: 6.0 to 6.5 becomes 6.0 to 6.283 and then 0 to
    // about 0.217. If b stays within the turn, a and b become equal and the loop ends after one
    // pass.
    while (b > a)
    {
        const float top = std::min(b, kTwoPi);
        SubtractIntervalFromNail(free, a, top);
        a = top - kTwoPi;
        b -= kTwoPi;
    }
}

// The engaged arcs are the gaps between neighbouring free intervals: free up to 1 and again from 2
// gives the arc 1 to 2. A level with one free interval gives an empty list.
void qnvEngagementHandling::EngagedIntervals(const IntervalList& free, IntervalList& engaged)
{
    engaged.clear();
    for (std::size_t k = 0; k + 1 < free.size(); ++k)
        engaged.emplace_back(free[k].second, free[k + 1].first);
}

// Places one end of a removed nail piece in the tool's frame, where c is the height along the axis
// and x and y lie across it, and adds the arc it covers to a ring, a height level or both.
void qnvEngagementHandling::EvaluateEnd(std::int32_t i, std::int32_t j, float height, float length)
{
    const std::uint64_t d = m_direction;
    const ArdevalUtil::qnFieldCoordinateScaling& first = m_axes[(d + 1) % 3];
    const ArdevalUtil::qnFieldCoordinateScaling& second = m_axes[(d + 2) % 3];
    float point[3];
    point[d] = height;
    point[(d + 1) % 3] = static_cast<float>(i) * first.spacing + first.origin;
    point[(d + 2) % 3] = static_cast<float>(j) * second.spacing + second.origin;
    const float rel[3] = {point[0] - m_midpoint[0], point[1] - m_midpoint[1], point[2] - m_midpoint[2]};
    const float c = Dot(m_axisZ, rel);
    const float x = Dot(m_axisX, rel);
    const float y = Dot(m_axisY, rel);
    const float fx = m_feedX, fy = m_feedY;
    const float n = std::sqrt(x * x + y * y);
    // A point exactly on the axis has no angle, and the division below would fail.
    if (n == 0.0f)
        return;
    const float m = std::max(n, m_largestSpacing);
    const float ux = x / n, uy = y / n;
    // Angles start at the side (-fy, fx) of the feed, with the feed direction itself at 90
    // degrees. For feed (1, 0), point (0, 1) gives 0, (1, 0) gives 90, and (-1, 0) is mirrored to
    // 270. The clamp keeps rounding from pushing acos out of its range.
    float p = std::acos(std::max(-1.0f, std::min(1.0f, ux * -fy + uy * fx)));
    if (ux * fx + uy * fy < 0.0f)
        p = kTwoPi - p;
    const float s = m_largestSpacing;
    // Half the angle that a nail's width covers at radius m: a spacing of 1 at radius 10 gives
    // about 4 degrees to each side. Because m is at least the spacing, the argument stays between
    // 0 and 1, and q is at most 45 degrees.
    const float q = std::acos(std::max(-1.0f, std::min(1.0f, 1.0f - s * s / (m * m)))) / 2.0f;
    if (c <= m_bottomZoneHeight + 1e-6f)
    {
        const std::size_t ring = static_cast<std::size_t>(std::floor(m / m_precision));
        // Ring 0 occurs only when the precision is larger than m. A short piece there is dropped
        // altogether, height level included.
        if (ring == 0 && length < m_minimumLengthRing0)
            return;
        AddAngles(m_radiusAngles, ring, p - q, p + q);
    }
    // A negative height must not reach the cast to an unsigned index below.
    if (c < 0.0f)
        return;
    if (m < m_ringLimit && c < m_ringHeightLimit)
        AddAngles(m_radiusAngles, static_cast<std::size_t>(std::floor(m / m_precision)), p - q, p + q);
    else
        AddAngles(m_heightAngles, static_cast<std::size_t>(std::floor(c / m_precision)), p - q, p + q);
}

void qnvEngagementHandling::OnNail(std::int32_t nailA, std::int32_t nailB, float, float, const qnvVertexData*,
                                   const qnvVertexData*, std::int32_t, float from2, float to2, const qnvVertexData*,
                                   const qnvVertexData*, std::int32_t kind2)
{
    if (!m_active || !m_tracking)
        return;
    const float e = std::fabs(to2 - from2);
    // The length counts towards the volume even when both ends are skipped below.
    m_removedLength[m_direction] += e;
    // Kind 1 evaluates the from2 end, kind 0 the to2 end and kind 3 both. With another value the
    // piece adds only its length.
    const bool evaluate[2] = {kind2 == 1 || kind2 == 3, kind2 == 0 || kind2 == 3};
    const float heights[2] = {from2, to2};
    for (int k = 0; k < 2; ++k)
    {
        if (!evaluate[k])
            continue;
        // The first test scales with the height, as float resolution does: near 1000, pieces
        // shorter than 0.001 are ignored.
        if (e < 1e-6f * std::max(std::fabs(from2), std::fabs(to2)) || e < m_minimumLength)
            continue;
        EvaluateEnd(nailA, nailB, heights[k], e);
    }
}

// Estimates the volume once per nail direction that removed something, as length times cell area,
// and averages the estimates. A length of 100 in one direction with spacings of 0.5 gives 25. The
// levels are then converted from free to engaged angles in radians.
void qnvEngagementHandling::GetEngagementAngles(float& volume, std::vector<IntervalList>& heights,
                                                std::vector<IntervalList>& radii) const
{
    double sum = 0.0;
    int count = 0;
    for (int n = 0; n < 3; ++n)
    {
        const float ln = m_removedLength[n];
        if (!(ln > 0.0f))
            continue;
        const float lp = m_removedLength[(n + 1) % 3], lq = m_removedLength[(n + 2) % 3];
        float area = m_axes[(n + 1) % 3].spacing * m_axes[(n + 2) % 3].spacing;
        if (lp > 0.0f && lq > 0.0f)
        {
            // Corrects the area when the directions removed different lengths, unless one is too
            // small for a useful ratio. With ln 10, lp 10 and lq 20 both factors apply, 4 and 0.5,
            // so the area doubles. Equal lengths leave it unchanged.
            if (ln > 0.2f * lq && lp > 0.2f * lq)
                area *= lq * lq / (ln * lp);
            if (ln > 0.2f * lp && lq > 0.2f * lp)
                area *= lp * lp / (ln * lq);
        }
        sum += static_cast<double>(ln) * area;
        ++count;
    }
    volume = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    heights.resize(m_heightAngles.size());
    for (std::size_t k = 0; k < m_heightAngles.size(); ++k)
        EngagedIntervals(m_heightAngles[k], heights[k]);
    radii.resize(m_radiusAngles.size());
    for (std::size_t k = 0; k < m_radiusAngles.size(); ++k)
        EngagedIntervals(m_radiusAngles[k], radii[k]);
}

void qnvEngagementHandling::LogResults() const
{
    float volume = 0.0f;
    std::vector<IntervalList> heights, radii;
    GetEngagementAngles(volume, heights, radii);
    std::wostringstream text;
    text << std::setprecision(8) << volume;
    QNV_DEBUG_LINE(L"volume: " << text.str());
    QNV_DEBUG_LINE(L"heightAngles:");
    // A level without engagement still logs an empty line, so the position below the heading gives
    // the level number.
    for (const IntervalList& level : heights)
        QNV_DEBUG_LINE(LevelLine(level));
    QNV_DEBUG_LINE(L"radiusAngles:");
    for (const IntervalList& ring : radii)
        QNV_DEBUG_LINE(LevelLine(ring));
}
} // namespace Ardeval

/*
 * Answers, for a line of constant x, which stretch of y lies on the wanted side of a curve made
 * from a mirrored silhouette. Build turns the silhouette into a path of points cut into runs
 * monotone in x, Lookup finds the segment of each run at x, and GetInterval interpolates, sorts
 * and pairs the crossings. Build has to come first. A connection holds a pointer to its curve, so
 * the curve must outlive it. GetInterval also writes to buffers inside the curve, so connections
 * sharing one must not run it concurrently.
 */
#include "SolidIntersection/FaceScanning/qnvSIBordersTorusConnection.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <algorithm>

namespace Ardeval
{
namespace SI
{
namespace
{
constexpr float kTorusMax = qnvSIInterval::kMax;
} // namespace

void qnvSITorusConnectionCurve::Build(const std::vector<qnvSIPoint3>& silhouette, const qnvSIPoint2& t,
                                      float radius, float sign)
{
    points.clear();
    runs.clear();
    const float d = sign * radius;
    // The path runs from (0, d) to (0, -d), both turned by t, and these two stand in for
    // silhouette[0] and its mirror image. With t = (0, 1), radius 2 and sign 1 they are (-2, 0)
    // and (2, 0), and a silhouette point (3, 1) becomes (-1, 3).
    const qnvSIPoint2 first(d * -t.y, d * t.x);
    const qnvSIPoint2 last(-first.x, -first.y);
    firstRunIncreasing = sign * t.x >= 0.0f;
    float expected = firstRunIncreasing ? 1.0f : -1.0f;
    points.push_back(first);
    minX = maxX = first.x;
    int runStart = 0;
    const auto visit = [&](float x, float y)
    {
        const qnvSIPoint2 p(x * t.x - y * t.y, y * t.x + x * t.y);
        const float previous = points.back().x;
        points.push_back(p);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        if (p.x == previous)
            return;
        const float step = p.x > previous ? 1.0f : -1.0f;
        if (step != expected)
        {
            const int previousIndex = int(points.size()) - 2;
            // A turn at index 0 has no run to close: the direction assumed at the start was wrong
            // and is flipped. Elsewhere the turning point ends one run and starts the next, so
            // neighbours share it and directions alternate, which Lookup relies on.
            if (previousIndex == 0)
                firstRunIncreasing = !firstRunIncreasing;
            else
            {
                runs.push_back({runStart, previousIndex});
                runStart = previousIndex;
            }
        }
        expected = step;
    };
    const int n = int(silhouette.size());
    for (int k = 1; k < n; ++k)
        visit(silhouette[std::size_t(k)].x, silhouette[std::size_t(k)].y);
    // Comes back along the mirrored half; starting at n - 2 avoids entering the far point twice.
    for (int k = n - 2; k >= 1; --k)
        visit(silhouette[std::size_t(k)].x, -silhouette[std::size_t(k)].y);

    const float previous = points.back().x;
    points.push_back(last);
    minX = std::min(minX, last.x);
    maxX = std::max(maxX, last.x);
    const int lastIndex = int(points.size()) - 1;
    // The closing step may itself turn back, and then it becomes a run of its own.
    if (last.x != previous && (last.x > previous ? 1.0f : -1.0f) != expected)
    {
        if (points.size() > 2)
        {
            runs.push_back({runStart, lastIndex - 1});
            runs.push_back({lastIndex - 1, lastIndex});
            return;
        }
        firstRunIncreasing = !firstRunIncreasing;
    }
    runs.push_back({runStart, lastIndex});
}

void qnvSITorusConnectionCurve::Lookup(float x, std::vector<Segment>& out) const
{
    out.clear();
    x = std::min(std::max(x, minX), maxX);
    bool increasing = firstRunIncreasing;
    for (const Run& run : runs)
    {
        const bool up = increasing;
        increasing = !increasing;
        const float a = points[std::size_t(run.first)].x, b = points[std::size_t(run.last)].x;
        // At a turning point both adjoining runs match, giving two equal crossings, so the parity
        // used by GetInterval is kept. The negated test also skips the run when x is NaN.
        if (!(std::min(a, b) <= x && x <= std::max(a, b)))
            continue;
        // The first point of the run beyond x.
        int lo = run.first, hi = run.last + 1;
        while (lo < hi)
        {
            const int mid = (lo + hi) / 2;
            const float px = points[std::size_t(mid)].x;
            if (up ? px > x : px < x)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (lo > run.last)
            out.emplace_back(points[std::size_t(run.last)], points[std::size_t(run.last)]);
        else if (lo == run.first)
            out.emplace_back(points[std::size_t(lo)], points[std::size_t(lo)]);
        else
            out.emplace_back(points[std::size_t(lo - 1)], points[std::size_t(lo)]);
    }
}

qnvBordersTorusConnection::qnvBordersTorusConnection(const qnvSIPoint2& center_, const qnvSIPoint2& delta,
                                                     float s, bool isStart,
                                                     const qnvSITorusConnectionCurve& curve_)
    : center(center_), curve(&curve_), complementParity(isStart != (s >= 0.0f)),
      openBelow(isStart == (delta.x >= 0.0f)), openAbove(isStart == (delta.x <= 0.0f)),
      oddOpens((delta.y >= 0.0f) == (s >= 0.0f))
{
}

qnvSIExtInterval qnvBordersTorusConnection::GetRange() const
{
    qnvSIExtInterval range;
    range.Set(center.x + curve->minX, center.x + curve->maxX);
    return range;
}

qnvSIExtInterval qnvBordersTorusConnection::GetInterval(float x) const
{
    std::vector<qnvSITorusConnectionCurve::Segment>& segments = curve->segments;
    std::vector<float>& ys = curve->crossings;
    const float u = x - center.x;
    curve->Lookup(u, segments);
    ys.clear();
    for (const qnvSITorusConnectionCurve::Segment& s : segments)
    {
        const qnvSIPoint2& p = s.first;
        const qnvSIPoint2& q = s.second;
        // A segment with equal x values, such as the single-point ones from Lookup, would divide
        // by zero.
        const float y = q.x == p.x ? p.y : (q.y - p.y) / (q.x - p.x) * (u - p.x) + p.y;
        ys.push_back(y + center.y);
    }
    const std::size_t n = ys.size();
    qnvSIExtInterval result;
    if (n == 0)
    {
        QNV_DEBUG_LINE(L"No intersection in torus-connection where expected!");
    }
    else if (n == 1)
    {
        result.Set(ys[0], kTorusMax);
    }
    else
    {
        std::sort(ys.begin(), ys.end());
        if (n == 2)
            result.Set(ys[0], ys[1]);
        else if (n == 3)
            result = qnvSIInterval::WithHole(ys[0], kTorusMax, ys[1], ys[2]);
        else
            result.BuildFromSorted(ys.data(), n);
    }
    // An even count is complemented when complementParity is false, an odd one when oddOpens
    // equals complementParity. For a start with s = 1, complementParity is false, so two crossings
    // at 2 and 5 give everything outside 2 to 5.
    if ((oddOpens && n % 2 == 1) == complementParity)
        result.Complement();
    return result;
}
} // namespace SI
} // namespace Ardeval

/*
 * Computes which parts of a line a moving capsule covers, by intersecting the line with many fixed
 * capsules and merging the results. The constructor fills the list of sampled segments, which the
 * other methods only read. Cover runs the capsule test on each sample and returns sorted, disjoint
 * intervals. CoveredBy and Clip then work on such lists, and SamplingGap tells how far the sampled
 * union may fall short of the continuous sweep.
 */
#include "Oracles/WireSweepOracle.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
namespace
{
WireVec Sub(const WireVec& a, const WireVec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
WireVec Add(const WireVec& a, const WireVec& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
WireVec Scale(const WireVec& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(const WireVec& a, const WireVec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
WireVec Lerp(const WireVec& a, const WireVec& b, double t)
{
    return Add(a, Scale(Sub(b, a), t));
}

// Roots of a s^2 + 2 b s + c <= 0 with a > 0.
bool QuadraticBelowZero(double a, double b, double c, double& low, double& high)
{
    // The middle coefficient is 2b, so the factors 4 and 2 of the usual formula cancel. For a = 1,
    // b = -3, c = 5 the discriminant is 4 and the interval [1, 5]. A tangent line gives disc = 0
    // and an interval of length 0, which still counts as a hit.
    const double disc = b * b - a * c;
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    low = (-b - root) / a;
    high = (-b + root) / a;
    return true;
}

// Grows [low, high] to the hull, so a gap between the two intervals is filled; that is right only
// for pieces of one convex body. Until any is set, low and high are not read.
void Join(bool& any, double& low, double& high, double a, double b)
{
    if (!any)
    {
        low = a;
        high = b;
        any = true;
        return;
    }
    low = std::min(low, a);
    high = std::max(high, b);
}

bool SphereLineInterval(const WireVec& centre, double radius, const WireVec& origin, const WireVec& direction,
                        double& low, double& high)
{
    const WireVec w = Sub(origin, centre);
    // The leading coefficient is 1 only because direction has unit length; the resulting s is then
    // a distance along the line.
    return QuadraticBelowZero(1.0, Dot(w, direction), Dot(w, w) - radius * radius, low, high);
}
} // namespace

bool CapsuleLineInterval(const WireSeg& wire, double radius, const WireVec& origin, const WireVec& direction,
                         double& low, double& high)
{
    bool any = false;
    double a = 0.0, b = 0.0;
    // The capsule is convex: its two balls and its cylinder piece cover it,
    // so the hull of their intervals is its interval.
    if (SphereLineInterval(wire.start, radius, origin, direction, a, b))
        Join(any, low, high, a, b);
    if (SphereLineInterval(wire.end, radius, origin, direction, a, b))
        Join(any, low, high, a, b);
    const WireVec d = Sub(wire.end, wire.start);
    const double length = std::sqrt(Dot(d, d));
    // A segment without length is a single ball, already handled, and has no direction to
    // normalise.
    if (length <= 0.0)
        return any;
    const WireVec e = Scale(d, 1.0 / length);
    const WireVec w = Sub(origin, wire.start);
    const double ue = Dot(direction, e), we = Dot(w, e);
    // Removing the parts along the segment leaves the distance from its axis, so the cylinder
    // becomes a quadratic in s.
    const WireVec up = Sub(direction, Scale(e, ue));
    const WireVec wp = Sub(w, Scale(e, we));
    const double qa = Dot(up, up), qb = Dot(wp, up), qc = Dot(wp, wp) - radius * radius;
    double c0 = -1e300, c1 = 1e300;
    // A line parallel to the axis keeps a constant distance from it: it is either outside for all
    // s or limited by the slab alone. Take a segment from x = 0 to 10, radius 1, and a line along
    // x starting at x = -5: the slab gives [5, 15], the balls [4, 6] and [14, 16], together [4,
    // 16].
    if (qa > 1e-24)
    {
        if (!QuadraticBelowZero(qa, qb, qc, c0, c1))
            return any;
    }
    else if (qc > 0.0)
        return any;
    // Within the slab of the segment: 0 <= we + s ue <= length.
    if (std::fabs(ue) > 1e-15)
    {
        // A line running against the segment has ue < 0 and meets the far end first, hence the
        // swap.
        double s0 = (0.0 - we) / ue, s1 = (length - we) / ue;
        if (s0 > s1)
            std::swap(s0, s1);
        c0 = std::max(c0, s0);
        c1 = std::min(c1, s1);
    }
    else if (we < 0.0 || we > length)
        return any;
    // An empty overlap means the line crosses the endless cylinder only beyond the segment's ends,
    // where just the balls can count.
    if (c0 <= c1)
        Join(any, low, high, c0, c1);
    return any;
}

WireSweepOracle::WireSweepOracle(std::vector<WireSeg> positions, int perStep)
{
    // With nothing to interpolate, the given positions serve as the samples unchanged; an empty
    // list makes Cover return nothing.
    if (positions.size() < 2 || perStep < 1)
    {
        samples = positions;
        return;
    }
    samples.push_back(positions.front());
    // Counting i from 1 avoids storing each border twice: 3 positions with perStep 4 give 1 + 2 *
    // 4 = 9 samples.
    for (std::size_t k = 1; k < positions.size(); ++k)
        for (int i = 1; i <= perStep; ++i)
        {
            const double t = double(i) / double(perStep);
            samples.push_back({Lerp(positions[k - 1].start, positions[k].start, t),
                               Lerp(positions[k - 1].end, positions[k].end, t)});
        }
}

double WireSweepOracle::SamplingGap() const
{
    double gap = 0.0;
    for (std::size_t k = 1; k < samples.size(); ++k)
    {
        const WireVec a = Sub(samples[k].start, samples[k - 1].start);
        const WireVec b = Sub(samples[k].end, samples[k - 1].end);
        // Between two samples each point of the wire moves linearly, and by no more than the
        // farther moving end. Half that distance therefore reaches the nearer sample. Fewer than
        // two samples give 0.
        gap = std::max(gap, std::sqrt(std::max(Dot(a, a), Dot(b, b))));
    }
    return 0.5 * gap;
}

std::vector<LineInterval> WireSweepOracle::Cover(const WireVec& origin, const WireVec& direction,
                                                 double radius) const
{
    std::vector<LineInterval> pieces;
    for (const WireSeg& s : samples)
    {
        double a = 0.0, b = 0.0;
        if (CapsuleLineInterval(s, radius, origin, direction, a, b))
            pieces.push_back({a, b});
    }
    // The merge below compares only with the last merged interval, which is enough only when the
    // pieces come in order of low.
    std::sort(pieces.begin(), pieces.end(),
              [](const LineInterval& p, const LineInterval& q) { return p.low < q.low; });
    std::vector<LineInterval> merged;
    for (const LineInterval& p : pieces)
    {
        if (!merged.empty() && p.low <= merged.back().high)
            merged.back().high = std::max(merged.back().high, p.high);
        else
            merged.push_back(p);
    }
    return merged;
}

// Expects outer sorted by low, as Cover returns it; from marks how far the piece is covered so
// far. For the piece [0, 10], tol 0.1 and outer [0, 4], [4.05, 10], from goes 0.1, 4, 10 and the
// piece counts as covered. A second interval starting at 4.2 would stop the walk at 4.
bool CoveredBy(const std::vector<LineInterval>& inner, const std::vector<LineInterval>& outer, double tol)
{
    for (const LineInterval& piece : inner)
    {
        double from = piece.low + tol;
        const double to = piece.high - tol;
        // Pieces no longer than 2 tol shrink to nothing and count as covered.
        if (from >= to)
            continue;
        // Walk the outer intervals in order, allowing gaps up to tol between them.
        for (const LineInterval& o : outer)
        {
            if (o.high < from)
                continue;
            if (o.low > from + tol)
                break;
            from = std::max(from, o.high);
            if (from >= to)
                break;
        }
        if (from < to)
            return false;
    }
    return true;
}

std::vector<LineInterval> Clip(const std::vector<LineInterval>& intervals, double low, double high)
{
    std::vector<LineInterval> out;
    for (const LineInterval& p : intervals)
    {
        const double a = std::max(p.low, low), b = std::min(p.high, high);
        // The strict comparison drops intervals that only touch the window: [0, 5] clipped to [5,
        // 8] leaves nothing. The order of the input is kept.
        if (a < b)
            out.push_back({a, b});
    }
    return out;
}
} // namespace sioracle

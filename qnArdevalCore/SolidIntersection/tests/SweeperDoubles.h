#pragma once
// Sweepers for the tests of the sweeper-driven intersectors: one that records
// every call it receives, and a ball that lowers the nails of a one-sided
// intersector's scanner to the lowest point of its sphere along each sweep
// (dense samples refined by a ternary search), stamping at StartSweep and
// FinishSweep the way the solid sweepers do.
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"
#include "SolidIntersection/Sweepers/qnvSweeper.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sitest
{
// One logged call. Points that the call does not supply stay default constructed, so a test should
// compare only those that belong to the named call.
struct SweeperCall
{
    std::string name;
    Ardeval::qnvSolidPosition::Point position;
    Ardeval::qnvSolidPosition::Point orientation;
    Ardeval::qnvSolidPosition::Point move;
};

class RecordingSweeper : public Ardeval::SI::Solid::qnvSweeper
{
public:
    // Both pointers may be null, which switches the log or the counter off. The radii are stored
    // as given and not checked against largest.
    RecordingSweeper(float largest, float bottom, float h, float lower, float upper, bool cone = false,
                     std::vector<SweeperCall>* log_ = nullptr, int* destroyed_ = nullptr)
        : qnvSweeper(largest, bottom, h, true, true), lowerRadius(lower), upperRadius(upper), isCone(cone),
          log(log_), destroyed(destroyed_)
    {
    }
    // Counting in a variable outside the object lets a test see the deletion after the sweeper
    // itself is gone.
    ~RecordingSweeper() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }

    void SetPosition(const Ardeval::qnvSolidPosition& p) override
    {
        Record("SetPosition", p.position, p.orientation.GetVector(), {});
    }
    void StartSweep(const Ardeval::qnvSweepDirections& d) override
    {
        Record("StartSweep", {}, d.orientation.GetVector(), d.move.vector);
    }
    void Sweep(const Ardeval::qnvSweepDirections& d, const Ardeval::qnvSolidPosition& end) override
    {
        // The orientation logged is the one at the end position, not the one in the directions;
        // StartSweep logs the latter.
        Record("Sweep", end.position, end.orientation.GetVector(), d.move.vector);
    }
    void FinishSweep() override { Record("FinishSweep", {}, {}, {}); }
    bool IsConeSweeper() const override { return isCone; }
    float GetTopRadius() const override { return upperRadius; }
    float GetBottomRadius() const override { return lowerRadius; }
    void DebugDraw(Ardeval::qnvDebugDrawGroup&) override {}

    float lowerRadius;
    float upperRadius;
    bool isCone;

private:
    void Record(const char* name, const Ardeval::qnvSolidPosition::Point& p,
                const Ardeval::qnvSolidPosition::Point& o, const Ardeval::qnvSolidPosition::Point& m)
    {
        // Calls are appended, so several sweepers sharing one log show their calls in the order
        // they happened.
        if (log != nullptr)
            log->push_back({name, p, o, m});
    }
    std::vector<SweeperCall>* log;
    int* destroyed;
};

// The sweeper's position is the sphere's lowest point along its axis: the
// centre lies r further along the axis.
class BallSweeper : public Ardeval::SI::Solid::qnvSweeper
{
public:
    using Point = Ardeval::qnvSolidPosition::Point;

    // Keeps the address of the owner's scanner, so the ranges and the nail setter are read afresh
    // at each stamp.
    BallSweeper(Ardeval::qnvSolidIntersectorOneSide& owner, float r, float bottom = 0.0f)
        : qnvSweeper(r, bottom, r, true, true), scanner(&owner.GetScanner()), radius(r)
    {
    }

    // Only moves the centre and cuts nothing. It has to come before StartSweep, which stamps at
    // the stored centre.
    void SetPosition(const Ardeval::qnvSolidPosition& p) override { centre = Centre(p); }
    void StartSweep(const Ardeval::qnvSweepDirections&) override { Lower(centre, centre); }
    void Sweep(const Ardeval::qnvSweepDirections&, const Ardeval::qnvSolidPosition& end) override
    {
        const Point next = Centre(end);
        Lower(centre, next);
        // The next sweep starts where this one ended, so a chain needs no new SetPosition. The
        // centre runs straight between the two ends even if the orientation changes.
        centre = next;
    }
    void FinishSweep() override { Lower(centre, centre); }
    float GetTopRadius() const override { return radius; }
    float GetBottomRadius() const override { return 0.0f; }
    void DebugDraw(Ardeval::qnvDebugDrawGroup&) override {}

private:
    Point Centre(const Ardeval::qnvSolidPosition& p) const
    {
        return p.position + p.orientation.GetVector() * radius;
    }
    // The sphere's underside over (x, y) with its centre at a + t (b - a).
    double Under(const Point& a, const Point& b, double t, double x, double y) const
    {
        const double cx = a.x + t * (b.x - a.x), cy = a.y + t * (b.y - a.y), cz = a.z + t * (b.z - a.z);
        const double d2 = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        const double r2 = double(radius) * radius;
        // At the ends of the covered interval rounding can make d2 slightly larger than r2; the
        // maximum keeps the root from becoming NaN.
        return cz - std::sqrt(std::max(0.0, r2 - d2));
    }
    // Lowers the nails under a sphere whose centre moves from a to b; equal points stamp it in
    // place.
    void Lower(const Point& a, const Point& b)
    {
        const auto& xs = scanner->xAxis;
        const auto& ys = scanner->yAxis.divisionScaling;
        const float lx = std::min(a.x, b.x) - radius, hx = std::max(a.x, b.x) + radius;
        const float ly = std::min(a.y, b.y) - radius, hy = std::max(a.y, b.y) + radius;
        // Ceil and floor keep the grid lines inside the sweep's bounding box: with origin 0,
        // spacing 0.5 and a box from 1.2 to 3.1 they give 3 to 6. The range ends are exclusive,
        // hence the - 1. A box off the field gives i0 > i1 and the loops do nothing.
        const int i0 = std::max(scanner->xRange.begin, int(std::ceil((lx - xs.origin) / xs.spacing)));
        const int i1 = std::min(scanner->xRange.end - 1, int(std::floor((hx - xs.origin) / xs.spacing)));
        const int r0 = std::max(scanner->yRange.begin, int(std::ceil((ly - ys.origin) / ys.spacing)));
        const int r1 = std::min(scanner->yRange.end - 1, int(std::floor((hy - ys.origin) / ys.spacing)));
        for (int r = r0; r <= r1; ++r)
        {
            for (int i = i0; i <= i1; ++i)
            {
                const double x = xs.origin + float(i) * xs.spacing, y = ys.origin + float(r) * ys.spacing;
                // The covered t-interval, where the horizontal distance is
                // at most r; the underside is convex on it.
                const double vx = double(b.x) - a.x, vy = double(b.y) - a.y;
                const double wx = double(a.x) - x, wy = double(a.y) - y;
                // Solves qa t^2 + qb t + qc <= 0 for the horizontal distance. A centre going from
                // x = -3 to 3 over a nail at 0 with radius 1 has qa = 36, qb = -36, qc = 8 and
                // covers t from 1/3 to 2/3.
                const double qa = vx * vx + vy * vy, qb = 2.0 * (vx * wx + vy * wy);
                const double qc = wx * wx + wy * wy - double(radius) * radius;
                double lo = 0.0, hi = 1.0;
                // A stamp or a purely vertical move has no horizontal travel to divide by: the
                // nail is covered for the whole of t from 0 to 1 or not at all.
                if (qa < 1e-18)
                {
                    if (qc > 0.0)
                        continue;
                }
                else
                {
                    const double disc = qb * qb - 4.0 * qa * qc;
                    if (disc < 0.0)
                        continue;
                    lo = std::max(0.0, (-qb - std::sqrt(disc)) / (2.0 * qa));
                    hi = std::min(1.0, (-qb + std::sqrt(disc)) / (2.0 * qa));
                    // The line through the path passes over the nail, but before the start or
                    // after the end of this move.
                    if (lo > hi)
                        continue;
                }
                // On a steadily rising or falling stretch the lowest point is an end, which the
                // search approaches but never evaluates.
                double best = std::min(Under(a, b, lo, x, y), Under(a, b, hi, x, y));
                // Each round keeps two thirds of the interval, so 80 rounds shrink it to about
                // 1e-14 of its length. By convexity the minimum cannot lie in the third that is
                // dropped.
                for (int it = 0; it < 80; ++it)
                {
                    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                    if (Under(a, b, m1, x, y) < Under(a, b, m2, x, y))
                        hi = m2;
                    else
                        lo = m1;
                }
                best = std::min(best, Under(a, b, 0.5 * (lo + hi), x, y));
                // The normal is written only where SetHeight hands back a slot. It points straight
                // up everywhere, so only the heights describe the sphere.
                if (float* slot = scanner->nailSetter->SetHeight(i, r, float(best)))
                    Ardeval::qnvTFieldWorkpiece_NailSetAdapter::WriteNormal(slot, 0.0f, 0.0f, 1.0f);
            }
        }
    }

    Ardeval::qnvSolidIntersectorOneSide::Scanner* scanner;
    float radius;
    // The sphere's centre after the latest SetPosition or Sweep, not the tip position passed in.
    Point centre;
};
} // namespace sitest

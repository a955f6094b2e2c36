// The turning intersector's contour road against a plain 2-D polygon sweep
// on the job of TurningBenchJob.h. The peer keeps the stock's half profile
// (axial x, radius) as an integer polygon at 1 micrometre and, for every
// move, takes Clipper's MinkowskiSum of the insert's polygon (the convex
// parts the intersector cuts with, turned as the tool is) with the move's
// segment and its Difference from the profile. Every iteration runs the
// engine's whole job (both nail families, stamps, turning marks, group
// flags, changed-nail bits) and the peer's on fresh stocks built outside
// the timing; "ratio" is the engine's time over the peer's.
//
// Before timing, the peer's final profile serves as a check: every radial
// and axial nail is compared with the profile's crossings of its line, and
// the longest stretch where the two disagree about material is printed
// with the number of nails beyond the polygonisation tolerance plus one
// snapping tolerance.
#include "TurningBenchJob.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace turningbench;
using Clock = std::chrono::steady_clock;
using Interval = std::pair<double, double>;

// Clipper works on integers: micrometres.
constexpr double kScale = 1000.0;

ClipperLib::IntPoint ToInt(double x, double r)
{
    return ClipperLib::IntPoint(ClipperLib::cInt(std::llround(x * kScale)),
                                ClipperLib::cInt(std::llround(r * kScale)));
}

// The insert's parts in the turning plane about the tool origin, turned by
// the job's orientation.
std::vector<ClipperLib::Path> InsertPolygons(const qnvTurningIntersector& in, const Frame& at)
{
    std::vector<ClipperLib::Path> parts;
    for (const auto& part : in.GetConvexParts())
    {
        ClipperLib::Path path;
        for (const Point& p : part.points)
        {
            const Point q = MATH::Quaternion<float>::Rotate(at.orientation, p);
            path.push_back(ToInt(q.x, q.z));
        }
        if (!ClipperLib::Orientation(path))
            ClipperLib::ReversePath(path);
        parts.push_back(path);
    }
    return parts;
}

struct PeerSweep
{
    explicit PeerSweep(const std::vector<ClipperLib::Path>& insert) : parts(insert) {}

    void Run()
    {
        profile.assign(1, ClipperLib::Path{ToInt(0, 0), ToInt(kLength, 0), ToInt(kLength, kRadius), ToInt(0, kRadius)});
        ClipperLib::Paths swept, part, next;
        for (const Move& m : Job())
        {
            const ClipperLib::Path segment{ToInt(m.first.position.x, m.first.position.z),
                                           ToInt(m.second.position.x, m.second.position.z)};
            swept.clear();
            for (const ClipperLib::Path& p : parts)
            {
                ClipperLib::MinkowskiSum(p, segment, part, false);
                swept.insert(swept.end(), part.begin(), part.end());
            }
            ClipperLib::Clipper clipper;
            clipper.AddPaths(profile, ClipperLib::ptSubject, true);
            clipper.AddPaths(swept, ClipperLib::ptClip, true);
            clipper.Execute(ClipperLib::ctDifference, next, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            profile.swap(next);
        }
    }

    std::vector<ClipperLib::Path> parts;
    ClipperLib::Paths profile;
};

// The profile's material on the line x = q (along = 1, intervals of r) or
// r = q (along = 0, intervals of x), q in micrometres: its edges' crossings,
// half-open at the line, paired by parity.
std::vector<Interval> CrossingIntervals(const ClipperLib::Paths& profile, int along, double q)
{
    std::vector<double> crossings;
    for (const ClipperLib::Path& path : profile)
        for (std::size_t i = 0; i < path.size(); ++i)
        {
            const ClipperLib::IntPoint& a = path[i];
            const ClipperLib::IntPoint& b = path[(i + 1) % path.size()];
            const double ac = double(along == 1 ? a.X : a.Y), bc = double(along == 1 ? b.X : b.Y);
            const double av = double(along == 1 ? a.Y : a.X), bv = double(along == 1 ? b.Y : b.X);
            if ((ac < q) == (bc < q))
                continue;
            crossings.push_back((av + (q - ac) / (bc - ac) * (bv - av)) / kScale);
        }
    std::sort(crossings.begin(), crossings.end());
    std::vector<Interval> intervals;
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
        if (crossings[k + 1] > crossings[k])
            intervals.emplace_back(crossings[k], crossings[k + 1]);
    return intervals;
}

// The material on the nail line at c, on the lines a thousandth of a
// micrometre to either side united: a nail on the profile's boundary sees
// the profile's side of it.
std::vector<Interval> PeerIntervals(const ClipperLib::Paths& profile, int along, double c)
{
    std::vector<Interval> both = CrossingIntervals(profile, along, c * kScale - 1e-3);
    const std::vector<Interval> above = CrossingIntervals(profile, along, c * kScale + 1e-3);
    both.insert(both.end(), above.begin(), above.end());
    std::sort(both.begin(), both.end());
    std::vector<Interval> united;
    for (const Interval& i : both)
    {
        if (!united.empty() && i.first <= united.back().second)
            united.back().second = std::max(united.back().second, i.second);
        else
            united.push_back(i);
    }
    return united;
}

std::vector<Interval> NailIntervals(const qnvSurfaceElementList& nail)
{
    std::vector<Interval> intervals;
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        intervals.emplace_back(nail[k].height, nail[k + 1].height);
    return intervals;
}

// The stretches where both hold material.
std::vector<Interval> Intersection(const std::vector<Interval>& a, const std::vector<Interval>& b)
{
    std::vector<Interval> both;
    for (const Interval& i : a)
        for (const Interval& j : b)
        {
            const double lo = std::max(i.first, j.first), hi = std::min(i.second, j.second);
            if (lo < hi)
                both.emplace_back(lo, hi);
        }
    std::sort(both.begin(), both.end());
    return both;
}

// The longest stretch where exactly one of the two holds material.
double LongestDisagreement(const std::vector<Interval>& a, const std::vector<Interval>& b)
{
    std::vector<std::pair<double, int>> events;
    for (const Interval& i : a)
    {
        events.emplace_back(i.first, 1);
        events.emplace_back(i.second, -1);
    }
    for (const Interval& i : b)
    {
        events.emplace_back(i.first, 2);
        events.emplace_back(i.second, -2);
    }
    std::sort(events.begin(), events.end());
    int inA = 0, inB = 0;
    double longest = 0.0, from = 0.0;
    bool differs = false;
    for (const auto& e : events)
    {
        if (differs)
            longest = std::max(longest, e.first - from);
        if (e.second == 1 || e.second == -1)
            inA += e.second;
        else
            inB += e.second / 2;
        differs = (inA > 0) != (inB > 0);
        from = e.first;
    }
    return longest;
}

// The field's nails against the peer's profile, both within the material
// the field starts with (it holds none on the axis itself).
void Check(const qnvTurningIntersector& in, const qnvRotationalField& field, const ClipperLib::Paths& profile,
           std::int32_t radialCount)
{
    const auto fresh = Stock(radialCount);
    const auto& box = in.GetToolContours().front().GetBoundingBox();
    const double tolerance = box.GetDiagonal() * 1e-4 + double(in.GetParams().mergeTolerance);
    double worst = 0.0;
    int beyond = 0, nails = 0;
    const char* worstFamily = "";
    std::int32_t worstNail = -1;
    for (int f = 0; f < 2; ++f)
    {
        const qnvTDexelField1d& n = f == 0 ? *field.radialNails : *field.axialNails;
        const qnvTDexelField1d& initial = f == 0 ? *fresh->field.radialNails : *fresh->field.axialNails;
        for (std::int32_t k = 0; k < n.GetCount(); ++k, ++nails)
        {
            const double c = double(n.scaling.origin) + double(k) * n.scaling.spacing;
            const std::vector<Interval> peer =
                Intersection(PeerIntervals(profile, 1 - f, c), NailIntervals(initial.GetNail(k)));
            const double d = LongestDisagreement(NailIntervals(n.GetNail(k)), peer);
            if (d > worst)
            {
                worst = d;
                worstFamily = f == 0 ? "radial" : "axial";
                worstNail = k;
            }
            beyond += d > tolerance ? 1 : 0;
        }
    }
    std::printf("radial grid %d: %d nails against the peer's profile of %zu rings: longest disagreement %.6f mm "
                "(%s nail %d), %d nails beyond %.6f mm\n",
                radialCount, nails, profile.size(), worst, worstFamily, worstNail, beyond, tolerance);
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void BM_ContourRoadAgainstClipperSweep(benchmark::State& state)
{
    const std::int32_t radialCount = static_cast<std::int32_t>(state.range(0));
    const Insert insert;
    std::vector<ClipperLib::Path> parts;
    static std::vector<std::int32_t> checked;
    const bool check = std::find(checked.begin(), checked.end(), radialCount) == checked.end();
    checked.push_back(radialCount);
    {
        auto stock = Stock(radialCount);
        qnvTurningIntersector in(insert.ContourKey(stock.get()));
        parts = InsertPolygons(in, Job().front().first);
        if (check)
        {
            RunJob(in, true);
            PeerSweep peer(parts);
            peer.Run();
            Check(in, stock->field, peer.profile, radialCount);
        }
    }
    double ourTime = 0.0, peerTime = 0.0;
    PeerSweep peer(parts);
    for (auto _ : state)
    {
        auto stock = Stock(radialCount);
        qnvTurningIntersector in(insert.ContourKey(stock.get()));
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(RunJob(in, true));
        const Clock::time_point t1 = Clock::now();
        peer.Run();
        benchmark::DoNotOptimize(peer.profile.data());
        const Clock::time_point t2 = Clock::now();
        ourTime += Seconds(t1 - t0);
        peerTime += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["moves/s"] = benchmark::Counter(n * double(Job().size()) / ourTime);
    state.counters["peer_ms"] = 1e3 * peerTime / n;
    state.counters["ratio"] = ourTime / peerTime;
}
BENCHMARK(BM_ContourRoadAgainstClipperSweep)->Arg(501)->Arg(2501)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

// The contour offsetter and the polygon offsetter against Clipper's
// ClipperOffset and GEOS buffer with round joins, on a 1,000-vertex star and
// on a ring of 32 bumps (64 lines and arcs; 576 vertices where arcs must be
// polygons), outwards by 0.5 and inwards by 0.2. Every iteration runs our
// kernel and the peer on the same input; "ratio" is our time over the peer's.
// Before timing, the areas and ring counts of both results must agree.
#include <cadcam/qn2dContourOffsetter.h>
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qn2dPolygonOffseter.h>

#include <misc/qnConstants.h>

#include <testsupport/ContourArea.h>

#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint2d<double>;
using Contour = cadcam::qn2dContour<double>;
using Geometry = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;
using Offseter = cadcam::qn2dPolygonOffseter<double, cadcam::qnOffsetGenerator<double>>;
using Clock = std::chrono::steady_clock;

// How far the peers' polygonal round joins may stray from the true arcs.
constexpr double kArcTolerance = 1e-3;
// Clipper works on integers.
constexpr double kClipperScale = 1e6;
// Relative area difference allowed between our result and the peer's.
constexpr double kAreaAgreement = 1e-3;

// Neighbouring bump centres lie 2 * 10 * sin(5.625 deg) = 1.96 apart. Outwards by 0.5 the bump
// radius grows to 1.1, and as 2.2 > 1.96 the grown arcs of neighbours run into each other and must
// be trimmed.
constexpr std::size_t kBumps = 32;
constexpr double kBumpRing = 10.0;
constexpr double kBumpRadius = 0.6;
// Segments of a bump arc where it must be a polygon: 32 x (17 + 1) = 576 vertices.
constexpr int kArcSegments = 17;

// One test shape, both as our contour and as the vertices the peers get.
struct Shape
{
    Contour contour;
    // Counter-clockwise, without repeating the first vertex at the end; each user closes the ring
    // in its own way.
    std::vector<Point> polygon;
    // Built by Finish: the inputs of our two kernels.
    std::vector<Contour> contours;
    cadcam::qn2dPolyLine<double> ring;
};

// Has to run on every shape before a kernel sees it: the contour offsetter reads contours and the
// polygon offsetter reads ring, and both are empty until here.
Shape Finish(Shape shape)
{
    shape.contours.assign(1, shape.contour);
    for (const Point& p : shape.polygon)
        shape.ring.AddPoint(p);
    shape.ring.Close();
    return shape;
}

Point Polar(const Point& centre, double radius, double degrees)
{
    const double a = degrees * misc::kPi / 180.0;
    return Point(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
}

Contour LinesThrough(const std::vector<Point>& points)
{
    Contour contour;
    // The modulo closes the contour: with 1,000 points the last line runs from point 999 to point
    // 0.
    for (std::size_t i = 0; i < points.size(); ++i)
        contour.AddGeometry(
            Geometry(new cadcam::qn2dLine<double>(points[i], points[(i + 1) % points.size()])));
    return contour;
}

// 500 spikes between radii 10 and 9, counter-clockwise.
Shape Star()
{
    Shape shape;
    const std::size_t n = 1000;
    // n must stay even, or two vertices of radius 10 would meet where the ring closes. The step is
    // 0.36 degrees.
    for (std::size_t i = 0; i < n; ++i)
        shape.polygon.push_back(
            Polar(Point(0.0, 0.0), i % 2 == 0 ? 10.0 : 9.0, 360.0 * static_cast<double>(i) / n));
    shape.contour = LinesThrough(shape.polygon);
    return shape;
}

// Half-disc bumps around a circle, each joined to the next by a line.
Shape Bumps()
{
    Shape shape;
    // All arcs are made first, because each joining line needs the start of the next arc, and the
    // last one needs the first.
    std::vector<cadcam::qn2dArc<double>> arcs;
    for (std::size_t k = 0; k < kBumps; ++k)
    {
        const double a = 360.0 * static_cast<double>(k) / kBumps;
        // The arc starts a quarter turn before the outward direction a and sweeps 180 degrees
        // through it. The choice keeps the start angle within 0 to 360: a = 45 gives 315, a = 90
        // gives 0.
        arcs.emplace_back(Polar(Point(0.0, 0.0), kBumpRing, a), kBumpRadius, a < 90.0 ? a + 270.0 : a - 90.0,
                          180.0);
    }
    for (std::size_t k = 0; k < kBumps; ++k)
    {
        const cadcam::qn2dArc<double>& arc = arcs[k];
        const cadcam::qn2dArc<double>& next = arcs[(k + 1) % kBumps];
        shape.contour.AddGeometry(Geometry(new cadcam::qn2dArc<double>(arc)));
        shape.contour.AddGeometry(
            Geometry(new cadcam::qn2dLine<double>(arc.GetEndPoint(), next.GetStartPoint())));
        shape.polygon.push_back(arc.GetStartPoint());
        // Only the 16 inner points are computed; the ends come from the arc itself, so they
        // coincide with the ends of the joining lines. The chords cost each half-disc about 0.0032
        // of area, 0.10 over 32 bumps in a shape of about 333, which stays below kAreaAgreement.
        for (int s = 1; s < kArcSegments; ++s)
            shape.polygon.push_back(
                Polar(arc.GetCenter(), kBumpRadius, arc.GetStartAngle() + 180.0 * s / kArcSegments));
        shape.polygon.push_back(arc.GetEndPoint());
    }
    return shape;
}

struct Outcome
{
    double area = 0.0;
    int rings = -1; // -1: not counted (unjoined pieces)
};

// --- our kernels ------------------------------------------------------------

Outcome RunContourOffsetter(const Shape& shape, double d)
{
    const std::vector<Contour> result = cadcam::qn2dContourOffsetter::Offset(shape.contours, d);
    Outcome outcome;
    outcome.rings = static_cast<int>(result.size());
    // The areas are summed with their signs, so a contour running the other way round is
    // subtracted.
    for (const Contour& contour : result)
        outcome.area += geometry_test::SignedArea(contour);
    return outcome;
}

Outcome RunPolygonOffsetter(const Shape& shape, double d)
{
    Offseter offseter;
    // The direction travels in the third setting, since Offset below is given only the absolute
    // distance.
    offseter.SetSettings(1, 1, d > 0.0 ? 1 : 0);
    const auto result = offseter.Offset(shape.ring, std::fabs(d));
    // The -1 tells Agree to compare areas alone.
    return Outcome{std::fabs(geometry_test::SignedArea(*result)), -1};
}

// --- the peers ----------------------------------------------------------------

class ClipperPeer
{
public:
    explicit ClipperPeer(const Shape& shape)
    {
        // Rounds to the nearest integer instead of cutting off: a coordinate of 10.0 becomes
        // 10,000,000.
        for (const Point& p : shape.polygon)
            m_path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * kClipperScale)),
                                static_cast<ClipperLib::cInt>(std::llround(p.y * kClipperScale)));
    }

    Outcome Run(double d) const
    {
        // The first argument is the miter limit, which round joins ignore. The arc tolerance is in
        // scaled units like the path: 1e-3 * 1e6 = 1,000.
        ClipperLib::ClipperOffset offset(2.0, kArcTolerance * kClipperScale);
        offset.AddPath(m_path, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        ClipperLib::Paths solution;
        offset.Execute(solution, d * kClipperScale);
        Outcome outcome;
        outcome.rings = static_cast<int>(solution.size());
        // Clipper gives holes a negative area, so the sum is the net area. Areas carry the scale
        // twice, hence the division by its square.
        for (const ClipperLib::Path& path : solution)
            outcome.area += ClipperLib::Area(path) / (kClipperScale * kClipperScale);
        return outcome;
    }

private:
    ClipperLib::Path m_path;
};

class GeosPeer
{
public:
    explicit GeosPeer(const Shape& shape) : m_context(GEOS_init_r())
    {
        const unsigned n = static_cast<unsigned>(shape.polygon.size());
        // One more coordinate than vertices: GEOS wants a ring whose last point repeats the first,
        // which i % n below supplies.
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(m_context, n + 1, 2);
        for (unsigned i = 0; i <= n; ++i)
        {
            const Point& p = shape.polygon[i % n];
            GEOSCoordSeq_setXY_r(m_context, sequence, i, p.x, p.y);
        }
        // Ownership moves along: the ring takes over the sequence and the polygon takes over the
        // ring, so the destructor frees only the polygon.
        GEOSGeometry* shell = GEOSGeom_createLinearRing_r(m_context, sequence);
        m_polygon = GEOSGeom_createPolygon_r(m_context, shell, nullptr, 0);
    }
    ~GeosPeer()
    {
        // The polygon goes first, as destroying it still needs the context.
        GEOSGeom_destroy_r(m_context, m_polygon);
        GEOS_finish_r(m_context);
    }
    // A copy would destroy the same polygon and context a second time.
    GeosPeer(const GeosPeer&) = delete;
    GeosPeer& operator=(const GeosPeer&) = delete;

    // Quadrant segments that keep the chords of a radius-|d| join within the arc tolerance.
    static int QuadrantSegments(double d)
    {
        // A chord spanning the angle step strays from its arc by |d| * (1 - cos(step / 2));
        // solving that for kArcTolerance gives step. For d = 0.5 it is 0.1265 rad, so a quarter
        // circle needs 12.4, rounded up to 13 segments; for d = -0.2 it needs 8. d must not be
        // zero.
        const double step = 2.0 * std::acos(1.0 - kArcTolerance / std::fabs(d));
        return static_cast<int>(std::ceil(0.5 * misc::kPi / step));
    }

    Outcome Run(double d) const
    {
        GEOSGeometry* buffer = GEOSBuffer_r(m_context, m_polygon, d, QuadrantSegments(d));
        Outcome outcome;
        // A failed buffer reports area 0, which leaves Agree no tolerance, so any non-zero area of
        // ours is refused.
        if (buffer == nullptr)
            return outcome;
        GEOSArea_r(m_context, buffer, &outcome.area);
        outcome.rings = 0;
        const int parts = GEOSGetNumGeometries_r(m_context, buffer);
        for (int i = 0; i < parts; ++i)
        {
            const GEOSGeometry* part = GEOSGetGeometryN_r(m_context, buffer, i);
            // Counts the shell and each hole as a ring of its own, to be comparable with the
            // contour and path counts. The part belongs to buffer and is not destroyed separately.
            if (GEOSisEmpty_r(m_context, part) == 0)
                outcome.rings += 1 + GEOSGetNumInteriorRings_r(m_context, part);
        }
        GEOSGeom_destroy_r(m_context, buffer);
        return outcome;
    }

private:
    GEOSContextHandle_t m_context;
    GEOSGeometry* m_polygon = nullptr;
};

// --- the paired runs --------------------------------------------------------------

bool Agree(const Outcome& ours, const Outcome& peer, std::string& why)
{
    // Absolute values, so the orientation a kernel gives its result does not matter.
    const double difference = std::fabs(std::fabs(ours.area) - std::fabs(peer.area));
    char text[200];
    std::snprintf(text, sizeof text, "area %.9g vs peer %.9g, rings %d vs peer %d", ours.area, peer.area,
                  ours.rings, peer.rings);
    why = text;
    // Written as a negated <= so that a NaN area counts as disagreement.
    if (!(difference <= kAreaAgreement * std::fabs(peer.area)))
        return false;
    return ours.rings < 0 || ours.rings == peer.rings;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void Pair(benchmark::State& state, const std::function<Outcome()>& ours, const std::function<Outcome()>& peer)
{
    std::string why;
    // This untimed run also builds the shape if it is the first to use it, keeping that cost out
    // of the loop.
    if (!Agree(ours(), peer(), why))
    {
        state.SkipWithError(("results disagree: " + why).c_str());
        return;
    }
    double ourTime = 0.0;
    double peerTime = 0.0;
    for (auto _ : state)
    {
        // Both kernels run in every iteration, so a drift in machine speed touches both sums alike
        // and largely cancels in the ratio.
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(ours());
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(peer());
        const Clock::time_point t2 = Clock::now();
        ourTime += Seconds(t1 - t0);
        peerTime += Seconds(t2 - t1);
        // Only our share is reported as the benchmark's time; the peer's appears in the counters.
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["peer_ms"] = 1e3 * peerTime / n;
    state.counters["ratio"] = ourTime / peerTime;
}

const Shape& GetStar()
{
    static const Shape shape = Finish(Star());
    return shape;
}

const Shape& GetBumps()
{
    static const Shape shape = Finish(Bumps());
    return shape;
}

using Kernel = Outcome (*)(const Shape&, double);
using ShapeGetter = const Shape& (*)();

// One pair: our kernel and the peer on the same shape and distance.
template <typename Peer> void RegisterPair(const std::string& name, Kernel run, ShapeGetter get, double d)
{
    // The lambda captures by value because it runs long after RegisterPair has returned.
    benchmark::RegisterBenchmark(name.c_str(),
                                 [run, get, d](benchmark::State& state)
                                 {
                                     // Converting the shape to the peer's own format happens here,
                                     // before any timing.
                                     const Peer peer(get());
                                     Pair(
                                         state, [&] { return run(get(), d); }, [&] { return peer.Run(d); });
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

int Register()
{
    const std::pair<const char*, Kernel> kernels[] = {{"ContourOffsetter", &RunContourOffsetter},
                                                      {"PolygonOffsetter", &RunPolygonOffsetter}};
    const std::pair<const char*, ShapeGetter> shapes[] = {{"star1000", &GetStar}, {"bumps64", &GetBumps}};
    // Two kernels, two shapes, two distances and two peers make 16 benchmarks, with names such as
    // ContourOffsetter_vs_Clipper/star1000/d:+0.5.
    for (const auto& kernel : kernels)
        for (const auto& shape : shapes)
            for (const double d : {0.5, -0.2})
            {
                const std::string suffix = std::string("/") + shape.first + (d > 0.0 ? "/d:+0.5" : "/d:-0.2");
                RegisterPair<ClipperPeer>(kernel.first + std::string("_vs_Clipper") + suffix, kernel.second,
                                          shape.second, d);
                RegisterPair<GeosPeer>(kernel.first + std::string("_vs_GEOS") + suffix, kernel.second,
                                       shape.second, d);
            }
    return 0;
}

// Initialising this constant registers the benchmarks before main starts; the value itself carries
// nothing.
const int kRegistered = Register();
} // namespace

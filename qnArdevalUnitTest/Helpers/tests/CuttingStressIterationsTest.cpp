// The stress runs' draws and iterations: the seeds are the generator's raw
// outputs, the draws have the distributions they claim, an iteration is
// fixed by its seed, and the recordings they leave replay into the engine
// that made them.
#include <qnvCuttingStressIterations.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qnBoundingBox.h>
#include <mesh/qnTMesh.h>
#include <misc/qnstring.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <boost/random/mersenne_twister.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace cutting_stress_iterations_test
{
namespace
{
using ArdevalTesting::ResultList;
using ArdevalTesting::StressGenerator;
using ArdevalTesting::Vector3;
using Engine = Ardeval::qnvEngine;

constexpr double kDegreesPerRadian = 57.29577951308232;

// Everything an iteration leaves that a second run must repeat.
struct Outcome
{
    std::vector<Ardeval::qnvMoveReport> results;
    float volume = 0.0f;
    std::vector<cadcam::qnTPoint3d<float>> meshPoints;
};

Outcome Observe(Engine& engine, const ResultList& results)
{
    Outcome o;
    o.results = results;
    o.volume = engine.GetCurrentStockVolume();
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh = engine.GetMesh(misc::qnstring(), 0.0f);
    if (mesh.Get() != nullptr)
        o.meshPoints.assign(mesh->GetPoints().begin(), mesh->GetPoints().end());
    return o;
}

bool SameReports(const ResultList& a, const ResultList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].collisionFlags != b[i].collisionFlags || a[i].materialRemoved != b[i].materialRemoved ||
            a[i].moveId != b[i].moveId || a[i].relativeToolIndex != b[i].relativeToolIndex ||
            a[i].flushRequested != b[i].flushRequested)
            return false;
    }
    return true;
}

using Iteration = std::function<void(Engine&, ResultList&, std::uint64_t)>;

struct IterationCase
{
    const char* name;
    Iteration run;
};

const std::vector<IterationCase>& Iterations()
{
    static const std::vector<IterationCase> cases = {
        {"Random3Plus2Iteration",
         [](Engine& e, ResultList& r, std::uint64_t s) { ArdevalTesting::Random3Plus2Iteration(e, r, 2, 100, s); }},
        {"DrillingIteration", &ArdevalTesting::DrillingIteration},
        {"WireIteration", &ArdevalTesting::WireIteration},
    };
    return cases;
}

Outcome RunOnFreshEngine(const Iteration& iteration, std::uint64_t seed)
{
    Engine engine;
    ResultList results;
    iteration(engine, results, seed);
    return Observe(engine, results);
}

// The log folder pointed at a private folder through the settings file the
// engines read; everything goes when the test ends.
class CuttingStressIterations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/stress-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(nullptr, ::mkdtemp(buffer.data()));
        m_root = buffer.data();
        m_logs = m_root + "/logs";
        std::filesystem::create_directory(m_logs);
        const std::string ini = m_root + "/ArdevalEngine.ini";
        std::ofstream(ini) << "[DebugEngine]\nLogFilesLocation=" << m_logs << "\n";
        ASSERT_EQ(0, Ardeval::qnvEngineDebug::GetUsageCount());
        Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(ini));
    }
    void TearDown() override
    {
        Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring());
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::vector<std::string> LogFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_logs))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Replays a recording of the log folder to its end on a fresh engine.
    static float ReplayedVolume(const std::string& path, int& steps)
    {
        Engine replay;
        replay.OpenRecord(misc::qnstring(path));
        steps = 0;
        while (!replay.NextStep().empty())
            ++steps;
        EXPECT_FALSE(replay.IsRecordOpen());
        return replay.GetCurrentStockVolume();
    }

    std::string m_root;
    std::string m_logs;
};

std::string Decimal(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}
} // namespace

TEST_F(CuttingStressIterations, FirstSeedIsTheFirstRawOutputOfTheDefaultSeededGenerator)
{
    StressGenerator seeds;
    boost::random::mt19937_64 other;
    const std::uint64_t first = ArdevalTesting::DrawSeed(seeds);
    EXPECT_EQ(14514284786278117030ull, first);
    EXPECT_EQ(other(), first);
    EXPECT_EQ(other(), ArdevalTesting::DrawSeed(seeds));
}

TEST_F(CuttingStressIterations, DirectionsAreUnitVectorsSpreadOverTheSphere)
{
    StressGenerator g(7);
    double sum[3] = {0, 0, 0};
    const int count = 10000;
    for (int i = 0; i < count; ++i)
    {
        const Vector3 d = ArdevalTesting::DrawDirection(g);
        const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        ASSERT_NEAR(1.0, length, 1e-6) << i;
        sum[0] += d.x;
        sum[1] += d.y;
        sum[2] += d.z;
    }
    for (double s : sum)
        EXPECT_NEAR(0.0, s / count, 0.05);
}

TEST_F(CuttingStressIterations, DrawsStayInTheirRanges)
{
    StressGenerator g(11);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i)
    {
        const float u = ArdevalTesting::DrawUniform(g, -2.0f, 3.0f);
        ASSERT_GE(u, -2.0f);
        ASSERT_LT(u, 3.0f);
        const int k = ArdevalTesting::DrawInteger(g, 1, 20);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 20);
        sawLow = sawLow || k == 1;
        sawHigh = sawHigh || k == 20;
        const Vector3 p = ArdevalTesting::DrawPointInBox(g, Vector3(-1, 0, 5), Vector3(1, 2, 6));
        ASSERT_TRUE(p.x >= -1 && p.x < 1 && p.y >= 0 && p.y < 2 && p.z >= 5 && p.z < 6);
    }
    EXPECT_TRUE(sawLow && sawHigh);

    // The point's coordinates are drawn z first.
    StressGenerator a(3), b(3);
    const Vector3 p = ArdevalTesting::DrawPointInBox(a, Vector3(0, 0, 0), Vector3(1, 1, 1));
    const float z = ArdevalTesting::DrawUniform(b, 0, 1);
    const float y = ArdevalTesting::DrawUniform(b, 0, 1);
    const float x = ArdevalTesting::DrawUniform(b, 0, 1);
    EXPECT_EQ(Vector3(x, y, z), p);
}

TEST_F(CuttingStressIterations, WireOrientationsTiltTheAxisByUpToFiftyDegrees)
{
    StressGenerator g(5);
    double largest = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        const ArdevalTesting::Orientation q = ArdevalTesting::DrawWireOrientation(g);
        const double n = double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z;
        // The Z axis's image has z = 1 - 2 (x^2 + y^2) for a unit quaternion.
        const double z = 1.0 - 2.0 * (double(q.x) * q.x + double(q.y) * q.y) / n;
        const double tilt = std::acos(std::max(-1.0, std::min(1.0, z))) * kDegreesPerRadian;
        ASSERT_LE(tilt, 50.01) << i;
        largest = std::max(largest, tilt);
    }
    EXPECT_GT(largest, 40.0);
}

TEST_F(CuttingStressIterations, IterationsRepeatFromTheirSeeds)
{
    for (const IterationCase& c : Iterations())
    {
        SCOPED_TRACE(c.name);
        const Outcome first = RunOnFreshEngine(c.run, 14514284786278117030ull);
        const Outcome again = RunOnFreshEngine(c.run, 14514284786278117030ull);
        const Outcome other = RunOnFreshEngine(c.run, 987654321ull);
        EXPECT_TRUE(SameReports(first.results, again.results));
        EXPECT_EQ(first.volume, again.volume);
        ASSERT_FALSE(first.meshPoints.empty());
        EXPECT_TRUE(first.meshPoints == again.meshPoints);
        EXPECT_NE(first.volume, other.volume);
        EXPECT_FALSE(first.meshPoints == other.meshPoints);
    }
}

TEST_F(CuttingStressIterations, IterationsOnOneEngineDoNotDependOnThePreviousOne)
{
    for (const IterationCase& c : Iterations())
    {
        SCOPED_TRACE(c.name);
        const Outcome fresh = RunOnFreshEngine(c.run, 42ull);
        Engine engine;
        ResultList results;
        c.run(engine, results, 7ull);
        results.clear();
        c.run(engine, results, 42ull);
        const Outcome reused = Observe(engine, results);
        EXPECT_EQ(fresh.volume, reused.volume);
        EXPECT_TRUE(fresh.meshPoints == reused.meshPoints);
    }
}

TEST_F(CuttingStressIterations, DrillingPlungesCutAndRetractsAtRapidSpeed)
{
    Engine engine;
    ResultList results;
    ArdevalTesting::DrillingIteration(engine, results, 14514284786278117030ull);
    // steps plunging moves, steps + 1 retracting ones.
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(1u, results.size() % 2);
    EXPECT_LT(engine.GetCurrentStockVolume(), 8000.0f);
}

// Material of the three nail directions strictly inside the hole that a drill
// of radius r and tip height `tip` leaves when its tip plunges along the
// unit axis from distance s0 to s1 (the flute reaching `length` behind the
// tip), sampled every 0.02 mm, more than `margin` inside.
int MaterialLeftInHole(Engine& engine, const Vector3& axis, float s0, float s1, float r, float tip, float length,
                       float margin)
{
    auto* three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(engine.GetWorkpiece());
    three->FlushPendingCuts();
    const float a[3] = {axis.x, axis.y, axis.z};
    int left = 0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = three->GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < surface.GetCountV(); ++j)
        {
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                float p[3];
                p[u] = surface.GetScalingU().GetCoordinate(i);
                p[v] = surface.GetScalingV().GetCoordinate(j);
                p[d] = 0.0f;
                // Nails whose line passes farther than r from the axis line miss the hole.
                const float n[3] = {a[1] * (d == 2) - a[2] * (d == 1), a[2] * (d == 0) - a[0] * (d == 2),
                                    a[0] * (d == 1) - a[1] * (d == 0)};
                const float nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (nn > 1e-6f && std::fabs(p[0] * n[0] + p[1] * n[1] + p[2] * n[2]) / nn > r)
                    continue;
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
                for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                {
                    const float lo = (*nail)[k].height + surface.GetBaseOffset();
                    const float hi = (*nail)[k + 1].height + surface.GetBaseOffset();
                    bool inside = false;
                    for (float t = lo; t <= hi && !inside; t += 0.02f)
                    {
                        p[d] = t;
                        const float s = p[0] * a[0] + p[1] * a[1] + p[2] * a[2];
                        const float q[3] = {p[0] - s * a[0], p[1] - s * a[1], p[2] - s * a[2]};
                        const float rho = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                        inside = rho < r - margin && s > s1 + tip * rho / r + margin && s < s0 + length - margin;
                    }
                    left += inside ? 1 : 0;
                }
            }
        }
    }
    return left;
}

TEST_F(CuttingStressIterations, APlungeAlongTheDrillAxisLeavesNoMaterialInItsHole)
{
    // A case where nails crossing the swept cylinder at its centre's height
    // were left whole.
    const Vector3 axis(0.782895f, -0.616892f, 0.0807483f);
    const float s0 = 14.468f, s1 = 7.732f, diameter = 9.0f, tip = 1.0f, shaft = 5.0f;
    Engine engine;
    ArdevalTesting::SetCubeStock(engine, 20.0f, 500);
    ArdevalTesting::SetDrill(engine, diameter, tip, shaft);
    const ArdevalTesting::Orientation orientation = MATH::QuaternionFromDirectionAndSpin(axis, 0.0f);
    const auto at = [&](float s) { return MATH::Frame<float>(Vector3(axis.x * s, axis.y * s, axis.z * s), orientation); };
    const float before = engine.GetCurrentStockVolume();
    engine.Cut(at(s0), at(s1));
    EXPECT_LT(engine.GetCurrentStockVolume(), before - 200.0f);
    EXPECT_EQ(0, MaterialLeftInHole(engine, axis, s0, s1, diameter / 2, tip, tip + shaft, 0.01f));
}

// How far a point lies outside a drill with its tip at `tip`, axis `a` (unit),
// radius r, point height t and length L (negative inside), in double.
double OutsideDrill(const double (&p)[3], const double (&tip)[3], const double (&a)[3], double r, double t,
                    double length)
{
    const double v[3] = {p[0] - tip[0], p[1] - tip[1], p[2] - tip[2]};
    const double h = v[0] * a[0] + v[1] * a[1] + v[2] * a[2];
    const double q[3] = {v[0] - h * a[0], v[1] - h * a[1], v[2] - h * a[2]};
    const double rho = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    // The half profile (rho, h): the cone from (0, 0) to (r, t), the side to
    // (r, length), the top back to the axis; convex, so the signed distance
    // is the largest signed distance to its edge lines where every one is
    // passed, else the distance to the nearest edge.
    const double cone = std::hypot(r, t);
    const double toCone = (rho * t - h * r) / cone;
    const double toSide = rho - r, toTop = h - length, toTipPlane = -h;
    const double inside = std::max({toCone, toSide, toTop});
    if (inside <= 0.0)
        return inside;
    // Outside: the distance to the profile polygon.
    const auto segment = [&](double x0, double y0, double x1, double y1)
    {
        const double dx = x1 - x0, dy = y1 - y0;
        const double s = std::clamp(((rho - x0) * dx + (h - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(rho - x0 - s * dx, h - y0 - s * dy);
    };
    (void)toTipPlane;
    return std::min({segment(0, 0, r, t), segment(r, t, r, length), segment(r, length, 0, length)});
}

// How far a point lies outside the solid the drill sweeps from tip s to tip
// e: the distance to a convex body moved along a line is convex in the
// move's parameter, so a golden-section search finds its least value.
double OutsideSweptDrill(const double (&p)[3], const double (&s)[3], const double (&e)[3], const double (&a)[3],
                         double r, double t, double length)
{
    const auto at = [&](double u)
    {
        const double tip[3] = {s[0] + u * (e[0] - s[0]), s[1] + u * (e[1] - s[1]), s[2] + u * (e[2] - s[2])};
        return OutsideDrill(p, tip, a, r, t, length);
    };
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = 0.0, hi = 1.0;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo), f1 = at(x1), f2 = at(x2);
    for (int i = 0; i < 80; ++i)
    {
        if (f1 < f2)
        {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = at(x1);
        }
        else
        {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = at(x2);
        }
    }
    return std::min({f1, f2, at(0.0), at(1.0)});
}

// The farthest any end of a material interval left by one cut lies outside
// the swept drill, over the nails of the three directions that the cut met.
double FarthestCutEndOutside(Engine& engine, const Vector3& start, const Vector3& end, const Vector3& axis,
                             double r, double t, double length)
{
    auto* three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(engine.GetWorkpiece());
    three->FlushPendingCuts();
    const double s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
    const double n = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    const double a[3] = {axis.x / n, axis.y / n, axis.z / n};
    double farthest = -1e30;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = three->GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
                // The stock's own ends stay where they were.
                for (std::size_t k = 1; k + 1 < nail->size(); ++k)
                {
                    double p[3];
                    p[u] = surface.GetScalingU().GetCoordinate(i);
                    p[v] = surface.GetScalingV().GetCoordinate(j);
                    p[d] = double((*nail)[k].height) + double(surface.GetBaseOffset());
                    farthest = std::max(farthest, OutsideSweptDrill(p, s, e, a, r, t, length));
                }
            }
    }
    return farthest;
}

// A move that leaves the drill axis by a hair makes the faces swept by its
// side lines slivers in planes nearly parallel to the nails. Their heights
// once reached nails grazing the drill far from the sliver, so the cut ended
// up to 0.16 along such a nail beyond the drill.
TEST_F(CuttingStressIterations, ANearlyAxialMoveCutsNothingOutsideTheSweptDrill)
{
    const Vector3 axis(0.213949323f, -0.973397017f, 0.081999965f);
    const float diameter = 7.98014573f, tip = 1.64014387f, shaft = 14.2590408f;
    const Vector3 end(0.4699234f, -2.137992f, 0.1801067f);
    const ArdevalTesting::Orientation orientation = MATH::QuaternionFromDirectionAndSpin(axis, 0.0f);
    for (const float dz : {-1.64e-4f, -3e-5f, 1.64e-4f})
    {
        SCOPED_TRACE(dz);
        const Vector3 start(0.06177783f, -0.2810682f, 0.02367748f + dz);
        Engine engine;
        ArdevalTesting::SetCubeStock(engine, 20.0f, 500);
        ArdevalTesting::SetDrill(engine, diameter, tip, shaft);
        engine.Cut(MATH::Frame<float>(start, orientation), MATH::Frame<float>(end, orientation));
        EXPECT_LT(FarthestCutEndOutside(engine, start, end, axis, diameter / 2, tip, tip + shaft), 5e-5);
    }
}

// With open caps, a buffered run of plunges along the drill axis once left a
// whole row of X nails (z = 7.72443) in the hole of this seed's drill: the
// row passes just inside the lowest point of a nearly edge-on joint disc.
TEST_F(CuttingStressIterations, ABufferedPlungeRunLeavesNoMaterialInItsHole)
{
    for (std::uint64_t seed :
         {16852581317945783254ull, 9055707723866709616ull, 14679368779377024657ull, 1289816897702617855ull})
    {
        SCOPED_TRACE(seed);
        // The plunge of DrillingIteration with this seed, drawn as it draws it.
        StressGenerator g(seed);
        const float diameter = ArdevalTesting::DrawUniform(g, 0.01f, 10.0f);
        const float tip = ArdevalTesting::DrawUniform(g, 0.01f, 5.0f);
        const float shaft = ArdevalTesting::DrawUniform(g, 0.0f, 40.0f);
        const Vector3 axis = ArdevalTesting::DrawDirection(g);
        const float nearDistance = ArdevalTesting::DrawUniform(g, 0.0f, 2.0f);
        const int steps = ArdevalTesting::DrawInteger(g, 1, 20);
        Engine engine;
        ArdevalTesting::SetCubeStock(engine, 20.0f, 500);
        ArdevalTesting::SetDrill(engine, diameter, tip, shaft);
        Vector3 lo, hi;
        engine.GetWorkpieceBoundingBox(lo, hi);
        const float far = cadcam::qn3dBoundingBox<float>(lo, hi).GetDiagonalLength();
        const ArdevalTesting::Orientation orientation = MATH::QuaternionFromDirectionAndSpin(axis, 0.0f);
        ResultList results;
        ArdevalTesting::BufferedCutInSteps(engine, axis * far, axis * nearDistance, orientation, steps,
                                           results);
        EXPECT_EQ(0,
                  MaterialLeftInHole(engine, axis, far, nearDistance, diameter / 2, tip, tip + shaft, 0.01f));
    }
}

TEST_F(CuttingStressIterations, RapidRetractionsOutOfBufferedPlungeRunsMeetNoMaterial)
{
    // Its retractions once collided with the row its plunges left in the hole.
    Engine engine;
    ResultList results;
    ArdevalTesting::DrillingIteration(engine, results, 16852581317945783254ull);
    EXPECT_FALSE(ArdevalTesting::HasCollisions(results));
}

void ExpectRetractionsMeetNoMaterial(std::uint64_t seed)
{
    SCOPED_TRACE(seed);
    Engine engine;
    ResultList results;
    ArdevalTesting::DrillingIteration(engine, results, seed);
    EXPECT_FALSE(ArdevalTesting::HasCollisions(results));
}

// Their retractions once reported a flute collision although no material was
// left more than 0.001 inside the hole. The first two: the first checked move
// starts where the short cut at rapid start ended, snapped off the drill axis
// by a hair, and the sliver faces of its side lines read heights at grazing
// nails. The third: a Y nail grazing the shrunk drill's cone just past its rim
// at a later move's start took its crossing with the unbounded cone, 0.004
// outside the shrunk side. The fourth collided while the cone's crossings
// were kept to within 2e-5 of its size past the rim: its stamps need the
// cone a little past the rim at the margin of grazing outlines.
TEST_F(CuttingStressIterations, RapidRetractionsOutOfAPlungedHoleMeetNoMaterial)
{
    for (std::uint64_t seed :
         {9055707723866709616ull, 1289816897702617855ull, 14679368779377024657ull, 15309273767847758202ull})
        ExpectRetractionsMeetNoMaterial(seed);
}

TEST_F(CuttingStressIterations, Random3Plus2StepLeavesOneRecordingPerSeedNamedByItsDefects)
{
    const std::uint64_t seeds[2] = {14514284786278117030ull, 7ull};
    std::vector<std::string> expected;
    std::vector<float> volumes;
    {
        Engine engine;
        for (std::uint64_t seed : seeds)
        {
            ResultList results;
            ArdevalTesting::Random3Plus2Step(engine, results, seed);
            const float defects = static_cast<float>(engine.GetExperimentalMethods()->GetNumberOfNailDefects());
            const float points = static_cast<float>(engine.GetNumberOfNailPoints());
            ASSERT_GT(points, 0.0f);
            char percent[64];
            std::snprintf(percent, sizeof percent, "%.4f", static_cast<double>(defects / points * 100.0f));
            expected.push_back(std::string(percent) + "_" + Decimal(seed) + ".vlb");
            volumes.push_back(engine.GetCurrentStockVolume());
        }
    }
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, LogFiles());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        int steps = 0;
        EXPECT_EQ(volumes[i], ReplayedVolume(m_logs + "/" + expected[i], steps)) << expected[i];
        EXPECT_GT(steps, 3);
    }
}

TEST_F(CuttingStressIterations, DrillingReproducerReplaysIntoTheDirectRun)
{
    const std::uint64_t seed = 14514284786278117030ull;
    float direct = 0.0f;
    {
        Engine engine;
        ResultList results;
        ArdevalTesting::DrillingIteration(engine, results, seed);
        direct = engine.GetCurrentStockVolume();
        EXPECT_TRUE(LogFiles().empty());
        ArdevalTesting::RecordDrillingReproducer(engine, results, seed);
        EXPECT_EQ(direct, engine.GetCurrentStockVolume());
    }
    ASSERT_EQ(std::vector<std::string>{Decimal(seed) + ".nc.vlb"}, LogFiles());
    int steps = 0;
    EXPECT_EQ(direct, ReplayedVolume(m_logs + "/" + Decimal(seed) + ".nc.vlb", steps));
    EXPECT_GT(steps, 3);
}

TEST_F(CuttingStressIterations, DrillingStepWithoutCollisionsLeavesNoFile)
{
    StressGenerator seeds;
    const std::uint64_t seed = ArdevalTesting::DrawSeed(seeds);
    Engine engine;
    ResultList results;
    ArdevalTesting::DrillingIteration(engine, results, seed);
    ASSERT_FALSE(ArdevalTesting::HasCollisions(results));
    results.clear();
    EXPECT_FALSE(ArdevalTesting::DrillingStep(engine, results, seed));
    EXPECT_TRUE(LogFiles().empty());
}

TEST_F(CuttingStressIterations, AThrowingIterationNamesItsSeedAndGoesOn)
{
    static bool rethrown = false;
    rethrown = false;
    EXPECT_NONFATAL_FAILURE(
        {
            try
            {
                ArdevalTesting::RunSeededIteration(18446744073709551615ull,
                                                   [] { throw std::runtime_error("engine failed"); });
            }
            catch (const std::runtime_error&)
            {
                rethrown = true;
            }
        },
        "Iteration with seed 18446744073709551615 threw");
    EXPECT_TRUE(rethrown);

    int calls = 0;
    ArdevalTesting::RunSeededIteration(1, [&] { ++calls; });
    EXPECT_EQ(1, calls);
}

TEST_F(CuttingStressIterations, TheLoopDrawsTheSeedsInOrderAndStopsAtTheFirstException)
{
    ArdevalTesting::IterationCounter counter(3);
    std::vector<std::uint64_t> seen;
    EXPECT_EQ(4, ArdevalTesting::RunStressLoop(counter, 3, [&](std::uint64_t seed) { seen.push_back(seed); }));
    StressGenerator reference;
    ASSERT_EQ(4u, seen.size());
    for (std::uint64_t s : seen)
        EXPECT_EQ(reference(), s);

    StressGenerator again;
    again();
    const std::string secondSeed = "Iteration with seed " + Decimal(again()) + " threw";
    ArdevalTesting::IterationCounter failing(3);
    static int runs = 0;
    runs = 0;
    static bool escaped = false;
    escaped = false;
    EXPECT_NONFATAL_FAILURE(
        {
            try
            {
                ArdevalTesting::RunStressLoop(failing, 3, [](std::uint64_t) {
                    if (++runs == 2)
                        throw std::runtime_error("second");
                });
            }
            catch (const std::runtime_error&)
            {
                escaped = true;
            }
        },
        secondSeed);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(2, runs);
}
} // namespace cutting_stress_iterations_test

#include <qnvCuttingStressIterations.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <boost/random/normal_distribution.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

namespace ArdevalTesting
{
namespace
{
using StressFrame = MATH::Frame<float>;

void AppendStressResults(ResultList& results, const ResultList& inner)
{
    results.insert(results.end(), inner.begin(), inner.end());
}

Vector3 StressScaled(const Vector3& v, float f)
{
    return Vector3(v.x * f, v.y * f, v.z * f);
}
} // namespace

std::uint64_t DrawSeed(StressGenerator& g)
{
    return g();
}

float DrawUniform(StressGenerator& g, float a, float b)
{
    return boost::random::uniform_real_distribution<float>(a, b)(g);
}

int DrawInteger(StressGenerator& g, int a, int b)
{
    return boost::random::uniform_int_distribution<int>(a, b)(g);
}

Vector3 DrawDirection(StressGenerator& g)
{
    for (;;)
    {
        boost::random::normal_distribution<float> normal(0.0f, 1.0f);
        const float x = normal(g);
        const float y = normal(g);
        const float z = normal(g);
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.0f)
            return Vector3(x / length, y / length, z / length);
    }
}

Vector3 DrawPointInBox(StressGenerator& g, const Vector3& lo, const Vector3& hi)
{
    const float z = DrawUniform(g, lo.z, hi.z);
    const float y = DrawUniform(g, lo.y, hi.y);
    const float x = DrawUniform(g, lo.x, hi.x);
    return Vector3(x, y, z);
}

Orientation DrawWireOrientation(StressGenerator& g)
{
    const Vector3 axis = DrawDirection(g);
    const float halfAngle = DrawUniform(g, -25.0f, 25.0f);
    // The rotation takes the full angle.
    return Orientation::FromAxisAngle(2.0f * halfAngle, axis.x, axis.y, axis.z);
}

void Random3Plus2Iteration(Ardeval::qnvEngine& engine, ResultList& results, int moves, int nailsPerEdge,
                           std::uint64_t seed)
{
    StressGenerator g(seed);
    const float diameter = DrawUniform(g, 0.01f, 10.0f);
    const float length = DrawUniform(g, 0.0f, 40.0f);
    SetCubeStock(engine, 20.0f, nailsPerEdge);
    SetEndMill(engine, diameter, length);

    Vector3 lo, hi;
    engine.GetWorkpieceBoundingBox(lo, hi);
    lo = StressScaled(lo, 0.5f);
    hi = StressScaled(hi, 0.5f);

    const Vector3 direction = DrawDirection(g);
    const Orientation orientation = MATH::QuaternionFromDirectionAndSpin(direction, 0.0f);
    Vector3 start = DrawPointInBox(g, lo, hi);
    ResultList inner;
    for (int m = 0; m < moves; ++m)
    {
        const Vector3 end = DrawPointInBox(g, lo, hi);
        inner.clear();
        BufferedCutAndSimulate(engine, start, end, orientation, inner);
        start = end;
        AppendStressResults(results, inner);
    }
}

void DrillingIteration(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed)
{
    StressGenerator g(seed);
    const float diameter = DrawUniform(g, 0.01f, 10.0f);
    const float tipHeight = DrawUniform(g, 0.01f, 5.0f);
    const float shaft = DrawUniform(g, 0.0f, 40.0f);
    SetCubeStock(engine, 20.0f, 500);
    SetDrill(engine, diameter, tipHeight, shaft);

    const Vector3 direction = DrawDirection(g);
    const Orientation orientation = MATH::QuaternionFromDirectionAndSpin(direction, 0.0f);
    const float nearDistance = DrawUniform(g, 0.0f, 2.0f);

    Vector3 a, b;
    engine.GetWorkpieceBoundingBox(a, b);
    const cadcam::qn3dBoundingBox<float> box(
        Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
        Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
    const float diagonal = box.GetDiagonalLength();

    const int steps = DrawInteger(g, 1, 20);
    const Vector3 farPoint = StressScaled(direction, diagonal);
    const Vector3 nearPoint = StressScaled(direction, nearDistance);

    ResultList inner;
    engine.SetRapidMode(false);
    BufferedCutInSteps(engine, farPoint, nearPoint, orientation, steps, inner);
    AppendStressResults(results, inner);
    engine.SetRapidMode(true);
    BufferedCutInSteps(engine, nearPoint, farPoint, orientation, steps + 1, inner);
    AppendStressResults(results, inner);
}

void WireIteration(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed)
{
    (void)results;
    StressGenerator g(seed);
    SetBoxStock(engine, 20.0f, 2.0f, 20);
    SetWireTool(engine, 0.1f);
    StressFrame previous(Vector3(0, 0, 0), Orientation(1, 0, 0, 0));
    for (int i = 0; i < 100; ++i)
    {
        const float y = DrawUniform(g, -10.0f, 10.0f);
        const float x = DrawUniform(g, -10.0f, 10.0f);
        const Orientation orientation = DrawWireOrientation(g);
        const StressFrame current(Vector3(x, y, 2.0f), orientation);
        if (i > 0)
            engine.Cut(previous, current);
        previous = current;
    }
}

float DefectiveNailPercent(Ardeval::qnvEngine& engine)
{
    const float defects = static_cast<float>(engine.GetExperimentalMethods()->GetNumberOfNailDefects());
    const float points = static_cast<float>(engine.GetNumberOfNailPoints());
    return defects / points * 100.0f;
}

void Random3Plus2Step(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed)
{
    const misc::qnstring name = misc::UInt64ToString(seed);
    Ardeval::StartRecordInLogFolder(engine, name);
    Random3Plus2Iteration(engine, results, 2, 100, seed);
    Ardeval::StopRecordInLogFolder(engine);
    const float percent = DefectiveNailPercent(engine);
    // Recordings sort by their share of defective nails.
    Ardeval::RenameRecordInLogFolder(name, misc::FloatToString(percent, 4) + L"_" + name);
    Random3Plus2Iteration(engine, results, 2, 100, seed);
}

void RecordDrillingReproducer(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed)
{
    Ardeval::StartRecordInLogFolder(engine, misc::UInt64ToString(seed) + L".nc");
    DrillingIteration(engine, results, seed);
    Ardeval::StopRecordInLogFolder(engine);
}

bool DrillingStep(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed)
{
    DrillingIteration(engine, results, seed);
    const bool hasCollisions = HasCollisions(results);
    if (hasCollisions)
        RecordDrillingReproducer(engine, results, seed);
    return hasCollisions;
}

void WireStep(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed)
{
    WireIteration(engine, results, seed);
}

void RunSeededIteration(std::uint64_t seed, const std::function<void()>& iteration)
{
    try
    {
        iteration();
    }
    catch (...)
    {
        ADD_FAILURE() << "Iteration with seed " << seed << " threw";
        throw;
    }
}

std::int64_t RunStressLoop(IterationCounter& counter, std::uint64_t printInterval,
                           const std::function<void(std::uint64_t seed)>& step)
{
    StressGenerator seeds;
    IterationProgressPrinter printer(counter, printInterval, "Stresstesting... ");
    std::int64_t iterations = 0;
    while (counter.Next())
    {
        printer.Print();
        const std::uint64_t seed = DrawSeed(seeds);
        RunSeededIteration(seed, [&] { step(seed); });
        ++iterations;
    }
    printer.Print();
    std::cout << std::endl;
    return iterations;
}
} // namespace ArdevalTesting

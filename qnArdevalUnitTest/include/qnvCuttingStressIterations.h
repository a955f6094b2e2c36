#pragma once
// The stress runs' iterations: random tools, stocks and moves drawn from one
// 64-bit seed, so that any iteration repeats exactly from its seed. Within an
// iteration the draws are made in a fixed order; the seeds are raw outputs
// of the default-seeded MT19937-64. Recordings go into the log folder
// ("LogFilesLocation") and are named after the seed.
#include <ArdevalTesting/ArdevalTestHelpers.h>
#include <ArdevalTesting/IterationCounter.h>

#include <cstdint>
#include <functional>
#include <random>

namespace Ardeval
{
class qnvEngine;
} // namespace Ardeval

namespace ArdevalTesting
{
using StressGenerator = std::mt19937_64;

// The draws of one generator.
std::uint64_t DrawSeed(StressGenerator& g);
// [a, b).
float DrawUniform(StressGenerator& g, float a, float b);
// [a, b], both ends included.
int DrawInteger(StressGenerator& g, int a, int b);
// Three standard normal draws divided by their length.
Vector3 DrawDirection(StressGenerator& g);
// z, then y, then x.
Vector3 DrawPointInBox(StressGenerator& g, const Vector3& lo, const Vector3& hi);
// A random axis and a half angle in [-25, 25) degrees: a tilt of up to 50.
Orientation DrawWireOrientation(StressGenerator& g);

// 3+2-axis milling: an end mill under one random tilted axis, `moves`
// buffered moves inside the inner half of a 20 mm cube.
void Random3Plus2Iteration(Ardeval::qnvEngine& engine, ResultList& results, int moves, int nailsPerEdge,
                           std::uint64_t seed);
// A drill plunging along its own axis from outside the 20 mm cube (500
// nails per edge) towards its centre, then a rapid retraction along the
// same line.
void DrillingIteration(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed);
// 99 cuts of a tilted wire between random positions above a 20 x 20 x 2 plate.
void WireIteration(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed);

// The share of defective nails in percent, as a float.
float DefectiveNailPercent(Ardeval::qnvEngine& engine);
// One recorded iteration (2 moves, 100 nails), its recording renamed to the
// percent of defective nails with four decimals, "_" and the seed, then the
// same iteration once more without recording.
void Random3Plus2Step(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed);
// The iteration again under the recording "<seed>.nc", into the same list.
void RecordDrillingReproducer(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed);
// One drilling iteration; when its retraction collides, the reproducer is
// recorded. Returns whether it collided.
bool DrillingStep(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed);
void WireStep(Ardeval::qnvEngine& engine, ResultList& results, std::uint64_t seed);

// Runs one iteration; an exception adds the non-fatal failure "Iteration with
// seed <seed> threw" and goes on to the caller, so the report names the seed.
void RunSeededIteration(std::uint64_t seed, const std::function<void()>& iteration);

// The loop of a stress test: seeds from a default-seeded generator, the
// progress printed before each iteration and at the end. Returns the number
// of iterations that ran.
std::int64_t RunStressLoop(IterationCounter& counter, std::uint64_t printInterval,
                           const std::function<void(std::uint64_t seed)>& step);
} // namespace ArdevalTesting

#pragma once
// The stock files of the triangulator check under <samples>/TriangulatorTest
// and of the nail-neighbour check under <samples>/NailNeighbourTest.
#include <filesystem>

namespace TriangulatorSamples
{
// Every stock file, rewritten on each call; throws when a stock read back is
// not of its intended kind.
void WriteTriangulatorTestSamples(const std::filesystem::path& samples);
// The same for the nail-neighbour check under <samples>/NailNeighbourTest;
// one file is a plain stream, the others compressed block files.
void WriteNailNeighbourTestSamples(const std::filesystem::path& samples);
} // namespace TriangulatorSamples

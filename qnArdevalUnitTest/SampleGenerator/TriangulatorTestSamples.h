#pragma once
// The stock files of the triangulator check under <samples>/TriangulatorTest.
#include <filesystem>

namespace TriangulatorSamples
{
// Every stock file, rewritten on each call; throws when a stock read back is
// not of its intended kind.
void WriteTriangulatorTestSamples(const std::filesystem::path& samples);
} // namespace TriangulatorSamples

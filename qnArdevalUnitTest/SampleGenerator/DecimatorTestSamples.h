#pragma once
// The STL meshes of the decimator and vertex-splitter checks under
// <samples>/DecimatorTest: closed smooth solids, an open height field, a cut
// stock's exported surface and a small cube.
#include <filesystem>

namespace DecimatorSamples
{
// Every mesh file, rewritten on each call, then read back as the checks
// read it (file normals kept, equal points merged); throws when a mesh read
// back has another triangle count than its recipe, an irregular edge or,
// but for the height field, an open edge.
void WriteDecimatorTestSamples(const std::filesystem::path& samples);
} // namespace DecimatorSamples

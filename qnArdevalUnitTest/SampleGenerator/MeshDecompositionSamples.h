#pragma once
// The mesh decomposition check's samples under <samples>/meshDecomposition:
// closed axis-aligned blocks apart from each other, each sample with the
// reference file of its expected boxes, and a decoy that the check's file
// pattern does not take.
#include <filesystem>

namespace MeshDecompositionSamples
{
// Every file, rewritten on each call; throws when a sample read back is not
// the closed mesh of its blocks.
void WriteMeshDecompositionSamples(const std::filesystem::path& samples);
} // namespace MeshDecompositionSamples

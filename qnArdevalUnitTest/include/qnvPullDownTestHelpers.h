#pragma once
// Direction counts of the pull-down cases, by the sign of each stored
// normal's z alone (above 0 up, below 0 down, anything else vertical), so
// that they do not depend on the code under test.
#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace ArdevalMeshTesting
{
// The counters are zeroed first; an empty pointer then raises the null-access error.
void GetNumTrianglesUpDownVertical(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, std::uint64_t& up,
                                   std::uint64_t& down, std::uint64_t& vertical);
// Success without message when all three match, else
// "Direction (up, down, vertical) is (u, d, v)" with the counts found.
testing::AssertionResult NumTrianglesUpDownVertical(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh,
                                                    std::uint64_t up, std::uint64_t down, std::uint64_t vertical);
} // namespace ArdevalMeshTesting

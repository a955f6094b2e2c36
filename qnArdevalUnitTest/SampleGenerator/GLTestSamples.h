#pragma once
// The one-pixel images of the textured drawing test under <samples>/GLTests.
#include <filesystem>

namespace GLTestSamples
{
// "1x1_red.png" and "1x1_blue.png", rewritten on each call and read back
// through the texture loader; throws when an image is not its one pixel.
void WriteGLTestSamples(const std::filesystem::path& samples);
} // namespace GLTestSamples

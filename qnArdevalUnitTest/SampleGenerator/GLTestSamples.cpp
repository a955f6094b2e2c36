// Writes each image through libpng and reads it back through SOIL, the
// loader the engine's texture drawing uses.
#include "GLTestSamples.h"

#include <platform/PngFile.h>

#include <SOIL/SOIL.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace GLTestSamples
{
namespace
{
// The array reference fixes the length at four bytes, one RGBA pixel, at compile time.
void WritePixel(const std::filesystem::path& file, const std::uint8_t (&rgba)[4])
{
    std::string error;
    if (!platform::WritePngFile(file.string(), 1, 1, rgba, error))
        throw std::runtime_error(error);
    int width = 0, height = 0, channels = 0;
    // SOIL_LOAD_RGBA asks for four channels whatever the file stores, so data[3] can be read.
    unsigned char* data = SOIL_load_image(file.string().c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
    // The null test comes first, so a failed load gives false without touching the pixel.
    const bool same = data != nullptr && width == 1 && height == 1 && data[0] == rgba[0] && data[1] == rgba[1] &&
                      data[2] == rgba[2] && data[3] == rgba[3];
    // The comparison is already stored, so the buffer can be released before the throw and does
    // not leak on a mismatch.
    SOIL_free_image_data(data);
    if (!same)
        throw std::runtime_error(file.string() + ": does not read back as its one pixel");
}
} // namespace

void WriteGLTestSamples(const std::filesystem::path& samples)
{
    const std::filesystem::path folder = samples / "GLTests";
    std::filesystem::create_directories(folder);
    WritePixel(folder / "1x1_red.png", {255, 0, 0, 255});
    WritePixel(folder / "1x1_blue.png", {0, 0, 255, 255});
}
} // namespace GLTestSamples

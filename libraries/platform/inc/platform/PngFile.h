#pragma once
// PNG files through libpng: 8-bit RGBA, rows top first, no interlace.
//
// The image is written to a new file made exclusively (O_EXCL, mode 0600) in
// the target's folder and renamed over the target only once the whole image
// was written and flushed to disk, so a failed write leaves no partial file
// and an existing target stays whole. The written file keeps mode 0600.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
// Writes width x height pixels of 4 bytes each (rgba holds width * height *
// 4 bytes). Returns false with a description naming the path in error when
// the sizes are not positive, rgba is null, or creating, writing or renaming
// fails.
bool WritePngFile(const std::string& path, std::int32_t width, std::int32_t height, const std::uint8_t* rgba,
                  std::string& error);
// Pixels packed ARGB (alpha in the top byte) as the R, G, B, A bytes WritePngFile takes.
std::vector<std::uint8_t> ArgbToRgba(const std::uint32_t* argb, std::size_t count);
} // namespace platform

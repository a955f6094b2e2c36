#pragma once
// The progress cases' samples under <samples>/ProgressHandlerTest: the
// three-chunk stock with a target saved as a simulation, and a recording of
// it being rendered.
#include <filesystem>

namespace ProgressHandlerTestSamples
{
// "three_chunks.bin" and "qn71600_render_sample.vlb", rewritten on each call
// and checked in fresh engines as the cases read them; throws naming the
// sample and the property that does not hold.
void WriteProgressHandlerTestSamples(const std::filesystem::path& samples);
} // namespace ProgressHandlerTestSamples

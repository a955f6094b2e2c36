#pragma once
// A brute-force model of which surface elements lie in which sub-volume of a
// three-direction stock, for the refinement tests: every element of every
// nail is placed on its own, from its nail indices and its height, into each
// sub-volume whose nail range holds it. A range reaches one nail (and one
// nail spacing of height) into the next sub-volume along every axis, so an
// element on a shared border nail belongs to both sides.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
} // namespace Ardeval

namespace oracle
{
struct SubVolumeElements
{
    // Per sub-volume (element order of the layout): the number of elements
    // and the smallest value the rule gave for their stamps (3e38 for none).
    std::vector<std::uint64_t> count;
    std::vector<float> smallest;
};

SubVolumeElements ScanElementByElement(const Ardeval::qnvExtFieldWorkpiece& stock,
                                       const Ardeval::SubVolumeLayout& layout,
                                       const std::function<float(std::int32_t stamp)>& rule);
} // namespace oracle

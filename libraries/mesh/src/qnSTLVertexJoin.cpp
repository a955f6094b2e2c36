#include "mesh/qnSTLParser.h"

#include "qnPositionNumbering.h"

#include <algorithm>

namespace cadcam
{
namespace detail
{
namespace
{
// Unsigned order of the keys is the order of the floats.
inline std::uint32_t OrderedKey(float value)
{
    // +0 for -0: the merge's order takes them as one value.
    const std::uint32_t bits = qnPositionNumbering::FoldedBits(value);
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

struct Keyed
{
    std::uint32_t key[3];
    std::uint32_t point;
};

// Least significant digit first, 11 bits a pass: z, then y, then x.
void SortByKeys(std::vector<Keyed>& items)
{
    std::vector<Keyed> spare(items.size());
    std::vector<std::uint32_t> counts(2048);
    for (int axis = 2; axis >= 0; --axis)
        for (int shift = 0; shift < 32; shift += 11)
        {
            std::fill(counts.begin(), counts.end(), 0u);
            for (const Keyed& k : items)
                ++counts[(k.key[axis] >> shift) & 0x7FFu];
            std::uint32_t sum = 0;
            for (std::uint32_t& c : counts)
            {
                const std::uint32_t here = c;
                c = sum;
                sum += here;
            }
            for (const Keyed& k : items)
                spare[counts[(k.key[axis] >> shift) & 0x7FFu]++] = k;
            items.swap(spare);
        }
}

// Whether the tolerant order equals the exact one on these distinct points:
// two distinct x at least the tolerance apart, and so y of equal x and z of
// equal x and y. In ascending order it suffices to look at neighbours
// (rounded differences grow with the exact ones).
bool TolerantOrderIsExact(const qnTPoint3d<float>* points, std::size_t count, float tolerance)
{
    std::vector<Keyed> items(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const qnTPoint3d<float>& p = points[i];
        items[i] = Keyed{{OrderedKey(p.x), OrderedKey(p.y), OrderedKey(p.z)}, static_cast<std::uint32_t>(i)};
    }
    SortByKeys(items);
    for (std::size_t i = 1; i < count; ++i)
    {
        const qnTPoint3d<float>& a = points[items[i - 1].point];
        const qnTPoint3d<float>& b = points[items[i].point];
        if (a.x != b.x)
        {
            if (std::abs(a.x - b.x) < tolerance)
                return false;
        }
        else if (a.y != b.y)
        {
            if (std::abs(a.y - b.y) < tolerance)
                return false;
        }
        else if (a.z != b.z && std::abs(a.z - b.z) < tolerance)
            return false;
    }
    return true;
}

} // namespace

bool JoinVerticesExactly(const std::vector<qnTPoint3d<float>>& soup, float tolerance,
                         std::vector<qnTPoint3d<float>>& joined, std::vector<std::uint32_t>& numbers)
{
    // Without a positive tolerance the order is not the one proven here.
    if (!(tolerance > 0.0f) || soup.size() >= 0xFFFFFFFFu)
        return false;
    // A first look at the start of the soup turns most other meshes away cheaply.
    constexpr std::size_t kProbe = 3 * 4096;
    if (!TolerantOrderIsExact(soup.data(), std::min(soup.size(), kProbe), tolerance))
        return false;
    joined.clear();
    joined.reserve(soup.size() / 4 + 16);
    numbers.resize(soup.size());
    qnPositionNumbering numbering(joined, soup.size() / 4 + 16);
    for (std::size_t i = 0; i < soup.size(); ++i)
        numbers[i] = numbering.Number(soup[i]);
    return TolerantOrderIsExact(joined.data(), joined.size(), tolerance);
}
} // namespace detail
} // namespace cadcam

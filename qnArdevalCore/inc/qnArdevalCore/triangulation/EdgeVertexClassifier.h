#pragma once
// Whether two cached edge vertices belong to one surface: equal colour
// words, and then what the engine's render options select (test flags):
// 0x01 gouge/excess values within 0.001; the first set of 0x02 (operation
// of the cutting moves), 0x10 (their attribute word), 0x20 (the cutting
// move itself) and 0x04 (element tag byte) decides. A vertex whose move is
// unknown (no move list, a stamp without a move, an index past the list)
// matches only another such vertex. No error path.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <cstdint>

namespace Ardeval
{
class qnvMoveListView;

class EdgeVertexClassifier
{
public:
    static constexpr std::int32_t kSameDeviation = 0x01;
    static constexpr std::int32_t kSameOperation = 0x02;
    static constexpr std::int32_t kSameTag = 0x04;
    static constexpr std::int32_t kSameAttribute = 0x10;
    static constexpr std::int32_t kSameMove = 0x20;

    // The first words of the render options; the test does not read them.
    struct Options
    {
        std::int32_t mode = 0;
        std::uint8_t first = 1;
        std::uint8_t second = 1;
        std::uint8_t third = 0;
    };

    bool IsSameSurface(const qnvNailPoint& a, const qnvNailPoint& b) const;

    Options options;
    std::int32_t testFlags = 0;
    // The local simulation list of the collect triangle, or null; not owned.
    qnvMoveListView* moves = nullptr;
};
} // namespace Ardeval

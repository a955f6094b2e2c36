// Every deviation word of a three-direction stock set at once, on 1, 3 and 8
// configured threads: fields large enough to be split among the threads,
// cut so that private nails and the shared sentinel nails both occur; every
// element of every cell (the sentinels through each cell that shares them)
// holds the word afterwards, and nothing else of the elements changes.
#include "comparison/ComparerTestSupport.h"
#include "comparison/ThreadCountScope.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace ext_field_deviation_words_test
{
using comparertest::P3f;
using comparertest::ThreadCountScope;

namespace
{
std::vector<const Ardeval::qnvSurfaceElement*> AllElements(Ardeval::qnvExtFieldWorkpiece& stock,
                                                            std::size_t& shared)
{
    std::vector<const Ardeval::qnvSurfaceElement*> elements;
    shared = 0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(d);
        for (const Ardeval::qnvListSurface::Cell cell : s.GetCells())
        {
            if (cell == nullptr)
                continue;
            shared += s.IsSentinel(cell) ? 1 : 0;
            for (const Ardeval::qnvSurfaceElement& e : *cell)
                elements.push_back(&e);
        }
    }
    return elements;
}

std::vector<float> Heights(const std::vector<const Ardeval::qnvSurfaceElement*>& elements)
{
    std::vector<float> heights;
    for (const Ardeval::qnvSurfaceElement* e : elements)
        heights.push_back(e->height);
    return heights;
}
} // namespace

TEST(ExtFieldDeviationWords, EveryElementOfEveryCellGetsTheWordOnAnyThreadCount)
{
    for (const std::int32_t threads : {1, 3, 8})
    {
        SCOPED_TRACE(threads);
        const ThreadCountScope scope(threads);
        // 121 x 121 Z nails are split among the threads; 121 x 31 X and Y
        // nails stay below the split's lower bound.
        auto stock = comparertest::BoxStock(true, P3f(0, 0, 0), P3f(12, 12, 3), 0.1f);
        // Every second nail of every third row gets a private copy; the rest
        // stay the shared sentinel nails.
        for (int d = 0; d < 3; ++d)
        {
            Ardeval::qnvListSurface& s = stock->GetSurface(d);
            for (int r = 0; r < s.GetCountV(); r += 3)
                for (int c = 0; c < s.GetCountU(); c += 2)
                    if (Ardeval::qnvSurfaceElementList* nail = s.GetNailForWrite(c, r))
                        for (Ardeval::qnvSurfaceElement& e : *nail)
                            e.vertexData.deviation = 12345;
        }
        std::size_t shared = 0;
        const std::vector<const Ardeval::qnvSurfaceElement*> elements = AllElements(*stock, shared);
        ASSERT_GT(shared, 1000u);
        ASSERT_GT(elements.size(), 2 * shared);
        const std::vector<float> heights = Heights(elements);

        stock->SetDeviation(1.5f);
        std::set<std::int32_t> words;
        for (const Ardeval::qnvSurfaceElement* e : elements)
            words.insert(e->vertexData.deviation);
        EXPECT_EQ(std::set<std::int32_t>{0x3FC00000}, words);

        stock->ResetDeviation();
        words.clear();
        for (const Ardeval::qnvSurfaceElement* e : elements)
            words.insert(e->vertexData.deviation);
        EXPECT_EQ(std::set<std::int32_t>{-1}, words);
        EXPECT_EQ(heights, Heights(elements));
    }
}
} // namespace ext_field_deviation_words_test

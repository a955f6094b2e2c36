// Which points and which whole material intervals of one nail overlap a
// query range: small hand-built nails against their expected index ranges.
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace Ardeval
{
namespace
{
// The value is the position along the nail; the three normal components are stored one by one in
// the vertex data.
qnvSurfaceElement MakeElement(float value, float nx, float ny, float nz)
{
    qnvVertexData data;
    data.normal[0] = nx;
    data.normal[1] = ny;
    data.normal[2] = nz;
    return qnvSurfaceElement(value, data);
}

// n intervals [2i, 2i + 1]: entries at even, exits at odd indices.
qnvSurfaceElementList MakeNailWithIntervals(int n)
{
    qnvSurfaceElementList nail;
    for (int i = 0; i < n; ++i)
    {
        // The entry's normal points towards lower values and the exit's towards higher ones, so
        // both point out of the material. For n = 2 the positions are 0, 1, 2, 3, with a gap
        // between 1 and 2; for n = 0 the nail stays empty.
        nail.push_back(MakeElement(float(2 * i), 0, 0, -1));
        nail.push_back(MakeElement(float(2 * i + 1), 0, 0, 1));
    }
    return nail;
}
} // namespace

struct OverlappingParameters
{
    // The table below fills these members by position, so their order must match its rows.
    qnvSurfaceElementList nail;
    float a;
    float b;
    // Both expected ranges are half open, and an empty one still has a position: [1, 1) and [2, 2)
    // are different expectations.
    std::uint64_t pointsFirst;
    std::uint64_t pointsPast;
    std::uint64_t intervalsFirst;
    std::uint64_t intervalsPast;

    qnvElementRange OverlappingPoints() const { return {pointsFirst, pointsPast}; }
    qnvElementRange OverlappingIntervals() const { return {intervalsFirst, intervalsPast}; }
};

// Internal linkage: the printers serve this file's failure messages only.
static void PrintTo(const qnvElementRange& r, std::ostream* os)
{
    *os << "[" << r.first << ", " << r.last << ")";
}

// Two points make one interval, hence the division by two.
static void PrintTo(const OverlappingParameters& p, std::ostream* os)
{
    *os << p.nail.size() / 2 << " interval(s), range [" << p.a << ", " << p.b << "]";
}

class qnvNailOverlappingTest : public testing::TestWithParam<OverlappingParameters>
{
};

namespace
{
std::vector<OverlappingParameters> GetOverlappingParameters()
{
    // Query [0.5, 0.5] on the interval [0, 1] holds no point, giving the empty point range [1, 1),
    // yet it lies inside material: widening the odd first index down to 0 and the odd end up to 2
    // gives [0, 2). Query [1.5, 1.5] on two intervals falls in the gap, where [2, 2) is already
    // even at both ends and stays empty.
    return {
        {MakeNailWithIntervals(0), 0.0f, 1.0f, 0, 0, 0, 0},     {MakeNailWithIntervals(1), 0.5f, 0.5f, 1, 1, 0, 2},
        {MakeNailWithIntervals(1), -0.5f, 0.5f, 0, 1, 0, 2},    {MakeNailWithIntervals(1), 0.5f, 1.5f, 1, 2, 0, 2},
        {MakeNailWithIntervals(1), -0.5f, 1.5f, 0, 2, 0, 2},    {MakeNailWithIntervals(1), -1.5f, -0.5f, 0, 0, 0, 0},
        {MakeNailWithIntervals(1), 1.5f, 2.5f, 2, 2, 2, 2},     {MakeNailWithIntervals(2), 1.5f, 1.5f, 2, 2, 2, 2},
        {MakeNailWithIntervals(2), -0.5f, 3.5f, 0, 4, 0, 4},
    };
}
} // namespace

TEST_P(qnvNailOverlappingTest, IntervalRangeMatches)
{
    const OverlappingParameters& p = GetParam();
    // The expansion works on the result of the point search, so an error in the search can fail
    // this test as well; PointRangeMatches tells the two apart. An empty nail passes two equal
    // pointers.
    const qnvElementRange intervalRange = qnvSurfaceElementList::ExpandToIntervals(
        qnvSurfaceElementList::FindOverlappingPoints(p.nail.data(), p.nail.data() + p.nail.size(), p.a, p.b, 0.0f));
    EXPECT_EQ(intervalRange, p.OverlappingIntervals());
}

TEST_P(qnvNailOverlappingTest, PointRangeMatches)
{
    const OverlappingParameters& p = GetParam();
    const qnvElementRange pointRange =
        qnvSurfaceElementList::FindOverlappingPoints(p.nail.data(), p.nail.data() + p.nail.size(), p.a, p.b, 0.0f);
    EXPECT_EQ(pointRange, p.OverlappingPoints());
}

INSTANTIATE_TEST_SUITE_P(qnvNailOverlappingTest, qnvNailOverlappingTest,
                         testing::ValuesIn(GetOverlappingParameters()));
} // namespace Ardeval

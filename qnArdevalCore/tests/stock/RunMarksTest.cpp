// The marks of a run of moves' boxes made together: the nail groups of a
// field, the 3-axis stock's sub-volumes and volume tiles, the three-direction
// stock's nail groups of every structure, each against the same boxes marked
// one by one on a twin.
#include "StockTestSupport.h"

#include <qnArdevalCore/collision/qnvVolumeComputation.h>

#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvIndexRectangleUnion.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace run_marks_test
{
using namespace Ardeval;
using stocktest::Axis;
using Rectangle = std::array<float, 4>;

namespace
{
// A list surface that runs Initialize in its constructor, so that one declaration gives a test
// ready cells; its GetCells() is the source of the AirMaterialGroup and AirGroup fields below.
class Surface : public qnvListSurface
{
public:
    Surface(int nu, int nv) : qnvListSurface(qnvCoordinateSelector(2u))
    {
        Initialize(Axis(nu), Axis(nv), 0.0f, 30.0f);
    }
};

// Zig-zag strips along x with their step-overs.
std::vector<Rectangle> Strips(float width, float height)
{
    std::vector<Rectangle> out;
    // Each strip is 4 high and the next starts 1.5 further on, so neighbours overlap by 2.5. For a
    // height of 46, y runs from 2 to 42.5, which gives 28 strips and 56 rectangles.
    for (float y = 2.0f; y < height - 2.0f; y += 1.5f)
    {
        out.push_back({-1.0f, y - 2.0f, width + 1.0f, y + 2.0f});
        // The step-over at the right edge reaches up to y + 3.5, the upper edge of the next strip,
        // whose centre is y + 1.5. It therefore overlaps both strips it joins.
        out.push_back({width - 3.0f, y - 2.0f, width + 1.0f, y + 3.5f});
    }
    return out;
}

// Rectangles anywhere, mostly small: beside the field, reversed, huge, one
// not a number.
std::vector<Rectangle> Scattered(float width, float height, unsigned seed)
{
    // The engine is seeded by the caller, so a failing list can be made again with the same seed.
    std::vector<Rectangle> out;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-0.3f * width, 1.3f * width), y(-0.3f * height, 1.3f * height);
    for (int k = 0; k < 200; ++k)
    {
        const float x0 = x(random), y0 = y(random);
        // The corner offset is a tenth of a second draw less 0.2 of the extent, so it lies between
        // -0.05 and 0.11 times the width or height. Negative offsets give the reversed rectangles.
        out.push_back(
            {x0, y0, x0 + 0.1f * (x(random) - 0.2f * width), y0 + 0.1f * (y(random) - 0.2f * height)});
    }
    const float huge = std::numeric_limits<float>::max();
    // At index 37 the huge rectangle stays out of the runs of the first 1, 5 and 30 scattered
    // rectangles. It would mark the whole field there and hide differences; only the full list has
    // it.
    out.insert(out.begin() + 37, {-huge, -huge, huge, huge});
    out.push_back({width + 5.0f, 0.0f, width + 9.0f, height});
    // Only the first coordinate is not a number, which is why Boxes needs to test no other than
    // r[0].
    out.push_back({std::nanf(""), 1.0f, 3.0f, 4.0f});
    return out;
}

// The strips come first, so a run starts with ordered, overlapping rectangles and then goes over
// to unordered ones.
std::vector<Rectangle> Rectangles(float width, float height, unsigned seed)
{
    std::vector<Rectangle> out = Strips(width, height);
    const std::vector<Rectangle> scattered = Scattered(width, height, seed);
    out.insert(out.end(), scattered.begin(), scattered.end());
    return out;
}

// Reads every group, which clears its mark.
template <typename Group> void ClearMarks(qnvNailGroupField2d<Group>& groups)
{
    const qnvNailGroupLayout& l = groups.GetLayout();
    // The returned groups are not used; the call is made for its effect on the marks. Without it,
    // marks a field already has would be counted as marks of the rectangles.
    for (std::int32_t gj = 0; gj < l.groupsPerColumn; ++gj)
        for (std::int32_t gi = 0; gi < l.groupsPerRow; ++gi)
            groups.GetCurrentGroup(gi, gj);
}

// Lists the marks row by row without clearing them: group (gi, gj) is at gj * groupsPerRow + gi,
// so with 7 groups in a row, group (2, 1) is at 9. Two lists can be compared only when both fields
// have the same layout.
template <typename Group> std::vector<bool> Marks(const qnvNailGroupField2d<Group>& groups)
{
    const qnvNailGroupLayout& l = groups.GetLayout();
    std::vector<bool> marks;
    for (std::int32_t gj = 0; gj < l.groupsPerColumn; ++gj)
        for (std::int32_t gi = 0; gi < l.groupsPerRow; ++gi)
            marks.push_back(groups.IsGroupChanged(gi, gj));
    return marks;
}

// Marks the same rectangles on two fields of equal layout and source, on one singly and on the
// other in one call, and expects equal marks group by group. The width and height only shape the
// rectangles; they should fit the extent of the source.
template <typename Group, typename Source>
void ExpectRunMarksEachRectangle(Source* source, const qnvNailGroupLayout& layout, float width, float height)
{
    // The first strips, scattered rectangles alone, everything.
    const std::vector<Rectangle> strips = Strips(width, height), scattered = Scattered(width, height, 3u),
                                 everything = Rectangles(width, height, 4u);
    // Copies the first n rectangles; n must not exceed the size of the list.
    const auto first = [](const std::vector<Rectangle>& all, std::size_t n)
    { return std::vector<Rectangle>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)); };
    for (const std::vector<Rectangle>& all : {first(strips, 1), first(strips, 7), first(scattered, 1),
                                              first(scattered, 5), first(scattered, 30), everything})
    {
        const std::size_t count = all.size();
        SCOPED_TRACE(count);
        // Both fields are made anew for every list, so no marks carry over from a shorter run to a
        // longer one.
        qnvNailGroupField2d<Group> each(layout, source, 0.0f), run(layout, source, 0.0f);
        ClearMarks(each);
        ClearMarks(run);
        for (const Rectangle& r : all)
            each.MarkRectangleChanged(r[0], r[1], r[2], r[3]);
        run.MarkRectanglesChanged(all.data(), all.size());
        const std::vector<bool> expected = Marks(each);
        EXPECT_EQ(expected, Marks(run));
        // Two fields without a mark would also be equal, so the longer runs must have marked
        // something. A short run may lie wholly beside the field, as scattered rectangles can, and
        // is not held to this.
        if (count >= 30)
        {
            EXPECT_NE(std::count(expected.begin(), expected.end(), true), 0);
        }
    }
}

// Turns the rectangles into boxes from z 0.5 to 1.5 for the stock tests. Reversed corners are put
// in order with min and max, and the rectangle that is not a number is left out, since the result
// of min and max would then depend on the order of their arguments. The huge one stays in.
std::vector<qnvFieldWorkpiece::Box> Boxes(float width, float height, unsigned seed)
{
    std::vector<qnvFieldWorkpiece::Box> boxes;
    for (const Rectangle& r : Rectangles(width, height, seed))
        if (!std::isnan(r[0]))
            boxes.emplace_back(qnvFieldWorkpiece::Point(std::min(r[0], r[2]), std::min(r[1], r[3]), 0.5f),
                               qnvFieldWorkpiece::Point(std::max(r[0], r[2]), std::max(r[1], r[3]), 1.5f));
    return boxes;
}

// A copy of what marking boxes changes on a 3-axis stock: two flags for each sub-volume, in the
// stock's order, and the volume grid's changed box as minimum followed by maximum.
struct SubVolumeState
{
    std::vector<bool> changed, fastRenderOnly;
    std::array<float, 6> tiledBox;
};

SubVolumeState StateOf(qnvFieldWorkpiece& stock)
{
    SubVolumeState state;
    for (const qnvStockSubVolume& s : *stock.GetSubVolumes())
    {
        state.changed.push_back(s.changed);
        state.fastRenderOnly.push_back(s.fastRenderOnly);
    }
    // The box is copied into an array so that EXPECT_EQ can compare it. The comparison is exact,
    // so a run must arrive at the very same floats as the single boxes.
    const VolumeGrid::Box& box = stock.GetVolumeGrid().GetChangedBox();
    state.tiledBox = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    return state;
}

// Makes a 60 by 45 by 3 stock with nothing marked. Tests call it twice to get twins that differ
// only in how the boxes are passed.
std::unique_ptr<qnvFieldWorkpiece> ThreeAxisStock()
{
    auto stock = std::make_unique<qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(
        qnvInitStockCube(qnvFieldWorkpiece::Point(0, 0, 0), qnvFieldWorkpiece::Point(60, 45, 3)), 0.0f,
        qnvFieldWorkpiece::Box(), 0.25f, qnvFieldWorkpiece::Box());
    // Empties the volume grid's changed box.
    stock->GetVolume();
    // An EXPECT, because the ASSERT forms return without a value and can't be used in a function
    // that returns a pointer.
    EXPECT_FALSE(stock->GetVolumeGrid().HasChanges());
    // Puts every flag at a known value after the initialization, so that a difference from it
    // comes from the boxes marked later.
    for (qnvStockSubVolume& s : *stock->GetSubVolumes())
    {
        s.changed = false;
        s.fastRenderOnly = true;
    }
    return stock;
}

// Compares the three parts separately, so a failure tells which of them differs.
void ExpectSameState(const SubVolumeState& expected, const SubVolumeState& actual)
{
    EXPECT_EQ(expected.changed, actual.changed);
    EXPECT_EQ(expected.fastRenderOnly, actual.fastRenderOnly);
    EXPECT_EQ(expected.tiledBox, actual.tiledBox);
}

// Makes a 20 by 16 by 12 stock with the direction mode set before the geometry is built. One
// division means that no interleaving is set, which ForEachGroups meets as a division count of 0.
std::unique_ptr<qnvExtFieldWorkpiece> ThreeDirectionStock(std::uint64_t divisions)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(
        qnvInitStockCube(qnvExtFieldWorkpiece::Point(0, 0, 0), qnvExtFieldWorkpiece::Point(20, 16, 12)), 0.0f,
        qnvExtFieldWorkpiece::Box(), 0.25f, qnvExtFieldWorkpiece::Box());
    if (divisions > 1)
        stock->SetInterleaving(divisions, true);
    return stock;
}

// Every structure's groups, direction by direction, structure by structure.
template <typename Visit> void ForEachGroups(qnvExtFieldWorkpiece& stock, const Visit& visit)
{
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface::IntersectionStructures& structures = stock.GetSurface(d).GetIntersectionStructures();
        const std::uint64_t divisions = structures.GetDivisionCount();
        // Without interleaving a direction has one structure, taken by its FieldInterleaving. With
        // divisions the index runs up to and including the count, so 3 divisions give 4 structures
        // in each direction and 12 visits in all.
        if (divisions == 0)
            visit(structures.Get(FieldInterleaving(1, 0)).GetNailGroups());
        else
            for (std::uint64_t k = 0; k <= divisions; ++k)
                visit(structures.GetByIndex(k).GetNailGroups());
    }
}
} // namespace

// Against a grid of the cells each rectangle covers: the same cells; a strip
// that grows row by row is written once.
TEST(RunMarks, IndexRectangleUnionCoversTheCellsOfItsRectangles)
{
    constexpr int kW = 40, kH = 30;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> x(-3, kW + 3), y(-3, kH + 3), kind(0, 3), step(0, 2);
    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE(trial);
        // The cells hold 0 or 1, so this part checks which cells are covered, not how often each
        // is written. The strip at the end of the test counts that.
        std::vector<int> expected(kW * kH, 0), marked(kW * kH, 0);
        // Takes half-open ranges, x0 to x1 and y0 to y1 without the upper ends. The union must
        // never hand over an empty rectangle, but it may hand over parts outside the grid, which
        // are cut off here as they are for the expected cells.
        const auto mark = [&](std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1)
        {
            ASSERT_TRUE(x0 < x1 && y0 < y1);
            for (std::int32_t j = std::max(y0, 0); j < std::min(y1, kH); ++j)
                for (std::int32_t i = std::max(x0, 0); i < std::min(x1, kW); ++i)
                    marked[static_cast<std::size_t>(j * kW + i)] = 1;
        };
        qnvIndexRectangleUnion<decltype(mark)> cells(mark);
        // The lengths go from 1 to 60 and start over: trial 59 adds 60 rectangles, trial 60 adds
        // one.
        const int count = 1 + trial % 60;
        // The rectangle lives across the steps, so each case changes the previous one. A repeat as
        // the first step adds these starting values.
        int r[4] = {0, 10, 0, 3};
        for (int k = 0; k < count; ++k)
        {
            // Repeats, strips stepping on, strips widening, anything.
            switch (kind(random))
            {
            case 0:
                break;
            case 1:
                // Both row limits move on by 0 to 2 independently, so the strip can grow, shrink
                // or become empty: rows 0 to 3 can turn into 2 to 3 and then 4 to 3.
                r[2] += step(random);
                r[3] += step(random);
                break;
            case 2:
                r[0] -= step(random);
                r[1] += step(random);
                break;
            default:
                // The limits are drawn independently, so many rectangles are empty or reversed.
                // The loops below add no cell for them, and the union has to agree.
                r[0] = x(random), r[1] = x(random), r[2] = y(random), r[3] = y(random);
            }
            for (int j = std::max(r[2], 0); j < std::min(r[3], kH); ++j)
                for (int i = std::max(r[0], 0); i < std::min(r[1], kW); ++i)
                    expected[static_cast<std::size_t>(j * kW + i)] = 1;
            cells.Add(r[0], r[1], r[2], r[3]);
        }
        cells.Finish();
        EXPECT_EQ(expected, marked);
        cells.Finish();
        EXPECT_EQ(expected, marked) << "a second finish has nothing left";
    }
    // One strip growing row by row: one rectangle written once.
    std::size_t written = 0;
    // Adds up areas without looking for overlaps, so a cell handed over twice raises the total.
    const auto count = [&written](std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1)
    { written += static_cast<std::size_t>((x1 - x0) * (y1 - y0)); };
    qnvIndexRectangleUnion<decltype(count)> strip(count);
    // The rows j to j + 3 for j from 0 to 99 cover rows 0 to 101, that is 102 rows of 50 cells or
    // 5100. Written one by one, the 100 rectangles would give 15000.
    for (int j = 0; j < 100; ++j)
        strip.Add(0, 50, j, j + 3);
    strip.Finish();
    EXPECT_EQ(50u * 102u, written);
}

TEST(RunMarks, NailGroupsOfManyRectanglesAreThoseOfEach)
{
    qnvHeightField2d heights;
    heights.Init(Axis(61), Axis(47), 0.0f);
    // Each entry is stride, offset, group width and group height. Only the first names its type,
    // from which the type of the list is deduced. The entries go from groups as small as one nail
    // to groups wider than high.
    for (const auto& [stride, offset, width, height] :
         {std::array<int, 4>{1, 0, 10, 10}, {1, 0, 4, 3}, {3, 1, 5, 2}, {8, 7, 16, 2}, {2, 0, 1, 1}})
    {
        SCOPED_TRACE(testing::Message() << stride << "/" << offset << " " << width << "x" << height);
        ExpectRunMarksEachRectangle<HeightGroup>(&heights,
                                                 qnvNailGroupLayout::Make(heights.GetScalingX(),
                                                                          heights.GetScalingY(), stride,
                                                                          offset, width, height),
                                                 60.0f, 46.0f);
    }
    // Groups that read one nail into their neighbours.
    Surface surface(53, 41);
    for (const auto& [stride, offset, width, height] : {std::array<int, 4>{1, 0, 10, 10}, {4, 2, 6, 3}})
    {
        SCOPED_TRACE(testing::Message() << "overlapping " << stride << "/" << offset);
        const qnvNailGroupLayout layout = qnvNailGroupLayout::Make(
            surface.GetScalingU(), surface.GetScalingV(), stride, offset, width, height);
        // Two group types over the same cells and layout, so the result is checked for both
        // instantiations of the field.
        ExpectRunMarksEachRectangle<AirMaterialGroup>(&surface.GetCells(), layout, 52.0f, 40.0f);
        ExpectRunMarksEachRectangle<AirGroup>(&surface.GetCells(), layout, 52.0f, 40.0f);
    }
}

// The overload for a vector of boxes has to leave the flags and the changed box as the calls for
// single boxes do, for three different lists.
TEST(RunMarks, SubVolumesOfManyBoxesAreThoseOfEach)
{
    for (const unsigned seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        const std::vector<qnvFieldWorkpiece::Box> boxes = Boxes(60.0f, 45.0f, seed);
        auto each = ThreeAxisStock(), run = ThreeAxisStock();
        for (const qnvFieldWorkpiece::Box& box : boxes)
            each->InvalidateSubVolumes(box);
        run->InvalidateSubVolumes(boxes);
        ExpectSameState(StateOf(*each), StateOf(*run));
        // The list contains the huge box, which covers the whole stock in x and y, so the first
        // sub-volume must be marked. This rules out that both stocks agree because neither was
        // changed.
        EXPECT_TRUE(StateOf(*each).changed[0]);
    }
    // Nothing at all.
    auto none = ThreeAxisStock(), reference = ThreeAxisStock();
    // An empty run must leave flags and changed box as they are on an untouched stock.
    none->InvalidateSubVolumes(std::vector<qnvFieldWorkpiece::Box>());
    ExpectSameState(StateOf(*reference), StateOf(*none));
}

namespace
{
// Every structure's marks of a three-direction stock after the boxes are
// marked one by one, and of another after they are marked as one run.
std::pair<std::vector<std::vector<bool>>, std::vector<std::vector<bool>>>
MarksBoxByBoxAndAsARun(std::uint64_t divisions, const std::vector<qnvFieldWorkpiece::Box>& boxes)
{
    auto each = ThreeDirectionStock(divisions), run = ThreeDirectionStock(divisions);
    // Both stocks are cleared in every structure before the first box, so the lists read below
    // hold marks of the boxes alone.
    for (qnvExtFieldWorkpiece* stock : {each.get(), run.get()})
        ForEachGroups(*stock, [](qnvNailGroupField2d<AirGroup>& groups) { ClearMarks(groups); });
    for (const qnvFieldWorkpiece::Box& box : boxes)
        each->MarkNailGroupsChanged(box);
    run->MarkNailGroupsChanged(boxes);
    std::vector<std::vector<bool>> expected, actual;
    // ForEachGroups visits both stocks in the same order, so equal positions in the two results
    // belong to the same direction and structure.
    ForEachGroups(*each, [&](qnvNailGroupField2d<AirGroup>& groups) { expected.push_back(Marks(groups)); });
    ForEachGroups(*run, [&](qnvNailGroupField2d<AirGroup>& groups) { actual.push_back(Marks(groups)); });
    return {expected, actual};
}
} // namespace

TEST(RunMarks, ThreeDirectionNailGroupsOfManyBoxesAreThoseOfEach)
{
    for (const std::uint64_t divisions : {std::uint64_t(1), std::uint64_t(3), std::uint64_t(8)})
    {
        SCOPED_TRACE(divisions);
        const std::vector<qnvFieldWorkpiece::Box> boxes =
            Boxes(20.0f, 16.0f, static_cast<unsigned>(divisions));
        const auto [expected, actual] = MarksBoxByBoxAndAsARun(divisions, boxes);
        // Makes sure that all structures were visited: 3 for one division, 12 for 3 divisions and
        // 27 for 8.
        EXPECT_EQ(divisions > 1 ? 3 * (divisions + 1) : 3u, expected.size());
        EXPECT_EQ(expected, actual);
    }
}

// Runs of boxes below, at and above the count marked on the divisions'
// threads, each against its boxes marked one by one.
TEST(RunMarks, ThreeDirectionNailGroupsOfRunsOfEveryLengthAreThoseOfEach)
{
    const std::size_t parallel = qnvExtFieldWorkpiece::kParallelMarkBoxes;
    // The lengths are taken from the constant, so they stay around the switch if it is changed. It
    // has to be at least 2: a length of parallel - 1 = 0 would mark nothing and fail the last
    // check.
    for (const std::uint64_t divisions : {std::uint64_t(2), std::uint64_t(5)})
        for (const std::size_t count : {std::size_t(1), parallel - 1, parallel, 3 * parallel})
        {
            SCOPED_TRACE(testing::Message() << divisions << " divisions, " << count << " boxes");
            std::vector<qnvFieldWorkpiece::Box> boxes;
            // One call gives 218 boxes for this size, so lists with further seeds are appended
            // until there are enough, and the surplus is cut off to get the exact count.
            for (unsigned seed = 20u; boxes.size() < count; ++seed)
            {
                const std::vector<qnvFieldWorkpiece::Box> more = Boxes(20.0f, 16.0f, seed);
                boxes.insert(boxes.end(), more.begin(), more.end());
            }
            boxes.resize(count);
            const auto [expected, actual] = MarksBoxByBoxAndAsARun(divisions, boxes);
            EXPECT_EQ(3 * (divisions + 1), expected.size());
            EXPECT_EQ(expected, actual);
            // Even a run of one box must leave a mark, since the first box is the first strip,
            // which crosses the stock from x -1 to 21.
            bool any = false;
            for (const std::vector<bool>& marks : actual)
                any = any || std::find(marks.begin(), marks.end(), true) != marks.end();
            EXPECT_TRUE(any);
        }
}

// The marks a run gathers are made also when a move of the run fails.
TEST(RunMarks, GatheredMarksSurviveAFailure)
{
    const std::vector<qnvFieldWorkpiece::Box> boxes = Boxes(60.0f, 45.0f, 9u);
    auto each = ThreeAxisStock(), run = ThreeAxisStock();
    for (const qnvFieldWorkpiece::Box& box : boxes)
        each->InvalidateSubVolumes(box);
    // Declared outside the try block, so the target still exists while the gathered marks are
    // destroyed during unwinding.
    const qnvMoveSimulation::PostProcessingTarget target(*run);
    try
    {
        qnvMoveSimulation::RunMarks marks(target, boxes.size());
        for (const qnvFieldWorkpiece::Box& box : boxes)
            marks.Add(box);
        // No finishing call is made on the marks: whatever Add has only gathered has to reach the
        // stock when the object is destroyed by the exception.
        throw std::runtime_error("a later move fails");
    }
    catch (const std::runtime_error&)
    {
    }
    // Compared after the handler, when the marks object is gone. All boxes were added before the
    // throw, so the stock must match the one marked box by box.
    ExpectSameState(StateOf(*each), StateOf(*run));
}
} // namespace run_marks_test

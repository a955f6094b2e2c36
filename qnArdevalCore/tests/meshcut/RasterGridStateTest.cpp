// The raster-grid set-up the depth rasteriser and the 3-axis raster share,
// and the edge-vertex filter test of single profile points.
#include <qnArdevalCore/meshcut/qnvRasterGridState.h>
#include <qnArdevalCore/meshcut/qnvRasterizerDepth.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/triangulation/qnBasicEdgeVertexDataFilter.h>

#include <gtest/gtest.h>

#include <cstring>

namespace RasterGridStateTest
{
using namespace Ardeval;
using P = qnvRasterGridState::Point;

// Records what it is asked and answers as told.
class RecordingFilter final : public qnBasicEdgeVertexDataFilter
{
public:
    // The answer is fixed at construction, so a test can tell the filter's verdict from the result
    // of the function that asks it.
    explicit RecordingFilter(bool accept) : m_accept(accept) {}
    bool Accept(const qnvNailPoint* vertex) const override
    {
        // Keeps a copy of the point, so its fields can be examined after the call. The vertexData
        // pointer inside still refers to the caller's object.
        seen = *vertex;
        ++calls;
        return m_accept;
    }
    // Mutable because Accept is const but has to record the call.
    mutable qnvNailPoint seen;
    mutable int calls = 0;

private:
    bool m_accept;
};

TEST(EdgeVertexFilterTest, ProfilePointsPassWithoutFilterAndAsTheFilterSays)
{
    qnvVertexData source;
    source.deviation = 5;
    source.normal[0] = 0.25f;
    source.normal[1] = -0.5f;
    source.normal[2] = 0.75f;
    const float point[2] = {3.5f, -1.25f};
    // Without a filter nothing is rejected, so callers may pass null to switch filtering off.
    EXPECT_FALSE(IsRejectedByEdgeVertexFilter(nullptr, point, &source));

    RecordingFilter accepting(true);
    EXPECT_FALSE(IsRejectedByEdgeVertexFilter(&accepting, point, &source));
    RecordingFilter rejecting(false);
    // The function returns the opposite of Accept: true means that the point is to be dropped.
    EXPECT_TRUE(IsRejectedByEdgeVertexFilter(&rejecting, point, &source));
    // Fatal, because the recorded point has no meaning unless the filter was asked.
    ASSERT_EQ(1, rejecting.calls);
    const qnvNailPoint& d = rejecting.seen;
    EXPECT_EQ(0u, d.key);
    EXPECT_EQ(0u, d.index) << "local id";
    EXPECT_EQ(3.5f, d.position[0]);
    EXPECT_EQ(-1.25f, d.position[1]);
    // The profile point has two coordinates, and the third is filled with 0.
    EXPECT_EQ(0.0f, d.position[2]);
    EXPECT_EQ(0.25f, d.normal[0]);
    EXPECT_EQ(-0.5f, d.normal[1]);
    EXPECT_EQ(0.75f, d.normal[2]);
    EXPECT_EQ(0u, d.colour);
    // The filter sees the address of the source data itself, not of a copy.
    EXPECT_EQ(&source, d.vertexData);
    EXPECT_EQ(1u, d.entry);
    EXPECT_EQ(0, d.cell);
}

TEST(RasterGridState, ElevenBySixNailsOverTenByFive)
{
    qnvRasterGridState s;
    // Stands in for the nail storage; the test uses just its address, to see which pointer member
    // receives it.
    int storage = 0;
    InitRasterGrid(s, 11, 6, 4.5f, P(0, 0, 0), P(10, 5, 3), &storage, 0);
    // The scale is (count - 1) / extent, nails per unit of length: (11 - 1) / 10 and (6 - 1) / 5
    // both give 1.
    EXPECT_EQ(1.0f, s.scaleI);
    EXPECT_EQ(1.0f, s.scaleJ);
    ASSERT_EQ(1u, s.regions.size());
    EXPECT_EQ(0.0f, s.regions[0].min.x);
    EXPECT_EQ(0.0f, s.regions[0].min.y);
    EXPECT_EQ(10.0f, s.regions[0].max.x);
    EXPECT_EQ(5.0f, s.regions[0].max.y);
    // The region is flat: the box height of 3 is not taken over.
    EXPECT_EQ(0.0f, s.regions[0].max.z);
    // Inclusive index limits in the order i from, i to, j from, j to. The upper ones are count -
    // 1, so 11 nails end at index 10.
    const std::int32_t bounds[4] = {0, 10, 0, 5};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(bounds[k], s.indexBounds[k]);
        EXPECT_EQ(float(bounds[k]), s.floatBounds[k]);
    }
    EXPECT_EQ(4.5f, s.defaultHeight);
    EXPECT_EQ(4.5f, s.gridDefaultHeight);
    EXPECT_EQ(nullptr, s.target);
    EXPECT_EQ(&storage, s.secondTarget) << "the 3-axis raster's pointer";
    // The current range starts inverted, its lower ends at the largest index, so that it is empty
    // until a first cell narrows it.
    EXPECT_FALSE(s.currentValid);
    EXPECT_EQ(10, s.currentBounds[0]);
    EXPECT_EQ(5, s.currentBounds[2]);
    EXPECT_EQ(1.0f, s.unit);
    const qnvSurfaceElement& t = s.elementTemplate;
    EXPECT_EQ(-2147483648.0f, t.height);
    EXPECT_EQ(-1, t.vertexData.deviation);
    EXPECT_EQ(1.0f, t.vertexData.normal[2]);
    EXPECT_EQ(-1, t.vertexData.chunkId);
    EXPECT_EQ(1, t.vertexData.flag1);
    EXPECT_EQ(-1, t.vertexData.auxId);
    EXPECT_EQ(0u, t.GetUserValue());
}

TEST(RasterGridState, ModeAndTheSingleRowOfADepthRasteriser)
{
    struct ModeCase
    {
        std::int32_t argument;
        std::int32_t mode;
    };
    // The sign of the argument picks the mode: negative gives 1, zero gives 3 and positive gives
    // 2.
    for (const ModeCase& c : {ModeCase{-3, 1}, ModeCase{0, 3}, ModeCase{7, 2}})
    {
        SCOPED_TRACE(c.argument);
        qnvRasterGridState s;
        InitRasterGrid(s, 3, 3, 0.0f, P(0, 0, 0), P(2, 2, 1), nullptr, c.argument);
        EXPECT_EQ(c.mode, s.mode);
    }
    qnvRasterGridState row;
    int storage = 0;
    InitDepthRasterGrid(row, 5, 1, 0.0f, P(0, 0, 0), P(4, 2, 1), &storage, 1);
    EXPECT_EQ(1.0f, row.scaleI);
    // One row leaves no spacing to derive, as (1 - 1) / 2 would give 0; the depth form uses 1 in
    // this case.
    EXPECT_EQ(1.0f, row.scaleJ) << "a single row";
    EXPECT_EQ(&storage, row.target);
    qnvRasterGridState plain;
    InitRasterGrid(plain, 5, 1, 0.0f, P(0, 0, 0), P(4, 2, 1), &storage, 1);
    EXPECT_EQ(0.0f, plain.scaleJ) << "the 3-axis form always divides";
}

TEST(RasterGridState, CopyTakesTheGridAndDerivesTheBoundsAnew)
{
    qnvRasterGridState source;
    int storage = 0;
    InitDepthRasterGrid(source, 9, 4, 2.0f, P(1, 1, 1), P(9, 4, 2), &storage, -1);
    source.secondTarget = &source;
    source.flag = 3;
    source.word = 12345;
    source.counter = 8;
    source.tail = 9;
    // A second region, so that the copy must take the whole list and not just the region the
    // set-up made.
    source.regions.push_back(qnvRasterGridState::Box(P(1, 1, 0), P(2, 2, 0)));
    // Narrowed by a rasteriser, not copied.
    source.indexBounds[1] = 2;
    source.floatBounds[3] = 1.0f;
    source.defaultHeight = 99.0f;
    source.currentValid = true;
    source.currentBounds[1] = 4;
    source.elementTemplate.height = 5.0f;
    source.templateValues[0] = 7.0f;

    qnvRasterGridState copy;
    // Given a value of its own before the copy, which shows afterwards that copying leaves the
    // target's template alone.
    copy.elementTemplate.height = -3.0f;
    CopyRasterGrid(copy, source);
    EXPECT_EQ(source.target, copy.target);
    EXPECT_EQ(source.secondTarget, copy.secondTarget);
    EXPECT_EQ(9, copy.countI);
    EXPECT_EQ(4, copy.countJ);
    EXPECT_EQ(2.0f, copy.gridDefaultHeight);
    EXPECT_EQ(8.0f, copy.extent.x);
    EXPECT_EQ(source.scaleI, copy.scaleI);
    EXPECT_EQ(source.scaleJ, copy.scaleJ);
    EXPECT_EQ(1, copy.mode);
    EXPECT_EQ(3, copy.flag);
    EXPECT_EQ(12345u, copy.word);
    EXPECT_EQ(8, copy.counter);
    EXPECT_EQ(9, copy.tail);
    EXPECT_EQ(2u, copy.regions.size());
    // 9 - 1 = 8 from the copied count, not the narrowed 2 of the source. In the same way the next
    // limit is 4 - 1 = 3.
    EXPECT_EQ(8, copy.indexBounds[1]) << "re-derived from the counts";
    EXPECT_EQ(3.0f, copy.floatBounds[3]);
    // Taken from the grid's default height, 2, not from the 99 that the source was changed to.
    EXPECT_EQ(2.0f, copy.defaultHeight);
    EXPECT_FALSE(copy.currentValid);
    EXPECT_EQ(0, copy.currentBounds[1]);
    EXPECT_EQ(-3.0f, copy.elementTemplate.height) << "the template is not copied";
    EXPECT_EQ(0.0f, copy.templateValues[0]);
}

TEST(RasterGridState, TheStockModelsSetTheirGridsUp)
{
    qnvFieldWorkpiece field;
    field.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 5, 3)), 0.0f, qnvWorkpiece::Box(), 1.0f,
                                 qnvWorkpiece::Box());
    const qnvRasterGridState& grid = field.GetRasterGrid();
    EXPECT_EQ(field.GetNailCountX(), grid.countI);
    EXPECT_EQ(field.GetNailCountY(), grid.countJ);
    EXPECT_EQ(3, grid.mode) << "mode argument 0";
    EXPECT_EQ(0.0f, grid.worldMin.x);
    EXPECT_EQ(field.GetSize().z, grid.gridDefaultHeight);
    // The grid points straight into the elements of the height field, so it is valid only as long
    // as that storage isn't moved or replaced.
    EXPECT_EQ(field.GetHeightField().GetElements().data(), grid.secondTarget);

    // A depth rasteriser starts from an empty grid; its copy takes the grid.
    class Depth final : public detail::qnvRasterizerDepth
    {
    public:
        // The overrides are empty; they exist to make the abstract rasteriser constructible, and
        // this test doesn't call them.
        void AddElementAt(float, float, float, const qnvVertexData*) override {}
        void SetDefaultNailAt(float, float) override {}
        void SetMaxNailAt(float, float) override {}
    };
    Depth depth;
    EXPECT_EQ(0, depth.GetRasterGrid().countI);
    int storage = 0;
    // A single row over a box without any depth in y. The general formula would divide 0 by 0
    // here, so the fixed scale of 1 is needed.
    depth.SetUpRasterGrid(4, 1, 1.0f, P(0, 0, 0), P(3, 0, 1), &storage, 0);
    EXPECT_EQ(1.0f, depth.GetRasterGrid().scaleJ);
    const Depth copy(depth);
    EXPECT_EQ(4, copy.GetRasterGrid().countI);
    // The copy refers to the same storage as the original; the pointer is copied, not what it
    // points to.
    EXPECT_EQ(&storage, copy.GetRasterGrid().target);
}
} // namespace RasterGridStateTest

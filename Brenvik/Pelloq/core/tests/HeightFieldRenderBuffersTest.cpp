/*
 * Checks a vertex store made of a grid part and an appended part, and the triangle and edge index
 * lists that go with it. The layout of RenderVertex is pinned at compile time; the tests then fill
 * containers with recognisable records and read them back by index, block count and raw address.
 * The central rule is stable addressing: appended vertices continue the numbering of the grid, and
 * vertices and edges stay where they are as their container grows.
 */
#include <Brenvik/qnvHeightFieldRenderBuffers.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace height_field_render_buffers_test
{

namespace HeightFieldRenderBuffersTest
{
using namespace Ardeval;

// Three 4-byte floats put the normal at 12 and the colour at 24; the 4-byte colour leaves 28 and
// 30 for the two 16-bit indices. Reordering or widening a field stops the build here.
static_assert(offsetof(RenderVertex, position) == 0, "position first");
static_assert(offsetof(RenderVertex, normal) == 12, "normal after the position");
static_assert(offsetof(RenderVertex, color) == 24, "colour after the normal");
static_assert(offsetof(RenderVertex, i) == 28 && offsetof(RenderVertex, j) == 30, "nail indices last");

// Derives the fields from k so that a copied record can be traced to its source: k = 6 gives
// position (6, 3, 0), colour 0xFF000006, i = 6 and j = 7. Keep k below 2^24, or it runs into the
// top colour byte; i and j wrap at 16 bits.
RenderVertex NumberedVertex(std::uint32_t k)
{
    RenderVertex v{};
    v.position[0] = static_cast<float>(k);
    v.position[1] = 0.5f * static_cast<float>(k);
    v.normal[2] = 1.0f;
    v.color = 0xFF000000u | k;
    v.i = static_cast<std::uint16_t>(k);
    v.j = static_cast<std::uint16_t>(k + 1);
    return v;
}

TEST(HeightFieldRenderBuffers, OneIndexAddressesTheGridAndTheAppendedVertices)
{
    qnvVertexCollector store;
    store.Reset(3, 6);
    EXPECT_EQ(3u, store.GetRowWidth());
    EXPECT_EQ(6u, store.GetGridCount());
    EXPECT_EQ(6u, store.GetVertexCount());
    for (std::uint32_t k = 0; k < 6; ++k)
        store[k] = NumberedVertex(k);
    EXPECT_EQ(6u, store.Append(NumberedVertex(6)));
    EXPECT_EQ(7u, store.Append(store[2])) << "a copy of a grid vertex";
    EXPECT_EQ(8u, store.GetVertexCount());
    EXPECT_EQ(&store.GridData()[4], &store[4]);
    EXPECT_EQ(&store.GetAppended()[0], &store[6]);
    EXPECT_EQ(2u, store[7].i);
    EXPECT_EQ(3u, store[7].j);
    EXPECT_EQ(0xFF000006u, store[6].color);

    // Resetting a used store must drop the two appended vertices and clear the grid: index 1 held
    // colour 0xFF000001 until now and has to read 0 afterwards.
    store.Reset(2, 2);
    EXPECT_EQ(2u, store.GetVertexCount());
    EXPECT_TRUE(store.GetAppended().empty());
    EXPECT_EQ(0u, store[1].color) << "grid records start zero";
}

TEST(HeightFieldRenderBuffers, TheSeventeenthAppendedVertexStartsANewBlockAndNothingMoves)
{
    qnvVertexCollector store;
    // With one grid vertex, appended record k sits at index 1 + k.
    store.Reset(1, 1);
    std::vector<const RenderVertex*> addresses;
    for (std::uint32_t k = 0; k < 16; ++k)
    {
        store.Append(NumberedVertex(k));
        addresses.push_back(&store[1 + k]);
    }
    EXPECT_EQ(1u, store.GetAppended().BlockCount());
    // The 17th, copied from the first appended record of the store.
    EXPECT_EQ(17u, store.Append(store[1]));
    EXPECT_EQ(2u, store.GetAppended().BlockCount());
    for (std::uint32_t k = 0; k < 16; ++k)
    {
        ASSERT_EQ(addresses[k], &store[1 + k]) << "record " << k << " kept its address";
        EXPECT_EQ(static_cast<float>(k), store[1 + k].position[0]);
    }
    // Index 17 is appended record 16, the copy of record 0, hence x = 0 and a colour with nothing
    // but the top byte set.
    EXPECT_EQ(0.0f, store[17].position[0]);
    EXPECT_EQ(0xFF000000u, store[17].color);
    // Hundreds more: still nothing moves.
    for (std::uint32_t k = 0; k < 500; ++k)
        store.Append(store[1 + k]);
    for (std::uint32_t k = 0; k < 16; ++k)
        ASSERT_EQ(addresses[k], &store[1 + k]);
}

TEST(HeightFieldRenderBuffers, TheTriangleListKeepsItsLargestIndex)
{
    qnvIndexCollector triangles;
    EXPECT_EQ(0u, triangles.GetMaxIndex());
    EXPECT_EQ(nullptr, triangles.Data());
    triangles.Append(4, 9, 2);
    triangles.Append(1, 3, 5);
    EXPECT_EQ(2u, triangles.size());
    EXPECT_EQ(9u, triangles.GetMaxIndex());
    const std::uint32_t* data = triangles.Data();
    EXPECT_EQ((std::vector<std::uint32_t>{4, 9, 2, 1, 3, 5}), std::vector<std::uint32_t>(data, data + 6));
    triangles.Clear();
    EXPECT_TRUE(triangles.empty());
    EXPECT_EQ(0u, triangles.GetMaxIndex());
}

TEST(HeightFieldRenderBuffers, TheLineListKeepsItsSmallestAndLargestIndex)
{
    qnvEdgesIndexCollector edges;
    // An empty list reports the largest 32-bit value as its minimum and 0 as its maximum, so the
    // two form a range only once an edge has been appended.
    EXPECT_EQ(0xFFFFFFFFu, edges.GetMinIndex());
    EXPECT_EQ(0u, edges.GetMaxIndex());
    edges.Append(7, 12);
    edges.Append(30, 9);
    EXPECT_EQ(7u, edges.GetMinIndex());
    EXPECT_EQ(30u, edges.GetMaxIndex());
    EXPECT_EQ(2u, edges.size());
    EXPECT_EQ(30u, edges[1].v[0]);
    EXPECT_EQ(9u, edges[1].v[1]);
    const qnvEdgesIndexCollector::Edge* first = &edges[0];
    for (std::uint32_t k = 0; k < 1000; ++k)
        edges.Append(100 + k, 101 + k);
    EXPECT_EQ(first, &edges[0]) << "appending never moves an edge";
    EXPECT_EQ(1100u, edges.GetMaxIndex());
    edges.Clear();
    EXPECT_TRUE(edges.empty());
    EXPECT_EQ(0xFFFFFFFFu, edges.GetMinIndex());
    EXPECT_EQ(0u, edges.GetMaxIndex());
}
} // namespace HeightFieldRenderBuffersTest
} // namespace height_field_render_buffers_test

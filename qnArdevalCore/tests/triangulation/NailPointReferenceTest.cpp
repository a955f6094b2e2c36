// Nail-point references and the uniform nail-model adapter: the order of
// cell coordinates, section edges and slots, world positions, the 3-axis
// Z view, the scalings and offsets of the models, and making a point's
// nail writable.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace nail_point_reference_test
{

namespace NailPointReferenceTest
{
using namespace nailneighbourtest;
using Ardeval::qnvNailNeighbours::SectionEdgeCellOffset;
using Ardeval::qnvNailNeighbours::SectionOfSlot;
using Ardeval::qnvNailNeighbours::ToWorldOrder;
using Triple = std::array<std::int32_t, 3>;

// Runs f and hands back the message of the misc::qnException it throws, so that a throwing call
// can be checked with one EXPECT_EQ. A call that returns normally yields the text "(no throw)",
// which makes the comparison fail with a readable reason. Exceptions that are not a
// misc::qnException pass through to the test framework.
template <typename F> std::wstring MessageOfThrow(F f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return L"(no throw)";
}

// The inputs are (first across, second across, along the nail). The along value lands on world
// axis direction, the first across value on (direction + 1) % 3 and the second on (direction + 2)
// % 3. For direction 0 the triple (1, 2, 3) becomes (3, 1, 2), since 3 is the along value and
// belongs to X; direction 2 is already in world order. The integer overload turns cells and the
// float overload positions and normals, so both must agree.
TEST(NailPointReference, ToWorldOrderTurnsNailLocalOrder)
{
    struct Row
    {
        int direction;
        Triple expected;
    };
    for (const Row& row : {Row{0, {3, 1, 2}}, Row{1, {2, 3, 1}}, Row{2, {1, 2, 3}}})
    {
        SCOPED_TRACE("direction " + std::to_string(row.direction));
        std::int32_t a = 1, b = 2, c = 3;
        ToWorldOrder(a, b, c, row.direction);
        EXPECT_EQ(row.expected, (Triple{a, b, c}));
        float fa = 1.0f, fb = 2.0f, fc = 3.0f;
        ToWorldOrder(fa, fb, fc, row.direction);
        EXPECT_EQ((std::array<float, 3>{float(row.expected[0]), float(row.expected[1]), float(row.expected[2])}),
                  (std::array<float, 3>{fa, fb, fc}));
    }
    // The values next to the valid range 0 to 2 on either side. Both overloads must refuse them
    // with the same message instead of leaving the triple unturned.
    for (const int direction : {3, -1})
    {
        SCOPED_TRACE("direction " + std::to_string(direction));
        std::int32_t a = 1, b = 2, c = 3;
        EXPECT_EQ(L"Unexpected nailDirection in qnvNailNeighbours!",
                  MessageOfThrow([&] { ToWorldOrder(a, b, c, direction); }));
        float fa = 1.0f, fb = 2.0f, fc = 3.0f;
        EXPECT_EQ(L"Unexpected nailDirection in qnvNailNeighbours!",
                  MessageOfThrow([&] { ToWorldOrder(fa, fb, fc, direction); }));
    }
}

TEST(NailPointReference, DirectionIndicesOutOfRangeThrow)
{
    Ardeval::qnvAxisOffsets offsets;
    EXPECT_EQ(L"Index out of range in qnvTDimensionalContainer3d::Get!", MessageOfThrow([&] { offsets.Get(3); }));
    const auto stock = BoxStock(Point(0, 0, 0), Point(2, 2, 2), 0.5f);
    const Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvExtFieldWorkpiece> adapter(*stock);
    // Cell (0, 0) is an ordinary cell of this box, so the direction 3 alone is the reason for the
    // throw. The adapter checks the direction itself, before a nail is handed out.
    EXPECT_EQ(L"Unexpected nailDir in qnvUniformNailModelAdapter::GetConstNailFastButUnsafe!",
              MessageOfThrow([&] { adapter.GetConstNailFastButUnsafe(3, 0, 0); }));
}

TEST(NailPointReference, PositionsOnNailsOfEachDirection)
{
    // The arguments are count, spacing, length and origin, with length = (count - 1) * spacing,
    // for example 9 * 0.5 = 4.5. Each axis has its own spacing, origin and offset, so a mixed-up
    // axis changes the result. The numbers are exact in binary, which lets the test compare floats
    // with EXPECT_EQ.
    Ardeval::qnvAxisScalings s;
    s.Get(0) = ArdevalUtil::qnFieldCoordinateScaling(10, 0.5f, 4.5f, -1.0f);
    s.Get(1) = ArdevalUtil::qnFieldCoordinateScaling(10, 0.25f, 2.25f, 2.0f);
    s.Get(2) = ArdevalUtil::qnFieldCoordinateScaling(10, 2.0f, 18.0f, 10.0f);
    Ardeval::qnvAxisOffsets o;
    o.Get(0) = 100.0f;
    o.Get(1) = 200.0f;
    o.Get(2) = 300.0f;
    Ardeval::qnvSurfaceElement e;
    e.height = 7.5f;
    struct Row
    {
        int direction;
        std::array<float, 3> expected;
    };
    // Cell (3, 4, 5): the grid coordinates of the two axes across the nail,
    // the height plus the offset along it.
    for (const Row& row : {Row{2, {0.5f, 3.0f, 307.5f}}, Row{0, {107.5f, 3.0f, 20.0f}},
                           Row{1, {0.5f, 207.5f, 20.0f}}})
    {
        SCOPED_TRACE("direction " + std::to_string(row.direction));
        NailPointReference r;
        // The grid coordinates of this cell are x = -1 + 3 * 0.5 = 0.5, y = 2 + 4 * 0.25 = 3 and z
        // = 10 + 5 * 2 = 20. On a Z nail the last one is replaced by offset plus height, 300 + 7.5
        // = 307.5. The cell index along the nail therefore has no influence on the position.
        r.cell[0] = 3;
        r.cell[1] = 4;
        r.cell[2] = 5;
        r.direction = row.direction;
        r.element = &e;
        std::array<float, 3> p{};
        r.GetPosition(s, o, p.data());
        EXPECT_EQ(row.expected, p);
    }
    NailPointReference bad;
    bad.direction = 3;
    bad.element = &e;
    float p[3];
    // Written out instead of using MessageOfThrow, because this failure is a qncadcamException
    // whose code is checked along with its message. It comes from the coordinate lookup and not
    // from ToWorldOrder, hence the different text.
    try
    {
        bad.GetPosition(s, o, p);
        ADD_FAILURE() << "no throw";
    }
    catch (const qncadcamException& error)
    {
        EXPECT_EQ(2250, error.GetCode());
        EXPECT_EQ(L"Coordinate index is out of bounds", error.GetMessage());
    }
}

// A normal is only reordered: neither scalings nor offsets enter. On an X nail the along component
// 0.75 becomes the world X component, giving (0.75, 0.25, -0.5).
TEST(NailPointReference, WorldNormalsOfEachDirection)
{
    Ardeval::qnvSurfaceElement e;
    e.vertexData.normal[0] = 0.25f;
    e.vertexData.normal[1] = -0.5f;
    e.vertexData.normal[2] = 0.75f;
    struct Row
    {
        int direction;
        std::array<float, 3> expected;
    };
    // The stored (across, across, along) in world order, as ToWorldOrder
    // turns it.
    for (const Row& row : {Row{2, {0.25f, -0.5f, 0.75f}}, Row{0, {0.75f, 0.25f, -0.5f}},
                           Row{1, {-0.5f, 0.75f, 0.25f}}})
    {
        SCOPED_TRACE("direction " + std::to_string(row.direction));
        NailPointReference r;
        r.direction = row.direction;
        r.element = &e;
        std::array<float, 3> n{};
        r.GetWorldNormal(n.data());
        EXPECT_EQ(row.expected, n);
    }
    // The expected message is the one ToWorldOrder throws, so a bad direction is caught by the
    // reordering step and not by a check of its own.
    for (const int direction : {3, -1})
    {
        SCOPED_TRACE("direction " + std::to_string(direction));
        NailPointReference bad;
        bad.direction = direction;
        bad.element = &e;
        float n[3];
        EXPECT_EQ(L"Unexpected nailDirection in qnvNailNeighbours!", MessageOfThrow([&] { bad.GetWorldNormal(n); }));
    }
}

TEST(NailPointReference, SectionEdgesAndSlotsAgree)
{
    std::int32_t offset[3];
    // Edge 2 of the section with normal Z sits one cell further in Y, an offset of (0, 1, 0), so
    // cell (4, 5, 6) leads to the nail cell (4, 6, 6).
    SectionEdgeCellOffset(2, 2, offset);
    EXPECT_EQ((Triple{4, 6, 6}), (Triple{4 + offset[0], 5 + offset[1], 6 + offset[2]}));
    EXPECT_EQ(0, (2 + 1 + 2 % 2) % 3) << "edge 2 of a Z section lies on an X nail";
    const std::int32_t cell[3] = {4, 5, 6};
    // A round trip over the twelve pairs of direction and slot. SectionOfSlot goes from a nail to
    // the section that the slot belongs to, and SectionEdgeCellOffset goes back from that section
    // to the nail. The slot number doubles as the edge number within the section, so the two
    // functions must be changed together.
    for (int direction = 0; direction < 3; ++direction)
        for (int slot = 0; slot < 4; ++slot)
        {
            SCOPED_TRACE("direction " + std::to_string(direction) + ", slot " + std::to_string(slot));
            int normal = -1;
            std::int32_t section[3];
            SectionOfSlot(direction, slot, cell, normal, section);
            // A nail lies in the plane of its section, so the section's normal can't be the nail's
            // own direction. For an X nail, even slots give a Z section and odd slots a Y section:
            // (2 + 1 + 0) % 3 and (1 + 1 + 1) % 3 are both 0.
            EXPECT_NE(direction, normal);
            SectionEdgeCellOffset(normal, slot, offset);
            EXPECT_EQ((Triple{4, 5, 6}), (Triple{section[0] + offset[0], section[1] + offset[1], section[2] + offset[2]}));
            EXPECT_EQ(direction, (normal + 1 + slot % 2) % 3);
        }
}

// This model stores one height per XY cell, while the adapter's callers expect a list of surface
// points. For a height above zero the adapter presents two points, a made-up bottom at 0 facing
// down and the stored top. A height of zero or less gives an empty list.
TEST(NailPointReference, TheThreeAxisZViewHasABottomAndTheTop)
{
    CutScene scene(1, Point(0, 0, 0), Point(4, 3, 2), 0.5f);
    Ardeval::qnvFieldWorkpiece& stock = scene.ThreeAxis();
    Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvFieldWorkpiece> adapter(stock);
    const Ardeval::qnvNailGridView& z = adapter.View(2);
    // The cells (2, 1) and (1, 2) written below need an index of 2 on both axes.
    ASSERT_GT(z.first.count, 2);
    ASSERT_GT(z.second.count, 2);
    // These heights are written after the adapter was built, so the test also shows that it reads
    // the stock at the time of the call and does not work on a copy from construction.
    stock.GetNail(1, 1).height = 0.0f;
    stock.GetNail(2, 1).height = -0.5f;
    stock.GetNail(1, 2).height = 1.25f;
    stock.GetNail(1, 2).vertexData.stamp = 77;
    struct Row
    {
        int i, j;
        bool empty;
    };
    // Indices one step outside the grid, on both sides of both axes, must give an empty list and
    // not a null pointer, so that neighbour searches can run over the border without a check.
    for (const Row& row : {Row{-1, 0, true}, Row{0, -1, true}, Row{z.first.count, 0, true}, Row{0, z.second.count, true},
                           Row{1, 1, true}, Row{2, 1, true}, Row{1, 2, false}})
    {
        SCOPED_TRACE(std::to_string(row.i) + ", " + std::to_string(row.j));
        const Ardeval::qnvSurfaceElementList* nail = adapter.GetConstNailFastButUnsafe(2, row.i, row.j);
        ASSERT_NE(nullptr, nail);
        if (row.empty)
        {
            EXPECT_TRUE(nail->empty());
            continue;
        }
        ASSERT_EQ(2u, nail->size());
        const Ardeval::qnvSurfaceElement& bottom = (*nail)[0];
        EXPECT_EQ(0.0f, bottom.height);
        EXPECT_EQ((std::array<float, 3>{0.0f, 0.0f, -1.0f}),
                  (std::array<float, 3>{bottom.vertexData.normal[0], bottom.vertexData.normal[1],
                                        bottom.vertexData.normal[2]}));
        // The bottom has no stored element behind it, so its record holds fixed values. The stamp
        // 77 must show up on the top point alone.
        EXPECT_EQ(-1, bottom.vertexData.deviation);
        EXPECT_EQ(0, bottom.vertexData.stamp);
        EXPECT_EQ(-1, bottom.vertexData.chunkId);
        EXPECT_EQ(1.25f, (*nail)[1].height);
        EXPECT_EQ(77, (*nail)[1].vertexData.stamp);
    }
    for (const int direction : {0, 1})
    {
        SCOPED_TRACE("direction " + std::to_string(direction));
        EXPECT_TRUE(adapter.GetConstNailFastButUnsafe(direction, 1, 1)->empty());
    }
}

TEST(NailPointReference, ScalingsAndOffsetsOfTheModels)
{
    {
        SCOPED_TRACE("three-direction stock");
        // The box has three different side lengths and lies off the origin, so that swapped axes
        // would give different scalings.
        const auto stock = BoxStock(Point(-1, 2, 3), Point(3, 5, 4), 0.25f);
        const Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvExtFieldWorkpiece> adapter(*stock);
        ArdevalUtil::qnFieldCoordinateScaling s[3];
        stock->GetFieldScaling(s[0], s[1], s[2]);
        const Ardeval::qnvAxisScalings scalings = adapter.GetScalings();
        const Ardeval::qnvAxisOffsets offsets = adapter.GetOffsets();
        for (int a = 0; a < 3; ++a)
        {
            SCOPED_TRACE("axis " + std::to_string(a));
            EXPECT_EQ(s[a], scalings.Get(a));
            EXPECT_EQ(stock->GetSurface(a).GetBaseOffset(), offsets.Get(a));
        }
    }
    {
        SCOPED_TRACE("3-axis stock");
        CutScene scene(1, Point(-1, 2, 3), Point(3, 5, 4), 0.25f);
        Ardeval::qnvFieldWorkpiece& stock = scene.ThreeAxis();
        Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvFieldWorkpiece> adapter(stock);
        const Ardeval::qnvAxisScalings scalings = adapter.GetScalings();
        const Ardeval::qnvAxisOffsets offsets = adapter.GetOffsets();
        const Ardeval::qnvNailGridView x = Ardeval::CreateXNailGridView(stock);
        const Ardeval::qnvNailGridView z = Ardeval::CreateNailGridView(stock);
        EXPECT_EQ(z.first, scalings.Get(0));
        EXPECT_EQ(z.second, scalings.Get(1));
        // The first across axis of an X nail is Y, following the same cyclic order as
        // ToWorldOrder. The X view's first scaling must therefore equal the Z view's second.
        EXPECT_EQ(x.first, scalings.Get(1));
        EXPECT_EQ(Ardeval::ZAxisOf3AxisModel(stock), scalings.Get(2));
        EXPECT_EQ(adapter.View(0).baseOffset, offsets.Get(0));
        EXPECT_EQ(adapter.View(1).baseOffset, offsets.Get(1));
        EXPECT_EQ(z.baseOffset, offsets.Get(2));
    }
}

TEST(NailPointReference, ANeverInitialisedThreeAxisStockThrows)
{
    // A default-constructed stock has no bounding box yet. The adapter needs it while being
    // constructed, so the error appears there and not at the first nail access.
    Ardeval::qnvFieldWorkpiece stock;
    EXPECT_EQ(L"Uninitialized bounding box used",
              MessageOfThrow([&] { Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvFieldWorkpiece> a(stock); }));
}

// Sentinel nails must not be written through a reference. The creator gives the surface a list of
// its own for that cell, then redirects r.nail and r.element to it and returns the new element.
// Pointers taken to the old element before the call still lead to the sentinel.
TEST(NailPointReference, TheUniqueNailCreatorCopiesASentinelNail)
{
    const auto stock = BoxStock(Point(0, 0, 0), Point(2, 2, 2), 0.5f);
    Ardeval::qnvListSurface& surface = stock->GetSurface(2);
    const Ardeval::qnvSurfaceElementList* sentinel = surface.GetNail(1, 2);
    ASSERT_NE(nullptr, sentinel);
    ASSERT_TRUE(surface.IsSentinel(sentinel));
    ASSERT_EQ(2u, sentinel->size());
    // Copied by value, because the sentinel list itself is what a faulty write would change.
    const Ardeval::qnvSurfaceElementList before = *sentinel;
    NailPointReference r;
    r.direction = 2;
    r.cell[0] = 1;
    r.cell[1] = 2;
    r.cell[2] = 3;
    r.nail = const_cast<Ardeval::qnvSurfaceElementList*>(sentinel);
    r.indexOnNail = 1;
    r.element = &r.nail->at(1);
    const Ardeval::UniqueNailCreator<Ardeval::qnvExtFieldWorkpiece> creator(*stock);
    Ardeval::qnvSurfaceElement& element = creator(r);
    EXPECT_NE(sentinel, r.nail);
    EXPECT_FALSE(surface.IsSentinel(r.nail));
    EXPECT_EQ(r.nail, surface.GetNail(1, 2));
    EXPECT_EQ(&(*r.nail)[1], r.element);
    EXPECT_EQ(&element, r.element);
    // Writes through the returned reference. The loop below then proves that the sentinel kept its
    // heights.
    element.height = -5.0f;
    ASSERT_EQ(before.size(), sentinel->size());
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(before[k].height, (*sentinel)[k].height);
    // A private nail stays.
    Ardeval::qnvSurfaceElementList* own = r.nail;
    creator(r);
    EXPECT_EQ(own, r.nail);

    // A reference left at its defaults has no nail to copy. Both other specialisations must throw
    // instead of following the pointer, each with its own message.
    NailPointReference virtualTop;
    EXPECT_EQ(L"Cannot create unique nail point for virtual point for 3axis model in UniqueNailCreator!",
              MessageOfThrow([&] { Ardeval::UniqueNailCreator<Ardeval::qnvFieldWorkpiece>()(virtualTop); }));
    EXPECT_EQ(L"Unexpected 0 pointer in UniqueNailCreator<qnvRotationalField>!",
              MessageOfThrow([&] { Ardeval::UniqueNailCreator<Ardeval::qnvRotationalField>()(virtualTop); }));
}
} // namespace NailPointReferenceTest
} // namespace nail_point_reference_test

// The marching-segments triangulator on box stocks and hand-set nails:
// closed surfaces and their volume against the nails, the border walls,
// flat-face merging, the diagonal choice, ranges and termination.
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMarchingSegments.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <map>
#include <tuple>
#include <vector>

namespace marching_segments_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;
using Mesh = qnvTriangulator::Mesh;

qnvListSurface& ZNails(qnvWorkpiece& stock)
{
    return dynamic_cast<qnvExtFieldWorkpiece&>(stock).GetSurface(2);
}

// A box whose material reaches the outermost nails of the grid (the field
// keeps a ring of empty nails around a stock; here it is filled too), so
// that the walls stand in the border cells at -1 and count - 1.
misc::qnAutoPointer<qnvWorkpiece> BoxStock(int model, const P3& hi, float spacing)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = CreateWorkpieceForDataModel(model);
    stock->InitializeFromGeometry(qnvInitStockCube(P3(0, 0, 0), hi), 0.0f, qnvExtFieldWorkpiece::Box(), spacing,
                                  qnvExtFieldWorkpiece::Box());
    stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer()));
    qnvListSurface& z = ZNails(*stock);
    const qnvSurfaceElementList inside = *z.GetNail(1, 1);
    for (int j = 0; j < z.GetCountV(); ++j)
        for (int i = 0; i < z.GetCountU(); ++i)
            *z.GetNailForWrite(i, j) = inside;
    return stock;
}

template <typename F> void ForEachElement(qnvWorkpiece& stock, F f)
{
    qnvListSurface& z = ZNails(stock);
    for (int j = 0; j < z.GetCountV(); ++j)
        for (int i = 0; i < z.GetCountU(); ++i)
            for (qnvSurfaceElement& e : *z.GetNailForWrite(i, j))
                f(e);
}

void SetKnownDeviation(qnvWorkpiece& stock)
{
    ForEachElement(stock, [](qnvSurfaceElement& e) { e.vertexData.deviation = 0; });
}

using Key = std::tuple<float, float, float>;
Key KeyOf(const P3& p)
{
    return Key(p.x, p.y, p.z);
}

// Every directed edge between exactly equal positions has exactly one opposite.
int UnmatchedEdges(const Mesh& mesh)
{
    std::map<std::pair<Key, Key>, int> edges;
    for (const auto& t : mesh.GetTriangles())
        for (int c = 0; c < 3; ++c)
            ++edges[{KeyOf(mesh.GetPoint(t.indices[c]).point), KeyOf(mesh.GetPoint(t.indices[(c + 1) % 3]).point)}];
    int unmatched = 0;
    for (const auto& e : edges)
    {
        const auto opposite = edges.find({e.first.second, e.first.first});
        if (e.second != 1 || opposite == edges.end() || opposite->second != 1)
            ++unmatched;
    }
    return unmatched;
}

// Divergence theorem over the triangles, in double.
double Volume(const Mesh& mesh)
{
    double v = 0.0;
    for (const auto& t : mesh.GetTriangles())
    {
        const P3 a = mesh.GetPoint(t.indices[0]).point, b = mesh.GetPoint(t.indices[1]).point,
                 c = mesh.GetPoint(t.indices[2]).point;
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}

// Material volume of the Z nails by the trapezoid rule over grid cells (grid units).
double NailVolume(qnvWorkpiece& stock)
{
    qnvListSurface& z = ZNails(stock);
    auto length = [&z](int i, int j) {
        double l = 0.0;
        const qnvSurfaceElementList& nail = *z.GetNail(i, j);
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            l += nail[k + 1].height - nail[k].height;
        return l;
    };
    double v = 0.0;
    for (int j = 0; j + 1 < z.GetCountV(); ++j)
        for (int i = 0; i + 1 < z.GetCountU(); ++i)
            v += (length(i, j) + length(i + 1, j) + length(i + 1, j + 1) + length(i, j + 1)) / 4.0;
    return v;
}

int FlatTriangles(const Mesh& mesh, float z, bool up)
{
    int n = 0;
    for (const auto& t : mesh.GetTriangles())
    {
        bool flat = true;
        for (const auto i : t.indices)
            flat = flat && mesh.GetPoint(i).point.z == z;
        if (flat && (t.normal.z > 0) == up)
            ++n;
    }
    return n;
}

TEST(MarchingSegments, BoxStockIsClosedWithTopsBottomsAndUnstampedWalls)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(4, 3, 2), 0.5f);
    ForEachElement(stock.operator*(), [](qnvSurfaceElement& e) { e.vertexData.SetMoveIndex(5); });
    const int nx = stock->GetNailCountX(), ny = stock->GetNailCountY();
    const qnvSurfaceElementList& corner = *ZNails(*stock).GetNail(0, 0);
    ASSERT_EQ(2u, corner.size());
    const float bottom = corner[0].height, top = corner[1].height;

    const misc::qnAutoPointer<Mesh> mesh = stock->GetTriangulator()->GetMesh(*stock);
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_EQ(measures::qnUnitsFactory::Millimeters, mesh->GetUnits());
    const int cells = (nx - 1) * (ny - 1);
    EXPECT_EQ(2 * cells, FlatTriangles(*mesh, top, true));
    EXPECT_EQ(2 * cells, FlatTriangles(*mesh, bottom, false));
    // Walls: two triangles per border nail pair on each of the four sides.
    const int walls = 2 * 2 * ((nx - 1) + (ny - 1));
    EXPECT_EQ(4 * cells + walls, static_cast<int>(mesh->GetNumberOfTriangles()));
    EXPECT_EQ(0, UnmatchedEdges(*mesh));
    EXPECT_NEAR(double(cells) * (top - bottom), Volume(*mesh), 1e-5 * cells * (top - bottom));
    EXPECT_NEAR(NailVolume(*stock), Volume(*mesh), 1e-5 * NailVolume(*stock));

    for (const auto& t : mesh->GetTriangles())
    {
        const auto& p0 = mesh->GetPoint(t.indices[0]);
        const bool wall = p0.point.z != mesh->GetPoint(t.indices[1]).point.z ||
                          p0.point.z != mesh->GetPoint(t.indices[2]).point.z;
        for (const auto i : t.indices)
            EXPECT_EQ(wall ? -1 : 5, mesh->GetPoint(i).data.GetMoveIndex());
    }
}

TEST(MarchingSegments, PocketedStockIsClosedAndEnclosesTheNails)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(5, 4, 3), 0.25f);
    qnvListSurface& z = ZNails(*stock);
    // A stepped pocket and a through hole, cut into the nails by hand.
    for (int j = 0; j < z.GetCountV(); ++j)
        for (int i = 0; i < z.GetCountU(); ++i)
        {
            qnvSurfaceElementList& nail = *z.GetNailForWrite(i, j);
            if (i >= 4 && i < 10 && j >= 3 && j < 9)
                nail[1].height = nail[0].height + 1.0f + 0.25f * float(i % 3);
            if (i >= 14 && i < 17 && j >= 10 && j < 13)
                nail.clear();
        }
    const misc::qnAutoPointer<Mesh> mesh = stock->GetTriangulator()->GetMesh(*stock);
    EXPECT_EQ(0, UnmatchedEdges(*mesh));
    // The trapezoid rule is exact on the cells whose four corners agree; the
    // others are bounded by the spread of their corner lengths.
    double spread = 0.0;
    auto length = [&z](int i, int j) {
        const qnvSurfaceElementList& n = *z.GetNail(i, j);
        return n.empty() ? 0.0 : double(n[1].height - n[0].height);
    };
    for (int j = 0; j + 1 < z.GetCountV(); ++j)
        for (int i = 0; i + 1 < z.GetCountU(); ++i)
        {
            const double l[4] = {length(i, j), length(i + 1, j), length(i + 1, j + 1), length(i, j + 1)};
            spread += *std::max_element(l, l + 4) - *std::min_element(l, l + 4);
        }
    EXPECT_NEAR(NailVolume(*stock), Volume(*mesh), spread + 1e-4);
}

// Seeded stocks of one or two material intervals per nail (a floor, an
// overhang) with holes: the surface encloses the nails' material within the
// spread of each cell's corner lengths.
TEST(MarchingSegments, RandomNailsEncloseTheNailVolume)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(4, 4, 4), 0.25f);
        qnvListSurface& z = ZNails(*stock);
        const qnvSurfaceElementList model = *z.GetNail(1, 1);
        for (int j = 0; j < z.GetCountV(); ++j)
            for (int i = 0; i < z.GetCountU(); ++i)
            {
                qnvSurfaceElementList& nail = *z.GetNailForWrite(i, j);
                nail.clear();
                const float r = unit(random);
                if (r < 0.1f)
                    continue;
                qnvSurfaceElement e = model[0];
                e.height = 0.25f * std::floor(4.0f * unit(random));
                nail.push_back(e);
                e.height += 0.5f + 0.25f * std::floor(8.0f * unit(random));
                nail.push_back(e);
                if (r > 0.6f)
                {
                    e.height += 0.5f + 0.25f * std::floor(4.0f * unit(random));
                    nail.push_back(e);
                    e.height += 0.5f;
                    nail.push_back(e);
                }
            }
        const misc::qnAutoPointer<Mesh> mesh = stock->GetTriangulator()->GetMesh(*stock);
        double spread = 0.0;
        auto length = [&z](int i, int j) {
            double l = 0.0;
            const qnvSurfaceElementList& n = *z.GetNail(i, j);
            for (std::size_t k = 0; k + 1 < n.size(); k += 2)
                l += n[k + 1].height - n[k].height;
            return l;
        };
        for (int j = 0; j + 1 < z.GetCountV(); ++j)
            for (int i = 0; i + 1 < z.GetCountU(); ++i)
            {
                const double l[4] = {length(i, j), length(i + 1, j), length(i + 1, j + 1), length(i, j + 1)};
                spread += *std::max_element(l, l + 4) - *std::min_element(l, l + 4);
            }
        EXPECT_NEAR(NailVolume(*stock), Volume(*mesh), spread + 1e-4);
    }
}

// Two single-interval nails side by side whose intervals do not overlap: the
// cells on either side of their common edge walk the same two nails mirrored,
// and the slanted wall one of them emits needs its back face from the other.
TEST(MarchingSegments, TwoDisjointNailsGiveAClosedWall)
{
    struct Case
    {
        int i1, j1, i2, j2;
        float low[2], high[2];
    };
    const Case cases[] = {
        {1, 1, 1, 2, {0, 1}, {2, 4}}, {1, 1, 1, 2, {2, 4}, {0, 1}},
        {1, 1, 2, 1, {0, 1}, {2, 4}}, {1, 1, 2, 1, {2, 4}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.i2 << "," << c.j2 << " low " << c.low[0]);
        misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(2, 2, 4), 0.5f);
        qnvListSurface& z = ZNails(*stock);
        const qnvSurfaceElement model = (*z.GetNail(1, 1))[0];
        for (int j = 0; j < z.GetCountV(); ++j)
            for (int i = 0; i < z.GetCountU(); ++i)
                z.GetNailForWrite(i, j)->clear();
        auto set = [&](int i, int j, const float (&h)[2]) {
            for (const float height : h)
                z.GetNailForWrite(i, j)->push_back(qnvSurfaceElement(height, model.vertexData));
        };
        set(c.i1, c.j1, c.low);
        set(c.i2, c.j2, c.high);
        const misc::qnAutoPointer<Mesh> mesh = stock->GetTriangulator()->GetMesh(*stock);
        EXPECT_EQ(2u, mesh->GetNumberOfTriangles());
        EXPECT_EQ(0, UnmatchedEdges(*mesh));
        EXPECT_NEAR(0.0, Volume(*mesh), 1e-9);
    }
}

// Directed edges without exactly one opposite, with their use counts.
struct OpenEdge
{
    Key from, to;
    int uses, opposite;
};
std::vector<OpenEdge> OpenEdges(const Mesh& mesh)
{
    std::map<std::pair<Key, Key>, int> edges;
    for (const auto& t : mesh.GetTriangles())
        for (int c = 0; c < 3; ++c)
            ++edges[{KeyOf(mesh.GetPoint(t.indices[c]).point), KeyOf(mesh.GetPoint(t.indices[(c + 1) % 3]).point)}];
    std::vector<OpenEdge> open;
    for (const auto& e : edges)
    {
        const auto opposite = edges.find({e.first.second, e.first.first});
        const int back = opposite == edges.end() ? 0 : opposite->second;
        if (e.second != 1 || back != 1)
            open.push_back({e.first.first, e.first.second, e.second, back});
    }
    return open;
}

// Four nails of one cell under an undercut: corner 2 holds an overhang
// [7, 8] over a gap down to 4, corner 0 stands to 7, corners 1 and 3 to 4.
// Going down, the walk passes the states {0, 2} (case 05, which joins the
// saddle) and then {0} while corner 2 leaves at 7 (case 51; the heights
// are taken in order). The case table has no triangles for 51 nor for its
// quarter turns A2, 54 and A8, so the underside of the joined piece, from
// corner 2 at 7 down to the edge points at 4 on corners 1 and 3, is never
// emitted: the surface keeps a hole of exactly that triangle, and the
// joined piece is a fin whose two faces share the edge from corner 0 to
// corner 2 at 7. Without the overhang, and where the overhang only makes
// the two cells on a wall take that wall's nails in different steps (the
// overhang holds corner 1 at 6 back in the inner cell, the border cell
// takes both wall nails at once), the surface is closed.
TEST(MarchingSegments, AnOverhangAboveALowerSaddleLeavesTheHoleOfCase51)
{
    const TriHashTableStaticData& table = qnvExtTriangulatorMarchingSegments::GetStaticTable();
    for (const int number : {0x51, 0xA2, 0x54, 0xA8})
        EXPECT_EQ(-1, table.cases[number][0][0]) << std::hex << number;

    struct Case
    {
        const char* name;
        std::vector<float> corner[4];
        std::vector<std::tuple<Key, Key, int, int>> open; // from, to, uses, opposite uses
    };
    // Grid units: the cell's corners are the nails (1, 1), (2, 1), (2, 2), (1, 2).
    const Case cases[] = {
        {"overhang above a lower saddle",
         {{0, 7}, {0, 4}, {0, 4, 7, 8}, {0, 4}},
         {{Key(1, 1, 7), Key(2, 2, 7), 2, 2},
          {Key(1, 2, 4), Key(2, 1, 4), 1, 0},
          {Key(2, 1, 4), Key(2, 2, 7), 1, 0},
          {Key(2, 2, 7), Key(1, 1, 7), 2, 2},
          {Key(2, 2, 7), Key(1, 2, 4), 1, 0}}},
        {"the same without the overhang", {{0, 7}, {0, 4}, {0, 4}, {0, 4}}, {}},
        {"the overhang holds a wall nail back", {{0, 8}, {0, 6}, {0, 1, 7, 8}, {0, 8}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(2, 2, 4), 0.5f);
        qnvListSurface& z = ZNails(*stock);
        const qnvSurfaceElement model = (*z.GetNail(1, 1))[0];
        for (int j = 0; j < z.GetCountV(); ++j)
            for (int i = 0; i < z.GetCountU(); ++i)
                z.GetNailForWrite(i, j)->clear();
        static const int kI[4] = {1, 2, 2, 1}, kJ[4] = {1, 1, 2, 2};
        for (int k = 0; k < 4; ++k)
            for (const float h : c.corner[k])
                z.GetNailForWrite(kI[k], kJ[k])->push_back(qnvSurfaceElement(h, model.vertexData));
        const misc::qnAutoPointer<Mesh> mesh = stock->GetTriangulator()->GetMesh(*stock);
        std::vector<std::tuple<Key, Key, int, int>> open;
        for (const OpenEdge& e : OpenEdges(*mesh))
            open.emplace_back(e.from, e.to, e.uses, e.opposite);
        EXPECT_EQ(c.open, open);
        if (!c.open.empty())
            continue;
        // Closed: it encloses the nails' material within the spread of each
        // cell's corner lengths.
        double spread = 0.0;
        auto length = [&z](int i, int j) {
            double l = 0.0;
            const qnvSurfaceElementList& n = *z.GetNail(i, j);
            for (std::size_t k = 0; k + 1 < n.size(); k += 2)
                l += n[k + 1].height - n[k].height;
            return l;
        };
        for (int j = 0; j + 1 < z.GetCountV(); ++j)
            for (int i = 0; i + 1 < z.GetCountU(); ++i)
            {
                const double l[4] = {length(i, j), length(i + 1, j), length(i + 1, j + 1), length(i, j + 1)};
                spread += *std::max_element(l, l + 4) - *std::min_element(l, l + 4);
            }
        EXPECT_NEAR(NailVolume(*stock), Volume(*mesh), spread + 1e-5);
    }
}

// A quarter turn of the cell maps every case onto the turned case: the
// directed edges left open within a case turn with it (the diagonal of a
// quad may differ, its two halves cancel on it).
TEST(MarchingSegments, CaseTableIsInvariantUnderAQuarterTurn)
{
    const TriHashTableStaticData& table = qnvExtTriangulatorMarchingSegments::GetStaticTable();
    auto turnCode = [](int code) { return code >= 8 ? 8 + (code - 7) % 4 : (code + 1) % 4; };
    auto turnStates = [](unsigned s) { return ((s << 1) | (s >> 3)) & 0xFu; };
    auto openEdges = [&table](unsigned number, bool turned, auto turn) {
        std::map<std::pair<int, int>, int> edges;
        for (const auto& t : table.cases[number])
        {
            if (t[0] == -1)
                continue;
            for (int c = 0; c < 3; ++c)
            {
                const int a = turned ? turn(t[c]) : t[c], b = turned ? turn(t[(c + 1) % 3]) : t[(c + 1) % 3];
                if (--edges[{b, a}] < 0)
                {
                    ++edges[{b, a}];
                    ++edges[{a, b}];
                }
            }
        }
        std::vector<std::pair<int, int>> open;
        for (const auto& e : edges)
            for (int n = 0; n < e.second; ++n)
                open.push_back(e.first);
        return open;
    };
    for (unsigned number = 0; number < 256; ++number)
    {
        if (number == 0x0F || number == 0xF0)
            continue;
        SCOPED_TRACE(number);
        const unsigned turned = turnStates(number >> 4) * 16 + turnStates(number & 0xFu);
        EXPECT_EQ(openEdges(turned, false, turnCode), openEdges(number, true, turnCode));
    }
}

TEST(MarchingSegments, FlatFacesMergeOnlyWithKnownEqualDeviations)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(4, 3, 2), 0.5f);
    const int nx = stock->GetNailCountX(), ny = stock->GetNailCountY();
    const float top = (*ZNails(*stock).GetNail(0, 0))[1].height;
    const float bottom = (*ZNails(*stock).GetNail(0, 0))[0].height;
    qnvTriangulator& triangulator = *stock->GetTriangulator();
    // The unknown deviation never equals itself: nothing merges.
    EXPECT_EQ(2 * (nx - 1) * (ny - 1), FlatTriangles(*triangulator.GetMesh(*stock), top, true));

    SetKnownDeviation(*stock);
    const misc::qnAutoPointer<Mesh> whole = triangulator.GetMesh(*stock);
    // The border cell at the end of each row ends its run: two per row.
    EXPECT_EQ(2 * (nx - 1), FlatTriangles(*whole, top, true));
    EXPECT_EQ(2 * (nx - 1), FlatTriangles(*whole, bottom, false));
    // Inside the grid every row's run joins the block: two triangles for the top, two for the bottom.
    const misc::qnAutoPointer<Mesh> inner = triangulator.GetSubMesh(*stock, 1, 5, 1, 4);
    EXPECT_EQ(2, FlatTriangles(*inner, top, true));
    EXPECT_EQ(2, FlatTriangles(*inner, bottom, false));
    EXPECT_EQ(4u, inner->GetNumberOfTriangles());
    // The merged quad covers the cells 1..4 x 1..3.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& p : inner->GetPoints())
    {
        minX = std::min(minX, p.point.x);
        maxX = std::max(maxX, p.point.x);
        minY = std::min(minY, p.point.y);
        maxY = std::max(maxY, p.point.y);
    }
    EXPECT_EQ(1.0f, minX);
    EXPECT_EQ(5.0f, maxX);
    EXPECT_EQ(1.0f, minY);
    EXPECT_EQ(4.0f, maxY);
}

TEST(MarchingSegments, FlatCellsSplitAlongTheFlatterDiagonal)
{
    struct Case
    {
        const char* name;
        int raisedI;
        int raisedJ;
        int expected[2][3];
    };
    // Raising corner 1 makes |h1 - h3| the larger: split from corner 0 to 2.
    const Case cases[] = {
        {"corner 1 raised", 1, 0, {{0, 1, 2}, {2, 3, 0}}},
        {"corner 0 raised", 0, 0, {{0, 1, 3}, {1, 2, 3}}},
    };
    const float cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(2, 2, 2), 1.0f);
        qnvSurfaceElementList& nail = *ZNails(*stock).GetNailForWrite(c.raisedI, c.raisedJ);
        nail[1].height += 0.5f;
        const misc::qnAutoPointer<Mesh> mesh = stock->GetTriangulator()->GetSubMesh(*stock, 0, 1, 0, 1);
        ASSERT_EQ(4u, mesh->GetNumberOfTriangles());
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k)
            {
                const P3 p = mesh->GetPoint(mesh->GetTriangles()[t].indices[k]).point;
                EXPECT_EQ(cx[c.expected[t][k]], p.x);
                EXPECT_EQ(cy[c.expected[t][k]], p.y);
            }
    }
}

TEST(MarchingSegments, RangesAreClampedAndEmptyRangesGiveNoTriangles)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(2, 2, 1), 0.5f);
    qnvTriangulator& triangulator = *stock->GetTriangulator();
    const std::size_t whole = triangulator.GetMesh(*stock)->GetNumberOfTriangles();
    EXPECT_EQ(whole, triangulator.GetSubMesh(*stock, -50, 50, -9, 99)->GetNumberOfTriangles());
    for (const auto& r : {std::make_tuple(2, 2, 0, 5), std::make_tuple(0, 5, 3, 1), std::make_tuple(9, 12, 0, 5)})
    {
        const misc::qnAutoPointer<Mesh> mesh =
            triangulator.GetSubMesh(*stock, std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r));
        ASSERT_FALSE(mesh.IsNull());
        EXPECT_EQ(0u, mesh->GetNumberOfTriangles());
    }
}

TEST(MarchingSegments, AnOddElementCountTerminates)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(2, 2, 2), 1.0f);
    qnvSurfaceElementList& nail = *ZNails(*stock).GetNailForWrite(0, 0);
    nail.push_back(qnvSurfaceElement(nail[1].height + 0.5f, nail[1].vertexData));
    const misc::qnAutoPointer<Mesh> mesh = stock->GetTriangulator()->GetMesh(*stock);
    EXPECT_GT(mesh->GetNumberOfTriangles(), 0u);
}

TEST(MarchingSegments, LightMeshAndStlStreamFollowTheSameWalk)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(2, P3(2, 1.5f, 1), 0.5f);
    qnvTriangulator& triangulator = *stock->GetTriangulator();
    const std::size_t triangles = triangulator.GetMesh(*stock)->GetNumberOfTriangles();
    const float offset[3] = {1, 2, 3};
    const float scale[3] = {0.5f, 0.5f, 1};
    const qnvLightMesh* light = triangulator.Triangulate(nullptr, *stock, offset, scale);
    // The light builder also keeps the corner cells' degenerate triangles.
    EXPECT_EQ(3 * (triangles + 4), light->triangleVertices.size());
    EXPECT_TRUE(light->indices.empty());
    float minX = 1e9f;
    for (const qnvLightVertex& v : light->triangleVertices)
        minX = std::min(minX, v.x);
    EXPECT_EQ(1.0f, minX);

    stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    EXPECT_THROW(triangulator.Triangulate(nullptr, *stock, offset, scale), misc::qnException);
    EXPECT_FALSE(triangulator.GetMesh(*stock).IsNull()) << "the container builder needs no visualiser";
}

TEST(MarchingSegments, ModelThreeAnswersNothingUntilItsTriangulatorIsReset)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = BoxStock(3, P3(2, 2, 1), 0.5f);
    qnvTriangulator& placeholder = *stock->GetTriangulator();
    EXPECT_TRUE(placeholder.GetMesh(*stock).IsNull());
    EXPECT_TRUE(placeholder.GetSubMesh(*stock, 0, 2, 0, 2).IsNull());
    const float zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
    try
    {
        placeholder.Triangulate(nullptr, *stock, zero, one);
        FAIL() << "nothing thrown";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Not implemented", misc::WideToAnsi(e.GetMessage()));
    }
    stock->ResetTriangulator();
    EXPECT_NE(nullptr, dynamic_cast<qnvExtTriangulatorMarchingSegments*>(stock->GetTriangulator().Get()));
    EXPECT_GT(stock->GetTriangulator()->GetMesh(*stock)->GetNumberOfTriangles(), 0u);

    misc::qnAutoPointer<RenderCellList> cells(new RenderCellList(3));
    const std::int32_t before = cells.GetRefCount();
    stock->GetTriangulator()->InvalidateBoxes(*stock, qnvTriangulator::Boxes(1), cells);
    EXPECT_EQ(before, cells.GetRefCount());
    EXPECT_EQ(3u, cells->size());
}
} // namespace marching_segments_test

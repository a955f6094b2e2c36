/*
 * Exercises a stock stored as a height field: a grid of nails, each with a height above a common
 * base, plus sub-volumes for drawing and nail groups for emptiness queries. Many tests build a
 * small box stock with the helpers and compare volumes, queries or meshes with values worked out
 * by hand. Tests that write heights directly and then query boxes mark the nail groups as changed
 * in between. Others cover refused input, memory estimates and the switch between a single-core
 * structure and several interleaved divisions.
 */
#include "Oracles/NailMaterialOracle.h"
#include "RecordingWorkpiece.h"
#include "StockLogTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvHeightFieldNeighbourAdapter.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn3dPolyLine.h>
#include <testsupport/GeometryTestSupport.h>
#include <testsupport/MeshTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace field_workpiece_test
{
using Ardeval::FieldInterleaving;
using Ardeval::HeightGroup;
using Ardeval::qnvAlignedBox3;
using Ardeval::qnvBox3;
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvInitStockCube;
using Ardeval::qnvInitStockCylinder;
using Ardeval::qnvInitStockGeometry;
using Ardeval::qnvInitStockMesh;
using Ardeval::qnvStockSubVolume;
using Ardeval::RangeI;
using geometry_test::ExpectRootMessage;
using Box = qnvFieldWorkpiece::Box;
using P = qnvFieldWorkpiece::Point;
using V = Ardeval::math::TVector3<float>;

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through these macros and Clang through __has_feature, so both are
// asked.
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature cannot
// parse the call, not even behind a defined() check on the same line.
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

// A default interleaving is division 0 of 1. Passed to a query, it selects the single-core
// structure.
const FieldInterleaving kSingle;

// The two empty boxes leave the extent to the geometry: a cube from (0, 0, 0) to (10, 5, 3) at
// precision 1 gives 11 x 6 nails.
std::unique_ptr<qnvFieldWorkpiece> Stock(const qnvInitStockGeometry& geometry, float precision)
{
    auto stock = std::make_unique<qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(geometry, 0.0f, Box(), precision, Box());
    return stock;
}

std::unique_ptr<qnvFieldWorkpiece> BoxStock(const P& lo, const P& hi, float precision)
{
    return Stock(qnvInitStockCube(lo, hi), precision);
}

qnvAlignedBox3 Aligned(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return qnvAlignedBox3(V(x0, y0, z0), V(x1, y1, z1));
}

// The extent is measured from the centre to each side, so centre z 15 with extent 1 spans z 14 to
// 16.
qnvBox3 AxisBox(const V& centre, const V& extent)
{
    return qnvBox3(centre, V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), extent);
}

// Whether the system has room for the allocation a test asks to fail.
bool MemoryBelow(double bytes)
{
    // Each entry is read as name, number and unit. The loop ends soon after the first entry
    // without a unit, because the next name is then taken as the unit and the following number
    // fails to parse; the two totals stand before that point. Where the file does not exist the
    // total stays 0 and the answer is false, so the caller skips its allocation check.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kb = 0, total = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit)
    {
        if (key == "MemTotal:" || key == "SwapTotal:")
            total += kb * 1024.0;
    }
    return total > 0 && total < bytes;
}
} // namespace

class FieldWorkpieceLog : public stocktest::StockLogTest
{
};

TEST_F(FieldWorkpieceLog, InitializeLaysOutNailsSubVolumesAndStructures)
{
    ShowDebugMessages();
    qnvFieldWorkpiece stock;
    EXPECT_EQ(1, stock.GetModelKind());
    EXPECT_FALSE(stock.SupportsFiveAxis());
    EXPECT_TRUE(stock.IsFieldModel());
    // Nails stand on both ends of an axis, so an extent of 10 at spacing 1 takes 10 / 1 + 1 = 11
    // nails and an extent of 5 takes 6. The z extent adds no nails, as the zero count of the z
    // scaling below shows.
    stock.Initialize(Box(P(0, 0, 0), P(10, 5, 3)), 1.0f, false);
    EXPECT_EQ(std::vector<std::string>({"Subvolumelenght: 3", "3x Workpiece Precision: 1 Array Size is (11/6)"}),
              LogLines());
    EXPECT_TRUE(stock.IsInitialized());
    EXPECT_EQ(11, stock.GetNailCountX());
    EXPECT_EQ(6, stock.GetNailCountY());
    qnvFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    EXPECT_EQ(qnvFieldWorkpiece::Scaling(11, 1.0f, 10.0f, 0.0f), x);
    EXPECT_EQ(qnvFieldWorkpiece::Scaling(6, 1.0f, 5.0f, 0.0f), y);
    EXPECT_EQ(qnvFieldWorkpiece::Scaling(0, 1.0f, 0.0f, 0.0f), z);
    EXPECT_EQ(1.0f, stock.GetPrecision());
    EXPECT_EQ(1.0f, stock.GetMinSpacing());
    EXPECT_EQ(0.0f, stock.GetHeightField().GetBaseHeight());
    // A fresh grid holds the smallest 32-bit integer as its height, which stays distinct from 0,
    // the height of a nail cut down to the base.
    EXPECT_EQ(-2147483648.0f, stock.GetNailHeight(4, 4)) << "no material before AddVolume";
    EXPECT_EQ(1, stock.GetNail(0, 0).vertexData.flag1);

    EXPECT_EQ(3, stock.GetSubVolumeEdge());
    EXPECT_EQ(4, stock.GetSubVolumeCountX());
    EXPECT_EQ(2, stock.GetSubVolumeCountY());
    const qnvFieldWorkpiece::SubVolumes subVolumes = stock.GetSubVolumes();
    ASSERT_EQ(8u, subVolumes->size());
    // Sub-volumes are stored row by row, so column 3 of row 1 is entry 3 + 1 * 4 = 7. Its upper
    // bounds are not clamped to the grid: maxI is 9 + 3 = 12 although the last nail column is 10.
    const qnvStockSubVolume& last = (*subVolumes)[3 + 1 * 4];
    EXPECT_EQ(std::vector<int>({9, 3, 12, 6}), std::vector<int>({last.minI, last.minJ, last.maxI, last.maxJ}));
    EXPECT_TRUE(last.changed);
    EXPECT_FALSE(last.fastRenderOnly);

    // The neighbour adapter and the single-core structure over the height field.
    ASSERT_FALSE(stock.GetNeighbourAdapter().IsNull());
    EXPECT_EQ(11, stock.GetNeighbourAdapter()->nailsX);
    EXPECT_EQ(P(10, 5, 3), stock.GetNeighbourAdapter()->high);
    EXPECT_EQ(&stock.GetHeightField().GetElements(), stock.GetNeighbourAdapter()->elements);
    const Ardeval::qnvNailGroupLayout& layout = stock.GetNailGroups(kSingle).GetLayout();
    // With groups of 10 nails along each axis, 11 columns need two groups and 6 rows need one. The
    // single-core structure is not counted as a division, hence the 0 below.
    EXPECT_EQ(2, layout.groupsPerRow);
    EXPECT_EQ(1, layout.groupsPerColumn);
    EXPECT_EQ(0u, stock.GetFieldStructures().GetDivisionCount());
}

// A new division count's structures, built side by side, are those built
// one after another while their memory is logged, whose lines keep the
// division order.
TEST_F(FieldWorkpieceLog, DivisionStructuresBuiltSideBySideAreThoseBuiltInTurn)
{
    // Collects the layout numbers of the n divisions in order, so that two stocks can be compared
    // as plain vectors. The positions matter further down: entry 2 is groupsPerRow and entry 7 is
    // groupsPerColumn.
    const auto layouts = [](qnvFieldWorkpiece& stock, std::int32_t n)
    {
        std::vector<std::vector<std::int32_t>> all;
        for (std::int32_t k = 0; k < n; ++k)
        {
            const Ardeval::qnvFieldIntersectionStructure& s =
                stock.GetFieldStructures().Get(FieldInterleaving(n, k));
            EXPECT_EQ(FieldInterleaving(n, k), s.GetInterleaving());
            EXPECT_EQ(&stock, &s.GetWorkpiece());
            const Ardeval::qnvNailGroupLayout& l = stock.GetNailGroups(FieldInterleaving(n, k)).GetLayout();
            all.push_back({l.first.count, l.groupWidth, l.groupsPerRow, l.rowStride, l.rowOffset, l.rows,
                           l.groupHeight, l.groupsPerColumn});
        }
        return all;
    };
    for (const std::int32_t n : {2, 8, 16})
    {
        SCOPED_TRACE(n);
        qnvFieldWorkpiece sideBySide, inTurn;
        // Both stocks get 40 / 0.25 + 1 = 161 by 121 nails. The 121 rows do not divide evenly:
        // with 16 divisions, 121 = 7 * 16 + 9 leaves nine of them with 8 rows and the others with
        // 7.
        sideBySide.Initialize(Box(P(0, 0, 0), P(40, 30, 3)), 0.25f, false);
        inTurn.Initialize(Box(P(0, 0, 0), P(40, 30, 3)), 0.25f, false);
        // This call has to come before the messages are switched on, since logging the memory is
        // what makes the divisions get built one after another.
        sideBySide.SetInterleaving(std::uint64_t(n), true);
        ShowDebugMessages(true);
        inTurn.SetInterleaving(std::uint64_t(n), true);
        const std::vector<std::string> lines = LogLines();
        WriteIni("[DebugEngine]\n");
        ASSERT_EQ(std::size_t(n), sideBySide.GetFieldStructures().GetDivisionCount());
        ASSERT_EQ(std::size_t(n), inTurn.GetFieldStructures().GetDivisionCount());
        const std::vector<std::vector<std::int32_t>> expected = layouts(inTurn, n);
        EXPECT_EQ(expected, layouts(sideBySide, n));
        // One allocation line per division, in division order.
        std::vector<std::string> allocations;
        for (const std::string& line : lines)
            if (line.rfind("Allocating nailgroup with ", 0) == 0)
                allocations.push_back(line);
        ASSERT_EQ(std::size_t(n), allocations.size());
        for (std::int32_t k = 0; k < n; ++k)
        {
            const std::vector<std::int32_t>& l = expected[std::size_t(k)];
            const std::string groups = std::to_string(l[2]) + " x " + std::to_string(l[7]) + " groups";
            EXPECT_NE(std::string::npos, allocations[std::size_t(k)].find(groups))
                << allocations[std::size_t(k)];
        }
    }
}

TEST(FieldWorkpiece, AxesWithoutExtentStillGetTwoNails)
{
    qnvFieldWorkpiece stock;
    // An x extent of 0 would need a single nail, but the grid keeps two columns, with spacing 0,
    // so both stand at x = 2.
    stock.Initialize(Box(P(2, 0, 0), P(2, 5, 3)), 1.0f, false);
    EXPECT_EQ(2, stock.GetNailCountX());
    EXPECT_EQ(0.0f, stock.GetXYScalings()[0].spacing);
    EXPECT_EQ(6, stock.GetNailCountY());
    // A plain geometry carries no shape to fill, so the nails stay without material and even a
    // query over the whole stock finds nothing.
    stock.AddVolume(qnvInitStockGeometry(Box(P(2, 0, 0), P(2, 5, 3))), 0.0f);
    EXPECT_TRUE(stock.IsBoxEmpty(Aligned(2, 0, 0, 2, 5, 3), kSingle));
}

TEST(FieldWorkpiece, RefusesGridsItCannotHold)
{
    qnvFieldWorkpiece stock;
    // The count is still a floating-point number when it is checked, which is how 1e+10 and nan
    // can appear in the message.
    ExpectRootMessage([&] { stock.Initialize(Box(P(0, 0, 0), P(1e10f, 1, 1)), 1.0f, false); },
                      L"Impossible to create: 1e+10 nails. Please reduce precision.\nMaximum number of nails: "
                      L"2147483647");
    ExpectRootMessage([&] { stock.Initialize(Box(P(0, 0, 0), P(1, 1, 1)), std::nanf(""), false); },
                      L"Impossible to create: nan nails. Please reduce precision.\nMaximum number of nails: "
                      L"2147483647");
    // 65536 x 65536 nails is 2^32: zero in 32-bit arithmetic, still too big.
    ExpectRootMessage([&] { stock.Initialize(Box(P(0, 0, 0), P(65535, 65535, 1)), 1.0f, false); },
                      L"2D height-field is too big. Please try again with a lower precision.");
    // 70000 x 70000 is 4900000000, which wraps to the positive 605032704 in 32 bits, so neither a
    // test for zero nor one for a negative product would catch it.
    ExpectRootMessage([&] { stock.Initialize(Box(P(0, 0, 0), P(70000, 70000, 1)), 1.0f, false); },
                      L"2D height-field is too big. Please try again with a lower precision.");
    EXPECT_FALSE(stock.IsInitialized());
    ExpectRootMessage([&] { stock.Initialize(Box(), 1.0f, false); }, L"Uninitialized bounding box used");

    Ardeval::qnvHeightField2d field;
    ExpectRootMessage([&] { field.Init({-1, 1.0f, 0, 0}, {3, 1.0f, 2, 0}, 0.0f); },
                      L"Cannot initialize height-field with negative element-number!");
    EXPECT_TRUE(field.GetElements().empty());
    // A sanitizer ends the process on a request it cannot meet instead of
    // throwing std::bad_alloc (ThreadSanitizer's operator new even with
    // allocator_may_return_null=1), so the refusal is seen only without one.
    if (MemoryBelow(90e9) && !kSanitizedAllocator)
    {
        // 46341 x 46340 nails fit the element limit but not this machine.
        ExpectRootMessage([&] { field.Init({46341, 1.0f, 46340, 0}, {46340, 1.0f, 46339, 0}, 0.0f); },
                          L"Not enough memory for the 2d height-field.");
        // The product is 2147441940, just under 2147483647, so the element limit lets it pass. At
        // the 44 bytes per nail of the memory estimate that is about 94.5e9 bytes, more than the
        // 90e9 asked about above. The failed allocation has to leave a count of 0.
        EXPECT_EQ(0, field.GetCountX());
    }
}

TEST(FieldWorkpiece, HeightFieldInitLeavesAnEmptyFieldOnEveryRefusal)
{
    Ardeval::qnvHeightField2d field;
    EXPECT_EQ(0, field.GetCountX());
    EXPECT_EQ(1.0f, field.GetScalingX().spacing);
    field.Init({10, 1.0f, 9, 0}, {4, 1.0f, 3, 0}, 2.0f);
    // Elements lie row by row: nail (3, 2) is element 3 + 2 * 10 = 23 of 10 * 4 = 40.
    EXPECT_EQ(23u, field.GetLinearIndex2d(3, 2));
    EXPECT_EQ(40u, field.GetElements().size());
    struct Case
    {
        int countX, countY;
        const wchar_t* text;
    };
    for (const Case& k : {Case{0, 0, nullptr},
                          Case{-1, 5, L"Cannot initialize height-field with negative element-number!"},
                          Case{70000, 70000, L"2D height-field is too big. Please try again with a lower precision."}})
    {
        SCOPED_TRACE(k.countX);
        // The field is filled again for each case, so that an empty result can only come from the
        // Init under test and not from the case before.
        field.Init({10, 1.0f, 9, 0}, {4, 1.0f, 3, 0}, 2.0f);
        // Spacing 0.5 differs from the 1.0 of an empty field, which lets the checks below tell
        // whether refused scalings were kept.
        const ArdevalUtil::qnFieldCoordinateScaling x{k.countX, 0.5f, 1.0f, 0}, y{k.countY, 0.5f, 1.0f, 0};
        if (k.text != nullptr)
            ExpectRootMessage([&] { field.Init(x, y, 0.0f); }, k.text);
        else
            field.Init(x, y, 0.0f);
        EXPECT_TRUE(field.GetElements().empty());
        EXPECT_EQ(0, field.GetCountX());
        EXPECT_EQ(0, field.GetCountY());
        if (k.text != nullptr)
        {
            // The scalings are the empty field's, not the refused ones.
            EXPECT_EQ(1.0f, field.GetScalingX().spacing);
            EXPECT_EQ(1.0f, field.GetScalingY().spacing);
        }
    }
}

// Adding volume and reading the scaling need the grid and throw without it. Queries that have a
// natural empty answer return that instead: no material, volume 0, an empty range.
TEST(FieldWorkpiece, UseBeforeInitializeIsRefused)
{
    qnvFieldWorkpiece stock;
    ExpectRootMessage([&] { stock.AddVolume(qnvInitStockCube(P(0, 0, 0), P(1, 1, 1)), 0.0f); },
                      L"Cannot add volume to non-initialized qnvFieldWorkpiece!");
    qnvFieldWorkpiece::Scaling x, y, z;
    ExpectRootMessage([&] { stock.GetFieldScaling(x, y, z); },
                      L"Can't return field-scaling for non-initialized workpiece!");
    // No field, no material: the queries answer without a structure.
    EXPECT_TRUE(stock.IsBoxEmpty(Aligned(0, 0, 0, 1, 1, 1), kSingle));
    EXPECT_TRUE(stock.GetMaterialBoxInBox(Aligned(0, 0, 0, 1, 1, 1), kSingle).IsEmpty());
    EXPECT_EQ(0.0f, stock.GetVolume());
    EXPECT_EQ(0u, stock.EstimateSubVolumeMemory());
    EXPECT_TRUE(stock.GetSubVolumeRange(Box(P(0, 0, 0), P(1, 1, 1))).first.IsEmpty());
}

TEST(FieldWorkpiece, BoxStockHoldsItsVolumeWithHalfWeightBorders)
{
    const auto stock = BoxStock(P(0, 0, 0), P(10, 5, 3), 1.0f);
    for (const Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
        EXPECT_EQ(3.0f, e.height);
    // 3 x (36 inner nails + 0.5 x 30 border nails).
    EXPECT_EQ(153.0f, stock->GetVolume());
    // Corner nails weigh a half like the other border nails, so 3 x 51 = 153 lies a little above
    // the box's exact 10 x 5 x 3 = 150.
    EXPECT_EQ(153.0f, stock->GetInitialVolume());
    for (const qnvStockSubVolume& s : *stock->GetSubVolumes())
        EXPECT_TRUE(s.fastRenderOnly);
    P lo, hi;
    stock->GetStockBoundingBox(lo, hi);
    stocktest::ExpectBoxNear(Box(lo, hi), P(0, 0, 0), P(10, 5, 3));
}

TEST(FieldWorkpiece, OnlyTheWholeBoxCanBeACube)
{
    const auto stock = BoxStock(P(0, 0, 0), P(10, 5, 3), 1.0f);
    // The cube has to match the box of the geometry the stock was initialised from; this one is
    // inset by 1 along x and y.
    ExpectRootMessage([&] { stock->AddVolume(qnvInitStockCube(P(1, 1, 0), P(9, 4, 3)), 0.0f); },
                      L"Add cube for a cube smaller than world not implemented for qnvFieldWorkpiece!");
    qnvFieldWorkpiece fresh;
    fresh.Initialize(Box(P(0, 0, 0), P(10, 5, 3)), 1.0f, false);
    // Without an initial geometry no cube is the whole stock.
    ExpectRootMessage([&] { fresh.AddVolume(qnvInitStockCube(P(0, 0, 0), P(10, 5, 3)), 0.0f); },
                      L"Add cube for a cube smaller than world not implemented for qnvFieldWorkpiece!");
}

TEST_F(FieldWorkpieceLog, BoxMeshesFillAsCubesOtherMeshesAreRasterised)
{
    ShowDebugMessages();
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> box = mesh_test::BoxMesh(P(0, 0, 0), P(10, 5, 3));
    // A box mesh has 12 triangles, two per side, and is filled as a cube. The border nails at x =
    // 10 and y = 5 then get the full height too, which gives the same 153 as a cube stock.
    const auto cube = Stock(qnvInitStockMesh(box), 1.0f);
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Box assumed !!"));
    EXPECT_EQ(153.0f, cube->GetVolume());

    // One more triangle (a copy of the top's first) and the mesh is rasterised.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> thirteen(new cadcam::qnTMesh<float>(*box));
    thirteen->GetTriangles().push_back(thirteen->GetTriangles()[2]);
    // The log still holds the message from the first stock, which the search after the second
    // build would otherwise find.
    ClearLog();
    const auto rasterised = Stock(qnvInitStockMesh(thirteen), 1.0f);
    const std::vector<std::string> after = LogLines();
    EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), "Box assumed !!"));
    for (int j = 0; j < 6; ++j)
    {
        for (int i = 0; i < 11; ++i)
        {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            // The half-open coverage leaves the nails on the far border x = 10 and y = 5 uncovered.
            const bool covered = i < 10 && j < 5;
            EXPECT_EQ(covered ? 3.0f : 0.0f, rasterised->GetNailHeight(i, j));
            if (covered)
            {
                EXPECT_EQ(1.0f, rasterised->GetNail(i, j).vertexData.normal[2]);
            }
        }
    }
    EXPECT_FALSE((*rasterised->GetSubVolumes())[0].fastRenderOnly);
    // Only columns 0 to 9 and rows 0 to 4 are filled here. With half weight on the border that
    // makes 3 x (36 + 0.5 x 14) = 129 instead of 153, so the cube's volume cannot serve as the
    // expected value.
    EXPECT_EQ(static_cast<float>(oracle::FullVolume(rasterised->GetHeightField())), rasterised->GetVolume());
}

TEST(FieldWorkpiece, UnsupportedGeometriesAreRefused)
{
    qnvFieldWorkpiece stock;
    stock.Initialize(Box(P(0, 0, 0), P(10, 5, 3)), 1.0f, false);
    cadcam::qn2dContour<float> contour;
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
        new cadcam::qn2dLine<float>(cadcam::qnTPoint2d<float>(0, 0), cadcam::qnTPoint2d<float>(5, 1))));
    ExpectRootMessage([&] { stock.AddVolume(Ardeval::qnvInitStockRevolved(contour, 0.1, 0), 0.0f); },
                      L"Add revolved mesh in qnvFieldWorkpiece not implemented!");
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fracted(new cadcam::qnTFractedMesh<float>());
    fracted->AddMesh(mesh_test::BoxMesh(P(0, 0, 0), P(2, 3, 1)), 0.5f, 0);
    ExpectRootMessage([&] { stock.AddVolume(Ardeval::qnvInitStockOffsettedMesh(fracted), 0.0f); },
                      L"Add offsetted mesh in qnvFieldWorkpiece not implemented!");
    // This kind is accepted without touching the nails, yet its tolerance of 0.25 is taken over.
    stock.AddVolume(qnvInitStockGeometry(Box(P(0, 0, 0), P(1, 1, 1))), 0.25f);
    EXPECT_EQ(-2147483648.0f, stock.GetNailHeight(0, 0)) << "a plain geometry adds nothing";
    EXPECT_EQ(0.25f, stock.GetTolerance());
}

TEST(FieldWorkpiece, CylinderStocksMatchTheAnalyticTops)
{
    struct CylinderCase
    {
        const char* name;
        float radius, height;
        P axis, base;
        float precision;
        // The top above the base plane of the stock at (x, y); negative without material.
        double (*top)(double x, double y);
        double volume;
    };
    const double pi = std::acos(-1.0);
    // The first volume is disc area times height, about 37.7. The second is a block 5 wide and 2.5
    // high below the axis plus a half disc above it, both 10 long: 10 * (12.5 + 6.25 * pi / 2),
    // about 223.2. It exceeds the volume of a true cylinder because a height per nail cannot
    // describe the free space under the lower half.
    const CylinderCase cases[] = {
        {"vertical", 2.0f, 3.0f, P(0, 0, 1), P(5, 5, 0), 0.02f,
         [](double x, double y) { return (x - 5) * (x - 5) + (y - 5) * (y - 5) <= 4.0 ? 3.0 : -1.0; },
         pi * 4.0 * 3.0},
        // Along X: full from the base up to the upper mantle.
        {"horizontal", 2.5f, 10.0f, P(1, 0, 0), P(0, 2.5f, 2.5f), 0.02f,
         [](double, double y)
         {
             // d is the squared half chord at y. On the axis it is 6.25 and the top is 2.5 + 2.5 =
             // 5; at the sides it is 0 and the top is 2.5; a negative d lies outside the cylinder.
             const double d = 6.25 - (y - 2.5) * (y - 2.5);
             return d >= 0.0 ? 2.5 + std::sqrt(d) : -1.0;
         },
         10.0 * 6.25 * (2.0 + pi / 2.0)},
    };
    for (const CylinderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto stock = Stock(qnvInitStockCylinder(c.radius, c.height, c.axis, c.base), c.precision);
        const Ardeval::qnvHeightField2d& field = stock->GetHeightField();
        int filled = 0;
        for (int j = 0; j < field.GetCountY(); ++j)
        {
            for (int i = 0; i < field.GetCountX(); ++i)
            {
                const double x = field.GetScalingX().GetCoordinate(i), y = field.GetScalingY().GetCoordinate(j);
                const double top = c.top(x, y);
                const Ardeval::qnvSurfaceElement& e = field.At(i, j);
                // Nails within rounding of the rim may go either way.
                const bool rim = (c.top(x - 1e-4, y) < 0.0) != (c.top(x + 1e-4, y) < 0.0) ||
                                 (c.top(x, y - 1e-4) < 0.0) != (c.top(x, y + 1e-4) < 0.0);
                // A nail is skipped when moving it by 1e-4 along x or y changes whether there is
                // material. For the vertical cylinder (7, 5) is such a place: the top is 3 at x =
                // 6.9999 and -1 at x = 7.0001.
                if (rim)
                    continue;
                if (top < 0.0)
                {
                    EXPECT_EQ(0.0f, e.height) << i << "," << j;
                    continue;
                }
                ++filled;
                ASSERT_NEAR(top, e.height, 2e-3) << i << "," << j;
                EXPECT_NEAR(1.0f, std::sqrt(e.vertexData.normal[0] * e.vertexData.normal[0] +
                                            e.vertexData.normal[1] * e.vertexData.normal[1] +
                                            e.vertexData.normal[2] * e.vertexData.normal[2]),
                            1e-5f);
            }
        }
        // Without this count the loop would also pass if no nail had reached the height
        // comparison.
        EXPECT_GT(filled, 1000);
        // One percent leaves room for the stepped rim that a grid makes of a round outline.
        EXPECT_NEAR(c.volume, stock->GetVolume(), 0.01 * c.volume);
    }
}

TEST(FieldWorkpiece, FullyCutStockHasAnEmptyStockBox)
{
    const auto stock = BoxStock(P(1, 2, 3), P(5, 6, 7), 0.5f);
    // Height 0 means no material, so no nail widens the box and it keeps inverted bounds, low at
    // 3e38 and high at -3e38. Callers have to expect this form of an empty box.
    for (Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
        e.height = 0.0f;
    P lo, hi;
    stock->GetStockBoundingBox(lo, hi);
    EXPECT_EQ(P(3e38f, 3e38f, 3e38f), lo);
    EXPECT_EQ(P(-3e38f, -3e38f, -3e38f), hi);
    // Nail (2, 3) stands at x = 1 + 2 * 0.5 = 2 and y = 2 + 3 * 0.5 = 3.5. A lone nail gives a box
    // without width, from the base at z 3 up to 3 + 1.5 = 4.5.
    stock->GetNail(2, 3).height = 1.5f;
    stock->GetStockBoundingBox(lo, hi);
    EXPECT_EQ(P(2, 3.5f, 3), lo);
    EXPECT_EQ(P(2, 3.5f, 4.5f), hi);
}

TEST(FieldWorkpiece, StampsDeviationsAndVertexData)
{
    const auto stock = BoxStock(P(0, 0, 0), P(4, 4, 2), 1.0f);
    Ardeval::qnvVertexData data;
    // ResetSurfaceMoves reduces the stamp to its remainder by 4, so 4 * 7 + 2 = 30 becomes 2 and
    // the nail still counts as filled.
    data.stamp = 4 * 7 + 2;
    data.chunkId = 9;
    data.normal[0] = 1.0f;
    stock->SetNailVertexData(1, 2, data);
    EXPECT_EQ(2.0f, stock->GetNailHeight(1, 2)) << "the height stays";
    EXPECT_EQ(9, stock->GetNail(1, 2).vertexData.chunkId);
    stock->ResetSurfaceMoves();
    EXPECT_EQ(2, stock->GetNail(1, 2).vertexData.stamp);
    EXPECT_TRUE(qnvFieldWorkpiece::IsNailFilled(stock->GetNail(1, 2)));

    // Starting from 7 shows that both outputs are written even when no nail has a deviation.
    float lo = 7, hi = 7;
    stock->GetDeviationExtent(lo, hi);
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(0.0f, hi);
    // Words of compact floats 0.5 and 1.5 (the target id in the low 7 bits), one beyond the height.
    *stock->GetNailDeviation(0, 0) = Ardeval::PackCompactFloat(0.5f) * 128 + 3;
    *stock->GetNailDeviation(3, 3) = Ardeval::PackCompactFloat(1.5f) * 128;
    *stock->GetNailDeviation(2, 2) = Ardeval::PackCompactFloat(7.0f) * 128;
    *stock->GetNailDeviation(2, 1) = 2147483647;
    // The factor 128 lifts the packed value above the seven id bits, so the id 3 does not disturb
    // the 0.5. The 7.0 exceeds its nail's height of 2 and is left out, as is the largest 32-bit
    // integer, and the range stays 0.5 to 1.5.
    stock->GetDeviationExtent(lo, hi);
    EXPECT_EQ(0.5f, lo);
    EXPECT_EQ(1.5f, hi);
    // SetDeviation stores the plain bits of the float, 0x3F800000 for 1.0, and not a packed word
    // with an id. Resetting writes -1.
    stock->SetDeviation(1.0f);
    EXPECT_EQ(0x3F800000, *stock->GetNailDeviation(1, 1));
    stock->ResetDeviation();
    EXPECT_EQ(-1, *stock->GetNailDeviation(1, 1));
}

TEST(FieldWorkpiece, MemoryEstimatesIn64Bits)
{
    qnvFieldWorkpiece stock;
    struct EstimateCase
    {
        Box box;
        float precision;
        std::uint64_t bytes;
    };
    // Each axis counts extent / precision cut to an integer, plus 2: 10 / 0.3 gives 33 + 2 = 35
    // and 5 / 0.3 gives 16 + 2 = 18, times 44 bytes per nail. Precision 0 allows no division and
    // is answered with the largest 64-bit value.
    const EstimateCase cases[] = {
        {Box(P(0, 0, 0), P(10, 5, 3)), 1.0f, 12u * 7u * 44u},
        {Box(P(0, 0, 0), P(10, 5, 3)), 0.3f, 35u * 18u * 44u},
        // Far beyond 4 GiB: 2000002 x 2000002 nails.
        {Box(P(0, 0, 0), P(2000000, 2000000, 1)), 1.0f, 2000002ull * 2000002ull * 44ull},
        {Box(P(0, 0, 0), P(1, 1, 1)), 0.0f, UINT64_MAX},
    };
    for (const EstimateCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.precision));
        EXPECT_EQ(c.bytes, stock.EstimateMemory(c.precision, c.box, Box()));
    }
    ExpectRootMessage([&] { stock.EstimateMemory(1.0f, Box(), Box()); }, L"Uninitialized bounding box used");

    // The triangulation layout: 100 x 100 nails give 4 x 4 patches of 127 nodes.
    stock.Initialize(Box(P(0, 0, 0), P(99, 99, 1)), 1.0f, false);
    // 100 nails round up to 129 = 4 * 32 + 1, hence 4 patches along each axis and 127 * 16 * 1728
    // = 3511296 bytes.
    EXPECT_EQ(127u * 16u * 1728u, stock.EstimateSubVolumeMemory());
    stock.Initialize(Box(P(0, 0, 0), P(19, 49, 1)), 1.0f, false);
    // 20 nails fit into one patch of 33, and 50 round up to 65, which is two patches, so the grid
    // is 1 x 2.
    EXPECT_EQ(127u * 2u * 1728u, stock.EstimateSubVolumeMemory());
}

TEST(FieldWorkpiece, PatchGridRounding)
{
    struct RoundCase
    {
        int n, p, rounded;
    };
    // Neighbouring patches share their border nails, so the result has the form k * (p - 1) + 1
    // with k at least 1: 34 becomes 2 * 32 + 1 = 65, 66 becomes 3 * 32 + 1 = 97, and 1 still
    // becomes 33. With p = 2 the step is 1, so 7 stays 7.
    const RoundCase cases[] = {{1, 33, 33}, {32, 33, 33}, {33, 33, 33}, {34, 33, 65},
                               {65, 33, 65}, {66, 33, 97}, {1, 2, 2},    {7, 2, 7}};
    for (const RoundCase& c : cases)
        EXPECT_EQ(c.rounded, Ardeval::RoundUpToPatchGrid(c.n, c.p)) << c.n << " " << c.p;
    int fx = 0, fy = 0;
    Ardeval::qnvROAMTerrain::GetFieldSizes(20, 50, fx, fy);
    EXPECT_EQ(33, fx);
    EXPECT_EQ(65, fy);
}

TEST(FieldWorkpiece, SubVolumeRangesShareBorderNails)
{
    auto stock = BoxStock(P(0, 0, 0), P(10, 5, 3), 1.0f);
    struct RangeCase
    {
        Box box;
        RangeI s, t;
    };
    // Ranges are half open. Columns 4 and 5 lie inside sub-volume 1 alone, which spans nails 3 to
    // 6, hence (1, 2). A box larger than the grid is clamped to all 4 x 2 sub-volumes, and one
    // starting at x = 11 lies past the last nail at 10 and gets empty ranges.
    const RangeCase cases[] = {
        {Box(P(4, 1, 0), P(5, 2, 1)), RangeI(1, 2), RangeI(0, 1)},
        // Nail column 3 borders sub-volumes 0 and 1, row 3 rows 0 and 1.
        {Box(P(3, 3, 0), P(3, 3, 1)), RangeI(0, 2), RangeI(0, 2)},
        {Box(P(-5, -5, 0), P(20, 20, 1)), RangeI(0, 4), RangeI(0, 2)},
        {Box(P(11, 0, 0), P(20, 5, 1)), RangeI::Empty(), RangeI::Empty()},
    };
    for (const RangeCase& c : cases)
    {
        const auto r = stock->GetSubVolumeRange(c.box);
        EXPECT_EQ(c.s, r.first);
        EXPECT_EQ(c.t, r.second);
    }
    // A new stock has its sub-volumes marked as changed, so the marks are cleared to make those of
    // InvalidateSubVolumes visible.
    for (qnvStockSubVolume& s : *stock->GetSubVolumes())
        s.changed = false;
    stock->InvalidateSubVolumes(Box(P(11, 0, 0), P(20, 5, 1)));
    for (const qnvStockSubVolume& s : *stock->GetSubVolumes())
        EXPECT_FALSE(s.changed) << "a box beside the nails marks nothing";
    stock->InvalidateSubVolumes(Box(P(3, 3, 0), P(3, 3, 1)));
    // The entries are s + t * 4, so s and t of 0 and 1 give 0, 1, 4 and 5. The reference points
    // into the stock's own list, so the checks after MarkAllSubVolumesChanged see the new flags.
    const auto& list = *stock->GetSubVolumes();
    EXPECT_EQ(std::vector<bool>({true, true, false, false, true, true, false, false}),
              std::vector<bool>({list[0].changed, list[1].changed, list[2].changed, list[3].changed, list[4].changed,
                                 list[5].changed, list[6].changed, list[7].changed}));
    stock->MarkAllSubVolumesChanged();
    EXPECT_FALSE(list[7].fastRenderOnly);
    EXPECT_TRUE(list[7].changed);
}

TEST(FieldWorkpiece, TriangulationsAreScaledIntoFieldCoordinates)
{
    auto stock = BoxStock(P(10, 20, 5), P(14, 21, 8), 0.5f);
    // Without a triangulator drawing throws, while asking for a mesh returns a null pointer.
    ExpectRootMessage([&] { stock->TriangulateSubVolume(nullptr, P(0, 0, 0), 0); }, L"Velmor : No triangulator");
    EXPECT_TRUE(stock->GetTriangulation(-1).IsNull());
    // The stock takes the object over through the auto pointer. The raw pointer is kept only to
    // read the recorded calls and is valid as long as the stock holds the triangulator.
    auto* triangulator = new stocktest::RecordingTriangulator();
    stock->SetTriangulator(misc::qnAutoPointer<Ardeval::qnvTriangulator>(triangulator));

    // 9 x 3 nails of spacing 0.5: the grid unit becomes 0.5 along x and y.
    const qnvFieldWorkpiece::Triangulation whole = stock->GetTriangulation(-1);
    ASSERT_FALSE(whole.IsNull());
    EXPECT_EQ(P(0.5f, 1.0f, 3.0f), whole->GetPoints()[0].point);
    // The normal (0.6, 0, 0.8) through the inverse transpose: (1.2, 0, 0.8) made unit.
    EXPECT_NEAR(0.83205f, whole->GetPoints()[0].data.normal[0], 1e-5f);
    // Dividing by the scale gives (0.6 / 0.5, 0, 0.8 / 1) = (1.2, 0, 0.8) with length 1.4422,
    // hence 1.2 / 1.4422 = 0.83205 and 0.8 / 1.4422 = 0.55470. Scaling a normal like a point would
    // tilt it the wrong way.
    EXPECT_NEAR(0.55470f, whole->GetPoints()[0].data.normal[2], 1e-5f);
    EXPECT_NEAR(0.83205f, whole->GetTriangles()[0].normal.x, 1e-5f);

    const int count = static_cast<int>(stock->GetSubVolumes()->size());
    ASSERT_EQ(3, stock->GetSubVolumeEdge());
    ASSERT_EQ(3, count);
    // Sub-volume 1 spans nail columns 3 to 6 and rows 0 to 3. The index -1 stands for the whole
    // stock, while the first index past the end and -2 give a null mesh.
    const qnvFieldWorkpiece::Triangulation part = stock->GetTriangulation(1);
    ASSERT_FALSE(part.IsNull());
    EXPECT_EQ("sub mesh", triangulator->calls.back().what);
    EXPECT_EQ((std::array<int, 4>{3, 6, 0, 3}), triangulator->calls.back().range);
    EXPECT_TRUE(stock->GetTriangulation(count).IsNull());
    EXPECT_TRUE(stock->GetTriangulation(-2).IsNull());

    // In world coordinates: the field origin added.
    const qnvFieldWorkpiece::Triangulation atPoint = stock->GetSubVolumeAt(P(12.2f, 20.5f, 0));
    ASSERT_FALSE(atPoint.IsNull());
    // The point lies at (12.2 - 10) / 0.5 = 4.4 along x and (20.5 - 20) / 0.5 = 1 along y in nail
    // units, which is inside sub-volume 1.
    EXPECT_EQ((std::array<int, 4>{3, 6, 0, 3}), triangulator->calls.back().range);
    EXPECT_EQ(P(10.5f, 21.0f, 8.0f), atPoint->GetPoints()[0].point);
    EXPECT_TRUE(stock->GetSubVolumeAt(P(30, 20.5f, 0)).IsNull()) << "beyond the field";

    // Drawing hands the placement to the triangulator: the field origin as offset and the spacing
    // as scale. The z scale is 1 because heights are stored as real lengths, not as grid steps.
    stock->TriangulateSubVolumeInWorld(nullptr, -1);
    EXPECT_EQ("draw", triangulator->calls.back().what);
    EXPECT_EQ((std::array<float, 3>{10, 20, 5}), triangulator->calls.back().offset);
    EXPECT_EQ((std::array<float, 3>{0.5f, 0.5f, 1}), triangulator->calls.back().scale);
    stock->TriangulateSubVolume(nullptr, P(1, 2, 3), 2);
    EXPECT_EQ("draw sub", triangulator->calls.back().what);
    EXPECT_EQ((std::array<int, 4>{6, 9, 0, 3}), triangulator->calls.back().range);
    // A bad index throws here, whereas GetTriangulation answers it with null.
    ExpectRootMessage([&] { stock->TriangulateSubVolume(nullptr, P(0, 0, 0), count); }, L"Velmor : Invalid subvolume");
    ExpectRootMessage([&] { stock->TriangulateSubVolume(nullptr, P(0, 0, 0), -5); }, L"Velmor : Invalid subvolume");
}

TEST(FieldWorkpiece, DefaultTriangulatorMeshesTheClosedSurface)
{
    auto stock = BoxStock(P(0, 0, 0), P(3, 2, 1), 1.0f);
    stock->ResetTriangulator();
    stock->CreateDefaultRenderer();
    EXPECT_FALSE(stock->GetRenderer().IsNull());
    stock->GetNail(1, 1).height = 0.5f;
    // The default triangulator needs the shared visualizer, so meshing throws until
    // SetEngineSharedData has supplied one.
    ExpectRootMessage([&] { stock->GetTriangulation(-1); }, L"Accessing QN_NULL pointer");
    stock->SetEngineSharedData(misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
    const qnvFieldWorkpiece::Triangulation mesh = stock->GetTriangulation(-1);
    ASSERT_FALSE(mesh.IsNull());
    // Top, bottom and four walls, every point on the 4 x 3 nail footprint.
    bool dip = false, bottom = false;
    // The lowered nail (1, 1) must appear as a point at its own height 0.5. The bottom is
    // recognised by z 0 together with a normal pointing down, because the walls reach z 0 as well
    // and the height alone would prove nothing.
    for (const auto& p : mesh->GetPoints())
    {
        EXPECT_TRUE(p.point.x >= 0 && p.point.x <= 3 && p.point.y >= 0 && p.point.y <= 2) << p.point.x << " " << p.point.y;
        dip = dip || p.point == P(1, 1, 0.5f);
        bottom = bottom || (p.point.z == 0.0f && p.data.normal[2] == -1.0f);
    }
    EXPECT_TRUE(dip);
    EXPECT_TRUE(bottom);
    const qnvFieldWorkpiece::Triangulation sub = stock->GetTriangulation(0);
    ASSERT_FALSE(sub.IsNull());
    EXPECT_EQ(mesh->GetNumberOfTriangles(), sub->GetNumberOfTriangles()) << "one patch holds the whole stock";
}

TEST(FieldWorkpiece, InterleavingGivesEveryDivisionGroupsOverItsRows)
{
    auto stock = BoxStock(P(0, 0, 0), P(30, 30, 2), 1.0f);
    stock->SetInterleaving(4, true);
    ASSERT_EQ(4u, stock->GetFieldStructures().GetDivisionCount());
    EXPECT_EQ(4u, stock->GetFieldStructures().GetActiveCount());
    EXPECT_FALSE(stock->GetNailGroups(kSingle).IsActive());
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        // The 31 rows are dealt out in turn, division k taking rows k, k + 4, k + 8 and so on.
        // Division 2 ends at row 30 and has 8 rows, division 3 ends at row 27 and has 7. The group
        // height 10 / 4 = 2 counts division rows, which lie 4 grid rows apart.
        Ardeval::qnvNailGroupField2d<HeightGroup>& groups = stock->GetNailGroups(FieldInterleaving(4, k));
        EXPECT_TRUE(groups.IsActive());
        EXPECT_EQ(4, groups.GetLayout().rowStride);
        EXPECT_EQ(k, groups.GetLayout().rowOffset);
        EXPECT_EQ(k < 3 ? 8 : 7, groups.GetLayout().rows);
        EXPECT_EQ(2, groups.GetLayout().groupHeight) << "GroupSize 10 over 4 threads";
        EXPECT_EQ(&stock->GetHeightField(), groups.GetSource());
    }
    // Division 1 sees grid row 5 (its field row 1), division 0 does not.
    for (int i = 0; i < 31; ++i)
        stock->GetNail(i, 5).height = 0.0f;
    for (int j = 0; j < 31; ++j)
        if (j != 5)
            for (int i = 0; i < 31; ++i)
                stock->GetNail(i, j).height = 0.0f;
    // This is the one nail left with material. Its row 5 = 1 + 1 * 4 belongs to division 1.
    stock->GetNail(7, 5).height = 2.0f;
    // The row passed is the division's own row 1, not grid row 5. The heights were written
    // directly into the nails, so both divisions are told to renew their groups before they are
    // queried.
    stock->GetNailGroups(FieldInterleaving(4, 1)).MarkGroupChanged(7, 1);
    stock->GetNailGroups(FieldInterleaving(4, 1)).MarkAllGroupsChanged();
    stock->GetNailGroups(FieldInterleaving(4, 0)).MarkAllGroupsChanged();
    // The box spans rows 4 to 6, of which division 0 owns only the empty row 4. It reports no
    // material although nail (7, 5) is in the box, so a full answer needs every division.
    const qnvAlignedBox3 around = Aligned(5, 4, 1, 9, 6, 3);
    EXPECT_FALSE(stock->IsBoxEmpty(around, FieldInterleaving(4, 1)));
    EXPECT_TRUE(stock->IsBoxEmpty(around, FieldInterleaving(4, 0)));
    ExpectRootMessage([&] { stock->IsBoxEmpty(around, FieldInterleaving(3, 0)); },
                      L"Interleaving does not match interleaved-intersection-structure. Could not get interleaved "
                      L"structure!");

    // Finishing and clearing a division's structures keeps them in place.
    EXPECT_NO_THROW(stock->ResetIntersectionStructure(nullptr, FieldInterleaving(4, 2)));
    EXPECT_NO_THROW(stock->ClearIntersectionStructures());
    EXPECT_EQ(4u, stock->GetFieldStructures().GetDivisionCount());

    // Single-threaded mode switches the single-core structure on and the divisions off, and the
    // active count falls from 4 to 1.
    stock->SetSingleThreaded(true);
    EXPECT_TRUE(stock->GetNailGroups(kSingle).IsActive());
    EXPECT_FALSE(stock->GetNailGroups(FieldInterleaving(4, 2)).IsActive());
    EXPECT_EQ(1u, stock->GetFieldStructures().GetActiveCount());
    // A count of 1 drops the divisions without switching the single-core structure on. That one is
    // active again when it is fetched after the buffers have been released.
    stock->SetInterleaving(1, false);
    EXPECT_EQ(0u, stock->GetFieldStructures().GetDivisionCount());
    EXPECT_FALSE(stock->GetNailGroups(kSingle).IsActive());
    EXPECT_FALSE(stock->FlushPendingCuts());
    stock->ReleaseIntersectionBuffers();
    EXPECT_TRUE(stock->GetNailGroups(kSingle).IsActive()) << "a new single-core structure";
}

TEST(FieldWorkpiece, BoxQueriesAskTheGroupsInTheFieldFrame)
{
    // A stock standing at z 10: nails full to z 13, one cut down to z 11.
    auto stock = BoxStock(P(0, 0, 10), P(20, 20, 13), 1.0f);
    stock->GetNail(5, 5).height = 1.0f;
    stock->GetNailGroups(kSingle).MarkGroupChanged(5, 5);
    struct QueryCase
    {
        const char* name;
        qnvAlignedBox3 box;
        bool empty;
    };
    // Queries are moved down by the base z 10: a lower side at 12.5 becomes 2.5, under the height
    // 3, while 13.5 becomes 3.5 and clears it. A box starting exactly on the last nail column at x
    // = 20 still touches the field, one starting at 21 does not.
    const QueryCase cases[] = {
        {"above the stock", Aligned(0, 0, 13.5f, 20, 20, 20), true},
        {"into the top", Aligned(0, 0, 12.5f, 20, 20, 20), false},
        {"touching the field border", Aligned(20, 0, 11, 25, 20, 12), false},
        {"beside the field", Aligned(21, 0, 11, 25, 20, 12), true},
        {"below the field", Aligned(0, 0, 0, 20, 20, 9), true},
    };
    for (const QueryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.empty, stock->IsBoxEmpty(c.box, kSingle));
        EXPECT_EQ(c.empty, stock->GetMaterialBoxInBox(c.box, kSingle).IsEmpty());
    }
    // The groups see only heights: the cut nail does not make its group free.
    EXPECT_FALSE(stock->IsBoxEmpty(Aligned(4.5f, 4.5f, 12, 5.5f, 5.5f, 13), kSingle));
    // In the field frame the box runs from z 1.5 to 10 and is cut at the height 3, which is z 13
    // in the world. Along x and y the query's own bounds remain and are not rounded to nails.
    const qnvAlignedBox3 bounds = stock->GetMaterialBoxInBox(Aligned(2.5f, 3, 11.5f, 8, 9.5f, 20), kSingle);
    EXPECT_EQ(Aligned(2.5f, 3, 11.5f, 8, 9.5f, 13), bounds) << "shifted back into world z";
    // A box beside the field answers without asking the (missing) structure.
    EXPECT_TRUE(stock->IsBoxEmpty(Aligned(30, 0, 11, 35, 20, 12), FieldInterleaving(2, 1)));

    // Oriented boxes: a cube floating above the stock and one sunk into it.
    const qnvBox3 above = AxisBox(V(10, 10, 15), V(1, 1, 1));
    // This box spans z 11.5 to 13.5 and so crosses the top at 13, while the one above starts at z
    // 14.
    const qnvBox3 sunk = AxisBox(V(10, 10, 12.5f), V(1, 1, 1));
    EXPECT_TRUE(stock->IsOrientedBoxEmpty(above, kSingle));
    EXPECT_FALSE(stock->IsOrientedBoxEmpty(sunk, kSingle));
    EXPECT_TRUE(stock->IsOrientedBoxEmpty(AxisBox(V(40, 10, 12), V(1, 1, 1)), kSingle));
    const qnvAlignedBox3 inSunk = stock->GetMaterialBoxInOrientedBox(sunk, kSingle);
    // The answer may be larger than the exact overlap but never smaller, so it is tested for
    // containing the overlap and not for equality.
    EXPECT_TRUE(oracle::Contains(inSunk, Aligned(9, 9, 11.5f, 11, 11, 13), 1e-4f));
    EXPECT_GE(inSunk.max.z, 13.0f - 1e-4f);
    EXPECT_TRUE(stock->IsShapeEmpty(Aligned(0, 0, 0, 30, 30, 30), above, kSingle))
        << "clipped to the field, then to the oriented box's overlap";
    EXPECT_FALSE(stock->IsShapeEmpty(Aligned(0, 0, 0, 30, 30, 30), sunk, kSingle));
    EXPECT_TRUE(stock->GetMaterialBox(Aligned(0, 0, 0, 30, 30, 30), above, kSingle).IsEmpty());
    const auto boxes = stock->GetMaterialBoxes(Aligned(0, 0, 0, 30, 30, 30), sunk, kSingle);
    EXPECT_FALSE(boxes.first.IsEmpty());
    EXPECT_TRUE(oracle::Contains(boxes.second, Aligned(9, 9, 11.5f, 11, 11, 13), 1e-3f));
    // The limit is the oriented box's own top at 12.5 + 1 = 13.5, not the stock's top at 13,
    // because the second box is only an outer bound.
    EXPECT_LE(boxes.second.max.z, 13.5f + 1e-3f) << "within the oriented box";
    const auto inOriented = stock->GetMaterialBoxesInOrientedBox(above, kSingle);
    EXPECT_TRUE(inOriented.first.IsEmpty() && inOriented.second.IsEmpty());
}

TEST(FieldWorkpiece, HighestTopAbovePlaneInsidePolylines)
{
    auto stock = BoxStock(P(0, 0, 1), P(10, 10, 4), 1.0f);
    // Heights count from the base at z 1, so this nail ends at z 3.5, nail (8, 8) at 1.5 and the
    // others at 2.
    stock->GetNail(3, 3).height = 2.5f;
    stock->GetNail(8, 8).height = 0.5f;
    for (int j = 0; j < 11; ++j)
        for (int i = 0; i < 11; ++i)
            if (!(i == 3 && j == 3) && !(i == 8 && j == 8))
                stock->GetNail(i, j).height = 1.0f;
    cadcam::qn3dPolyLine<double> square;
    for (const auto& p : {cadcam::qnTPoint3d<double>(2, 2, 0), cadcam::qnTPoint3d<double>(6, 2, 0),
                          cadcam::qnTPoint3d<double>(6, 6, 0), cadcam::qnTPoint3d<double>(2, 6, 0),
                          cadcam::qnTPoint3d<double>(2, 2, 0)})
        square.AddPoint(p);
    // The square covers columns and rows 2 to 6, so it holds nail (3, 3) but not (8, 8). Seen
    // downwards from z 3, the ordinary nails win with 3 - 2 = 1, since nail (3, 3) gives 3 - 3.5 =
    // -0.5.
    const qnvFieldWorkpiece::PolyLines lines = {square};
    // The plane z = 0: the top of nail (3, 3) at z 1 + 2.5.
    EXPECT_FLOAT_EQ(3.5f, stock->GetMaxHeightAbovePlaneInPolygon(cadcam::qnTPoint3d<double>(0, 0, 1),
                                                                 cadcam::qnTPoint3d<double>(0, 0, 0), lines));
    // The plane z = 3 facing down: nails below it count positive.
    EXPECT_FLOAT_EQ(1.0f, stock->GetMaxHeightAbovePlaneInPolygon(cadcam::qnTPoint3d<double>(0, 0, -1),
                                                                 cadcam::qnTPoint3d<double>(0, 0, 3), lines));
    // A polygon around nail (8, 8) only, its border through nails: those count inside.
    cadcam::qn3dPolyLine<double> corner;
    for (const auto& p : {cadcam::qnTPoint3d<double>(7, 7, 0), cadcam::qnTPoint3d<double>(10, 7, 0),
                          cadcam::qnTPoint3d<double>(10, 10, 0), cadcam::qnTPoint3d<double>(7, 10, 0),
                          cadcam::qnTPoint3d<double>(7, 7, 0)})
        corner.AddPoint(p);
    // Nail (8, 8) reaches only 1 + 0.5 = 1.5 here; the 2 comes from the polygon's other nails,
    // which end at 1 + 1.
    EXPECT_FLOAT_EQ(2.0f, stock->GetMaxHeightAbovePlaneInPolygon(cadcam::qnTPoint3d<double>(0, 0, 1),
                                                                 cadcam::qnTPoint3d<double>(0, 0, 0), {corner}));
    // Without a polygon no nail is inside and -3e38 comes back, which a caller must read as no
    // result and not as a height.
    EXPECT_EQ(-3e38f, stock->GetMaxHeightAbovePlaneInPolygon(cadcam::qnTPoint3d<double>(0, 0, 1),
                                                             cadcam::qnTPoint3d<double>(0, 0, 0), {}));
}
} // namespace field_workpiece_test

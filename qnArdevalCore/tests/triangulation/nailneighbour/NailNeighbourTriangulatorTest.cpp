// The nail-neighbour run on stocks: refused stock models, its log lines,
// the sub-volume grid, the points of shared layers, hand-made linkers with
// inconsistent links, the STL file, repeatability, the builder choice, and
// a stock without material.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"
#include "triangulation/nailneighbour/ErrorTextSupport.h"

#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include <mesh/qnSTLReader.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>

namespace nail_neighbour_triangulator_test
{
using namespace Ardeval::NailNeighbourTriangulator;
using Ardeval::qnvNailNeighbours::NailPointLinker;
using Ardeval::qnvNailNeighbours::NailPointReference;
using nailneighbourtest::BoxStock;
using nailneighbourtest::CutScene;
using nailneighbourtest::Point;

using nailneighbourerrortest::ErrorOf;
using nailneighbourerrortest::Narrow;

// Also usable on a text shorter than the prefix: compare clips the range to what is there and then
// reports a difference.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Fixture for the runs on stocks. It remembers one temporary file path and removes that file after
// the test, also when an ASSERT ended the test early.
class NailNeighbourRun : public stocktest::StockLogTest
{
protected:
    void TearDown() override
    {
        // With an error code, remove does not throw when the file was never written, as in the
        // test of refused stocks.
        boost::system::error_code ignored;
        if (!m_file.empty())
            boost::filesystem::remove(m_file, ignored);
        stocktest::StockLogTest::TearDown();
    }
    // Only makes up a path; the percent signs become random hex digits, so parallel runs do not
    // meet in one file. The path is kept for TearDown, which removes a single file, so call this
    // once per test.
    std::string File(const std::string& name)
    {
        m_file = (boost::filesystem::temp_directory_path() /
                  boost::filesystem::unique_path(name + "-%%%%-%%%%.stl"))
                     .string();
        return m_file;
    }
    std::string m_file;
};

TEST_F(NailNeighbourRun, OtherStockModelsAreRefusedBeforeAnyWork)
{
    // Built with 1 as first argument, where the scenes that get triangulated below pass 3.
    CutScene scene(1, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
    const std::string file = File("refused");
    // The pointer starts with a mesh in it, so the test can tell that a refused call neither
    // clears nor replaces what the caller held.
    MeshPointer kept(new cadcam::qnTMesh<float>(measures::UnitsFromMetricFlag(true)));
    cadcam::qnTMesh<float>* before = kept.Get();
    EXPECT_EQ(
        "0 Ardeval::NailNeighbourTriangulator::GetMesh: Workpiece-Type not enabled for triangulator yet",
        ErrorOf([&] { GetMesh(*scene.engine->GetWorkpiece(), kept); }));
    EXPECT_EQ(before, kept.Get());
    NailNeighbourTriangulationParameters parameters;
    EXPECT_EQ(
        "0 Ardeval::NailNeighbourTriangulator::GetMesh: Workpiece-Type not enabled for triangulator yet",
        ErrorOf([&] { GetNailNeighbourMesh(*scene.engine->GetWorkpiece(), parameters, file.c_str()); }));
    // The refusal has to come before the output file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(boost::filesystem::exists(file));
    // RunTriangulation makes its own check of the stock type, with its own text, for callers that
    // do not come through GetMesh.
    EXPECT_EQ(
        "0 Ardeval::NailNeighbourTriangulator::Triangulator::RunTriangulation: Other Workpiece-Type than "
        "qnvExtFieldWorkpiece currently not supported (but should not be difficult)",
        ErrorOf([&] { Triangulator::RunTriangulation(*scene.engine->GetWorkpiece(), parameters, nullptr); }));
}

// Ranges are half-open, start at multiples of 32 and end at the smaller of start + 33 and n. For n
// = 65 that gives 0..33, 32..65 and 64..65, so nails 32 and 64 each lie in two ranges. For n = 32
// no second range starts.
TEST(NailNeighbourSubVolumes, NeighbouringSubVolumesShareOneLayerOfNails)
{
    struct Row
    {
        std::int32_t n;
        std::vector<std::pair<int, int>> ranges;
    };
    for (const Row& row : {Row{1, {{0, 1}}}, Row{32, {{0, 32}}}, Row{33, {{0, 33}, {32, 33}}},
                           Row{64, {{0, 33}, {32, 64}}}, Row{65, {{0, 33}, {32, 65}, {64, 65}}}, Row{0, {}}})
    {
        SCOPED_TRACE(row.n);
        std::vector<std::pair<int, int>> got;
        for (const Ardeval::RangeI& r : Triangulator::SubVolumeNailRanges(row.n))
            got.push_back({r.begin, r.end});
        EXPECT_EQ(row.ranges, got);
    }
}

TEST_F(NailNeighbourRun, TheRunLogsItsStepsInOrder)
{
    auto stock = BoxStock(Point(0, 0, 0), Point(3.2f, 6.3f, 1.0f), 0.1f);
    // The extra settings line switches on the duration message, the "spent" line expected last.
    ShowDebugMessages(false, "LogDurations=1\n");
    MeshPointer mesh;
    GetMesh(*stock, mesh);
    const std::vector<std::string> lines = LogLines();
    const std::uint64_t points = Triangulator::CountNailPoints(*stock);
    // Prefixes, in the order they must appear. The "points" of the third line are counted by
    // CountNails, those of the fourth by CountNailPoints. Edges and triangles are matched without
    // their numbers.
    const std::vector<std::string> expected = {
        "NailNeighbourTriangulator::GetMesh()",
        "Pre-Allocating Space",
        "Workpiece contained " + std::to_string(Triangulator::CountNails(*stock)) + " points",
        "Number of points: " + std::to_string(points),
        "Number of edges: ",
        "Number of triangles: ",
        "spent "};
    // Index of the next prefix to find. It moves on only at a match, so other lines may stand
    // between the steps, but a step logged too early is not counted and leaves the index short of
    // the end.
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        // This line would mean that the space set aside before the run was too small for the
        // shared points.
        EXPECT_NE("Extra space was required to be allocated. Please allocate beforehand.", line);
        if (at < expected.size() && StartsWith(line, expected[at]))
            ++at;
    }
    EXPECT_EQ(expected.size(), at) << "missing: " << (at < expected.size() ? expected[at] : "");
    // Stops here on an empty log, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines.back().find(" in Ardeval::NailNeighbourTriangulator::GetMesh"));
    // The shared layers of 33 and 64 nails give each point once.
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_EQ(points, mesh->GetPoints().size());
}

// A linker of hand-made references with storage for their positions.
struct HandLinker
{
    NailPointLinker linker;
    // Room for eight references, one element each. The references point into this array, so a
    // linker must not take more than eight and a HandLinker must not be copied while its
    // references are in use.
    Ardeval::qnvSurfaceElement elements[8];
    HandLinker() { Ardeval::qnvNailNeighbours::GetCachedStorage(linker); }
    // Appends a reference whose vectorIndex is its place in the list. Only the first cell
    // coordinate is set, so two calls with the same x and indexOnNail describe the same point.
    NailPointReference& Add(std::int32_t x, std::int32_t indexOnNail = 0)
    {
        NailPointReference r;
        r.cell[0] = x;
        r.element = &elements[linker.references.size()];
        r.element->height = float(indexOnNail);
        r.indexOnNail = std::uint32_t(indexOnNail);
        r.vectorIndex = std::int32_t(linker.references.size());
        linker.references.push_back(r);
        return linker.references.back();
    }
    // Sets the link in both directions. The links are addresses of vector elements, so reserve
    // enough space before the first Add: a later reallocation would leave them dangling.
    void Link(std::size_t a, int slotA, std::size_t b, int slotB)
    {
        linker.references[a].links[slotA] = &linker.references[b];
        linker.references[b].links[slotB] = &linker.references[a];
    }
};

TEST_F(NailNeighbourRun, InconsistentLinksAreReportedAndSkipped)
{
    ShowDebugMessages();
    // Data and keeper serve both linkers below, so that a point met in the second one gets the id
    // it had in the first.
    Triangulator::TriangulatorData data;
    Triangulator::PointKeeper keeper;
    HandLinker first;
    first.linker.references.reserve(8);
    first.Add(0);
    first.Add(1);
    // References 2 and 3 have the same key and so become one point with id 2. Four references
    // therefore give three points.
    first.Add(2, 0);
    first.Add(2, 0);
    first.Link(0, 0, 1, 2);
    // A link to itself, in a slot the valid link does not use. It must be reported without costing
    // the edge between points 0 and 1.
    first.linker.references[0].links[1] = &first.linker.references[0];
    first.Link(2, 0, 3, 0);
    Triangulator::ExtractNecessaryDataFromNailLinkerAndMakeGlobal(first.linker, keeper, data);
    EXPECT_EQ(3, data.GetNumberOfPoints());
    EXPECT_EQ(1, data.heGraph.GetNumberOfEdges());
    // Point 0 was linked from its slot 0 to slot 2 of point 1, so the half-edge in that slot of
    // point 1 leads back to point 0.
    EXPECT_EQ(0, data.heGraph.GetHalfEdgeEnd(data.heGraph.GetHalfEdgeFromSlot(1, 2)));
    // Point 1 seen again: its slot 2 now meets another partner.
    HandLinker second;
    second.linker.references.reserve(4);
    second.Add(1);
    second.Add(5);
    // The reference at x = 1 is point 1 again, whose slot 2 already leads to point 0. The point at
    // x = 5 is new and gets id 3, but its edge is skipped, so the edge count stays at 1.
    second.Link(0, 2, 1, 0);
    Triangulator::ExtractNecessaryDataFromNailLinkerAndMakeGlobal(second.linker, keeper, data);
    EXPECT_EQ(4, data.GetNumberOfPoints());
    EXPECT_EQ(1, data.heGraph.GetNumberOfEdges());
    const std::vector<std::string> lines = LogLines();
    for (const char* expected :
         {"Point 0 had link to self",
          "Two different points with exact same pointId (i.e., they have the same coordinate)",
          "Neighborlinks inconsistent (adding to graph skipped): 1"})
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), expected)) << expected;
    EXPECT_NO_THROW(Triangulator::CheckSectionDirections(data));
    // A pair added without section directions, between points that exist, is enough to make the
    // check fail.
    data.AddHalfEdgePair(0, 3);
    EXPECT_EQ("0 HalfEdges in Graph are not alligned to sectionDirection in regard to their slot",
              ErrorOf([&] { Triangulator::CheckSectionDirections(data); }));
}

TEST_F(NailNeighbourRun, TwoPointsOfASliverJoinOncePerSection)
{
    // Both ends of a material interval thinner than a cell: on one nail in
    // one cell, so they share their four sections and link each other in
    // each of them.
    ShowDebugMessages();
    HandLinker sliver;
    sliver.linker.references.reserve(2);
    sliver.Add(3, 0);
    sliver.Add(3, 1);
    for (int slot = 0; slot < 4; ++slot)
        sliver.Link(0, slot, 1, slot);
    // All four links of a point lead to the same partner, so a search for the first link back
    // would answer 0 each time. The answer has to be the slot of the same section.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(slot,
                  Triangulator::BackLinkSlot(sliver.linker.references[0], slot, sliver.linker.references[1]));
    Triangulator::TriangulatorData data;
    Triangulator::PointKeeper keeper;
    Triangulator::ExtractNecessaryDataFromNailLinkerAndMakeGlobal(sliver.linker, keeper, data);
    // Four parallel edges between the same two vertices, one for each slot, are wanted here and
    // must not be merged.
    EXPECT_EQ(4, data.heGraph.GetNumberOfEdges());
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(lines.end(),
              std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return StartsWith(l, "Neighborlinks inconsistent"); }));
    EXPECT_NO_THROW(Triangulator::CheckSectionDirections(data));
}

TEST_F(NailNeighbourRun, AFileNameGivesABinarySTLOfTheMeshAndNoPointer)
{
    CutScene scene(3, Point(0, 0, 0), Point(6, 5, 3), 0.25f);
    scene.Cut(nailneighbourtest::Cutter::Ball, 1.5,
              {{nailneighbourtest::FrameAt(1, 1, 2), nailneighbourtest::FrameAt(5, 4, 2)}});
    Ardeval::qnvWorkpiece& stock = *scene.engine->GetWorkpiece();
    MeshPointer mesh;
    GetMesh(stock, mesh);
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_EQ(measures::UnitsFromMetricFlag(true), mesh->GetUnits());
    EXPECT_FALSE(mesh->GetTriangles().empty());
    NailNeighbourTriangulationParameters parameters;
    Point lo, hi;
    stock.GetStockBoundingBox(lo, hi);
    // The box is set by hand from the stock's bounding box, and the mesh written with it must
    // equal the one GetMesh returns.
    parameters.box = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    const std::string file = File("mesh");
    EXPECT_TRUE(GetNailNeighbourMesh(stock, parameters, file.c_str()).IsNull());
    EXPECT_TRUE(cadcam::IsBinarySTLFile(qnFileName(file.c_str())));
    cadcam::qnTMesh<float> back(measures::UnitsFromMetricFlag(true));
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(qnFileName(file.c_str()), back, color, false, false);
    ASSERT_EQ(mesh->GetTriangles().size(), back.GetTriangles().size());
    // Corners are compared through each mesh's own indices, since an STL file stores three
    // positions per facet and no shared point numbers. Exact equality is fair because binary STL
    // keeps 32-bit floats.
    for (std::size_t t = 0; t < back.GetTriangles().size(); ++t)
        for (int c = 0; c < 3; ++c)
        {
            const auto& p = mesh->GetPoints()[mesh->GetTriangles()[t].indices[c]];
            const auto& q = back.GetPoints()[back.GetTriangles()[t].indices[c]];
            ASSERT_EQ(p.x, q.x);
            ASSERT_EQ(p.y, q.y);
            ASSERT_EQ(p.z, q.z);
        }
    // Without a file name the mesh comes back.
    EXPECT_FALSE(GetNailNeighbourMesh(stock, parameters, misc::qnstring()).IsNull());
}

TEST_F(NailNeighbourRun, TwoRunsGiveTheSameMesh)
{
    CutScene scene(3, Point(0, 0, 0), Point(9, 8, 4), 0.25f);
    scene.Cut(nailneighbourtest::Cutter::Flat, 1.2,
              {{nailneighbourtest::FrameAt(1, 1, 2.5f), nailneighbourtest::FrameAt(8, 6, 3)}});
    MeshPointer a, b;
    GetMesh(*scene.engine->GetWorkpiece(), a);
    GetMesh(*scene.engine->GetWorkpiece(), b);
    // Sizes are asserted first, because the loops index both meshes by the counts of the first
    // one.
    ASSERT_EQ(a->GetPoints().size(), b->GetPoints().size());
    ASSERT_EQ(a->GetTriangles().size(), b->GetTriangles().size());
    for (std::size_t p = 0; p < a->GetPoints().size(); ++p)
        ASSERT_TRUE(a->GetPoints()[p].x == b->GetPoints()[p].x &&
                    a->GetPoints()[p].y == b->GetPoints()[p].y && a->GetPoints()[p].z == b->GetPoints()[p].z);
    for (std::size_t t = 0; t < a->GetTriangles().size(); ++t)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(a->GetTriangles()[t].indices[c], b->GetTriangles()[t].indices[c]);
}

TEST_F(NailNeighbourRun, TheSwitchChoosesTheSweepDistanceTriangulator)
{
    auto stock = BoxStock(Point(0, 0, 0), Point(2, 2, 1), 0.25f);
    for (const bool sweep : {false, true})
    {
        SCOPED_TRACE(sweep ? "set" : "clear");
        ShowDebugMessages();
        EXPECT_FALSE(Settings()->m_UseSweepDistDCELTriangulator) << "set on a new settings object";
        Settings()->m_UseSweepDistDCELTriangulator = sweep;
        MeshPointer mesh;
        GetMesh(*stock, mesh);
        const std::vector<std::string> lines = LogLines();
        // The mesh alone does not show which triangulator ran. The "TriangulateGraph" line does:
        // it must appear with the switch set and be absent without it.
        EXPECT_EQ(sweep, lines.end() != std::find(lines.begin(), lines.end(), "TriangulateGraph"));
        EXPECT_FALSE(mesh->GetTriangles().empty());
    }
}

TEST_F(NailNeighbourRun, AStockWithoutMaterialGivesAMeshWithoutTriangles)
{
    CutScene scene(3, Point(0, 0, 0), Point(3, 3, 2), 0.25f);
    // The cutter goes down the middle from z = 5 to z = -3, right through the box of height 2. The
    // corners of the 3 by 3 box lie only about 2.12 from its axis, so nothing is left.
    scene.Cut(nailneighbourtest::Cutter::Flat, 6.0,
              {{nailneighbourtest::FrameAt(1.5f, 1.5f, 5), nailneighbourtest::FrameAt(1.5f, 1.5f, -3)}});
    Ardeval::qnvWorkpiece& stock = *scene.engine->GetWorkpiece();
    // Makes sure the scene is really empty before the mesh is looked at. The cast to a reference
    // throws if the stock is of another type.
    ASSERT_EQ(0u, Triangulator::CountNailPoints(dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(stock)));
    MeshPointer mesh;
    GetMesh(stock, mesh);
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_TRUE(mesh->GetTriangles().empty());
    NailNeighbourTriangulationParameters parameters;
    const std::string file = File("empty");
    // An empty mesh is still written to the file, and the returned pointer is null as for a mesh
    // with triangles.
    EXPECT_TRUE(GetNailNeighbourMesh(stock, parameters, file.c_str()).IsNull());
    // Header and a count of zero facets.
    EXPECT_EQ(84u, boost::filesystem::file_size(file));
}
} // namespace nail_neighbour_triangulator_test

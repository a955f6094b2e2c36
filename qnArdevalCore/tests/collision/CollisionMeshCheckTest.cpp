// Collision meshes checked against a three-direction stock: the level
// search, the cache, the query's records, the filters that spare triangle
// tests, and the offset-mesh dumps of mode 2.
#include "../ScopedSettingSupport.h"
#include "../StockLogTestSupport.h"
#include "../TargetMeshTestSupport.h"
#include "ClosedMeshShapes.h"
#include "TriangleCheckTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace collision_mesh_check_test
{
using Ardeval::MeshCollisionRecord;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvMeshCollisionChecker;
using settingstest::ScopedSetting;
using targetmeshtest::MeshF;
using targetmeshtest::P3d;
using targetmeshtest::P3f;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;

namespace
{
std::string Message(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        const std::wstring w = e.GetMessage();
        return std::string(w.begin(), w.end());
    }
    return "no exception";
}

// A cube of side 2 about the origin.
qnvMeshCollisionChecker::Mesh Cube()
{
    return qnvMeshCollisionChecker::Mesh(new MeshF(targetmeshtest::MakeBox(P3d(-1, -1, -1), P3d(1, 1, 1), 2)));
}

// The cube's underside `gap` above the stock's top (z = 2) over its middle.
Frame Above(float gap)
{
    return Frame(P3f(5.0f, 5.0f, 3.0f + gap), Q(1, 0, 0, 0));
}

Ardeval::qnvCollisionQuery Query(bool point)
{
    Ardeval::qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = point;
    return Ardeval::qnvCollisionQuery(request, nullptr, nullptr);
}

struct Summary
{
    std::int32_t id;
    float distance;
    std::int32_t level;
    bool operator==(const Summary& o) const { return id == o.id && distance == o.distance && level == o.level; }
};

std::vector<Summary> Summaries(const std::vector<MeshCollisionRecord>& records)
{
    std::vector<Summary> out;
    for (const MeshCollisionRecord& r : records)
        out.push_back({r.meshId, r.safetyDistance, r.levelIndex});
    return out;
}

void PrintTo(const Summary& s, std::ostream* os)
{
    *os << "{" << s.id << ", " << s.distance << ", " << s.level << "}";
}
} // namespace

class CollisionMeshCheck : public stocktest::StockLogTest
{
protected:
    triangle_check_test_support::Stock s;
    qnvMeshCollisionChecker checker;
    std::vector<MeshCollisionRecord> records;

    std::vector<Summary> Check(bool point = false)
    {
        checker.CheckMeshes(s.stock, records, Query(point));
        return Summaries(records);
    }
};

TEST_F(CollisionMeshCheck, TheSmallestViolatedLevelIsReported)
{
    using S = std::vector<Summary>;
    for (const int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        ScopedSetting<int> setting(&qnvEngineDebug::m_CollisionMeshMode, mode);
        qnvMeshCollisionChecker local;
        const std::int32_t id = local.AddMesh(Cube(), {10.0f, 5.0f, 0.0f});
        const std::int32_t bare = local.AddMesh(Cube(), {});
        local.MoveMesh(bare, Above(-1.0f));
        const auto run = [&](float gap)
        {
            local.MoveMesh(id, Above(gap));
            local.CheckMeshes(s.stock, records, Query(false));
            return Summaries(records);
        };
        EXPECT_EQ(run(3.0f), (S{{id, 5.0f, 1}})) << "the mesh without levels never reports";
        EXPECT_EQ(run(12.0f), S{});
        EXPECT_EQ(run(-0.5f), (S{{id, 0.0f, 2}}));
        // From the cached level the search walks to larger distances, then on.
        EXPECT_EQ(run(7.0f), (S{{id, 10.0f, 0}}));
        EXPECT_EQ(run(3.0f), (S{{id, 5.0f, 1}}));
        // Levels replaced while a collision is cached: a fresh search.
        local.SetSafetyDistances(id, {2.5f, 1.0f});
        EXPECT_EQ(run(3.0f), S{});
        local.SetSafetyDistances(id, {8.0f, 3.5f, 1.0f});
        EXPECT_EQ(run(3.0f), (S{{id, 3.5f, 1}}));
    }
}

TEST_F(CollisionMeshCheck, TheOverrideChecksEveryLevelAtItsDistance)
{
    ShowDebugMessages(false, "CollisionMeshSafetyDist = 2\n");
    ASSERT_EQ(qnvEngineDebug::GetInstance()->m_CollisionMeshSafetyDist.value, 2.0f);
    const std::int32_t id = checker.AddMesh(Cube(), {10.0f, 5.0f, 0.0f});
    checker.MoveMesh(id, Above(1.0f));
    EXPECT_EQ(Check(), (std::vector<Summary>{{id, 2.0f, 2}}));
    checker.MoveMesh(id, Above(3.0f));
    EXPECT_TRUE(Check().empty());
}

TEST_F(CollisionMeshCheck, FiltersAndTheCacheSpareTriangleTests)
{
    const std::int32_t id = checker.AddMesh(Cube(), {0.5f});
    // Far beside the stock: the grown box misses the stock's box.
    checker.MoveMesh(id, Frame(P3f(20, 5, 1), Q(1, 0, 0, 0)));
    EXPECT_TRUE(Check().empty());
    EXPECT_EQ(checker.GetTriangleTestCount(), 0u);
    // Above the stock's box but inside the sorted-list stop: no test either.
    checker.MoveMesh(id, Above(0.7f));
    EXPECT_TRUE(Check().empty());
    EXPECT_EQ(checker.GetTriangleTestCount(), 0u);

    checker.MoveMesh(id, Above(0.2f));
    EXPECT_EQ(Check(), (std::vector<Summary>{{id, 0.5f, 0}}));
    const std::uint64_t tests = checker.GetTriangleTestCount();
    EXPECT_GT(tests, 0u);
    EXPECT_EQ(Check(), (std::vector<Summary>{{id, 0.5f, 0}})) << "reported again from the cache";
    EXPECT_EQ(checker.GetTriangleTestCount(), tests);
    checker.MoveMesh(id, Above(0.2f));
    EXPECT_EQ(Check().size(), 1u) << "the same frame keeps the cache";
    EXPECT_EQ(checker.GetTriangleTestCount(), tests);

    checker.EnableMesh(id, false);
    EXPECT_TRUE(Check().empty());
    EXPECT_TRUE(checker.FindMesh(id)->resultValid) << "a disabled mesh keeps its cache";
    checker.EnableMesh(id, true);
    checker.MarkMeshesDirty(false);
    EXPECT_EQ(Check().size(), 1u);
    EXPECT_GT(checker.GetTriangleTestCount(), tests) << "marked dirty: checked again";
    // Another request makes the record stale too.
    const std::uint64_t before = checker.GetTriangleTestCount();
    EXPECT_EQ(Check(true).size(), 1u);
    EXPECT_GT(checker.GetTriangleTestCount(), before);
}

TEST_F(CollisionMeshCheck, PointsOfTheRecords)
{
    const std::int32_t id = checker.AddMesh(Cube(), {0.5f});
    checker.MoveMesh(id, Above(-0.5f));
    ASSERT_EQ(Check(true).size(), 1u);
    const MeshCollisionRecord& withPoint = records.front();
    EXPECT_EQ(withPoint.chunkId, -1);
    // The contact lies in the stock's material within the level of the cube.
    EXPECT_GE(withPoint.point[0], 4.0f - 0.6f);
    EXPECT_LE(withPoint.point[0], 6.0f + 0.6f);
    EXPECT_LE(withPoint.point[2], 2.0f + 0.1f);
    EXPECT_GE(withPoint.point[2], 1.5f - 0.6f);
    ASSERT_EQ(Check(false).size(), 1u);
    EXPECT_EQ(records.front().point[0], 0.0f);
    EXPECT_EQ(records.front().point[1], 0.0f);
    EXPECT_EQ(records.front().point[2], 0.0f);
    EXPECT_EQ(records.front().chunkId, -1);
}

TEST_F(CollisionMeshCheck, TimersAndTheAxisLine)
{
    ShowDebugMessages(false, "LogDurations=1\n");
    const std::int32_t near = checker.AddMesh(Cube(), {0.5f});
    checker.MoveMesh(near, Above(0.2f));
    // A cube around the whole stock: the overlap reaches no face of its box.
    const std::int32_t around = checker.AddMesh(
        qnvMeshCollisionChecker::Mesh(new MeshF(targetmeshtest::MakeBox(P3d(-15, -15, -15), P3d(15, 15, 15), 1))),
        {0.5f});
    checker.MoveMesh(around, Frame(P3f(5, 5, 1), Q(1, 0, 0, 0)));
    EXPECT_EQ(Check().size(), 1u);
    const std::vector<std::string> lines = LogLines();
    const auto has = [&](const std::string& text)
    { return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }); };
    for (const char* timer : {"Ardeval::qnvMeshCollisionChecker::CheckMeshes",
                              "Ardeval::qnvMeshCollisionChecker::AllTrianglesProjectionExcluded",
                              "Ardeval::qnvMeshCollisionChecker::PrepareSortedTriangles",
                              "Ardeval::qnvMeshCollisionChecker::NoMaterialInBox",
                              "Ardeval::qnvMeshCollisionChecker::CheckTriangles"})
        EXPECT_TRUE(has(std::string("in ") + timer)) << timer;
    EXPECT_TRUE(has("NON meshAxis"));
}

// With "DebugCollisionMesh" each level check draws its boxes into the group
// "qnvMeshCollisionChecker", layer 0: the overlap region filled, the overlap
// and the stock box as edges, the search box filled, the decomposition's
// cells and the walk's direction; the next check starts from an empty layer.
TEST_F(CollisionMeshCheck, TheDebugDrawingHoldsTheBoxesInTheirColours)
{
    using Colour = Ardeval::DebugDrawColor;
    const auto group = [] { return &Ardeval::GetDebugDrawGroup(L"qnvMeshCollisionChecker"); };
    const auto lines = [&](const Colour& c)
    {
        const auto all = group()->GetLines();
        return std::count_if(all.begin(), all.end(), [&](const Ardeval::DebugDrawLine& l) { return l.color == c && l.layer == 0; });
    };
    const auto triangles = [&](const Colour& c)
    {
        const auto all = group()->GetTriangles();
        return std::count_if(all.begin(), all.end(), [&](const Ardeval::DebugDrawTriangle& t) { return t.color == c && t.layer == 0; });
    };
    const Colour region = {128.0f / 255.0f, 64.0f / 255.0f, 0.0f, 1.0f}, overlap = {0.5f, 0.0f, 0.5f, 1.0f},
                 stockBox = {1.0f, 1.0f, 0.0f, 1.0f}, search = {0.0f, 1.0f, 0.0f, 1.0f},
                 testedCell = {0.0f, 1.0f, 1.0f, 1.0f}, otherCell = {1.0f, 1.0f, 128.0f / 255.0f, 1.0f},
                 direction = {1.0f, 0.0f, 0.0f, 1.0f};

    std::int32_t id = checker.AddMesh(Cube(), {0.5f});
    checker.MoveMesh(id, Above(0.2f));
    Check();
    EXPECT_EQ(0u, group()->GetLines().size() + group()->GetTriangles().size()) << "not without the setting";

    // A mesh added with a decomposition, so that its cells are drawn too.
    ShowDebugMessages(false, "DebugCollisionMesh=1\n");
    ASSERT_TRUE(qnvEngineDebug::GetInstance()->m_DebugCollisionMesh.value);
    const ScopedSetting<int> decomposition(&qnvEngineDebug::m_MeshDecompositionMode, 1);
    checker.RemoveMesh(id);
    // An L of two blocks, 10 x 10 x 3, its underside 0.25 above the stock's top.
    const closed_mesh_shapes::Mesh shape = closed_mesh_shapes::LShape();
    qnvMeshCollisionChecker::Mesh ell(new MeshF(measures::qnUnitsFactory::Millimeters));
    for (const auto& p : shape.points)
        ell->GetPoints().push_back(P3f(p[0], p[1], p[2]));
    for (std::size_t t = 0; t < shape.TriangleCount(); ++t)
        ell->GetTriangles().emplace_back(shape.indices[3 * t], shape.indices[3 * t + 1], shape.indices[3 * t + 2],
                                         P3f());
    id = checker.AddMesh(ell, {0.5f});
    checker.MoveMesh(id, Frame(P3f(0.0f, 0.0f, 2.25f), Q(1, 0, 0, 0)));
    ASSERT_EQ(Check().size(), 1u);
    EXPECT_EQ(12, triangles(region));
    EXPECT_EQ(12, lines(overlap));
    EXPECT_EQ(12, lines(stockBox));
    EXPECT_EQ(12, triangles(search));
    // Each cell of the decomposition once, the cells to test in their own colour.
    const std::size_t cells = checker.FindMesh(id)->cells.size();
    EXPECT_EQ(std::ptrdiff_t(12 * cells), triangles(testedCell) + triangles(otherCell));
    ASSERT_GE(cells, 1u);
    EXPECT_GE(triangles(testedCell), 12) << "a cell over the stock is tested";
    EXPECT_EQ(1, lines(direction));
    // The stock box's edges span the stock's box.
    const auto all = group()->GetLines();
    float top = -3e38f;
    for (const Ardeval::DebugDrawLine& l : all)
        if (l.color == stockBox)
            top = std::max({top, l.first.z, l.second.z});
    EXPECT_NEAR(2.0f, top, 1e-4f);

    // Served from the cache: the layer is emptied and nothing drawn anew.
    Check();
    EXPECT_EQ(0u, group()->GetLines().size() + group()->GetTriangles().size());
    Ardeval::RemoveDebugDrawGroup(L"qnvMeshCollisionChecker");
}

// A chunk query's colliding record gives one record per entry of the query's
// chunk map, with the entry's point and chunk id (and with the debug drawing
// each point drawn); a violation whose query holds no chunk entry gives none.
TEST_F(CollisionMeshCheck, ChunkQueriesGiveOneRecordPerChunkEntry)
{
    Ardeval::qnvChunkDetection detection(nullptr);
    const Ardeval::qnvSimulationList moves;
    // One nail of three intervals, local chunks 1, 2, 3 (global 11, 12, 13).
    Ardeval::qnvSurfaceElementList nail;
    for (int e = 0; e < 6; ++e)
    {
        Ardeval::qnvVertexData data;
        data.chunkId = 1 + e / 2;
        nail.push_back(Ardeval::qnvSurfaceElement(float(e), data));
    }
    const std::vector<std::int32_t> lookup = {11, 12, 13};
    Ardeval::GlobalChunkIdLookup globalIds;
    globalIds.localToGlobal = &lookup;

    qnvMeshCollisionChecker::MovingMesh record;
    record.colliding = true;
    record.collisionDistance = 0.5f;
    record.collisionLevelIndex = 1;
    const float interval[2] = {0.0f, 10.0f};
    const float start[3] = {1.0f, 2.0f, 0.0f};
    const float end[3] = {1.0f, 2.0f, 10.0f};
    const Ardeval::DebugDrawColor pinkish = {1.0f, 0.68f, 0.79f, 1.0f};
    struct Case
    {
        std::size_t last;
        std::size_t records;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{6, 3}})
    {
        SCOPED_TRACE(c.last);
        Ardeval::qnvCollisionQuery query(Ardeval::qnvCollisionQuery::Request{false, true}, &moves, &detection);
        query.SetChunkLookup(globalIds);
        if (c.last > 0)
            query.AddNailpoint(interval, start, end, nail, Ardeval::qnvElementRange{0, c.last});
        ASSERT_EQ(c.records, query.GetCollidingChunks().size());
        Ardeval::RemoveDebugDrawGroup(L"qnvMeshCollisionChecker");
        records.clear();
        qnvMeshCollisionChecker::CollectCollisionRecords(records, 7, record, query, true);
        ASSERT_EQ(c.records, records.size());
        const auto points = Ardeval::GetDebugDrawGroup(L"qnvMeshCollisionChecker").GetPoints();
        ASSERT_EQ(c.records, points.size());
        auto entry = query.GetCollidingChunks().begin();
        for (std::size_t k = 0; k < records.size(); ++k, ++entry)
        {
            const MeshCollisionRecord& r = records[k];
            EXPECT_EQ((Summary{7, 0.5f, 1}), (Summary{r.meshId, r.safetyDistance, r.levelIndex}));
            EXPECT_EQ(entry->first, r.chunkId) << "in the map's order";
            EXPECT_GE(r.chunkId, 11);
            EXPECT_LE(r.chunkId, 13);
            const P3f p(r.point[0], r.point[1], r.point[2]);
            EXPECT_EQ(entry->second, p);
            // Where the segment leaves the chunk's interval, on the nail.
            EXPECT_EQ(P3f(1.0f, 2.0f, float(2 * (r.chunkId - 11) + 1)), p);
            EXPECT_EQ(pinkish, points[k].color);
            EXPECT_EQ(10.0f, points[k].size);
            EXPECT_EQ(p, points[k].position);
        }
        // Without the drawing the same records and no point.
        Ardeval::RemoveDebugDrawGroup(L"qnvMeshCollisionChecker");
        std::vector<MeshCollisionRecord> plain;
        qnvMeshCollisionChecker::CollectCollisionRecords(plain, 7, record, query);
        EXPECT_EQ(Summaries(records), Summaries(plain));
        EXPECT_TRUE(Ardeval::GetDebugDrawGroup(L"qnvMeshCollisionChecker").GetPoints().empty());
    }
    // A record that is not colliding gives nothing, whatever the query holds.
    record.colliding = false;
    Ardeval::qnvCollisionQuery query(Ardeval::qnvCollisionQuery::Request{false, true}, &moves, &detection);
    query.AddNailpoint(interval, start, end, nail, Ardeval::qnvElementRange{0, 6});
    records.clear();
    qnvMeshCollisionChecker::CollectCollisionRecords(records, 7, record, query, true);
    EXPECT_TRUE(records.empty());
    Ardeval::RemoveDebugDrawGroup(L"qnvMeshCollisionChecker");
}

TEST_F(CollisionMeshCheck, OnlyTheThreeDirectionStockIsChecked)
{
    Ardeval::qnvFieldWorkpiece threeAxis;
    records.push_back(MeshCollisionRecord{1, 0.0f, 0, {0, 0, 0}, -1});
    checker.AddMesh(Cube(), {1.0f});
    EXPECT_EQ(Message([&] { checker.CheckMeshes(threeAxis, records, Query(false)); }),
              "Cannot check collisions of meshes against 3x-model yet!");
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(checker.FindMesh(1)->resultValid);
}

TEST_F(CollisionMeshCheck, ModeTwoDumpsTheOffsetMeshes)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "CollisionMeshCheckDumps";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::wstring location = (folder / "").wstring();
    ShowDebugMessages(false, "CollisionMeshMode=2\nLogFilesLocation=" + std::string(location.begin(), location.end()) + "\n");
    ASSERT_EQ(qnvEngineDebug::GetInstance()->m_CollisionMeshMode.value, 2);
    const std::int32_t a = checker.AddMesh(Cube(), {0.5f});
    const std::int32_t b = checker.AddMesh(Cube(), {0.5f});
    checker.MoveMesh(a, Above(-0.5f));
    checker.MoveMesh(b, Above(0.1f));
    EXPECT_TRUE(Check().empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "offset.stl0"));
    EXPECT_TRUE(std::filesystem::exists(folder / "offset.stl1"));
    EXPECT_FALSE(std::filesystem::exists(folder / "offset.stl2"));
    EXPECT_FALSE(checker.FindMesh(a)->offsetMesh.IsNull());
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("offsetMesh->GetTriangles().size()=") != std::string::npos; }),
              2);
    std::filesystem::remove_all(folder);

    // A folder that cannot be written is logged, and the check goes on.
    qnvMeshCollisionChecker other;
    ShowDebugMessages(false, "CollisionMeshMode=2\nLogFilesLocation=/nonexistent/folder/\n");
    other.MoveMesh(other.AddMesh(Cube(), {0.5f}), Above(-0.5f));
    EXPECT_NO_THROW(other.CheckMeshes(s.stock, records, Query(false)));
    EXPECT_TRUE(records.empty());
}
} // namespace collision_mesh_check_test

#include "ScopedSettingSupport.h"
#include "TargetMeshTestSupport.h"
#include "comparison/ThreadCountScope.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvStockHealing.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <misc/qnException.h>
#include <misc/qnThreadParams.h>
#include <misc/qnRegistryParamStorage.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace stock_healing_test
{
using nailneighbourtest::CutMove;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;
using comparertest::ThreadCountScope;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvHealNailBox;
using Ardeval::qnvListSurface;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

const std::wstring kRefusal = L"Stock cannot be imported properly! Please check, if the stock-mesh is closed and "
                              L"represents a valid volume.";

// The 40 x 40 x 20 mm box at 0.25 mm (161 nails, 32-nail sub-volumes),
// cut by a pocket of ten moves of a 5 mm flat end mill.
std::unique_ptr<CutScene> PocketScene(float size = 40.0f, float height = 20.0f)
{
    auto scene = std::make_unique<CutScene>(3, Point(0, 0, 0), Point(size, size, height), 0.25f);
    std::vector<CutMove> moves;
    const float lo = 0.2f * size, hi = 0.8f * size, z = 0.6f * height;
    for (int n = 0; n < 10; ++n)
    {
        const float y = lo + (hi - lo) * float(n) / 9.0f;
        moves.push_back(n % 2 == 0 ? CutMove{FrameAt(lo, y, z), FrameAt(hi, y, z)}
                                   : CutMove{FrameAt(hi, y, z), FrameAt(lo, y, z)});
    }
    scene->Cut(Cutter::Flat, 2.5, moves);
    return scene;
}

// ---------------------------------------------------------------- oracle

// Inside along a nail: an odd number of its elements below the height.
bool InsideAt(const Ardeval::qnvSurfaceElementList* nail, float height)
{
    if (nail == nullptr)
        return false;
    std::size_t below = 0;
    for (const Ardeval::qnvSurfaceElement& e : *nail)
        below += e.height < height ? 1 : 0;
    return below % 2 == 1;
}

// The lattice points where the three directions do not all agree, found by
// asking every nail at every grid point of its line.
int CountDisagreements(const qnvExtFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const std::size_t n[3] = {std::size_t(s[0].count), std::size_t(s[1].count), std::size_t(s[2].count)};
    // Per lattice point a bit per direction.
    std::vector<std::uint8_t> state(n[0] * n[1] * n[2], 0);
    const auto at = [&](std::size_t x, std::size_t y, std::size_t z) -> std::uint8_t&
    { return state[x + n[0] * (y + n[1] * z)]; };
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (std::size_t i = 0; i < n[u]; ++i)
            for (std::size_t j = 0; j < n[v]; ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(int(i), int(j));
                for (std::size_t k = 0; k < n[d]; ++k)
                {
                    const float h = s[d].GetCoordinate(std::int32_t(k)) - surface.GetBaseOffset();
                    if (!InsideAt(nail, h))
                        continue;
                    std::size_t p[3];
                    p[d] = k;
                    p[u] = i;
                    p[v] = j;
                    at(p[0], p[1], p[2]) |= std::uint8_t(1u << d);
                }
            }
    }
    int count = 0;
    for (std::uint8_t b : state)
        count += (b != 0 && b != 7) ? 1 : 0;
    return count;
}

// Every element of the three directions, field by field, for byte-wise comparison.
std::vector<std::uint8_t> NailBytes(const qnvExtFieldWorkpiece& stock)
{
    std::vector<std::uint8_t> bytes;
    const auto put = [&bytes](const void* p, std::size_t size)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + size);
    };
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
                const std::uint32_t size = nail == nullptr ? 0u : std::uint32_t(nail->size());
                put(&size, sizeof size);
                for (std::uint32_t k = 0; k < size; ++k)
                {
                    const Ardeval::qnvSurfaceElement& e = (*nail)[k];
                    const Ardeval::qnvVertexData& v = e.vertexData;
                    put(&e.height, sizeof e.height);
                    put(v.normal, sizeof v.normal);
                    put(&v.deviation, sizeof v.deviation);
                    put(&v.stamp, sizeof v.stamp);
                    put(&v.chunkId, sizeof v.chunkId);
                    const std::uint8_t flags[3] = {v.flag0, v.flag1, v.flag2};
                    put(flags, 3);
                    put(&v.auxId, sizeof v.auxId);
                }
            }
    }
    return bytes;
}

// ---------------------------------------------------------------- corruptions

int NailIndex(const Scaling& s, float coordinate)
{
    return int(std::lround((coordinate - s.origin) / s.spacing));
}

// Removes the material of the X nails over the sub-volume (g, i, j) of
// 32 nails: the Y and Z nails keep it.
void DeleteXMaterial(qnvExtFieldWorkpiece& stock, int g, int i, int j)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    qnvListSurface& x = stock.GetSurface(0);
    const Ardeval::qnvIntervalContext context;
    Ardeval::qnvVertexData lower, upper;
    upper.normal[2] = -1.0f;
    const float from = s[0].GetCoordinate(32 * g + 1) - x.GetBaseOffset();
    const float to = s[0].GetCoordinate(32 * g + 30) - x.GetBaseOffset();
    for (int y = 32 * i + 1; y < 32 * i + 31 && y < s[1].count; ++y)
        for (int z = 32 * j + 1; z < 32 * j + 31 && z < s[2].count; ++z)
            x.GetNailForWrite(y, z)->SubtractInterval(from, to, lower, upper, context);
    stock.MarkAllNailsChanged();
}

// One more element in the material of the Y nail through (x, z): an odd
// element count, which only the heal's second method mends.
void AddSingleYElement(qnvExtFieldWorkpiece& stock, float xw, float yw, float zw)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    qnvListSurface& y = stock.GetSurface(1);
    Ardeval::qnvSurfaceElementList& nail = *y.GetNailForWrite(NailIndex(s[2], zw), NailIndex(s[0], xw));
    Ardeval::qnvSurfaceElement e;
    e.height = yw - y.GetBaseOffset();
    const auto where = std::lower_bound(nail.begin(), nail.end(), e.height,
                                        [](const Ardeval::qnvSurfaceElement& a, float h) { return a.height < h; });
    nail.insert(where, e);
    stock.MarkAllNailsChanged();
}

bool BoxPasses(const qnvExtFieldWorkpiece& stock, const qnvHealNailBox& box)
{
    Ardeval::qnvCellMap cells;
    return Ardeval::CheckCellFaceConsistency(cells, stock, box);
}

qnvHealNailBox SubVolumeBox(int g, int i, int j)
{
    return {32 * g, 32 * g + 33, 32 * i, 32 * i + 33, 32 * j, 32 * j + 33};
}

// ---------------------------------------------------------------- progress

class RecordingProgress final : public qnDravikArdevalProgressHandler
{
public:
    void SetJobType(std::int32_t type) override { Note("job " + std::to_string(type)); }
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t count) override { Note("steps " + std::to_string(count)); }
    std::uint32_t SetPos(std::uint32_t p) override
    {
        Note("pos");
        return p;
    }
    std::uint32_t Step(std::uint32_t c) override { return c; }
    void Reset() override {}

    std::vector<std::string> calls;
    std::set<std::thread::id> threads;

private:
    void Note(const std::string& call)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(call);
        threads.insert(std::this_thread::get_id());
    }
    std::mutex m_mutex;
};

std::wstring RefusalOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
        return e.GetMessage();
    }
    return L"";
}

// ---------------------------------------------------------------- tests

TEST(StockHealing, WithHealOffNothingIsCheckedReportedOrThrown)
{
    auto scene = PocketScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    DeleteXMaterial(stock, 1, 1, 1);
    AddSingleYElement(stock, 25.1f, 5.0f, 5.1f);
    const int before = CountDisagreements(stock);
    ASSERT_GT(before, 0);
    const ScopedSetting<bool> off(&Ardeval::qnvEngineDebug::m_Heal, false);
    RecordingProgress progress;
    EXPECT_NO_THROW(stock.HealStock(true, &progress));
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_EQ(before, CountDisagreements(stock));
}

TEST(StockHealing, AConsistentCutStockIsLeftAsItIs)
{
    auto scene = PocketScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    ASSERT_EQ(0, CountDisagreements(stock));
    const std::vector<std::uint8_t> before = NailBytes(stock);
    const ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_DebugHeal, true);
    Ardeval::qnvDebugDrawGroup& group = Ardeval::GetDebugDrawGroup(L"healing", 0);
    group.Clear();
    for (const bool throwOnFailure : {true, false})
    {
        std::vector<qnvHealNailBox> failing;
        EXPECT_NO_THROW(Ardeval::HealStockInBox(stock, throwOnFailure, nullptr, stock.GetFieldBox(), &failing));
        EXPECT_TRUE(failing.empty());
    }
    EXPECT_TRUE(group.GetLines().empty());
    EXPECT_EQ(before, NailBytes(stock));
    EXPECT_TRUE(stock.IsHealed());
}

TEST(StockHealing, DeletedNailMaterialIsHealedBack)
{
    auto scene = PocketScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    const std::vector<std::uint8_t> sound = NailBytes(stock);
    DeleteXMaterial(stock, 0, 0, 0);
    DeleteXMaterial(stock, 3, 2, 1);
    ASSERT_GT(CountDisagreements(stock), 0);
    std::vector<qnvHealNailBox> failing;
    EXPECT_NO_THROW(Ardeval::HealStockInBox(stock, true, nullptr, stock.GetFieldBox(), &failing));
    EXPECT_EQ(0, CountDisagreements(stock));
    EXPECT_EQ(0, Ardeval::CountNailDefects(stock)) << "the library's own count agrees";
    EXPECT_TRUE(sound == NailBytes(stock)) << "the healed nails are the cut's";
}

TEST(StockHealing, AnOddNailNeedsTheSecondMethod)
{
    // Two identical stocks: one shows that the first method alone cannot
    // mend the box, so the pass below must go through the second.
    const float x = 25.1f, y = 13.0f, z = 5.1f;
    const qnvHealNailBox box = SubVolumeBox(3, 1, 0);
    {
        auto copy = PocketScene();
        qnvExtFieldWorkpiece& stock = copy->Ext();
        AddSingleYElement(stock, x, y, z);
        ASSERT_FALSE(BoxPasses(stock, box));
        stock.HealCells(box);
        ASSERT_FALSE(BoxPasses(stock, box)) << "the first method mends an odd nail after all";
        stock.HealCellsSecondPass(box);
        ASSERT_TRUE(BoxPasses(stock, box));
    }
    auto scene = PocketScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    AddSingleYElement(stock, x, y, z);
    std::vector<qnvHealNailBox> failing;
    EXPECT_NO_THROW(Ardeval::HealStockInBox(stock, true, nullptr, stock.GetFieldBox(), &failing));
    // The odd element flips the nail's state up to its end: the boxes after
    // it along the nail fail too, the first one among them.
    ASSERT_FALSE(failing.empty());
    EXPECT_EQ(box, failing.front());
    for (const qnvHealNailBox& b : failing)
        EXPECT_TRUE(BoxPasses(stock, b));
    EXPECT_EQ(0, CountDisagreements(stock));
}

// Swaps the first two heights of the Z nail through (x, y): a nail out of
// order, which neither heal method mends.
void SwapZPair(qnvExtFieldWorkpiece& stock, float x, float y)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    Ardeval::qnvSurfaceElementList& nail = *stock.GetSurface(2).GetNailForWrite(NailIndex(s[0], x), NailIndex(s[1], y));
    std::swap(nail[0].height, nail[1].height);
    stock.MarkAllNailsChanged();
}

TEST(StockHealing, TwoUnhealableBoxesRefuseTheStockAfterTheFirstsSecondHeal)
{
    const float x0 = 5.1f, x64 = 64 * 0.25f + 1.1f, y = 5.1f;
    {
        // Neither method mends either box, so the refusal below is earned.
        auto copy = PocketScene();
        qnvExtFieldWorkpiece& stock = copy->Ext();
        SwapZPair(stock, x0, y);
        SwapZPair(stock, x64, y);
        for (const qnvHealNailBox& box : {SubVolumeBox(0, 0, 0), SubVolumeBox(2, 0, 0)})
        {
            ASSERT_FALSE(BoxPasses(stock, box));
            stock.HealCells(box);
            ASSERT_FALSE(BoxPasses(stock, box));
            stock.HealCellsSecondPass(box);
            ASSERT_FALSE(BoxPasses(stock, box));
        }
    }
    auto scene = PocketScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    SwapZPair(stock, x0, y);
    SwapZPair(stock, x64, y);
    const ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_DebugHeal, true);
    Ardeval::qnvDebugDrawGroup& group = Ardeval::GetDebugDrawGroup(L"healing", 0);
    group.Clear();
    EXPECT_EQ(kRefusal, RefusalOf([&] { stock.HealStock(true, nullptr); }));
    // Red is the second method's colour: it ran for the box at X begin 0 only.
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    int red = 0;
    float lo = 3e38f, hi = -3e38f;
    for (const Ardeval::DebugDrawLine& l : group.GetLines())
        if (l.color[0] == 1.0f && l.color[1] == 0.0f && l.color[2] == 0.0f)
        {
            ++red;
            lo = std::min({lo, l.first.x, l.second.x});
            hi = std::max({hi, l.first.x, l.second.x});
        }
    EXPECT_EQ(12, red);
    EXPECT_EQ(s[0].GetCoordinate(0), lo);
    EXPECT_EQ(s[0].GetCoordinate(32), hi);
    group.Clear();
    EXPECT_NO_THROW(stock.HealStock(false, nullptr)) << "without throwOnFailure the pass ends quietly";
}

TEST(StockHealing, ProgressIsJobTwoOverTheFirstAxisFromTheMainThreadOnly)
{
    auto scene = PocketScene();
    qnvExtFieldWorkpiece& stock = scene->Ext();
    DeleteXMaterial(stock, 2, 2, 0);
    const ThreadCountScope threads(4);
    RecordingProgress progress;
    stock.HealStock(false, &progress);
    ASSERT_GE(progress.calls.size(), 2u);
    EXPECT_EQ("job 2", progress.calls[0]);
    const int count = stock.GetRenderManager().GetRenderSubVolumes().subVolumes.GetCountX();
    EXPECT_EQ("steps " + std::to_string(count), progress.calls[1]);
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, progress.threads);
}

// The step order on one thread, as a plain walk: every sub-volume (g, i, j)
// not flagged is checked, healed with the first method and checked again;
// then the failing boxes get the second method, and those still failing
// right after theirs are the ones a throwing pass refuses.
std::vector<qnvHealNailBox> SerialReference(qnvExtFieldWorkpiece& stock,
                                            std::vector<qnvHealNailBox>* stubborn = nullptr)
{
    auto& instance = stock.GetRenderManager().GetRenderSubVolumes();
    auto& grid = instance.subVolumes;
    for (int g = 0; g < grid.GetCountX(); ++g)
        for (int i = 0; i < grid.GetCountY(); ++i)
            for (int j = 0; j < grid.GetCountZ(); ++j)
                instance.RefreshSubVolumeFlags(g, i, j);
    std::vector<qnvHealNailBox> failing;
    for (int g = 0; g < grid.GetCountX(); ++g)
        for (int i = 0; i < grid.GetCountY(); ++i)
            for (int j = 0; j < grid.GetCountZ(); ++j)
            {
                const Ardeval::qnBaseRenderSubVolume& r = grid(g, i, j);
                if (r.uniform || (r.sentinelOnly && stock.IsBoxStock()))
                    continue;
                const qnvHealNailBox box = SubVolumeBox(g, i, j);
                if (BoxPasses(stock, box))
                    continue;
                if (!stock.HealCells(box) || !BoxPasses(stock, box))
                    failing.push_back(box);
            }
    for (const qnvHealNailBox& box : failing)
    {
        stock.HealCellsSecondPass(box);
        if (stubborn != nullptr && !BoxPasses(stock, box))
            stubborn->push_back(box);
    }
    return failing;
}

using Corruption = std::function<void(qnvExtFieldWorkpiece&)>;

TEST(StockHealingDeterminism, EveryThreadCountGivesTheSerialWalksNailsAndFailures)
{
    // 20 mm stocks: three sub-volumes along each grid axis but Z.
    const std::vector<std::pair<const char*, Corruption>> corruptions = {
        {"one X sub-volume emptied", [](qnvExtFieldWorkpiece& s) { DeleteXMaterial(s, 1, 1, 0); }},
        {"two odd Y nails",
         [](qnvExtFieldWorkpiece& s)
         {
             AddSingleYElement(s, 9.1f, 3.0f, 3.1f);
             AddSingleYElement(s, 13.1f, 17.0f, 2.1f);
         }},
        {"emptied and odd side by side",
         [](qnvExtFieldWorkpiece& s)
         {
             DeleteXMaterial(s, 0, 1, 0);
             AddSingleYElement(s, 10.1f, 8.6f, 3.1f);
         }},
        // On the corner line shared by the boxes (g, i) = (0..1, 0..1).
        {"odd nail on a corner line", [](qnvExtFieldWorkpiece& s) { AddSingleYElement(s, 8.0f, 8.0f, 3.1f); }},
        {"three emptied", [](qnvExtFieldWorkpiece& s)
         {
             DeleteXMaterial(s, 0, 0, 0);
             DeleteXMaterial(s, 1, 1, 0);
             DeleteXMaterial(s, 2, 0, 0);
         }},
    };
    for (const auto& corruption : corruptions)
    {
        SCOPED_TRACE(corruption.first);
        std::vector<std::uint8_t> reference;
        std::vector<qnvHealNailBox> referenceFailing;
        {
            auto scene = PocketScene(20.0f, 10.0f);
            corruption.second(scene->Ext());
            ASSERT_GT(CountDisagreements(scene->Ext()), 0);
            referenceFailing = SerialReference(scene->Ext());
            reference = NailBytes(scene->Ext());
        }
        struct Run
        {
            const char* name;
            bool parallel;
            int threads;
        };
        for (const Run& run : {Run{"HealParallel off", false, 4}, Run{"1 thread", true, 1},
                               Run{"2 threads", true, 2}, Run{"4 threads", true, 4}, Run{"8 threads", true, 8}})
        {
            SCOPED_TRACE(run.name);
            const ScopedSetting<bool> parallel(&Ardeval::qnvEngineDebug::m_HealParallel, run.parallel);
            const ThreadCountScope threads(run.threads);
            auto scene = PocketScene(20.0f, 10.0f);
            corruption.second(scene->Ext());
            std::vector<qnvHealNailBox> failing;
            Ardeval::HealStockInBox(scene->Ext(), false, nullptr, scene->Ext().GetFieldBox(), &failing);
            EXPECT_EQ(referenceFailing, failing);
            EXPECT_TRUE(reference == NailBytes(scene->Ext())) << "the nails differ from the serial walk's";
        }
    }
}

TEST(StockHealingCallers, RepairStockThroughTheFacadeHeals)
{
    auto scene = PocketScene();
    DeleteXMaterial(scene->Ext(), 2, 1, 0);
    AddSingleYElement(scene->Ext(), 25.1f, 13.0f, 5.1f);
    ASSERT_GT(CountDisagreements(scene->Ext()), 0);
    scene->engine->RepairStock();
    EXPECT_EQ(0, CountDisagreements(scene->Ext()));
}
// A box mesh added to an empty stock with the heal after it: the mesh
// fill leaves no Z nail of the box without its top face, while the X and Y
// nails hold the box; every nail is a shared one, so the check must not
// trust the shared-nail hint of a mesh import. The open box is healed
// until the three directions agree; the closed one needs nothing.
TEST(StockHealingCallers, AddVolumeHealsTheNailsOfAnOpenStockMesh)
{
    using targetmeshtest::P3d;
    for (const bool open : {true, false})
    {
        SCOPED_TRACE(open ? "open" : "closed");
        qnvExtFieldWorkpiece stock;
        stock.SetDirectionMode(true);
        stock.Initialize(cadcam::qn3dBoundingBox<float>(Point(0, 0, 0), Point(20, 20, 20)), 0.25f, false);
        const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(
            new targetmeshtest::MeshF(targetmeshtest::MakeBox(P3d(4, 4, 4), P3d(16, 16, 16), 2, open)));
        const Ardeval::qnvInitStockMesh geometry(mesh);
        {
            qnvExtFieldWorkpiece unhealed;
            unhealed.SetDirectionMode(true);
            unhealed.Initialize(cadcam::qn3dBoundingBox<float>(Point(0, 0, 0), Point(20, 20, 20)), 0.25f, false);
            unhealed.AddVolume(geometry, 0.0f);
            EXPECT_EQ(open, CountDisagreements(unhealed) > 1000) << "the case needs healing exactly when open";
        }
        stock.SetHealAfterAddVolume(true);
        EXPECT_NO_THROW(stock.AddVolume(geometry, 0.0f));
        EXPECT_EQ(0, CountDisagreements(stock));
        const qnvListSurface& x = stock.GetSurface(0);
        EXPECT_TRUE(InsideAt(x.GetNail(x.GetCountU() / 2, x.GetCountV() / 2), 10.0f - x.GetBaseOffset()));
    }
}

// With "SafeCollisionChecking" a colliding check of a flute that does not
// cut heals the boxes its swept box reaches on the second and third axes,
// whatever their first-axis index; a corruption beside it stays.
TEST(StockHealingCallers, TheSafeCollisionCheckHealsTheSweptBoxOnly)
{
    for (const bool safe : {false, true})
    {
        SCOPED_TRACE(safe ? "safe" : "not safe");
        auto scene = PocketScene();
        const ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_SafeCollisionChecking, safe);
        qnvExtFieldWorkpiece& stock = scene->Ext();
        DeleteXMaterial(stock, 2, 1, 0);
        DeleteXMaterial(stock, 2, 4, 0);
        ASSERT_FALSE(BoxPasses(stock, SubVolumeBox(2, 1, 0)));
        ASSERT_FALSE(BoxPasses(stock, SubVolumeBox(2, 4, 0)));
        const int before = CountDisagreements(stock);

        enginetooltest::ToolPointer tool(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0)));
        scene->engine->SetTool(tool, 99);
        ArdevalUtil::qnvToolBehavior behavior;
        behavior.Flute.RemovesMaterial = false;
        behavior.Flute.IsCollisionChecked = true;
        scene->engine->SetToolbehavior(behavior, false);
        // Through the material at y 10..14, z 4 and up: the second sub-volume row.
        scene->engine->BufferedCut(FrameAt(1.0f, 12.0f, 4.0f), FrameAt(39.0f, 12.0f, 4.0f));
        std::vector<Ardeval::qnvMoveReport> reports;
        scene->engine->SimulateBufferedCuts(reports);
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(1, reports[0].collisionFlags) << "the flute collides";

        EXPECT_EQ(safe, BoxPasses(stock, SubVolumeBox(2, 1, 0)));
        EXPECT_FALSE(BoxPasses(stock, SubVolumeBox(2, 4, 0))) << "outside the swept box";
        const int after = CountDisagreements(stock);
        EXPECT_GT(after, 0);
        if (safe)
            EXPECT_LT(after, before);
        else
            EXPECT_EQ(after, before);
    }
}
// A plate thinner than a nail spacing, tilted against every grid axis and
// open on its top: the directions see it so differently that a box still
// fails the check after its second heal. Adding it with the heal after the
// fill refuses the stock mesh with the pass's text.
TEST(StockHealingCallers, AddVolumeRefusesAStockMeshTheHealCannotMend)
{
    using targetmeshtest::P3d;
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(new targetmeshtest::MeshF(
        targetmeshtest::MakeBox(P3d(4, 4, 10.01), P3d(16, 16, 10.04), 4, true,
                                targetmeshtest::Rotation(P3d(10, 10, 10), P3d(1, 2, 3), 29.0))));
    const Ardeval::qnvInitStockMesh geometry(mesh);
    const auto fresh = []
    {
        auto stock = std::make_unique<qnvExtFieldWorkpiece>();
        stock->SetDirectionMode(true);
        stock->Initialize(cadcam::qn3dBoundingBox<float>(Point(0, 0, 0), Point(20, 20, 20)), 0.25f, false);
        return stock;
    };
    {
        // Without the heal the fill ends quietly. A plain walk in the
        // pass's order then finds a box that still fails the check right
        // after its second heal, so the refusal is earned.
        auto unhealed = fresh();
        EXPECT_NO_THROW(unhealed->AddVolume(geometry, 0.0f));
        EXPECT_GT(CountDisagreements(*unhealed), 1000);
        std::vector<qnvHealNailBox> stubborn;
        EXPECT_FALSE(SerialReference(*unhealed, &stubborn).empty());
        EXPECT_FALSE(stubborn.empty());
    }
    auto stock = fresh();
    stock->SetHealAfterAddVolume(true);
    EXPECT_EQ(kRefusal, RefusalOf([&] { stock->AddVolume(geometry, 0.0f); }));
}

} // namespace stock_healing_test

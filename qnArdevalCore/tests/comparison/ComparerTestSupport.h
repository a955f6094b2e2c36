#pragma once
// Shared pieces of the comparer tests: shared targets from meshes, a
// calculator that counts its queries, a three-direction comparer with a
// worker body of the test's own, box stocks, and a fixture that puts the
// comparison settings back to their defaults.
#include "EngineToolTestSupport.h"
#include "StockLogTestSupport.h"
#include "TargetMeshTestSupport.h"

#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <mesh/qnDistCalc.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnIProgressHandlerBase.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace comparertest
{
using Targets = std::map<std::int32_t, Ardeval::qnvTargetSurface>;
using P3f = targetmeshtest::P3f;
using MeshF = targetmeshtest::MeshF;

// A shared target holding a copy of the mesh; none without one.
inline misc::qnAutoPointer<Ardeval::qnvSharedTarget> SharedTarget(const MeshF* mesh)
{
    misc::qnAutoPointer<Ardeval::qnvSharedTarget> target(new Ardeval::qnvSharedTarget);
    if (mesh != nullptr)
    {
        auto slot = target->GetResourceSlotPointer();
        delete *slot;
        *slot = new Ardeval::qnvSharedTarget::TargetPointer(new MeshF(*mesh));
    }
    return target;
}

inline Ardeval::qnvTargetSurface Target(const MeshF& mesh, float gouge = -0.01f, float excess = 0.01f)
{
    Ardeval::qnvTargetSurface target;
    target.target = SharedTarget(&mesh);
    target.gougeTolerance = gouge;
    target.excessTolerance = excess;
    return target;
}

// Counts the nearest-point queries of the calculator it wraps, and keeps
// their points in the order asked.
class CountingCalculator : public distcalc::qn3dIDistCalcMesh<float>
{
public:
    explicit CountingCalculator(misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> inner)
        : m_inner(std::move(inner))
    {
    }
    float FindNearestWithTriangle(const point_type& q, point_type& n, point_type& nn, std::uint64_t& t) override
    {
        return m_inner->FindNearestWithTriangle(q, n, nn, t);
    }
    float FindNearestWithMeshKey(const point_type& q, point_type& n, point_type& nn, std::int32_t& key) override
    {
        ++queries;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            asked.push_back(q);
        }
        return m_inner->FindNearestWithMeshKey(q, n, nn, key);
    }
    float FindNearestWithNormal(const point_type& q, point_type& n, point_type& nn) override
    {
        return m_inner->FindNearestWithNormal(q, n, nn);
    }
    float FindNearest(const point_type& q, point_type& n) override { return m_inner->FindNearest(q, n); }
    float GetDistance(const point_type& q) override { return m_inner->GetDistance(q); }
    float GetSquaredDistance(const point_type& q) override { return m_inner->GetSquaredDistance(q); }

    std::atomic<std::int64_t> queries{0};
    std::vector<point_type> asked;

private:
    std::mutex m_lock;
    misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> m_inner;
};

// Moves 0, 1, 2 along x from x = m, cut with tools of the unique ids given.
inline void AppendMoves(Ardeval::qnvSimulationList& list, const std::int32_t (&operations)[3])
{
    using namespace Ardeval;
    for (int m = 0; m < 3; ++m)
    {
        list.tools.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::EndMill(), operations[m], 1)));
        qnvAdditionalMoveParameters parameters;
        parameters.toolIdx = m;
        list.moveList.AppendMove(
            qnvGeneralLinearToolTrace(MATH::Frame<float>(P3f(float(m), 0, 0), MATH::Quaternion<float>()),
                                      MATH::Frame<float>(P3f(float(m) + 1.0f, 0, 0), MATH::Quaternion<float>())),
            parameters);
    }
}

// Keeps the step counts and counts the positions it is told; aborts from
// the given position count on.
class RecordingProgress : public qnIProgressHandlerBase
{
public:
    explicit RecordingProgress(int abortAfter = -1) : m_abortAfter(abortAfter) {}
    bool IsAborted() override { return m_abortAfter >= 0 && positions >= m_abortAfter; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t count) override { stepCounts.push_back(count); }
    std::uint32_t SetPos(std::uint32_t position) override
    {
        ++positions;
        return position;
    }
    std::uint32_t Step(std::uint32_t count) override { return count; }
    void Reset() override {}

    std::vector<std::uint32_t> stepCounts;
    int positions = 0;

private:
    int m_abortAfter;
};

// The comparer with a way to classify again without measuring, and with
// its real preparation followed by a counting calculator when asked.
class TestComparer : public Ardeval::qnvDistToolComparer
{
public:
    explicit TestComparer(const Targets* targets, CountingCalculator** counting = nullptr)
        : Ardeval::qnvDistToolComparer(targets, Preparation(counting))
    {
    }
    TestComparer(const Targets* targets, WorkerBody body) : Ardeval::qnvDistToolComparer(targets, std::move(body)) {}
    void ForceOutdated() { m_outdated = true; }
    using Ardeval::qnvDistToolComparer::PrepareTargets;
    using Ardeval::qnvDistToolComparer::SetTester;
    using Ardeval::qnvWorkpieceComparer::SetDistCalcMesh;

private:
    static WorkerBody Preparation(CountingCalculator** counting)
    {
        return [counting](Ardeval::qnvWorkpieceComparer& self, const Targets* targets)
        {
            PrepareTargets(self, targets);
            if (counting == nullptr)
                return;
            auto* wrapper = new CountingCalculator(self.GetDistCalcMesh());
            *counting = wrapper;
            static_cast<TestComparer&>(self).SetDistCalcMesh(
                misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>>(wrapper));
        };
    }
};

// A box stock of the three directions (all) or of Z nails alone.
inline std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> BoxStock(bool all, const P3f& lo, const P3f& hi,
                                                              float precision)
{
    auto stock = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(all);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(lo, hi), 0.0f, Ardeval::qnvWorkpiece::Box(), precision,
                                  Ardeval::qnvWorkpiece::Box());
    return stock;
}

// Every element of the active surfaces, Z first, then X, then Y.
template <typename F> void ForEachElement(Ardeval::qnvExtFieldWorkpiece& stock, F&& f)
{
    const int order[3] = {2, 0, 1};
    for (const int d : order)
    {
        if (d != 2 && !stock.IsAllDirections())
            continue;
        Ardeval::qnvListSurface& s = stock.GetSurface(d);
        for (int r = 0; r < s.GetCountV(); ++r)
            for (int c = 0; c < s.GetCountU(); ++c)
            {
                const Ardeval::qnvSurfaceElementList* nail = s.GetNail(c, r);
                if (nail == nullptr)
                    continue;
                for (std::size_t k = 0; k < nail->size(); ++k)
                    f(d, c, r, k, (*nail)[k]);
            }
    }
}

inline std::vector<std::int32_t> Words(Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::vector<std::int32_t> words;
    ForEachElement(stock, [&](int, int, int, std::size_t, const Ardeval::qnvSurfaceElement& e)
                   { words.push_back(e.vertexData.deviation); });
    return words;
}

// The log fixture; the comparison settings the tests change go back to
// their defaults at the end.
class ComparerTest : public stocktest::StockLogTest
{
protected:
    void TearDown() override
    {
        Ardeval::qnvEngineDebug* s = Settings();
        s->m_UseGECalculationMode.value = 5;
        s->m_GEUntouchedAreasAllwaysExcess.value = false;
        s->m_ClusterOnlyEqualOperationsInGougeList.value = true;
        stocktest::StockLogTest::TearDown();
    }
    static void SetMode(std::int32_t mode) { Settings()->m_UseGECalculationMode.value = mode; }
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : LogLines())
            if (l == line)
                return true;
        return false;
    }
};
} // namespace comparertest

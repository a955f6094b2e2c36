#pragma once
// What every comparer of the stock with target meshes shares: the target and
// report records, the distance calculator over all target meshes, the state
// flags, and the worker thread that prepares the targets away from the
// caller. The concrete comparer starts its worker at the end of its
// constructor; every reader of the prepared targets joins it first.
#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>

#include <cadcam/qnTPoint.h>

#include <mesh/qnDistCalc.h>
#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ArdevalUtil
{
// One reported gouge or excess region.
struct GougeReport
{
    float deviation = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t moveIndex = -1;
    misc::qnstring description;
    std::int32_t operationId = -1;
    std::int32_t targetId = -1;
};
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvWorkpiece;
class qnvSimulationList;
struct qnvVertexData;

// One target part; the key of its map entry is the target id (0..63).
struct qnvTargetSurface
{
    misc::qnAutoPointer<qnvSharedTarget> target;
    float gougeTolerance = 0.0f;
    float excessTolerance = 0.0f;
    // 8 bits per channel, red in the lowest byte, then green, blue, alpha.
    std::uint32_t color = 0;
};

class qnvComparerWorker;

class qnvWorkpieceComparer
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using MeshMap = std::map<std::int32_t, const cadcam::qnTMesh<float>*>;
    using Calculator = distcalc::qn3dIDistCalcMesh<float>;
    // What the worker does with the comparer and the targets it was built for.
    using WorkerBody = std::function<void(qnvWorkpieceComparer&, const std::map<std::int32_t, qnvTargetSurface>*)>;

    // The no-deviation words of a nail: not computed yet, and no material.
    static constexpr std::int32_t kNotComputed = -1;
    static constexpr std::int32_t kNoMaterial = 2147483647;

    // Deviations are recomputed from the next pass on: sets outdated, clears stockPrepared.
    virtual void Update();
    // Joins the worker first.
    virtual ~qnvWorkpieceComparer();
    qnvWorkpieceComparer(const qnvWorkpieceComparer&) = delete;
    qnvWorkpieceComparer& operator=(const qnvWorkpieceComparer&) = delete;

    // The calculator over all target meshes (max(100, T / 2048) handles,
    // depth 16); an empty map is only logged and changes nothing.
    void CreateDistCalcMesh(MeshMap meshes);
    // The targets' meshes, read through resource pointers taken on the
    // calling thread; kept holds them alive. A target or a slot without a
    // mesh throws the null-pointer exception.
    static MeshMap ReadTargetMeshes(const std::map<std::int32_t, qnvTargetSurface>& targets,
                                    std::vector<qnvSharedTarget::TargetPointer>& kept);
    // Once per comparison: the stock's pending cuts, then every nail's word
    // to not computed.
    void PrepareWorkpiece(qnvWorkpiece& stock);
    // The distance to the nearest target point, its normal and target id;
    // 0 without a calculator, writing nothing.
    float QueryDistance(const Point& p, Point& nearest, Point& normal, std::int32_t& targetId) const;
    // The unique id of the tool of the move that last cut the nail; -1
    // without a nail, for the initial surface and for a move beyond the list.
    static std::int32_t GetOperationId(const qnvVertexData* nail, const qnvSimulationList& list);

    // Waits for the worker; the first join after the worker failed throws
    // its error as misc::qnException, later joins return at once.
    void JoinWorker();
    // The configured OpenMP thread count ("ThreadCount" of the parameter store).
    static std::int32_t ConfiguredThreadCount();

    bool IsOutdated() const { return m_outdated; }
    bool IsStockPrepared() const { return m_stockPrepared; }
    const misc::qnAutoPointer<Calculator>& GetDistCalcMesh() const { return m_distCalcMesh; }
    const std::map<std::int32_t, qnvTargetSurface>* GetTargets() const { return m_targets; }

protected:
    explicit qnvWorkpieceComparer(const std::map<std::int32_t, qnvTargetSurface>* targets);
    // Starts the worker on body and returns once it runs. The map must stay
    // alive and unchanged until the worker was joined.
    void StartWorker(WorkerBody body);
    // Replaces the calculator (a recording one in tests).
    void SetDistCalcMesh(misc::qnAutoPointer<Calculator> calculator) { m_distCalcMesh = std::move(calculator); }

    // Also set by the worker when its calculator is ready, while the
    // engine's thread may mark a cut.
    std::atomic<bool> m_outdated{true};
    bool m_stockPrepared = false;

private:
    misc::qnAutoPointer<Calculator> m_distCalcMesh;
    const std::map<std::int32_t, qnvTargetSurface>* m_targets;
    std::unique_ptr<qnvComparerWorker> m_worker;
};
} // namespace Ardeval

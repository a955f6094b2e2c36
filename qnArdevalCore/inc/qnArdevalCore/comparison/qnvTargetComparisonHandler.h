#pragma once
// The engine's owner of everything about target parts: the target map with
// tolerances and colours, the current comparer, the deviation offset and the
// two result lists with their sizes, sort modes and caches. The pending
// targets keep what a caller gave until a stock exists.
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>

#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <map>
#include <vector>

class qnIProgressHandlerBase;
class qnDravikArdevalProgressHandler;

namespace Ardeval
{
class qnvEngineInterface;
class qnvSimulationList;
class qnvWorkpiece;

// One target of the engine's SetTargets list.
struct qnvTargetDescription
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    float gougeTolerance = -0.1f;
    float excessTolerance = 0.1f;
    float color[4] = {1.0f, 0.5f, 0.5f, 1.0f};
};

// The regions of the comparer that fits the stock; a comparer of another
// kind leaves the list as it is. Standard exceptions come as misc::qnException.
void CallGetGougeReport(qnvWorkpieceComparer& comparer, qnvWorkpiece& stock, const qnvSimulationList& list,
                        float deviationOffset, std::vector<ArdevalUtil::GougeReport>& report,
                        qnIProgressHandlerBase* handler, bool isGouge);

class qnvTargetComparisonHandler
{
public:
    using Targets = std::map<std::int32_t, qnvTargetSurface>;
    using ReportList = std::vector<ArdevalUtil::GougeReport>;
    using Point3 = qnvWorkpieceComparer::Point;

    qnvTargetComparisonHandler();
    // The comparer goes first: its worker reads the map until joined.
    virtual ~qnvTargetComparisonHandler();
    qnvTargetComparisonHandler(const qnvTargetComparisonHandler&) = delete;
    qnvTargetComparisonHandler& operator=(const qnvTargetComparisonHandler&) = delete;

    // A target without a handle raises the null-pointer error, one without a
    // mesh throws "Ardeval::qnvTargetComparisonHandler::InitPartComparer:
    // Cannot set null target!"; both before anything changed.
    void InitPartComparer(const Targets& targets, qnvWorkpiece& stock, bool tryToCloseBorders);
    void RebuildComparer(qnvWorkpiece& stock);
    bool NeedsNewComparer(const qnvWorkpiece& stock) const;
    // The result lists stay as they are only with targets to hold them:
    // they are emptied too.
    void ClearTargets();

    float GetGougeTolerance(std::int32_t id) const;
    float GetExcessTolerance(std::int32_t id) const;
    void SetGougeTolerance(float value, std::int32_t id);
    void SetExcessTolerance(float value, std::int32_t id);
    float GetDeviationOffset() const { return m_deviationOffset; }
    void SetDeviationOffset(float value);
    void SetTargetColor(std::uint32_t color, std::int32_t id);
    misc::qnAutoPointer<qnvWorkpieceComparer> GetComparer() const { return m_comparer; }
    // Replaces the comparer as it is (a test's comparer over GetTargets()).
    void SetComparer(const misc::qnAutoPointer<qnvWorkpieceComparer>& comparer) { m_comparer = comparer; }

    bool NeedsUpdate() const;
    void PrepareWorkpiece(qnvWorkpiece& stock);
    // A cancel empties both lists and passes qnAbortedOperationException on.
    void CalculateDeviations(qnvWorkpiece& stock, const qnvSimulationList& list,
                             qnDravikArdevalProgressHandler* handler);
    // 0 without a comparer.
    float GetPointDeviation(qnvWorkpiece& stock, const qnvSimulationList& list, const Point3& point,
                            const Point3& normal, std::int32_t moveIndex, Point3& closest, Point3& closestNormal,
                            std::int32_t& targetId);
    float GetPointDeviation(qnvWorkpiece& stock, const qnvSimulationList& list, const Point3& point,
                            const Point3& normal, std::int32_t moveIndex, std::int32_t& targetId);

    // The cached list, or a new one when the state or the request changed.
    const ReportList& GetGougeList(qnvWorkpiece& stock, const qnvSimulationList& list,
                                   qnDravikArdevalProgressHandler* handler);
    const ReportList& GetExcessList(qnvWorkpiece& stock, const qnvSimulationList& list,
                                    qnDravikArdevalProgressHandler* handler);

    // Every cut stales the comparison.
    virtual void Reset();
    virtual void ClearLists();

    const Targets& GetTargets() const { return m_targets; }
    Targets& GetTargets() { return m_targets; }
    bool GetTryToCloseBorders() const { return m_tryToCloseBorders; }
    float GetDefaultGougeTolerance() const { return m_defaultGougeTolerance; }
    float GetDefaultExcessTolerance() const { return m_defaultExcessTolerance; }
    bool IsGougeListValid() const { return m_gouge.valid; }
    bool IsExcessListValid() const { return m_excess.valid; }

    // Written by the engine before each list request.
    std::int32_t maxGougeReportSize;
    std::int32_t maxExcessReportSize;
    std::int32_t gougeReportMode = 0;
    std::int32_t excessReportMode = 0;

private:
    struct ListState
    {
        ReportList list;
        bool valid = false;
        std::int32_t lastMax = 0;
        std::int32_t lastMode = 0;
        std::int32_t found = 0;
    };

    // GetGougeList or GetExcessList with its log lines and timer.
    void RunReportList(ListState& state, std::int32_t max, std::int32_t mode, qnvWorkpiece& stock,
                       const qnvSimulationList& list, qnDravikArdevalProgressHandler* handler, bool isGouge);
    void BuildReportList(ListState& state, std::int32_t max, std::int32_t mode, qnvWorkpiece& stock,
                         const qnvSimulationList& list, qnDravikArdevalProgressHandler* handler, bool isGouge);
    void FinishReportList(ListState& state, std::int32_t max, std::int32_t mode, const qnvSimulationList& list,
                          bool fresh) const;

    ListState m_gouge;
    ListState m_excess;
    float m_defaultGougeTolerance = -0.1f;
    float m_defaultExcessTolerance = 0.1f;
    float m_deviationOffset = 0.0f;
    misc::qnAutoPointer<qnvWorkpieceComparer> m_comparer;
    Targets m_targets;
    bool m_tryToCloseBorders = false;
};

// The targets a caller gave, kept until the engine has a stock.
class qnvPendingTargets
{
public:
    // Targets carry ids of six bits.
    static constexpr std::size_t kMaxTargets = 64;

    explicit qnvPendingTargets(qnvEngineInterface& engine) : m_engine(engine) {}
    void SetTargets(const std::vector<qnvTargetDescription>& targets, bool tryToCloseBorders);
    // With a stock: the descriptions with a mesh become the handler's
    // targets 0, 1, 2 ...; more than 64 of them throw before anything changed.
    void Apply();
    void Clear() { m_targets.clear(); }
    bool HasPending() const { return !m_targets.empty(); }

    // Each channel times 255 rounded, clamped to 0..255, red in the lowest byte.
    static std::uint32_t PackColor(const float rgba[4]);
    // Refuses more than 64 descriptions with a mesh: misc::qnException (code 0).
    static void CheckTargetCount(const std::vector<qnvTargetDescription>& targets, const char* operation);

private:
    qnvEngineInterface& m_engine;
    std::vector<qnvTargetDescription> m_targets;
    bool m_tryToCloseBorders = false;
};
} // namespace Ardeval

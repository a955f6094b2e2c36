#pragma once
// The verification engine: one object holding the stock, the tools, the
// moves and what derives from them for its lifetime. It offers the public
// interface (every operation inside the call frame) and the internal one.
#include <qnArdevalCore/diagnostics/qnvEngineParamsHandler.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>

#include <misc/qnTxtOutputStream.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace cadcam
{
class qnTool;
}

namespace Ardeval
{
class qnArdevalGlobalData;
class qnvBinRecorder;
class StockRefine;
class qnvEngineCallFrame;

class qnvEngine final : public qnvEngineInterface, public qnDravikArdeval
{
public:
    qnvEngine();
    ~qnvEngine() override;
    qnvEngine(const qnvEngine&) = delete;
    qnvEngine& operator=(const qnvEngine&) = delete;

    std::int32_t GetEngineNumber() const { return m_number; }

    // Public operations.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> GetMesh(const misc::qnstring& fileName,
                                                        float tolerance) override;
    void SetMeshQuality(std::int32_t quality) override;
    std::int32_t GetMeshQuality() override { return m_meshQuality; }
    void SetMeshExportQuality(std::int32_t quality) override;
    std::int32_t GetMeshExportQuality() override { return m_meshExportQuality; }
    bool HasStock() override;
    void Reset() override;
    void ResetToInitialStock() override;
    void SetTool(const void* tool, std::int32_t number) override;
    void SetCurrentCutTool(std::uint64_t index) override;
    std::uint64_t GetCurrentCutTool() override;
    void SetToolbehavior(const ArdevalUtil::qnvToolBehavior& behavior) override;
    void GetToolbehavior(ArdevalUtil::qnvToolBehavior& behavior) override;
    void ForceRedraw() override;
    void RegisterListener(qnDravikArdevalListener* listener) override;
    void UnregisterListener(qnDravikArdevalListener* listener) override;
    void ClearTargets() override;
    void SetDrawMode(std::int32_t mode) override;
    std::int32_t GetDrawMode() override;
    void RegisterObserver(qnDravikArdevalObserver* observer) override;
    void UnregisterObserver(qnDravikArdevalObserver* observer) override;
    std::int32_t GetSelectionMode() override;
    void StartRecord() override;
    void StopRecord() override;
    bool IsRecording() override;
    misc::qnTxtOutputStreamPtr GetTextLog() override { return m_log; }
    void SetProgressHandler(qnDravikArdevalProgressHandler* handler) override;

    // Internal operations.
    qnDravikArdeval* GetPublicInterface() override { return this; }
    const misc::qnAutoPointer<qnvWorkpiece>& GetStockHolder() const override { return m_apWorkpiece; }
    misc::qnAutoPointer<qnvWorkpiece>& GetStockHolder() override { return m_apWorkpiece; }
    bool IsRecording() const override { return m_recorder != nullptr; }
    qnvBinRecorder* GetRecorder() override;
    void ReservedOperation33() override {}
    bool HasWorkpiece() const override { return m_apWorkpiece.Get() != nullptr; }
    qnvWorkpiece* GetWorkpiece() override;
    qnvChangeTracker* GetChunkChangeTracker() override { return &m_trackers[0]; }
    void ReservedOperation45() override {}
    bool HasWorkpieceBackup() const override { return m_backup.Get() != nullptr; }
    const float* SetConstrainBox(bool on, const float minCorner[3], const float maxCorner[3]) override;
    std::uint64_t* GetStockChangeCounter() override { return &m_stockChangeCounter; }
    float GetCuttingTolerance() override;
    StockRefine* GetStockRefine() override { return m_refine.get(); }
    std::int32_t GetConstant66() const override { return 2; }
    std::int32_t GetConstant67() const override { return 2; }

    // Engine routines used by the frame, the call player and the tests.
    qnArdevalGlobalData& GetGlobalData() { return *m_globalData; }
    // Throws "Logger is null in qnvEngine" when the log pointer is empty.
    misc::qnTxtOutputStreamPtr& GetLog();
    void SetTextLog(const misc::qnTxtOutputStreamPtr& log) { m_log = log; }
    const std::shared_ptr<qnvBinRecorder>& GetRecorderHolder() const { return m_recorder; }
    bool IsFloatingPointGuardOn() const { return m_floatingPointExceptions; }
    qnIProgressHandlerBase* GetProgressHandler() const { return m_progressHandler; }
    // The abort check: throws code 6000 when the progress handler reports an
    // abort and the setting AbortOperationThrowsException is on.
    void CheckAbort();
    // Replaces the refinement object (a refinement with a worker, or a
    // test's lock double).
    void ReplaceStockRefine(std::unique_ptr<StockRefine> refine);
    void ResetEngineState();
    void ApplyRecordingSettings();
    const float* GetConstrainArea() const { return m_constrainArea; }
    // Writes the tool's kind and, with ToolLog, its definition to the debug
    // log; a tool that cannot be described gives a "Tool not logable: " line.
    static void LogTool(misc::qnAutoPointer<cadcam::qnTool> tool, std::int32_t number);

private:
    class ParamsHandler final : public qnvEngineParamsHandler
    {
    public:
        explicit ParamsHandler(qnvEngine& engine) : m_engine(engine) {}
        void ParamsChanged() override;

    private:
        qnvEngine& m_engine;
    };

    void ApplyFloatingPointSetting();
    void NotifyDestroyed();

    std::int32_t m_number = -1;
    std::uint64_t m_stockChangeCounter = 1;
    qnvChangeTracker m_trackers[3];
    misc::qnAutoPointer<qnvWorkpiece> m_apWorkpiece;
    misc::qnAutoPointer<qnvWorkpiece> m_backup;
    float m_constrainArea[6];
    float m_additiveWorkspace[6];

    // Stand-ins of the visual parameters: the values the built operations
    // store and read.
    bool m_ownFloatingPointSwitch = false;
    bool m_floatingPointExceptions = false;
    std::int32_t m_drawMode = 15;
    std::int32_t m_drawModeRequest = 0;
    std::int32_t m_meshQuality = 1;
    std::int32_t m_meshExportQuality = 1;
    std::int32_t m_selectionMode = 1;
    bool m_cutHistoryDisabled = false;
    float m_cuttingTolerance;
    std::map<std::int32_t, std::uint32_t> m_targetDisplayLists;

    std::unique_ptr<StockRefine> m_refine;
    std::shared_ptr<qnvBinRecorder> m_recorder;
    misc::qnstring m_appliedLogFolder;
    misc::qnTxtOutputStreamPtr m_log;
    ParamsHandler m_paramsHandler;
    bool m_settingsRegistered = false;
    qnDravikArdevalProgressHandler* m_progressHandler = nullptr;
    std::set<qnDravikArdevalObserver*> m_observers;
    std::set<qnDravikArdevalListener*> m_listeners;
    std::unique_ptr<qnArdevalGlobalData> m_globalData;
};
} // namespace Ardeval

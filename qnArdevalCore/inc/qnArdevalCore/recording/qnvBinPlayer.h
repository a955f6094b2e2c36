#pragma once
// Replays a call log against an engine, one record per Deserialize, through
// the engine's public interface. Opening loads the log's snapshot (logs of
// version 677 on; with VlbDisableLoad it is read into a scratch engine and
// dropped). The log ends where its content ends at an opcode boundary: then
// Deserialize returns the empty text; one to three bytes of an opcode, or a
// read error there, throw "Truncated VLB log: incomplete opcode at content
// position " and the position. Anything but misc::qnException that reading a
// record raises comes out as misc::qnException "Corrupt VLB log: ".
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace misc
{
class qnBIBasicTypes;
class qnBinInputStream;
} // namespace misc

namespace ArdevalUtil
{
class qnvBinInputStream;
class qnMove;
} // namespace ArdevalUtil

class qnDravikArdevalColorScheme;

namespace Ardeval
{
class qnvEngine;
struct StockRefinedBox;

class qnvBinPlayer
{
public:
    using Frame = MATH::Frame<float>;
    using Point3f = cadcam::qnTPoint3d<float>;

    qnvBinPlayer(const misc::qnstring& fileName, qnvEngine& engine);
    ~qnvBinPlayer();
    qnvBinPlayer(const qnvBinPlayer&) = delete;
    qnvBinPlayer& operator=(const qnvBinPlayer&) = delete;

    // The trace of the replayed record with its step number; empty at the end.
    misc::qnstring Deserialize();

    std::int32_t GetVersion() const;
    std::int32_t GetStepCount() const { return m_stepCount; }
    misc::qnstring GetReplaceToolFileName() const;

    // Trace texts.
    static misc::qnstring GetPointText(const Point3f& point);
    static misc::qnstring GetToolPositionText(const Frame& position);
    static misc::qnstring GetMoveText(const Frame& from, const Frame& to);
    static misc::qnstring GetArcMoveText(const Frame& from, const Frame& to, const double center[3],
                                         const double normal[3]);
    static misc::qnstring GetMoveDebugText(const ArdevalUtil::qnMove& move);

    // The accepted opcodes (the format's 196 and the secondary plane's 273),
    // and the handler name of one.
    static bool IsAcceptedOpcode(std::uint32_t code);
    static const char* GetHandlerName(std::uint32_t code);

private:
    void BindStreams();
    // False at the end of the content.
    bool ReadOpcode(std::uint32_t& code);
    void Dispatch(std::uint32_t code);

    Frame ReadPosition();
    Point3f ReadPoint(double (&value)[3]);
    // Three raw float32.
    static Point3f ReadFloatPoint(misc::qnBIBasicTypes& in);

    void Cut_Deserialize(bool buffered);
    void OldCut_Deserialize();
    void WireCut_Deserialize();
    void CircularCut_Deserialize(bool buffered);
    void CircularSweepCut_Deserialize(bool buffered);
    void ThreadCut_Deserialize(bool buffered);
    void GrindingThreadCut_Deserialize(bool buffered);
    void LogSystemInformationString_Deserialize();

    // Simulation control; true when the record was one of them.
    bool DispatchSimulationControl(std::uint32_t code);
    void SimulateBufferedCuts_Deserialize();
    void SimulateMotion_Deserialize();
    void SetNailCallback_Deserialize();
    // Stock set-up.
    bool DispatchStockSetUp(std::uint32_t code);
    void SetMesh_Deserialize();
    void SetStockRevolved_Deserialize();
    void SetStock_Deserialize();
    void AddNewGeo_Deserialize();
    void GetMesh_Deserialize();
    // Tools and targets.
    bool DispatchToolsAndTargets(std::uint32_t code);
    void SetTool_Deserialize();
    void SetTools_Deserialize();
    void SetToolbehavior_Deserialize();
    void SetTargets_Deserialize();
    // Saving and loading.
    bool DispatchSavingAndLoading(std::uint32_t code);
    void SimulatedMoveList_Deserialize(bool save);

    // Chunks, split-off and merge.
    bool DispatchChunks(std::uint32_t code);
    void ReadPositionsArchive(std::vector<Point3f>& positions, float& value);
    void DeleteChunksTouching_Deserialize(bool touching);
    void ChunkMovability_Deserialize();
    // Collision checking.
    bool DispatchCollision(std::uint32_t code);
    // A size, then as many float32 (not an archive).
    std::vector<float> ReadFloatList();
    void AddCollisionMesh_Deserialize(bool withRange);
    void FindToolCollisionTime_Deserialize();
    // Analysis settings and queries.
    bool DispatchQueries(std::uint32_t code);
    void SetExperimentalSettings_Deserialize();
    void GetEngagmentAngles_Deserialize();
    void GetIntersectionPlanesStock_Deserialize();
    void GetRemainingStockHeight_Deserialize();
    bool DispatchColorSchemes(std::uint32_t code);
    bool DispatchDisplay(std::uint32_t code);
    // Drawing, zoom to a box, section planes, selection, the stock box,
    // render options, tool visibility and the constrain area.
    bool DispatchView(std::uint32_t code);
    void SelectSurfaceInfo3d_Deserialize();
    void SetRenderOptions_Deserialize();
    qnDravikArdevalColorScheme& ColorSchemeOf(std::int32_t id);
    // Refinement.
    bool DispatchRefinement(std::uint32_t code);
    // The retired quality-drawing records, mapped onto the refinement or read and ignored.
    bool DispatchRetiredDrawing(std::uint32_t code);
    // One archive: the boxes, then the value when asked for.
    std::vector<StockRefinedBox> ReadBoxes(std::int32_t* value);

    std::vector<std::int32_t> m_collidingMeshIds;
    std::unique_ptr<ArdevalUtil::qnvBinInputStream> m_input;
    qnvEngine& m_engine;
    misc::qnstring m_trace;
    misc::qnBinInputStream* m_raw = nullptr;
    misc::qnBIBasicTypes* m_basic = nullptr;
    std::int32_t m_stepCount = 0;
};
} // namespace Ardeval

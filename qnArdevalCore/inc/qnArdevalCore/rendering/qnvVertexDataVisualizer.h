#pragma once
// Turns the data a stock vertex carries (deviation word, move stamp, chunk
// id, collided flag) into one RGBA colour by the active colouring mode. It
// owns one colour scheme per value kind, the default and collision colours,
// a few edge-display settings, the tool and target maps it is refreshed with
// before each render, and the distance proxy through which a vertex's
// deviation is computed on demand.
//
// The colouring operations only read the visualiser (several threads at
// once); refreshing, setters and proxy installation run on the engine's
// thread under the engine lock, never during a render.
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The public workpiece draw modes.
namespace WorkpieceDrawModes
{
enum WorkpieceDrawMode : std::int32_t
{
    WDM_SOLID = 0,
    WDM_DEVIATION = 1,
    WDM_TOOL = 2,
    WDM_OPERATION = 3,
    WDM_TOOL_PATH_SEGMENT_LENGTH = 4,
    WDM_HEIGHT_CHANGE = 5,
    WDM_ORIENTATION_CHANGE = 6,
    WDM_CHUNKS = 7,
    WDM_TEXTURE = 8,
    WDM_WDM_TEXTURE_PLUS_COLLISIONS = 9,
    WDM_TARGET_COLOR = 10,
    WDM_TOLERANCE = 11,
    WDM_CUT_MARKER = 12,
    WDM_DEVIATION_OFFSETED = 13,
    WDM_MOVE_FLAGS = 14,
};
} // namespace WorkpieceDrawModes

namespace ArdevalUtil
{
struct qnvTriangleVertex;
}

namespace Ardeval
{
class qnvSimulationList;
class qnvToolList;
class qnvToolMove;
class qnvMoveListView;
class qnvWorkpiece;
class qnvWorkpieceComparer;

// What the persistence of the visual parameters reads and writes; slot order fixed.
class qnvVertexDataVisualizerSerializationInterface
{
public:
    virtual std::int32_t& GetDrawModeRef() = 0;
    virtual std::int32_t GetDrawMode() const = 0;
    virtual qnDravikArdevalColorScheme* GetToolColorScheme() = 0;
    virtual const qnDravikArdevalColorScheme* GetToolColorScheme() const = 0;
    virtual qnDravikArdevalColorScheme* GetOperationColorScheme() = 0;
    virtual const qnDravikArdevalColorScheme* GetOperationColorScheme() const = 0;
    virtual qnDravikArdevalColorScheme* GetDeviationColorScheme() = 0;
    virtual const qnDravikArdevalColorScheme* GetDeviationColorScheme() const = 0;
    virtual qnDravikArdevalColorScheme* GetToolPathColorScheme() = 0;
    virtual const qnDravikArdevalColorScheme* GetToolPathColorScheme() const = 0;
    virtual qnDravikArdevalColorScheme* GetHeightChangeColorScheme() = 0;
    virtual const qnDravikArdevalColorScheme* GetHeightChangeColorScheme() const = 0;
    virtual qnDravikArdevalColorScheme* GetOrientationChangeColorScheme() = 0;
    virtual const qnDravikArdevalColorScheme* GetOrientationChangeColorScheme() const = 0;
    virtual qnDravikArdevalColorScheme* GetChunksColorScheme() = 0;
    virtual const qnDravikArdevalColorScheme* GetChunksColorScheme() const = 0;
    virtual qnvColorData& GetDefaultColor() = 0;
    virtual const qnvColorData& GetDefaultColor() const = 0;
    virtual bool& GetRenderSwitchRef() = 0;
    virtual bool GetRenderSwitch() const = 0;
    virtual float& GetEdgesThresholdRef() = 0;
    virtual float GetEdgesThreshold() const = 0;
    virtual qnvColorData& GetSharpEdgeColor() = 0;
    virtual const qnvColorData& GetSharpEdgeColor() const = 0;
    virtual bool& GetShowColorEdgesRef() = 0;
    virtual bool GetShowColorEdges() const = 0;
    virtual std::int32_t& GetMeshQualityRef() = 0;
    virtual std::int32_t GetMeshQuality() const = 0;

protected:
    ~qnvVertexDataVisualizerSerializationInterface() = default;
};

class qnvVertexDataVisualizer : public qnvVertexDataVisualizerSerializationInterface
{
public:
    // Colouring modes (set from the public draw mode, ColoringModeOfDrawMode).
    enum ColoringMode : std::int32_t
    {
        kSolid = -1,
        kTool = 1,
        kDeviation = 2,
        kToolPathLength = 3,
        kOrientationChange = 4,
        kHeightChange = 7,
        kOperation = 9,
        kChunks = 10,
        kTexture = 11,
        kTextureCollisions = 12,
        kTargetColor = 13,
        kTolerance = 14,
        kCutMarker = 15,
        kDeviationOffset = 16,
        kMoveFlags = 17,
        kRawOperation = 9999,
    };
    // Kept for the renderers that test for chunk colouring.
    static constexpr std::int32_t kChunkColoring = kChunks;
    static constexpr float kDefaultEdgesThreshold = 0.8f;
    static constexpr qnvColorData kHighlightColor{128, 128, 0, 255};

    struct TargetEntry
    {
        float gougeThreshold = 0.0f;
        float excessThreshold = 0.0f;
        qnvColorData color;
    };
    struct ChunkLookup
    {
        const std::vector<std::int32_t>* localToGlobal = nullptr;
        const std::vector<std::int32_t>* marks = nullptr;
        std::int32_t defaultGlobalId = -1;
    };

    qnvVertexDataVisualizer();
    qnvVertexDataVisualizer(const qnvVertexDataVisualizer&) = default;
    qnvVertexDataVisualizer& operator=(const qnvVertexDataVisualizer&) = default;
    virtual ~qnvVertexDataVisualizer() = default;

    static std::int32_t ColoringModeOfDrawMode(std::int32_t drawMode);

    // Serialisation interface.
    std::int32_t& GetDrawModeRef() override { return m_coloringMode; }
    std::int32_t GetDrawMode() const override { return m_coloringMode; }
    qnDravikArdevalColorScheme* GetToolColorScheme() override { return &m_toolScheme; }
    const qnDravikArdevalColorScheme* GetToolColorScheme() const override { return &m_toolScheme; }
    qnDravikArdevalColorScheme* GetOperationColorScheme() override { return &m_operationScheme; }
    const qnDravikArdevalColorScheme* GetOperationColorScheme() const override { return &m_operationScheme; }
    qnDravikArdevalColorScheme* GetDeviationColorScheme() override { return &m_deviationScheme; }
    const qnDravikArdevalColorScheme* GetDeviationColorScheme() const override { return &m_deviationScheme; }
    qnDravikArdevalColorScheme* GetToolPathColorScheme() override { return &m_toolPathScheme; }
    const qnDravikArdevalColorScheme* GetToolPathColorScheme() const override { return &m_toolPathScheme; }
    qnDravikArdevalColorScheme* GetHeightChangeColorScheme() override { return &m_heightChangeScheme; }
    const qnDravikArdevalColorScheme* GetHeightChangeColorScheme() const override { return &m_heightChangeScheme; }
    qnDravikArdevalColorScheme* GetOrientationChangeColorScheme() override { return &m_orientationChangeScheme; }
    const qnDravikArdevalColorScheme* GetOrientationChangeColorScheme() const override
    {
        return &m_orientationChangeScheme;
    }
    qnDravikArdevalColorScheme* GetChunksColorScheme() override { return &m_chunksScheme; }
    const qnDravikArdevalColorScheme* GetChunksColorScheme() const override { return &m_chunksScheme; }
    qnvColorData& GetDefaultColor() override { return m_defaultColor; }
    const qnvColorData& GetDefaultColor() const override { return m_defaultColor; }
    bool& GetRenderSwitchRef() override { return m_renderSwitch; }
    bool GetRenderSwitch() const override { return m_renderSwitch; }
    float& GetEdgesThresholdRef() override { return m_edgesThreshold; }
    float GetEdgesThreshold() const override { return m_edgesThreshold; }
    qnvColorData& GetSharpEdgeColor() override { return m_sharpEdgeColor; }
    const qnvColorData& GetSharpEdgeColor() const override { return m_sharpEdgeColor; }
    bool& GetShowColorEdgesRef() override { return m_showColorEdges; }
    bool GetShowColorEdges() const override { return m_showColorEdges; }
    std::int32_t& GetMeshQualityRef() override { return m_meshQuality; }
    std::int32_t GetMeshQuality() const override { return m_meshQuality; }

    // Colouring. The word forms give red in the lowest byte.
    void GetVertexColor(const qnvVertexData& data, qnvColorData& color) const;
    void GetVertexColorCached(const qnvVertexData& data, qnvMoveListView& context, qnvColorData& color) const;
    void ComputeVertexColor(const float position[3], const float normal[3], qnvVertexData& data,
                            qnvColorData& color) const;
    void ComputeVertexColor(const float position[3], const float normal[3], qnvVertexData& data,
                            std::uint32_t& color) const;
    void ComputeVertexColorCached(const float position[3], const float normal[3], qnvMoveListView& context,
                                  qnvVertexData& data, qnvColorData& color) const;
    // ComputeVertexColor's word form for count vertices in order (data[i]
    // belongs to vertices[i]): a hand-over colours whole blocks at once.
    void ComputeVertexColors(const ArdevalUtil::qnvTriangleVertex* vertices, qnvVertexData* data, std::size_t count,
                             std::uint32_t* colors) const;
    // The step lookup; false (colour untouched) for an empty scheme.
    static bool LookupStep(const qnvColorSchemeEntries& scheme, float value, qnvColorData& color);

    // Public draw mode to scheme; unlisted numbers give the tool scheme.
    qnvColorScheme& GetSchemeForDrawMode(std::int32_t drawMode);
    const qnvColorScheme& GetSchemeForDrawMode(std::int32_t drawMode) const;
    qnvColorScheme& GetOffsetDeviationColorScheme() { return m_offsetDeviationScheme; }
    qnvColorScheme& GetCutMarkerColorScheme() { return m_cutMarkerScheme; }
    qnvColorScheme& GetToleranceColorScheme() { return m_toleranceScheme; }
    qnvColorScheme& GetMoveFlagColorScheme() { return m_moveFlagScheme; }

    void SetColoringMode(std::int32_t mode) { m_coloringMode = mode; }
    std::int32_t GetColoringMode() const { return m_coloringMode; }
    // The renderers' name of it.
    std::int32_t GetColoringKind() const { return m_coloringMode; }
    void SetColoringKind(std::int32_t mode) { m_coloringMode = mode; }

    void SetDefaultColor(const qnvColorData& color);
    void SetDefaultColor(std::uint32_t word) { SetDefaultColor(qnvColorData::FromWord(word)); }
    void SetCollisionColor(const qnvColorData& color);
    const qnvColorData& GetCollisionColor() const { return m_collisionColor; }
    std::uint32_t GetDefaultColorWord() const { return m_defaultColor.ToWord(); }
    void GetTextureColors(qnvColorData& uncut, qnvColorData& cut, qnvColorData& collision) const;
    void SetShowCollisions(bool on) { m_showCollisions = on; }
    bool GetShowCollisions() const { return m_showCollisions; }

    void SetRenderSwitch(bool on) { m_renderSwitch = on; }
    void SetEdgesThreshold(float threshold) { m_edgesThreshold = threshold; }
    void SetSharpEdgeColor(const qnvColorData& color) { m_sharpEdgeColor = color; }
    std::uint32_t GetSharpEdgeColorWord() const { return m_sharpEdgeColor.ToWord(); }
    void SetShowColorEdges(bool on) { m_showColorEdges = on; }
    void SetMeshQuality(std::int32_t quality) { m_meshQuality = quality; }

    void SetSimulationList(const qnvSimulationList* list) { m_simulationList = list; }
    const qnvSimulationList* GetSimulationList() const { return m_simulationList; }
    void SetChunkLookup(const ChunkLookup& lookup) { m_chunkLookup = lookup; }
    const ChunkLookup& GetChunkLookup() const { return m_chunkLookup; }
    // The lookup a bound stock leaves behind is held as a copy: the stock
    // may be a short-lived one, and copies of the visualiser share the copy
    // without pointing into the visualiser they came from.
    struct HeldChunkLookup
    {
        std::vector<std::int32_t> localToGlobal;
        std::vector<std::int32_t> marks;
    };
    void HoldChunkLookup(const std::vector<std::int32_t>* localToGlobal, const std::vector<std::int32_t>* marks,
                         std::int32_t defaultGlobalId);
    // What a drawing puts back when it ends.
    struct SavedChunkLookup
    {
        ChunkLookup lookup;
        std::shared_ptr<const HeldChunkLookup> held;
    };
    SavedChunkLookup SaveChunkLookup() const { return {m_chunkLookup, m_heldLookup}; }
    void RestoreChunkLookup(const SavedChunkLookup& saved)
    {
        m_heldLookup = saved.held;
        m_chunkLookup = saved.lookup;
    }
    // The engine's items the visualiser is configured with when a stock is
    // bound; read by whoever draws with them.
    void SetMeshColorWord(std::uint32_t word) { m_meshColor = word; }
    std::uint32_t GetMeshColorWord() const { return m_meshColor; }
    void SetDrawOption(std::uint8_t option) { m_drawOption = option; }
    std::uint8_t GetDrawOption() const { return m_drawOption; }
    void SetMeshRenderMode(bool on) { m_meshRenderMode = on; }
    bool GetMeshRenderMode() const { return m_meshRenderMode; }
    void SetTargetMap(std::map<std::int32_t, TargetEntry> targets) { m_targets = std::move(targets); }
    const std::map<std::int32_t, TargetEntry>& GetTargetMap() const { return m_targets; }

    void UpdateToolColorMap(const qnvToolList& tools);
    const std::map<std::int32_t, std::int32_t>& GetToolColorMap() const { return m_toolMap; }
    std::int32_t GetToolColorIndex(const qnvToolMove& move) const;
    std::int32_t GetToolColorIndex(const qnvToolMove& move, const qnvMoveListView& context) const;
    std::int32_t GetToolIdOfMove(std::int32_t moveIndex) const;

    void SetDistanceProxy(qnvWorkpiece& stock, const qnvSimulationList& list, qnvWorkpieceComparer* comparer);
    void ResetDistanceProxy();
    // For tests and the refinement's copy: the proxy in force.
    void SetActiveDistanceProxy(const misc::qnAutoPointer<qnvGEDistanceProxy>& proxy);
    const misc::qnAutoPointer<qnvGEDistanceProxy>& GetActiveDistanceProxy() const { return m_activeProxy; }

private:
    // Colour's mode argument when the mode is read at run time.
    static constexpr std::int32_t kAnyColoringMode = INT32_MIN;
    template <std::int32_t Fixed, typename MoveOf, typename ToolIndexOf>
    void Colour(const qnvVertexData& data, std::int32_t moveCount, std::int32_t drawMove, const MoveOf& moveOf,
                const ToolIndexOf& toolIndexOf, qnvColorData& color) const;
    float ApplyUntouchedRule(float d, bool movePresent, const qnvColorScheme& scheme) const;
    void UpdateTextureColors();
    void FillDeviation(const float position[3], const float normal[3], qnvVertexData& data) const;

    std::int32_t m_coloringMode = -1;
    qnvColorScheme m_toolScheme;
    qnvColorScheme m_operationScheme;
    qnvColorScheme m_deviationScheme;
    qnvColorScheme m_offsetDeviationScheme;
    qnvColorScheme m_toolPathScheme;
    qnvColorScheme m_heightChangeScheme;
    qnvColorScheme m_orientationChangeScheme;
    qnvColorScheme m_chunksScheme;
    qnvColorScheme m_cutMarkerScheme;
    qnvColorScheme m_toleranceScheme;
    qnvColorScheme m_moveFlagScheme;
    qnvColorData m_defaultColor{227, 200, 127, 255};
    qnvColorData m_collisionColor{255, 51, 51, 255};
    qnvColorData m_uncutTextureColor;
    qnvColorData m_cutTextureColor;
    bool m_showCollisions = true;
    const qnvSimulationList* m_simulationList = nullptr;
    ChunkLookup m_chunkLookup;
    std::shared_ptr<const HeldChunkLookup> m_heldLookup;
    std::uint32_t m_meshColor = 0;
    std::uint8_t m_drawOption = 0;
    bool m_meshRenderMode = true;
    std::map<std::int32_t, TargetEntry> m_targets;
    bool m_renderSwitch = false;
    float m_edgesThreshold = kDefaultEdgesThreshold;
    qnvColorData m_sharpEdgeColor{0, 0, 0, 204};
    bool m_showColorEdges = true;
    std::int32_t m_meshQuality = 1;
    misc::qnAutoPointer<qnvGEDistanceProxy> m_defaultProxy;
    misc::qnAutoPointer<qnvGEDistanceProxy> m_activeProxy;
    qnvGEDistanceProxy* m_activeProxyObject = nullptr;
    std::map<std::int32_t, std::int32_t> m_toolMap;
};
} // namespace Ardeval

#pragma once
// The render manager of the 3-axis stock, built by the stock and owned by
// it. Render turns the changed records of the stock's sub-volume list into
// render groups: twenty optimised height-field renderers take one changed
// sub-volume each per batch (in an OpenMP region when the thread count says
// so), and after each batch the calling thread hands every rendered
// sub-volume m to the target, its triangles as group base + m and its edge
// lines as group base + n + m (n sub-volumes, ids reserved by BeginRender).
// The target is the caller's, or the manager's own GL target, which Render
// then draws.
//
// A renderer that throws (memory load, a crease of coinciding points, a
// missing visualiser, a move the wall lookup cannot give) leaves its record
// changed; the batch's other slots are still handed over in slot order and
// the exception of the lowest failed slot then reaches the caller as it was
// thrown. Later batches do not run; the next Render renders what is left.
//
// All GL calls and every hand-over run on the calling thread. For an indexed
// target the worker that rendered a sub-volume also builds its groups in the
// target's form, and the calling thread sends batch k while the others render
// batch k + 1; the calls reach the target in the same order as on the serial
// path. A record whose hand-over did not finish stays changed.
#include <qnArdevalCore/meshcut/qnvStockSubVolume.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <misc/qnAutoPointer.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class qnIProgressHandlerBase;

namespace ArdevalUtil
{
class qnGLResourceManager;
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvFieldWorkpiece;
class qnvGLRenderTarget;
class qnvHeightFieldRendererOptimized;
class qnvSimulationList;
class qnvWallMoveReader;
struct qnvHeightFieldWallMove;
class qnvIndexCollector;
class qnvVertexCollector;
class qnvEdgesIndexCollector;

// Reports rendered sub-volumes to a progress handler, adaptively less often
// when the handler answers quickly.
struct qnvRenderProgressThrottle
{
    std::uint32_t pending = 0;
    std::uint32_t interval = 1;
    std::uint32_t total = 0;
    bool adaptive = true;
    qnIProgressHandlerBase* handler = nullptr;

    // Whether it reported.
    bool Step();
};

class qnvHeightFieldRenderManager
{
public:
    static constexpr std::size_t kRendererCount = 20;
    using SubVolumeList = misc::qnAutoPointer<std::vector<qnvStockSubVolume>>;

    qnvHeightFieldRenderManager();
    ~qnvHeightFieldRenderManager();
    qnvHeightFieldRenderManager(const qnvHeightFieldRenderManager&) = delete;
    qnvHeightFieldRenderManager& operator=(const qnvHeightFieldRenderManager&) = delete;

    // A count other than the last ends the running cycle first.
    void BeginRender(std::size_t count, bool externalTarget);
    void EndRender();
    void Render(const SubVolumeList& list, qnvFieldWorkpiece& stock, const float (&origin)[3],
                const float (&scale)[3], qnvRenderProgressThrottle& throttle,
                ArdevalUtil::qnvAbstractRendererBase* target);
    void FillAbstractRenderer(qnvStockSubVolume& record, const qnvIndexCollector& triangles,
                              const qnvVertexCollector& vertices, const qnvEdgesIndexCollector& edges,
                              const qnvVertexCollector& edgeVertices, const float (&origin)[3], std::size_t m,
                              ArdevalUtil::qnvAbstractRendererBase& target, std::uint32_t edgeColor, bool drawEdges);

    qnvGLRenderTarget& GetGLRenderers();
    bool HasGLRenderers() const { return m_glRenderers != nullptr; }
    void SetGLResourceManager(ArdevalUtil::qnGLResourceManager* manager);
    void SetCommandList(const misc::qnAutoPointer<qnvDeferredRenderOperations>& list) { m_commandList = list; }
    void QueueGroupVisibility(bool visible);
    void CompileNormalsList(std::size_t m, qnvFieldWorkpiece& stock, const std::vector<qnvStockSubVolume>& list,
                            const float (&origin)[3], const float (&scale)[3]);
    static bool UseVertexBuffers();
    // Whether to render in parallel, and with how many threads.
    static bool ChooseThreadCount(const qnvFieldWorkpiece& stock, int& count);

    // Vertex ids in place of colours for non-indexed targets.
    void SetIdMode(bool on) { m_idMode = on; }
    // The engine's moves, which every renderer lights cut walls from through
    // a reader of its own; null forgets them.
    void SetWallMoves(qnvSimulationList* list);
    // The move data every renderer lights cut walls from (see the renderer).
    void SetWallMoveLookup(std::int32_t moveCount,
                           const std::function<bool(std::int32_t, qnvHeightFieldWallMove&)>& lookup);

    std::int32_t GetGroupBase() const { return m_groupBase; }
    std::size_t GetSubVolumeCount() const { return m_subVolumeCount; }
    bool IsBegun() const { return m_begun; }
    bool GetEdgesDrawn() const { return m_edgesDrawn; }
    qnvHeightFieldRendererOptimized& GetRenderer(std::size_t k);

private:
    struct alignas(16) ColorCache
    {
        float rgba[4];
        std::uint32_t last;
    };
    // Storage refilled from the start each time; growing keeps nothing.
    template <class T> struct Scratch
    {
        std::unique_ptr<T[]> data;
        std::size_t capacity = 0;
        std::size_t size = 0;
        T* Reserve(std::size_t n)
        {
            if (n > capacity)
            {
                capacity = std::max(n, 2 * capacity);
                data.reset(new T[capacity]);
            }
            return data.get();
        }
    };
    // One sub-volume's groups in the indexed target's form; a line apart
    // from its neighbours, which other workers fill.
    struct alignas(64) IndexedGroups
    {
        Scratch<ArdevalUtil::qnvTriangleVertex> triangleVertices;
        Scratch<std::uint32_t> triangleIndices;
        Scratch<ArdevalUtil::qnvLineVertex> lineVertices;
        Scratch<std::uint32_t> lineIndices;
        Scratch<std::int32_t> remap;
        std::size_t triangles = 0;
        std::size_t edges = 0;
        ColorCache colors{{0.0f, 0.0f, 0.0f, 0.0f}, 0u};
    };
    class RendererDispatcher;

    void RenderOne(std::size_t slot, qnvStockSubVolume& record, qnvFieldWorkpiece& stock, const float (&origin)[3],
                   const float (&scale)[3], bool full);
    const float* ColorOf(std::uint32_t packed);
    static const float* ColorOf(ColorCache& cache, std::uint32_t packed);
    static void BuildIndexed(const qnvIndexCollector& triangles, const qnvVertexCollector& vertices,
                             const qnvEdgesIndexCollector& edges, const qnvVertexCollector& edgeVertices,
                             std::uint32_t edgeColor, bool drawEdges, ColorCache& colors, IndexedGroups& out);
    void SendIndexed(qnvStockSubVolume& record, const IndexedGroups& groups, std::size_t m,
                     ArdevalUtil::qnvIndexedAbstractRenderer& target, bool drawEdges);
    void FillIndexed(qnvStockSubVolume& record, const qnvIndexCollector& triangles,
                     const qnvVertexCollector& vertices, const qnvEdgesIndexCollector& edges,
                     const qnvVertexCollector& edgeVertices, std::size_t m,
                     ArdevalUtil::qnvIndexedAbstractRenderer& target, std::uint32_t edgeColor, bool drawEdges);
    void FillTriangleRecords(qnvStockSubVolume& record, const qnvIndexCollector& triangles,
                             const qnvVertexCollector& vertices, const qnvEdgesIndexCollector& edges,
                             const qnvVertexCollector& edgeVertices, std::size_t m,
                             ArdevalUtil::qnvAbstractRenderer& target, std::uint32_t edgeColor, bool drawEdges);

    std::vector<qnvStockSubVolume>* m_current = nullptr;
    bool m_idMode = false;
    std::unique_ptr<ColorCache> m_colorCache;
    std::unique_ptr<qnvHeightFieldRendererOptimized[]> m_renderers;
    std::vector<std::unique_ptr<qnvWallMoveReader>> m_wallMoves;
    std::size_t m_subVolumeCount = 0;
    bool m_begun = false;
    misc::qnAutoPointer<qnvDeferredRenderOperations> m_commandList;
    std::int32_t m_groupBase = 0;
    bool m_edgesDrawn = false;
    ArdevalUtil::qnGLResourceManager* m_resourceManager = nullptr;
    std::unique_ptr<qnvGLRenderTarget> m_glRenderers;
    bool m_ownTarget = false;
    bool m_showNormals = false;

    // Reused between hand-overs.
    IndexedGroups m_indexed;
    // Two batches of groups built by the workers: the one being sent and
    // the one being rendered.
    std::unique_ptr<IndexedGroups[]> m_staged;
    std::vector<ArdevalUtil::qnvRenderTriangle> m_triangleRecords;
    std::vector<ArdevalUtil::qnvRenderLine> m_lineRecords;
    std::vector<std::array<std::int32_t, 3>> m_ids;
};
} // namespace Ardeval

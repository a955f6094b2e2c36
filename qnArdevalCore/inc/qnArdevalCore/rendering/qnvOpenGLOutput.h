#pragma once
// The scene output: the interface through which the engine draws its whole
// scene, and its fixed-function OpenGL implementation. The output owns no GL
// object; lists, buffers and textures belong to their owners and the shared
// release queue.
#include <qnArdevalCore/rendering/qnvSectionPlane.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnRenderOptions.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <string>
#include <vector>

class qnIProgressHandlerBase;

namespace cadcam
{
template <typename T> class qnTMesh;
} // namespace cadcam

namespace MATH
{
template <typename T> class Frame;
} // namespace MATH

namespace ArdevalUtil
{
namespace qnRefineHelpers
{
struct DepthBufferContent;
}
class qnGLList;
class qnGLResourceManager;
} // namespace ArdevalUtil

namespace Ardeval
{
// The depth image of the stock under the captured view.
using qnvDepthImage = ArdevalUtil::qnRefineHelpers::DepthBufferContent;
class qnvVertexDataVisualizer;
struct qnvDeferredRenderOperations;
class qnvWorkpiece;
class qnvWorkpieceTexture;
class qnvUpdatedRenderable_RotationalFieldInstance;
struct qnvLabelStyle;
struct qnvStockSubVolume;
class qnvMoveList;
class qnvTool;
class qnvToolElement;

// How the stock is drawn; the engine fills it from its settings.
struct qnvStockDrawOptions
{
    // Three-direction stock: draw its render data as it is.
    bool drawOnly = false;
    // Three-direction stock: a decimated mesh instead of the sub-volume groups.
    bool decimate = false;
    bool fastDecimation = true;
    float decimationTolerance = 0.0f;
    // Below 1 the decimator runs by tolerance.
    std::int32_t decimationSize = 0;
    bool ignoreColor = false;
    RenderOptions::RenderOptions colouring;
    const qnvMoveList* rendererList = nullptr;
    // Off: only a three-direction stock is drawn, from its existing render data.
    bool update = true;
};

// One stock draw request.
struct WorpieceRenderData
{
    explicit WorpieceRenderData(qnvWorkpiece& stock) : stock(&stock) {}

    qnvWorkpiece* stock;
    qnIProgressHandlerBase* progress = nullptr;
    bool turning = false;
    qnvUpdatedRenderable_RotationalFieldInstance* rotationalField = nullptr;
    qnvStockDrawOptions options;
    // The turning drawing is given 1 - threshold.
    float edgeThreshold = 0.0f;
    bool drawTriangles = true;
    bool drawEdges = true;
};

class qnv3DOutput
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using RenderCells = misc::qnAutoPointer<std::vector<qnvStockSubVolume>>;

    qnv3DOutput() = default;
    qnv3DOutput(const qnv3DOutput&) = delete;
    qnv3DOutput& operator=(const qnv3DOutput&) = delete;
    virtual ~qnv3DOutput();

    virtual void CompileMeshList(const cadcam::qnTMesh<float>& mesh, ArdevalUtil::qnGLList& list) = 0;
    virtual void DrawMeshList(const ArdevalUtil::qnGLList& list, const qnvColorData& color) = 0;
    // The render data is only kept alive for the call.
    virtual bool DrawWorkpiece(misc::qnAutoPointer<qnvWorkpiece>& stock, RenderCells renderData,
                               qnIProgressHandlerBase* progress, const qnvStockDrawOptions& options) = 0;
    virtual void DrawTurningWorkpiece(qnvWorkpiece& stock, qnvUpdatedRenderable_RotationalFieldInstance& field,
                                      float edgeThreshold, qnIProgressHandlerBase* progress) = 0;
    virtual void DrawLabel(const Point& anchor, const Point& offset, const qnvLabelStyle& style,
                           const std::wstring& text) = 0;
    virtual void DrawMeasurementDistance(const Point& first, const Point& second, const Point& offset,
                                         const qnvLabelStyle& style, const std::wstring& text) = 0;
    virtual void DrawMeasurementBox(const Point& first, const Point& second, const Point& offset,
                                    float offsetPixels, const std::wstring& text) = 0;
    virtual bool GetPointAtPixel(int x, int y, Point& point, float& pixelSize) = 0;
    // No visible use; false.
    virtual bool QueryFlag();
    // The base does nothing.
    virtual void GetViewport(int viewport[4]);
    // The base answers false.
    virtual bool IsBlendingEnabled();
    virtual void GetDepthImage(qnvDepthImage& image, qnvWorkpiece& stock, bool turning) = 0;
    virtual cadcam::qn3dBoundingBox<float> GetVisibleStockBox(qnvWorkpiece& stock, bool on) = 0;

    void AttachVertexDataVisualizer(misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer);
    void AttachSectionPlane(const misc::qnAutoPointer<qnvSectionPlanePair>& planes);
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& GetVertexDataVisualizer() const
    {
        return m_vertexDataVisualizer;
    }
    const misc::qnAutoPointer<qnvSectionPlanePair>& GetSectionPlane() const { return m_sectionPlane; }

protected:
    misc::qnAutoPointer<qnvVertexDataVisualizer> m_vertexDataVisualizer;
    misc::qnAutoPointer<qnvSectionPlanePair> m_sectionPlane;
};

// Pushes every GL attribute group and pops them again, also when an
// exception leaves the scope.
class ScopedGLAttributes
{
public:
    ScopedGLAttributes();
    ~ScopedGLAttributes();
    ScopedGLAttributes(const ScopedGLAttributes&) = delete;
    ScopedGLAttributes& operator=(const ScopedGLAttributes&) = delete;
};

// Keeps the GL binding current when it was made and makes it current again
// when it goes, if another one is current by then (on every way out).
class ScopedContextRestore
{
public:
    ScopedContextRestore();
    ~ScopedContextRestore();
    ScopedContextRestore(const ScopedContextRestore&) = delete;
    ScopedContextRestore& operator=(const ScopedContextRestore&) = delete;

    const ArdevalUtil::qnGLPlatform::Binding& GetSaved() const { return m_saved; }

private:
    ArdevalUtil::qnGLPlatform::Binding m_saved;
};

class qnvOpenGLOutput : public qnv3DOutput
{
public:
    // The GL context current at a capture: the OSMesa context, its colour
    // buffer and the buffer's size.
    using Binding = ArdevalUtil::qnGLPlatform::Binding;

    qnvOpenGLOutput(qnvWorkpieceTexture* texture, misc::qnAutoPointer<qnvDeferredRenderOperations> releaseQueue);
    ~qnvOpenGLOutput() override;

    void CompileMeshList(const cadcam::qnTMesh<float>& mesh, ArdevalUtil::qnGLList& list) override;
    void DrawMeshList(const ArdevalUtil::qnGLList& list, const qnvColorData& color) override;
    bool DrawWorkpiece(misc::qnAutoPointer<qnvWorkpiece>& stock, RenderCells renderData,
                       qnIProgressHandlerBase* progress, const qnvStockDrawOptions& options) override;
    void DrawTurningWorkpiece(qnvWorkpiece& stock, qnvUpdatedRenderable_RotationalFieldInstance& field,
                              float edgeThreshold, qnIProgressHandlerBase* progress) override;
    void DrawLabel(const Point& anchor, const Point& offset, const qnvLabelStyle& style,
                   const std::wstring& text) override;
    void DrawMeasurementDistance(const Point& first, const Point& second, const Point& offset,
                                 const qnvLabelStyle& style, const std::wstring& text) override;
    void DrawMeasurementBox(const Point& first, const Point& second, const Point& offset, float offsetPixels,
                            const std::wstring& text) override;
    bool GetPointAtPixel(int x, int y, Point& point, float& pixelSize) override;
    void GetViewport(int viewport[4]) override;
    bool IsBlendingEnabled() override;
    // The stock drawn into the depth buffer only, under the captured
    // matrices; the caller's matrices and depth, cull and colour-mask state
    // come back on every way out. Before any capture it throws "Cannot get
    // viewport from OpenGL! ..." without a GL call.
    void GetDepthImage(qnvDepthImage& image, qnvWorkpiece& stock, bool turning) override;
    // The box of the world points of the depth image's samples.
    cadcam::qn3dBoundingBox<float> GetVisibleStockBox(qnvWorkpiece& stock, bool on) override;

    // Drains every pending GL error; the first is logged under
    // "ShowDebugMessages" and thrown only under "ThrowGlError".
    static void CheckGLError(const char* sourceFile, int sourceLine);
    // As CheckGLError, but acts only on GL_OUT_OF_MEMORY, which always throws.
    static void CheckGLOutOfMemory(const char* sourceFile, int sourceLine);
    // The matrices and the context under which the stock was last drawn.
    void CaptureViewState();
    void SetTexture(qnvWorkpieceTexture* texture);

    const misc::qnAutoPointer<qnvDeferredRenderOperations>& GetReleaseQueue() const { return m_releaseQueue; }
    bool IsViewCaptured() const { return m_viewCaptured; }
    const double* GetModelViewMatrix() const { return m_modelViewMatrix; }
    const double* GetProjectionMatrix() const { return m_projectionMatrix; }
    const Binding& GetCapturedBinding() const { return m_binding; }
    qnvWorkpieceTexture* GetTexture() const { return m_texture; }
    bool IsTextureChanged() const { return m_textureChanged; }
    void SetResourceManager(ArdevalUtil::qnGLResourceManager* manager) { m_resourceManager = manager; }

    // The stock, cut open by the section planes and capped (see the source).
    void DrawSectionedWorkpiece(WorpieceRenderData& request);
    // The whole stock once, clipped by whatever clip planes are enabled.
    void RenderFullVolumeWorkpiece(WorpieceRenderData& request);
    // The 3-axis stock through its height-field render manager.
    void CallListsforWorkpiece(const RenderCells& cells, qnvWorkpiece& stock, const float (&origin)[3],
                               const float (&cellSize)[3], qnIProgressHandlerBase* progress);
    // The square of one plane in the cap colour; a disabled plane draws nothing.
    void DrawSectionCap(qnvWorkpiece& stock, const qnvSectionPlane& plane);
    static constexpr unsigned kNoClipPlane = 0xFFFFFFFFu;
    // The first clip plane not enabled; none without a context. All taken
    // throws "OpenGL Output - Draw - No more free clip planes available!".
    static unsigned FindFreeClipPlane();
    static void EnableClipPlane(unsigned plane);
    static void DisableClipPlane(unsigned plane);
    // Whether the 3-axis stock draws from vertex buffers.
    static bool UsesVertexBufferPath();

    // Lit surfaces take the current colour as ambient and diffuse colour.
    static void SetupColorMaterial();
    // The mesh's triangles in immediate mode (a zero stored normal is made
    // from the corners, a degenerate triangle sends none), then under
    // "ShowMeshNormals" one red line per stored normal.
    static void DrawMeshImmediate(const cadcam::qnTMesh<float>& mesh);
    // The current matrix times the frame's translation and rotation.
    static void MultiplyFrame(const MATH::Frame<float>& frame);
    // Every element of the tool at the frame, in the colour of its part
    // type (anything but flute, shaft and arbor in the holder colour).
    static void DrawTool(ArdevalUtil::qnGLResourceManager* manager, misc::qnAutoPointer<qnv3DOutput> output,
                         const MATH::Frame<float>& frame, const qnvTool& tool, const qnvColorData& fluteColor,
                         const qnvColorData& shaftColor, const qnvColorData& arborColor,
                         const qnvColorData& holderColor);
    // One element from its own list, compiled by the output at the first
    // drawing in the manager's context and replayed afterwards.
    static void DrawToolElement(ArdevalUtil::qnGLResourceManager* manager, misc::qnAutoPointer<qnv3DOutput> output,
                                const MATH::Frame<float>& frame, const qnvToolElement& element,
                                const qnvColorData& color);

    // Window coordinates (pixels from the viewport's lower left, depth 0..1)
    // under the captured matrices and the current viewport.
    Point ProjectToWindow(const Point& world) const;
    Point UnprojectFromWindow(const Point& window) const;
    // B becomes the point `far` pixels from A on the screen towards B, A the
    // one `near` pixels; straight up at A's depth when that leaves the depth
    // range or B lies on A.
    void OffsetAlongScreenDirection(Point& a, float farPixels, Point& b, float nearPixels) const;
    // Corners lower left, upper right, upper left, lower right, moved into the viewport.
    static void KeepBoxInViewport(Point& lowerLeft, Point& upperRight, Point& upperLeft, Point& lowerRight);

private:
    // Makes the captured context current (a caller's ScopedContextRestore
    // switches back); throws naming the operation when that fails.
    void SwitchToCapturedContext(const char* operation) const;
    void DrawLeader(const qnvLabelStyle& style, const Point& start, const Point& windowEnd);
    void DrawLabelBox(const Point& lowerLeft, float height, float width, const qnvLabelStyle& style,
                      std::int32_t lines, const std::wstring& text);
    void DrawLabelShadow(const Point& lowerLeft, const Point& lowerRight, const Point& upperRight,
                         const qnvLabelStyle& style);
    void DrawLabelBackground(const qnvLabelStyle& style, const Point& upperLeft, const Point& upperRight,
                             const Point& lowerRight, const Point& lowerLeft);
    void DrawLabelText(const Point& lowerLeft, std::int32_t lines, const std::wstring& text,
                       const qnvLabelStyle& style);

    misc::qnAutoPointer<qnvDeferredRenderOperations> m_releaseQueue;
    bool m_viewCaptured = false;
    double m_modelViewMatrix[16] = {};
    double m_projectionMatrix[16] = {};
    Binding m_binding;
    qnvWorkpieceTexture* m_texture;
    bool m_textureChanged = true;
    ArdevalUtil::qnGLResourceManager* m_resourceManager = nullptr;
};
} // namespace Ardeval

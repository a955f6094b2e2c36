#pragma once
// What the screen shows, for the stock refinement: a depth-only drawing of
// the scene read back with the viewport, the depth precision and the
// matrices (every touched GL state, the depth buffer included, put back as
// it was), the world box of the visible surface, the refinement layouts
// made from such a depth image, and the view updater, which recomputes the
// layout only once the view has been still for a delay and tells a
// notifier from a thread of its own when a redraw would pick one up.
#include <qnArdevalUtil/StockRefinedBox.h>
#include <qnArdevalUtil/qnRedrawNotifier.h>

#include <qnArdevalMath/qnvMatrix.h>

#include <cadcam/qnBoundingBox.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace ArdevalUtil
{
namespace qnRefineHelpers
{
struct DrawCallback
{
    virtual void Draw() = 0;
    virtual ~DrawCallback() = default;
};

struct DepthBufferContent
{
    // Rows from the viewport's bottom, width x height values in [0, 1].
    std::vector<float> depthBuffer;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depthBits = 0;
    // Row-major.
    Ardeval::qnvMatrix4 projection = Ardeval::qnvMatrix4::Identity();
    Ardeval::qnvMatrix4 modelView = Ardeval::qnvMatrix4::Identity();
};

struct ViewState
{
    const void* deviceContext = nullptr;
    const void* renderingContext = nullptr;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::int32_t viewport[4] = {0, 0, 0, 0};
};

// Around a depth-only pass. Restore writes the saved depth image back in a
// known state (colour writes off, depth test always passing, identity
// matrices, the raster position at the viewport origin) before it puts
// back the caller's cull face, colour mask, depth test, mask, function and
// draw buffer, so the depth buffer is the same whatever the caller's state.
struct DepthRenderState
{
    bool cullFace = false;
    std::int32_t cullFaceMode = 0;
    bool depthTest = false;
    bool depthMask = true;
    std::int32_t depthFunction = 0;
    bool colorMask[4] = {true, true, true, true};
    std::int32_t drawBuffer = 0;
    std::int32_t viewport[4] = {0, 0, 0, 0};
    std::vector<float> savedDepth;

    void Save();
    void Restore();
};

// Nothing without a current context.
void GetDepthBufferFromOpenGLStack(DepthBufferContent& content, DrawCallback& callback);
void CaptureViewState(ViewState& state);
// The world box of every covered pixel (each pixel's corners over its depth
// interval); the empty box without one or when the box is flat.
cadcam::qn3dBoundingBox<float> ComputeVisibleSurfaceAABB(const DepthBufferContent& content);

// Layouts.
using Layout = std::vector<Ardeval::StockRefinedBox>;
struct RefineLayoutRequest
{
    // 1 visible pieces, 2 the visible box, 4 all space, 8 progressive.
    std::int32_t flags = 0;
    std::int32_t maxFactor = 0;
};
Layout MakeWholeStockLayout();
Layout MakeBoxLayout(const cadcam::qn3dBoundingBox<float>& box, std::int32_t factor);
void ComputeVisibleRefineBoxes(Layout& out, const DepthBufferContent& content, float scale, std::int32_t maxFactor,
                               std::int32_t stage);
Layout BuildRefineLayout(const DepthBufferContent& content, float scale,
                         const std::vector<RefineLayoutRequest>& requests);
Layout ComputeRefineLayout(const DepthBufferContent& content, float x);

class ViewUpdater
{
public:
    ViewUpdater();
    ~ViewUpdater();
    ViewUpdater(const ViewUpdater&) = delete;
    ViewUpdater& operator=(const ViewUpdater&) = delete;

    void Start(std::int32_t delayMilliseconds);
    // Not from inside the notifier (the updater's own thread).
    void Stop();
    void SetRedrawNotifier(const misc::qnAutoPointer<RedrawNotifier>& notifier);
    // Recomputes the layout when the view (or x) has been still longer than
    // the delay; a nested call returns the current layout.
    const Layout& ComputeLayout(DrawCallback& callback, float x);
    bool IsRunning() const;

    class Impl;

private:
    misc::qnAutoPointer<Impl> m_impl;
};
} // namespace qnRefineHelpers
} // namespace ArdevalUtil

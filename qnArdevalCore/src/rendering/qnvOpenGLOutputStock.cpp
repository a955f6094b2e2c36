// The scene output's stock drawing: the whole stock through its render
// manager, and the stock cut open by the section planes with user clip
// planes, its cut faces closed by caps where the stencil parity says the eye
// looks into material.
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnIProgressHandlerBase.h>

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;
using Point = cadcam::qnTPoint3d<float>;

constexpr GL::GLenum kMaxClipPlanes = 0x0D32;
constexpr GL::GLenum kInvert = 0x150A;
constexpr GL::GLenum kStencilBits = 0x0D57;
// Added to the distance of both section planes. The stock is cut this far beyond the plane on
// which DrawSectionCap lays the cap, so the cap lies just inside the kept side.
constexpr float kClipOffset = 1e-5f;
const char* const kMemoryCaller = "void qnvOpenGLOutput::RenderFullVolumeWorkpiece(WorpieceRenderData & renderData)";

void ClearStencil()
{
    // Zero stands for even parity, an eye ray that is outside the material.
    GL::glClearStencil(0);
    GL::glClear(GL::GL_STENCIL_BUFFER_BIT);
}

// Every fragment inverts the stencil bit; nothing reaches colour or depth.
void StencilWriteState()
{
    // Parity needs front and back faces alike: if one were culled, a ray through a closed body
    // would count one crossing instead of two.
    GL::glDisable(GL::GL_CULL_FACE);
    GL::glColorMask(0, 0, 0, 0);
    GL::glDepthMask(0);
    GL::glEnable(GL::GL_STENCIL_TEST);
    GL::glStencilFunc(GL::GL_ALWAYS, 1, 1);
    // The second operation applies where the depth test fails, so surfaces hidden behind nearer
    // ones are counted too.
    GL::glStencilOp(GL::GL_KEEP, kInvert, kInvert);
}

// Depth writes stay off under blending so that translucent caps do not hide.
void DepthMaskForBlending()
{
    GL::glDepthMask(GL::glIsEnabled(GL::GL_BLEND) ? 0 : 1);
}

void StencilTestState()
{
    GL::glColorMask(1, 1, 1, 1);
    DepthMaskForBlending();
    GL::glStencilFunc(GL::GL_EQUAL, 1, 1);
    // A painted pixel flips back to 0, so overlapping faces do not paint it twice, which would
    // show under blending.
    GL::glStencilOp(GL::GL_KEEP, kInvert, kInvert);
}

void CullFace(bool on)
{
    if (on)
        GL::glEnable(GL::GL_CULL_FACE);
    else
        GL::glDisable(GL::GL_CULL_FACE);
}

// Planes that were not assigned hold kNoClipPlane, which both calls ignore, so callers need not
// check whether a section is on.
void SetPlane(unsigned plane, bool on)
{
    if (on)
        qnvOpenGLOutput::EnableClipPlane(plane);
    else
        qnvOpenGLOutput::DisableClipPlane(plane);
}

// The shift is a distance, and the small clip offset is added to it; both are lengths only with a
// unit normal.
Point UnitNormal(const qnvSectionPlane& plane)
{
    Point n = plane.normal;
    n.Normalize();
    return n;
}

// Sets the plane (n, d) and its opposite on two free clip planes, each
// enabled before the next is searched.
void SetPlanePair(const Point& n, float d, unsigned& kept, unsigned& removed)
{
    kept = qnvOpenGLOutput::FindFreeClipPlane();
    // GL keeps points with n.x * x + n.y * y + n.z * z + d >= 0: normal (0, 0, 1) with d = -5
    // keeps z >= 5 and the opposite plane z <= 5. glClipPlane transforms the equation by the model
    // view matrix of the moment, so the stock's matrix must already be set.
    const GL::GLdouble equation[4] = {n.x, n.y, n.z, d};
    GL::glClipPlane(kept, equation);
    qnvOpenGLOutput::EnableClipPlane(kept);
    removed = qnvOpenGLOutput::FindFreeClipPlane();
    const GL::GLdouble opposite[4] = {-n.x, -n.y, -n.z, -d};
    GL::glClipPlane(removed, opposite);
    qnvOpenGLOutput::EnableClipPlane(removed);
}

// Origin of nail (0, 0) and the cell widths of the stock's nail grid.
void GridFrame(const qnvWorkpiece& stock, float (&origin)[3], float (&cellSize)[3])
{
    const qnvWorkpiece::Box& box = stock.GetFieldBox();
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    // Nails stand on the box edges, so n nails span n - 1 cells: 11 nails over 100 units are 10
    // apart. A single nail gives width 0 instead of a division by zero.
    cellSize[0] = nx > 1 ? (box.max.x - box.min.x) / float(nx - 1) : 0.0f;
    cellSize[1] = ny > 1 ? (box.max.y - box.min.y) / float(ny - 1) : 0.0f;
    cellSize[2] = 1.0f;
    const Point o = stock.GetFieldOrigin();
    origin[0] = o.x;
    origin[1] = o.y;
    origin[2] = o.z;
}

void BottomPass(qnvWorkpiece& stock, const float (&origin)[3], const float (&cellSize)[3])
{
    if (!stock.GetRenderer().IsNull())
        stock.GetRenderer()->RenderBottomFace(stock, origin, cellSize);
}

// Brings the renderer's triangles up to date, decimated or in full, and draws them at the end in
// every case; drawOnly without decimate goes straight to the drawing. A sectioned picture comes
// through here once per pass.
void DrawThreeDirectionStock(qnvExtFieldWorkpiece& stock, WorpieceRenderData& request, qnvWorkpieceTexture* texture,
                             bool& textureChanged, ArdevalUtil::qnGLResourceManager* resources)
{
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    const qnvStockDrawOptions& options = request.options;
    if (resources != nullptr)
        manager.SetGLResourceManager(resources);
    if (!options.drawOnly && !options.decimate)
    {
        manager.UpdateColouringKind(texture, textureChanged);
        // textureChanged refers to the output's own flag, so later passes see the change as done.
        // With drawOnly or decimate it stays set for a later full update.
        textureChanged = false;
    }
    qnvExtFieldRenderManager::RenderInstance& instance = manager.GetRenderSubVolumes();
    qnvGLRenderTarget& target = instance.GetGLRenderers();
    ArdevalUtil::qnvAbstractRendererBase& renderer = target.GetRenderer();
    const std::int32_t group = instance.GetWholeMeshGroup();
    if (options.decimate)
    {
        // Without a changed region nothing is decimated, and the triangles the renderer already
        // holds are drawn.
        if (manager.HasChangedRegion())
        {
            qnvExtFieldRenderManager::ReadRenderSettings(instance);
            RenderDecimatedThreeDirectionStock(stock, renderer, options.decimationTolerance, options.fastDecimation);
        }
    }
    else if (!options.drawOnly)
    {
        // The old whole mesh group is dropped before PrepareRender builds the triangles anew.
        renderer.DeleteGroup(group);
        qnvExtFieldRenderManager::ReadRenderSettings(instance);
        qnRendererPrimitivesHandler handler(stock, &renderer, options.colouring, options.rendererList);
        qnRendererSubvolumeSelector selector(stock, &renderer, false, false, qnRendererSubvolumeSelector::Everything());
        const qnTriangulationFilter filter =
            CreateStandardTriangulationFilter(stock, qnRendererSubvolumeSelector::Everything());
        manager.PrepareRender(handler, selector, filter, true);
        if (handler.IsHandled())
            instance.CompileNailGroupsList();
    }
    manager.Render(request.drawTriangles, request.drawEdges);
}
} // namespace

bool qnvOpenGLOutput::UsesVertexBufferPath()
{
    return qnvHeightFieldRenderManager::UseVertexBuffers();
}

// Nothing is reserved: the same plane is returned until the caller enables it. With planes 0 and 1
// enabled the result is GL_CLIP_PLANE0 + 2. Without a context it returns kNoClipPlane; when no
// plane is left it throws.
unsigned qnvOpenGLOutput::FindFreeClipPlane()
{
    std::int32_t major = 0, minor = 0;
    if (!GL::HasCurrentContext() || !GL::GetGLVersion(major, minor))
        return kNoClipPlane;
    GL::GLint count = 0;
    GL::glGetIntegerv(kMaxClipPlanes, &count);
    CheckGLError(__FILE__, __LINE__);
    for (GL::GLint i = 0; i < count; ++i)
    {
        const unsigned plane = GL::GL_CLIP_PLANE0 + unsigned(i);
        if (!GL::glIsEnabled(plane))
            return plane;
    }
    throw misc::qnException(0, misc::qnstring(L"OpenGL Output - Draw - No more free clip planes available!"));
}

void qnvOpenGLOutput::EnableClipPlane(unsigned plane)
{
    if (plane != kNoClipPlane)
        GL::glEnable(plane);
}

void qnvOpenGLOutput::DisableClipPlane(unsigned plane)
{
    if (plane != kNoClipPlane)
        GL::glDisable(plane);
}

// Draws one square on the section plane, large enough to cover any cut through the stock. The
// stencil test set by the caller trims it to the material, so it must not be called without that
// state.
void qnvOpenGLOutput::DrawSectionCap(qnvWorkpiece& stock, const qnvSectionPlane& plane)
{
    if (!plane.enabled)
        return;
    Point n = UnitNormal(plane);
    // The kept side is where n points, so the cap's normal m faces the removed side, from which
    // the cut is seen.
    const Point m(-n.x, -n.y, -n.z);
    const float shift = plane.GetShift();
    // The cross product with z vanishes when m is parallel to z and could not be normalised, so x
    // is used then: m = (0, 0, -1) gives u = (0, -1, 0).
    Point u = 1.0f - std::fabs(m.z) < 1e-4f ? m.Cross(Point(1, 0, 0)) : m.Cross(Point(0, 0, 1));
    u.Normalize();
    const Point v = m.Cross(u);
    const qnvWorkpiece::Box& box = stock.GetFieldBox();
    const Point e(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
    // Half the box diagonal. The box fits in a sphere of this radius about its centre, and the
    // plane cuts that sphere in a disc no larger, so a square with this half edge covers it.
    // Extents 30, 40 and 0 give 25.
    const float g = 0.5f * e.GetLength();
    const Point origin = stock.GetFieldOrigin();
    const Point c(origin.x + 0.5f * e.x, origin.y + 0.5f * e.y, origin.z + 0.5f * e.z);
    const Point onPlane(m.x * shift, m.y * shift, m.z * shift);
    const Point d(c.x - onPlane.x, c.y - onPlane.y, c.z - onPlane.z);
    // Drops the box centre onto the plane. With normal (0, 0, 1), shift -5 and centre z 20, m is
    // (0, 0, -1), onPlane.z is 5, t is 15 and the square's centre lies at z = 20 - 15 = 5.
    const float t = -m.Dot(d) / m.Dot(m);
    const Point centre(c.x + m.x * t, c.y + m.y * t, c.z + m.z * t);
    // This order runs counterclockwise seen from the side m points to, so face culling keeps the
    // cap from the removed side and drops it from within the material.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // The colour belongs to the pair, so both caps share it.
    const qnvColorData& color = GetSectionPlane()->capColor;
    GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
    GL::glEnable(GL::GL_COLOR_MATERIAL);
    GL::glColor4f(color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, color.alpha / 255.0f);
    GL::glBegin(GL::GL_QUADS);
    const float normal[3] = {m.x, m.y, m.z};
    GL::glNormal3fv(normal);
    for (const auto& k : corners)
    {
        const float p[3] = {centre.x + g * (k[0] * u.x + k[1] * v.x), centre.y + g * (k[0] * u.y + k[1] * v.y),
                            centre.z + g * (k[0] * u.z + k[1] * v.z)};
        GL::glVertex3fv(p);
    }
    GL::glEnd();
}

void qnvOpenGLOutput::DrawSectionedWorkpiece(WorpieceRenderData& request)
{
    CheckGLError(__FILE__, __LINE__);
    const qnvSectionPlanePair& pair = *GetSectionPlane();
    const qnvSectionPlane& a = pair.primary;
    const qnvSectionPlane& b = pair.secondary;
    const bool aOn = a.enabled;
    const bool both = aOn && b.enabled;
    // United sections keep what either plane keeps, which one set of clip planes cannot express.
    // It is drawn in two disjoint parts: the kept side of a, then the removed side of a within the
    // kept side of b. Otherwise both kept planes are on together.
    const bool unite = both && pair.unite;
    const bool buffers = UsesVertexBufferPath();
    if (!aOn && buffers)
    {
        RenderFullVolumeWorkpiece(request);
        return;
    }
    const ScopedGLAttributes guard;
    // Without a stencil buffer every stencil test passes: the bottom fill
    // and the caps would paint over the picture, so both are left out.
    GL::GLint stencilBits = 0;
    GL::glGetIntegerv(kStencilBits, &stencilBits);
    const bool stencil = stencilBits > 0;
    const bool caps = pair.caps && stencil;
    qnvWorkpiece& stock = *request.stock;
    float origin[3], cellSize[3];
    GridFrame(stock, origin, cellSize);
    unsigned p1 = kNoClipPlane, p1r = kNoClipPlane, p2 = kNoClipPlane, p2r = kNoClipPlane, pz = kNoClipPlane;
    if (aOn)
    {
        // Both pairs are set up once a is on, even if b is off; planes() decides which take
        // effect. With the bottom plane that makes five free clip planes, or FindFreeClipPlane
        // throws.
        SetPlanePair(UnitNormal(a), a.GetShift() + kClipOffset, p1, p1r);
        SetPlanePair(UnitNormal(b), b.GetShift() + kClipOffset, p2, p2r);
    }
    CheckGLError(__FILE__, __LINE__);
    pz = FindFreeClipPlane();
    // Keeps z down to 0.001 below the origin, so surfaces lying exactly in the bottom plane are
    // not clipped by rounding: origin z 10 keeps z >= 9.999.
    const GL::GLdouble bottom[4] = {0.0, 0.0, 1.0, -(double(origin[2]) - 0.001)};
    GL::glClipPlane(pz, bottom);
    // Sets the state of all five planes on each call, so no step depends on what the one before
    // left enabled.
    const auto planes = [&](bool z, bool one, bool oneRemoved, bool two, bool twoRemoved) {
        SetPlane(pz, z);
        SetPlane(p1, one);
        SetPlane(p1r, oneRemoved);
        SetPlane(p2, two);
        SetPlane(p2r, twoRemoved);
    };

    // Counts the surfaces of the whole stock above the bottom plane. Where the count is odd the
    // eye ray leaves through the open bottom, and BottomPass paints the bottom face there.
    if (!buffers && stencil)
    {
        ClearStencil();
        planes(true, false, false, false, false);
        StencilWriteState();
        RenderFullVolumeWorkpiece(request);
        planes(false, true, false, both && !unite, false);
        CullFace(caps);
        StencilTestState();
        BottomPass(stock, origin, cellSize);
        if (unite)
        {
            // Uses the same stencil: the first bottom pass flipped only pixels it reached on the
            // kept side of a, so the rest still hold their parity.
            planes(false, false, true, true, false);
            CullFace(caps);
            StencilTestState();
            BottomPass(stock, origin, cellSize);
        }
    }

    CheckGLError(__FILE__, __LINE__);
    planes(true, aOn, false, both && !unite, false);
    // A stock cut open without caps shows the inside of its far walls, so back faces have to be
    // drawn then.
    CullFace(caps || !aOn);
    GL::glColorMask(1, 1, 1, 1);
    DepthMaskForBlending();
    GL::glDisable(GL::GL_STENCIL_TEST);
    ClearStencil();
    RenderFullVolumeWorkpiece(request);
    if (unite)
    {
        planes(true, false, true, true, false);
        RenderFullVolumeWorkpiece(request);
    }

    if (aOn && caps)
    {
        // One plane's cap: the parity of the kept side's surfaces, which is
        // all surfaces' parity (even for a closed stock) flipped by the
        // surfaces of the removed side.
        const auto cap = [&](const qnvSectionPlane& plane, unsigned kept, unsigned removed, bool otherKept,
                             bool otherRemoved, bool firstPlane) {
            // Each cap needs its own count, since the cap before it changed the stencil.
            ClearStencil();
            CheckGLError(__FILE__, __LINE__);
            planes(true, false, false, false, false);
            StencilWriteState();
            RenderFullVolumeWorkpiece(request);
            CheckGLError(__FILE__, __LINE__);
            if (!buffers)
            {
                planes(false, false, false, false, false);
                EnableClipPlane(kept);
                StencilWriteState();
                // Overrides the GL_ALWAYS just set: the bottom face flips only pixels that are
                // still odd, closing rays that leave through the open bottom on the kept side.
                // Even pixels stay as they are.
                GL::glStencilFunc(GL::GL_EQUAL, 1, 1);
                BottomPass(stock, origin, cellSize);
            }
            CheckGLError(__FILE__, __LINE__);
            planes(true, false, false, false, false);
            EnableClipPlane(removed);
            GL::glDisable(GL::GL_CULL_FACE);
            // The count must take in every fragment again after the GL_EQUAL above. A ray that
            // meets one wall on each side of the cut counts 2 in the first pass, which is 0, and 1
            // more here, so the cap is painted; two walls on the kept side leave 0.
            GL::glStencilFunc(GL::GL_ALWAYS, 1, 1);
            GL::glStencilOp(GL::GL_KEEP, kInvert, kInvert);
            GL::glColorMask(0, 0, 0, 0);
            GL::glDepthMask(0);
            RenderFullVolumeWorkpiece(request);
            CheckGLError(__FILE__, __LINE__);
            // The cap lies on its own plane, so only the other plane clips it. For united sections
            // it is limited to the side the other plane removes: on the other's kept side the
            // material goes on and has no cut face.
            if (firstPlane)
                planes(false, false, false, otherKept, otherRemoved);
            else
                planes(false, otherKept, otherRemoved, false, false);
            GL::glEnable(GL::GL_CULL_FACE);
            StencilTestState();
            DrawSectionCap(stock, plane);
        };
        cap(a, p1, p1r, both && !unite, unite, true);
        if (both)
        {
            cap(b, p2, p2r, !unite, unite, false);
            CheckGLError(__FILE__, __LINE__);
        }
        planes(false, false, false, false, false);
        GL::glEnable(GL::GL_DEPTH_TEST);
        CheckGLError(__FILE__, __LINE__);
    }
}

// Draws the stock once under whatever clip planes, stencil and masks are set.
// DrawSectionedWorkpiece relies on repeated calls giving the same surfaces: two united sections
// with caps take six calls on the vertex buffer path.
void qnvOpenGLOutput::RenderFullVolumeWorkpiece(WorpieceRenderData& request)
{
    qnvWorkpiece& stock = *request.stock;
    if (request.turning)
    {
        // A turning request without a field draws nothing.
        if (request.rotationalField != nullptr)
        {
            if (m_resourceManager != nullptr)
                request.rotationalField->SetRenderContext(m_resourceManager);
            // The threshold is passed as its complement: 0.2 becomes 0.8.
            request.rotationalField->Render(stock.GetEngineSharedData().Get(), 1.0f - request.edgeThreshold,
                                            nullptr, &request.options.colouring);
        }
    }
    else if (request.options.update)
    {
        CheckMemoryLoad(misc::qnstring(kMemoryCaller));
        if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
            DrawThreeDirectionStock(*three, request, m_texture, m_textureChanged, m_resourceManager);
        else
        {
            float origin[3], cellSize[3];
            GridFrame(stock, origin, cellSize);
            CallListsforWorkpiece(stock.GetSubVolumes(), stock, origin, cellSize, request.progress);
        }
    }
    else if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        three->GetRenderManager().Render(request.drawTriangles, request.drawEdges);
    CheckMemoryLoad(misc::qnstring(kMemoryCaller));
}

// Draws a stock with a single nail direction through its height field manager. Other stock types
// throw here; RenderFullVolumeWorkpiece sends three-direction stocks elsewhere before this call.
void qnvOpenGLOutput::CallListsforWorkpiece(const RenderCells& cells, qnvWorkpiece& stock, const float (&origin)[3],
                                            const float (&cellSize)[3], qnIProgressHandlerBase* progress)
{
    if (progress != nullptr)
    {
        if (cells.IsNull())
            misc::ThrowNullPointerAccess();
        // One progress step per cell, so the cells are checked for null before their count is
        // read.
        progress->SetStepCount(std::uint32_t(cells->size()));
        progress->SetPos(0);
    }
    CaptureViewState();
    auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock);
    if (field == nullptr || stock.GetRenderer().IsNull() ||
        dynamic_cast<qnvHeightFieldRenderer*>(stock.GetRenderer().Get()) == nullptr)
        throw misc::qnException(0, misc::qnstring(L"Ardeval::qnvOpenGLOutput::CallListsforWorkpiece: "
                                                  L"This code is supposed to be unreachable"));
    // The thread count goes to the render manager's own parallel region;
    // the process-wide OpenMP setting stays as the caller left it.
    if (cells.IsNull())
        misc::ThrowNullPointerAccess();
    qnvHeightFieldRenderManager& manager = field->GetRenderManager();
    if (m_resourceManager != nullptr)
        manager.SetGLResourceManager(m_resourceManager);
    manager.BeginRender(cells->size(), false);
    qnvRenderProgressThrottle throttle;
    // The handler may be null when the caller wants no progress.
    throttle.handler = progress;
    manager.Render(cells, *field, origin, cellSize, throttle, nullptr);
}

bool qnvOpenGLOutput::DrawWorkpiece(misc::qnAutoPointer<qnvWorkpiece>& stock, RenderCells renderData,
                                    qnIProgressHandlerBase* progress, const qnvStockDrawOptions& options)
{
    if (stock.IsNull())
        misc::ThrowNullPointerAccess();
    {
        // The inner block makes the attributes pop before the cells are released, and also when
        // the drawing throws.
        const ScopedGLAttributes guard;
        CaptureViewState();
        GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
        GL::glEnable(GL::GL_COLOR_MATERIAL);
        // Read before the wire frame mode can turn lighting off, so that the caller's setting can
        // be put back after the drawing.
        const bool lighting = GL::glIsEnabled(GL::GL_LIGHTING) != 0;
        if (qnvEngineDebug::GetInstance()->m_WireFrame.value)
        {
            GL::glPolygonMode(GL::GL_FRONT_AND_BACK, GL::GL_LINE);
            GL::glDisable(GL::GL_LIGHTING);
        }
        WorpieceRenderData request(*stock);
        request.progress = progress;
        request.options = options;
        GL::glEnable(GL::GL_CULL_FACE);
        DrawSectionedWorkpiece(request);
        if (lighting)
            GL::glEnable(GL::GL_LIGHTING);
    }
    renderData.Reset();
    return true;
}

// Shares the section planes and caps with the other stocks; only the turning flag makes
// RenderFullVolumeWorkpiece draw the field instead. The request holds a plain pointer to the
// field, needed just for this call.
void qnvOpenGLOutput::DrawTurningWorkpiece(qnvWorkpiece& stock, qnvUpdatedRenderable_RotationalFieldInstance& field,
                                           float edgeThreshold, qnIProgressHandlerBase* progress)
{
    CaptureViewState();
    WorpieceRenderData request(stock);
    request.progress = progress;
    request.turning = true;
    request.rotationalField = &field;
    request.edgeThreshold = edgeThreshold;
    DrawSectionedWorkpiece(request);
}
} // namespace Ardeval

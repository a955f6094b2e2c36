/*
 * Draws groups of triangles and edge lines with fixed-function OpenGL, through display lists or
 * vertex buffers as chosen at construction. GetRenderer hands out the renderer of that choice to
 * be filled, and Draw later walks the groups it holds. Draw saves the OpenGL state, sets lighting,
 * offset and polygon mode, draws triangles before edges and leaves it to a guard object to put the
 * state back. Keyed display lists and one extra list live beside the groups; GetList and
 * GetExtraList prepare them for recording. Reset and Clear empty the groups of the chosen renderer
 * together with these lists.
 */
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <exception>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;
using ArdevalUtil::qnGLList;

// Part of the glPushAttrib mask in Draw: it makes glPopAttrib bring back the polygon mode and the
// offset factor and units as well as the enable switches.
constexpr GL::GLbitfield kPolygonBit = 0x00000008;

// Steps 7 and 8 of a draw on every way out. Their own reports must not leave
// the destructor while an exception unwinds, so they are dropped.
class DrawStateGuard
{
public:
    DrawStateGuard() = default;
    // The two switches as the draw found them; restored only once known.
    void Remember(bool lighting, bool colorMaterial)
    {
        m_lighting = lighting;
        m_colorMaterial = colorMaterial;
        m_known = true;
    }
    ~DrawStateGuard()
    {
        try
        {
            if (m_known)
            {
                Restore(GL::GL_COLOR_MATERIAL, m_colorMaterial);
                Restore(GL::GL_LIGHTING, m_lighting);
            }
        }
        catch (...)
        {
        }
        // A try of its own, so a failing restore above still pops the entry Draw pushed and the
        // attribute stack stays balanced.
        try
        {
            GL::glPopAttrib();
        }
        catch (...)
        {
        }
    }
    DrawStateGuard(const DrawStateGuard&) = delete;
    DrawStateGuard& operator=(const DrawStateGuard&) = delete;

private:
    static void Restore(GL::GLenum cap, bool on)
    {
        if (on)
            GL::glEnable(cap);
        else
            GL::glDisable(cap);
    }
    bool m_lighting = false;
    bool m_colorMaterial = false;
    bool m_known = false;
};

void CallList(const qnGLList& list)
{
    // Name 0 is no display list in OpenGL, so such an entry is passed over.
    if (list.GetName() != 0)
        list.Call();
}

// With no ids, the visible groups are drawn in map order. With ids, the order given decides: ids
// {7, 3, 7} draw group 7, then 3, then 7 again, while unknown or hidden ones are skipped.
template <class Map, class Draw>
void WalkGroups(const Map& groups, const std::vector<std::int32_t>& ids, Draw draw)
{
    if (ids.empty())
    {
        for (const auto& entry : groups)
            if (entry.second.visible)
                draw(entry.second);
        return;
    }
    for (std::int32_t id : ids)
    {
        const auto found = groups.find(id);
        if (found != groups.end() && found->second.visible)
            draw(found->second);
    }
}

// Called after the triangles. Lines take their own vertex colors once lighting is off, and the
// guard in Draw undoes these changes.
void PrepareEdges()
{
    GL::glDisable(GL::GL_POLYGON_OFFSET_FILL);
    GL::glStencilOp(GL::GL_KEEP, GL::GL_KEEP, GL::GL_KEEP);
    GL::glDisable(GL::GL_LIGHTING);
}
} // namespace

qnvGLRenderTarget::qnvGLRenderTarget(ArdevalUtil::qnGLResourceManager* manager, bool useVertexBuffers)
    : m_resourceManager(manager), m_useLists(!useVertexBuffers)
{
    SetResourceManager(manager);
}

qnvGLRenderTarget::~qnvGLRenderTarget()
{
    m_bufferRenderer.Clear();
    m_listsRenderer.Clear();
    m_extraList.Release();
    for (auto& entry : m_keyedLists)
        entry.second.Release();
}

ArdevalUtil::qnvAbstractRendererBase& qnvGLRenderTarget::GetRenderer()
{
    if (m_useLists)
        return m_listsRenderer;
    return m_bufferRenderer;
}

void qnvGLRenderTarget::SetTexturing(qnvWorkpieceTexture* textures, std::uint32_t textureColor,
                                     std::uint32_t untexturedColor, bool useUntexturedColor)
{
    m_listsRenderer.SetTexturing(textures, textureColor, untexturedColor, useUntexturedColor);
}

void qnvGLRenderTarget::SetResourceManager(ArdevalUtil::qnGLResourceManager* manager)
{
    m_bufferRenderer.SetResourceManager(manager);
    m_listsRenderer.SetResourceManager(manager);
    m_resourceManager = manager;
}

void qnvGLRenderTarget::Clear()
{
    if (m_useLists)
        m_listsRenderer.Clear();
    else
        m_bufferRenderer.Clear();
    ClearLists();
}

void qnvGLRenderTarget::Reset(std::int32_t count, std::int32_t first)
{
    if (m_useLists)
        m_listsRenderer.ResetGroups(count, first);
    else
        m_bufferRenderer.ResetGroups(count, first);
    ResetLists(count, first);
}

void qnvGLRenderTarget::ClearLists()
{
    for (auto& entry : m_keyedLists)
        entry.second.Release();
    m_keyedLists.clear();
    m_extraList.Release();
}

void qnvGLRenderTarget::ResetLists(std::int32_t count, std::int32_t first)
{
    ClearLists();
    // Creates the entries up front: count 3 and first 10 give the keys 10, 11 and 12.
    for (std::int32_t key = first; key < first + count; ++key)
        m_keyedLists[key];
}

qnGLList& qnvGLRenderTarget::GetList(std::int32_t key)
{
    qnGLList& list = m_keyedLists[key];
    list.Prepare(m_resourceManager);
    return list;
}

qnGLList& qnvGLRenderTarget::GetExtraList()
{
    m_extraList.Prepare(m_resourceManager);
    return m_extraList;
}

void qnvGLRenderTarget::CallLists() const
{
    for (const auto& entry : m_keyedLists)
        CallList(entry.second);
    CallList(m_extraList);
}

void qnvGLRenderTarget::Draw(bool triangles, bool polygonOffset, bool wireFrame, bool smooth, float offsetFactor,
                             float offsetUnits, const std::vector<std::int32_t>& groupIds)
{
    // Pushed before the guard exists, because the guard's destructor pops. The inner block ends
    // the guard's life before the lists at the end are called.
    GL::glPushAttrib(GL::GL_ENABLE_BIT | GL::GL_STENCIL_BUFFER_BIT | kPolygonBit);
    {
        DrawStateGuard guard;
        const bool lighting = GL::glIsEnabled(GL::GL_LIGHTING) != GL::GL_FALSE;
        // If one of these queries throws, nothing has been remembered and the guard just pops.
        guard.Remember(lighting, GL::glIsEnabled(GL::GL_COLOR_MATERIAL) != GL::GL_FALSE);
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_COLOR_MATERIAL);
        GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
        // The same flag asks for edges further down: filled faces are shifted in depth so that
        // lines lying on them can stay visible.
        if (polygonOffset)
        {
            GL::glEnable(GL::GL_POLYGON_OFFSET_FILL);
            GL::glPolygonOffset(offsetFactor, offsetUnits);
        }
        if (wireFrame)
        {
            GL::glPolygonMode(GL::GL_FRONT_AND_BACK, GL::GL_LINE);
            GL::glDisable(GL::GL_LIGHTING);
        }
        GL::glShadeModel(smooth ? GL::GL_SMOOTH : GL::GL_FLAT);
        if (m_useLists)
            DrawListGroups(triangles, polygonOffset, groupIds);
        else
            DrawBufferGroups(triangles, polygonOffset, groupIds);
    }
    CallLists();
}

void qnvGLRenderTarget::DrawListGroups(bool triangles, bool edges, const std::vector<std::int32_t>& groupIds)
{
    const auto call = [](const ArdevalUtil::qnGLListGroup& group) { CallList(group.list); };
    if (triangles)
        WalkGroups(m_listsRenderer.GetTriangleGroups(), groupIds, call);
    // The id filter applies to triangles; the empty list passed for the lines takes in each
    // visible line group.
    if (edges)
    {
        PrepareEdges();
        WalkGroups(m_listsRenderer.GetLineGroups(), {}, call);
    }
    CallLists();
}

void qnvGLRenderTarget::DrawBufferGroups(bool triangles, bool edges, const std::vector<std::int32_t>& groupIds)
{
    if (triangles)
    {
        m_bufferRenderer.EnableTriangleArrays();
        WalkGroups(m_bufferRenderer.GetTriangleGroups(), groupIds,
                   [](const ArdevalUtil::qnGLBufferGroup& group) { group.DrawTriangles(40, 16, 0, 28); });
        m_bufferRenderer.DisableTriangleArrays();
    }
    if (edges)
    {
        PrepareEdges();
        m_bufferRenderer.EnableLineArrays();
        WalkGroups(m_bufferRenderer.GetLineGroups(), {},
                   [](const ArdevalUtil::qnGLBufferGroup& group) { group.DrawLines(28, 16, 0); });
        m_bufferRenderer.DisableLineArrays();
    }
    // Unbinds the buffer, since array pointers set later would otherwise be read as offsets into
    // it.
    GL::glBindBuffer(GL::GL_ARRAY_BUFFER, 0);
    CallLists();
}

bool qnvGLRenderTarget::CanDraw() const
{
    // Display lists need just a current context, while buffers ask for a version level above 1.
    if (m_useLists)
        return GL::HasCurrentContext();
    return GL::GetVersionLevel() > 1;
}
} // namespace Ardeval

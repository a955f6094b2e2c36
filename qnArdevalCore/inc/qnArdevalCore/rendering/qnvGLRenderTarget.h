#pragma once
// The GL render target of a stock render manager: a display-list renderer
// and a vertex-buffer renderer, exactly one of them active (the one groups
// go to and are drawn from), plus extra display lists the manager compiles
// itself, by integer key and one unkeyed, replayed after the groups.
//
// The display-list renderer is the textured one: SetTexturing installs the
// texture set (not owned) and its two colours there, for the groups compiled
// from then on; vertex buffers draw untextured.
//
// GetList and GetExtraList give a list a GL name when it has none; a list
// made while the resource manager was invalid (the name 0) is made anew.
// CallLists replays keyed lists in ascending key order, then the extra list,
// skipping the name 0; an invalid list reports "Error! Cannot call invalid
// qnGLList" and, when GL does not know it, "Error! GL List is CRITICALLY
// invalid", and the replay goes on.
//
// Draw walks the groups inside pushed attributes with lighting and colour
// material on: all triangle groups in ascending id order, or the given ids
// in their order (ids without a group draw nothing; hidden groups are not
// drawn), then, with polygon offset, every line group without lighting,
// offset or stencil writes. The attributes are restored on every way out,
// an exception passing on unchanged.
//
// All GL calls go through the checked entry points; one thread draws.
#include <qnArdevalCore/rendering/qnGLListsTexturedRenderer.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>

#include <cstdint>
#include <map>
#include <vector>

namespace Ardeval
{
class qnvGLRenderTarget
{
public:
    qnvGLRenderTarget(ArdevalUtil::qnGLResourceManager* manager, bool useVertexBuffers);
    ~qnvGLRenderTarget();
    qnvGLRenderTarget(const qnvGLRenderTarget&) = delete;
    qnvGLRenderTarget& operator=(const qnvGLRenderTarget&) = delete;

    ArdevalUtil::qnvAbstractRendererBase& GetRenderer();
    bool UsesLists() const { return m_useLists; }
    void SetTexturing(qnvWorkpieceTexture* textures, std::uint32_t textureColor, std::uint32_t untexturedColor,
                      bool useUntexturedColor);
    void SetResourceManager(ArdevalUtil::qnGLResourceManager* manager);
    // The active renderer drops its groups; then ClearLists.
    void Clear();
    // The active renderer holds count empty triangle groups from first and
    // count line groups after them; then ResetLists.
    void Reset(std::int32_t count, std::int32_t first);
    void ClearLists();
    // Keys first .. first + count - 1, each with an empty list (no GL name).
    void ResetLists(std::int32_t count, std::int32_t first);
    ArdevalUtil::qnGLList& GetList(std::int32_t key);
    ArdevalUtil::qnGLList& GetExtraList();
    void CallLists() const;

    void Draw(bool triangles, bool polygonOffset, bool wireFrame, bool smooth, float offsetFactor,
              float offsetUnits, const std::vector<std::int32_t>& groupIds);
    void DrawListGroups(bool triangles, bool edges, const std::vector<std::int32_t>& groupIds);
    void DrawBufferGroups(bool triangles, bool edges, const std::vector<std::int32_t>& groupIds);
    // Lists: a context is current; buffers: GL above level 1.
    bool CanDraw() const;

    const std::map<std::int32_t, ArdevalUtil::qnGLList>& GetKeyedLists() const { return m_keyedLists; }
    qnGLListsTexturedRenderer& GetListsRenderer() { return m_listsRenderer; }
    ArdevalUtil::qnGLBufferRenderer& GetBufferRenderer() { return m_bufferRenderer; }

private:
    std::map<std::int32_t, ArdevalUtil::qnGLList> m_keyedLists;
    ArdevalUtil::qnGLResourceManager* m_resourceManager;
    ArdevalUtil::qnGLList m_extraList;
    bool m_useLists;
    qnGLListsTexturedRenderer m_listsRenderer;
    ArdevalUtil::qnGLBufferRenderer m_bufferRenderer;
};
} // namespace Ardeval

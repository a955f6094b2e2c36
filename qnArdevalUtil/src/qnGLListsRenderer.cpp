/*
 * Keeps triangle and line groups as compiled GL display lists. A setter first checks its
 * arguments, then prepares the group's list, opens it, sends every vertex in immediate mode and
 * closes it; calling the list later replays the recording. List names come from the resource
 * manager and belong to a context, so the handles test their validity before GL sees a name.
 * Setting a group with no vertices releases its list.
 */
#include <qnArdevalUtil/qnGLListsRenderer.h>

#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnException.h>

namespace ArdevalUtil
{
namespace
{
using GL = qnGLFunctions;

const char* const kCannotCompile = "Error! Cannot compile invalid qnGLList";

[[noreturn]] void ThrowFromLists(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

void LogFromDestructor(const misc::qnException& error) noexcept
{
    try
    {
        LogStreamHandle stream = nullptr;
        WriteLogLine(stream, error.GetMessage().c_str());
    }
    catch (...)
    {
    }
}

bool OwnedBySelection(const qnGLResourceManager* manager)
{
    return manager != nullptr && manager->IsValid();
}

// Caller errors are refused before a list is touched: a compile reads the
// vertices that the indices name.
void CheckGroup(const char* operation, const void* vertices, std::size_t vertexCount, bool indexed,
                const std::uint32_t* indices, std::size_t indexCount)
{
    // With no vertices there is nothing to compile, so the pointers and indices are not examined.
    if (vertexCount == 0)
        return;
    if (vertices == nullptr)
        ThrowFromLists(operation, L"No vertex data for a non-empty group");
    if (!indexed || indexCount == 0)
        return;
    if (indices == nullptr)
        ThrowFromLists(operation, L"No index data for a non-empty index count");
    // The indices run from 0, so with 4 vertices the index 3 passes and 4 is refused. The setters
    // read the vertices through these indices without another test.
    for (std::size_t k = 0; k < indexCount; ++k)
        if (indices[k] >= vertexCount)
            ThrowFromLists(operation, L"Vertex index beyond the vertices");
}
} // namespace

// --- list handle ---

qnGLList::~qnGLList()
{
    try
    {
        Release();
    }
    catch (const misc::qnException& error)
    {
        LogFromDestructor(error);
    }
}

void qnGLList::Release()
{
    // The name 0 stands for no list, so nothing is deleted; a manager still attached stays until
    // Prepare drops it.
    if (m_name == 0)
        return;
    qnGLResourceManager* manager = GetManager();
    // The handle is cleared before the deletion, so a throw from DeleteList cannot lead to a
    // second deletion of the same name.
    const std::uint32_t name = m_name;
    m_name = 0;
    ForgetManager();
    if (manager != nullptr)
        manager->DeleteList(name);
}

void qnGLList::Drop()
{
    m_name = 0;
    ForgetManager();
}

void qnGLList::Prepare(qnGLResourceManager* manager)
{
    // An existing name is kept: compiling into it again replaces the old contents.
    if (m_name != 0)
        return;
    // A list made while the resource manager was invalid got the name 0
    // and keeps its manager: it holds nothing and starts again.
    if (GetManager() != nullptr)
        Drop();
    Initialise(manager);
    m_name = manager->CreateList();
}

bool qnGLList::IsValid() const
{
    // A list needs both a name and a valid manager.
    return m_name != 0 && OwnedBySelection(GetManager());
}

void qnGLList::Begin(unsigned mode)
{
    // The list must be opened before the primitive, because GL does not allow glNewList between
    // glBegin and glEnd.
    Open();
    GL::glBegin(mode);
}

void qnGLList::Open()
{
    bool open = true;
    if (!IsValid())
    {
        ReportError(kCannotCompile);
        // A name that GL knows may still be compiled into, but not when the handle belongs to
        // another context: the same number could name an unrelated list here, which would be
        // overwritten.
        open = !BelongsToOtherContext() && GL::glIsList(m_name) != GL::GL_FALSE;
    }
    // GL_COMPILE only records; nothing is drawn until the list is called.
    if (open)
        GL::glNewList(m_name, GL::GL_COMPILE);
}

void qnGLList::BeginLines()
{
    Begin(GL::GL_LINES);
}

void qnGLList::BeginTriangles()
{
    Begin(GL::GL_TRIANGLES);
}

void qnGLList::End()
{
    // The primitive has to end first, since glEndList is an error between glBegin and glEnd.
    GL::glEnd();
    Close();
}

void qnGLList::Close()
{
    if (!IsValid())
    {
        ReportError(kCannotCompile);
        // The same conditions as in Open, so that a list which was not opened for these reasons is
        // not closed either.
        if (BelongsToOtherContext() || GL::glIsList(m_name) == GL::GL_FALSE)
            return;
    }
    GL::glEndList();
}

void qnGLList::Call() const
{
    if (!IsValid())
    {
        ReportError("Error! Cannot call invalid qnGLList");
        // The name means another context's list here.
        if (BelongsToOtherContext())
            return;
        // In its own context a list with an invalid manager is still called as long as GL knows
        // the name; only an unknown name gets the second report.
        if (GL::glIsList(m_name) == GL::GL_FALSE)
        {
            ReportError("Error! GL List is CRITICALLY invalid");
            return;
        }
    }
    GL::glCallList(m_name);
}

void qnGLList::AddColoredVertex(const float* color, const float* position)
{
    // The vertex call has to come last: glVertex3fv takes the colour and normal that are current
    // at that moment.
    GL::glColor4fv(color);
    GL::glVertex3fv(position);
}

void qnGLList::AddColoredNormalVertex(const float* normal, const float* color, const float* position)
{
    GL::glColor4fv(color);
    GL::glNormal3fv(normal);
    GL::glVertex3fv(position);
}

void qnGLList::AddNormalVertex(const float* normal, const float* position)
{
    GL::glNormal3fv(normal);
    GL::glVertex3fv(position);
}

// Starts a primitive without opening a list. Between Open and Close it can be paired with
// EndPrimitive several times, while Begin and End hold a single primitive.
void qnGLList::BeginTrianglePrimitive()
{
    GL::glBegin(GL::GL_TRIANGLES);
}

void qnGLList::EndPrimitive()
{
    GL::glEnd();
}

// --- list range handle ---

qnGLListArray::~qnGLListArray()
{
    try
    {
        Release();
    }
    catch (const misc::qnException& error)
    {
        LogFromDestructor(error);
    }
}

void qnGLListArray::Release()
{
    if (m_first == 0)
        return;
    qnGLResourceManager* manager = GetManager();
    const std::uint32_t first = m_first;
    // The count is copied along with the first name, since the deletion needs both after the
    // handle is cleared.
    const std::int32_t count = m_count;
    m_first = 0;
    m_count = 0;
    ForgetManager();
    if (manager != nullptr)
        manager->DeleteListArray(first, count);
}

bool qnGLListArray::IsValid() const
{
    return m_first != 0 && OwnedBySelection(GetManager());
}

void qnGLListArray::SetListBase()
{
    if (!IsValid())
    {
        ReportError("Error! Cannot call glListBase on a base of the invalid qnGLListArray");
        if (GL::glIsList(m_first) == GL::GL_FALSE)
            return;
    }
    // glCallLists adds this base to each element it is given: with the base 100, the element 65
    // calls list 165.
    GL::glListBase(m_first);
}

// --- manager ---

qnGLListsManager::~qnGLListsManager()
{
    try
    {
        Clear();
    }
    catch (const misc::qnException& error)
    {
        LogFromDestructor(error);
    }
}

qnGLListGroup* qnGLListsManager::FindGroup(std::int32_t groupId)
{
    // An id held by both maps resolves to the triangle group.
    auto found = m_triangleGroups.find(groupId);
    if (found != m_triangleGroups.end())
        return &found->second;
    found = m_lineGroups.find(groupId);
    return found != m_lineGroups.end() ? &found->second : nullptr;
}

void qnGLListsManager::DeleteGroup(std::int32_t groupId)
{
    qnGLListGroup* group = FindGroup(groupId);
    if (group != nullptr)
    {
        // Only the list goes; the entry stays and gets a new list when the group is next set with
        // vertices.
        group->list.Release();
        group->visible = true;
    }
    else if (m_throwOnMissingGroup)
    {
        ThrowFromLists("ArdevalUtil::qnGLListsManager::DeleteGroup", L"Group not found in the container!");
    }
}

void qnGLListsManager::UpdateGroupVisibility(std::int32_t groupId, bool visible)
{
    qnGLListGroup* group = FindGroup(groupId);
    // A missing group throws here whatever m_throwOnMissingGroup says, unlike in DeleteGroup.
    if (group == nullptr)
        ThrowFromLists("ArdevalUtil::qnGLListsManager::UpdateGroupVisibility", L"Group not found in the container!");
    group->visible = visible;
}

void qnGLListsManager::ResetGroups(std::int32_t count, std::int32_t first)
{
    Clear();
    // Line ids follow directly after the triangle ids: a count of 2 from 0 makes triangle groups 0
    // and 1 and line groups 2 and 3.
    for (std::int32_t i = first; i < first + count; ++i)
    {
        m_triangleGroups[i];
        m_lineGroups[count + i];
    }
}

void qnGLListsManager::Clear()
{
    m_triangleGroups.clear();
    m_lineGroups.clear();
}

void qnGLListsManager::PrepareList(qnGLList& list)
{
    // The manager must not be null, because Prepare calls it to create a name.
    list.Prepare(m_resourceManager);
}

// --- render target ---

void qnGLListsRenderer::CheckTriangleGroup(const char* operation, const qnvTriangleVertex* vertices,
                                           std::size_t vertexCount, bool indexed, const std::uint32_t* indices,
                                           std::size_t indexCount)
{
    CheckGroup(operation, vertices, vertexCount, indexed, indices, indexCount);
}

void qnGLListsRenderer::SetGroupVisibility(std::int32_t groupId, bool visible)
{
    UpdateGroupVisibility(groupId, visible);
}

void qnGLListsRenderer::DeleteGroup(std::int32_t groupId)
{
    // Qualified so that the manager's method runs; the plain name would call this one again.
    qnGLListsManager::DeleteGroup(groupId);
}

void qnGLListsRenderer::SetTriangles(std::int32_t groupId, const qnvTriangleVertex* vertices, std::size_t vertexCount,
                                     bool indexed, const std::uint32_t* indices, std::size_t indexCount,
                                     const qnvTriangleAttributes*)
{
    // The check comes before the map access, so a refused call leaves the groups and their lists
    // as they were.
    CheckGroup("ArdevalUtil::qnGLListsRenderer::SetTriangles", vertices, vertexCount, indexed, indices, indexCount);
    qnGLListGroup& group = TriangleGroups()[groupId];
    if (vertexCount == 0)
    {
        // A group that holds no list keeps its visibility; one that loses its list here becomes
        // visible again.
        if (group.list.GetName() != 0)
        {
            group.list.Release();
            group.visible = true;
        }
        return;
    }
    PrepareList(group.list);
    group.list.BeginTriangles();
    // The flag decides, not the index count: an indexed group with 0 indices compiles an empty
    // list. A quad of 4 vertices and 6 indices sends 6 vertices, with the shared corners sent
    // twice.
    if (indexed)
    {
        for (std::size_t k = 0; k < indexCount; ++k)
        {
            const qnvTriangleVertex& v = vertices[indices[k]];
            qnGLList::AddColoredNormalVertex(v.normal, v.color, v.position);
        }
    }
    else
    {
        for (std::size_t k = 0; k < vertexCount; ++k)
            qnGLList::AddColoredNormalVertex(vertices[k].normal, vertices[k].color, vertices[k].position);
    }
    group.list.End();
}

// Follows the steps of SetTriangles on the line groups, without normals. Each pair of vertices
// sent makes one segment, so 4 indices give 2 lines.
void qnGLListsRenderer::SetLines(std::int32_t groupId, const qnvLineVertex* vertices, std::size_t vertexCount,
                                 bool indexed, const std::uint32_t* indices, std::size_t indexCount)
{
    CheckGroup("ArdevalUtil::qnGLListsRenderer::SetLines", vertices, vertexCount, indexed, indices, indexCount);
    qnGLListGroup& group = LineGroups()[groupId];
    if (vertexCount == 0)
    {
        if (group.list.GetName() != 0)
        {
            group.list.Release();
            group.visible = true;
        }
        return;
    }
    PrepareList(group.list);
    group.list.BeginLines();
    if (indexed)
    {
        for (std::size_t k = 0; k < indexCount; ++k)
        {
            const qnvLineVertex& v = vertices[indices[k]];
            qnGLList::AddColoredVertex(v.color, v.position);
        }
    }
    else
    {
        for (std::size_t k = 0; k < vertexCount; ++k)
            qnGLList::AddColoredVertex(vertices[k].color, vertices[k].position);
    }
    // Has to follow the last vertex: until the list is closed, GL goes on recording the calls that
    // can be compiled into it.
    group.list.End();
}
} // namespace ArdevalUtil

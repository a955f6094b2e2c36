#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <cstring>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

// Whole words only: one extension name may begin another.
bool HasExtension(const char* extensions, const char* name)
{
    if (extensions == nullptr)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(extensions, name); p != nullptr; p = std::strstr(p + 1, name))
    {
        const bool starts = p == extensions || p[-1] == ' ';
        const bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}
} // namespace

void qnvDeferredRenderOperations::DeleteDisplayLists()
{
    if (displayListNames.empty() || !GL::HasCurrentContext())
        return;
    GL::ScopedLock lock;
    for (std::uint32_t name : displayListNames)
        if (GL::glIsList(name))
            GL::glDeleteLists(name, 1);
    displayListNames.clear();
}

void qnvDeferredRenderOperations::DeleteBuffers()
{
    if (bufferNames.empty() || !GL::HasCurrentContext())
        return;
    GL::ScopedLock lock;
    const char* extensions = reinterpret_cast<const char*>(GL::glGetString(GL::GL_EXTENSIONS));
    if (!HasExtension(extensions, "GL_ARB_vertex_buffer_object"))
        return;
    GL::glDeleteBuffers(static_cast<GL::GLsizei>(bufferNames.size()), bufferNames.data());
    bufferNames.clear();
}
} // namespace Ardeval

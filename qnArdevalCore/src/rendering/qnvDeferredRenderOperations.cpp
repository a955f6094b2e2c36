/*
 * Deletes the GL display lists and buffers held by name, one method for each kind, when a context
 * is current. Both hold the GL lock during the calls and empty their list of names whether or not
 * a deletion took place.
 */
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>

#include <qnArdevalCore/diagnostics/qnvRuntime.h>

#include <qnArdevalUtil/qnGLFunctions.h>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;
} // namespace

void qnvDeferredRenderOperations::DeleteDisplayLists()
{
    if (displayListNames.empty())
        return;
    if (GL::HasCurrentContext())
    {
        GL::ScopedLock lock;
        // Names the current context does not know are passed over.
        for (std::uint32_t name : displayListNames)
            if (GL::glIsList(name))
                GL::glDeleteLists(name, 1);
    }
    displayListNames.clear();
}

void qnvDeferredRenderOperations::DeleteBuffers()
{
    if (bufferNames.empty())
        return;
    if (GL::HasCurrentContext())
    {
        GL::ScopedLock lock;
        if (GL::glGetString(GL::GL_VERSION) != nullptr && IsGLExtensionSupported("GL_ARB_vertex_buffer_object"))
            GL::glDeleteBuffers(static_cast<GL::GLsizei>(bufferNames.size()), bufferNames.data());
    }
    // Names no context can delete are forgotten all the same.
    bufferNames.clear();
}
} // namespace Ardeval

#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>

#include <qnArdevalUtil/qnGLFunctions.h>

namespace Ardeval
{
void qnvDeferredRenderOperations::DeleteDisplayLists()
{
    for (const std::uint32_t name : displayListNames)
        ArdevalUtil::qnGLFunctions::glDeleteLists(name, 1);
    displayListNames.clear();
}
} // namespace Ardeval

/*
 * Throws the library's exception for a bounding box tree of invalid size.
 */
#include "cadcam/qnBoundingBoxesTree.h"

#include <misc/qnException.h>

namespace cadcam
{
namespace detail
{
void ThrowInvalidTreeSize()
{
    throw misc::qnException(0, misc::qnstring(L"qnBoundingBoxesTree::Tree has invalid size."));
}
} // namespace detail
} // namespace cadcam

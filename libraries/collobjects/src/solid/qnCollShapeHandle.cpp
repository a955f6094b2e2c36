/*
 * Deletes the held library shape when its handle is destroyed.
 */
#include "collobjects/solid/qnCollShapeHandle.h"

#include <collision/api/ShapeApi.h>

namespace solid
{
qnCollShapeHandle::~qnCollShapeHandle()
{
    if (m_shape != nullptr)
        DT_DeleteShape(m_shape);
}
} // namespace solid

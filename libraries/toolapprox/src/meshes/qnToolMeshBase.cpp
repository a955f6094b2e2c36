/*
 * Defines the destructors of both mesh base types out of line.
 */
#include "toolapprox/qnToolMeshBase.h"

namespace cadcam
{
qnToolMeshAuxiliary::~qnToolMeshAuxiliary() = default;
qnToolMeshBase<double>::~qnToolMeshBase() = default;
} // namespace cadcam

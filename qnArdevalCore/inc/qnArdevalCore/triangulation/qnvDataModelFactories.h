#pragma once
// What a new stock of a data model is made of: 1 the 3-axis stock with its
// ROAM triangulator and height-field renderer, 2 the three-direction stock
// (direction mode clear) with the marching-segments triangulator and the
// extended workpiece renderer, 3 the three-direction stock in direction mode
// with the two placeholders. Each returns an owning auto pointer; any
// other model throws misc::qnException "NOT_IMPLEMENTED" before anything is
// created.
#include <misc/qnAutoPointer.h>

#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;
class qnvTriangulator;
class qnvWorkpieceRenderer;

misc::qnAutoPointer<qnvTriangulator> CreateTriangulatorForDataModel(std::int32_t model);
misc::qnAutoPointer<qnvWorkpieceRenderer> CreateRendererForDataModel(std::int32_t model);
// The stock, then its triangulator, then its renderer.
misc::qnAutoPointer<qnvWorkpiece> CreateWorkpieceForDataModel(std::int32_t model);
} // namespace Ardeval

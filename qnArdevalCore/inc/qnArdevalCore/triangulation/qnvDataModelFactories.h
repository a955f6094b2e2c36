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

namespace ArdevalUtil
{
// The data models, stored under "WorkPieceRepresentation" by their names.
enum WorkpieceRepresentations : std::int32_t
{
    QNV_FM_FIELD = 1,
    QNV_FM_EXTFIELD = 2,
    QNV_FM_DEXELBLOCK = 3,
};

// "QNV_FM_FIELD", "QNV_FM_EXTFIELD" or "QNV_FM_DEXELBLOCK"; null for any other value.
const char* GetWorkpieceRepresentationName(std::int32_t model);
} // namespace ArdevalUtil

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

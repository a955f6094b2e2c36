/*
 * Turns a data model number into its name or into the objects that work on it. The workpiece
 * factory calls the other two with its own number, so stock, triangulator and renderer match; a
 * new model must therefore be added to all three. The factories throw on an unknown number.
 */
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <qnArdevalCore/rendering/qnvExtWorkpieceRenderer.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMarchingSegments.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <misc/qnException.h>

namespace ArdevalUtil
{
// An unknown number gives a null pointer here, not an exception, so callers must test the result.
// The strings are literals and must not be freed.
const char* GetWorkpieceRepresentationName(std::int32_t model)
{
    switch (model)
    {
    case QNV_FM_FIELD:
        return "QNV_FM_FIELD";
    case QNV_FM_EXTFIELD:
        return "QNV_FM_EXTFIELD";
    case QNV_FM_DEXELBLOCK:
        return "QNV_FM_DEXELBLOCK";
    default:
        return nullptr;
    }
}
} // namespace ArdevalUtil

namespace Ardeval
{
namespace
{
// Being noreturn, it lets the switches below end in a default branch that returns nothing.
[[noreturn]] void ThrowUnknownModel()
{
    throw misc::qnException(0, misc::qnstring(L"NOT_IMPLEMENTED"));
}
} // namespace

misc::qnAutoPointer<qnvTriangulator> CreateTriangulatorForDataModel(std::int32_t model)
{
    switch (model)
    {
    case 1:
        return misc::qnAutoPointer<qnvTriangulator>(new qnvROAMTriangulator());
    case 2:
        return misc::qnAutoPointer<qnvTriangulator>(new qnvExtTriangulatorMarchingSegments());
    case 3:
        return misc::qnAutoPointer<qnvTriangulator>(new qnvTriangulatorNotImplemented());
    default:
        ThrowUnknownModel();
    }
}

misc::qnAutoPointer<qnvWorkpieceRenderer> CreateRendererForDataModel(std::int32_t model)
{
    switch (model)
    {
    case 1:
        return misc::qnAutoPointer<qnvWorkpieceRenderer>(new qnvHeightFieldRenderer());
    case 2:
        return misc::qnAutoPointer<qnvWorkpieceRenderer>(new qnvExtWorkpieceRenderer());
    case 3:
        return misc::qnAutoPointer<qnvWorkpieceRenderer>(new qnvWorkpieceRendererNotImplemented());
    default:
        ThrowUnknownModel();
    }
}

misc::qnAutoPointer<qnvWorkpiece> CreateWorkpieceForDataModel(std::int32_t model)
{
    // Checked before anything is allocated; after this, a number other than 1 can only be 2 or 3.
    if (model < 1 || model > 3)
        ThrowUnknownModel();
    misc::qnAutoPointer<qnvWorkpiece> stock;
    if (model == 1)
        stock = misc::qnAutoPointer<qnvWorkpiece>(new qnvFieldWorkpiece());
    else
    {
        // Models 2 and 3 share this class and differ in the direction mode. The typed pointer is
        // kept because SetDirectionMode is called on it after stock has taken ownership.
        auto* field = new qnvExtFieldWorkpiece();
        stock = misc::qnAutoPointer<qnvWorkpiece>(field);
        field->SetDirectionMode(model == 3);
    }
    stock->SetTriangulator(CreateTriangulatorForDataModel(model));
    stock->SetRenderer(CreateRendererForDataModel(model));
    return stock;
}
} // namespace Ardeval

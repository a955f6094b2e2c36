/*
 * Runs a functor over the surface elements of a workpiece and returns how many calls it made.
 * Iterate picks the storage by the workpiece's runtime type and throws for a type it does not
 * know. IterateSurfaces adds up the three direction surfaces through VisitSurface, and
 * SurfaceElementDataReset is a functor that clears per-element data.
 */
#include <qnArdevalCore/stock/NailIteration.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnmiscException.h>

namespace Ardeval
{
namespace
{
// An uninitialised surface counts as 0 and null cells are skipped. The functor's result is
// dropped, so it cannot end the walk early.
std::uint64_t VisitSurface(const qnvListSurface& surface, SurfaceElementFunctor& functor)
{
    std::uint64_t count = 0;
    if (!surface.IsInitialized())
        return 0;
    for (qnvSurfaceElementList* nail : surface.GetCells())
    {
        if (nail == nullptr)
            continue;
        for (qnvSurfaceElement& element : *nail)
        {
            functor(element);
            ++count;
        }
    }
    return count;
}
} // namespace

std::uint64_t NailIteration::Iterate(qnvWorkpiece& workpiece, SurfaceElementFunctor& functor)
{
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&workpiece))
    {
        std::uint64_t count = 0;
        // With the spindle on, the radial and then the axial nails of the rotational field are
        // visited instead of the three surfaces; both sets must exist.
        if (ext->GetTurningSpindleState().IsOn())
        {
            qnvRotationalField& field = ext->GetRotationalFieldInstance().GetFieldUnsafe();
            for (qnvTDexelField1d* nails : {field.radialNails.get(), field.axialNails.get()})
                for (std::int32_t k = 0; k < nails->GetCount(); ++k)
                    for (qnvSurfaceElement& element : nails->GetNail(k))
                    {
                        functor(element);
                        ++count;
                    }
            return count;
        }
        return IterateSurfaces(*ext, functor);
    }
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&workpiece))
    {
        std::uint64_t count = 0;
        for (qnvSurfaceElement& element : field->GetHeightField().GetElements())
        {
            functor(element);
            ++count;
        }
        return count;
    }
    throw misc::qnException(
        0, L"Ardeval::NailIteration::Iterate: Can not iterate over workpiece - unsupported type");
}

std::uint64_t NailIteration::IterateSurfaces(qnvExtFieldWorkpiece& workpiece, SurfaceElementFunctor& functor)
{
    std::uint64_t count = 0;
    for (int d = 0; d < 3; ++d)
        count += VisitSurface(workpiece.GetSurface(d), functor);
    return count;
}

// Height and normal are left as they are. A stamp of 0 is what Buffer::Describe reads as an
// element without a move, reported as move index -1.
bool serialization::SurfaceElementDataReset::operator()(qnvSurfaceElement& element)
{
    qnvVertexData& data = element.vertexData;
    data.stamp = 0;
    data.deviation = -1;
    data.chunkId = -1;
    data.flag0 = 0;
    data.flag1 = 0;
    data.flag2 = 0;
    return true;
}
} // namespace Ardeval

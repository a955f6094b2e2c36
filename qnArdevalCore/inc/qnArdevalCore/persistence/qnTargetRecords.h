#pragma once
// Archive records of the comparison targets: a target surface is its shared
// target (through an auto pointer, so a holder or a mesh shared by several
// targets is written once), the gouge and excess tolerances and its colour;
// a shared target (class version 1) is its mesh as an auto pointer; a
// colour is the parameters' colour record. Version 0 of the shared
// target held a stock in place of the mesh: refused, no stock of that kind
// is read by pointer.
#include "qnArdevalCore/comparison/qnvWorkpieceComparer.h"
#include "qnArdevalCore/diagnostics/qnvSharedTarget.h"
#include "qnArdevalCore/persistence/qnAutoPointerRecord.h"
#include "qnArdevalCore/persistence/qnGeometryRecords.h"
#include "qnArdevalCore/persistence/qnParametersRecords.h"
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"
#include "qnArdevalCore/rendering/qnvColorScheme.h"

#include <misc/qnException.h>

#include <boost/serialization/map.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/utility.hpp>

namespace boost
{
namespace serialization
{
template <class Archive> void save(Archive& archive, const Ardeval::qnvSharedTarget& shared, const unsigned int)
{
    // Taking the resource pointer locks the holder; the target is not changed.
    auto& holder = const_cast<Ardeval::qnvSharedTarget&>(shared);
    // The holder's lock is let go before the mesh is written; an empty slot
    // is a target without mesh.
    Ardeval::qnvSharedTarget::TargetPointer mesh;
    {
        const auto resource = holder.GetTargetResourcePointer();
        if (resource.Get() != nullptr)
            mesh = *resource;
    }
    archive << mesh;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvSharedTarget& shared, const unsigned int version)
{
    if (version == 0)
        throw misc::qnException(0, misc::qnstring(L"Ardeval::qnvSharedTarget: a target held as a stock is not read"));
    Ardeval::qnvSharedTarget::TargetPointer mesh;
    archive >> mesh;
    auto slot = shared.GetResourceSlotPointer();
    delete *slot;
    *slot = new Ardeval::qnvSharedTarget::TargetPointer(mesh);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvSharedTarget& shared, const unsigned int version)
{
    split_free(archive, shared, version);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvTargetSurface& target, const unsigned int)
{
    archive << target.target;
    archive << target.gougeTolerance;
    archive << target.excessTolerance;
    const Ardeval::qnvColorData color = Ardeval::qnvColorData::FromWord(target.color);
    archive << color;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvTargetSurface& target, const unsigned int)
{
    archive >> target.target;
    archive >> target.gougeTolerance;
    archive >> target.excessTolerance;
    Ardeval::qnvColorData color;
    archive >> color;
    target.color = color.ToWord();
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvTargetSurface& target, const unsigned int version)
{
    split_free(archive, target, version);
}
} // namespace serialization
} // namespace boost

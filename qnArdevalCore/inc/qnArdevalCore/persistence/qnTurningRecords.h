#pragma once
// Archive records of the turning state that stands on its own.
//
// The spindle state (class version 1): int rotary axis, byte turning-detected
// flag (consulted in automatic mode), byte stock-is-rotational flag, int
// turning mode; version 0 records hold an unused int before the mode. The
// mode is restored as stored: an unknown one is refused when the spindle is
// asked.
//
// The rotational field, through an auto pointer: its constructor arguments
// (the scalings of radialNails and axialNails, then two coordinate systems
// whose records are empty), then radialNails and axialNails, each as its
// scaling with its coordinate system, its extent and its nail pointers (a
// nail without elements as the null class id). The fields are not written
// into nor read from a simulation copy stream whose copy flag is set.
// Loading refuses a stored scaling that differs from the constructed one, a
// nail count other than the scaling's ("Ardeval::qnvTDexelField1d: nail
// count does not match its scaling"), a nail that is not a new object of its
// own, and grids more nails long than the stream's bytes can hold; a null
// nail becomes a nail without elements. The coordinate systems carry no
// base offset, so a field whose base offsets are not 0 is refused on save.
#include "qnArdevalCore/persistence/qnAutoPointerRecord.h"
#include "qnArdevalCore/persistence/qnNailRecords.h"

#include "qnArdevalCore/simulation/qnvTurningSpindleState.h"
#include "qnArdevalCore/stock/qnSimulationCopyStream.h"
#include "qnArdevalCore/turning/qnvRotationalField.h"

#include <misc/qnException.h>
#include <misc/qnmiscException.h>

#include <boost/serialization/split_free.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
// The frame of a 1-D field's nails; nothing of it is stored.
struct qnvCoordinateSystem_TranslatedOrigin
{
};

namespace turningrecords
{
template <class Archive> bool IsCopyingStream(Archive& archive)
{
    const auto* copy = dynamic_cast<const qnSimulationCopyStream*>(archive.GetStream());
    return copy != nullptr && copy->GetCopyFlag() != 0;
}

[[noreturn]] inline void RefuseField(const wchar_t* what)
{
    throw misc::qnException(0, misc::qnstring(L"Ardeval::qnvTDexelField1d: ") + misc::qnstring(what));
}
} // namespace turningrecords
} // namespace Ardeval

namespace boost
{
namespace serialization
{
template <class Archive>
void save(Archive& archive, const Ardeval::qnvTurningSpindleState& state, const unsigned int)
{
    archive << state.rotaryAxis;
    archive << state.turningDetected;
    archive << state.stockIsRotational;
    archive << state.mode;
}

template <class Archive>
void load(Archive& archive, Ardeval::qnvTurningSpindleState& state, const unsigned int version)
{
    archive >> state.rotaryAxis;
    archive >> state.turningDetected;
    archive >> state.stockIsRotational;
    if (version == 0)
    {
        std::int32_t unused = 0;
        archive >> unused;
    }
    archive >> state.mode;
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvTurningSpindleState& state, const unsigned int version)
{
    split_free(archive, state, version);
}

template <class Archive>
void serialize(Archive& archive, ArdevalUtil::qnFieldCoordinateScaling& scaling, const unsigned int)
{
    archive & scaling.count;
    archive & scaling.spacing;
    archive & scaling.length;
    archive & scaling.origin;
}

template <class Archive> void serialize(Archive&, Ardeval::qnvCoordinateSystem_TranslatedOrigin&, const unsigned int)
{
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvDexelfield_BoundedInitPolicy& policy, const unsigned int)
{
    archive & policy.min;
    archive & policy.max;
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvTField1d& field, const unsigned int)
{
    if (field.baseOffset != 0.0f)
        throw misc::qnException(
            0, misc::qnstring(L"Ardeval::qnvTField1d: a base offset other than 0 cannot be stored"));
    archive << field.scaling;
    const Ardeval::qnvCoordinateSystem_TranslatedOrigin system;
    archive << system;
}

// Read into a constructed field: the scaling must be the one it was built with.
template <class Archive> void load(Archive& archive, Ardeval::qnvTField1d& field, const unsigned int)
{
    ArdevalUtil::qnFieldCoordinateScaling stored;
    archive >> stored;
    if (!(stored == field.scaling))
        Ardeval::turningrecords::RefuseField(L"scaling does not match its field");
    Ardeval::qnvCoordinateSystem_TranslatedOrigin system;
    archive >> system;
}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvTField1d& field, const unsigned int version)
{
    split_free(archive, field, version);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvTDexelField1d& field, const unsigned int)
{
    archive << base_object<Ardeval::qnvTField1d>(field);
    archive << field.policy;
    std::vector<Ardeval::qnvSurfaceElementList*> nails;
    nails.reserve(field.nails.size());
    for (const auto& nail : field.nails)
        nails.push_back(nail && !nail->empty() ? nail.get() : nullptr);
    archive << nails;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvTDexelField1d& field, const unsigned int)
{
    archive >> base_object<Ardeval::qnvTField1d>(field);
    archive >> field.policy;
    std::vector<Ardeval::qnvSurfaceElementList*> nails;
    archive >> nails;
    if (nails.size() != static_cast<std::size_t>(field.scaling.count))
        Ardeval::turningrecords::RefuseField(L"nail count does not match its scaling");
    Ardeval::qnvTDexelField1d::Nails owned(nails.size());
    for (std::size_t k = 0; k < nails.size(); ++k)
    {
        if (nails[k] == nullptr)
            owned[k] = std::make_unique<Ardeval::qnvSurfaceElementList>();
        else if (archive.Adopt(nails[k]))
            owned[k].reset(nails[k]);
        else
            Ardeval::turningrecords::RefuseField(L"a nail is not a new object of its own");
    }
    field.nails.swap(owned);
    field.groupTable->MarkAllChanged();
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvTDexelField1d& field, const unsigned int version)
{
    split_free(archive, field, version);
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::qnvRotationalField* field, const unsigned int)
{
    archive << field->radialNails->scaling;
    archive << field->axialNails->scaling;
    const Ardeval::qnvCoordinateSystem_TranslatedOrigin system;
    archive << system;
    archive << system;
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::qnvRotationalField* field, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        ArdevalUtil::qnFieldCoordinateScaling axial;
        ArdevalUtil::qnFieldCoordinateScaling radial;
        Ardeval::qnvCoordinateSystem_TranslatedOrigin first;
        Ardeval::qnvCoordinateSystem_TranslatedOrigin second;
        archive >> axial;
        archive >> radial;
        archive >> first;
        archive >> second;
        // Each nail takes at least its two-byte null class id.
        const std::uint64_t remaining = archive.GetStream()->GetRemainingBytes();
        const std::int64_t nails =
            std::int64_t(std::max(axial.count, 0)) + std::int64_t(std::max(radial.count, 0));
        if (!Ardeval::turningrecords::IsCopyingStream(archive) && nails > 0 &&
            std::uint64_t(nails) > remaining / 2)
            throw ::qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
        ::new (field) Ardeval::qnvRotationalField(axial, 0.0f, radial, 0.0f);
    });
}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvRotationalField& field, const unsigned int)
{
    if (Ardeval::turningrecords::IsCopyingStream(archive))
        return;
    archive & *field.radialNails;
    archive & *field.axialNails;
}
} // namespace serialization
} // namespace boost

#pragma once
// Archive records of the turning state that stands on its own: the spindle
// state (class version 1): int rotary axis, byte turning-detected flag
// (consulted in automatic mode), byte stock-is-rotational flag, int turning
// mode; version 0 records hold an unused int before the mode. The mode is
// restored as stored: an unknown one is refused when the spindle is asked.
#include "qnArdevalCore/persistence/qnAutoPointerRecord.h"

#include "qnArdevalCore/simulation/qnvTurningSpindleState.h"

#include <boost/serialization/split_free.hpp>

#include <cstdint>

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
} // namespace serialization
} // namespace boost

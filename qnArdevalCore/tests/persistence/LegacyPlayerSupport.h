#pragma once
#include <qnArdevalCore/persistence/qnSimulationListRecords.h>

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <vector>

// The player's layout of class version 1, written for the tests the way
// files of that version hold it (the fields of the record in order).
namespace recordstest
{
struct LegacyPlayer
{
    std::vector<Ardeval::qnvToolMove*> moves;
    std::vector<Ardeval::OldToolListLoader::OldToolContainerEntry> tools;
    std::uint64_t next = 0;
    std::uint64_t toolBase = 0;
    const Ardeval::qnvEventList* events = nullptr;
    const Ardeval::qnvAdditionalToolData* data = nullptr;

    template <class Archive> void serialize(Archive& archive, const unsigned int)
    {
        const auto& m = moves;
        const auto& t = tools;
        const std::uint64_t n = next;
        const std::uint64_t b = toolBase;
        archive << m;
        archive << t;
        archive << n;
        archive << b;
        archive << events->GetEntries();
        archive << *data;
    }
};
} // namespace recordstest
BOOST_CLASS_VERSION(recordstest::LegacyPlayer, 1)

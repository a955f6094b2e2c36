#pragma once
// Archive records of the collision-mesh registry.
//
// The registry (class version 0): the next id (int32), then the records as a
// map of id (int32) to auto pointer, each record written once however often
// it is shared. A record (class version 1): its mesh (auto pointer), its
// safety levels as a map of distance to the caller's index in level order,
// its frame (position, then the quaternion w first), and from version 1 on
// the checking switch (one byte); a version 0 record takes part in checks.
// Switches, colour, cached results and the derived data are not stored: the
// derived data are rebuilt after loading, and the loaded records hand their
// display lists to the registry's list. An empty record pointer is refused
// with the auto pointer's null-access text.
#include "qnArdevalCore/collision/qnvMeshCollisionChecker.h"
#include "qnArdevalCore/persistence/qnAutoPointerRecord.h"
#include "qnArdevalCore/persistence/qnGeometryRecords.h"

#include <misc/qnNullPointer.h>

#include <boost/serialization/map.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>

BOOST_CLASS_VERSION(Ardeval::qnvMeshCollisionChecker, 0)
BOOST_CLASS_VERSION(Ardeval::qnvMeshCollisionChecker::MovingMesh, 1)

namespace boost
{
namespace serialization
{
template <class Archive>
void save(Archive& archive, const Ardeval::qnvMeshCollisionChecker::MovingMesh& record, const unsigned int)
{
    archive << record.mesh;
    archive << record.safetyDistances;
    archive << record.frame;
    const std::uint8_t checking = record.checkingEnabled ? 1 : 0;
    archive << checking;
}

template <class Archive>
void load(Archive& archive, Ardeval::qnvMeshCollisionChecker::MovingMesh& record, const unsigned int version)
{
    archive >> record.mesh;
    archive >> record.safetyDistances;
    archive >> record.frame;
    record.checkingEnabled = true;
    if (version >= 1)
    {
        std::uint8_t checking = 1;
        archive >> checking;
        record.checkingEnabled = checking != 0;
    }
    if (record.mesh.IsNull())
        misc::ThrowNullPointerAccess();
    Ardeval::qnvMeshCollisionChecker::BuildDerivedData(record);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvMeshCollisionChecker::MovingMesh& record, const unsigned int version)
{
    split_free(archive, record, version);
}
} // namespace serialization
} // namespace boost

namespace Ardeval
{
template <class Archive> void qnvMeshCollisionChecker::save(Archive& archive, const unsigned int) const
{
    archive << m_nextId;
    archive << m_meshes;
}

template <class Archive> void qnvMeshCollisionChecker::load(Archive& archive, const unsigned int)
{
    std::int32_t nextId = 1;
    MeshMap meshes;
    archive >> nextId;
    archive >> meshes;
    for (auto& entry : meshes)
    {
        if (entry.second.IsNull())
            misc::ThrowNullPointerAccess();
        entry.second->displayListsToFree = m_displayListsToFree;
    }
    m_nextId = nextId;
    m_meshes.swap(meshes);
}
} // namespace Ardeval

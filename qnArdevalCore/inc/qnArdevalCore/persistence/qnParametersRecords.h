#pragma once
// The saved form of the visual parameters: one function per direction over
// the members that persist, so that the record and the members stay side by
// side. A load reads into the object it is given; the engine reads into a
// fresh object and copies the persisted members over only after the whole
// file was read (CopyPersistedParameters goes through the same two
// functions, so no third list of members exists).
//
// Persisted, in this order: the collision tolerance, the four element
// tolerances, the rapid and rapid-acceleration tolerances, the safety
// distance and the four element distances, the collision colour mode, the
// experimental settings, the geometry, mesh and extraction options. The
// draw-mode state, the visualiser and the fast mesh decimation switch (read
// only through its setting) stay out.
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"
#include "qnArdevalCore/rendering/qnvParameters.h"

#include <boost/serialization/split_free.hpp>

namespace Ardeval
{
namespace parametersrecord
{
template <class Archive, class Parameters> void Members(Archive& archive, Parameters& p)
{
    archive & p.collisionTolerance;
    for (auto& v : p.elementCollisionTolerance)
        archive & v;
    archive & p.rapidCollisionTolerance;
    archive & p.rapidAccelerationTolerance;
    archive & p.safetyDistance;
    for (auto& v : p.elementSafetyDistance)
        archive & v;
    archive & p.collisionColorMode.collisionColoring;
    archive & p.collisionColorMode.projectedCollisionColor;
    archive & p.collisionColorMode.markCollidingElementsOnly;
    auto& e = p.experimentalSettings;
    archive & e.subVolumeSize;
    archive & e.renderManagerSwitch1;
    archive & e.m_solidStampingMaxAngle5x;
    archive & e.m_solidStampingMaxError;
    archive & e.flag0;
    archive & e.int0;
    archive & e.flag1;
    archive & e.flag2;
    archive & e.int1;
    archive & e.flag3;
    archive & e.flag4;
    archive & e.int2;
    archive & e.flag5;
    archive & e.flag6;
    archive & e.renderManagerSwitch2;
    archive & e.renderManagerSwitch3;
    archive & e.flag7;
    archive & p.geometryOption;
    archive & p.meshOption;
    archive & p.extractionOption;
}
} // namespace parametersrecord

template <class Archive> void SaveParameterMembers(Archive& archive, const qnvParameters& parameters)
{
    // Saving only reads; the member list is shared with loading.
    qnvParameters& p = const_cast<qnvParameters&>(parameters);
    parametersrecord::Members(archive, p);
}

template <class Archive> void LoadParameterMembers(Archive& archive, qnvParameters& parameters)
{
    parametersrecord::Members(archive, parameters);
}

// Copies the persisted members through the record (the colour-scheme views
// keep pointing at the target object).
void CopyPersistedParameters(const qnvParameters& from, qnvParameters& to);
} // namespace Ardeval

namespace boost
{
namespace serialization
{
template <class Archive> void save(Archive& archive, const Ardeval::qnvParameters& parameters, const unsigned int)
{
    Ardeval::SaveParameterMembers(archive, parameters);
}

template <class Archive> void load(Archive& archive, Ardeval::qnvParameters& parameters, const unsigned int)
{
    Ardeval::LoadParameterMembers(archive, parameters);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvParameters& parameters, const unsigned int version)
{
    split_free(archive, parameters, version);
}
} // namespace serialization
} // namespace boost

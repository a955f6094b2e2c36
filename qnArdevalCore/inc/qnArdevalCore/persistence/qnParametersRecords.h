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
// experimental settings, the geometry and mesh options. The draw-mode state
// and the visualiser stay out.
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"
#include "qnArdevalCore/rendering/qnvParameters.h"

#include <boost/serialization/split_free.hpp>

namespace Ardeval
{
namespace parametersrecord
{
// The tolerances and distances are relaxed atomics: saved and loaded through a plain float.
template <class Archive> void Relaxed(Archive& archive, qnvRelaxedFloat& value)
{
    float plain = value.Get();
    archive & plain;
    value.Set(plain);
}

template <class Archive, class Parameters> void Members(Archive& archive, Parameters& p)
{
    Relaxed(archive, p.collisionTolerance);
    Relaxed(archive, p.fluteCollisionTolerance);
    Relaxed(archive, p.shaftCollisionTolerance);
    Relaxed(archive, p.arborCollisionTolerance);
    Relaxed(archive, p.holderCollisionTolerance);
    Relaxed(archive, p.rapidCollisionTolerance);
    Relaxed(archive, p.rapidAccelerationTolerance);
    Relaxed(archive, p.safetyDistance);
    Relaxed(archive, p.fluteSafetyDistance);
    Relaxed(archive, p.shaftSafetyDistance);
    Relaxed(archive, p.arborSafetyDistance);
    Relaxed(archive, p.holderSafetyDistance);
    archive & p.collisionColorMode.collisionColoring;
    archive & p.collisionColorMode.projectedCollisionColor;
    archive & p.collisionColorMode.markCollidingElementsOnly;
    auto& e = p.experimentalSettings;
    archive & e.m_subVolumeSize;
    archive & e.m_eliminateTVertices;
    archive & e.m_solidStampingMaxAngle5x;
    archive & e.m_solidStampingMaxError;
    archive & e.m_disable2dHoleOptimization;
    archive & e.m_decimationQuality;
    archive & e.m_targetsFinal;
    archive & e.m_fastMeshDecimation;
    archive & e.m_refineFactorParallelNails;
    archive & e.m_suppressRedrawOnWorkpieceDrawModeChange;
    archive & e.m_useSweepDist;
    archive & e.m_sweepDistMoveRange;
    archive & e.m_correctStampingRotation;
    archive & e.m_contourPointsMustLieOnWorkpieceGrid;
    archive & e.m_disableParallelTriangulation;
    archive & e.m_enableSharpEdges;
    archive & e.m_useTurningToolOctree;
    archive & p.geometryOption;
    archive & p.meshOption;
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

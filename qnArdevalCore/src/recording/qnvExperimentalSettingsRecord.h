#pragma once
// The archive form of the experimental settings (class version 1): the
// members in declaration order, the turning-tool octree switch last and
// only from class version 1 on.
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

namespace boost
{
namespace serialization
{
template <class Archive>
void serialize(Archive& archive, ArdevalUtil::qnvExperimentalSettings& s, const unsigned int version)
{
    archive & s.m_subVolumeSize;
    archive & s.m_eliminateTVertices;
    archive & s.m_solidStampingMaxAngle5x;
    archive & s.m_solidStampingMaxError;
    archive & s.m_disable2dHoleOptimization;
    archive & s.m_decimationQuality;
    archive & s.m_targetsFinal;
    archive & s.m_fastMeshDecimation;
    archive & s.m_refineFactorParallelNails;
    archive & s.m_suppressRedrawOnWorkpieceDrawModeChange;
    archive & s.m_useSweepDist;
    archive & s.m_sweepDistMoveRange;
    archive & s.m_correctStampingRotation;
    archive & s.m_contourPointsMustLieOnWorkpieceGrid;
    archive & s.m_disableParallelTriangulation;
    archive & s.m_enableSharpEdges;
    if (version >= 1)
        archive & s.m_useTurningToolOctree;
}
} // namespace serialization
} // namespace boost

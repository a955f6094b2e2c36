#pragma once
// The saved form of the visual and tolerance parameters (class version 4):
// one function per direction over the members that persist, so that the
// record and the members stay side by side. A load reads into the object it
// is given; the engine reads into a fresh object and copies the persisted
// members over only after the whole file was read (CopyPersistedParameters
// goes through the same two functions, so no third list of members exists).
//
// In order: the collision colouring (an object from version 2, two bytes
// before), the geometry option, a dropped byte before version 4, the check
// of the stock, the default tool behaviour (an object from version 3, its
// four element blocks before), the turning axis and spindle mode, the
// precision, the collision tolerance, the four element tolerances, the
// rapid and rapid-acceleration tolerances, the cutting and initial-stock
// tolerances, the target, tool and stock visibility, the mesh display
// option, six colours (target, second display colour, cutting edge,
// non-cutting edge, arbor, holder), the draw option, the tool display frame
// and tool, the vertex-data visualiser behind a present byte, the data
// model, a flag that is always 0, the floating-point guard, from version 1
// a byte and a size that are dropped, from version 4 the experimental
// settings. A load of the record advances the draw-mode state.
#include "qnArdevalCore/persistence/qnAutoPointerRecord.h"
#include "qnArdevalCore/persistence/qnGeometryRecords.h"
#include "qnArdevalCore/persistence/qnSimulationListRecords.h"
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"
#include "qnArdevalCore/rendering/qnvColorScheme.h"
#include "qnArdevalCore/rendering/qnvParameters.h"
#include "qnArdevalCore/rendering/qnvVertexDataVisualizer.h"

#include <misc/qnException.h>
#include <misc/qnmiscException.h>

#include <boost/serialization/split_free.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/utility.hpp>

#include <cstdint>

namespace Ardeval
{
namespace parametersrecord
{
// The two serialization interfaces are abstract: their records go through
// these views, which the archive never tracks.
struct ColorSchemeView
{
    qnvColorSchemeSerializationInterface* scheme;
};
struct VisualizerView
{
    qnvVertexDataVisualizerSerializationInterface* visualizer;
};
struct ExperimentalView
{
    ArdevalUtil::qnvExperimentalSettings* settings;
};
struct CollisionColorView
{
    ArdevalUtil::qnvCollisionColorMode* mode;
};

// The tolerances are relaxed atomics: saved and loaded through a plain float.
template <class Archive> void Relaxed(Archive& archive, qnvRelaxedFloat& value)
{
    float plain = value.Get();
    archive & plain;
    value.Set(plain);
}

template <class Archive> void Members(Archive& archive, qnvParameters& p, unsigned int version)
{
    constexpr bool loading = Archive::is_loading::value;
    if (version >= 2)
    {
        CollisionColorView view{&p.collisionColorMode};
        archive & view;
    }
    else
    {
        archive & p.collisionColorMode.projectedCollisionColor;
        archive & p.collisionColorMode.markCollidingElementsOnly;
    }
    archive & p.geometryOption;
    if (version < 4)
    {
        std::uint8_t ignored = 0;
        archive & ignored;
    }
    archive & p.checkStock;
    if (version >= 3)
        archive & p.toolBehavior;
    else
        for (std::int32_t type = 1; type <= 4; ++type)
            archive & *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(p.toolBehavior, type);
    archive & p.turningRotaryAxis;
    archive & p.turningSpindleMode;
    archive & p.precision;
    Relaxed(archive, p.collisionTolerance);
    Relaxed(archive, p.fluteCollisionTolerance);
    Relaxed(archive, p.shaftCollisionTolerance);
    Relaxed(archive, p.arborCollisionTolerance);
    Relaxed(archive, p.holderCollisionTolerance);
    Relaxed(archive, p.rapidCollisionTolerance);
    Relaxed(archive, p.rapidAccelerationTolerance);
    Relaxed(archive, p.cuttingTolerance);
    Relaxed(archive, p.initialStockTolerance);
    archive & p.targetsShown;
    archive & p.toolShown;
    archive & p.workpieceShown;
    archive & p.meshDisplayOption;
    archive & p.targetColor;
    archive & p.secondColor;
    archive & p.cuttingEdgeColor;
    archive & p.nonCuttingEdgeColor;
    archive & p.arborColor;
    archive & p.holderColor;
    archive & p.drawOption;
    archive & p.toolDisplayFrame;
    archive & p.displayTool;
    bool hasVisualizer = !p.visualizer.IsNull();
    archive & hasVisualizer;
    if (hasVisualizer)
    {
        // A loaded record fills the visualiser the parameters already have.
        if (loading && p.visualizer.IsNull())
            misc::ThrowNullPointerAccess();
        VisualizerView view{p.visualizer.Get()};
        archive & view;
    }
    archive & p.dataModel;
    if (loading && (p.dataModel < 1 || p.dataModel > 3))
        throw misc::qnException(0, misc::qnstring(L"Ardeval::qnvParameters: unknown stock data model"));
    bool flag = false;
    archive & flag;
    archive & p.floatingPointExceptionsRequested;
    if (version >= 1)
    {
        std::uint8_t ignoredByte = 0;
        std::uint64_t ignoredSize = 0;
        archive & ignoredByte;
        archive & ignoredSize;
    }
    if (version >= 4)
    {
        ExperimentalView view{&p.experimentalSettings};
        archive & view;
    }
}
} // namespace parametersrecord

template <class Archive> void SaveParameterMembers(Archive& archive, const qnvParameters& parameters)
{
    // Saving only reads; the member list is shared with loading.
    qnvParameters& p = const_cast<qnvParameters&>(parameters);
    parametersrecord::Members(archive, p, boost::serialization::version<qnvParameters>::value);
}

template <class Archive>
void LoadParameterMembers(Archive& archive, qnvParameters& parameters,
                          unsigned int version = boost::serialization::version<qnvParameters>::value)
{
    parametersrecord::Members(archive, parameters, version);
}

// Copies the persisted members through the record (the colour-scheme views
// keep pointing at the target object).
void CopyPersistedParameters(const qnvParameters& from, qnvParameters& to);
} // namespace Ardeval

BOOST_CLASS_VERSION(Ardeval::parametersrecord::ExperimentalView, 1)
BOOST_CLASS_TRACKING(Ardeval::parametersrecord::ColorSchemeView, boost::serialization::track_never)
BOOST_CLASS_TRACKING(Ardeval::parametersrecord::VisualizerView, boost::serialization::track_never)
BOOST_CLASS_TRACKING(Ardeval::parametersrecord::ExperimentalView, boost::serialization::track_never)
BOOST_CLASS_TRACKING(Ardeval::parametersrecord::CollisionColorView, boost::serialization::track_never)
BOOST_CLASS_TRACKING(Ardeval::qnvColorData, boost::serialization::track_never)

namespace boost
{
namespace serialization
{
template <class Archive> void serialize(Archive& archive, Ardeval::qnvColorData& color, const unsigned int)
{
    archive & color.red;
    archive & color.green;
    archive & color.blue;
    archive & color.alpha;
}

template <class Archive>
void serialize(Archive& archive, Ardeval::parametersrecord::CollisionColorView& view, const unsigned int)
{
    archive & view.mode->collisionColoring;
    archive & view.mode->projectedCollisionColor;
    archive & view.mode->markCollidingElementsOnly;
}

template <class Archive>
void serialize(Archive& archive, Ardeval::parametersrecord::ExperimentalView& view, const unsigned int version)
{
    auto& e = *view.settings;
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
    if (version >= 1)
        archive & e.m_useTurningToolOctree;
}

// The entries as a collection of (value, colour) pairs, the flag, then low,
// high and offset.
template <class Archive>
void save(Archive& archive, const Ardeval::parametersrecord::ColorSchemeView& view, const unsigned int)
{
    const Ardeval::qnvColorSchemeEntries& entries = view.scheme->GetEntries();
    const collection_size_type count(entries.size());
    archive << count;
    const item_version_type itemVersion(0);
    archive << itemVersion;
    for (const Ardeval::qnvColorSchemeEntry& entry : entries)
        archive << entry;
    const bool flag = view.scheme->GetPersistentFlag();
    const float low = view.scheme->GetLowValue();
    const float high = view.scheme->GetHighValue();
    const float offset = view.scheme->GetOffsetValue();
    archive << flag;
    archive << low;
    archive << high;
    archive << offset;
}

template <class Archive>
void load(Archive& archive, Ardeval::parametersrecord::ColorSchemeView& view, const unsigned int)
{
    collection_size_type count;
    archive >> count;
    // An entry takes its float and four colour bytes at least.
    if (std::uint64_t(count) > archive.GetStream()->GetRemainingBytes() / 8)
        throw ::qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
    item_version_type itemVersion(0);
    archive >> itemVersion;
    Ardeval::qnvColorSchemeEntries entries(static_cast<std::size_t>(count));
    for (Ardeval::qnvColorSchemeEntry& entry : entries)
        archive >> entry;
    view.scheme->GetEntries().swap(entries);
    archive >> view.scheme->GetPersistentFlagRef();
    archive >> view.scheme->GetLowValueRef();
    archive >> view.scheme->GetHighValueRef();
    archive >> view.scheme->GetOffsetValueRef();
}

template <class Archive>
void serialize(Archive& archive, Ardeval::parametersrecord::ColorSchemeView& view, const unsigned int version)
{
    split_free(archive, view, version);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::parametersrecord::VisualizerView& view, const unsigned int)
{
    Ardeval::qnvVertexDataVisualizerSerializationInterface& v = *view.visualizer;
    archive & v.GetDrawModeRef();
    for (qnDravikArdevalColorScheme* scheme :
         {v.GetToolColorScheme(), v.GetOperationColorScheme(), v.GetDeviationColorScheme(), v.GetToolPathColorScheme(),
          v.GetHeightChangeColorScheme(), v.GetOrientationChangeColorScheme(), v.GetChunksColorScheme()})
    {
        auto* record = dynamic_cast<Ardeval::qnvColorSchemeSerializationInterface*>(scheme);
        if (record == nullptr)
            misc::ThrowNullPointerAccess();
        Ardeval::parametersrecord::ColorSchemeView schemeView{record};
        archive & schemeView;
    }
    archive & v.GetDefaultColor();
    archive & v.GetRenderSwitchRef();
    archive & v.GetEdgesThresholdRef();
    archive & v.GetSharpEdgeColor();
    archive & v.GetShowColorEdgesRef();
    archive & v.GetMeshQualityRef();
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvParameters& parameters, const unsigned int)
{
    Ardeval::SaveParameterMembers(archive, parameters);
}

// A loaded record re-evaluates the draw-mode state; the engine's copy of
// staged parameters goes through the members alone.
template <class Archive> void load(Archive& archive, Ardeval::qnvParameters& parameters, const unsigned int version)
{
    Ardeval::LoadParameterMembers(archive, parameters, version);
    parameters.GetDrawModeState(2);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvParameters& parameters, const unsigned int version)
{
    split_free(archive, parameters, version);
}
} // namespace serialization
} // namespace boost

#pragma once
// Archive record of the background refinement's state (class version 2): the
// request (active flag, delay, its boxes), then the automatic refinement
// (active flag, delay, its layout). A refined box is its box object, its
// factor and its group. Versions 0 and 1 held the layout as a map from int
// to (box, factor), read in key order with group 0 and an empty request;
// version 0 also held a leading int and a trailing box, both dropped.
//
// Saving holds the engine lock for the whole record; loading restores the
// state under that lock (the request emptied and refilled, the automatic
// pass due at once) and starts the worker. A staged load reads the same
// record into a RefinementStage (same class version, same bytes) whose state
// the engine restores later.
#include "qnArdevalCore/persistence/qnGeometryRecords.h"
// Every unit that builds these serializers sees the registered class versions.
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"

#include "qnArdevalCore/engine/StockRefine.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <misc/qnException.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Ardeval
{
struct RefinementStage
{
    StockRefine::SavedState state;
};
} // namespace Ardeval
BOOST_CLASS_VERSION(Ardeval::RefinementStage, 2)

namespace boost
{
namespace serialization
{
template <class Archive> void save(Archive& archive, const Ardeval::StockRefinedBox& refined, const unsigned int)
{
    // As stored, not normalised: an empty box stays empty.
    cadcam::qn3dBoundingBox<float> box;
    box.min = cadcam::qnTPoint3d<float>(refined.box[0], refined.box[1], refined.box[2]);
    box.max = cadcam::qnTPoint3d<float>(refined.box[3], refined.box[4], refined.box[5]);
    const cadcam::qn3dBoundingBox<float>& stored = box;
    archive << stored;
    archive << refined.factor;
    archive << refined.group;
}

template <class Archive> void load(Archive& archive, Ardeval::StockRefinedBox& refined, const unsigned int)
{
    cadcam::qn3dBoundingBox<float> box;
    archive >> box;
    archive >> refined.factor;
    archive >> refined.group;
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    std::copy(corners, corners + 6, refined.box);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::StockRefinedBox& refined, const unsigned int version)
{
    split_free(archive, refined, version);
}

template <class Archive> void save(Archive& archive, const Ardeval::StockRefine& refine, const unsigned int)
{
    // The lock is the refinement's synchronisation, not a change of its state.
    auto& shared = const_cast<Ardeval::StockRefine&>(refine);
    const Ardeval::StockRefine::ScopedLock lock = shared.LockForEngineCall();
    const Ardeval::StockRefine::SavedState saved = refine.GetSavedState();
    archive << saved.requestedActive;
    archive << saved.requestedDelay;
    archive << saved.requestedBoxes;
    archive << saved.autoActive;
    archive << saved.autoDelay;
    archive << saved.autoLayout;
}

template <class Archive>
void LoadRefinementState(Archive& archive, Ardeval::StockRefine::SavedState& saved, const unsigned int version)
{
    if (version >= 2)
    {
        archive >> saved.requestedActive;
        archive >> saved.requestedDelay;
        archive >> saved.requestedBoxes;
        archive >> saved.autoActive;
        archive >> saved.autoDelay;
        archive >> saved.autoLayout;
    }
    else
    {
        std::int32_t ignored = 0;
        if (version == 0)
            archive >> ignored;
        std::map<std::int32_t, std::pair<cadcam::qn3dBoundingBox<float>, std::int32_t>> kept;
        archive >> kept;
        if (version == 0)
        {
            cadcam::qn3dBoundingBox<float> dropped;
            archive >> dropped;
        }
        saved.requestedBoxes.clear();
        saved.autoLayout.clear();
        for (const auto& entry : kept)
        {
            const cadcam::qn3dBoundingBox<float>& box = entry.second.first;
            Ardeval::StockRefinedBox refined;
            const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
            std::copy(corners, corners + 6, refined.box);
            refined.factor = entry.second.second;
            refined.group = 0;
            saved.autoLayout.push_back(refined);
        }
    }
}

template <class Archive> void load(Archive& archive, Ardeval::StockRefine& refine, const unsigned int version)
{
    Ardeval::StockRefine::SavedState saved = refine.GetSavedState();
    LoadRefinementState(archive, saved, version);
    refine.RestoreSavedState(saved);
}

template <class Archive> void save(Archive&, const Ardeval::RefinementStage&, const unsigned int)
{
    throw misc::qnException(0, L"Ardeval::RefinementStage: a staged refinement state is only read");
}

template <class Archive> void load(Archive& archive, Ardeval::RefinementStage& stage, const unsigned int version)
{
    LoadRefinementState(archive, stage.state, version);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::RefinementStage& stage, const unsigned int version)
{
    split_free(archive, stage, version);
}

template <class Archive> void serialize(Archive& archive, Ardeval::StockRefine& refine, const unsigned int version)
{
    split_free(archive, refine, version);
}
} // namespace serialization
} // namespace boost

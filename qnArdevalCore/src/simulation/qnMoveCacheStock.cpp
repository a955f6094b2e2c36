/*
 * Builds a move cache whose sub-volume layout follows the field scaling of a qnvExtFieldWorkpiece,
 * and throws for stock that is not one.
 */
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

namespace Ardeval
{
// The one edge value serves all three axes. The parent pointer is moved on into the new cache,
// which then shares its ownership.
std::shared_ptr<MoveCache> MoveCache::ForWorkpiece(qnvWorkpiece& workpiece, std::int32_t subVolumeEdge,
                                                   std::shared_ptr<MoveCache> parent)
{
    // Tested before the general check below, so that field stock gets its own message instead of
    // the one for unsupported types.
    if (dynamic_cast<qnvFieldWorkpiece*>(&workpiece) != nullptr)
        throw misc::qnException(0,
                                misc::MakeErrorMessage("Ardeval::MoveCache::InitializeSubVolumes",
                                                       L"Caching for field stock is not implemented yet."));
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(&workpiece);
    if (stock == nullptr)
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::MoveCache::MoveCache",
                                      L"Caching is not supported for specified stock type."));
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    stock->GetFieldScaling(x, y, z);
    const SubVolumeLayout layout =
        qnvFieldSubVolumes<int>(x, y, z, subVolumeEdge, subVolumeEdge, subVolumeEdge).axes;
    // The 1e-5 goes through ScaleByFieldMagnitude, so the value handed to the cache follows the
    // field of this stock and is not one constant for every workpiece.
    return std::make_shared<MoveCache>(layout, stock->ScaleByFieldMagnitude(1e-5f), std::move(parent));
}

void MoveCache::save(misc::qnBOBoostArchive&, unsigned int) const
{
    throw misc::qnException(0,
                            misc::MakeErrorMessage("Ardeval::MoveCache::save",
                                                   L"Serialization of move cache is not implemented yet."));
}

void MoveCache::load(misc::qnBIBoostArchive&, unsigned int)
{
    throw misc::qnException(0,
                            misc::MakeErrorMessage("Ardeval::MoveCache::load",
                                                   L"Serialization of move cache is not implemented yet."));
}
} // namespace Ardeval

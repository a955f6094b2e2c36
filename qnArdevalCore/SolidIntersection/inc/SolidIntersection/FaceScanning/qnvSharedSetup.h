#pragma once
// A segment builder's set-up for one move made once for all divisions
// through the move's set-up share (qnvSISetupShare). The builder's floats do
// not depend on the division; only its row ranges on the interleaved axis
// do, and its turns where it tests a range for emptiness. The division that
// keys the slot builds on a one-division grid with a row log and saves the
// builder's words; every division whose rows keep each logged range
// non-empty loads them and takes the ranges to its rows, which gives the
// very segments its own build gives. Any other division builds itself.
//
// A builder gives SetGrid, Save, Load, MapRows and kWords (at most the
// payload). The caller fills the share's setupKey with every input of the
// build first.
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

#include <cadcam/qnTPoint.h>

#include <cstring>
#include <type_traits>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
template <class Scanner, class = void> struct qnvHasSetupShare : std::false_type
{
};
template <class Scanner>
struct qnvHasSetupShare<Scanner, std::void_t<decltype(std::declval<const Scanner&>().columnShare)>>
    : std::true_type
{
};

// The scanner's side of the move's share, or null when there is none.
template <class Scanner> qnvSIColumnShare* SetupShareOf(const Scanner& scanner)
{
    if constexpr (qnvHasSetupShare<Scanner>::value)
        return scanner.columnShare != nullptr && scanner.columnShare->share != nullptr ? scanner.columnShare
                                                                                       : nullptr;
    else
        return nullptr;
}

// The grid's words but its division.
inline void AddGridKey(qnvSIShareKey& key, const qnvSweepGrid& grid)
{
    const ArdevalUtil::qnFieldCoordinateScaling& a = grid.firstAxis;
    const ArdevalUtil::qnFieldCoordinateScaling& r = grid.rowAxis.scaling;
    std::uint32_t words[10];
    std::memcpy(words + 0, &a.count, 4);
    std::memcpy(words + 1, &a.spacing, 4);
    std::memcpy(words + 2, &a.length, 4);
    std::memcpy(words + 3, &a.origin, 4);
    std::memcpy(words + 4, &r.count, 4);
    std::memcpy(words + 5, &r.spacing, 4);
    std::memcpy(words + 6, &r.length, 4);
    std::memcpy(words + 7, &r.origin, 4);
    std::memcpy(words + 8, &grid.stepA, 4);
    std::memcpy(words + 9, &grid.stepB, 4);
    key.AddWords(words, 10);
}

inline void AddPointKey(qnvSIShareKey& key, const cadcam::qnTPoint3d<float>& p)
{
    const float words[3] = {p.x, p.y, p.z};
    key.AddWords(words, 3);
}

inline void AddDirectionsKey(qnvSIShareKey& key, const qnvUnitVectorDirections& u)
{
    std::uint32_t words[6];
    const float v[5] = {u.x, u.y, u.z, u.xyDirection.x, u.xyDirection.y};
    std::memcpy(words, v, sizeof v);
    words[5] = (u.yIsZero ? 1u : 0u) | (u.xIsZero ? 2u : 0u) | (u.isVertical ? 4u : 0u) |
               (u.zIsZero ? 8u : 0u) | (u.pointsUp ? 16u : 0u);
    key.AddWords(words, 6);
}

// build() on the builder, whose segments read `grid`, once for the move's
// divisions where the share allows; true when the builder was loaded from
// the share.
template <class Builder, class Build>
bool BuildShared(qnvSIColumnShare& share, const qnvSweepGrid& grid, Builder& builder, Build&& build)
{
    static_assert(std::size_t(Builder::kWords) <= qnvSISetupShare::kPayloadWords, "payload too small");
    qnvSISetupShare& setups = share.share->Setups();
    const qnvSISetupShare::Found found = setups.Find(share.setupKey);
    if (found.slot == nullptr)
    {
        build();
        return false;
    }
    qnvSISetupShare::Slot& slot = *found.slot;
    if (found.fill)
    {
        share.setupGrid = grid;
        share.setupGrid.rowAxis.interleaving = FieldInterleaving();
        share.setupGrid.rowAxis.divisionScaling = share.setupGrid.rowAxis.scaling;
        share.setupGrid.rowLog = &slot.log;
        slot.log.Clear();
        builder.SetGrid(&share.setupGrid);
        bool failed = false;
        try
        {
            build();
        }
        catch (...)
        {
            // Every division meets its own failure in its own build.
            failed = true;
        }
        builder.SetGrid(&grid);
        if (!failed)
            builder.Save(slot.Payload());
        setups.Publish(slot, failed);
        if (failed || !slot.log.HoldsFor(grid.rowAxis.interleaving))
        {
            build();
            return false;
        }
        // The builder holds the field's build already.
        builder.MapRows(grid.rowAxis.interleaving);
        return true;
    }
    if (slot.IsOwn() || !slot.log.HoldsFor(grid.rowAxis.interleaving))
    {
        build();
        return false;
    }
    builder.Load(slot.Payload(), grid.rowAxis.interleaving);
    return true;
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval

#pragma once
// The nail setters of a turning-to-milling transfer see each list surface of
// the stock through an adapter whose grid axes are in the order the transfer
// needs: with S = 0 in the surface's order, with S = 1 exchanged, adapter
// cell (i, j) being the surface's cell (j, i) and normals handed over with
// their first two components exchanged. An adapter owns nothing: the surface
// and its intersection structure stay the stock's.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvTDimensionalContainer2d.h>
#include <qnArdevalCore/stock/qnvTField2d.h>

#include <SolidIntersection/Intersectors/qnvNailSetAdapterBase.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvIntersectionStructure;

// The split form of a move stamp: move index (-1 none), code + 1, move byte.
struct qnvStampInfo
{
    std::int32_t moveIndex = -1;
    std::int32_t codePlusOne = 1;
    std::uint8_t moveByte = 0;
};

// The surface cells an adapter changed, for raising the shared flags after a
// parallel loop.
using qnvChangedCells = std::vector<std::pair<int, int>>;

// Subtracts [from, to] from surface cell (si, sj) with the snapping and the
// stamps (qnvConvertRotationalTo3d.h); normals in the surface's frame. True
// when the nail changed; then the cell goes to `deferred`, or, without it,
// its nail group of the structure (when there is one) is marked at once.
// A move index above 1073741822 throws "Cannot handle more than 1073741822
// moves!".
bool SubtractSurfaceInterval(qnvListSurface& surface, qnvIntersectionStructure* structure, int si, int sj,
                             float from, float to, float snapFrom, float snapTo, const float (&normalFrom)[3],
                             const float (&normalTo)[3], const qnvStampInfo& stampFrom, const qnvStampInfo& stampTo,
                             qnvChangedCells* deferred);
// Marks the nail groups of the cells in the structure (when there is one).
void MarkChangedCells(qnvIntersectionStructure* structure, const qnvChangedCells& cells);

template <int S> struct qnvSwappingPolicyXY
{
    static_assert(S == 0 || S == 1, "an adapter keeps or exchanges the two grid axes");
    static constexpr int value = S;

    // The surface cell of adapter cell (i, j).
    static void ToSurfaceCell(int i, int j, int& si, int& sj)
    {
        si = S == 0 ? i : j;
        sj = S == 0 ? j : i;
    }
    // A normal in the adapter's frame as the surface stores it.
    static void ToSurfaceNormal(const float (&n)[3], float (&out)[3])
    {
        out[0] = n[S];
        out[1] = n[1 - S];
        out[2] = n[2];
    }
};

using qnvListSurfaceGrid2d =
    qnvTDimensionalContainer2d<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling>;

template <class Container, class Policy>
class qnvTListSurface_NailSetAdapter : public qnvNailSetAdapterBase, public qnvTField2d<Container>
{
public:
    using SwappingPolicy = Policy;

    // In the surface's order (S = 0 only).
    qnvTListSurface_NailSetAdapter(qnvListSurface& surface_, qnvIntersectionStructure* structure_)
        : qnvTField2d<Container>(Container(surface_.GetScalingU(), surface_.GetScalingV()), surface_.GetBaseOffset()),
          surface(&surface_), structure(structure_)
    {
        static_assert(Policy::value == 0, "a surface-order adapter keeps the surface's axes");
    }
    // The same surface and structure with the axes exchanged (S = 1 only): a
    // fresh callback chain and counters.
    template <class OtherPolicy>
    explicit qnvTListSurface_NailSetAdapter(const qnvTListSurface_NailSetAdapter<Container, OtherPolicy>& other)
        : qnvTField2d<Container>(Container(other.grid.yScaling, other.grid.xScaling), other.surface->GetBaseOffset()),
          surface(other.surface), structure(other.structure)
    {
        static_assert(Policy::value == 1 && OtherPolicy::value == 0,
                      "an exchanged adapter is made from a surface-order one");
    }

    // The index of adapter cell (i, j) in the surface's cell array.
    std::int64_t GetSurfaceIndex(int i, int j) const
    {
        int si = 0, sj = 0;
        Policy::ToSurfaceCell(i, j, si, sj);
        return static_cast<std::int64_t>(si) + static_cast<std::int64_t>(sj) * surface->GetCountU();
    }
    // The nail of adapter cell (i, j) as stored; null outside the grid.
    const qnvSurfaceElementList* GetNail(int i, int j) const
    {
        int si = 0, sj = 0;
        Policy::ToSurfaceCell(i, j, si, sj);
        return surface->GetNail(si, sj);
    }
    // The nail of adapter cell (i, j) made the surface's own for writing, as
    // SubtractInterval takes it; null outside the grid.
    qnvSurfaceElementList* GetNailForWrite(int i, int j)
    {
        int si = 0, sj = 0;
        Policy::ToSurfaceCell(i, j, si, sj);
        return surface->GetNailForWrite(si, sj);
    }

    // Subtracts [from, to] (stored heights) from adapter nail (a, b); normals
    // in the adapter's frame. Without `deferred` the changed flag and the
    // nail group are set at once; with it (parallel callers) the cell is
    // recorded and the caller raises both after its loop.
    bool SubtractInterval(int a, int b, float from, float to, float snapFrom, float snapTo,
                          const float (&normalFrom)[3], const float (&normalTo)[3], const qnvStampInfo& stampFrom,
                          const qnvStampInfo& stampTo, qnvChangedCells* deferred = nullptr)
    {
        int si = 0, sj = 0;
        Policy::ToSurfaceCell(a, b, si, sj);
        float nFrom[3], nTo[3];
        Policy::ToSurfaceNormal(normalFrom, nFrom);
        Policy::ToSurfaceNormal(normalTo, nTo);
        if (!SubtractSurfaceInterval(*surface, structure, si, sj, from, to, snapFrom, snapTo, nFrom, nTo, stampFrom,
                                     stampTo, deferred))
            return false;
        if (deferred == nullptr)
            this->changed = true;
        return true;
    }

    qnvListSurface* surface = nullptr;
    qnvIntersectionStructure* structure = nullptr;
};

using qnvListSurfaceAdapterS0 = qnvTListSurface_NailSetAdapter<qnvListSurfaceGrid2d, qnvSwappingPolicyXY<0>>;
using qnvListSurfaceAdapterS1 = qnvTListSurface_NailSetAdapter<qnvListSurfaceGrid2d, qnvSwappingPolicyXY<1>>;

// The adapters of one transfer for turning axis a: the first ortho surface
// (nails along a + 2) in its order, the second ortho surface (nails along
// a + 1) and the parallel surface (nails along a) exchanged, so that both
// ortho adapters have the turning axis first and the parallel adapter the
// axes (a + 2, a + 1). Structures may be null; axis outside 0..2 throws
// misc::qnException "Unknown turning axis!".
struct qnvTransferAdapters
{
    qnvListSurfaceAdapterS0 orthoFirst;
    qnvListSurfaceAdapterS1 orthoSecond;
    qnvListSurfaceAdapterS1 parallel;

    static qnvTransferAdapters Create(qnvExtFieldWorkpiece& stock, int axis,
                                      qnvIntersectionStructure* orthoFirstStructure = nullptr,
                                      qnvIntersectionStructure* orthoSecondStructure = nullptr,
                                      qnvIntersectionStructure* parallelStructure = nullptr);
};
} // namespace Ardeval

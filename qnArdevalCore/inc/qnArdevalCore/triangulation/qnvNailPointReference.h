#pragma once
// The vocabulary of the nail-neighbour code. Cell (x, y, z) is the lattice
// box between nails x and x + 1, y and y + 1, z and z + 1. A nail point of
// direction d lies in cell interval k of its nail (between lattice
// coordinates k and k + 1 along d); its cell is (i, j, k) in nail-local
// order (first grid axis, second grid axis, along the nail) turned into
// world order by ToWorldOrder. A section is one unit square of the lattice,
// named by its lower cell and its normal direction b; its in-plane axes are
// p = (b + 1) mod 3 and q = (b + 2) mod 3 and its edges 0..3 are nail
// segments: 0 along p through the cell, 1 along q through the cell, 2 along
// p through cell + 1 along q, 3 along q through cell + 1 along p.
//
// A point borders four sections, one per link slot: slot 0 the section of
// normal (d + 2) mod 3 at its cell, 1 that of normal (d + 1) mod 3 at its
// cell, 2 that of normal (d + 2) mod 3 one cell lower along (d + 1) mod 3,
// 3 that of normal (d + 1) mod 3 one cell lower along (d + 2) mod 3; so the
// slot of a point in a section is the number of the edge it lies on.
//
// Directions outside 0..2 throw: ToWorldOrder misc::qnException
// "Unexpected nailDirection in qnvNailNeighbours!", GetPosition
// qncadcamException 2250.
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>

#include <cstdint>

namespace Ardeval
{
class qnvListSurface;
class qnvRotationalField;

namespace qnvNailNeighbours
{
// (a, b, c) in nail-local order into world order, in place: direction 0
// gives (c, a, b), 1 gives (b, c, a), 2 leaves it.
void ToWorldOrder(std::int32_t& a, std::int32_t& b, std::int32_t& c, int direction);
void ToWorldOrder(float& a, float& b, float& c, int direction);

// The cell offset of edge e of a section of normal b: 0 for edges 0 and 1,
// +1 along q for edge 2, +1 along p for edge 3.
void SectionEdgeCellOffset(int normal, int edge, std::int32_t offset[3]);
// The key (cell, nail direction) of the points on edge e of the section.
void SectionEdgeKey(const std::int32_t cell[3], int normal, int edge, std::int32_t key[3], int& direction);
// The neighbour n of a section in its plane: 0 +1 along p, 1 +1 along q,
// 2 -1 along p, 3 -1 along q; any other value no offset.
void SectionNeighbourCellOffset(int normal, int neighbour, std::int32_t offset[3]);
// The slot's section of a point of the direction in the cell: its normal
// and lower cell.
void SectionOfSlot(int direction, int slot, const std::int32_t cell[3], int& normal, std::int32_t section[3]);

// One end point of a material interval on a nail. The references of a
// linker live in one array while it links; links and the nail-point set
// point into it.
struct NailPointReference
{
    // The next reference in the same bucket of the nail-point set; null
    // while not in the set.
    NailPointReference* chainLink = nullptr;
    std::int32_t cell[3] = {0, 0, 0};
    std::int32_t direction = 0;
    // Null for the synthetic tops of the 3-axis model.
    qnvSurfaceElementList* nail = nullptr;
    qnvSurfaceElement* element = nullptr;
    // The element's place on its nail: even an entry, odd an exit.
    std::uint32_t indexOnNail = 0;
    std::int32_t vectorIndex = 0;
    // One per slot; null until linked.
    NailPointReference* links[4] = {nullptr, nullptr, nullptr, nullptr};

    bool HasKey(const std::int32_t c[3], std::int32_t d) const
    {
        return cell[0] == c[0] && cell[1] == c[1] && cell[2] == c[2] && direction == d;
    }
    // World position: the nail's two grid coordinates and the element's
    // height plus the direction's offset.
    void GetPosition(const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets, float out[3]) const;
    // The element's normal in world order.
    void GetWorldNormal(float out[3]) const;
};

// The three list surfaces of a three-direction stock, for making a point's
// nail writable.
class SurfaceSet
{
public:
    explicit SurfaceSet(qnvExtFieldWorkpiece& stock);
    // A point on a shared sentinel nail gives its cell a private copy, and
    // the reference's nail and element move to it; the writable nail. A
    // point outside its surface's grid throws the views' "Could not get
    // dexel from dexelfield! Coordinates out of range!".
    qnvSurfaceElementList& GetNailForWrite(NailPointReference& reference) const;

private:
    qnvListSurface* m_surfaces[3];
};

} // namespace qnvNailNeighbours

// The writable element of a linked nail point, per stock model.
template <typename Model> class UniqueNailCreator;

template <> class UniqueNailCreator<qnvExtFieldWorkpiece>
{
public:
    explicit UniqueNailCreator(qnvExtFieldWorkpiece& stock) : m_surfaces(stock) {}
    qnvSurfaceElement& operator()(qnvNailNeighbours::NailPointReference& reference) const;

private:
    qnvNailNeighbours::SurfaceSet m_surfaces;
};

// The element itself; a point without one throws "Cannot create unique
// nail point for virtual point for 3axis model in UniqueNailCreator!".
template <> class UniqueNailCreator<qnvFieldWorkpiece>
{
public:
    // Inline: the chunk detection writes an id through it for every top.
    qnvSurfaceElement& operator()(qnvNailNeighbours::NailPointReference& reference) const
    {
        if (reference.element == nullptr)
            ThrowVirtualPoint();
        return *reference.element;
    }

private:
    [[noreturn]] static void ThrowVirtualPoint();
};

// The element of the point's own nail; a point without a nail throws
// "Unexpected 0 pointer in UniqueNailCreator<qnvRotationalField>!".
template <> class UniqueNailCreator<qnvRotationalField>
{
public:
    qnvSurfaceElement& operator()(qnvNailNeighbours::NailPointReference& reference) const;
};
} // namespace Ardeval

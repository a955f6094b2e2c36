/*
 * Turns a point stored relative to a nail into world terms, and hands out the nail behind it for
 * writing. A nail along one axis is addressed by its cells on the next two axes, taken cyclically,
 * and the index arithmetic here rests on that order. For an extended field the writable path runs
 * from the creator through the surface set, which updates the caller's reference in place, so
 * later uses of that reference see the nail handed out. The rotational variant relies on the nail
 * the reference already holds.
 */
#include <qnArdevalCore/triangulation/qnvNailPointReference.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

namespace Ardeval
{
namespace qnvNailNeighbours
{
namespace
{
// Rotates (first, second, along) into (x, y, z). The values (1, 2, 9) become (9, 1, 2) for
// direction 0 and (2, 9, 1) for direction 1, and stay as they are for direction 2.
template <typename T> void Reorder(T& a, T& b, T& c, int direction)
{
    switch (direction)
    {
    case 0:
    {
        const T t = c;
        c = b;
        b = a;
        a = t;
        return;
    }
    case 1:
    {
        const T t = a;
        a = b;
        b = c;
        c = t;
        return;
    }
    case 2:
        return;
    default:
        throw misc::qnException(0, L"Unexpected nailDirection in qnvNailNeighbours!");
    }
}
} // namespace

void ToWorldOrder(std::int32_t& a, std::int32_t& b, std::int32_t& c, int direction)
{
    Reorder(a, b, c, direction);
}

void ToWorldOrder(float& a, float& b, float& c, int direction)
{
    Reorder(a, b, c, direction);
}

// Only edges 2 and 3 shift the cell; any other number gives the zero offset without an error. With
// normal 2, edge 2 yields (0, 1, 0) and edge 3 yields (1, 0, 0).
void SectionEdgeCellOffset(int normal, int edge, std::int32_t offset[3])
{
    offset[0] = offset[1] = offset[2] = 0;
    if (edge == 2)
        offset[(normal + 2) % 3] = 1;
    else if (edge == 3)
        offset[(normal + 1) % 3] = 1;
}

// Numbers that differ by two are opposite sides. InvertSectionDirection and the step across in
// ContourWalk depend on this numbering, so the three must change together.
void SectionNeighbourCellOffset(int normal, int neighbour, std::int32_t offset[3])
{
    offset[0] = offset[1] = offset[2] = 0;
    const int p = (normal + 1) % 3, q = (normal + 2) % 3;
    switch (neighbour)
    {
    case 0:
        offset[p] = 1;
        break;
    case 1:
        offset[q] = 1;
        break;
    case 2:
        offset[p] = -1;
        break;
    case 3:
        offset[q] = -1;
        break;
    default:
        break;
    }
}

// Finds the section that a link slot of a nail cell lies in. Slots 2 and 3 belong to the section
// one cell back: direction 2, slot 2 and cell (5, 7, 3) give normal 1 and section (4, 7, 3).
void SectionOfSlot(int direction, int slot, const std::int32_t cell[3], int& normal, std::int32_t section[3])
{
    section[0] = cell[0];
    section[1] = cell[1];
    section[2] = cell[2];
    const int first = (direction + 1) % 3, second = (direction + 2) % 3;
    switch (slot)
    {
    case 0:
        normal = second;
        break;
    case 1:
        normal = first;
        break;
    case 2:
        normal = second;
        --section[first];
        break;
    default:
        normal = first;
        --section[second];
        break;
    }
}

void NailPointReference::GetPosition(const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                                     float out[3]) const
{
    if (direction < 0 || direction > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
    const int first = (direction + 1) % 3, second = (direction + 2) % 3;
    const ArdevalUtil::qnFieldCoordinateScaling& a = scalings.Get(first);
    const ArdevalUtil::qnFieldCoordinateScaling& b = scalings.Get(second);
    // The nail-local order (first, second, along) turned into world order
    // in place: each goes straight to its axis.
    out[first] = static_cast<float>(cell[first]) * a.spacing + a.origin;
    out[second] = static_cast<float>(cell[second]) * b.spacing + b.origin;
    // The height is already a length along the nail, so it takes the offset but no spacing. Across
    // the nail, cell 4 with spacing 0.5 and origin 10 gives 12.
    out[direction] = element->height + offsets.Get(direction);
}

void NailPointReference::GetWorldNormal(float out[3]) const
{
    if (direction < 0 || direction > 2)
        throw misc::qnException(0, L"Unexpected nailDirection in qnvNailNeighbours!");
    // ToWorldOrder of the stored normal, each component straight to its axis.
    const float* n = element->vertexData.normal;
    const int first = (direction + 1) % 3, second = (direction + 2) % 3;
    out[first] = n[0];
    out[second] = n[1];
    out[direction] = n[2];
}

SurfaceSet::SurfaceSet(qnvExtFieldWorkpiece& stock)
    : m_surfaces{&stock.GetSurface(0), &stock.GetSurface(1), &stock.GetSurface(2)}
{
}

qnvSurfaceElementList& SurfaceSet::GetNailForWrite(NailPointReference& reference) const
{
    if (reference.direction < 0 || reference.direction > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
    qnvListSurface& surface = *m_surfaces[reference.direction];
    // A sentinel stands in for a nail that the surface does not hold for this reference, so it
    // must not be written to and is looked up again by cell.
    if (reference.nail != nullptr && !surface.IsSentinel(reference.nail))
        return *reference.nail;
    qnvSurfaceElementList* nail = surface.GetNailForWrite(reference.cell[(reference.direction + 1) % 3],
                                                          reference.cell[(reference.direction + 2) % 3]);
    if (nail == nullptr)
        throw misc::qnException(0, L"Could not get dexel from dexelfield! Coordinates out of range!");
    reference.nail = nail;
    // The element has to follow the nail just stored. The size check keeps the indexing in range.
    if (reference.indexOnNail < nail->size())
        reference.element = &(*nail)[reference.indexOnNail];
    return *nail;
}
} // namespace qnvNailNeighbours

qnvSurfaceElement& UniqueNailCreator<qnvExtFieldWorkpiece>::operator()(
    qnvNailNeighbours::NailPointReference& reference) const
{
    qnvSurfaceElementList& nail = m_surfaces.GetNailForWrite(reference);
    return nail.at(reference.indexOnNail);
}

void UniqueNailCreator<qnvFieldWorkpiece>::ThrowVirtualPoint()
{
    throw misc::qnException(0,
                            L"Cannot create unique nail point for virtual point for 3axis model in UniqueNailCreator!");
}

qnvSurfaceElement& UniqueNailCreator<qnvRotationalField>::operator()(
    qnvNailNeighbours::NailPointReference& reference) const
{
    if (reference.nail == nullptr)
        throw misc::qnException(0, L"Unexpected 0 pointer in UniqueNailCreator<qnvRotationalField>!");
    return reference.nail->at(reference.indexOnNail);
}
} // namespace Ardeval

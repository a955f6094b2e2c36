#pragma once
// Archive records of the stocks, saved and loaded through an auto pointer of
// qnvWorkpiece: the concrete stock under its export key ("qnvFieldWorkpiece"
// or "qnvExtFieldWorkpiece"), its qnvWorkpiece base first.
//
// The base record (class version 5) holds the cleared state value, the
// tolerance, the requested and effective precisions, the field box and size,
// the initial geometry, a 64-bit value, the two grid scalings and their
// counts, the triangulation precision divisor, the world box and two flag
// bytes; older versions are read with the defaults of what they lack (version
// 0 builds the field box from origin and size, and its world box from a flag
// and two corners; versions 2 and 3 carry a stored mesh).
//
// The 3-axis stock (0): the base, its height field (7: element count, then
// every element, one progress step each in a section of share 900) and a flag
// byte. The three-direction stock (1): the base, its render manager (0), the
// surfaces Z, X, Y, the turning-field instance (version 0: instance first),
// two mode bytes (its check-stock and smoothing switches) and the
// all-directions flag (the instance is applied once
// the stock has its grid). A list surface (7) writes its
// grid, sentinel contents and vertex-id counter, then its nail block.
//
// Counts that do not fit the stored grid are refused ("Cannot deserialize
// FieldWorkpiece: Different nailcount.", "Ardeval::qnvListSurface::Load: nail
// grid size does not match the stream"), so is a render sub-volume size of 0
// or less. Saving finishes the stock's pending cuts first. A loaded stock
// belongs to no engine: it is laid out from the stored grid, with every nail
// and sub-volume marked changed and fresh intersection structures.
#include "qnArdevalCore/persistence/qnAutoPointerRecord.h"
#include "qnArdevalCore/persistence/qnInitStockRecords.h"
#include "qnArdevalCore/persistence/qnNailRecords.h"
#include "qnArdevalCore/persistence/qnTurningRecords.h"
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"

#include "qnArdevalCore/stock/qnvTDimensionalContainer2d.h"

#include <boost/serialization/split_free.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

namespace Ardeval
{
class qnvWorkpiece;
class qnvFieldWorkpiece;
class qnvExtFieldWorkpiece;
class qnvHeightField2d;
class qnvListSurface;
class qnvExtFieldRenderManager;
class qnvUpdatedRenderable_RotationalFieldInstance;

// The two coordinate scalings of a grid, as their own record.
using qnvGridScalings =
    qnvTDimensionalContainer2d<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling>;

// The turning-field instance as stored (the instance's record): its field,
// two state flags, change index, two change masks and spindle state. Applied
// to the instance once the stock has its grid.
struct qnvTurningInstanceRecord
{
    misc::qnAutoPointer<qnvRotationalField> field;
    bool needsUpdate = false;
    bool rotationalChangesPending = false;
    std::int32_t changeIndex = 0;
    std::vector<bool> firstMask;
    std::vector<bool> secondMask;
    qnvTurningSpindleState spindle;
};

// While one lives on this thread, workpiece records are written in the
// layout of class version 3, the one files up to version 498 hold: two
// dropped bytes, the stored mesh and the first flag. The archive still
// states the current class version; the writer of such a file puts 3 there.
class qnvOlderWorkpieceRecord
{
public:
    explicit qnvOlderWorkpieceRecord(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& storedMesh);
    ~qnvOlderWorkpieceRecord();
    qnvOlderWorkpieceRecord(const qnvOlderWorkpieceRecord&) = delete;
    qnvOlderWorkpieceRecord& operator=(const qnvOlderWorkpieceRecord&) = delete;

    // The mesh of the innermost one alive, or null.
    static const misc::qnAutoPointer<cadcam::qnTMesh<float>>* StoredMesh();

private:
    const misc::qnAutoPointer<cadcam::qnTMesh<float>>* m_previous;
};
} // namespace Ardeval

namespace boost
{
namespace serialization
{
template <class Archive> void serialize(Archive& archive, Ardeval::qnvGridScalings& grid, const unsigned int)
{
    archive & grid.xScaling;
    archive & grid.yScaling;
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvTurningInstanceRecord& record, const unsigned int)
{
    archive & record.field;
    archive & record.needsUpdate;
    archive & record.rotationalChangesPending;
    archive & record.changeIndex;
    archive & record.firstMask;
    archive & record.secondMask;
    archive & record.spindle;
}

#define QNV_STOCK_RECORD(Type)                                                                                 \
    void save(misc::qnBOBoostArchive& archive, const Type& object, unsigned int version);                     \
    void load(misc::qnBIBoostArchive& archive, Type& object, unsigned int version);                           \
    template <class Archive> void serialize(Archive& archive, Type& object, const unsigned int version)       \
    {                                                                                                          \
        split_free(archive, object, version);                                                                  \
    }
QNV_STOCK_RECORD(Ardeval::qnvWorkpiece)
QNV_STOCK_RECORD(Ardeval::qnvFieldWorkpiece)
QNV_STOCK_RECORD(Ardeval::qnvExtFieldWorkpiece)
QNV_STOCK_RECORD(Ardeval::qnvHeightField2d)
QNV_STOCK_RECORD(Ardeval::qnvListSurface)
QNV_STOCK_RECORD(Ardeval::qnvExtFieldRenderManager)
#undef QNV_STOCK_RECORD
} // namespace serialization
} // namespace boost

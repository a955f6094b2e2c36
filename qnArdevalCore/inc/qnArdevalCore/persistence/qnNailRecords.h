#pragma once
// Archive records of a nail through the archive primitives: the element list
// (class version 7: its element vector as one collection), the surface
// element (7) with the nested vertex data (7) and vertex identifier (7) of
// the old layouts. Saving writes version 7; loading reads every older
// version:
// - elements below version 3 nest the vertex data; version 0 then holds an
//   unused int, version 1 a vertex identifier object, version 2 either,
//   by the archive's file version (493 and below: the int);
// - move indices (elements of version 3, vertex data below 4) become stamps
//   ((index + 1) << 2, 0 for a negative index; above 1073741822 refused with
//   "Cannot handle more than 1073741822 moves!"), the 8-byte stamp of
//   version 4 keeps its low 32 bits, that of the vertex data refuses 2^31 and
//   more (qnmiscException 2157);
// - the third flag byte and the second identifier, new in version 6, are 1
//   and -1 before;
// - a stored vertex identifier of 2^31 or more reads as 0.
// The deviation goes through as its four bytes, unset or not.
#include "qnArdevalCore/persistence/qnGeometryRecords.h"

#include "qnArdevalCore/stock/qnvSurfaceElementList.h"

#include <moves/qnBoostArchives.h>

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Ardeval
{
class qnvBinInputZLIB;

// The vertex identifier of the old element layouts, as its own record.
struct qnvVertexId
{
    std::uint64_t value = 0;
};

namespace nailrecords
{
constexpr std::uint64_t kFirstClampedVertexId = 0x80000000u;
constexpr std::int32_t kLastSplitFileVersion = 493;

inline std::int32_t StampOfMoveIndex(std::int32_t moveIndex)
{
    qnvVertexData data;
    data.stamp = 0;
    data.SetMoveIndex(moveIndex);
    return data.stamp;
}

inline std::uint64_t ClampVertexId(std::uint64_t id)
{
    return id >= kFirstClampedVertexId ? 0 : id;
}

// A version-7 element as its primitives stand in the archive: height,
// normal, stamp, identifier, two flag bytes, deviation, third flag byte,
// second identifier, vertex identifier; little-endian, 43 bytes.
constexpr std::size_t kElementRecordBytes = 43;
template <typename T> inline std::uint8_t* PutRaw(std::uint8_t* at, const T& value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

template <typename T> inline const std::uint8_t* TakeRaw(const std::uint8_t* at, T& value)
{
    std::memcpy(&value, at, sizeof value);
    return at + sizeof value;
}

// Whether reads of whole element records may take any length from the
// stream: memory, plain file and copy streams deliver what is asked across
// their pieces; a block reader does not read over a block's end, and a file
// of 32-bit sizes holds the vertex identifier in 4 bytes.
bool TakesWholeRecords(misc::qnBIBoostArchive& archive);

// The block reader under the archive, when whole element records may be
// decoded straight from its current block (files of 64-bit sizes); null
// otherwise. A record the block does not hold whole is read field by field.
qnvBinInputZLIB* BlockReaderOf(misc::qnBIBoostArchive& archive);

// The enhancement mark of a stored element. 2 is a thread's claim while it
// enhances the normal, never a finished state: a stock holding it (a damaged
// or crafted file) would make the export wait for that thread forever, so it
// loads as still due and the element is enhanced on its next export.
inline std::uint8_t LoadedEnhancementMark(std::uint8_t stored)
{
    return stored == 2 ? 0 : stored;
}

inline void EncodeElement(const qnvSurfaceElement& e, std::uint8_t* at)
{
    const qnvVertexData& d = e.vertexData;
    at = PutRaw(at, e.height);
    at = PutRaw(at, d.normal[0]);
    at = PutRaw(at, d.normal[1]);
    at = PutRaw(at, d.normal[2]);
    at = PutRaw(at, d.stamp);
    at = PutRaw(at, d.chunkId);
    at = PutRaw(at, d.flag0);
    at = PutRaw(at, d.flag1);
    at = PutRaw(at, d.deviation);
    at = PutRaw(at, d.flag2);
    at = PutRaw(at, d.auxId);
    PutRaw(at, e.GetUserValue());
}

inline void DecodeElement(const std::uint8_t* at, qnvSurfaceElement& e)
{
    qnvVertexData& d = e.vertexData;
    at = TakeRaw(at, e.height);
    at = TakeRaw(at, d.normal[0]);
    at = TakeRaw(at, d.normal[1]);
    at = TakeRaw(at, d.normal[2]);
    at = TakeRaw(at, d.stamp);
    at = TakeRaw(at, d.chunkId);
    at = TakeRaw(at, d.flag0);
    at = TakeRaw(at, d.flag1);
    at = TakeRaw(at, d.deviation);
    at = TakeRaw(at, d.flag2);
    d.flag2 = LoadedEnhancementMark(d.flag2);
    at = TakeRaw(at, d.auxId);
    std::uint64_t vertexId = 0;
    TakeRaw(at, vertexId);
    e.SetUserValue(ClampVertexId(vertexId));
}

} // namespace nailrecords
} // namespace Ardeval

BOOST_CLASS_VERSION(Ardeval::qnvVertexId, 7)

namespace boost
{
namespace serialization
{
template <class Archive> void serialize(Archive& archive, Ardeval::qnvVertexId& id, const unsigned int)
{
    archive & id.value;
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvVertexData& data, const unsigned int)
{
    const cadcam::qnTPoint3d<float> normal(data.normal[0], data.normal[1], data.normal[2]);
    archive << normal;
    const std::uint64_t stamp = static_cast<std::uint32_t>(data.stamp);
    archive << stamp;
    archive << data.chunkId;
    archive << data.flag0;
    archive << data.flag1;
    archive << data.deviation;
    archive << data.flag2;
    archive << data.auxId;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvVertexData& data, const unsigned int version)
{
    cadcam::qnTPoint3d<float> normal;
    archive >> normal;
    data.normal[0] = normal.x;
    data.normal[1] = normal.y;
    data.normal[2] = normal.z;
    if (version < 4)
    {
        std::int32_t moveIndex = 0;
        archive >> moveIndex;
        data.stamp = Ardeval::nailrecords::StampOfMoveIndex(moveIndex);
        data.chunkId = -1;
    }
    else
    {
        std::uint64_t stamp = 0;
        archive >> stamp;
        if (stamp >= 0x80000000u)
            throw ::qnmiscException(misc::kConversionFrom64BitDataTo32BitDataFailed);
        data.stamp = static_cast<std::int32_t>(stamp);
        archive >> data.chunkId;
    }
    archive >> data.flag0;
    archive >> data.flag1;
    archive >> data.deviation;
    data.flag2 = 1;
    data.auxId = -1;
    if (version >= 6)
    {
        archive >> data.flag2;
        data.flag2 = Ardeval::nailrecords::LoadedEnhancementMark(data.flag2);
        archive >> data.auxId;
    }
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvVertexData& data, const unsigned int version)
{
    split_free(archive, data, version);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvSurfaceElement& element, const unsigned int)
{
    const Ardeval::qnvVertexData& d = element.vertexData;
    archive << element.height;
    archive << d.normal[0];
    archive << d.normal[1];
    archive << d.normal[2];
    archive << d.stamp;
    archive << d.chunkId;
    archive << d.flag0;
    archive << d.flag1;
    archive << d.deviation;
    archive << d.flag2;
    archive << d.auxId;
    const std::uint64_t vertexId = element.GetUserValue();
    archive << vertexId;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvSurfaceElement& element, const unsigned int version)
{
    Ardeval::qnvVertexData& d = element.vertexData;
    archive >> element.height;
    std::uint64_t vertexId = 0;
    if (version <= 2)
    {
        archive >> d;
        const bool idObject = version == 1 || (version == 2 && archive.GetFileVersion() >
                                                                   Ardeval::nailrecords::kLastSplitFileVersion);
        if (idObject)
        {
            Ardeval::qnvVertexId id;
            archive >> id;
            vertexId = id.value;
        }
        else
        {
            std::int32_t unused = 0;
            archive >> unused;
        }
    }
    else
    {
        archive >> d.normal[0];
        archive >> d.normal[1];
        archive >> d.normal[2];
        if (version == 3)
        {
            std::int32_t moveIndex = 0;
            archive >> moveIndex;
            d.stamp = Ardeval::nailrecords::StampOfMoveIndex(moveIndex);
        }
        else if (version == 4)
        {
            std::uint64_t stamp = 0;
            archive >> stamp;
            d.stamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp));
        }
        else
            archive >> d.stamp;
        d.chunkId = -1;
        if (version >= 4)
            archive >> d.chunkId;
        archive >> d.flag0;
        archive >> d.flag1;
        archive >> d.deviation;
        d.flag2 = 1;
        d.auxId = -1;
        if (version >= 6)
        {
            archive >> d.flag2;
            d.flag2 = Ardeval::nailrecords::LoadedEnhancementMark(d.flag2);
            archive >> d.auxId;
        }
        archive >> vertexId;
    }
    element.SetUserValue(Ardeval::nailrecords::ClampVertexId(vertexId));
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvSurfaceElement& element, const unsigned int version)
{
    split_free(archive, element, version);
}

// A nail goes as the element vector it always was in the stream. The vector
// is never written through a pointer, so it is not tracked and a copy of the
// elements writes the same bytes; a load gives the capacity the vector's load gave.
template <class Archive>
void save(Archive& archive, const Ardeval::qnvSurfaceElementList& nail, const unsigned int)
{
    const std::vector<Ardeval::qnvSurfaceElement> elements(nail.begin(), nail.end());
    archive << elements;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvSurfaceElementList& nail, const unsigned int)
{
    std::vector<Ardeval::qnvSurfaceElement> elements;
    archive >> elements;
    nail.assign(elements.begin(), elements.end());
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvSurfaceElementList& nail, const unsigned int version)
{
    split_free(archive, nail, version);
}
} // namespace serialization
} // namespace boost

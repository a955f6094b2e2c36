/*
 * Saves surface elements, nails and rotational fields through Boost archives over memory streams,
 * loads them back and compares them bit for bit. Older element layouts are put together byte by
 * byte, with a header and class version in front of a body that each case fills in, and must load
 * to stated values. For refusals, bytes of a good save are found by pattern and altered, and the
 * load must fail with a given message, leave the pointer null and, for huge counts, allocate
 * little. Copy streams are checked with their flag on and off, using a cleared nail as the mark
 * that shows whether nails travelled.
 */
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnTurningRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>
#include <testsupport/AllocationCounting.h>
#include <testsupport/ByteBuilder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace TurningRecordsTest
{
using namespace persistencetest;
using Ardeval::qnvRotationalField;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Field = misc::qnAutoPointer<qnvRotationalField>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The inner scope ends the archive before the buffer is read, so whatever it still writes at its
// end is included. With `into` given, the bytes go there and the returned ones are empty.
template <typename T> Bytes Saved(const T& value, misc::qnBinOutputStream* into = nullptr)
{
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(into != nullptr ? into : &stream);
        archive << value;
    }
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Exceptions pass through, so callers can check the message of a refused load. Bytes left over
// after the value are not noticed.
template <typename T> void LoadInto(const Bytes& bytes, T& value)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end; the load has to start at the first byte.
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    archive >> value;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, neither of which == on floats
// does.
std::uint32_t Bits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Every field of two elements, bit for bit.
void ExpectSame(const qnvSurfaceElement& a, const qnvSurfaceElement& b)
{
    const Ardeval::qnvVertexData& x = a.vertexData;
    const Ardeval::qnvVertexData& y = b.vertexData;
    EXPECT_EQ(Bits(a.height), Bits(b.height));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Bits(x.normal[i]), Bits(y.normal[i]));
    // The deviation is held as an integer, so a NaN's bit pattern compares like any other value.
    EXPECT_EQ(x.deviation, y.deviation);
    EXPECT_EQ(x.stamp, y.stamp);
    EXPECT_EQ(x.chunkId, y.chunkId);
    EXPECT_EQ(x.flag0, y.flag0);
    EXPECT_EQ(x.flag1, y.flag1);
    EXPECT_EQ(x.flag2, y.flag2);
    EXPECT_EQ(x.auxId, y.auxId);
    EXPECT_EQ(a.GetUserValue(), b.GetUserValue());
}

// Neighbouring fields get different values, such as 3, 0 and 9 for the flags, so that a load which
// swaps or skips a field is caught. The third normal component follows the height, which makes
// elements of one nail differ there too.
qnvSurfaceElement Element(float height, std::int32_t stamp, std::uint64_t vertexId)
{
    qnvSurfaceElement e;
    e.height = height;
    e.vertexData.normal[0] = 0.25f;
    e.vertexData.normal[1] = -0.5f;
    e.vertexData.normal[2] = height;
    e.vertexData.stamp = stamp;
    e.vertexData.chunkId = 17;
    e.vertexData.flag0 = 3;
    e.vertexData.flag1 = 0;
    e.vertexData.flag2 = 9;
    e.vertexData.auxId = -8;
    e.vertexData.deviation = static_cast<std::int32_t>(0x7FC01234); // a NaN's bits
    e.SetUserValue(vertexId);
    return e;
}

TEST(PersistenceNail, ElementListsKeepEveryFieldAndTakeFortyThreeBytesAnElement)
{
    qnvSurfaceElementList nail;
    nail.push_back(Element(-1.5f, 4, 0x7FFFFFFF));
    nail.push_back(Element(2.0f, -4, 12));
    // Apart from the deviation this element keeps its default values, which must survive a round
    // trip as well.
    qnvSurfaceElement unset;
    unset.vertexData.deviation = -1;
    nail.push_back(unset);
    qnvSurfaceElementList back;
    LoadInto(Saved(nail), back);
    ASSERT_EQ(3u, back.size());
    for (std::size_t i = 0; i < 3; ++i)
        ExpectSame(nail[i], back[i]);
    qnvSurfaceElementList shorter(nail.begin(), nail.begin() + 2);
    // Subtracting the sizes of a three and a two element save cancels the header and count. The 43
    // bytes match the version 6 layout built below: 16 for height and normal, 4 for the stamp, 23
    // for the rest.
    EXPECT_EQ(43u, Saved(nail).size() - Saved(shorter).size());
}

// Nails of one archive, the first two of one size at one stack place on the
// way out, each come back whole, with the capacity a vector's load gives.
TEST(PersistenceNail, NailsOfOneArchiveEachKeepTheirOwnElements)
{
    // The third nail stays empty, so an empty list is also read between two full ones.
    std::vector<qnvSurfaceElementList> nails(4);
    nails[0].push_back(Element(1.0f, 8, 3));
    nails[0].push_back(Element(2.0f, 12, 4));
    nails[1].push_back(Element(-3.0f, 16, 5));
    nails[1].push_back(Element(-2.0f, 20, 6));
    for (int k = 0; k < 5; ++k)
        nails[3].push_back(
            Element(0.5f * static_cast<float>(k), 4 * k, 100u + static_cast<std::uint64_t>(k)));
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        for (const qnvSurfaceElementList& nail : nails)
            archive << nail;
    }
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    for (const qnvSurfaceElementList& nail : nails)
    {
        // A new list for each nail starts without capacity. Five elements must then give a
        // capacity of exactly 5, where growing by push_back could leave spare room.
        qnvSurfaceElementList back;
        archive >> back;
        ASSERT_EQ(nail.size(), back.size());
        EXPECT_EQ(nail.size(), back.capacity());
        for (std::size_t i = 0; i < nail.size(); ++i)
            ExpectSame(nail[i], back[i]);
    }
}

// A single element record of the given class version after a header.
Bytes ElementFile(std::uint32_t version, const std::function<void(testsupport::ByteBuilder&)>& fields,
                  bool oldHeader = false)
{
    testsupport::ByteBuilder b;
    if (oldHeader)
        b.Int32(493).Byte(1); // version 493, sizes64
    else
        b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    b.Byte(0).UInt32(version); // tracking, class version
    // The callback writes the body straight after the class version, and must write the fields
    // that version has.
    fields(b);
    const auto& bytes = b.Get();
    return Bytes(bytes.begin(), bytes.end());
}

// Height, normal and what follows the stamp in element records of version 3 and above.
void Head(testsupport::ByteBuilder& b)
{
    // The stamp is left to the caller because its width depends on the version: 4 bytes in the
    // version 3 and 6 records here, 8 in version 4.
    b.Float(1.5f).Float(0).Float(0).Float(1);
}
void Tail(testsupport::ByteBuilder& b, std::uint32_t version, std::uint64_t vertexId, std::uint8_t flag2 = 5)
{
    // Version 3 has no chunk id, and such a record loads with -1.
    if (version >= 4)
        b.Int32(21);
    b.Byte(1).Byte(0).UInt32(0xFFFFFFFF);
    // Before version 6 these two fields are absent, and flag2 loads as 1. The tail thus takes 14
    // bytes in version 3, 18 in version 4 and 23 in version 6.
    if (version >= 6)
        b.Byte(flag2).Int32(5);
    b.UInt64(vertexId);
}
// A vertex data record of version 7 with the given stamp.
void VertexData(testsupport::ByteBuilder& b, std::uint64_t stamp, std::uint8_t flag2 = 6)
{
    b.Byte(0).UInt32(7);                              // vertex data: tracking, version
    b.Byte(0).UInt32(0).Float(0).Float(1).Float(0);   // its normal: a point object
    // The stamp takes 8 bytes here although it is loaded into 32 bits, so a value can be too large
    // for it.
    b.UInt64(stamp).Int32(33).Byte(4).Byte(5).Int32(-1).Byte(flag2).Int32(7);
}

TEST(PersistenceNail, OlderElementLayoutsFromHandBuiltBytes)
{
    struct Case
    {
        const char* what;
        Bytes file;
        std::int32_t stamp;
        std::int32_t id;
        std::uint8_t flag2;
        std::uint64_t vertexId;
    };
    // Both values are captured by copy into the body writer. The move index stands where later
    // versions have the stamp, and is converted on load: index 0 gives stamp 4, a negative index
    // gives 0.
    auto v3 = [](std::int32_t moveIndex, std::uint64_t vertexId) {
        return ElementFile(3, [=](testsupport::ByteBuilder& b) {
            Head(b);
            b.Int32(moveIndex);
            Tail(b, 3, vertexId);
        });
    };
    // The vertex id is stored in 64 bits but kept only up to 0x7FFFFFFF; the next value,
    // 0x80000000, loads as 0 instead of being refused.
    const Case cases[] = {
        {"version 3, move index -5", v3(-5, 3), 0, -1, 1, 3},
        {"version 3, move index 0", v3(0, 3), 4, -1, 1, 3},
        {"vertex id 0x80000000", v3(0, 0x80000000u), 4, -1, 1, 0},
        {"vertex id 0x7FFFFFFF", v3(0, 0x7FFFFFFFu), 4, -1, 1, 0x7FFFFFFFu},
        {"version 4, 8-byte stamp", ElementFile(4, [](testsupport::ByteBuilder& b) {
             Head(b);
             // Only the lower half of a version 4 stamp is kept: 0x1234567800000018 loads as 0x18,
             // which is 24.
             b.UInt64(0x1234567800000018ull);
             Tail(b, 4, 9);
         }),
         0x18, 21, 1, 9},
        {"version 6", ElementFile(6, [](testsupport::ByteBuilder& b) {
             Head(b);
             b.Int32(40);
             Tail(b, 6, 9);
         }),
         40, 21, 5, 9},
        // 2 is only a running thread's claim on the normal: stored, it loads as
        // still due, else the next export would wait for that claim forever.
        {"version 6, enhancement mark 2", ElementFile(6, [](testsupport::ByteBuilder& b) {
             Head(b);
             b.Int32(40);
             Tail(b, 6, 9, 2);
         }),
         40, 21, 0, 9},
        {"version 2, vertex data with enhancement mark 2", ElementFile(2, [](testsupport::ByteBuilder& b) {
             b.Float(1.5f);
             VertexData(b, 8, 2);
             b.Byte(0).UInt32(7).UInt64(55);
         }),
         8, 33, 0, 55},
        {"version 2 in a file of version 493: an int after the vertex data", ElementFile(
                                                                              2,
                                                                              [](testsupport::ByteBuilder& b) {
                                                                                  b.Float(1.5f);
                                                                                  VertexData(b, 8);
                                                                                  // This int has to be read past, but its value
                                                                                  // reaches no checked field: the user value stays 0,
                                                                                  // not 77.
                                                                                  b.Int32(77);
                                                                              },
                                                                              true),
         8, 33, 6, 0},
        {"version 2 above 493: a vertex id object", ElementFile(2, [](testsupport::ByteBuilder& b) {
             b.Float(1.5f);
             VertexData(b, 8);
             b.Byte(0).UInt32(7).UInt64(55); // the vertex id object
         }),
         8, 33, 6, 55},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new element for each case, so nothing carries over from the record before.
        qnvSurfaceElement e;
        LoadInto(c.file, e);
        EXPECT_EQ(1.5f, e.height);
        EXPECT_EQ(c.stamp, e.vertexData.stamp);
        EXPECT_EQ(c.id, e.vertexData.chunkId);
        EXPECT_EQ(c.flag2, e.vertexData.flag2);
        EXPECT_EQ(c.vertexId, e.GetUserValue());
    }
    qnvSurfaceElement e;
    // One more than the largest move index allowed, so this is the first one refused.
    EXPECT_EQ(L"Cannot handle more than 1073741822 moves!", MessageOf([&] { LoadInto(v3(1073741823, 0), e); }));
    // 0x80000000 is one above the largest signed 32-bit value. Unlike the version 4 stamp, which
    // is cut to its lower half, a stamp in vertex data is refused when it does not fit.
    const Bytes bigStamp = ElementFile(2, [](testsupport::ByteBuilder& b) {
        b.Float(1.5f);
        VertexData(b, 0x80000000u);
        b.Byte(0).UInt32(7).UInt64(55);
    });
    EXPECT_EQ(L"Conversion from 64-bit data to 32-bit data failed", MessageOf([&] { LoadInto(bigStamp, e); }));
}

// Count, spacing, length and origin: 5 points 1 apart span 4, and 4 points 2 apart span 6. Both
// base offsets are 0, as a field with any other cannot be saved. The constructor already puts
// elements into the nails.
Field NewField()
{
    return Field(new qnvRotationalField(Scaling(5, 1.0f, 4.0f, 2.0f), 0.0f, Scaling(4, 2.0f, 6.0f, 0.0f), 0.0f));
}

// A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectSameNails(const Ardeval::qnvTDexelField1d& a, const Ardeval::qnvTDexelField1d& b)
{
    ASSERT_EQ(a.nails.size(), b.nails.size());
    for (std::size_t k = 0; k < a.nails.size(); ++k)
    {
        // An empty nail is stored as a null marker but must come back as a list without elements,
        // never as a null pointer.
        ASSERT_NE(nullptr, b.nails[k]);
        ASSERT_EQ(a.nails[k]->size(), b.nails[k]->size());
        for (std::size_t i = 0; i < a.nails[k]->size(); ++i)
            ExpectSame((*a.nails[k])[i], (*b.nails[k])[i]);
    }
}

TEST(PersistenceTurning, RotationalFieldsKeepTheirNailsAndEmptyNailsAreNullMarkers)
{
    Field field = NewField();
    (*field->radialNails->nails[1])[1] = Element(3.0f, 8, 4);
    // One empty nail among full ones, so markers and real nails are mixed in the same vector.
    field->radialNails->nails[3]->clear();
    Field back;
    LoadInto(Saved(field), back);
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(field->radialNails->scaling, back->radialNails->scaling);
    EXPECT_EQ(field->axialNails->scaling, back->axialNails->scaling);
    ExpectSameNails(*field->radialNails, *back->radialNails);
    ExpectSameNails(*field->axialNails, *back->axialNails);
    EXPECT_EQ(field->radialNails->policy.max, back->radialNails->policy.max);

    // All nails empty: one null class id per nail, and nails without elements back.
    field->ClearNails();
    const Bytes empty = Saved(field);
    for (const std::uint8_t count : {5, 4})
    {
        Bytes run = {count, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // count, item version 0
        // Two bytes of 0xFF per nail: the run is 12 + 10 = 22 bytes long for 5 nails and 12 + 8 =
        // 20 for 4.
        run.insert(run.end(), 2u * count, 0xFF);
        EXPECT_NE(empty.end(), std::search(empty.begin(), empty.end(), run.begin(), run.end()));
    }
    // The target still holds the field loaded before, so this also shows that a load replaces the
    // old nails.
    LoadInto(empty, back);
    for (const auto* f : {back->radialNails.get(), back->axialNails.get()})
        for (const auto& nail : f->nails)
        {
            ASSERT_NE(nullptr, nail);
            EXPECT_TRUE(nail->empty());
        }
}

// The bytes of a field whose nails are all empty, with the first nail
// vector's count changed by `delta` and its null markers with it.
Bytes WithNailCount(int delta)
{
    Field field = NewField();
    field->ClearNails();
    Bytes bytes = Saved(field);
    // The first marker is part of the pattern, so that a count of 5 is found only where empty
    // nails follow it.
    const Bytes run = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}; // count 5, item version 0, first null
    const std::size_t at = static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) -
                                                    bytes.begin());
    EXPECT_LT(at, bytes.size());
    // Only the lowest byte of the count changes. The marker added or removed 12 bytes further on,
    // right behind count and item version, keeps the stream readable to its end, so the load fails
    // on the mismatch with the scaling and not on misread bytes. For `delta` 1 the count is 6 with
    // six markers, for -1 it is 4 with four.
    bytes[at] = static_cast<std::uint8_t>(5 + delta);
    if (delta > 0)
        bytes.insert(bytes.begin() + std::ptrdiff_t(at + 12), {0xFF, 0xFF});
    else
        bytes.erase(bytes.begin() + std::ptrdiff_t(at + 12), bytes.begin() + std::ptrdiff_t(at + 14));
    return bytes;
}

TEST(PersistenceTurning, RotationalFieldRefusals)
{
    for (const int delta : {1, -1})
    {
        SCOPED_TRACE(delta);
        Field back;
        EXPECT_EQ(L"Ardeval::qnvTDexelField1d: nail count does not match its scaling",
                  MessageOf([&] { LoadInto(WithNailCount(delta), back); }));
        // A refused load must not hand out a half-built field.
        EXPECT_TRUE(back.IsNull());
    }
    // A grid longer than the file could hold is refused before it is built.
    Field field = NewField();
    Bytes bytes = Saved(field);
    testsupport::ByteBuilder scaling;
    // The same four values NewField gives its first scaling, in the order they are stored; the
    // count comes first, so overwriting 4 bytes at the match changes just that.
    scaling.Int32(5).Float(1.0f).Float(4.0f).Float(2.0f);
    const Bytes pattern(scaling.Get().begin(), scaling.Get().end());
    const std::size_t at = static_cast<std::size_t>(
        std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) - bytes.begin());
    ASSERT_LT(at, bytes.size());
    const std::int32_t huge = 0x40000000;
    std::memcpy(bytes.data() + at, &huge, 4);
    {
        Field back;
        // Watches allocations from here to the end of the scope. With 0x40000000 nails, even one
        // 8-byte pointer each would ask for 8 GiB, far above the 1 MiB allowed below.
        testsupport::LargestAllocation largest;
        EXPECT_EQ(L"Unexpected end of binary log stream!", MessageOf([&] { LoadInto(bytes, back); }));
        EXPECT_LT(largest.Size(), 1u << 20);
        EXPECT_TRUE(back.IsNull());
    }
    // A negative count beside it does not make room for a huge one.
    {
        Bytes mixed = bytes;
        testsupport::ByteBuilder second;
        second.Int32(4).Float(2.0f).Float(6.0f).Float(0.0f);
        const Bytes radial(second.Get().begin(), second.Get().end());
        const std::size_t r = static_cast<std::size_t>(
            std::search(mixed.begin(), mixed.end(), radial.begin(), radial.end()) - mixed.begin());
        ASSERT_LT(r, mixed.size());
        // Added to the huge count this gives 0x40000000 - 0x3FFFFFF0 = 16, so a check on the sum
        // of both counts would let the pair pass. Each count has to be judged by itself.
        const std::int32_t negative = -0x3FFFFFF0;
        std::memcpy(mixed.data() + r, &negative, 4);
        Field back;
        testsupport::LargestAllocation largest;
        EXPECT_EQ(L"Unexpected end of binary log stream!", MessageOf([&] { LoadInto(mixed, back); }));
        EXPECT_LT(largest.Size(), 1u << 20);
    }
    // A base offset cannot be stored.
    const Field offset(new qnvRotationalField(Scaling(5, 1.0f, 4.0f, 2.0f), 0.5f, Scaling(4, 2.0f, 6.0f, 0.0f), 0.0f));
    EXPECT_EQ(L"Ardeval::qnvTField1d: a base offset other than 0 cannot be stored", MessageOf([&] { Saved(offset); }));
}

TEST(PersistenceTurning, CopyStreamsWithTheCopyFlagCarryNoNails)
{
    Field field = NewField();
    // The mark for this test: an empty nail afterwards means the nails were carried over, a full
    // one that they were built anew.
    field->radialNails->nails[0]->clear();
    // The first argument is the copy flag, 1 here and 0 for the second stream. The same stream
    // object is written and then read, each through an archive of its own scope.
    Ardeval::qnSimulationCopyStream copy(1, 4096, 4096);
    {
        misc::qnBOBoostArchive archive(&copy);
        archive << field;
    }
    const Bytes plain = Saved(field);
    Field back;
    {
        misc::qnBIBoostArchive archive(&copy);
        archive >> back;
    }
    ASSERT_FALSE(back.IsNull());
    // The field its constructor made: the cleared nail is full again.
    EXPECT_EQ(2u, back->radialNails->nails[0]->size());
    // The scalings do travel with the flag set; they are what the field is rebuilt from.
    EXPECT_EQ(field->axialNails->scaling, back->axialNails->scaling);
    Ardeval::qnSimulationCopyStream noFlag(0, 4096, 4096);
    {
        misc::qnBOBoostArchive archive(&noFlag);
        archive << field;
    }
    Field full;
    {
        misc::qnBIBoostArchive archive(&noFlag);
        archive >> full;
    }
    // Without the flag the cleared nail arrives empty, so the nails themselves were stored.
    EXPECT_TRUE(full->radialNails->nails[0]->empty());
    EXPECT_GT(plain.size(), 9u + 60u);
}
} // namespace TurningRecordsTest

/*
 * Checks that the kinds of initial stock and the turning spindle state survive the archive, and
 * that damaged records are refused. Saved and Loaded convert between a stock pointer and archive
 * bytes, and a cast to the expected class shows that the right kind was created. Find and
 * FloatBytes locate values inside the saved bytes, so that a test can check their layout or patch
 * one of them before loading. For the spindle state, StateBytes builds whole archives by hand,
 * which gives access to the older record version that saving does not produce.
 */
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnTurningRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <boost/archive/archive_exception.hpp>

#include <gtest/gtest.h>

namespace InitStockRecordsTest
{
using namespace persistencetest;
using Stock = misc::qnAutoPointer<Ardeval::qnvInitStockGeometry>;
using P3 = cadcam::qnTPoint3d<float>;

Bytes Saved(const Stock& stock)
{
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        // The stock is written through its base-class pointer, so the record must also carry which
        // derived class to create on load.
        archive << stock;
    }
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

Stock Loaded(const Bytes& bytes)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    Stock stock;
    archive >> stock;
    return stock;
}

// Gives the offset of the first match, or the size of haystack when there is none. Callers that
// patch bytes must therefore check the result against the size first.
std::size_t Find(const Bytes& haystack, const Bytes& needle)
{
    return static_cast<std::size_t>(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) -
                                    haystack.begin());
}

// Gives the floats as they lie in memory, 4 bytes each without gaps, which is the form the archive
// holds them in.
Bytes FloatBytes(std::initializer_list<float> values)
{
    Bytes bytes;
    for (const float v : values)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&v);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    return bytes;
}

void ExpectBox(const Ardeval::qnvInitStockGeometry& stock, const P3& min, const P3& max)
{
    EXPECT_EQ(min, stock.GetBoundingBox().min);
    EXPECT_EQ(max, stock.GetBoundingBox().max);
}

TEST(PersistenceInitStock, CubeKeepsItsCornersInOrder)
{
    // Neither corner is the box's minimum or maximum, so a record that kept only the sorted box,
    // (0, 0, 0) to (5, 5, 5), would lose the corners as given.
    const Stock cube(new Ardeval::qnvInitStockCube(P3(5, 0, 0), P3(0, 5, 5)));
    const Bytes bytes = Saved(cube);
    const std::size_t first = Find(bytes, FloatBytes({5, 0, 0}));
    // Three floats take 12 bytes, so the second corner must follow the first with no framing in
    // between.
    EXPECT_EQ(first + 12, Find(bytes, FloatBytes({0, 5, 5})));
    const Stock back = Loaded(bytes);
    const auto& c = dynamic_cast<const Ardeval::qnvInitStockCube&>(*back);
    EXPECT_EQ(P3(5, 0, 0), c.GetFirstCorner());
    EXPECT_EQ(P3(0, 5, 5), c.GetSecondCorner());
    ExpectBox(c, P3(0, 0, 0), P3(5, 5, 5));
    EXPECT_EQ(bytes, Saved(back));
}

TEST(PersistenceInitStock, CylinderAxisIsNormalisedAndAZeroAxisRefused)
{
    // The constructor normalises; a stored axis of length 2 stands for a file written elsewhere.
    const Stock cylinder(new Ardeval::qnvInitStockCylinder(10, 20, P3(0, 0, 1), P3(1, 2, 3)));
    const Bytes bytes = Saved(cylinder);
    const std::size_t axis = Find(bytes, FloatBytes({10, 20}));
    ASSERT_LT(axis, bytes.size());
    // Radius, height, then the axis object (first point of the archive: tracking and version).
    const std::size_t axisValues = Find(bytes, FloatBytes({0, 0, 1, 1, 2, 3}));
    ASSERT_LT(axisValues, bytes.size());
    // Each damaged case patches its own copy, so the zero axis below starts again from the intact
    // bytes.
    Bytes longAxis = bytes;
    const Bytes two = FloatBytes({2});
    std::copy(two.begin(), two.end(), longAxis.begin() + static_cast<std::ptrdiff_t>(axisValues + 8));
    const auto& c = dynamic_cast<const Ardeval::qnvInitStockCylinder&>(*Loaded(longAxis));
    EXPECT_EQ(P3(0, 0, 1), c.GetAxis());
    EXPECT_EQ(10.0f, c.GetRadius());
    EXPECT_EQ(20.0f, c.GetHeight());
    EXPECT_EQ(P3(1, 2, 3), c.GetBasePoint());

    Bytes zeroAxis = bytes;
    const Bytes zero = FloatBytes({0});
    // With z set to 0 the axis is (0, 0, 0), which has no direction and cannot be normalised.
    std::copy(zero.begin(), zero.end(), zeroAxis.begin() + static_cast<std::ptrdiff_t>(axisValues + 8));
    EXPECT_EQ(L"Cannot define cylinder-stock with zero axis!", MessageOf([&] { Loaded(zeroAxis); }));
}

TEST(PersistenceInitStock, MeshStockKeepsItsMesh)
{
    cadcam::qnTMesh<float>::PointVector points = {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)};
    cadcam::qnTMesh<float>::TriangleVector triangles;
    triangles.emplace_back(0, 1, 2, P3(0, 0, 1));
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> triangle(
        new cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Inches));
    const Stock stock(new Ardeval::qnvInitStockMesh(triangle));
    const Bytes bytes = Saved(stock);
    const Stock back = Loaded(bytes);
    // A cast to a reference throws if the loaded stock is of another class, so a wrong kind fails
    // here and not in the getters below.
    const auto& m = dynamic_cast<const Ardeval::qnvInitStockMesh&>(*back);
    EXPECT_EQ(1u, m.GetMesh()->GetNumberOfTriangles());
    EXPECT_EQ(measures::qnUnitsFactory::Inches, m.GetMesh()->GetUnits());
    EXPECT_EQ(bytes, Saved(back));

}

TEST(PersistenceInitStock, OffsettedMeshKeepsItsTrianglesAndRefusesDamagedOnes)
{
    cadcam::qnTMesh<float>::PointVector points = {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)};
    cadcam::qnTMesh<float>::TriangleVector triangles;
    triangles.emplace_back(0, 1, 2, P3(0, 0, 1));
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> triangle(
        new cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Millimeters));
    const misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fracted(new cadcam::qnTFractedMesh<float>());
    // The added mesh has one triangle; the 0.5 and the 7 are kept with that triangle as its offset
    // and tag.
    fracted->AddMesh(triangle, 0.5f, 7);
    fracted->SetPrecision(0.001f);
    const Stock stock(new Ardeval::qnvInitStockOffsettedMesh(fracted));
    const Bytes bytes = Saved(stock);
    const Stock back = Loaded(bytes);
    const auto& o = dynamic_cast<const Ardeval::qnvInitStockOffsettedMesh&>(*back);
    const auto& t = o.GetOffsettedMesh()->GetTriangles();
    ASSERT_EQ(1u, t.size());
    // These triangles hold corner coordinates and not indices: corner 1 is the mesh's point 1,
    // which is (1, 0, 0).
    EXPECT_EQ(P3(1, 0, 0), t[0].corners[1]);
    EXPECT_EQ(0.5f, t[0].offset);
    EXPECT_EQ(7, t[0].tag);
    EXPECT_EQ(0.001f, o.GetOffsettedMesh()->GetPrecision());
    ExpectBox(*back, stock->GetBoundingBox().min, stock->GetBoundingBox().max);
    EXPECT_EQ(bytes, Saved(back));

    // The corner array's count and the tag, damaged.
    const std::uint8_t corners[] = {3, 0, 0, 0, 0, 0, 0, 0};
    const std::size_t at = Find(bytes, Bytes(corners, corners + 8));
    ASSERT_LT(at, bytes.size());
    Bytes four = bytes;
    four[at] = 4;
    EXPECT_THROW(Loaded(four), boost::archive::archive_exception);
    // The tag too takes 8 bytes in the record, although it is a 32-bit number in memory.
    const Bytes tagBytes = {7, 0, 0, 0, 0, 0, 0, 0};
    const std::size_t tagAt = Find(bytes, tagBytes);
    ASSERT_LT(tagAt, bytes.size());
    Bytes bigTag = bytes;
    // Byte 3 holds bits 24 to 31, so the tag becomes 0x80000007, or 2147483655. That is positive
    // in 64 bits but above the 32-bit maximum of 2147483647, so it must be refused rather than
    // wrap to a negative tag.
    bigTag[tagAt + 3] = 0x80;
    EXPECT_EQ(L"Conversion from 64-bit data to 32-bit data failed", MessageOf([&] { Loaded(bigTag); }));
}

TEST(PersistenceInitStock, RevolvedProfileKeepsContourToleranceAndAxis)
{
    using P2 = cadcam::qnTPoint2d<float>;
    using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<float>>;
    cadcam::qn2dContour<float> profile;
    profile.AddGeometry(GeometryPointer(new cadcam::qn2dLine<float>(P2(0, 0), P2(10, 0))));
    profile.AddGeometry(GeometryPointer(new cadcam::qn2dLine<float>(P2(10, 0), P2(10, 5))));
    // The three lines run (0, 0), (10, 0), (10, 5), (0, 5) and leave the side at x = 0 open; the
    // load must not add a closing line.
    profile.AddGeometry(GeometryPointer(new cadcam::qn2dLine<float>(P2(10, 5), P2(0, 5))));
    const Stock stock(new Ardeval::qnvInitStockRevolved(profile, 0.01, 2));
    const Bytes bytes = Saved(stock);
    const Stock back = Loaded(bytes);
    const auto& r = dynamic_cast<const Ardeval::qnvInitStockRevolved&>(*back);
    EXPECT_EQ(3u, r.GetContour().size());
    // Exact equality with a double literal: a tolerance that had passed through a float would
    // differ from 0.01 and fail.
    EXPECT_EQ(0.01, r.GetArcTolerance());
    EXPECT_EQ(2, r.GetTurningAxis());
    EXPECT_EQ(stock->GetBoundingBox().min, r.GetBoundingBox().min);
    EXPECT_EQ(stock->GetBoundingBox().max, r.GetBoundingBox().max);
    EXPECT_EQ(bytes, Saved(back));
}
using Ardeval::qnvTurningSpindleState;

qnvTurningSpindleState LoadState(const Bytes& bytes)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    qnvTurningSpindleState state;
    archive >> state;
    return state;
}

// Builds the archive of one spindle state by hand: 9 bytes of header, a zero tracking flag, the
// version, then the fields. That makes 24 bytes for version 1 and 28 for version 0.
Bytes StateBytes(std::uint32_t version, std::int32_t mode)
{
    Bytes bytes = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1, 0};
    const auto put = [&bytes](std::uint32_t v)
    {
        // Writes the lowest byte first, whatever the byte order of the machine; 12345 (0x3039)
        // becomes 39 30 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(version);
    put(1);                     // rotary axis
    bytes.insert(bytes.end(), {1, 0}); // turning detected, not rotational
    // Version 0 has one more number between the flags and the mode. A reader that did not skip it
    // would take 12345 for the mode.
    if (version == 0)
        put(12345);
    // The cast keeps the bit pattern, so a negative mode could be written as well.
    put(static_cast<std::uint32_t>(mode));
    return bytes;
}

TEST(PersistenceTurning, SpindleStateInBothVersionsAndAnUnknownMode)
{
    qnvTurningSpindleState state;
    state.rotaryAxis = 2;
    state.turningDetected = true;
    state.stockIsRotational = true;
    state.mode = 1;
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        archive << state;
    }
    const Bytes saved(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    EXPECT_EQ(9u + 5 + 4 + 2 + 4, saved.size()); // header, tracking flag and version 1, no unused int
    // The version starts at offset 10, behind the 9 header bytes and the tracking flag. New
    // records must be written as version 1.
    EXPECT_EQ(1u, UInt32At(saved, 10));
    const qnvTurningSpindleState back = LoadState(saved);
    EXPECT_EQ(2, back.rotaryAxis);
    EXPECT_TRUE(back.turningDetected);
    EXPECT_TRUE(back.stockIsRotational);
    EXPECT_EQ(1, back.mode);

    // Both layouts describe the same state, so the same expectations hold for each; the trace
    // names the version if one fails.
    for (const std::uint32_t version : {0u, 1u})
    {
        SCOPED_TRACE(version);
        const qnvTurningSpindleState old = LoadState(StateBytes(version, 2));
        EXPECT_EQ(1, old.rotaryAxis);
        EXPECT_EQ(2, old.mode);
        EXPECT_TRUE(old.IsOn());
    }
    // An unknown mode is no error while loading and is kept as read. It is refused only when IsOn
    // has to interpret it, so the load stands outside MessageOf.
    const qnvTurningSpindleState unknown = LoadState(StateBytes(1, 7));
    EXPECT_EQ(7, unknown.mode);
    EXPECT_EQ(L"Unknown turning mode in qnvTurningSpindleState::IsOn!", MessageOf([&] { unknown.IsOn(); }));
}
} // namespace InitStockRecordsTest

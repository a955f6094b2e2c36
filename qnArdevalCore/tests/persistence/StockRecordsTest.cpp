// The stock records field by field: the older workpiece and three-direction
// layouts, written here row by row through the archive, the versions a save
// writes, the refused counts and sub-volume sizes, and the progress shares.
#include "persistence/PersistenceTestSupport.h"
#include "persistence/StockRecordsTestSupport.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnNailRecords.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <mesh/qnTMesh.h>
#include <misc/qnIProgressHandlerBase.h>
#include <misc/qnMemoryIOStream.h>
#include <testsupport/AllocationCounting.h>
#include <testsupport/ByteBuilder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace StockRecordsTest
{
using namespace persistencetest;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvWorkpiece;
using stockrecordstest::Holder;
using stockrecordstest::Saved;
using stockrecordstest::Written;
using P3 = cadcam::qnTPoint3d<float>;
using Box = qnvWorkpiece::Box;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Stands for "no box" where Stock needs box arguments and as the last row of a version 0
// three-direction record. SetEmpty is called explicitly, so nothing here rests on what a
// default-constructed Box holds.
Box NoBox()
{
    Box box;
    box.SetEmpty();
    return box;
}

// A stock of the data model on the cube at the precision.
Holder Stock(std::int32_t model, const P3& hi, float precision = 1.0f)
{
    // In these tests model 1 yields a qnvFieldWorkpiece and model 3 a qnvExtFieldWorkpiece. At
    // precision 1 an edge of length n carries n + 1 nails: the corner (1, 4, 1) gives 2 x 5 = 10
    // height-field elements.
    Holder stock = Ardeval::CreateWorkpieceForDataModel(model);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P3(0, 0, 0), hi), 0.01f, NoBox(), precision, NoBox());
    return stock;
}

// Reads bytes written at the top level of an archive (no class framing of the object itself).
void Read(const Bytes& bytes, const std::function<void(misc::qnBIBoostArchive&)>& read)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position behind the last byte, so it must go back to the start before the
    // archive reads.
    stream.SetPosition(0);
    Ardeval::qnArdevalBIBoostArchive archive(&stream);
    read(archive);
    // Fails when a load reads fewer rows than were written, which a check of the loaded values
    // alone could miss. If read throws, this line is not reached, so the tests of refused records
    // can leave bytes over.
    EXPECT_EQ(0u, stream.GetRemainingBytes());
}

// The rows of a workpiece record of the version, as older files hold them.
struct OlderWorkpiece
{
    // Selects the rows in Write and is also handed to load by LoadedBase, because the bytes carry
    // no version of their own.
    unsigned int version = 0;
    P3 size{1, 4, 2};
    P3 origin{0, 0, 0};
    bool worldBoxFlag = false;
    P3 worldLo{0, 0, 0};
    P3 worldHi{1, 1, 1};
    // Written from version 1 on; a version 0 record has origin and size instead, from which the
    // loader must build the field box.
    Box fieldBox{P3(-1, -1, -1), P3(2, 3, 4)};
    Box worldBox{P3(-2, -2, -2), P3(3, 4, 5)};

    // The order of the rows is the format: nothing in the bytes names a row, so one that is
    // missing, added or moved shifts everything read after it. The version conditions overlap;
    // version 3, for example, has the two bytes of the versions below 4, the mesh and the byte
    // that starts with version 3.
    void Write(misc::qnBOBoostArchive& a) const
    {
        a << 7.5f;
        if (version == 0)
            a << std::uint8_t(9);
        // The tolerance, then the requested precision. Version 0 has no row for the actual
        // precision, so both precisions come back as 0.5; from version 1 on the 0.75 below is the
        // actual one.
        a << 0.25f << 0.5f;
        if (version >= 1)
            a << 0.75f << fieldBox;
        a << size;
        if (version == 0)
            a << origin;
        a << misc::qnAutoPointer<Ardeval::qnvInitStockGeometry>();
        a << std::uint64_t(0x1122334455667788u);
        // The first argument of a scaling is its nail count, so this is a grid of 2 x 5 nails and
        // GetNailCountY must return 5.
        a << Ardeval::qnvGridScalings(Scaling(2, 1, 1, 0), Scaling(5, 1, 4, 0));
        // The third value, 4, is the one GetTriangulationPrecisionDivisor returns after the load.
        a << 2.0f << 5.0f << 4.0f;
        // Version 0 has a flag and two loose corners in place of a box. With the flag false the
        // corners are still in the stream and must be read, but they do not count.
        if (version >= 1)
            a << worldBox;
        else
            a << worldBoxFlag << worldLo << worldHi;
        if (version < 4)
            a << std::uint8_t(1) << std::uint8_t(1);
        // Only these two versions hold a mesh here. One triangle is enough, as the test asks only
        // whether a stored mesh is present.
        if (version == 2 || version == 3)
        {
            cadcam::qnTMesh<float>::PointVector points = {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)};
            cadcam::qnTMesh<float>::TriangleVector triangles;
            triangles.emplace_back(0, 1, 2, P3(0, 0, 1));
            a << misc::qnAutoPointer<cadcam::qnTMesh<float>>(
                new cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Millimeters));
        }
        if (version >= 3)
            a << std::uint8_t(1);
        if (version >= 5)
            a << std::uint8_t(0);
    }
};

// Compares exactly, without a tolerance: the expected values are either copied from the rows or
// simple sums of small whole numbers.
void ExpectCorners(const P3& min, const P3& max, const P3& lo, const P3& hi)
{
    EXPECT_EQ(lo.x, min.x);
    EXPECT_EQ(lo.y, min.y);
    EXPECT_EQ(lo.z, min.z);
    EXPECT_EQ(hi.x, max.x);
    EXPECT_EQ(hi.y, max.y);
    EXPECT_EQ(hi.z, max.z);
}

void ExpectBox(const Box& box, const P3& lo, const P3& hi)
{
    EXPECT_EQ(lo.x, box.min.x);
    EXPECT_EQ(lo.y, box.min.y);
    EXPECT_EQ(lo.z, box.min.z);
    EXPECT_EQ(hi.x, box.max.x);
    EXPECT_EQ(hi.y, box.max.y);
    EXPECT_EQ(hi.z, box.max.z);
}

// Reads only the base part of a stock. The object is a height-field stock, but load is called on
// the base type that Holder points to, so no height field is expected after the workpiece rows.
Holder LoadedBase(const OlderWorkpiece& rows)
{
    Holder stock = Ardeval::CreateWorkpieceForDataModel(1);
    const Bytes bytes = Written([&](misc::qnBOBoostArchive& a) { rows.Write(a); });
    Read(bytes, [&](misc::qnBIBoostArchive& a) { boost::serialization::load(a, *stock, rows.version); });
    return stock;
}

TEST(PersistenceStockRecords, OlderWorkpieceRecordsRebuildWhatTheyLack)
{
    OlderWorkpiece empty;
    const Holder a = LoadedBase(empty);
    // The flag is false, so the stored corners (0, 0, 0) and (1, 1, 1) are ignored and the world
    // box is empty, its minimum above its maximum.
    ExpectCorners(a->GetWorldBoxMin(), a->GetWorldBoxMax(), P3(3e38f, 3e38f, 3e38f), P3(-3e38f, -3e38f, -3e38f));
    EXPECT_EQ(0.5f, a->GetPrecision());
    EXPECT_EQ(0.5f, a->GetRequestedPrecision());
    EXPECT_EQ(0.25f, a->GetTolerance());
    EXPECT_EQ(5, a->GetNailCountY());

    OlderWorkpiece shifted;
    shifted.origin = P3(1, 2, 3);
    // A negative and a zero edge, to show that the box is put in order. In x the origin 1 plus the
    // size -1 gives 0, so the range is 0 to 1; y runs from 2 to 2 + 4 = 6; z stays flat at 3.
    shifted.size = P3(-1, 4, 0);
    shifted.worldBoxFlag = true;
    shifted.worldLo = P3(5, 1, 1);
    shifted.worldHi = P3(0, 2, 0);
    const Holder b = LoadedBase(shifted);
    ExpectBox(b->GetFieldBox(), P3(0, 2, 3), P3(1, 6, 3));
    // The stored corners are crossed in x and z, and each axis is sorted by itself: x from 5 and 0
    // to 0..5, y stays 1..2, z from 1 and 0 to 0..1.
    ExpectCorners(b->GetWorldBoxMin(), b->GetWorldBoxMax(), P3(0, 1, 0), P3(5, 2, 1));

    for (unsigned int version = 1; version <= 5; ++version)
    {
        SCOPED_TRACE(version);
        OlderWorkpiece rows;
        rows.version = version;
        const Holder c = LoadedBase(rows);
        EXPECT_EQ(0.75f, c->GetPrecision());
        ExpectBox(c->GetFieldBox(), P3(-1, -1, -1), P3(2, 3, 4));
        ExpectCorners(c->GetWorldBoxMin(), c->GetWorldBoxMax(), P3(-2, -2, -2), P3(3, 4, 5));
        EXPECT_EQ(version == 2 || version == 3, !c->GetStoredMesh().IsNull());
        EXPECT_EQ(4.0f, c->GetTriangulationPrecisionDivisor());
    }
}

// Where the class version of a record stands: the byte after its tracking flag.
std::uint32_t VersionAfter(const Bytes& bytes, const Bytes& before)
{
    // Finds the first occurrence, which is the right one because the archive spells out a class
    // key together with its version where the class first appears.
    const auto at = std::search(bytes.begin(), bytes.end(), before.begin(), before.end());
    EXPECT_NE(bytes.end(), at);
    if (at == bytes.end())
        return ~0u;
    // The pattern searched for ends with the tracking flag, so the four version bytes start right
    // behind it.
    return UInt32At(bytes, std::size_t(at - bytes.begin()) + before.size());
}

// The byte 1 marks a tracked class, as stocks are when saved through a pointer. The base part of a
// stock carries 0 there, as the saving test checks.
Bytes KeyThenTracking(const std::u16string& key)
{
    testsupport::ByteBuilder b;
    b.WString(key).Byte(1);
    return Bytes(b.Get().begin(), b.Get().end());
}

TEST(PersistenceStockRecords, SavingWritesTheCurrentVersions)
{
    const Bytes field = Saved(Stock(1, P3(1, 4, 1)));
    EXPECT_EQ(0u, VersionAfter(field, KeyThenTracking(u"qnvFieldWorkpiece")));
    // Behind the stock's object id: the base's tracking flag and version.
    const Bytes fieldKey = KeyThenTracking(u"qnvFieldWorkpiece");
    const auto key = std::search(field.begin(), field.end(), fieldKey.begin(), fieldKey.end());
    // The 8 bytes skipped are the four of the class version and the four of the object id. The
    // base then starts with one tracking byte, which is why its version is read at base + 1.
    const std::size_t base = std::size_t(key - field.begin()) + fieldKey.size() + 8;
    EXPECT_EQ(0, field[base]);
    EXPECT_EQ(5u, UInt32At(field, base + 1));
    // The height field: tracking flag, version, then its count of 2 x 5 elements.
    testsupport::ByteBuilder heights;
    // Searching for flag, version 7 and the 64-bit count 10 as one run pins all three at once; the
    // count follows from the 2 x 5 grid of the corner (1, 4, 1).
    heights.Byte(0).UInt32(7).UInt64(10);
    const Bytes h(heights.Get().begin(), heights.Get().end());
    EXPECT_NE(field.end(), std::search(field.begin(), field.end(), h.begin(), h.end()));

    const Bytes ext = Saved(Stock(3, P3(2, 2, 2)));
    EXPECT_EQ(1u, VersionAfter(ext, KeyThenTracking(u"qnvExtFieldWorkpiece")));
    const Bytes extKey = KeyThenTracking(u"qnvExtFieldWorkpiece");
    const auto at = std::search(ext.begin(), ext.end(), extKey.begin(), extKey.end());
    const std::size_t extBase = std::size_t(at - ext.begin()) + extKey.size() + 8;
    EXPECT_EQ(5u, UInt32At(ext, extBase + 1));
}

// Adds up what is reported through Step and never asks for an abort, so a save or load runs to its
// end. Positions set through SetPos are not counted.
class CountingProgress final : public qnIProgressHandlerBase
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t p) override { return p; }
    std::uint32_t Step(std::uint32_t count) override
    {
        steps += count;
        return count;
    }
    void Reset() override {}
    std::uint64_t steps = 0;
};

TEST(PersistenceStockRecords, HeightFieldCountsOtherThanTheGridAreRefusedAndProgressHasItsShare)
{
    // 900 for the height field; 300 for each list surface, none for an unsized one.
    for (const auto& c : {std::make_pair(1, 900u), std::make_pair(3, 900u), std::make_pair(2, 300u)})
    {
        SCOPED_TRACE(c.first);
        const Holder stock = Stock(c.first, P3(3, 3, 3));
        CountingProgress saving;
        const Bytes bytes = Saved(stock, &saving);
        EXPECT_EQ(c.second, saving.steps);
        CountingProgress loading;
        misc::qnMemoryIOStream stream;
        stream.Write(bytes.data(), bytes.size());
        stream.SetPosition(0);
        Ardeval::qnArdevalBIBoostArchive archive(&stream);
        // Set before the first read, so that the whole load is counted; saving and loading must
        // report the same total.
        archive.SetProgressHandler(&loading, -1);
        Holder loaded;
        archive >> loaded;
        EXPECT_EQ(c.second, loading.steps);
    }

    // The base of a 2 x 2 stock before the height field of a 3 x 3 one.
    const Holder small = Stock(1, P3(1, 1, 1));
    const Holder large = Stock(1, P3(2, 2, 2));
    const Bytes bytes = Written([&](misc::qnBOBoostArchive& a) {
        // Writes the base part alone, so that the height field of another stock can follow it. The
        // base announces 2 x 2 = 4 nails and the field brings 3 x 3 = 9, which the loader must
        // notice.
        a << boost::serialization::base_object<qnvWorkpiece>(dynamic_cast<qnvFieldWorkpiece&>(*small));
        a << dynamic_cast<qnvFieldWorkpiece&>(*large).GetHeightField();
        a << false;
    });
    qnvFieldWorkpiece fresh;
    EXPECT_EQ(L"Cannot deserialize FieldWorkpiece: Different nailcount.",
              MessageOf([&] { Read(bytes, [&](misc::qnBIBoostArchive& a) { boost::serialization::load(a, fresh, 0); }); }));
}

TEST(PersistenceStockRecords, RenderManagerSubVolumeSizes)
{
    // Zero and a negative size are refused. 24 is no power of two and is nevertheless taken over
    // unchanged, like 64.
    for (const std::int32_t size : {0, -16, 24, 64})
    {
        SCOPED_TRACE(size);
        MATH::Frame<float> start;
        start.position = P3(1, 2, 3);
        const Bytes bytes = Written([&](misc::qnBOBoostArchive& a) {
            a << true << start << MATH::Frame<float>() << size << true << false;
        });
        Ardeval::qnvExtFieldRenderManager manager;
        // MessageOf gives an empty text when nothing is thrown. For an accepted size Read
        // therefore also confirms that all rows were used up.
        const std::wstring message =
            MessageOf([&] { Read(bytes, [&](misc::qnBIBoostArchive& a) { boost::serialization::load(a, manager, 0); }); });
        if (size <= 0)
        {
            EXPECT_EQ(L"Velmor: Invalid sub-volume size! Please set sub-volume size to 2^x.", message);
            // The refused size does not reach the manager, which reports 32.
            EXPECT_EQ(32, manager.GetSubVolumeSize());
        }
        else
        {
            EXPECT_EQ(L"", message);
            EXPECT_EQ(size, manager.GetSubVolumeSize());
            EXPECT_TRUE(manager.IsLastMoveKnown());
        }
    }
}

// Builds the turning record from the live state of the stock, since the test writes it as a row of
// its own at a place that depends on the version. The spindle is a copy: setting its mode here
// leaves the instance unchanged.
Ardeval::qnvTurningInstanceRecord InstanceOf(qnvExtFieldWorkpiece& stock)
{
    auto& instance = stock.GetRotationalFieldInstance();
    Ardeval::qnvTurningInstanceRecord r;
    r.needsUpdate = instance.GetSavedState().needsUpdate;
    r.changeIndex = instance.GetSavedState().turningAxis;
    r.firstMask = instance.GetChangedOrthoNails();
    r.secondMask = instance.GetChangedParallelNails();
    r.spindle = instance.spindleState;
    r.spindle.mode = 1;
    return r;
}

TEST(PersistenceStockRecords, ExtendedRecordsOfBothVersionsReadTheirOrder)
{
    // Three different edges give the three surfaces different grids, so surfaces read in the wrong
    // order cannot go unnoticed.
    const Holder stock = Stock(3, P3(3, 2, 4));
    auto& ext = dynamic_cast<qnvExtFieldWorkpiece&>(*stock);
    // Clearing one nail makes the stock differ from a plain cube, so the comparison at the end
    // also covers the content of the nails.
    ext.GetSurface(2).GetNailForWrite(1, 1)->clear();
    ext.GetTurningSpindleState().mode = 1;
    const Ardeval::qnvTurningInstanceRecord instance = InstanceOf(ext);
    const auto surfaces = [&](misc::qnBOBoostArchive& a) {
        // The surfaces stand in the order 2, 0, 1, not by index, in both versions.
        a << ext.GetSurface(2) << ext.GetSurface(0) << ext.GetSurface(1);
    };
    for (const unsigned int version : {0u, 1u})
    {
        SCOPED_TRACE(version);
        // Version 0 has a leading byte, the turning record before the surfaces and a closing box.
        // Version 1 drops the byte and the box and moves the turning record behind the surfaces.
        const Bytes bytes = Written([&](misc::qnBOBoostArchive& a) {
            a << boost::serialization::base_object<qnvWorkpiece>(ext);
            if (version == 0)
                a << std::uint8_t(1);
            a << ext.GetRenderManager();
            if (version == 0)
                a << instance;
            surfaces(a);
            if (version == 1)
                a << instance;
            a << std::uint8_t(0) << std::uint8_t(0) << true;
            if (version == 0)
                a << NoBox();
        });
        Holder loaded(new qnvExtFieldWorkpiece());
        Read(bytes, [&](misc::qnBIBoostArchive& a) {
            boost::serialization::load(a, dynamic_cast<qnvExtFieldWorkpiece&>(*loaded), version);
        });
        EXPECT_EQ(1, dynamic_cast<qnvExtFieldWorkpiece&>(*loaded).GetTurningSpindleState().mode);
        EXPECT_TRUE(dynamic_cast<qnvExtFieldWorkpiece&>(*loaded).IsAllDirections());
        // Both stocks are saved in the current version, so equal bytes mean that either layout
        // restores the same state.
        EXPECT_EQ(Saved(stock), Saved(loaded));
    }
}
TEST(PersistenceStockRecords, OlderSurfacesComputeTheirCoordinateMagnitude)
{
    // Rows of a version-6 surface: no magnitude of its own; four empty nails.
    const Bytes bytes = Written([](misc::qnBOBoostArchive& a) {
        a << P3(4, 2, 1) << Ardeval::qnvGridScalings(Scaling(2, 4, 4, -10), Scaling(2, 2, 2, 0));
        // Version 7 has the magnitude as a further float between the 0.5 and the 16, as the rows
        // of the next test show.
        a << 2.0f << 2.0f << P3(-10, 0, 5) << 0.5f << std::int32_t(16) << std::uint8_t(0);
        a << Ardeval::qnvSurfaceElementList() << Ardeval::qnvSurfaceElementList() << Ardeval::qnvVertexId{99};
        // The count must fit the grid: 2 x 2 nails. Each then has a length of 0, and two flag
        // bytes per nail follow after all the lengths.
        a << std::uint64_t(4);
        for (int k = 0; k < 4; ++k)
            a << std::uint64_t(0);
        for (int k = 0; k < 4; ++k)
            a << std::uint8_t(0) << std::uint8_t(1);
    });
    Ardeval::qnvListSurface surface{Ardeval::qnvCoordinateSelector(2)};
    Read(bytes, [&](misc::qnBIBoostArchive& a) { boost::serialization::load(a, surface, 6); });
    // No row holds 10. It is the magnitude of the -10 in the first scaling and in the point (-10,
    // 0, 5), the coordinate farthest from zero.
    EXPECT_EQ(10.0f, surface.GetExtent());
    EXPECT_EQ(0.5f, surface.GetPrecision());
    EXPECT_EQ(99u, surface.GetVertexIdCreator().GetNextFreeId());
    ASSERT_EQ(4u, surface.GetCells().size());
    // Nails without content all point to the one empty nail of the surface instead of having their
    // own. GetNailForWrite is what gives a place its own nail.
    for (const auto* cell : surface.GetCells())
        EXPECT_EQ(surface.GetEmptyNail(), cell);
}
// A grid one axis of which holds no nail still lays its sub-volumes out
// along the other: that axis must fit the stream as well.
TEST(PersistenceStockRecords, SurfaceAxesBeyondTheStreamAreRefusedBeforeAllocating)
{
    const Bytes bytes = Written([](misc::qnBOBoostArchive& a) {
        // The first axis has no nail, so the grid has 0 x 2147483600 = 0 nails and the stored
        // count 0 agrees with it. Only a check of the single axis can refuse this record.
        a << P3(4, 2, 1) << Ardeval::qnvGridScalings(Scaling(0, 1, 0, 0), Scaling(2147483600, 1, 2147483600.0f, 0));
        a << 0.0f << 2147483600.0f << P3(0, 0, 0) << 0.5f << 10.0f << std::int32_t(16) << std::uint8_t(0);
        a << Ardeval::qnvSurfaceElementList() << Ardeval::qnvSurfaceElementList() << Ardeval::qnvVertexId{1};
        a << std::uint64_t(0);
    });
    Ardeval::qnvListSurface surface{Ardeval::qnvCoordinateSelector(2)};
    // Must exist before the read starts, so that it sees the allocations made during the load.
    const testsupport::LargestAllocation largest;
    EXPECT_THROW(Read(bytes, [&](misc::qnBIBoostArchive& a) { boost::serialization::load(a, surface, 7); }),
                 misc::qnException);
    // No single allocation may reach 1 MiB. Throwing alone would not be enough, since the
    // exception could come after a huge layout had been allocated.
    EXPECT_GT(std::size_t(1) << 20, largest.Size());
}

// Stocks of more than one block: the reader never reads over a block's end.
TEST(PersistenceStockRecords, StocksOverSeveralBlocksReadBack)
{
    Folder folder;
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        const Holder stock = Stock(model, P3(100, 100, 10), 0.5f);
        // Every Z nail of its own, so that the nails fill several blocks.
        if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get()))
        {
            Ardeval::qnvListSurface& z = ext->GetSurface(2);
            for (int j = 0; j < z.GetScalingV().count; ++j)
                for (int i = 0; i < z.GetScalingU().count; ++i)
                    z.GetNailForWrite(i, j);
        }
        const std::wstring file = folder.WFile("large.zlib");
        {
            // The inner scope ends the archive while the stream is still open; only then is the
            // stream closed, and the file is complete before it is read below.
            Ardeval::qnvCompressedOutputFileStream stream{misc::qnstring(file)};
            {
                Ardeval::qnArdevalBOBoostArchive archive(&stream);
                archive << stock;
            }
            stream.Close();
        }
        // Guards the purpose of the test: with a single block, no read would ever cross a block's
        // end.
        EXPECT_LT(1u, ParseBlockFile(ReadFile(folder.File("large.zlib"))).size());
        Holder loaded;
        {
            Ardeval::qnvCompressedInputFileStream stream{misc::qnstring(file)};
            Ardeval::qnArdevalBIBoostArchive archive(&stream);
            archive >> loaded;
        }
        // Stops here on a null result, because the next line saves the loaded stock.
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Saved(stock), Saved(loaded));
    }
}
// A block file of another writer may end a block between any two values of
// a height-field element: the stock reads back whole.
TEST(PersistenceStockRecords, FieldElementsCutByBlockEndsReadBack)
{
    Folder folder;
    const Holder stock = Stock(1, P3(20, 10, 10), 0.5f);
    const Bytes plain = Saved(stock);
    // Where the element block stands: its bytes, made here element by element.
    const auto& elements = dynamic_cast<qnvFieldWorkpiece&>(*stock).GetHeightField().GetElements();
    // Encoding the elements separately gives the exact bytes to look for, so the test need not
    // know how long the rows before them are.
    Bytes block(elements.size() * Ardeval::nailrecords::kElementRecordBytes);
    for (std::size_t k = 0; k < elements.size(); ++k)
        Ardeval::nailrecords::EncodeElement(elements[k], block.data() + k * Ardeval::nailrecords::kElementRecordBytes);
    const auto found = std::search(plain.begin(), plain.end(), block.begin(), block.end());
    ASSERT_NE(plain.end(), found);
    const std::size_t first = std::size_t(found - plain.begin());
    // After a height, a normal, a chunk id, the second flag byte and the second identifier.
    const std::vector<std::size_t> cuts = {first + 4, first + 43 + 16, first + 86 + 24, first + 129 + 26,
                                           first + 172 + 35};
    const std::wstring file = folder.WFile("cut.zlib");
    {
        Ardeval::qnvCompressedOutputFileStream out{misc::qnstring(file)};
        std::size_t at = 0;
        for (const std::size_t cut : cuts)
        {
            const std::uint64_t length = cut - at;
            out.Write(plain.data() + at, length);
            // Flush ends the block at this very byte, however little it holds.
            out.Flush();
            at = cut;
        }
        const std::uint64_t rest = plain.size() - at;
        out.Write(plain.data() + at, rest);
        out.Close();
    }
    // Five cuts make six blocks, the last one holding the rest. This proves that the blocks really
    // end where the cuts were set.
    EXPECT_EQ(cuts.size() + 1, ParseBlockFile(ReadFile(folder.File("cut.zlib"))).size());
    Holder loaded;
    {
        Ardeval::qnvCompressedInputFileStream in{misc::qnstring(file)};
        Ardeval::qnArdevalBIBoostArchive archive(&in);
        archive >> loaded;
    }
    ASSERT_TRUE(loaded);
    // Compared as a plain truth value, so a failure does not print the contents of two long byte
    // sequences.
    EXPECT_TRUE(plain == Saved(loaded));
}
} // namespace StockRecordsTest

/*
 * Checks that geometry written through the archive comes back with the same values, cached state,
 * order and sharing, and that unfit data is refused with a definite message or error code. Saved
 * turns a value into archive bytes in memory and LoadInto reads such bytes into an existing value;
 * several tests then save the loaded object again and compare the two byte strings, which also
 * covers state that has no getter. Damaged input is made by patching saved bytes or by building
 * objects with bad contents. The last test takes the same path through a compressed block file on
 * disk.
 */
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <misc/qnMemoryIOStream.h>
#include <misc/qnRangeException.h>
#include <misc/qnmiscException.h>
#include <moves/qnBoostArchives.h>

#include <gtest/gtest.h>

#include <cstring>

namespace GeometryRecordsTest
{
using namespace persistencetest;
using Geometry = cadcam::qn2dGeometry<float>;
using GeometryPointer = misc::qnAutoPointer<Geometry>;
using Line = cadcam::qn2dLine<float>;
using Arc = cadcam::qn2dArc<float>;
using Contour = cadcam::qn2dContour<float>;
using Mesh = cadcam::qnTMesh<float>;
using MeshPointer = misc::qnAutoPointer<Mesh>;
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;

template <typename T> Bytes Saved(const T& value)
{
    // The stream outlives the archive: the inner scope destroys the archive first, so the buffer
    // is copied only when nothing more can be written to it.
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        archive << value;
    }
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Fills a value owned by the caller instead of returning one, so that a test can still look at the
// target after a load that threw.
template <typename T> void LoadInto(const Bytes& bytes, T& value)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position behind the last byte, so it must go back to the start before the
    // archive reads.
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    archive >> value;
}

template <typename T> T RoundTrip(const T& value)
{
    T loaded;
    LoadInto(Saved(value), loaded);
    return loaded;
}

// Compares memory rather than values: with == a lost sign on -0.0f would pass, and a NaN would not
// even equal itself.
bool SameBits(const void* a, const void* b, std::size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

void ExpectSameBox(const cadcam::qn2dBoundingBox<float>& a, const cadcam::qn2dBoundingBox<float>& b)
{
    EXPECT_TRUE(SameBits(&a.min, &b.min, sizeof a.min));
    EXPECT_TRUE(SameBits(&a.max, &b.max, sizeof a.max));
}

TEST(PersistenceGeometry, PointsFramesAndBoxesRoundTripBitForBit)
{
    // The negative zero and a value close to the largest float would show any detour through text
    // or arithmetic.
    const P3 point(1.5f, -0.0f, 3e38f);
    // The squared length of this quaternion is about 0.5625, not 1, so a load that normalised it
    // would change the bits.
    const MATH::Frame<float> frame(P3(1, 2, 3), MATH::Quaternion<float>(0.5f, -0.5f, 0.25f, 1e-30f));
    // The corners are given out of order in y (2, -5) and z (7, 6). The check is against what the
    // constructed box holds, not against these numbers.
    const cadcam::qn3dBoundingBox<float> box(P3(-1, 2, 7), P3(4, -5, 6));
    const cadcam::qn3dBoundingBox<float> empty;
    const P3 p = RoundTrip(point);
    EXPECT_TRUE(SameBits(&p, &point, sizeof p));
    const MATH::Frame<float> f = RoundTrip(frame);
    EXPECT_TRUE(SameBits(&f.position, &frame.position, sizeof f.position));
    EXPECT_TRUE(SameBits(&f.orientation, &frame.orientation, sizeof f.orientation));
    for (const auto& b : {box, empty})
    {
        const cadcam::qn3dBoundingBox<float> loaded = RoundTrip(b);
        EXPECT_TRUE(SameBits(&loaded.min, &b.min, sizeof b.min));
        EXPECT_TRUE(SameBits(&loaded.max, &b.max, sizeof b.max));
    }
    // A quaternion is w, x, y, z after the header and the frame's and point's framing.
    const Bytes bytes = Saved(MATH::Quaternion<float>(1, 2, 3, 4));
    const float wxyz[4] = {1, 2, 3, 4};
    // Counting 16 bytes back from the end (four floats of 4 bytes) keeps the check independent of
    // the length of the framing in front.
    EXPECT_TRUE(SameBits(bytes.data() + bytes.size() - 16, wxyz, 16));
}

TEST(PersistenceGeometry, LinesAndArcsKeepTheirCachesAndFlags)
{
    auto* line = new Line(P2(0, 0), P2(2, 1));
    line->GetBoundingBox(); // cached, then made stale
    // The order matters: the box is computed for the end point (2, 1) first, so the cached one no
    // longer fits the line when it is saved.
    line->SetEndPoint(P2(5, 5));
    const GeometryPointer linePointer(line);
    GeometryPointer lineBack;
    LoadInto(Saved(linePointer), lineBack);
    const auto& l = dynamic_cast<const Line&>(*lineBack);
    // The flag must be checked before anything asks the loaded line for its box, as that could
    // compute it anew and hide what was read.
    EXPECT_TRUE(l.IsBoxDirty());
    EXPECT_EQ(P2(5, 5), l.GetEndPoint());
    // The stale box is written again as it was read: the bytes are the same.
    EXPECT_EQ(Saved(linePointer), Saved(lineBack));

    auto* arc = new Arc(P2(1, 2), 3, 30, 120);
    arc->GetStartPoint();
    arc->Reverse();
    const GeometryPointer arcPointer(arc);
    GeometryPointer arcBack;
    LoadInto(Saved(arcPointer), arcBack);
    const auto& a = dynamic_cast<const Arc&>(*arcBack);
    EXPECT_TRUE(a.IsReversed());
    // The expected values come from the original arc and not from the literals 30 and 120, because
    // Reverse has run in between.
    EXPECT_EQ(arc->GetStoredStartAngle(), a.GetStoredStartAngle());
    EXPECT_EQ(arc->GetStoredSweepAngle(), a.GetStoredSweepAngle());
    // The angle and radius values carry limits of their own, which have to survive besides the
    // value itself.
    EXPECT_EQ(arc->GetSweepAngleValue().GetMin(), a.GetSweepAngleValue().GetMin());
    EXPECT_EQ(arc->GetRadiusValue().GetMax(), a.GetRadiusValue().GetMax());
    EXPECT_EQ(Saved(arcPointer), Saved(arcBack));
    // The boxes are asked for last, since computing them can change cached state and with it the
    // bytes compared just above.
    ExpectSameBox(arc->GetBoundingBox(), a.GetBoundingBox());
}

// An arc whose stored start-angle range reaches far below any angle: its
// box is still found at once (the walk over the axis extremes used to run
// for billions of steps, overflowing its counter), holding the arc's ends
// and nothing beyond its circle.
TEST(PersistenceGeometry, ArcBoxesOfDamagedAngleRangesAreFoundAtOnce)
{
    auto* arc = new Arc(P2(0, 0), 2, 80, 20); // sweeps over 90 degrees
    const GeometryPointer arcPointer(arc);
    Bytes bytes = Saved(arcPointer);
    const auto& range = arc->GetStartAngleValue();
    // The three floats lie next to each other in the record in this order, so their 12 bytes serve
    // as a search pattern and its first 4 bytes are the minimum.
    const float triple[3] = {range.GetMin(), range.GetMax(), range.GetValue()};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(triple);
    const Bytes pattern(raw, raw + sizeof triple);
    const std::size_t at = static_cast<std::size_t>(
        std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) - bytes.begin());
    // A failed search yields the end of the buffer, and the write below would then land outside
    // it.
    ASSERT_LT(at, bytes.size());
    const float far = -3e38f;
    // Only the minimum is replaced; the maximum and the angle itself keep their saved bytes.
    std::memcpy(bytes.data() + at, &far, 4);
    GeometryPointer back;
    LoadInto(bytes, back);
    auto& a = dynamic_cast<Arc&>(*back);
    a.SetRadius(2); // the box is computed anew
    const auto& box = a.GetBoundingBox();
    // The arc runs from 80 to 100 degrees, so both ends lie at y = 2 * sin(80), about 1.97, while
    // its top at 90 degrees is y = 2. The box's upper edge must fall between these, with a small
    // allowance for rounding.
    EXPECT_GE(box.max.y, a.GetEndPoint().y);
    EXPECT_GE(box.max.y, a.GetStartPoint().y);
    EXPECT_LE(box.max.y, 2.0f + 1e-6f);
}

TEST(PersistenceGeometry, ContoursKeepOrderKindsAndSharing)
{
    const GeometryPointer shared(new Line(P2(0, 0), P2(1, 0)));
    auto* inner = new Contour();
    inner->AddGeometry(GeometryPointer(new Line(P2(3, 0), P2(3, 3))));
    auto* outer = new Contour();
    outer->AddGeometry(shared);
    outer->AddGeometry(GeometryPointer(new Arc(P2(1, 1), 1, 270, 90)));
    outer->AddGeometry(GeometryPointer(inner));
    auto* second = new Contour();
    second->AddGeometry(shared);
    // Both contours go into one archive, which is what lets the line they share be written as one
    // object and come back as one.
    const std::vector<GeometryPointer> both = {GeometryPointer(outer), GeometryPointer(second)};
    std::vector<GeometryPointer> back;
    LoadInto(Saved(both), back);
    ASSERT_EQ(2u, back.size());
    const auto& o = dynamic_cast<const Contour&>(*back[0]);
    const auto& s = dynamic_cast<const Contour&>(*back[1]);
    ASSERT_EQ(3u, o.size());
    auto it = o.begin();
    EXPECT_NE(nullptr, dynamic_cast<const Line*>(it->Get()));
    // A raw pointer on purpose: a counted one would raise the reference count checked below.
    const Geometry* sharedBack = it->Get();
    EXPECT_NE(nullptr, dynamic_cast<const Arc*>((++it)->Get()));
    const auto* nested = dynamic_cast<const Contour*>((++it)->Get());
    ASSERT_NE(nullptr, nested);
    EXPECT_EQ(1u, nested->size());
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ(sharedBack, s.begin()->Get());
    // One reference from each loaded contour. A count of 1 would mean that the line had been
    // duplicated; the local pointer named shared belongs to the original line and does not count
    // here.
    EXPECT_EQ(2, s.begin()->GetRefCount());
    EXPECT_EQ(Saved(both), Saved(back));
}

// `depth` contours, each holding the next; the innermost holds a line.
GeometryPointer Nested(std::size_t depth)
{
    GeometryPointer current(new Line(P2(0, 0), P2(1, 1)));
    for (std::size_t i = 0; i < depth; ++i)
    {
        auto* contour = new Contour();
        contour->AddGeometry(current);
        // The new contour already holds the old geometry at this point, so replacing current does
        // not release it.
        current = GeometryPointer(contour);
    }
    return current;
}

TEST(PersistenceGeometry, ContourNestingIsBoundedAndCyclesAreRefused)
{
    GeometryPointer back;
    // 1000 is the deepest nesting accepted and 1001 the first refused, so the pair pins the limit
    // from both sides.
    LoadInto(Saved(Nested(1000)), back);
    EXPECT_FALSE(back.IsNull());
    GeometryPointer refused;
    EXPECT_EQ(L"cadcam::qn2dContour: contour nesting deeper than 1000 levels",
              MessageOf([&] { LoadInto(Saved(Nested(1001)), refused); }));
    EXPECT_TRUE(refused.IsNull());

    // The element is an object reference to the enclosing contour.
    auto* cyclic = new Contour();
    const GeometryPointer pointer(cyclic);
    cyclic->AddGeometry(pointer);
    const Bytes bytes = Saved(pointer);
    // The contour holds a counted reference to itself, which would keep it alive after the last
    // outside pointer is gone. Clearing must wait until the bytes with the cycle have been taken.
    cyclic->Clear(); // lets the cycle go
    EXPECT_EQ(L"cadcam::qn2dContour: contour contains itself", MessageOf([&] { LoadInto(bytes, refused); }));
    EXPECT_TRUE(refused.IsNull());
}

// The mesh has three points, so a lastIndex of 0 to 2 is valid and larger ones give a bad
// triangle. The caller must put the returned mesh into an owning pointer.
Mesh* Triangle(measures::qnUnitsFactory::Units units, std::uint32_t lastIndex)
{
    Mesh::PointVector points = {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)};
    Mesh::TriangleVector triangles;
    triangles.emplace_back(0, 1, lastIndex, P3(0, 0, 1));
    return new Mesh(points, triangles, units);
}

TEST(PersistenceGeometry, MeshesKeepUnitsPrecisionAndTriangles)
{
    auto* mesh = Triangle(measures::qnUnitsFactory::Inches, 2);
    struct Precision : Mesh
    {
        using Mesh::SetPrecision;
    };
    static_cast<Precision*>(mesh)->SetPrecision(0.001f);
    const MeshPointer pointer(mesh);
    MeshPointer back;
    LoadInto(Saved(pointer), back);
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(measures::qnUnitsFactory::Inches, back->GetUnits());
    EXPECT_EQ(0.001f, back->GetPrecision());
    ASSERT_EQ(1u, back->GetNumberOfTriangles());
    EXPECT_EQ(2u, back->GetTriangles()[0].indices[2]);
    EXPECT_EQ(Saved(pointer), Saved(back));
}

TEST(PersistenceGeometry, BadTriangleIndicesAndMissingArraysAreRefused)
{
    const std::wstring range = MessageOf(
        [&]
        {
            MeshPointer back;
            LoadInto(Saved(MeshPointer(Triangle(measures::qnUnitsFactory::Millimeters, 3))), back);
        });
    EXPECT_EQ(L"Index out of bounds. Max index accepted: 2, index given: 3.", range);
    try
    {
        MeshPointer back;
        // 2^31 is one more than the largest signed 32-bit number, 2147483647. It is also beyond
        // the three points, yet the conversion error is expected, so that check has to come before
        // the bounds check that reported index 3.
        LoadInto(Saved(MeshPointer(Triangle(measures::qnUnitsFactory::Millimeters, 0x80000000u))), back);
        ADD_FAILURE() << "an index of 2^31 loaded";
    }
    catch (const qnmiscException& e)
    {
        EXPECT_EQ(misc::kConversionFrom64BitDataTo32BitDataFailed, e.GetCode());
    }

    auto* hollow = new Mesh(measures::qnUnitsFactory::Millimeters);
    // The point array exists but is empty, while the triangle array is a null pointer. Saving must
    // refuse the missing array, so no load is needed here.
    hollow->SetData(Mesh::PointVectorPtr(new Mesh::PointVector()), Mesh::TriangleVectorPtr());
    const MeshPointer hollowPointer(hollow);
    EXPECT_EQ(L"Accessing QN_NULL pointer", MessageOf([&] { Saved(hollowPointer); }));
    // An empty auto pointer is no failure.
    EXPECT_NO_THROW(Saved(MeshPointer()));
}

// A save whose record refuses, into an existing file, leaves that file as it was.
TEST(PersistenceGeometry, RefusedSaveIntoABlockFileKeepsTheOldFile)
{
    Folder folder;
    const MeshPointer good(Triangle(measures::qnUnitsFactory::Millimeters, 2));
    {
        Ardeval::qnvCompressedOutputFileStream stream(folder.WFile("stock.bin"));
        misc::qnBOBoostArchive archive(&stream);
        // The stream has to be closed by the end of this scope before the file is read as the old
        // state.
        archive << good;
    }
    const Bytes old = ReadFile(folder.File("stock.bin"));
    auto* hollow = new Mesh(measures::qnUnitsFactory::Millimeters);
    hollow->SetData(Mesh::PointVectorPtr(new Mesh::PointVector()), Mesh::TriangleVectorPtr());
    const MeshPointer bad(hollow);
    EXPECT_EQ(L"Accessing QN_NULL pointer",
              MessageOf(
                  [&]
                  {
                      Ardeval::qnvCompressedOutputFileStream stream(folder.WFile("stock.bin"));
                      misc::qnBOBoostArchive archive(&stream);
                      // A good record goes first, so the refusal comes when the archive has
                      // already accepted data for the new file. The exception then destroys
                      // archive and stream, and that must not replace the old file.
                      archive << good;
                      archive << bad;
                  }));
    EXPECT_EQ(old, ReadFile(folder.File("stock.bin")));
    // The folder listing also proves that no partial or temporary file stays behind.
    EXPECT_EQ(std::vector<std::string>{"stock.bin"}, folder.Names());

    // Read back as a user would: the block file through the archive.
    Ardeval::qnvCompressedInputFileStream in(folder.WFile("stock.bin"));
    misc::qnBIBoostArchive archive(&in);
    MeshPointer back;
    archive >> back;
    EXPECT_EQ(3u, back->GetNumberOfPoints());
    // The inflated blocks are the bytes of the same archive written to memory.
    Bytes inflated;
    for (const ParsedBlock& block : ParseBlockFile(old))
        inflated.insert(inflated.end(), block.raw.begin(), block.raw.end());
    EXPECT_EQ(Saved(good), inflated);
}
} // namespace GeometryRecordsTest

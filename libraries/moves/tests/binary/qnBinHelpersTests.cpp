/*
 * Checks how triangle meshes are read from and written to the binary stream, in float and in
 * double precision. Square builds a small mesh and SquareRecord the bytes that stand for it, and
 * many tests compare the two. The reading tests cover the layouts of different file versions,
 * repeated ids and refused records; the writing tests cover when a mesh is stored in full and when
 * by its id alone. The ids live in the helper object, so meshes meant to share a record must pass
 * through the same helper, in stream order.
 */
#include "BinaryTestSupport.h"

#include <moves/qnBinCadcamTypes.h>
#include <moves/qnBinHelpers.h>

#include <measures/qnmeasuresException.h>
#include <mesh/qnMeshEquality.h>

#include <functional>

namespace qn_bin_helpers_tests
{
namespace
{
using bintest::Bytes;
using measures::qnUnitsFactory;
using testsupport::ByteBuilder;
// The highest version the reader accepts. RoundTrip relies on it matching the layout that the
// writer produces.
constexpr std::uint32_t kCurrent = 882;

template <typename T> using Mesh = cadcam::qnTMesh<T>;
template <typename T> using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<T>>;

// Two triangles over four points; `normalZ` is the second triangle's normal z.
template <typename T>
MeshPointer<T> Square(double normalZ = 1, qnUnitsFactory::Units units = qnUnitsFactory::Millimeters)
{
    using P = cadcam::qnTPoint3d<T>;
    using Tri = typename Mesh<T>::triangle_type;
    typename Mesh<T>::PointVector points = {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)};
    // The triangles share the edge from point 0 to point 2 and lie flat in z = 0. Another normalZ
    // therefore changes one stored normal and nothing else, which lets the tests create meshes
    // that differ in a single value.
    typename Mesh<T>::TriangleVector triangles = {Tri(0, 1, 2, P(0, 0, 1)),
                                                  Tri(0, 2, 3, P(0, 0, T(normalZ)))};
    return MeshPointer<T>(new Mesh<T>(points, triangles, units));
}

// The full record of Square: its id (omitted up to version 788), unit, points and triangles.
template <typename T>
ByteBuilder SquareRecord(std::uint64_t id, std::int32_t unit = 1, bool withId = true, double normalZ = 1)
{
    // The builder's type sets the width of the coordinates only: 4 bytes for float, 8 for double.
    // Ids, counts and indices have the same width in both precisions.
    ByteBuilder b = ByteBuilder::Of<T>();
    if (withId)
        b.UInt64(id);
    // Unit 1 stands for millimetres and 2 for inches, as the version cases below confirm.
    b.Int32(unit).Size(4).Point3d(0, 0, 0).Point3d(1, 0, 0).Point3d(1, 1, 0).Point3d(0, 1, 0);
    // A triangle is three point indices followed by its normal. This order and the values must
    // stay in step with Square, because the writer tests compare byte for byte.
    b.Size(2).Size(0).Size(1).Size(2).Point3d(0, 0, 1).Size(0).Size(2).Size(3).Point3d(0, 0, normalZ);
    return b;
}

template <typename T> class BinaryMeshRecords : public ::testing::Test
{
public:
    // Uses a new helper for every call, so no id from an earlier record can be found, and requires
    // that the record is used up to its last byte.
    static MeshPointer<T> Read(const Bytes& bytes, std::uint32_t version)
    {
        auto stream = bintest::StreamOf(bytes);
        cadcam::qnBIHelper helper(stream.get(), version, false, true, true);
        MeshPointer<T> mesh;
        helper.ReadMesh(mesh);
        EXPECT_EQ(bintest::Remaining(*stream), 0u);
        return mesh;
    }
};
using Precisions = ::testing::Types<float, double>;
// Runs every typed test twice, once per precision. Expected values that differ between the two
// must be chosen from the type.
TYPED_TEST_SUITE(BinaryMeshRecords, Precisions);

// The versions are picked around the layout changes: 9 and 10, 100 and 101, 111 and 112, 788 and
// 789. Up to 100 the triangles carry their own corners and the reader has to find the shared
// points; from 101 on, points and indices are stored.
TYPED_TEST(BinaryMeshRecords, ContentsByFileVersion)
{
    using T = TypeParam;
    // The corner (1, 0, 0) of the second triangle, moved by `shift` in x.
    auto soup = [](bool counted32, bool normals, double shift)
    {
        // Six corners are stored but only four differ, so a shift of 0 must give 4 points. If the
        // shifted corner is not merged with (1, 0, 0), the mesh has 5.
        ByteBuilder b = ByteBuilder::Of<T>();
        if (counted32)
            b.UInt32(2);
        else
            b.Size(2);
        b.Point3d(0, 0, 0).Point3d(1, 0, 0).Point3d(0, 1, 0);
        // A length of 7 is impossible for a computed unit normal, so finding 7 in the mesh proves
        // that the stored value was taken as it is.
        if (normals)
            b.Point3d(0, 0, 7);
        b.Point3d(1 + shift, 0, 0).Point3d(1, 1, 0).Point3d(0, 1, 0);
        if (normals)
            b.Point3d(0, 0, 7);
        return b.Get();
    };
    const bool isFloat = std::is_same<T, float>::value;
    struct Case
    {
        const char* name;
        std::uint32_t version;
        Bytes bytes;
        std::size_t points;
        double normalZ;
        qnUnitsFactory::Units units;
    };
    // The normal's z of 2 serves the same purpose for the indexed layout: it must be neither
    // recomputed nor scaled.
    const ByteBuilder lists = ByteBuilder::Of<T>()
                                  .Size(3)
                                  .Point3d(0, 0, 0)
                                  .Point3d(1, 0, 0)
                                  .Point3d(0, 1, 0)
                                  .Size(1)
                                  .Size(0)
                                  .Size(1)
                                  .Size(2)
                                  .Point3d(0, 0, 2);
    // The merge distance depends on the precision. A shift of 5e-7 merges for float and gives 4
    // points, but stays apart for double and gives 5; 5e-13 merges for both. Records without a
    // unit must come out in millimetres.
    const Case cases[] = {
        // (p2 - p1) x (p0 - p1) of the first triangle is (0, 0, 1).
        {"version 9 computes normals", 9, soup(true, false, 0), 4, 1, qnUnitsFactory::Millimeters},
        {"version 9 merges within the float precision", 9, soup(true, false, 5e-7), isFloat ? 4u : 5u, 1,
         qnUnitsFactory::Millimeters},
        {"version 9 merges within the double precision", 9, soup(true, false, 5e-13), 4, 1,
         qnUnitsFactory::Millimeters},
        {"version 10 stores normals", 10, soup(false, true, 0), 4, 7, qnUnitsFactory::Millimeters},
        {"version 100 stores normals", 100, soup(false, true, 0), 4, 7, qnUnitsFactory::Millimeters},
        {"version 101 lists without unit", 101, lists.Get(), 3, 2, qnUnitsFactory::Millimeters},
        {"version 111 lists without unit", 111, lists.Get(), 3, 2, qnUnitsFactory::Millimeters},
        {"version 112 unit first", 112, ByteBuilder().Int32(2).Append(lists).Get(), 3, 2,
         qnUnitsFactory::Inches},
        {"version 788 no id", 788, SquareRecord<T>(0, 2, false).Get(), 4, 1, qnUnitsFactory::Inches},
        {"version 789 id", 789, SquareRecord<T>(42, 1).Get(), 4, 1, qnUnitsFactory::Millimeters},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MeshPointer<T> mesh = TestFixture::Read(c.bytes, c.version);
        ASSERT_FALSE(mesh.IsNull());
        EXPECT_EQ(mesh->GetNumberOfPoints(), c.points);
        ASSERT_GE(mesh->GetNumberOfTriangles(), 1u);
        EXPECT_EQ(mesh->GetTriangles()[0].normal, cadcam::qnTPoint3d<T>(0, 0, T(c.normalZ)));
        EXPECT_EQ(mesh->GetUnits(), c.units);
    }
}

TYPED_TEST(BinaryMeshRecords, IdsResolveWithinOnePrecision)
{
    using T = TypeParam;
    using Other = typename std::conditional<std::is_same<T, float>::value, double, float>::type;
    // The stream holds id 0, a full record with id 5, a bare id 5, and a full record with id 5 in
    // the other precision.
    auto stream =
        ByteBuilder().UInt64(0).Append(SquareRecord<T>(5)).UInt64(5).Append(SquareRecord<Other>(5)).Stream();
    cadcam::qnBIHelper helper(stream.get(), 789, false, true, true);
    // The target starts with a mesh in it, so the read of id 0 has to clear it, not just leave it
    // alone.
    MeshPointer<T> none = Square<T>();
    helper.ReadMesh(none);
    EXPECT_TRUE(none.IsNull()) << "id 0 is no mesh";
    MeshPointer<T> first;
    MeshPointer<T> again;
    helper.ReadMesh(first);
    helper.ReadMesh(again);
    EXPECT_EQ(first.Get(), again.Get()) << "a repeated id is the same object";
    // If both precisions shared one map, id 5 would count as known here and the record behind it
    // would stay unread.
    misc::qnAutoPointer<cadcam::qnTMesh<Other>> other;
    helper.ReadMesh(other);
    ASSERT_FALSE(other.IsNull()) << "the other precision has a map of its own";
    EXPECT_EQ(other->GetNumberOfTriangles(), 2u);
    EXPECT_EQ(bintest::Remaining(*stream), 0u);
}

TYPED_TEST(BinaryMeshRecords, RefusedContents)
{
    using T = TypeParam;
    // Only the last byte of the last normal is missing, so the error comes when nearly the whole
    // mesh has been read. Even then the target must stay untouched.
    Bytes truncated = SquareRecord<T>(1).Get();
    truncated.pop_back();
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::int32_t code;
        std::wstring text;
    };
    // In the index case there is one point, so index 1 is the first one out of range. The bytes
    // stop right after the indices: the range must be checked before the normal is read, or the
    // error would be the one for short data.
    const Case cases[] = {
        {"unit 3", ByteBuilder().UInt64(1).Int32(3).Get(), measures::kUnknownUnits, L"Unknown Units"},
        {"index beyond the points",
         ByteBuilder::Of<T>()
             .UInt64(1)
             .Int32(1)
             .Size(1)
             .Point3d(0, 0, 0)
             .Size(1)
             .Size(0)
             .Size(0)
             .Size(1)
             .Get(),
         0, L"cadcam::qnBIHelper::ReadMeshContents: triangle vertex index out of range"},
        {"short data", truncated, 2018, L"Unexpected end of binary log stream!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = bintest::StreamOf(c.bytes);
        cadcam::qnBIHelper helper(stream.get(), kCurrent, false, true, true);
        // Both pointers share one mesh, so comparing addresses after the error shows whether the
        // target was replaced.
        const MeshPointer<T> old = Square<T>();
        MeshPointer<T> mesh = old;
        bintest::ExpectError([&] { helper.ReadMesh(mesh); }, c.code, c.text);
        EXPECT_EQ(mesh.Get(), old.Get()) << "the target is replaced only by a complete record";
    }
}

// Writes meshes through one helper and returns the bytes.
template <typename T> Bytes WriteMeshes(const std::vector<MeshPointer<T>>& meshes)
{
    misc::qnMemoryIOStream stream;
    // The helper holds the ids, so one helper must serve the whole list, and a new one per call
    // makes the numbering start at 1 again.
    cadcam::qnBOHelper helper(&stream, 0);
    for (const auto& mesh : meshes)
        helper.WriteMesh(mesh);
    return testsupport::StreamBytes(stream);
}

// A mesh is recognised by its contents, not by its address: an equal copy is written as a bare id,
// while a different normal or unit requires a full record with the next id.
TYPED_TEST(BinaryMeshRecords, WrittenOnceThenById)
{
    using T = TypeParam;
    const MeshPointer<T> mesh = Square<T>();
    const MeshPointer<T> copy(new Mesh<T>(*mesh));
    const MeshPointer<T> otherNormal = Square<T>(2);
    const MeshPointer<T> inches = Square<T>(1, qnUnitsFactory::Inches);

    struct Case
    {
        const char* name;
        std::vector<MeshPointer<T>> meshes;
        Bytes expected;
    };
    // In the three-mesh cases the first two are stored in full as 1 and 2, and the copy then
    // yields a bare 1. A newer mesh must not displace an older one from the map.
    const Case cases[] = {
        {"empty pointer", {MeshPointer<T>()}, ByteBuilder().UInt64(0).Get()},
        {"the same object twice", {mesh, mesh}, ByteBuilder().Append(SquareRecord<T>(1)).UInt64(1).Get()},
        {"an equal copy", {mesh, copy}, ByteBuilder().Append(SquareRecord<T>(1)).UInt64(1).Get()},
        {"one normal changed",
         {mesh, otherNormal, copy},
         ByteBuilder().Append(SquareRecord<T>(1)).Append(SquareRecord<T>(2, 1, true, 2)).UInt64(1).Get()},
        {"equal triangles in inches",
         {mesh, inches, copy},
         ByteBuilder().Append(SquareRecord<T>(1)).Append(SquareRecord<T>(2, 2)).UInt64(1).Get()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes first = WriteMeshes(c.meshes);
        EXPECT_EQ(first, c.expected);
        EXPECT_EQ(WriteMeshes(c.meshes), first) << "ids do not depend on addresses";
    }
}

TYPED_TEST(BinaryMeshRecords, AMeshChangedAfterWritingIsWrittenAgain)
{
    using T = TypeParam;
    const MeshPointer<T> mesh = Square<T>();
    misc::qnMemoryIOStream stream;
    cadcam::qnBOHelper helper(&stream, 0);
    helper.WriteMesh(mesh);
    // The mesh changes in place while its pointer stays the same. A lookup by address alone would
    // write a bare 1 and lose the new normal; the expected bytes hold a second full record with id
    // 2.
    mesh->GetTriangles()[1].normal.z = T(2);
    helper.WriteMesh(mesh);
    EXPECT_EQ(testsupport::StreamBytes(stream),
              ByteBuilder().Append(SquareRecord<T>(1)).Append(SquareRecord<T>(2, 1, true, 2)).Get());
}

TYPED_TEST(BinaryMeshRecords, RoundTrip)
{
    using T = TypeParam;
    const MeshPointer<T> inches = Square<T>(3, qnUnitsFactory::Inches);
    const MeshPointer<T> plain = Square<T>();
    misc::qnMemoryIOStream stream;
    cadcam::qnBOHelper writer(&stream, 0);
    // This order produces the ids 1, 2, 1 and 0, so one stream covers full records, a repeat and
    // an empty pointer.
    for (const auto& mesh : {inches, plain, inches, MeshPointer<T>()})
        writer.WriteMesh(mesh);
    // Reader and writer use the same stream, which stands at its end after writing and must be
    // rewound first.
    stream.SetPosition(0);
    cadcam::qnBIHelper reader(&stream, kCurrent, false, true, true);
    MeshPointer<T> back[4];
    for (auto& mesh : back)
        reader.ReadMesh(mesh);
    EXPECT_EQ(bintest::Remaining(stream), 0u);
    ASSERT_FALSE(back[0].IsNull());
    EXPECT_TRUE(cadcam::IsMeshEqual(*back[0], *inches));
    EXPECT_EQ(back[0]->GetUnits(), qnUnitsFactory::Inches);
    EXPECT_TRUE(cadcam::IsMeshEqual(*back[1], *plain));
    // The repeated id must give back the same object, not an equal second mesh.
    EXPECT_EQ(back[2].Get(), back[0].Get());
    EXPECT_TRUE(back[3].IsNull());
}

TEST(BinaryMeshRecords, PrecisionsAndWritersShareNoIdsButTheCounters)
{
    misc::qnMemoryIOStream stream;
    {
        cadcam::qnBOHelper helper(&stream, 0);
        helper.WriteMesh(Square<float>());
        helper.WriteMesh(Square<double>());
    }
    EXPECT_EQ(testsupport::StreamBytes(stream),
              ByteBuilder().Append(SquareRecord<float>(1)).Append(SquareRecord<double>(1)).Get())
        << "each precision counts from 1";

    // The cadcam writer's helper and its tool writer's helper draw from one
    // counter, and each keeps its own map.
    misc::qnMemoryIOStream shared;
    cadcam::qnBOCadcamTypes cadcamWriter(&shared, 0);
    // The four writes give a full record 1, a full record 2 from the tool side, a full record 3
    // because the tool side's map does not know mesh 1, and a bare 1 because the cadcam side's map
    // does. Separate counters would number the second record 1 and make the ids ambiguous.
    cadcamWriter.GetHelper().WriteMesh(Square<double>());
    cadcamWriter.GetToolWriter().GetHelper().WriteMesh(Square<double>(2));
    cadcamWriter.GetToolWriter().GetHelper().WriteMesh(Square<double>());
    cadcamWriter.GetHelper().WriteMesh(Square<double>());
    EXPECT_EQ(testsupport::StreamBytes(shared), ByteBuilder()
                                                    .Append(SquareRecord<double>(1))
                                                    .Append(SquareRecord<double>(2, 1, true, 2))
                                                    .Append(SquareRecord<double>(3))
                                                    .UInt64(1)
                                                    .Get());
}

TEST(BinaryMeshRecords, CompactModeShrinksOnlyDoublesAndInts)
{
    misc::qnMemoryIOStream stream;
    cadcam::qnBOHelper helper(&stream, 1);
    helper.WriteMesh(Square<double>());
    // id 8, unit 2, 4 points of 3 x 4 bytes, counts 8 each, per triangle 3 x 8 index bytes and 3 x 4.
    EXPECT_EQ(stream.GetSize(), 8u + 2 + 8 + 4 * 12 + 8 + 2 * (24 + 12));
}
} // namespace
} // namespace qn_bin_helpers_tests

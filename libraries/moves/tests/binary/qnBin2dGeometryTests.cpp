/*
 * Checks the binary form of 2D geometry in both directions, for float and double coordinates.
 * Written turns a geometry into bytes and ReadBack turns bytes into a geometry; the round trip
 * chains the two, while other tests compare against records built by hand with ByteBuilder.
 * Records that must be refused go through ExpectRefused, which also watches the caller's pointer.
 * The tests at the end run qnBIHelper over contour, polyline and matrix data, including the
 * layouts of older file versions.
 */
#include "BinaryTestSupport.h"

#include <testsupport/GeometryTestSupport.h>

#include <moves/qnBin2dGeometry.h>
#include <moves/qnBinHelpers.h>

#include <misc/qnRangeException.h>

#include <type_traits>
#include <typeinfo>

namespace qn_bin2d_geometry_tests
{
namespace
{
using bintest::Bytes;
using testsupport::ByteBuilder;
using Points = std::vector<std::pair<double, double>>;
// The version most reads here use. It lies past 391, so a polyline count read with it gives
// points, not segments.
constexpr std::uint32_t kCurrent = 882;

// A copy refers to the same object; ExpectRefused relies on this when it compares the raw pointers
// of two copies.
template <typename T> using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<T>>;

// Narrows double arguments to T, so one typed test body serves both precisions and expected points
// are rounded just as the written ones were.
template <typename T> cadcam::qnTPoint2d<T> P(double x, double y)
{
    return cadcam::qnTPoint2d<T>(static_cast<T>(x), static_cast<T>(y));
}

// Uses a fresh stream for each call, so the result is exactly one geometry's record and can be
// compared as a whole.
template <typename T> Bytes Written(const cadcam::qn2dGeometry<T>& geometry)
{
    misc::qnMemoryIOStream stream;
    cadcam::qnBO2dGeometry<T> writer(&stream);
    writer.WriteGeometry(geometry);
    return testsupport::StreamBytes(stream);
}

// Reads one record and expects it to use up the bytes.
template <typename T> GeometryPointer<T> ReadBack(const Bytes& bytes, std::uint32_t version = kCurrent)
{
    auto stream = bintest::StreamOf(bytes);
    cadcam::qnBI2dGeometry<T> reader(stream.get(), version, true);
    GeometryPointer<T> geometry;
    reader.ReadGeometry(geometry);
    // Leftover bytes would mean that the reader and the record disagree about a field's size.
    // EXPECT, not ASSERT, lets the geometry still reach the caller's own checks.
    EXPECT_EQ(bintest::Remaining(*stream), 0u);
    return geometry;
}

// Expects an error with code 0 and the given text when a record is read at the current version.
template <typename T> void ExpectRefused(const Bytes& bytes, const std::wstring& text)
{
    auto stream = bintest::StreamOf(bytes);
    cadcam::qnBI2dGeometry<T> reader(stream.get(), kCurrent, true);
    // The pointer starts out filled, so a reader that cleared or replaced it before failing would
    // be noticed.
    const GeometryPointer<T> old(new cadcam::qn2dPoint<T>(P<T>(7, 7)));
    GeometryPointer<T> geometry = old;
    bintest::ExpectError([&] { reader.ReadGeometry(geometry); }, 0, text);
    EXPECT_EQ(geometry.Get(), old.Get()) << "a failed read keeps the pointer's content";
}

// Empty because the tests need only TypeParam. Googletest runs the typed tests as
// Binary2dGeometry/0 and Binary2dGeometry/1, so the plain TESTs of the same name form a separate
// suite.
template <typename T> class Binary2dGeometry : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Binary2dGeometry, Precisions);

TYPED_TEST(Binary2dGeometry, EveryKindRoundTrips)
{
    using T = TypeParam;
    const cadcam::qn2dPoint<T> point(P<T>(1.5, -2));
    const cadcam::qn2dLine<T> line(P<T>(0, 0), P<T>(1, 2));
    // The negative sweep has to keep its sign through the file.
    const cadcam::qn2dArc<T> arc(P<T>(1, 1), T(2), T(30), T(-120));
    cadcam::qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(0, 0));
    polyLine.AddPoint(P<T>(3, 0));
    polyLine.AddPoint(P<T>(3, 4));
    cadcam::qn2dContour<T> contour;
    contour.AddGeometry(GeometryPointer<T>(new cadcam::qn2dLine<T>(line)));
    // Starts at 270 degrees, which is (1, 4 - 2) = (1, 2), the end of the line before it. The
    // polyline that follows starts again at the origin, so the round trip also covers a contour
    // with a gap.
    contour.AddGeometry(GeometryPointer<T>(new cadcam::qn2dArc<T>(P<T>(1, 4), T(2), T(270), T(90))));
    contour.AddGeometry(GeometryPointer<T>(new cadcam::qn2dPolyLine<T>(polyLine)));
    contour.AddGeometry(GeometryPointer<T>(new cadcam::qn2dPoint<T>(point)));
    cadcam::qn2dClosedContour<T> closed;
    closed.AddGeometry(GeometryPointer<T>(new cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(1, 0))));
    closed.AddGeometry(GeometryPointer<T>(new cadcam::qn2dLine<T>(P<T>(1, 0), P<T>(0, 0))));
    // Puts a closed contour and an empty one inside a contour, so the inner records need their own
    // tags and counts, zero included.
    cadcam::qn2dContour<T> nested;
    nested.AddGeometry(GeometryPointer<T>(new cadcam::qn2dClosedContour<T>(closed)));
    nested.AddGeometry(GeometryPointer<T>(new cadcam::qn2dContour<T>()));
    const cadcam::qn2dContour<T> emptyContour;

    const std::pair<const char*, const cadcam::qn2dGeometry<T>*> cases[] = {
        {"point", &point},
        {"line", &line},
        {"arc", &arc},
        {"polyline", &polyLine},
        {"contour", &contour},
        {"closed contour", &closed},
        {"nested contours", &nested},
        {"empty contour", &emptyContour},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        const Bytes bytes = Written(*c.second);
        const GeometryPointer<T> back = ReadBack<T>(bytes);
        // typeid of the dereferenced pointer gives the dynamic type, so a closed contour that came
        // back as a plain one would fail here.
        EXPECT_EQ(typeid(*back), typeid(*c.second));
        // Every field of every record comes back: writing the result again gives the same bytes.
        EXPECT_EQ(Written(*back), bytes);
    }
    EXPECT_EQ(Written(closed)[0], 6) << "closed contours carry tag 6";
    EXPECT_EQ(Written(emptyContour), ByteBuilder().Int32(4).UInt64(0).Get());
    // Tag, 8-byte count, then three points, each with its own 4-byte tag: 4 + 8 + 3 * 12 = 48
    // bytes for float and 4 + 8 + 3 * 20 = 72 for double.
    EXPECT_EQ(Written(polyLine).size(), 4 + 8 + 3 * (4 + 2 * sizeof(T)));
}

TEST(Binary2dGeometry, LineFromOriginIs44Bytes)
{
    const cadcam::qn2dLine<double> line(P<double>(0, 0), P<double>(1, 2));
    // Tag 1, then two points of tag 0 and two doubles each: 4 + 2 * (4 + 16) = 44.
    const Bytes expected =
        ByteBuilder().Int32(1).Int32(0).Double(0).Double(0).Int32(0).Double(1).Double(2).Get();
    EXPECT_EQ(expected.size(), 44u);
    EXPECT_EQ(Written(line), expected);
}

TYPED_TEST(Binary2dGeometry, ReversedArcIsWrittenUnreversed)
{
    using T = TypeParam;
    // Runs from 0 to 90 degrees; reversed, it runs from 90 back to 0. The writer stores that as
    // start 90 and sweep -90, so the direction survives although the reversed flag does not.
    cadcam::qn2dArc<T> arc(P<T>(0, 0), T(1), T(0), T(90));
    arc.Reverse();
    const Bytes bytes = Written(arc);
    EXPECT_EQ(bytes, ByteBuilder::Of<T>().ArcRecord(0, 0, 1, 90, -90).Get());
    const GeometryPointer<T> record = ReadBack<T>(bytes);
    const auto* back = dynamic_cast<const cadcam::qn2dArc<T>*>(record.Get());
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsReversed());
    EXPECT_EQ(back->GetStartAngle(), T(90));
    EXPECT_EQ(back->GetSweepAngle(), T(-90));
    EXPECT_EQ(back->GetStartPoint(), arc.GetStartPoint());
}

TYPED_TEST(Binary2dGeometry, PolyLineRecordsByVersion)
{
    using T = TypeParam;
    // The reader drops consecutive duplicates; only float counts 1e-7 apart as one point.
    const std::size_t nearPoints = std::is_same<T, float>::value ? 1 : 2;
    struct Case
    {
        const char* name;
        std::uint32_t version;
        // Kept apart from stored because its meaning depends on the version: at 391 a count of 2
        // means two segments and so three points, at 392 it means two points. A count of 0 gives
        // no points in either.
        std::uint64_t storedCount;
        Points stored;
        std::size_t expected;
    };
    const Case cases[] = {
        {"duplicate dropped", kCurrent, 3, {{0, 0}, {0, 0}, {1, 0}}, 2},
        {"near duplicate", kCurrent, 2, {{0, 0}, {1e-7, 0}}, nearPoints},
        {"version 391 counts segments", 391, 2, {{0, 0}, {1, 0}, {2, 0}}, 3},
        {"version 391 with no segment", 391, 0, {}, 0},
        {"version 392 counts points", 392, 2, {{0, 0}, {1, 0}}, 2},
        {"empty", kCurrent, 0, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // ReadBack also checks that the bytes are used up, so a dropped duplicate must still be
        // consumed.
        const GeometryPointer<T> back =
            ReadBack<T>(ByteBuilder::Of<T>().PolyLineRecord(c.storedCount, c.stored).Get(), c.version);
        const auto* polyLine = dynamic_cast<const cadcam::qn2dPolyLine<T>*>(back.Get());
        ASSERT_NE(polyLine, nullptr);
        EXPECT_EQ(polyLine->size(), c.expected);
    }

    // The writer keeps duplicates; dropping them is the reader's work. This polyline is written
    // with three points and would come back with two.
    cadcam::qn2dPolyLine<T> withDuplicate;
    withDuplicate.PushBackPoint(P<T>(0, 0));
    withDuplicate.PushBackPoint(P<T>(0, 0));
    withDuplicate.PushBackPoint(P<T>(1, 0));
    EXPECT_EQ(Written(withDuplicate), ByteBuilder::Of<T>().PolyLineRecord(3, {{0, 0}, {0, 0}, {1, 0}}).Get());
}

TYPED_TEST(Binary2dGeometry, RefusedRecordsKeepThePointer)
{
    using T = TypeParam;
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::wstring text;
    };
    // For the first five cases the tag alone is enough, since the refusal comes before any body is
    // read. The last one has a good first point and then tag 1 where the second point's tag 0
    // belongs.
    const Case cases[] = {
        {"tag 7", ByteBuilder().Int32(7).Get(), L"Unknown geometric type"},
        {"negative tag", ByteBuilder().Int32(-1).Get(), L"Unknown geometric type"},
        {"spline", ByteBuilder().Int32(3).Get(), L"Please define >> operator for spline."},
        {"ellipse", ByteBuilder().Int32(8).Get(), L"Please define >> operator for ellipse."},
        {"Bezier", ByteBuilder().Int32(9).Get(), L"Please setup a valid Bezier object."},
        {"line end that is not a point", ByteBuilder::Of<T>().Int32(1).Point2dRecord(0, 0).Int32(1).Get(),
         L"Geometry type is differs from expected geometry type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectRefused<T>(c.bytes, c.text);
    }
}

TYPED_TEST(Binary2dGeometry, ArcValuesGoThroughTheRangeCheckedSetters)
{
    using T = TypeParam;
    // The record is complete, so the failure comes from the start angle 400 and not from missing
    // data. The pointer stays null, so no partly filled arc gets out.
    auto stream = bintest::StreamOf(ByteBuilder::Of<T>().ArcRecord(0, 0, 1, 400, 10).Get());
    cadcam::qnBI2dGeometry<T> reader(stream.get(), kCurrent, true);
    GeometryPointer<T> geometry;
    EXPECT_THROW(reader.ReadGeometry(geometry), misc::qnRangeException<T>);
    EXPECT_TRUE(geometry.IsNull());
}

TYPED_TEST(Binary2dGeometry, ReaderSlotsAndTypeHandOver)
{
    using T = TypeParam;
    // A caller that read the tag itself hands it over.
    auto stream = bintest::StreamOf(ByteBuilder::Of<T>()
                                        .Point2dRecord(1, 2)
                                        .Point2dRecord(3, 4)
                                        .Real(3)
                                        .Real(1)
                                        .Real(0)
                                        .Real(2)
                                        .Int32(-5)
                                        .Get());
    cadcam::qnBI2dGeometry<T> reader(stream.get(), kCurrent, true);
    // The bytes start with the first point, not with the line's tag 1, so the type has to be set
    // before ReadGeometry.
    reader.SetCurrentType(1);
    GeometryPointer<T> line;
    reader.ReadGeometry(line);
    EXPECT_EQ(line->GetStartPoint(), P<T>(1, 2));
    EXPECT_EQ(line->GetEndPoint(), P<T>(3, 4));
    // The two point records carry tags of their own, which overwrite the 1 handed over above.
    EXPECT_EQ(reader.GetCurrentType(), 0) << "the tag of the last point record";

    cadcam::qn2dBoundingBox<T> box;
    // The box has no tag. Its reals 3, 1, 0, 2 are the corners (3, 1) and (0, 2), which come out
    // ordered per coordinate.
    reader.ReadBoundingBox(box);
    EXPECT_EQ(box.min, P<T>(0, 1));
    EXPECT_EQ(box.max, P<T>(3, 2));
    std::int32_t value = 0;
    reader.ReadInt(value);
    // Getting -5 shows that the box took exactly its four reals.
    EXPECT_EQ(value, -5);
}

TYPED_TEST(Binary2dGeometry, ShortAndCorruptData)
{
    using T = TypeParam;
    Bytes truncated = ByteBuilder::Of<T>().LineRecord(0, 0, 1, 1).Get();
    // Leaves the last coordinate one byte short, so the failure falls inside a value.
    truncated.pop_back();
    auto stream = bintest::StreamOf(truncated);
    cadcam::qnBI2dGeometry<T> reader(stream.get(), kCurrent, true);
    GeometryPointer<T> geometry;
    bintest::ExpectUnexpectedEnd([&] { reader.ReadGeometry(geometry); });

    // Contours nested beyond any real use end in a refusal, not on the stack's end.
    ByteBuilder deep;
    // Each header announces one element, which is the next header. The data also ends after the
    // last one, so the depth limit must act before the reader gets there.
    for (int i = 0; i < 100000; ++i)
        deep.ContourHeader(1);
    ExpectRefused<T>(deep.Get(), L"cadcam::qnBI2dGeometry::ReadGeometry: geometry records nested too deeply");
}

TEST(Binary2dGeometry, EmptyContourElementCannotBeWritten)
{
    cadcam::qn2dContour<double> contour;
    // The contour accepts an empty pointer; the error comes only when the writer reaches the
    // element.
    contour.AddGeometry(GeometryPointer<double>());
    misc::qnMemoryIOStream stream;
    cadcam::qnBO2dGeometry<double> writer(&stream);
    bintest::ExpectError([&] { writer.WriteGeometry(contour); }, 0, L"Accessing QN_NULL pointer");
}

TEST(Binary2dGeometry, BezierHooksRefuseInTheBase)
{
    geometry_test::TestCurve curve;
    misc::qnMemoryIOStream out;
    cadcam::qnBO2dGeometry<double> writer(&out);
    bintest::ExpectError([&] { writer.WriteGeometry(curve); }, 0, L"Please setup a valid Bezier object.");

    // The body (degree 1: two tagged points) is consumed before the refusal.
    auto stream = ByteBuilder().Int32(1).Point2dRecord(0, 0).Point2dRecord(1, 1).Stream();
    cadcam::qnBI2dGeometry<double> reader(stream.get(), kCurrent, true);
    // Called directly because the bytes hold only the body, without a tag.
    bintest::ExpectError([&] { reader.ReadBezier(curve); }, 0, L"Please setup a valid Bezier object.");
    EXPECT_EQ(bintest::Remaining(*stream), 0u);
}

TEST(BinaryReaderHelper, ContoursAndPolyLines)
{
    const Bytes polyLineRecord = ByteBuilder().PolyLineRecord(2, {{0, 0}, {2, 0}}).Get();

    // The helper itself has no precision; the type of the contour passed in picks it, so the bytes
    // must be built with the same one.
    auto stream = ByteBuilder::Of<float>().ContourHeader(1).LineRecord(0, 0, 1, 0).Stream();
    cadcam::qnBIHelper floatHelper(stream.get(), kCurrent, false, true, true);
    cadcam::qn2dContour<float> floatContour;
    floatHelper.ReadContour(floatContour);
    EXPECT_EQ(floatContour.size(), 1u);

    // Replaces the stream that floatHelper was given, so each helper in this test may be used only
    // until the next assignment.
    stream = ByteBuilder().ContourHeader(1).LineRecord(0, 0, 1, 0).Stream();
    cadcam::qnBIHelper helper(stream.get(), kCurrent, false, true, true);
    cadcam::qn2dContour<double> contour;
    helper.ReadContour(contour);
    ASSERT_EQ(contour.size(), 1u);
    EXPECT_EQ(contour.GetEndPoint(), P<double>(1, 0));

    // A contour is demanded; a polyline record is refused.
    stream = bintest::StreamOf(polyLineRecord);
    cadcam::qnBIHelper refusing(stream.get(), kCurrent, false, true, true);
    bintest::ExpectError([&] { refusing.ReadContour(contour); }, 0,
                         L"Geometry type is differs from expected geometry type");
    // The contour still holds the line from the read before, so the refused read left it alone.
    EXPECT_EQ(contour.size(), 1u);

    stream = bintest::StreamOf(polyLineRecord);
    cadcam::qnBIHelper polyLineHelper(stream.get(), kCurrent, false, true, true);
    cadcam::qn2dPolyLine<double> polyLine;
    polyLineHelper.ReadPolyLine(polyLine);
    EXPECT_EQ(polyLine.GetPoints(),
              (std::vector<cadcam::qnTPoint2d<double>>{P<double>(0, 0), P<double>(2, 0)}));
}

TEST(BinaryReaderHelper, PolyLinesOfVersion48AreUntagged)
{
    struct Case
    {
        std::uint32_t version;
        Bytes bytes;
    };
    // Both cases store (0, 0), (0, 0), (2, 0) and give two points once the repeat is dropped.
    // Version 48 has a 4-byte count of points and bare coordinates, 52 bytes in all; version 49
    // has tags and counts two segments.
    const Case cases[] = {
        {48, ByteBuilder().UInt32(3).Double(0).Double(0).Double(0).Double(0).Double(2).Double(0).Get()},
        // A polyline record; before version 392 its count gives the segments.
        {49, ByteBuilder().PolyLineRecord(2, {{0, 0}, {0, 0}, {2, 0}}).Get()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        auto stream = bintest::StreamOf(c.bytes);
        cadcam::qnBIHelper helper(stream.get(), c.version, false, true, true);
        cadcam::qn2dPolyLine<double> polyLine;
        helper.ReadPolyLine(polyLine);
        EXPECT_EQ(polyLine.GetPoints(),
                  (std::vector<cadcam::qnTPoint2d<double>>{P<double>(0, 0), P<double>(2, 0)}));
        EXPECT_EQ(bintest::Remaining(*stream), 0u);
    }
}

TEST(BinaryReaderHelper, MatrixRowAfterRow)
{
    ByteBuilder bytes;
    // Each element's value is its place in the file, 4 * row + column. So (0, 3) must be 3 and (3,
    // 0) must be 12; a transposed read would swap them.
    for (int i = 0; i < 16; ++i)
        bytes.Double(i);
    auto stream = bytes.Stream();
    cadcam::qnBIHelper helper(stream.get(), kCurrent, false, true, true);
    cadcam::qnHomogeneousMatrix<double> matrix{};
    helper.ReadMatrix4x4(matrix);
    EXPECT_EQ(matrix(0, 3), 3.0);
    EXPECT_EQ(matrix(3, 0), 12.0);
    EXPECT_EQ(helper.GetSupportedVersion(), 882u);
}
} // namespace
} // namespace qn_bin2d_geometry_tests

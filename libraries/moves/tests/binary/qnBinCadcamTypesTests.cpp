/*
 * Checks the binary reader for moves, tools and value records, and its matching writer, against
 * bytes put together by hand. A reader test feeds bytes and a file version into a Reader, calls
 * read methods in stream order and compares the values. The records have no separators, so many
 * tests also require an empty remainder, which catches a read that stops short. The writer tests
 * go the other way and compare the stream with the expected bytes. The last tests join both halves
 * by reading back what qnBOCadcamTypes wrote.
 */
#include "BinaryTestSupport.h"

#include <moves/qnBinCadcamTypes.h>

#include <cadcam/qncadcamException.h>
#include <moves/qnCNCMove.h>
#include <tools/qnTypedRevolvedTools.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qn_bin_cadcam_types_tests
{
namespace
{
using bintest::Bytes;
using testsupport::ByteBuilder;
using Points3d = std::vector<cadcam::qnTPoint3d<double>>;

using Reader = bintest::CadcamReader;

// Builds the whole expected message, of which only the version read varies. The range 3 to 882 is
// plain text here, so raising the supported version means changing this string along with the
// numbers in VersionGate.
std::wstring VersionText(std::uint32_t version)
{
    return L"binary log file version doesn't match logger supported versions.\nVersion read: " +
           std::to_wstring(version) + L", version known: 3 to 882. Cannot process this file.";
}

// Tests both limits from either side: 3 and 882 are accepted, 2 and 883 are refused. The value
// 0xFFFFFFFF must appear in the message as 4294967295, so a version printed as a signed number
// would fail.
TEST(BinaryCadcamReader, VersionGate)
{
    // The pairs 4 and 5, and 6 and 7, lie on either side of the points where another reader layer
    // takes over, as EachLayerReadsItsBand shows.
    for (std::uint32_t version : {3u, 4u, 5u, 6u, 7u, 882u})
    {
        SCOPED_TRACE(version);
        Reader r({}, version);
        EXPECT_EQ(r.reader.GetFileVersion(), version);
        // The supported version stays 882 whatever the file's own version is.
        EXPECT_EQ(r.reader.GetSupportedVersion(), 882u);
    }
    for (std::uint32_t version : {0u, 2u, 883u, 900u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(version);
        // The error comes from the constructor, so the Reader must be created inside the lambda
        // for ExpectError to see it.
        bintest::ExpectError([&] { Reader r({}, version); },
                             cadcam::kQnglBinaryLogFileVersionDoesntMatchLoggerVersion, VersionText(version));
        std::vector<cadcam::qnLostDataNote> notes;
        misc::qnMemoryIOStream stream;
        // The tool reader built on its own must refuse the same versions with the same code and
        // text, without relying on the cadcam reader to check first.
        bintest::ExpectError([&] { cadcam::qnBITools tools(&stream, version, false, &notes, true, true, 1); },
                             cadcam::kQnglBinaryLogFileVersionDoesntMatchLoggerVersion, VersionText(version));
    }
}

// The reader is made of three inherited layers, and the file version decides which one interprets
// a move: versions 3 and 4 go to the first, 5 and 6 to the second, 7 to 882 to the third.
TEST(BinaryCadcamReader, EachLayerReadsItsBand)
{
    Reader r({});
    // The qualified names call the base versions directly, bypassing any override, so each layer
    // reports the end of its own band: 4 and 6, against 882 for the complete reader.
    EXPECT_EQ(r.reader.qnBICadcamTypes::GetSupportedVersion(), 4u);
    EXPECT_EQ(r.reader.qnBICadcamTypes1::GetSupportedVersion(), 6u);

    // Tag 2 is unknown to the first layer, a format-0 3-axis record to the
    // second and the common fields to the third: the record read shows the band.
    const Bytes secondLayer =
        ByteBuilder().Int32(2).Int32(0).Point3d(1, 2, 3).Double(5).Bool(false).Int32(0).Int32(4).Get();
    // Compared with the version 7 record below, this one has no int between the bool and the move
    // code 4, and it ends with one more double. The tag alone therefore does not fix the layout
    // within the third layer.
    const Bytes thirdLayer = ByteBuilder()
                                 .Int32(2)
                                 .Point3d(1, 2, 3)
                                 .Double(5)
                                 .Bool(false)
                                 .Int32(4)
                                 .Point3d(0, 0, 1)
                                 .Double(9)
                                 .Get();
    const Bytes thirdLayerOfVersion7 = ByteBuilder()
                                           .Int32(2)
                                           .Point3d(1, 2, 3)
                                           .Double(5)
                                           .Bool(false)
                                           .Int32(0)
                                           .Int32(4)
                                           .Point3d(0, 0, 1)
                                           .Get();
    struct Case
    {
        std::uint32_t version;
        const Bytes* bytes;
        bool known;
    };
    // The versions are the two ends of each band. Versions 3 and 4 get the second layer's bytes on
    // purpose: the same record that version 5 reads must be refused there because of its tag. The
    // pointers refer to the local byte strings above, which outlive the loop.
    const Case cases[] = {{3, &secondLayer, false},         {4, &secondLayer, false},
                          {5, &secondLayer, true},          {6, &secondLayer, true},
                          {7, &thirdLayerOfVersion7, true}, {882, &thirdLayer, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        for (bool throughOlderLayer : {false, true})
        {
            SCOPED_TRACE(throughOlderLayer);
            // A read uses up the stream, so both passes need a Reader of their own.
            Reader band(*c.bytes, c.version);
            cadcam::qnBICadcamTypes& entry = band.reader;
            cadcam::qnCNCMove* move = nullptr;
            // Entered through an older layer, the record is still the version's.
            const auto read = [&]
            {
                // The qualified call enters at the second layer even for versions 3 and 4, so that
                // layer must pass the record down and still end in the unknown move error.
                // Versions 7 and 882 use the base reference in both passes.
                if (throughOlderLayer && c.version <= 6)
                    band.reader.qnBICadcamTypes1::ReadMove(move);
                else
                    entry.ReadMove(move);
            };
            if (!c.known)
            {
                bintest::ExpectError(read, cadcam::kUnknownMoveType, L"Unknown move type");
                // A refused record must leave the caller's pointer null, so there is nothing to
                // delete after the error.
                EXPECT_EQ(move, nullptr);
                continue;
            }
            read();
            // ReadMove hands over a raw pointer that the caller must delete. It is wrapped before
            // the checks, so a failing one cannot leak the move.
            std::unique_ptr<cadcam::qnCNCMove> owned(move);
            ASSERT_NE(move, nullptr);
            EXPECT_EQ(move->GetPosition(), cadcam::qnTPoint3d<double>(1, 2, 3));
            EXPECT_EQ(move->GetMoveCode(), 4);
            // Position and code could be right while trailing fields were left unread. The empty
            // remainder rules that out.
            EXPECT_EQ(bintest::Remaining(*band.stream), 0u);
        }
    }
}

// The units reach the tool reader as an argument, not from the stream: the record is a single int,
// and that int is used up even though no tool results.
TEST(BinaryCadcamReader, ToolReadSetsDefaultUnits)
{
    // An old record without a tool: the reader takes the units and reads nothing more.
    Reader r(ByteBuilder().Int32(9999).Get(), 697);
    cadcam::qnTool* tool = nullptr;
    r.reader.ReadTool(tool, 2);
    EXPECT_EQ(r.reader.GetToolReader().GetDefaultUnits(), 2);
    // Comparing addresses shows that the tool reader adds to the same list the Reader holds, not
    // to a copy.
    EXPECT_EQ(r.reader.GetToolReader().GetLostDataList(), &r.lostData);
    EXPECT_EQ(tool, nullptr);
    EXPECT_EQ(r.Remaining(), 0u);
}

// Every case pairs one byte string with a check that reads all of it. Several checks start with a
// target that already has elements, because a read must replace old contents, not append to them.
TEST(BinaryCadcamReader, ValueRecords)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::function<void(cadcam::qnBICadcamTypes2&)> check;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"four flags in the order Third, First, Fourth, Second",
         {0x00, 0x01, 0x01, 0x00},
         [](auto& r)
         {
             // The bytes 0, 1, 1, 0 fill Third, First, Fourth and Second in turn. A reader that
             // followed the order of the names would set Second and Third instead, and all four
             // checks would fail.
             cadcam::qnFourFlags flags;
             r.ReadFourFlags(flags);
             EXPECT_TRUE(flags.First);
             EXPECT_FALSE(flags.Second);
             EXPECT_FALSE(flags.Third);
             EXPECT_TRUE(flags.Fourth);
         }},
        {"point list drops near duplicates and keeps NaN",
         ByteBuilder()
             .Size(6)
             .Point3d(0, 0, 0)
             .Point3d(0, 0, 0)
             .Point3d(1e-13, 0, 0)
             .Point3d(1, 0, 0)
             .Point3d(nan, 0, 0)
             .Point3d(nan, 0, 0)
             .Get(),
         [](auto& r)
         {
             // Six points are stored and four remain: the second (0, 0, 0) and the one 1e-13 away
             // fall to the first, while both NaN points stay, since NaN compares equal to nothing.
             // The three initial elements must vanish, or the size would be 7.
             Points3d points(3);
             r.ReadPointList(points);
             ASSERT_EQ(points.size(), 4u);
             EXPECT_EQ(points[1], cadcam::qnTPoint3d<double>(1, 0, 0));
             EXPECT_TRUE(std::isnan(points[2].x));
             EXPECT_TRUE(std::isnan(points[3].x));
         }},
        {"double grid row by row", ByteBuilder().Size(2).Size(3).Doubles({0, 1, 2, 10, 11, 12}).Get(),
         [](auto& r)
         {
             // The counts are rows, then columns. With 2 and 3, a column by column read would make
             // the first row {0, 2, 11} instead of {0, 1, 2}. The five initial rows must be
             // replaced.
             std::vector<std::vector<double>> grid(5);
             r.ReadDoubleGrid(grid);
             EXPECT_EQ(grid, (std::vector<std::vector<double>>{{0, 1, 2}, {10, 11, 12}}));
         }},
        {"point grid", ByteBuilder().Size(1).Size(2).Point3d(1, 2, 3).Point3d(4, 5, 6).Get(),
         [](auto& r)
         {
             std::vector<std::vector<cadcam::qnTPoint3d<double>>> grid;
             r.ReadPointGrid(grid);
             ASSERT_EQ(grid.size(), 1u);
             EXPECT_EQ(grid[0], (Points3d{{1, 2, 3}, {4, 5, 6}}));
         }},
        {"four-double grid", ByteBuilder().Size(2).Size(1).Doubles({1, 2, 3, 4, 5, 6, 7, 8}).Get(),
         [](auto& r)
         {
             // With two rows of one element, the second row starts at the fifth double, hence x is
             // 5 and w is 8.
             std::vector<std::vector<cadcam::qnPoint4d>> grid;
             r.ReadPoint4dGrid(grid);
             ASSERT_EQ(grid.size(), 2u);
             EXPECT_EQ(grid[1][0].x, 5);
             EXPECT_EQ(grid[1][0].w, 8);
         }},
        {"knot vectors u then v", ByteBuilder().Size(1).Size(2).Doubles({1, 2, 3}).Get(),
         [](auto& r)
         {
             // Both counts come before any value, so 1 and 2 give u the first double and v the
             // next two. The seven old elements of v must go.
             std::vector<double> u;
             std::vector<double> v(7);
             r.ReadKnotVectors(u, v);
             EXPECT_EQ(u, (std::vector<double>{1}));
             EXPECT_EQ(v, (std::vector<double>{2, 3}));
         }},
        {"frame in field order",
         ByteBuilder().Point3d(1, 2, 3).Point3d(4, 5, 6).Point3d(7, 8, 9).Point3d(10, 11, 12).Get(),
         [](auto& r)
         {
             cadcam::qnFrame frame;
             r.ReadFrame(frame);
             EXPECT_EQ(frame.GetFirst(), cadcam::qnTPoint3d<double>(1, 2, 3));
             EXPECT_EQ(frame.GetFourth(), cadcam::qnTPoint3d<double>(10, 11, 12));
         }},
        {"points, vectors and the one-int records",
         ByteBuilder()
             .Doubles({1, 2, 3, 4, 5, 6, 7, 8})
             .Point3d(9, 10, 11)
             .Int32s({1, 2, 3, 4, 5, 6, 7, 8})
             .Get(),
         [](auto& r)
         {
             // The calls must follow the stream: 2 + 2 + 4 doubles, then the 3D point, then the
             // ints.
             cadcam::qnTPoint2d<double> p2;
             cadcam::qnTPoint2d<double> v2;
             cadcam::qnPoint4d p4;
             cadcam::qnTPoint3d<double> p3;
             r.ReadPoint2d(p2);
             r.ReadVector2d(v2);
             r.ReadPoint4d(p4);
             r.ReadPoint3d(p3);
             EXPECT_EQ(p2, cadcam::qnTPoint2d<double>(1, 2));
             EXPECT_EQ(v2, cadcam::qnTPoint2d<double>(3, 4));
             EXPECT_EQ(p4.x, 5);
             EXPECT_EQ(p4.w, 8);
             EXPECT_EQ(p3, cadcam::qnTPoint3d<double>(9, 10, 11));
             // The ints run from 1 to 8, so a method that took more or less than four bytes would
             // shift the values after it.
             std::int32_t v[8] = {};
             r.ReadMoveCode(v[0]);
             r.ReadMoveTag(v[1]);
             r.ReadMarkerType(v[2]);
             r.ReadLinkCode(v[3]);
             r.ReadUnits(v[4]);
             r.ReadFitType(v[5]);
             r.ReadSectionType(v[6]);
             r.ReadAxisRecordMode(v[7]);
             for (int i = 0; i < 8; ++i)
                 EXPECT_EQ(v[i], i + 1);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        c.check(r.reader);
        EXPECT_EQ(bintest::Remaining(*r.stream), 0u);
    }
}

// Bad counts must be refused once both are read and before any element is. Each record ends in one
// double, so exactly its 8 bytes must be left.
TEST(BinaryCadcamReader, CountsThatCannotBeRead)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::function<void(cadcam::qnBICadcamTypes2&)> read;
        std::int32_t code;
    };
    const Case cases[] = {
        {"grid with 0 rows", ByteBuilder().Size(0).Size(3).Double(1).Get(),
         [](auto& r)
         {
             std::vector<std::vector<double>> grid;
             r.ReadDoubleGrid(grid);
         },
         cadcam::kCannotCreate0SizedMatrix},
        {"grid with 0 columns", ByteBuilder().Size(2).Size(0).Double(1).Get(),
         [](auto& r)
         {
             std::vector<std::vector<cadcam::qnTPoint3d<double>>> grid;
             r.ReadPointGrid(grid);
         },
         cadcam::kCannotCreate0SizedMatrix},
        {"knot vector of 0", ByteBuilder().Size(2).Size(0).Double(1).Get(),
         [](auto& r)
         {
             std::vector<double> u;
             std::vector<double> v;
             r.ReadKnotVectors(u, v);
         },
         cadcam::kCannotCreate0SizedUvKnotVectors},
        {"grid whose cell count overflows", ByteBuilder().Size(1ull << 33).Size(1ull << 33).Double(1).Get(),
         [](auto& r)
         {
             std::vector<std::vector<cadcam::qnPoint4d>> grid;
             r.ReadPoint4dGrid(grid);
         },
         2018},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        bintest::ExpectCode([&] { c.read(r.reader); }, c.code);
        EXPECT_EQ(bintest::Remaining(*r.stream), 8u) << "refused before any element";
    }
}

// Runs each write on a new stream and compares all its bytes, so a surplus byte fails as well as a
// wrong one.
TEST(BinaryCadcamWriter, ValueRecords)
{
    struct Case
    {
        const char* name;
        bool compact;
        std::function<void(cadcam::qnBOCadcamTypes&)> write;
        Bytes expected;
    };
    cadcam::qnFourFlags flags;
    // Only two flags are set; the expected zero bytes rely on the others being false by default.
    // The table's lambda holds a reference to this object, which is also used again after the
    // loop.
    flags.First = true;
    flags.Fourth = true;
    const Case cases[] = {
        {"four flags", false, [&](auto& w) { w.WriteFourFlags(flags); }, {0x00, 0x01, 0x01, 0x00}},
        {"double 3D point", false, [](auto& w) { w.WritePoint3d(cadcam::qnTPoint3d<double>(1, 2, 3)); },
         ByteBuilder().Point3d(1, 2, 3).Get()},
        {"compact double 3D point in 12 bytes", true,
         [](auto& w) { w.WritePoint3d(cadcam::qnTPoint3d<double>(1, 2, 3)); },
         ByteBuilder::Of<float>().Point3d(1, 2, 3).Get()},
        {"compact float 3D point in 12 bytes", true,
         [](auto& w) { w.WritePoint3d(cadcam::qnTPoint3d<float>(1, 2, 3)); },
         ByteBuilder::Of<float>().Point3d(1, 2, 3).Get()},
        {"2D points", false,
         [](auto& w)
         {
             // Without compact mode each point keeps its own precision: 4 bytes per coordinate for
             // the float point, 8 for the double one.
             w.WritePoint2d(cadcam::qnTPoint2d<float>(1, 2));
             w.WritePoint2d(cadcam::qnTPoint2d<double>(3, 4));
         },
         ByteBuilder().Float(1).Float(2).Doubles({3, 4}).Get()},
        {"unit int", true, [](auto& w) { w.WriteInt(2); }, {0x02, 0x00}},
        {"point list", false,
         [](auto& w) {
             w.GetHelper().WritePointList(Points3d{{1, 2, 3}});
         },
         ByteBuilder().Size(1).Point3d(1, 2, 3).Get()},
        {"contour", false,
         [](auto& w)
         {
             // The two calls differ in what precedes the line: WriteContour puts a contour header
             // there, WriteContourElements only the element count.
             cadcam::qn2dContour<double> contour;
             contour.AddGeometry(
                 misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dLine<double>(
                     cadcam::qnTPoint2d<double>(0, 0), cadcam::qnTPoint2d<double>(1, 0))));
             w.GetHelper().WriteContour(contour);
             w.GetHelper().WriteContourElements(contour);
         },
         ByteBuilder().ContourHeader(1).LineRecord(0, 0, 1, 0).Size(1).LineRecord(0, 0, 1, 0).Get()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        misc::qnMemoryIOStream stream;
        cadcam::qnBOCadcamTypes writer(&stream, c.compact ? 1 : 0);
        c.write(writer);
        EXPECT_EQ(testsupport::StreamBytes(stream), c.expected);
    }

    // Four flags come back in their fields.
    misc::qnMemoryIOStream stream;
    cadcam::qnBOCadcamTypes writer(&stream, 0);
    writer.WriteFourFlags(flags);
    Reader r(testsupport::StreamBytes(stream));
    cadcam::qnFourFlags back;
    r.reader.ReadFourFlags(back);
    EXPECT_TRUE(back.First && !back.Second && !back.Third && back.Fourth);
}

// WriteTool does not put the unit in front of the record. The caller writes it first, and on
// reading fetches it with ReadUnits and passes it to ReadTool. Leaving out either step would shift
// the tool record by one int.
TEST(BinaryCadcamWriter, ToolIsItsUnitAndRecord)
{
    misc::qnMemoryIOStream stream;
    cadcam::qnBOCadcamTypes writer(&stream, 0);
    const cadcam::qnEndMill tool;
    writer.WriteInt(static_cast<std::int32_t>(tool.GetUnits()));
    writer.WriteTool(tool);
    Reader r(testsupport::StreamBytes(stream));
    std::int32_t units = 0;
    r.reader.ReadUnits(units);
    cadcam::qnTool* read = nullptr;
    r.reader.ReadTool(read, units);
    std::unique_ptr<cadcam::qnTool> owned(read);
    // The cast gives null both for a missing tool and for one of another type, so one check covers
    // both.
    ASSERT_NE(dynamic_cast<cadcam::qnEndMill*>(read), nullptr);
    EXPECT_EQ(r.Remaining(), 0u);
}
// Seven points go in and five come back, by the same rule as in ValueRecords. The last point also
// shows that a NaN neighbour does not cause a valid point to be dropped.
TEST(BinaryCadcamRoundTrip, PointListsLoseOnlyNearDuplicates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Points3d written = {{0, 0, 0},   {0, 0, 0},   {1e-13, 0, 0}, {1, 0, 0},
                              {nan, 0, 0}, {nan, 0, 0}, {1, 2, 3}};
    misc::qnMemoryIOStream stream;
    cadcam::qnBOCadcamTypes writer(&stream, 0);
    writer.GetHelper().WritePointList(written);
    // This point marks the end of the list. It reads back correctly only if the reader also
    // consumed the points it dropped; stopping after five would return a list point here.
    writer.WritePoint3d(cadcam::qnTPoint3d<double>(7, 8, 9));
    Reader r(testsupport::StreamBytes(stream));
    Points3d back;
    r.reader.ReadPointList(back);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[0], cadcam::qnTPoint3d<double>(0, 0, 0));
    EXPECT_EQ(back[1], cadcam::qnTPoint3d<double>(1, 0, 0));
    EXPECT_TRUE(std::isnan(back[2].x) && std::isnan(back[3].x));
    EXPECT_EQ(back[4], cadcam::qnTPoint3d<double>(1, 2, 3));
    cadcam::qnTPoint3d<double> after;
    r.reader.ReadPoint3d(after);
    EXPECT_EQ(after, cadcam::qnTPoint3d<double>(7, 8, 9)) << "the list used up all its points";
}

} // namespace
} // namespace qn_bin_cadcam_types_tests

// Tool entries and axis records of the cadcam reader on their version thresholds.
#include "ToolRecordFixtures.h"

#include <cadcam/qncadcamException.h>
#include <misc/qnRangeException.h>
#include <moves/qnAxisRecord.h>
#include <moves/qnExtendedMoveAttributes.h>
#include <moves/qnToolEntry.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>

#include <thread>

namespace qn_bin_tool_entries_tests
{
namespace
{
using namespace tooltest;
using Reader = bintest::CadcamReader;

// An end mill of the version with its type id and units.
ByteBuilder& EndMillOf(ByteBuilder& b, std::uint32_t version)
{
    // From version 698 the end mill is written under id 10, before that under id 8. The int after
    // it is the unit, and it is written for all versions because the ones used here, 150 and up,
    // have that field.
    b.Int32(version >= 698 ? 10 : 8).Int32(1);
    return TypedBase(b, 1, 10, 15, 30, 8, 20);
}

// Unit, three points and one triangle, reals of the builder's precision.
ByteBuilder& MeshContents(ByteBuilder& b, std::int32_t unit, double x)
{
    // The x of the first point is the one coordinate a caller chooses, so a test can tell by it
    // which of several meshes it got back. The builder decides whether reals go out as double or
    // float; the layout is the same.
    b.Int32(unit).Size(3).Point3d(x, 0, 0).Point3d(0, 1, 0).Point3d(0, 0, 1);
    return b.Size(1).Size(0).Size(1).Size(2).Point3d(0, 0, 1);
}

// Builds an entry up to and including its second text, which is where the mesh list starts.
// Version 265 ends here, while callers for 266 and later must append a mesh count themselves.
ByteBuilder EntryHead(std::uint32_t version)
{
    ByteBuilder b;
    EndMillOf(b, version);
    if (version > 150)
        b.WString(u"first");
    return b.Int32(7).Double(2.5).WString(u"second");
}

TEST(BinaryToolEntry, FirstTextAndMeshesByVersion)
{
    // 150 is the last version without the first text and 151 the first with it; 265 is the last
    // one whose entry ends without a mesh count.
    for (std::uint32_t version : {150u, 151u, 265u})
    {
        SCOPED_TRACE(version);
        Reader r(EntryHead(version).Get(), version);
        cadcam::qnToolEntry entry;
        r.reader.ReadToolEntry(entry);
        // Zero remaining bytes shows that the reader took the same fields as the builder wrote. A
        // threshold off by one would leave bytes over or shift the fields that follow.
        EXPECT_EQ(r.Remaining(), 0u);
        ASSERT_TRUE(entry.GetTool());
        EXPECT_NE(dynamic_cast<const cadcam::qnEndMill*>(entry.GetTool().Get()), nullptr);
        EXPECT_EQ(std::wstring(entry.GetFirstText()), version > 150 ? L"first" : L"");
        EXPECT_EQ(std::wstring(entry.GetSecondText()), L"second");
        EXPECT_EQ(entry.GetIntegerValue(), 7);
        EXPECT_EQ(entry.GetRealValue(), 2.5);
        EXPECT_TRUE(entry.GetMeshes().empty());
    }
    // Two old double meshes of one key: the second stays, in the unit given before it.
    ByteBuilder b = EntryHead(266);
    b.Size(2);
    // Each old mesh has its map key, then a unit, then the contents. Both use key 5, so the map
    // ends with one mesh: the later one, with x 2.0 and unit 1, not x 1.0 and unit 2.
    MeshContents(b.Int32(5).Int32(2), 2, 1.0);
    MeshContents(b.Int32(5).Int32(1), 1, 2.0);
    Reader r(b.Get(), 266);
    cadcam::qnToolEntry entry;
    r.reader.ReadToolEntry(entry);
    EXPECT_EQ(r.Remaining(), 0u);
    ASSERT_EQ(entry.GetMeshes().size(), 1u);
    const cadcam::qnToolEntry::MeshPointer& mesh = entry.GetMeshes().at(5);
    EXPECT_EQ(mesh->GetPoints()[0].x, 2.0f);
    EXPECT_EQ(mesh->GetUnits(), 1);
    EXPECT_EQ(mesh->GetNumberOfTriangles(), 1u);
}

TEST(BinaryToolEntry, FloatMeshesById)
{
    ByteBuilder b = EntryHead(800);
    ByteBuilder floats = ByteBuilder::Of<float>();
    // Here a key is followed by a 64-bit mesh id. Key 1 brings id 7 together with its contents,
    // key 2 repeats id 7 without contents, and key 3 has id 0 for no mesh. Contents written again
    // after key 2 would be taken for the next key.
    floats.Size(3).Int32(1).UInt64(7);
    MeshContents(floats, 1, 3.0);
    floats.Int32(2).UInt64(7).Int32(3).UInt64(0);
    b.Append(floats);
    Reader r(b.Get(), 800);
    cadcam::qnToolEntry entry;
    r.reader.ReadToolEntry(entry);
    EXPECT_EQ(r.Remaining(), 0u);
    ASSERT_EQ(entry.GetMeshes().size(), 3u);
    // Both keys must hold the same mesh object, not two equal ones, while id 0 still makes a map
    // element with a null pointer.
    EXPECT_EQ(entry.GetMeshes().at(1).Get(), entry.GetMeshes().at(2).Get());
    EXPECT_EQ(entry.GetMeshes().at(1)->GetPoints()[0].x, 3.0f);
    EXPECT_TRUE(entry.GetMeshes().at(3).IsNull());
}

TEST(BinaryToolEntry, TurningInsertIsHeldAsGenericExtrudedTool)
{
    const cadcam::qnTriangleTurningTool insert;
    Bytes bytes = WriteTool(insert);
    // The tail of an entry after its tool: first text, integer, real, second text and an empty
    // mesh list. It is joined to the written insert because the entry reader expects the tool
    // first.
    const Bytes rest = ByteBuilder().WString(u"a").Int32(1).Double(0).WString(u"b").Size(0).Get();
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    Reader r(bytes);
    cadcam::qnToolEntry entry;
    r.reader.ReadToolEntry(entry);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_NE(dynamic_cast<const cadcam::qnGenericExtrudedTool*>(entry.GetTool().Get()), nullptr);

    // A failed tool leaves the entry as it was.
    Reader broken(ByteBuilder().Int32(44).Get());
    // The entry still holds the tool of the read above, so the check after this shows that the old
    // tool is not given up before a new one has been read.
    EXPECT_THROW(broken.reader.ReadToolEntry(entry), misc::qnException);
    EXPECT_NE(dynamic_cast<const cadcam::qnGenericExtrudedTool*>(entry.GetTool().Get()), nullptr);
}

// What goes into an axis record. The attributes member is a number of attributes, not their
// values, and the fields a version lacks are left out by AxisBytes whatever is set here.
struct AxisSpec
{
    std::vector<double> values;
    std::u16string first = u"A";
    std::u16string second = u"B";
    std::int32_t mode = 3;
    std::int32_t attributes = 0;
};

// The axis record as a file of the version stores it.
ByteBuilder AxisBytes(std::uint32_t version, const AxisSpec& spec)
{
    ByteBuilder b;
    b.Size(spec.values.size());
    for (double v : spec.values)
    {
        // Axis values are doubles through version 132 and floats from 133. With three axes that is
        // 24 bytes against 12, so a wrong width would misplace everything after them.
        if (version < 133)
            b.Double(v);
        else
            b.Float(static_cast<float>(v));
    }
    b.WString(spec.first);
    if (version > 786)
        b.WString(spec.second);
    b.Bool(true).Float(1.5f).Float(2.5f).Float(3.5f);
    if (version >= 204)
        b.Int32(spec.mode);
    // The flag after the attributes exists from 417 on and stands behind the whole list, so its
    // place depends on the attribute count. Versions 366 to 416 have the list without the flag.
    if (version > 365)
    {
        b.Size(static_cast<std::uint64_t>(spec.attributes));
        for (std::int32_t i = 0; i < spec.attributes; ++i)
            b.Int32(6);
        if (version > 416)
            b.Bool(true);
    }
    if (version >= 856)
        b.Bool(true);
    return b;
}

TEST(BinaryAxisRecord, FieldsByVersion)
{
    struct Case
    {
        std::uint32_t version;
        std::int32_t mode;
        bool secondText;
        bool secondFlag;
        bool thirdFlag;
        std::int32_t attributes;
    };
    // The versions come in pairs around each threshold: 132/133, 203/204, 365/366, 416/417,
    // 786/787 and 855/856. Mode 8 is what the reader gives when the file has no mode; from 204 the
    // stored 3 is expected. 417 runs with no attributes and with two, since the flag follows the
    // list.
    const Case cases[] = {
        {132, 8, false, false, false, 0}, {133, 8, false, false, false, 0}, {203, 8, false, false, false, 0},
        {204, 3, false, false, false, 0}, {365, 3, false, false, false, 0}, {366, 3, false, false, false, 0},
        {416, 3, false, false, false, 2}, {417, 3, false, true, false, 0},  {417, 3, false, true, false, 2},
        {786, 3, false, true, false, 1},  {787, 3, true, true, false, 1},   {855, 3, true, true, false, 0},
        {856, 3, true, true, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        AxisSpec spec;
        spec.values = {0.1, -2, 1e10};
        spec.attributes = c.attributes;
        const ByteBuilder bytes = AxisBytes(c.version, spec);
        Reader r(bytes.Get(), c.version);
        // It starts with four axes although the file has three, so the count check also proves
        // that reading replaces the old size.
        cadcam::qnAxisRecord record(4);
        r.reader.ReadAxisRecord(record);
        EXPECT_EQ(r.Remaining(), 0u);
        ASSERT_EQ(record.GetAxisCount(), 3u);
        // 0.1 has no exact binary form, so comparing with 0.1f shows that values stored as doubles
        // are narrowed to float as well.
        EXPECT_EQ(record.GetAxisValue(0), 0.1f);
        EXPECT_EQ(record.GetAxisValue(1), -2.0f);
        EXPECT_EQ(record.GetAxisValue(2), 1e10f);
        ASSERT_NE(record.GetFirstText(), nullptr);
        EXPECT_EQ(std::wstring(*record.GetFirstText()), L"A");
        EXPECT_EQ(record.GetSecondText() != nullptr, c.secondText);
        EXPECT_TRUE(record.GetFirstFlag());
        EXPECT_EQ(record.GetSecondFlag(), c.secondFlag);
        EXPECT_EQ(record.GetThirdFlag(), c.thirdFlag);
        EXPECT_EQ(record.GetFirstValue(), 1.5f);
        EXPECT_EQ(record.GetThirdValue(), 3.5f);
        EXPECT_EQ(record.GetMode(), c.mode);
        EXPECT_EQ(record.GetAttributes().size(),
                  c.version > 365 ? static_cast<std::size_t>(c.attributes) : 0u);
    }
}

TEST(BinaryAxisRecord, EmptyTextIsNone)
{
    AxisSpec spec;
    spec.values = {1, 2};
    spec.first = u"";
    Reader r(AxisBytes(882, spec).Get());
    cadcam::qnAxisRecord record;
    r.reader.ReadAxisRecord(record);
    EXPECT_EQ(record.GetFirstText(), nullptr);
    EXPECT_NE(record.GetSecondText(), nullptr);
    EXPECT_EQ(record.GetAxisCount(), 2u);
}

TEST(BinaryAxisRecord, CountAboveSixteenBitsIsRefusedBeforeAnyValue)
{
    ByteBuilder b;
    // 70000 is above 65535, the largest count a record accepts. The two floats are 8 bytes, and
    // finding all 8 unread afterwards proves that the count was refused before the first value.
    b.Size(70000).Float(1).Float(2);
    Reader r(b.Get());
    cadcam::qnAxisRecord record(4);
    // Values that differ from a fresh record make it visible that the refused read changed neither
    // the axes nor the mode.
    record.SetAxisValue(0, 9);
    record.SetMode(5);
    bintest::ExpectError([&] { r.reader.ReadAxisRecord(record); }, cadcam::kIndexOutOfBounds,
                         L"Index out of bounds");
    EXPECT_EQ(r.Remaining(), 8u);
    EXPECT_EQ(record.GetAxisCount(), 4u);
    EXPECT_EQ(record.GetAxisValue(0), 9.0f);
    EXPECT_EQ(record.GetMode(), 5);

    // The record itself refuses such a count through its float array.
    EXPECT_THROW(cadcam::qnAxisRecord(70000), misc::qnIdxRangeException<std::size_t>);
    EXPECT_EQ(cadcam::qnAxisRecord(65535).GetAxisCount(), 65535u);
}

TEST(BinaryAxisRecord, ListKeepsOneAxisCount)
{
    AxisSpec five;
    five.values = {1, 2, 3, 4, 5};
    AxisSpec six;
    six.values = {1, 2, 3, 4, 5, 6};
    ByteBuilder b;
    // The first record fixes the axis count of the list at 5, so the second one, with 6, is
    // refused. The record already appended stays in the list, so a failed read can leave it partly
    // filled.
    b.Size(2).Append(AxisBytes(882, five)).Append(AxisBytes(882, six));
    Reader r(b.Get());
    cadcam::qnAxisRecordList list;
    bintest::ExpectError([&] { r.reader.ReadAxisRecordList(list); }, cadcam::kInvalidNumberOfAxes,
                         L"Invalid number of axes");
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0].GetAxisCount(), 5u);
    EXPECT_EQ(list[0].GetAxisValue(4), 5.0f);

    ByteBuilder same;
    same.Size(3).Append(AxisBytes(882, five)).Append(AxisBytes(882, five)).Append(AxisBytes(882, five));
    Reader ok(same.Get());
    cadcam::qnAxisRecordList full;
    ok.reader.ReadAxisRecordList(full);
    EXPECT_EQ(full.GetCount(), 3u);
    EXPECT_EQ(ok.Remaining(), 0u);
}

TEST(AxisRecord, AssignmentTakesTheSourceCount)
{
    cadcam::qnAxisRecord five(5);
    cadcam::qnAxisRecord three(3);
    for (int i = 0; i < 3; ++i)
        three.SetAxisValue(i, static_cast<float>(i + 1));
    five = three;
    ASSERT_EQ(five.GetAxisCount(), 3u);
    EXPECT_EQ(five.GetAxisValue(2), 3.0f);
    // Assignment leaves the target without a value heap, in contrast to copy construction, where
    // the copy reports the heap of the current thread.
    EXPECT_TRUE(five.GetValueHeap().IsNull());
    bintest::ExpectCode([&] { five.GetAxisValue(3); }, cadcam::kIndexOutOfBounds);

    // Reading a record of 2 axes into one of 4 leaves 2.
    AxisSpec two;
    two.values = {7, 8};
    Reader r(AxisBytes(882, two).Get());
    cadcam::qnAxisRecord four(4);
    r.reader.ReadAxisRecord(four);
    EXPECT_EQ(four.GetAxisCount(), 2u);
}

TEST(AxisRecord, CopiesShareAttributesAndOwnTheirValues)
{
    cadcam::qnAxisRecord source(3);
    source.SetAxisValue(1, 4);
    // Attributes are held by shared pointer: the copy must point to the same object. Axis values
    // and texts are separate, so later changes to one record do not reach another.
    source.AddAttribute(cadcam::qnAxisRecord::AttributePointer(new cadcam::qnCustomerMoveAttribute()));
    source.SetMode(2);
    const cadcam::qnAxisRecord copy(source);
    EXPECT_EQ(copy.GetFirstText(), nullptr);
    EXPECT_EQ(copy.GetSecondText(), nullptr);
    EXPECT_EQ(copy.GetMode(), 2);
    ASSERT_EQ(copy.GetAttributes().size(), 1u);
    EXPECT_EQ(copy.GetAttributes()[0].Get(), source.GetAttributes()[0].Get());
    EXPECT_EQ(copy.GetValueHeap().Get(), misc::qnThreadHeapRegistry::Instance().GetThreadHeap().Get());
    cadcam::qnAxisRecord changed(copy);
    changed.SetAxisValue(1, 9);
    EXPECT_EQ(source.GetAxisValue(1), 4.0f);
    EXPECT_EQ(copy.GetAxisValue(1), 4.0f);

    source.SetFirstText(L"axis");
    cadcam::qnAxisRecord texts(source);
    source.SetFirstText(L"other");
    EXPECT_EQ(std::wstring(*texts.GetFirstText()), L"axis");

    // A copy on another thread takes its values from that thread's heap.
    misc::qnAutoPointer<misc::qnPrivateHeap> otherHeap;
    std::unique_ptr<cadcam::qnAxisRecord> otherCopy;
    std::thread worker(
        [&]
        {
            otherCopy = std::make_unique<cadcam::qnAxisRecord>(source);
            // The registry answers for the calling thread, so the heap has to be fetched inside
            // the worker. Keeping the pointer lets the main thread compare it after the join.
            otherHeap = misc::qnThreadHeapRegistry::Instance().GetThreadHeap();
        });
    worker.join();
    EXPECT_EQ(otherCopy->GetValueHeap().Get(), otherHeap.Get());
    EXPECT_NE(otherHeap.Get(), copy.GetValueHeap().Get());
    EXPECT_EQ(otherCopy->GetAxisValue(1), 4.0f);
    EXPECT_EQ(otherCopy->GetAttributes()[0].Get(), source.GetAttributes()[0].Get());
    otherCopy.reset(); // the value block goes back to the other thread's heap, which it keeps alive
}

TEST(AxisRecord, ZeroAxesHoldNoStorage)
{
    const cadcam::qnAxisRecord empty(0);
    EXPECT_EQ(empty.GetAxisValues(), nullptr);
    const cadcam::qnAxisRecord copy(empty);
    EXPECT_EQ(copy.GetAxisValues(), nullptr);
    cadcam::qnAxisRecordList list;
    // The first record fixes the axis count even when that count is 0. A record with one axis is
    // then refused, and a second one without axes is accepted.
    list.Append(empty);
    EXPECT_EQ(list[0].GetAxisValues(), nullptr);
    bintest::ExpectCode([&] { list.Append(cadcam::qnAxisRecord(1)); }, cadcam::kInvalidNumberOfAxes);
    list.Append(copy);
    EXPECT_EQ(list.GetCount(), 2u);
}
} // namespace
} // namespace qn_bin_tool_entries_tests

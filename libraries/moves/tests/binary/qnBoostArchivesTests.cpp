/*
 * Tests the boost archives that work on the library's own streams, down to single header bytes. An
 * output archive puts a nine-byte header in front of the data; an input archive either takes
 * version and flags from such a header or is given them by its constructor and then reads none.
 * The tests write objects through one archive, rewind the stream and load them through another, or
 * feed hand-made bytes to the input side to reach old versions and limits. The last ones cover the
 * cadcam writer and reader attached to an archive and the progress wrapper, both of which can
 * outlive it.
 */
#include "BinaryTestSupport.h"

#include <moves/qnBinCadcamTypes.h>
#include <moves/qnBoostArchives.h>
#include <moves/qnSerializationProgress.h>
#include "ArchiveSamples.h"

#include <cadcam/qncadcamCodes.h>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <map>
#include <string>
#include <vector>

namespace archivetest
{
using archivesample::Circle;
using archivesample::Shape;

// Holds two pointers to a polymorphic base next to plain members, so one object exercises pointer
// tracking, derived classes and the small number types. It has no destructor; whoever fills the
// pointers deletes the object.
struct Drawing
{
    Shape* first = nullptr;
    Shape* second = nullptr;
    std::vector<std::int32_t> values;
    char letter = 0;
    unsigned char byte = 0;
    bool flag = false;
    short small = 0;
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        // One template serves saving and loading, so the order here is the order in the stream.
        // Rearranging the members in this line makes existing data unreadable.
        ar& first& second& values& letter& byte& flag& small;
    }
};
} // namespace archivetest

// Saving a Circle through a Shape pointer needs a registered name, which goes into the stream so
// that loading can create the right class. The text is part of the format and is independent of
// the C++ namespace, which differs here. The macro has to stand at global scope.
BOOST_CLASS_EXPORT_GUID(archivesample::Circle, "archivetest::Circle")

namespace qn_boost_archives_tests
{
namespace
{
using bintest::Bytes;
using testsupport::ByteBuilder;
// Stored with the lowest byte first, this gives 51 4E 56 4C, the first four bytes in OutputHeader.
constexpr std::uint32_t kMarker = 0x4C564E51u;

TEST(BoostArchives, OutputHeader)
{
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        EXPECT_EQ(archive.GetStream(), &stream);
    }
    // Four marker bytes are followed by the version, where 0x0372 is 882, and by one byte for
    // 64-bit sizes. There is no byte for wide characters, as the current version implies them.
    EXPECT_EQ(testsupport::StreamBytes(stream),
              (Bytes{0x51, 0x4E, 0x56, 0x4C, 0x72, 0x03, 0x00, 0x00, 0x01}));
}

TEST(BoostArchives, InputHeaders)
{
    struct Case
    {
        const char* name;
        ByteBuilder bytes;
        std::int32_t version;
        bool wideChars;
        bool sizes64;
    };
    // Two rules are crossed here. The flag for wide characters has its own byte up to version 428
    // and is implied from 429 on; the flag for 64-bit sizes is read in every case. A first number
    // other than the marker is taken as the version itself, so bare 400 reads two flag bytes and
    // bare 848 just one.
    const Case cases[] = {
        {"current", ByteBuilder().UInt32(kMarker).UInt32(882).Byte(1), 882, true, true},
        {"marker and version 100 read a wideChars byte",
         ByteBuilder().UInt32(kMarker).UInt32(100).Byte(0).Byte(1), 100, false, true},
        {"version 428 reads a wideChars byte", ByteBuilder().UInt32(kMarker).UInt32(428).Byte(1).Byte(0), 428,
         true, false},
        {"version 429 implies wideChars", ByteBuilder().UInt32(kMarker).UInt32(429).Byte(0), 429, true,
         false},
        {"bare 400", ByteBuilder().UInt32(400).Byte(0).Byte(1), 400, false, true},
        {"bare 222", ByteBuilder().UInt32(222).Byte(1).Byte(0), 222, true, false},
        {"bare 848", ByteBuilder().UInt32(848).Byte(0), 848, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = c.bytes.Stream();
        misc::qnBIBoostArchive archive(stream.get());
        EXPECT_EQ(archive.GetFileVersion(), c.version);
        EXPECT_EQ(archive.GetWideChars(), c.wideChars);
        EXPECT_EQ(archive.GetSizes64(), c.sizes64);
        // Shows that exactly the flags of that version were consumed; one byte too many would
        // shift all data after the header.
        EXPECT_EQ(bintest::Remaining(*stream), 0u);
    }
    // Without the marker the accepted versions run from 222 to 848. Two flag bytes are supplied so
    // that the failure comes from the version and not from missing input.
    for (std::uint32_t version : {221u, 849u, 0u})
    {
        SCOPED_TRACE(version);
        auto stream = ByteBuilder().UInt32(version).Byte(1).Byte(1).Stream();
        bintest::ExpectError([&] { misc::qnBIBoostArchive archive(stream.get()); }, 10008, L"Unknown error.");
    }
    auto empty = ByteBuilder().Stream();
    bintest::ExpectUnexpectedEnd([&] { misc::qnBIBoostArchive archive(empty.get()); });

    // Archives embedded in old logs carry no header.
    auto bare = ByteBuilder().Int32(7).Stream();
    // Version and flags are passed in, so the first four bytes already belong to the data and give
    // the value 7.
    misc::qnBIBoostArchive embedded(bare.get(), 300, false, false);
    EXPECT_EQ(embedded.GetFileVersion(), 300);
    int value = 0;
    embedded >> value;
    EXPECT_EQ(value, 7);
}

TEST(BoostArchives, ClassHierarchyRoundTrip)
{
    archivetest::Drawing drawing;
    auto* circle = new archivesample::Circle();
    circle->id = 17;
    // The last character lies outside the 16-bit range, so it takes two units where wchar_t has 16
    // bits and one where it has 32.
    circle->name = L"r\u00E9d \U0001F600";
    circle->radius = 2.5;
    circle->weight = 0.25f;
    circle->tags = {{1, "one"}, {2, "two"}, {3, "three"}};
    circle->count.value = 0x7FFFFFFFu;
    // The magnitude, 2 to the power 40, does not fit into 32 bits, so a truncated write would be
    // noticed.
    circle->big = -(1ll << 40);
    drawing.first = circle;
    // The same object on purpose: the archive has to store it once and restore both pointers to
    // one address.
    drawing.second = circle;
    drawing.values = {1, -2, 3};
    drawing.letter = 'A';
    // Above 127, so a detour through a signed char would turn it negative.
    drawing.byte = 0xE9;
    drawing.flag = true;
    drawing.small = -300;

    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive out(&stream);
        out << drawing;
    }
    // From here on the data can come from the stream alone.
    delete circle;
    // Writing left the position at the end of the stream, and reading has to start at the header.
    stream.SetPosition(0);

    archivetest::Drawing back;
    {
        misc::qnBIBoostArchive in(&stream);
        in >> back;
    }
    EXPECT_EQ(bintest::Remaining(stream), 0u);
    auto* read = dynamic_cast<archivesample::Circle*>(back.first);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(back.second, back.first) << "one object behind both pointers";
    EXPECT_EQ(read->id, 17);
    EXPECT_EQ(read->name, L"r\u00E9d \U0001F600");
    EXPECT_EQ(read->radius, 2.5);
    EXPECT_EQ(read->weight, 0.25f);
    EXPECT_EQ(read->tags, (std::map<std::int32_t, std::string>{{1, "one"}, {2, "two"}, {3, "three"}}));
    EXPECT_EQ(read->count.value, 0x7FFFFFFFu);
    EXPECT_EQ(read->big, -(1ll << 40));
    EXPECT_EQ(back.values, (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_EQ(back.letter, 'A');
    EXPECT_EQ(back.byte, 0xE9);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.small, -300);
    // One delete is enough because both pointers refer to this object; deleting back.second too
    // would free it twice.
    delete read;
}

TEST(BoostArchives, CollectionsAreCountThenItemVersion)
{
    const std::map<std::int32_t, std::int32_t> map = {{1, 10}, {2, 20}, {3, 30}};
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive out(&stream);
        out << map;
    }
    const Bytes bytes = testsupport::StreamBytes(stream);
    // After the header boost's class information of the map (tracking flag,
    // class version), then the map: count, item version, and the entries, the
    // first preceded by the class information of its pair type.
    const Bytes prefix = ByteBuilder()
                             .Bool(false)
                             .UInt32(0)
                             .UInt64(3)
                             .UInt32(0)
                             .Bool(false)
                             .UInt32(0)
                             .Int32(1)
                             .Int32(10)
                             .Get();
    // The header takes the first 9 bytes. This check is fatal because the iterators below would
    // otherwise run past the end.
    ASSERT_GE(bytes.size(), 9 + prefix.size());
    EXPECT_EQ(Bytes(bytes.begin() + 9, bytes.begin() + 9 + static_cast<std::ptrdiff_t>(prefix.size())),
              prefix);

    stream.SetPosition(0);
    std::map<std::int32_t, std::int32_t> back;
    misc::qnBIBoostArchive in(&stream);
    in >> back;
    EXPECT_EQ(back, map);
}

TEST(BoostArchives, ClassNamesUpTo127Bytes)
{
    for (std::size_t length : {127u, 128u})
    {
        SCOPED_TRACE(length);
        auto stream = ByteBuilder().WString(std::u16string(length, u'x')).Stream();
        misc::qnBIBoostArchive in(stream.get(), 882, true, true);
        // Boost sets this size to 128, which leaves room for 127 characters and the terminating
        // zero. A name of 128 characters must therefore be refused before it is copied.
        char buffer[BOOST_SERIALIZATION_MAX_KEY_SIZE] = {};
        boost::archive::class_name_type name(buffer);
        if (length == 127)
        {
            in.load(name);
            EXPECT_EQ(std::string(buffer), std::string(127, 'x'));
            continue;
        }
        // Caught by hand because the code inside the exception matters, not just its type. The
        // length 127 has already left through continue, so only 128 gets here.
        try
        {
            in.load(name);
            ADD_FAILURE() << "no exception";
        }
        catch (const boost::archive::archive_exception& e)
        {
            EXPECT_EQ(e.code, boost::archive::archive_exception::invalid_class_name);
        }
    }
}

// The value is limited to 0x7FFFFFFF in both directions, although it takes 64 bits in the stream.
TEST(BoostArchives, ULongsBelow2To31)
{
    misc::qnMemoryIOStream stream;
    misc::qnBOBoostArchive out(&stream);
    misc::qnArchiveULong value;
    value.value = 0x80000001u;
    bintest::ExpectError([&] { out << value; }, 2157, L"Conversion from 64-bit data to 32-bit data failed");
    // The size is still that of the header, so the range is checked before the first byte goes
    // out.
    EXPECT_EQ(stream.GetSize(), 9u) << "nothing written";

    // The smallest number that no longer fits, 2 to the power 31. The accepted value further down
    // is one less, so the limit is tested from both sides.
    auto tooBig = ByteBuilder().UInt64(0x80000000u).Stream();
    misc::qnBIBoostArchive in(tooBig.get(), 882, true, true);
    bintest::ExpectError([&] { in >> value; }, 2157, L"Conversion from 64-bit data to 32-bit data failed");
    auto ok = ByteBuilder().UInt64(0x7FFFFFFFu).Stream();
    misc::qnBIBoostArchive fits(ok.get(), 882, true, true);
    fits >> value;
    EXPECT_EQ(value.value, 0x7FFFFFFFu);
}

TEST(BoostArchives, TypeRegistrationIsNotCalled)
{
    misc::qnMemoryIOStream out;
    misc::qnBOBoostArchive output(&out);
    bintest::ExpectError([&] { output.InitTypeRegistration(); }, 0,
                         L"misc::qnBOBoostArchive::InitTypeRegistration: this function must not be called");
    // An empty stream will do, as this constructor reads no header.
    auto in = ByteBuilder().Stream();
    misc::qnBIBoostArchive input(in.get(), 882, true, true);
    bintest::ExpectError([&] { input.InitTypeRegistration(); }, 0,
                         L"misc::qnBIBoostArchive::InitTypeRegistration: this function must not be called");
}

TEST(BoostArchives, CadcamWriterAndReaderSlots)
{
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive out(&stream);
        // Asking whether there is a writer does not create one. The first GetCadcamWriter call
        // does, and later calls return the same object.
        EXPECT_FALSE(out.HasCadcamWriter());
        const auto writer = out.GetCadcamWriter();
        EXPECT_TRUE(out.HasCadcamWriter());
        EXPECT_EQ(out.GetCadcamWriter(), writer);
        writer->WritePoint2d(cadcam::qnTPoint2d<float>(1, 2));
    }
    stream.SetPosition(0);

    // Declared outside the block so that it is still held when the archive has been destroyed.
    boost::shared_ptr<cadcam::qnBICadcamTypes2> reader;
    {
        misc::qnBIBoostArchive in(&stream);
        EXPECT_FALSE(in.HasCadcamReader());
        reader = in.GetCadcamReader();
        EXPECT_EQ(in.GetCadcamReader(), reader);
        EXPECT_EQ(reader->GetFileVersion(), 882u);
        EXPECT_TRUE(in.GetLostData().empty());
        // The tool reader records into the archive's own list, not a copy; the addresses have to
        // match.
        EXPECT_EQ(reader->GetToolReader().GetLostDataList(), &in.GetLostData());
    }
    // The reader and its lost-data list outlive the archive.
    EXPECT_TRUE(reader->GetToolReader().GetLostDataList()->empty());
    float x = 0;
    float y = 0;
    // The stream position is just after the header, because that is all the archive consumed. The
    // point follows as two bare floats, x and then y.
    reader->GetHelper().GetBasicReader().ReadFloat(x);
    reader->GetHelper().GetBasicReader().ReadFloat(y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);

    // The constructor accepts version 900 behind the marker. The error arises when the cadcam
    // reader is requested, and the failed attempt leaves the slot empty.
    auto unknown = ByteBuilder().UInt32(kMarker).UInt32(900).Byte(1).Stream();
    misc::qnBIBoostArchive future(unknown.get());
    bintest::ExpectCode([&] { future.GetCadcamReader(); },
                        cadcam::kQnglBinaryLogFileVersionDoesntMatchLoggerVersion);
    EXPECT_FALSE(future.HasCadcamReader());
}

TEST(BoostArchives, ProgressWrapperReportsWhenReleased)
{
    // Must outlive the wrapper, which calls it once more on release.
    bintest::RecordingProgressHandler handler;
    boost::shared_ptr<misc::qnBIBoostArchive::ProgressWrapper> kept;
    {
        auto stream = ByteBuilder().Stream();
        misc::qnBIBoostArchive in(stream.get(), 882, true, true);
        EXPECT_FALSE(in.GetProgressWrapper());
        in.SetProgressHandler(&handler, 100);
        kept = in.GetProgressWrapper();
        // A section worth 30 in 2 steps gives 15 for one step. Releasing the wrapper reports what
        // is missing from the total of 100, which is 85.
        kept->BeginSection(2, 30);
        kept->Advance(1);
    }
    EXPECT_EQ(handler.steps, (std::vector<std::uint32_t>{15})) << "a holder keeps the wrapper alive";
    kept.reset();
    EXPECT_EQ(handler.steps, (std::vector<std::uint32_t>{15, 85}));

    bintest::RecordingProgressHandler unlimited;
    {
        misc::qnMemoryIOStream stream;
        misc::qnBOBoostArchive out(&stream);
        // No total is given here. The section reports its 5, and there is no remainder to make up,
        // hence the 0.
        out.SetProgressHandler(&unlimited);
        out.GetProgressWrapper()->BeginSection(1, 5);
        out.GetProgressWrapper()->EndSection();
    }
    EXPECT_EQ(unlimited.steps, (std::vector<std::uint32_t>{5, 0}));
}
} // namespace
} // namespace qn_boost_archives_tests

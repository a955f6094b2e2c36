/*
 * Checks at byte level how the Boost-based archives save and load auto pointers, vectors and a few
 * test records over a memory stream. Many tests call Saved to turn a value into archive bytes and
 * LoadInto to read bytes back, and between the two they compare, cut or patch the bytes at known
 * offsets, so they depend on the exact record layout. Records that no save would produce are built
 * by hand and must be refused with a given message, which MessageOf collects. The polymorphic
 * classes made for the tests are saved through auto pointers to their base, and for that they need
 * the export lines after the namespace.
 */
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <misc/qnMemoryIOStream.h>
#include <testsupport/AllocationCounting.h>
#include <testsupport/ByteBuilder.h>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/utility.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <typeinfo>

namespace ArchiveRegistryTest
{
using namespace persistencetest;
using Geometry = cadcam::qn2dGeometry<float>;
using GeometryPointer = misc::qnAutoPointer<Geometry>;
using Line = cadcam::qn2dLine<float>;
using Arc = cadcam::qn2dArc<float>;
using Contour = cadcam::qn2dContour<float>;
using P2 = cadcam::qnTPoint2d<float>;

// Copies everything from the start of the buffer up to its size, whatever the stream's position
// is, so it can also be called while an archive is still open on the stream.
Bytes Contents(misc::qnMemoryIOStream& stream)
{
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

template <typename T> Bytes Saved(const T& value)
{
    // The inner scope ends the archive before the stream is copied, so the returned bytes are
    // those of a finished archive, header included.
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        archive << value;
    }
    return Contents(stream);
}

// Exceptions from the archive pass through to the caller, and the tests of refused input rely on
// that: they wrap this call in MessageOf or in a try block and then look at what became of the
// value.
template <typename T> void LoadInto(const Bytes& bytes, T& value)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing has left the position behind the last byte; without the rewind the archive would
    // look for its header at the end of the stream.
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    archive >> value;
}

// Builds the form in which class keys stand in an archive: two bytes per character, low byte
// first. "Li" becomes 4C 00 69 00. The high byte is fixed at zero, so the text must be ASCII.
Bytes Utf16(const std::string& ascii)
{
    Bytes units;
    for (const char c : ascii)
    {
        units.push_back(static_cast<std::uint8_t>(c));
        units.push_back(0);
    }
    return units;
}

std::size_t Occurrences(const Bytes& haystack, const Bytes& needle)
{
    std::size_t count = 0;
    // The search resumes one byte after the start of the last match, not after its end, so
    // overlapping matches are counted as well.
    for (auto it = haystack.begin(); (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
        ++count;
    return count;
}

// Gives the offset of the first match, or the haystack's size if there is none. A caller that adds
// to the result must therefore check the bytes it finds there before it patches them.
std::size_t Find(const Bytes& haystack, const Bytes& needle)
{
    return static_cast<std::size_t>(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) -
                                    haystack.begin());
}

// The header of every archive the library writes.
const Bytes kHeader = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1};

// The header must be on the stream as soon as the output archive exists, and a refused
// InitTypeRegistration must add nothing to it. The archives only borrow the stream: it takes
// another byte after the first archive is gone and serves the reader after that.
TEST(PersistenceArchive, EngineArchivesReadAndWriteTheHeaderAndRefuseRegistration)
{
    misc::qnMemoryIOStream stream;
    {
        Ardeval::qnArdevalBOBoostArchive out(&stream);
        EXPECT_EQ(kHeader, Contents(stream));
        EXPECT_EQ(L"Ardeval::qnArdevalBOBoostArchive::InitTypeRegistration: this function must not be called",
                  MessageOf([&] { out.InitTypeRegistration(); }));
        EXPECT_EQ(kHeader, Contents(stream));
    }
    const std::uint8_t more = 7;
    stream.Write(&more, 1); // still open after the archive
    stream.SetPosition(0);
    {
        Ardeval::qnArdevalBIBoostArchive in(&stream);
        // The version is stored low byte first in header bytes 4 to 7: 0x72 + 0x03 * 256 = 114 +
        // 768 = 882.
        EXPECT_EQ(882, in.GetFileVersion());
        EXPECT_EQ(L"Ardeval::qnArdevalBIBoostArchive::InitTypeRegistration: this function must not be called",
                  MessageOf([&] { in.InitTypeRegistration(); }));
        EXPECT_EQ(10u, static_cast<unsigned>(in.get_library_version()));
    }
    // The stream holds ten bytes by now, nine of header and the extra 7. Position 9 shows that the
    // reader took its header and did not read ahead into bytes that belong to someone else.
    EXPECT_EQ(9u, stream.GetPosition());
    misc::qnMemoryIOStream plain;
    misc::qnBOBoostArchive base(&plain);
    EXPECT_EQ(L"misc::qnBOBoostArchive::InitTypeRegistration: this function must not be called",
              MessageOf([&] { base.InitTypeRegistration(); }));
}

// T needs an exported key: Boost returns a null pointer for a type without one, and a std::string
// cannot be built from that.
template <typename T> std::string Key()
{
    return boost::serialization::guid<T>();
}

// Keys and class versions are part of the file format. A changed key makes existing files name a
// class the registry does not know, and a lowered version makes it refuse files written with the
// higher one, so both tables are pinned here as literals.
TEST(PersistenceArchive, RegistryHoldsTheKeysAndVersionsOfTheTables)
{
    using namespace Ardeval;
    // A key is not simply the name of its C++ type. qnvHelixToolTrace is stored as
    // "qnvAbstractHelixToolTrace", while "qnvHelixToolTrace" is the key of
    // qnvTwoPointHelixToolTrace, so deriving keys from type names would swap these classes in
    // files.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {Key<qnvToolTrace>(), "qnvToolTrace"},
        {Key<qnvLinearToolTrace>(), "qnvLinearToolTrace"},
        {Key<qnvGeneralLinearToolTrace>(), "qnvGeneralLinearToolTrace"},
        {Key<qnvRevolvedLinearToolTrace>(), "qnvRevolvedLinearToolTrace"},
        {Key<qnvHelixToolTrace>(), "qnvAbstractHelixToolTrace"},
        {Key<qnvTwoPointHelixToolTrace>(), "qnvHelixToolTrace"},
        {Key<qnvSweepHelixToolTrace>(), "qnvSweepHelixToolTrace"},
        {Key<qnvThreadToolTrace>(), "qnvThreadToolTrace"},
        {Key<qnvGrindingThreadToolTrace>(), "qnvGrindingThreadToolTrace"},
        {Key<ArdevalUtil::qnMove>(), "ArdevalUtil::qnMove"},
        {Key<ArdevalUtil::qnLinearMove>(), "ArdevalUtil::qnLinearMove"},
        {Key<ArdevalUtil::qnCircularMove>(), "ArdevalUtil::qnCircularMove"},
        {Key<ArdevalUtil::qnCircularSweepMove>(), "ArdevalUtil::qnCircularSweepMove"},
        {Key<ToolChangeEvent>(), "qnvToolMoveSimulationList::ToolChangeEvent"},
        {Key<DeleteOrKeepChunksEvent>(), "qnvToolMoveSimulationList::DeleteOrKeepChunksEvent"},
        {Key<ResetTurningSpindleModeEvent>(), "qnvToolMoveSimulationList::ResetTurningSpindleModeEvent"},
        {Key<SetTurningSpindleModeEvent>(), "qnvToolMoveSimulationList::SetTurningSpindleModeEvent"},
        {Key<SetTurningRotaryAxisEvent>(), "qnvToolMoveSimulationList::SetTurningRotaryAxisEvent"},
        {Key<SetToolBehaviorEvent>(), "qnvToolMoveSimulationList::SetToolBehaviorEvent"},
        {Key<SetWirePlaneInterpolationEvent>(), "qnvToolMoveSimulationList::SetWirePlaneInterpolationEvent"},
        {Key<Arc>(), "cadcam::qn2dArc<float>"},
        {Key<Line>(), "cadcam::qn2dLine<float>"},
        {Key<Contour>(), "cadcam::qn2dContour<float>"},
        {Key<qnvFieldWorkpiece>(), "qnvFieldWorkpiece"},
        {Key<qnvExtFieldWorkpiece>(), "qnvExtFieldWorkpiece"},
        {Key<qnvInitStockCube>(), "qnvInitStockCube"},
        {Key<qnvInitStockCylinder>(), "qnvInitStockCylinder"},
        {Key<qnvInitStockMesh>(), "qnvInitStockMesh"},
        {Key<qnvInitStockOffsettedMesh>(), "qnvInitStockOffsettedMesh"},
        {Key<qnvInitStockRevolved>(), "qnvInitStockRevolved"},
    };
    ASSERT_EQ(30u, keys.size());
    for (const auto& k : keys)
        EXPECT_EQ(k.second, k.first);

    using boost::serialization::version;
    // Version 1 of the auto pointer types is the version that the handmade records in the tests
    // below carry, and version 0 of autoPtrData is the one found in the block record behind a
    // pointer.
    const std::vector<std::pair<int, int>> versions = {
        {version<qnvListSurface>::value, 7},          {version<qnvSurfaceElementList>::value, 7},
        {version<qnvSurfaceElement>::value, 7},       {version<qnvHeightField2d>::value, 7},
        {version<qnvVertexData>::value, 7},           {version<qnvWorkpiece>::value, 5},
        {version<qnvTool>::value, 4},                 {version<qnvToolElement>::value, 4},
        {version<qnvParameters>::value, 4},           {version<qnvToolMove>::value, 3},
        {version<qnvSimulationPlayer>::value, 2},     {version<StockRefine>::value, 2},
        {version<ArdevalUtil::qnvToolElementBehavior>::value, 2},
        {version<SimulationEvent>::value, 1},         {version<qnvMoveList>::value, 1},
        {version<qnvTwoPointHelixToolTrace>::value, 1}, {version<qnvExtFieldWorkpiece>::value, 1},
        {version<qnvInitStockMesh>::value, 1},        {version<qnvSharedTarget>::value, 1},
        {version<qnvTurningSpindleState>::value, 1},  {version<misc::qnAutoPointer<qnvWorkpiece>>::value, 1},
        {version<GeometryPointer>::value, 1},         {version<misc::qnAutoPointer<cadcam::qnTMesh<float>>>::value, 1},
        {version<misc::autoPtrData>::value, 0},       {version<Line>::value, 0},
        {version<cadcam::qnTMesh<float>>::value, 0},
    };
    for (std::size_t i = 0; i < versions.size(); ++i)
    {
        // The pairs hold bare numbers, so the index is the only clue to which class a failed
        // comparison belongs to.
        SCOPED_TRACE(i);
        EXPECT_EQ(versions[i].second, versions[i].first);
    }
}

// Two auto pointers to one object must come back as two pointers to one new object with a common
// reference count, not as two copies.
TEST(PersistenceArchive, SharedAutoPointersStayShared)
{
    const GeometryPointer line(new Line(P2(1, 2), P2(3, 4)));
    std::vector<GeometryPointer> both = {line, line};
    const Bytes bytes = Saved(both);
    // One object record: the line's points appear once.
    const float start[2] = {1, 2};
    // The two floats are searched for as the eight raw bytes they occupy in memory. A second match
    // would mean that the line had been written again instead of being referred to by its object
    // id.
    EXPECT_EQ(1u, Occurrences(bytes, Bytes(reinterpret_cast<const std::uint8_t*>(start),
                                           reinterpret_cast<const std::uint8_t*>(start) + 8)));
    std::vector<GeometryPointer> loaded;
    LoadInto(bytes, loaded);
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ(loaded[0].Get(), loaded[1].Get());
    EXPECT_NE(line.Get(), loaded[0].Get());
    // Two owners are expected, the two vector elements. A third would mean that the archive had
    // kept a reference after the load, and a count of one would mean that each pointer had its own
    // block.
    EXPECT_EQ(2, loaded[0].GetRefCount());
    EXPECT_TRUE(loaded[0].GetData()->owner);
    EXPECT_EQ(P2(3, 4), loaded[1]->GetEndPoint());
    // The three owners are the variable itself and the two elements of the saved vector.
    EXPECT_EQ(3, line.GetRefCount()); // saving changed nothing of the saved block
}

TEST(PersistenceArchive, EmptyAutoPointerIsTheNullClassId)
{
    const GeometryPointer empty;
    Bytes expected = kHeader;
    expected.insert(expected.end(), {0, 1, 0, 0, 0, 0xFF, 0xFF}); // tracking, version 1, class id -1
    EXPECT_EQ(expected, Saved(empty));
    // The target starts with a line in it, so the test also shows that loading a null record
    // clears a pointer that was in use.
    GeometryPointer loaded(new Line());
    LoadInto(expected, loaded);
    EXPECT_TRUE(loaded.IsNull());
}

// A line through an auto pointer, then the block record: class id, tracking, version, object id.
struct LinePointerFile
{
    Bytes bytes = Saved(GeometryPointer(new Line(P2(5, 6), P2(7, 8))));
    std::size_t BlockAt() const { return bytes.size() - 11; }
};

// Two variants are made from one saved pointer. In the first the version is lowered to 0 and the
// block record cut off, and the load must make up a fresh block with one owner. In the second the
// version stays 1 but the block is null, which contradicts the non-null object and must be
// refused.
TEST(PersistenceArchive, AutoPointerRecordsOfVersionZeroAndWithoutBlock)
{
    LinePointerFile file;
    const std::size_t block = file.BlockAt();
    // These checks guard the offsets used below. Should the layout change, the test stops here
    // instead of patching unrelated bytes and failing with a misleading message.
    ASSERT_EQ(1u, file.bytes[block + 2]);            // the block is tracked
    ASSERT_EQ(0u, UInt32At(file.bytes, block + 3)); // its record is of version 0
    ASSERT_EQ(1u, file.bytes[10]);                  // the auto pointer's version

    Bytes version0(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(block));
    // The nine header bytes have indices 0 to 8, the tracking flag is at 9 and the four version
    // bytes start at 10. The version is 1, so clearing its low byte is enough to make it 0.
    version0[10] = 0;
    GeometryPointer loaded;
    LoadInto(version0, loaded);
    ASSERT_FALSE(loaded.IsNull());
    EXPECT_EQ(1, loaded.GetRefCount());
    EXPECT_TRUE(loaded.GetData()->owner);
    EXPECT_EQ(P2(7, 8), loaded->GetEndPoint());

    Bytes nullBlock(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(block));
    // The two bytes are class id -1, the null pointer, in place of the block record that was cut
    // off.
    nullBlock.insert(nullBlock.end(), {0xFF, 0xFF});
    GeometryPointer refused;
    EXPECT_EQ(L"null data deserialized for non null autopointer", MessageOf([&] { LoadInto(nullBlock, refused); }));
    EXPECT_TRUE(refused.IsNull());
}

// A class key is written the first time the class occurs in an archive, and later objects of the
// class refer to it by id. Two lines in one contour therefore leave a single key, which also makes
// it a unique landmark for finding the version to patch.
TEST(PersistenceArchive, KeysOncePerArchiveVersionsAndUnregisteredClasses)
{
    Contour contour;
    contour.AddGeometry(GeometryPointer(new Line(P2(0, 0), P2(1, 0))));
    contour.AddGeometry(GeometryPointer(new Line(P2(1, 0), P2(1, 1))));
    const Bytes bytes = Saved(GeometryPointer(new Contour(contour)));
    EXPECT_EQ(1u, Occurrences(bytes, Utf16("cadcam::qn2dLine<float>")));

    // The line's version follows its key and tracking flag.
    Bytes newer = bytes;
    // The key has 23 characters of two bytes each, and one byte of tracking flag follows it, so
    // the version starts 2 * 23 + 1 = 47 bytes after the start of the key.
    const std::size_t version = Find(newer, Utf16("cadcam::qn2dLine<float>")) + 2 * 23 + 1;
    ASSERT_EQ(0u, UInt32At(newer, version));
    newer[version] = 1;
    GeometryPointer loaded;
    try
    {
        LoadInto(newer, loaded);
        ADD_FAILURE() << "a newer class version loaded";
    }
    catch (const boost::archive::archive_exception& e)
    {
        EXPECT_EQ(boost::archive::archive_exception::unsupported_class_version, e.code);
    }

    // The pointer's declared type is known to the archive, but saving looks up the type the object
    // really has. This one has no export, so the save must fail instead of writing the object as a
    // plain line.
    struct Unregistered : Line
    {
    };
    try
    {
        Saved(GeometryPointer(new Unregistered()));
        ADD_FAILURE() << "an unregistered class saved";
    }
    catch (const boost::archive::archive_exception& e)
    {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("derived class not registered or exported"));
    }
}

// A line, then a second auto pointer whose record starts with the given class id and key.
Bytes SecondPointer(std::int16_t classId, const std::string& key)
{
    Bytes bytes = LinePointerFile().bytes;
    bytes.push_back(static_cast<std::uint8_t>(classId));
    // The shift is done on the unsigned value, so that negative ids give their two's complement
    // bytes: -2 is written as FE FF and 200 as C8 00.
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(classId) >> 8));
    const std::uint64_t count = key.size();
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    const Bytes units = Utf16(key);
    bytes.insert(bytes.end(), units.begin(), units.end());
    return bytes;
}

// Both pointers are read through one archive, because class ids have a meaning only within the
// archive that handed them out. The second record is judged against the table that the first one
// has filled.
std::wstring LoadTwo(const Bytes& bytes)
{
    return MessageOf(
        [&]
        {
            std::pair<GeometryPointer, GeometryPointer> two;
            misc::qnMemoryIOStream stream;
            stream.Write(bytes.data(), bytes.size());
            stream.SetPosition(0);
            misc::qnBIBoostArchive archive(&stream);
            archive >> two.first;
            archive >> two.second;
        });
}

TEST(PersistenceArchive, ClassIdsOutsideTheClassTableAreRefused)
{
    const std::wstring invalid = L"misc::qnBIBoostArchive::load: invalid class id";
    // Class id -1 stands for a null pointer and is valid, so the negative ids to be refused begin
    // at -2. The next line takes the lowest 16-bit value.
    EXPECT_EQ(invalid, LoadTwo(SecondPointer(-2, "cadcam::qn2dArc<float>")));
    EXPECT_EQ(invalid, LoadTwo(SecondPointer(-32768, "cadcam::qn2dArc<float>")));
    EXPECT_EQ(invalid, LoadTwo(SecondPointer(200, "cadcam::qn2dArc<float>")));
    // Above the table every id is refused; at its end (the first new id) a new key reads on, and
    // a key whose class the table holds is refused.
    std::int16_t firstNew = 49;
    // The size of the class table is found by trying, since it depends on how many classes the
    // first record registers. Starting above the table, each id is refused until the first one
    // that fails in some other way. The test for a negative id ends the loop if there is no such
    // id.
    while (firstNew >= 0 && LoadTwo(SecondPointer(firstNew, "cadcam::qn2dArc<float>")) == invalid)
        --firstNew;
    ASSERT_GT(firstNew, 0);
    EXPECT_EQ(invalid, LoadTwo(SecondPointer(firstNew, "cadcam::qn2dLine<float>")));
    // New ids have to follow on without a gap: one past the next free id is refused even though
    // its key would be acceptable.
    EXPECT_EQ(invalid, LoadTwo(SecondPointer(firstNew + 1, "cadcam::qn2dArc<float>")));
}

// Classes of the test only: a non-abstract polymorphic base and two kinds.
struct Base
{
    virtual ~Base() = default;
    std::vector<bool> flags;
    std::vector<int> counts;
    template <class Archive> void serialize(Archive& archive, unsigned)
    {
        archive & flags;
        archive & counts;
    }
};
struct KindA : Base
{
    float a = 0;
    template <class Archive> void serialize(Archive& archive, unsigned)
    {
        // base_object does more than a cast: it also tells Boost how the two classes are related,
        // and a load through a pointer to the base needs that. Calling the base's serialize
        // directly would leave the relation unknown.
        archive& boost::serialization::base_object<Base>(*this);
        archive & a;
    }
};
struct KindB : Base
{
    std::vector<float> b;
    template <class Archive> void serialize(Archive& archive, unsigned)
    {
        archive& boost::serialization::base_object<Base>(*this);
        archive & b;
    }
};

// The vectors come before the pointers and occur again inside the objects pointed to. The archive
// thus meets the same vector types first as plain members and then within polymorphic objects, and
// its class ids must stay in step with the writer's throughout.
struct Holder
{
    std::vector<bool> flags;
    std::vector<int> counts;
    misc::qnAutoPointer<Base> first;
    misc::qnAutoPointer<Base> second;
    template <class Archive> void serialize(Archive& archive, unsigned)
    {
        archive & flags;
        archive & counts;
        archive & first;
        archive & second;
    }
};

TEST(PersistenceArchive, ClassIdsOfValueClassesAndDeclaredTypesAreCounted)
{
    Holder holder;
    holder.flags = {true, false, true};
    holder.counts = {4, 5};
    auto* a = new KindA();
    a->a = 2.5f;
    a->flags = {false};
    holder.first = misc::qnAutoPointer<Base>(a);
    auto* b = new KindB();
    b->b = {1.5f, -2};
    holder.second = misc::qnAutoPointer<Base>(b);
    Holder loaded;
    LoadInto(Saved(holder), loaded);
    EXPECT_EQ(holder.flags, loaded.flags);
    EXPECT_EQ(holder.counts, loaded.counts);
    // The casts check that each object came back as the kind it was saved as. A class id that is
    // off by one would show up here as a null result or a failed load.
    const auto* la = dynamic_cast<const KindA*>(loaded.first.Get());
    const auto* lb = dynamic_cast<const KindB*>(loaded.second.Get());
    ASSERT_NE(nullptr, la);
    ASSERT_NE(nullptr, lb);
    EXPECT_EQ(2.5f, la->a);
    EXPECT_EQ(std::vector<bool>{false}, la->flags);
    EXPECT_EQ((std::vector<float>{1.5f, -2}), lb->b);
}

// An element count read from a damaged file must not decide how much memory is reserved. The load
// has to fail for lack of bytes, with no single allocation reaching 4096 bytes.
TEST(PersistenceArchive, CollectionCountsBeyondTheStreamAreRefused)
{
    const std::vector<int> counts = {1, 2, 3};
    const Bytes bytes = Saved(counts);
    // The count follows the header directly: the vector has no class information.
    ASSERT_EQ(3u, UInt32At(bytes, 9));
    // The first two counts have low halves of 3 and 0, so a reader that kept only 32 bits would
    // accept them as a plausible vector. The third fits in 32 bits but would need 400,000 bytes
    // for its ints.
    for (const std::uint64_t count : {std::uint64_t(1) << 32 | 3, std::uint64_t(1) << 40, std::uint64_t(100000)})
    {
        SCOPED_TRACE(count);
        Bytes damaged = bytes;
        std::memcpy(damaged.data() + 9, &count, 8);
        std::vector<int> loaded;
        testsupport::LargestAllocation largest;
        EXPECT_EQ(L"Unexpected end of binary log stream!", MessageOf([&] { LoadInto(damaged, loaded); }));
        EXPECT_LT(largest.Size(), 4096u);
    }
}

// A stream that cannot tell how many bytes it still holds.
class UnknownLength : public misc::qnBinInputStream
{
public:
    explicit UnknownLength(const Bytes& bytes)
    {
        m_memory.Write(bytes.data(), bytes.size());
        m_memory.SetPosition(0);
    }
    // The length is handed on by reference, so the caller sees whatever the memory stream makes of
    // it.
    void Read(std::uint8_t* buffer, std::uint64_t& length) override { m_memory.Read(buffer, length); }

private:
    misc::qnMemoryIOStream m_memory;
};

// Over such a stream a vector grows as its elements arrive: a huge count
// fails at the end of the bytes without a huge allocation, a long vector
// that is there loads whole.
TEST(PersistenceArchive, VectorsOverStreamsOfUnknownLengthGrowAsTheyRead)
{
    // Both vectors have more than 65,536 elements and are no multiple of it, so they pass through
    // several steps of growth and end with a partly filled one.
    std::vector<int> ints(200000);
    std::vector<bool> bools(150000);
    for (std::size_t i = 0; i < ints.size(); ++i)
        ints[i] = int(i * 7);
    for (std::size_t i = 0; i < bools.size(); ++i)
        bools[i] = i % 3 == 0;
    {
        UnknownLength stream(Saved(std::make_pair(ints, bools)));
        misc::qnBIBoostArchive archive(&stream);
        std::pair<std::vector<int>, std::vector<bool>> loaded;
        archive >> loaded;
        EXPECT_EQ(ints, loaded.first);
        EXPECT_EQ(bools, loaded.second);
    }
    const Bytes bytes = Saved(std::vector<int>{1, 2, 3});
    ASSERT_EQ(3u, UInt32At(bytes, 9));
    for (const bool asBools : {false, true})
    {
        SCOPED_TRACE(asBools);
        Bytes damaged = asBools ? Saved(std::vector<bool>{true}) : bytes;
        // This count fits in 32 bits, so it cannot be refused for its upper half. Reserving it at
        // once would take about 17 GB as ints and 512 MB as packed bools.
        const std::uint64_t count = 0xFFFFFFFFu;
        std::memcpy(damaged.data() + 9, &count, 8);
        UnknownLength stream(damaged);
        misc::qnBIBoostArchive archive(&stream);
        testsupport::LargestAllocation largest;
        if (asBools)
        {
            std::vector<bool> loaded;
            EXPECT_EQ(L"Unexpected end of binary log stream!", MessageOf([&] { archive >> loaded; }));
        }
        else
        {
            std::vector<int> loaded;
            EXPECT_EQ(L"Unexpected end of binary log stream!", MessageOf([&] { archive >> loaded; }));
        }
        // The limit is 524,288 bytes, room for 131,072 ints: growth in steps is allowed, an
        // allocation made from the count is not.
        EXPECT_LE(largest.Size(), 2 * 65536 * sizeof(int));
    }
}

// A record that writes bytes of its own to the archive's stream between two
// primitives: the archive hands on what it gathered before.
struct RawBetween
{
    std::int32_t before = 0;
    std::uint8_t raw[3] = {0, 0, 0};
    std::int32_t after = 0;
    template <class Archive> void save(Archive& archive, unsigned) const
    {
        archive << before;
        // This write goes past the archive, straight to its stream. It lands in the right place
        // only if the archive has already passed on the bytes of the int before it; otherwise the
        // raw bytes would come first in the file.
        archive.GetStream()->Write(raw, 3);
        archive << after;
    }
    template <class Archive> void load(Archive& archive, unsigned)
    {
        archive >> before;
        std::uint64_t length = 3;
        // The read mirrors the save exactly. If the archive had fetched more than the first int
        // from the stream, these three bytes would already be gone.
        archive.GetStream()->Read(raw, length);
        archive >> after;
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

TEST(PersistenceArchive, RawBytesOfARecordKeepTheirPlaceAndEverySaveReachesTheStream)
{
    misc::qnMemoryIOStream stream;
    misc::qnBOBoostArchive archive(&stream);
    EXPECT_EQ(9u, stream.GetSize()); // the header at once
    RawBetween saved;
    saved.before = 0x01020304;
    saved.raw[0] = 7;
    saved.raw[1] = 8;
    saved.raw[2] = 9;
    saved.after = -2;
    archive << saved;
    const std::uint64_t afterFirst = stream.GetSize();
    // The preamble is one byte of tracking flag and four of class version. With the header the
    // total is 9 + 5 + 4 + 3 + 4 = 25 bytes, and the next line brings it to 29.
    EXPECT_EQ(9u + 5u + 4u + 3u + 4u, afterFirst); // preamble, int, raw, int: all there
    archive.save(std::int32_t(5));
    EXPECT_EQ(afterFirst + 4u, stream.GetSize()); // a primitive of the caller's goes at once too
    stream.SetPosition(0);
    misc::qnBIBoostArchive in(&stream);
    RawBetween loaded;
    in >> loaded;
    EXPECT_EQ(saved.before, loaded.before);
    EXPECT_EQ(8, loaded.raw[1]);
    EXPECT_EQ(-2, loaded.after);
}

// A mesh stock whose mesh pointer refers back to the stock, whose memory
// boost has allocated but not yet constructed: boost would hand it out as a
// mesh.
TEST(PersistenceArchive, ReferencesToObjectsNotYetConstructedAreRefused)
{
    testsupport::ByteBuilder b;
    b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    b.Byte(0).UInt32(1);            // auto pointer: tracking, version 1
    b.Int16(0).UInt64(16);          // a new class id, its key
    for (const char c : std::string("qnvInitStockMesh"))
        b.UInt16(static_cast<std::uint16_t>(c));
    b.Byte(1).UInt32(1).UInt32(0);  // tracking, version 1, new object 0
    b.Byte(0).UInt32(1);            // the mesh's auto pointer: tracking, version 1
    // The class is in the table by now, so no key follows its id. Object 0 is the number given to
    // the stock three lines above, whose members are just being loaded.
    b.Int16(0).UInt32(0);           // class id 0, object 0: the stock itself
    const Bytes bytes(b.Get().begin(), b.Get().end());
    misc::qnAutoPointer<Ardeval::qnvInitStockGeometry> stock;
    EXPECT_EQ(L"misc::qnBIBoostArchive::load: invalid class id", MessageOf([&] { LoadInto(bytes, stock); }));
    EXPECT_TRUE(stock.IsNull());
}

TEST(PersistenceArchive, ArchivesTakeTurnsOnOneStream)
{
    misc::qnMemoryIOStream stream;
    {
        // An archive tracks the objects it wrote by address: they stay alive
        // while it writes, or a new object at a freed address is written as
        // a reference to the old one.
        const GeometryPointer lines[] = {GeometryPointer(new Line(P2(1, 1), P2(2, 2))),
                                         GeometryPointer(new Line(P2(3, 3), P2(4, 4)))};
        const GeometryPointer arcShape(new Arc(P2(0, 0), 3, 10, 20));
        misc::qnBOBoostArchive a(&stream);
        a << lines[0];
        // The second archive writes its own header at this point, in the middle of the first one's
        // output. The first archive then continues behind the arc, where it can refer to the line
        // class by id because it has written the key before.
        misc::qnBOBoostArchive b(&stream);
        b << arcShape;
        a << lines[1];
    }
    stream.SetPosition(0);
    GeometryPointer first, arc, second;
    misc::qnBIBoostArchive a(&stream);
    // The reads must follow the order of the writes, constructions included, since each archive
    // takes its header when it is made. The last line also has to be read by the first archive,
    // which alone knows its class ids.
    a >> first;
    misc::qnBIBoostArchive b(&stream);
    b >> arc;
    a >> second;
    // Reaching exactly the end shows that neither archive read ahead or left bytes behind.
    EXPECT_EQ(stream.GetSize(), stream.GetPosition());
    EXPECT_EQ(P2(2, 2), first->GetEndPoint());
    EXPECT_EQ(3.0f, dynamic_cast<const Arc&>(*arc).GetRadius());
    EXPECT_EQ(P2(4, 4), second->GetEndPoint());
}

TEST(PersistenceArchive, ArchivesOnTwoThreadsAtOnce)
{
    Contour contour;
    contour.AddGeometry(GeometryPointer(new Line(P2(0, 0), P2(1, 0))));
    contour.AddGeometry(GeometryPointer(new Arc(P2(1, 1), 1, 270, 90)));
    const GeometryPointer shape(new Contour(contour));
    const Bytes expected = Saved(shape);
    // The vector has its full size before the threads start and each thread writes to its own
    // element, so the results need no lock. The shape is shared by both threads, which puts the
    // type registry and the saved object under concurrent use.
    std::vector<Bytes> results(2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    results[t] = Saved(shape);
                    GeometryPointer back;
                    LoadInto(results[t], back);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(expected, results[0]);
    EXPECT_EQ(expected, results[1]);
}

// Counted classes of the test only: a piece refuses a negative value once
// it has read it, an assembly holds two pieces.
struct Piece
{
    // Counts the objects that exist at the moment. Each constructor adds one, the destructor takes
    // one off and copying is ruled out, so a difference between two readings is the number of
    // pieces built and not yet released.
    static int& Live()
    {
        static int live = 0;
        return live;
    }
    Piece() { ++Live(); }
    explicit Piece(std::int32_t v) : value(v) { ++Live(); }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    virtual ~Piece() { --Live(); }
    std::int32_t value = 0;
    template <class Archive> void serialize(Archive& archive, unsigned)
    {
        archive & value;
        // One function serves both directions, so the refusal is limited to loading; otherwise the
        // tests could not save the negative values that provoke it. The value is read first, so
        // the object already exists when the exception leaves.
        if (Archive::is_loading::value && value < 0)
            throw misc::qnException(0, misc::qnstring(L"refused piece"));
    }
};
using PiecePointer = misc::qnAutoPointer<Piece>;
struct Assembly : Piece
{
    Assembly() = default;
    Assembly(std::int32_t v, PiecePointer a, PiecePointer b) : Piece(v), first(a), second(b) {}
    PiecePointer first;
    PiecePointer second;
    template <class Archive> void serialize(Archive& archive, unsigned)
    {
        // The base part comes first, so an assembly with a negative value is refused before either
        // of its pieces has been read.
        archive& boost::serialization::base_object<Piece>(*this);
        archive & first;
        archive & second;
    }
};

PiecePointer P(std::int32_t v)
{
    return PiecePointer(new Piece(v));
}
PiecePointer A(std::int32_t v, PiecePointer a, PiecePointer b)
{
    return PiecePointer(new Assembly(v, a, b));
}

// Whatever a refused load has built is gone with it, whether an auto pointer
// had taken it already or not; what an earlier load of the archive gave
// stays.
TEST(PersistenceArchive, RefusedLoadsReleaseWhatTheyBuilt)
{
    struct Case
    {
        const char* what;
        PiecePointer saved;
    };
    const PiecePointer shared = P(4);
    const Case cases[] = {
        {"second piece refused", A(1, P(2), P(-3))},
        {"assembly refused before its pieces", A(-1, P(2), P(3))},
        {"nested assembly refused", A(1, A(2, P(3), P(-4)), P(5))},
        {"shared piece, then a refusal", A(1, A(2, shared, shared), A(3, shared, P(-1)))},
        {"first piece refused", A(1, P(-2), P(3))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PiecePointer good = A(7, P(8), P(9));
        misc::qnMemoryIOStream stream;
        {
            misc::qnBOBoostArchive archive(&stream);
            archive << good;
            archive << c.saved;
        }
        stream.SetPosition(0);
        // The count is taken after all cases and the good assembly have been made, so these cancel
        // out. The piece given to the second pointer below comes later and is the 1 in the sum
        // after the first load; the 3 is the loaded assembly with its two pieces.
        const int before = Piece::Live();
        PiecePointer first;
        PiecePointer second = P(6);
        {
            misc::qnBIBoostArchive archive(&stream);
            archive >> first;
            EXPECT_EQ(before + 1 + 3, Piece::Live());
            EXPECT_EQ(L"refused piece", MessageOf([&] { archive >> second; }));
        }
        // The pointer held a piece before the load, so a refused load leaves it empty and does not
        // restore the old value.
        EXPECT_TRUE(second.IsNull());
        ASSERT_FALSE(first.IsNull());
        EXPECT_EQ(9, dynamic_cast<const Assembly&>(*first).second->value);
        EXPECT_EQ(before + 3, Piece::Live()); // the piece second held is released too
    }
}
} // namespace ArchiveRegistryTest

// The exports stand outside the namespace because the macro specializes Boost's own templates, and
// the qualified name given here becomes the key in the archive. Without them, saving through a
// pointer to a base fails as it does for the unregistered line above.
BOOST_CLASS_EXPORT(ArchiveRegistryTest::Piece)
BOOST_CLASS_EXPORT(ArchiveRegistryTest::Assembly)
BOOST_CLASS_EXPORT(ArchiveRegistryTest::KindA)
BOOST_CLASS_EXPORT(ArchiveRegistryTest::KindB)

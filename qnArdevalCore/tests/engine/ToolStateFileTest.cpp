// The log container's header and tool arguments as bytes on disk, and the
// tool state file kept by an engine's SetTools and SetTool.
#include "EngineToolTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "persistence/PersistenceTestSupport.h"
#include "DiagnosticsTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/qnArdevalToolState.h>
#include <qnArdevalCore/engine/qnToolLoggerVisitor.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>

#include <misc/qnCompressedFileStream.h>
#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>
#include <mesh/qnTMesh.h>
#include <testsupport/ByteBuilder.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace tool_state_file_test
{
using persistencetest::Bytes;
using Ardeval::qnArdevalToolState;
using persistencetest::MessageOf;

// Gives each entry as index, colon and kind, in stored order, so comparing the lists checks order
// and duplicates too. An entry without a tool becomes "none", for example "4:none", and not the
// "NULL" that NameToolKind would give.
std::vector<std::string> Kinds(const qnArdevalToolState::Entries& entries)
{
    std::vector<std::string> kinds;
    for (const auto& entry : entries)
        kinds.push_back(std::to_string(entry.second) + ":" +
                        (entry.first.IsNull() ? "none" : cadcam::NameToolKind(entry.first.Get())));
    return kinds;
}

class ToolStateFile : public enginetest::EngineTest
{
protected:
    persistencetest::Folder folder;
};

TEST_F(ToolStateFile, LogContainerHeadersAndToolArguments)
{
    {
        // The second argument selects compression: the same two tools are written once plain and
        // once packed, so that the contents can be compared byte for byte.
        ArdevalUtil::qnvBinOutputStream plain(folder.WFile("plain.vlb"), false);
        plain.WriteTool(misc::qnAutoPointer<cadcam::qnTool>());
        plain.WriteTool(enginetooltest::EndMill());
        plain.Close();
        ArdevalUtil::qnvBinOutputStream position(folder.WFile("position.vlb"), false);
        position.WriteToolPosition(MATH::Frame<float>(cadcam::qnTPoint3d<float>(1.5f, -2.0f, 0.1f),
                                                      MATH::Quaternion<float>(0.5f, 0.5f, -0.5f, 0.5f)));
        position.Close();
        ArdevalUtil::qnvBinOutputStream packed(folder.WFile("packed.vlb"), true);
        packed.WriteTool(misc::qnAutoPointer<cadcam::qnTool>());
        packed.WriteTool(enginetooltest::EndMill());
        packed.Close();
    }
    const Bytes plain = persistencetest::ReadFile(folder.File("plain.vlb"));
    // The marker, then the version as a little-endian int32: 0x0372 is 3 * 256 + 114 = 882. Two
    // flag bytes complete the ten-byte header; the last two bytes already belong to the two tools.
    const Bytes header = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1, 1, 0, 1};
    // Must stop the test here if the file is too short, since the next line takes 12 bytes from
    // its start.
    ASSERT_GT(plain.size(), header.size());
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 12), header) << "header, no tool as the byte 0, then a tool";
    const Bytes packed = persistencetest::ReadFile(folder.File("packed.vlb"));
    // Five bytes of marker and eight of length make 13, all of which are read below.
    ASSERT_GT(packed.size(), 13u);
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 5), "BZIP2");
    std::uint64_t length = 0;
    // Copied and not cast, because offset 5 is not aligned for a 64-bit integer.
    std::memcpy(&length, packed.data() + 5, 8);
    EXPECT_EQ(length, plain.size()) << "the content length after closing";
    pack::qnCompressedInputFileStream unpacked(folder.WFile("packed.vlb"));
    Bytes content(plain.size());
    std::uint64_t read = content.size();
    unpacked.Read(content.data(), read);
    // The packed form wraps the whole container, its own header included.
    EXPECT_EQ(content, plain);

    // A tool position: three doubles, four floats.
    const Bytes position = persistencetest::ReadFile(folder.File("position.vlb"));
    // Ten bytes of header, then 3 * 8 + 4 * 4 = 40 bytes of position and orientation.
    ASSERT_EQ(position.size(), 10u + 40u);
    double x = 0.0;
    std::memcpy(&x, position.data() + 10, 8);
    EXPECT_EQ(x, double(1.5f));
    ArdevalUtil::qnvBinInputStream frames(folder.WFile("position.vlb"));
    const MATH::Frame<float> frame = frames.ReadToolPosition();
    // Exact equality holds even for 0.1f: widening a float to double loses nothing, so narrowing
    // it again gives the same float.
    EXPECT_EQ(frame.position, cadcam::qnTPoint3d<float>(1.5f, -2.0f, 0.1f));
    EXPECT_TRUE(frame.orientation == MATH::Quaternion<float>(0.5f, 0.5f, -0.5f, 0.5f));

    // Both read back: no tool, then the end mill.
    for (const char* name : {"plain.vlb", "packed.vlb"})
    {
        ArdevalUtil::qnvBinInputStream in(folder.WFile(name));
        EXPECT_EQ(in.GetVersion(), 882);
        EXPECT_TRUE(in.ReadTool().IsNull());
        const misc::qnAutoPointer<cadcam::qnTool> tool = in.ReadTool();
        ASSERT_FALSE(tool.IsNull());
        EXPECT_STREQ(cadcam::NameToolKind(tool.Get()), cadcam::NameToolKind(enginetooltest::EndMill().Get()));
    }

    // Damaged headers.
    const auto refusal = [&](const Bytes& bytes)
    {
        persistencetest::WriteFile(folder.File("bad.vlb"), bytes);
        // Opening alone must fail, since the constructor already checks the header. No read is
        // made.
        return MessageOf([&] { ArdevalUtil::qnvBinInputStream in(folder.WFile("bad.vlb")); });
    };
    EXPECT_EQ(refusal({'Q', 'N', 'V', 'X', 0x72, 0x03, 0, 0, 1, 1}),
              L"Binary marker not found while deserializing ardeval binary file");
    // The nearest versions on either side of the supported range 222 to 882.
    for (const std::int32_t version : {221, 883})
    {
        Bytes bytes = header;
        // Replaces only the version in bytes 4 to 7, so the marker stays valid and the version
        // check is the one that refuses.
        std::memcpy(bytes.data() + 4, &version, 4);
        EXPECT_EQ(refusal(bytes), L"QNVELMOR binary log file version doesn't match logger supported versions.\n"
                                  L"Version read: " + std::to_wstring(version) +
                                      L", version known: 222 to 882. Cannot process this file.");
    }
    // Version 430: the 64-bit-size flag right after the version, wide characters implied.
    persistencetest::WriteFile(folder.File("old.vlb"), {'Q', 'N', 'V', 'L', 0xAE, 0x01, 0, 0, 0, 7, 0, 0, 0});
    // 0xAE, 0x01 is 256 + 174 = 430. One flag byte of 0 follows, then the int32 7.
    ArdevalUtil::qnvBinInputStream old(folder.WFile("old.vlb"));
    EXPECT_TRUE(old.GetWideChars());
    EXPECT_FALSE(old.GetSizes64());
    std::int32_t value = 0;
    old.Basic().ReadInt(value);
    // Also proves that just one flag byte was taken: a second one would have swallowed the 7.
    EXPECT_EQ(value, 7);
}

TEST_F(ToolStateFile, EntriesAreReplacedByIndexAndKeptInOrder)
{
    qnArdevalToolState state(folder.WFile("tools.tl"));
    // A state file that does not exist yet counts as an empty list, not as an error.
    EXPECT_TRUE(state.DeserializeTools().empty());
    EXPECT_TRUE(folder.Names().empty()) << "only the existence check";
    state.SetTool(enginetooltest::EndMill(), 3);
    state.SetTools({{enginetooltest::BullMill(), 1}, {misc::qnAutoPointer<cadcam::qnTool>(), 4}});
    state.SetTool(enginetooltest::BullMill(), 3);
    const std::string bull = cadcam::NameToolKind(enginetooltest::BullMill().Get());
    // Index 3 was set twice but appears once, with the later tool, and stands after 1 and 4. Index
    // 4 keeps its entry although it has no tool.
    EXPECT_EQ(Kinds(state.DeserializeTools()), (std::vector<std::string>{"1:" + bull, "4:none", "3:" + bull}));
    const Bytes file = persistencetest::ReadFile(folder.File("tools.tl"));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "BZIP2");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"tools.tl"}) << "no new file left beside it";

    // A leading code other than 241 is read on.
    {
        ArdevalUtil::qnvBinOutputStream out(folder.WFile("odd.tl"), false);
        // Spells out the state file's layout behind the container header: an int code, a wide
        // string, a 64-bit entry count, then an index and a tool for each entry. Here the code is
        // 5, and the single entry is index 9 without a tool.
        out.Basic().WriteInt(5);
        out.Basic().WriteWString(L"system");
        out.Basic().WriteUInt64(1);
        out.Basic().WriteInt(9);
        out.WriteTool(misc::qnAutoPointer<cadcam::qnTool>());
        out.Close();
    }
    EXPECT_EQ(Kinds(qnArdevalToolState(folder.WFile("odd.tl")).DeserializeTools()),
              std::vector<std::string>{"9:none"});
}

TEST_F(ToolStateFile, TheEngineMergesItsToolsIntoTheAttachedState)
{
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    // Shared between the test and the engine, so the test can read back what the engine stored.
    const auto state = std::make_shared<qnArdevalToolState>(folder.WFile("engine.tl"));
    engine->SetToolState(state);
    engine->SetTool(enginetooltest::EndMill(), 5);
    const std::string end = cadcam::NameToolKind(enginetooltest::EndMill().Get());
    const std::string bull = cadcam::NameToolKind(enginetooltest::BullMill().Get());
    // The tool is in the file as soon as SetTool returns; nothing else has to be called to save
    // it.
    EXPECT_EQ(Kinds(state->DeserializeTools()), std::vector<std::string>{"5:" + end});
    engine->SetTools({{enginetooltest::BullMill(), 1}, {enginetooltest::EndMill(), 4}});
    engine->SetTool(enginetooltest::BullMill(), 5);
    // SetTools merges and does not replace the list: index 5 is still there beside the new 1 and
    // 4, and the last SetTool changes only its tool.
    EXPECT_EQ(Kinds(state->DeserializeTools()), (std::vector<std::string>{"1:" + bull, "4:" + end, "5:" + bull}));
    // The depth is back at zero once all the engine's calls have returned.
    EXPECT_EQ(state->GetCallDepth(), 0);
}
using Mesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

// Builds a new object on each call, so two calls with the same z give equal but separate meshes.
// The test of mesh ids needs both.
Mesh Triangle(float z)
{
    Mesh mesh(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Units(1)));
    mesh->GetPoints() = {cadcam::qnTPoint3d<float>(0, 0, z), cadcam::qnTPoint3d<float>(1, 0, z),
                         cadcam::qnTPoint3d<float>(0, 1, z)};
    // The normal points along +z, which fits the counter-clockwise order of the three points.
    mesh->GetTriangles().emplace_back(0, 1, 2, cadcam::qnTPoint3d<float>(0, 0, 1));
    return mesh;
}

TEST_F(ToolStateFile, LogContainerMeshesByIdAndOlderArguments)
{
    const Mesh first = Triangle(1), same = Triangle(1), other = Triangle(2);
    std::vector<std::size_t> sizes;
    {
        ArdevalUtil::qnvBinOutputStream out(folder.WFile("meshes.vlb"), false);
        const auto mark = [&]
        {
            // Without the flush, bytes still buffered would be missing from the size on disk and
            // the differences below would be wrong.
            out.Flush();
            sizes.push_back(persistencetest::ReadFile(folder.File("meshes.vlb")).size());
        };
        // The size before any mesh, as the base for the first difference.
        mark();
        out.WriteMesh(first);
        mark();
        out.WriteMesh(first);
        mark();
        out.WriteMesh(same);
        mark();
        out.WriteMesh(Mesh());
        mark();
        out.WriteMesh(other);
        mark();
        out.Basic().WriteWString(L"");
        mark();
        out.Close();
    }
    // id, unit, 3 points, 1 triangle (three sizes and a normal).
    const std::size_t body = 8 + 4 + 8 + 3 * 12 + 8 + 3 * 8 + 12;
    // The sum is 100 bytes: id 8, unit 4, point count 8, points 36, triangle count 8, indices 24
    // and normal 12. A repeated mesh costs only the 8 bytes of its id.
    EXPECT_EQ(sizes[1] - sizes[0], body) << "in full the first time";
    EXPECT_EQ(sizes[2] - sizes[1], 8u) << "the same object: its id";
    // Meshes are matched by content and not by address, since this one is a different object.
    EXPECT_EQ(sizes[3] - sizes[2], 8u) << "an equal mesh: the first one's id";
    EXPECT_EQ(sizes[4] - sizes[3], 8u);
    EXPECT_EQ(sizes[5] - sizes[4], body) << "another mesh in full";
    const Bytes file = persistencetest::ReadFile(folder.File("meshes.vlb"));
    EXPECT_EQ(Bytes(file.begin() + std::ptrdiff_t(sizes[3]), file.begin() + std::ptrdiff_t(sizes[4])), Bytes(8, 0))
        << "no mesh is id 0";
    EXPECT_EQ(Bytes(file.begin() + std::ptrdiff_t(sizes[5]), file.end()), Bytes(8, 0)) << "an empty wide string";

    ArdevalUtil::qnvBinInputStream in(folder.WFile("meshes.vlb"));
    // The declarators are initialised from left to right, so the five reads follow the order of
    // writing.
    const Mesh a = in.ReadMesh(), b = in.ReadMesh(), c = in.ReadMesh(), none = in.ReadMesh(), d = in.ReadMesh();
    ASSERT_FALSE(a.IsNull());
    EXPECT_EQ(a.Get(), b.Get()) << "one object on reading";
    // Written from a separate but equal object, it still comes back as the first one, so identity
    // between equal meshes is not kept.
    EXPECT_EQ(a.Get(), c.Get());
    EXPECT_TRUE(none.IsNull());
    ASSERT_FALSE(d.IsNull());
    EXPECT_NE(a.Get(), d.Get());
    EXPECT_EQ(a->GetPoints(), first->GetPoints());
    EXPECT_EQ(d->GetPoints(), other->GetPoints());

    // Version 788: the unit and a double mesh in full, every time a mesh of its own.
    testsupport::ByteBuilder old;
    old.Bytes({'Q', 'N', 'V', 'L'}).Int32(788).Bool(true).Bool(true);
    // Two identical copies, so that two distinct objects on reading show that nothing is shared by
    // content in this version.
    for (int copy = 0; copy < 2; ++copy)
    {
        old.Int32(1).Int32(1).Size(3);
        // Nine doubles for three points. The values 0.1 and 1e-40 are chosen for the narrowing
        // checks below.
        old.Double(0.1).Double(0).Double(0).Double(1).Double(0).Double(0).Double(0).Double(1).Double(1e-40);
        old.Size(1).Size(0).Size(1).Size(2).Double(0).Double(0).Double(1);
    }
    persistencetest::WriteFile(folder.File("old.vlb"), old.Get());
    ArdevalUtil::qnvBinInputStream older(folder.WFile("old.vlb"));
    const Mesh e = older.ReadMesh(), f = older.ReadMesh();
    ASSERT_FALSE(e.IsNull());
    ASSERT_FALSE(f.IsNull());
    EXPECT_NE(e.Get(), f.Get());
    ASSERT_EQ(e->GetPoints().size(), 3u);
    EXPECT_EQ(e->GetPoints()[0].x, 0.1f) << "narrowed to float";
    // 1e-40 lies below the smallest normal float, about 1.2e-38. It must arrive as the same
    // subnormal value a cast gives.
    EXPECT_EQ(e->GetPoints()[2].z, float(1e-40));
    ASSERT_EQ(e->GetTriangles().size(), 1u);
    EXPECT_EQ(e->GetTriangles()[0].normal.z, 1.0f);

    // Version 600: no tool is the int32 0.
    testsupport::ByteBuilder v600;
    // Four zero bytes stand for no tool here, where version 882 writes a single one.
    v600.Bytes({'Q', 'N', 'V', 'L'}).Int32(600).Bool(true).Bool(true).Int32(0);
    persistencetest::WriteFile(folder.File("600.vlb"), v600.Get());
    EXPECT_TRUE(ArdevalUtil::qnvBinInputStream(folder.WFile("600.vlb")).ReadTool().IsNull());

    // A log that cannot be created is refused, in either form.
    for (const bool compressed : {false, true})
        EXPECT_EQ(MessageOf([&]
                            { ArdevalUtil::qnvBinOutputStream(folder.WFile("missing/folder.vlb"), compressed); }),
                  L"File open failed!");
}

// Makes the disk write fail through a file size limit, then checks that neither the stored file
// nor the folder has changed.
TEST_F(ToolStateFile, AFailedSaveKeepsTheStoredTools)
{
    qnArdevalToolState state(folder.WFile("tools.tl"));
    state.SetTool(enginetooltest::EndMill(), 3);
    const Bytes old = persistencetest::ReadFile(folder.File("tools.tl"));
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers only the soft limit. The hard limit stays as it was, so the old value can be restored
    // without privileges.
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is only stored here and checked after the limit and the signal are back to
    // normal, as the limit holds for every file the process writes.
    const std::wstring error = MessageOf([&] { state.SetTool(enginetooltest::BullMill(), 4); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(error.empty());
    // Byte for byte the earlier file, so the failed save did not even touch it in part.
    EXPECT_EQ(persistencetest::ReadFile(folder.File("tools.tl")), old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"tools.tl"}) << "the new file is gone again";
    const std::string end = cadcam::NameToolKind(enginetooltest::EndMill().Get());
    EXPECT_EQ(Kinds(state.DeserializeTools()), std::vector<std::string>{"3:" + end});
}

TEST_F(ToolStateFile, DebugLinesNameTheIndices)
{
    settingstest::ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    settingstest::DebugCapture capture;
    qnArdevalToolState state(folder.WFile("tools.tl"));
    state.SetTools({{enginetooltest::EndMill(), 1}, {misc::qnAutoPointer<cadcam::qnTool>(), 4}});
    // Called only for its debug line; the entries themselves are not used.
    state.DeserializeTools();
    {
        ArdevalUtil::qnvBinOutputStream out(folder.WFile("odd.tl"), false);
        // An unexpected code with an entry count of 0, to get the warning and an empty index list.
        out.Basic().WriteInt(7);
        out.Basic().WriteWString(L"system");
        out.Basic().WriteUInt64(0);
        out.Close();
    }
    qnArdevalToolState(folder.WFile("odd.tl")).DeserializeTools();
    // Each index is followed by a comma and a space, hence "[1, 4, ]", while no entries give "[]".
    // The first SetTools finds no file and logs no line for reading. The wrong code is reported
    // before the list, which is still read.
    EXPECT_EQ(diagtest::DebugLineTexts(capture.Text()),
              (std::vector<std::string>{"SerializeTools [1, 4, ]", "DeserializeTools [1, 4, ]",
                                        "qnArdevalToolState::DeserializeTools expected system string 241 but got 7",
                                        "DeserializeTools []"}));
}

TEST_F(ToolStateFile, AZlibBlockFileIsReadToo)
{
    {
        ArdevalUtil::qnvBinOutputStream out(folder.WFile("plain.tl"), false);
        // The state file's layout written by hand with the expected code 241 and two entries:
        // index 2 with an end mill and index 6 without a tool.
        out.Basic().WriteInt(241);
        out.Basic().WriteWString(L"system");
        out.Basic().WriteUInt64(2);
        out.Basic().WriteInt(2);
        out.WriteTool(enginetooltest::EndMill());
        out.Basic().WriteInt(6);
        out.WriteTool(misc::qnAutoPointer<cadcam::qnTool>());
        out.Close();
    }
    // Read back as raw bytes, container header included, so that the zlib file holds exactly the
    // same content as the plain one.
    const Bytes content = persistencetest::ReadFile(folder.File("plain.tl"));
    {
        Ardeval::qnvCompressedOutputFileStream zlib(folder.WFile("zlib.tl"));
        zlib.Write(content.data(), content.size());
        zlib.Close();
    }
    const Bytes packed = persistencetest::ReadFile(folder.File("zlib.tl"));
    // Guards the four-byte range taken for the marker on the next line.
    ASSERT_GT(packed.size(), 4u);
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "ZLIB");
    const std::string end = cadcam::NameToolKind(enginetooltest::EndMill().Get());
    // Both names end in the same way, so the reader has to tell the forms apart by their content.
    // Together with the BZIP2 file that the state writes itself, three forms are accepted.
    for (const char* name : {"plain.tl", "zlib.tl"})
        EXPECT_EQ(Kinds(qnArdevalToolState(folder.WFile(name)).DeserializeTools()),
                  (std::vector<std::string>{"2:" + end, "6:none"}))
            << name;
}

} // namespace tool_state_file_test

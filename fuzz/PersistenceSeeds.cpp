// The seeds of the persistence readers: files of the library's own block
// writer, and the initial stock kinds and a spindle state written by the
// engine's output archive, plain and as block files, and call logs of a few
// cuts, with the options byte each target reads first.
#include "PersistenceSeeds.h"

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnArdevalToolState.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/engine/qnvSimulationData.h>
#include <qnArdevalCore/stock/qnRawNailAccess.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalUtil/qnMotion.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalUtil/StockRefinedBox.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnSimulationListRecords.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/persistence/qnTurningRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalUtil/qnRenderOptions.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn3dPolyLine.h>
#include <mesh/qnTMesh.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBinBasicTypes.h>
#include <tools/qnTypedRevolvedTools.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Writes of the given sizes, a zero meaning a flush.
std::string BlockFile(const fs::path& work, const std::vector<std::uint64_t>& writes)
{
    // The calls share this one file name, so the bytes are read back before returning and the next
    // call may write over them.
    const fs::path file = work / "seed.zlib";
    // The path is widened char by char, which fits plain ASCII paths only; a multi-byte character
    // in the work folder's name would become several wide ones.
    const std::string native = file.string();
    Ardeval::qnvCompressedOutputFileStream stream(std::wstring(native.begin(), native.end()));
    // The counter runs on over the writes instead of starting anew with each, so where a write
    // ends does not show in the data. As an 8-bit value it returns to 0 after 256 bytes.
    std::uint8_t value = 0;
    for (const std::uint64_t length : writes)
    {
        if (length == 0)
        {
            stream.Flush();
            continue;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
        // Dividing by 7 gives runs of seven equal bytes, which compress well but are not constant.
        // The counters 0 to 6 give 0, 7 to 13 give 1, and the last run, 252 to 255, is just four
        // bytes of 36.
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(value++ / 7);
        stream.Write(bytes.data(), length);
    }
    // The stream object lives until the function returns, so it must be closed by hand here;
    // otherwise the read below could miss bytes it still holds.
    stream.Close();
    std::ifstream in(file, std::ios::binary);
    // The stream buffer iterators take the raw bytes, zeros and whitespace included, and the empty
    // braces stand for the end-of-stream iterator.
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

using Stock = misc::qnAutoPointer<Ardeval::qnvInitStockGeometry>;
using P3 = cadcam::qnTPoint3d<float>;
using P2 = cadcam::qnTPoint2d<float>;

// What the stock target loads: an initial stock geometry, a spindle state
// and a small rotational field with a cut and an emptied nail (the first
// stock has none).
void WriteStock(misc::qnBinOutputStream& stream, const Stock& stock)
{
    // One archive takes all three objects, so a reader has to load them from one archive in the
    // same order: stock, spindle state, field.
    Ardeval::qnArdevalBOBoostArchive archive(&stream);
    archive << stock;
    Ardeval::qnvTurningSpindleState spindle;
    spindle.rotaryAxis = 1;
    spindle.mode = 1;
    archive << spindle;
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    misc::qnAutoPointer<Ardeval::qnvRotationalField> field;
    // A cube leaves the field pointer null, so its seed holds an absent field. The other kinds,
    // and the null stock that ends the list of Stocks(), go into the branch and get a real one.
    if (stock.IsNull() || dynamic_cast<const Ardeval::qnvInitStockCube*>(stock.Get()) == nullptr)
    {
        field = misc::qnAutoPointer<Ardeval::qnvRotationalField>(
            new Ardeval::qnvRotationalField(Scaling(6, 1.0f, 5.0f, 0.0f), 0.0f, Scaling(4, 1.0f, 3.0f, 0.0f), 0.0f));
        field->radialNails->nails[2]->SubtractRange(1.0f, 2.0f);
        field->axialNails->nails[3]->clear();
    }
    archive << field;
}

// Returns one stock for each case the archive seeds cover, with a null pointer last so that an
// absent stock is written too. PersistenceSeeds() turns every entry into a plain and a compressed
// seed, so the seven entries here give fourteen seeds; one more entry adds two.
std::vector<Stock> Stocks()
{
    // The pieces join end to end: the first line stops at (10,0), the arc of radius 2 around
    // (10,2) runs from 270 degrees, which is (10,0), to 90 degrees, which is (10,4), and the last
    // line starts there. The contour stays open between (0,4) and (0,0).
    cadcam::qn2dContour<float> profile;
    using Line = cadcam::qn2dLine<float>;
    profile.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(new Line(P2(0, 0), P2(10, 0))));
    profile.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(new cadcam::qn2dArc<float>(P2(10, 2), 2, 270, 90)));
    profile.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(new Line(P2(10, 4), P2(0, 4))));
    // This mesh stays without points and triangles and is in inches, while the next one has a
    // triangle and is in millimetres, so the seeds hold empty and filled arrays and two different
    // units.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Inches));
    cadcam::qnTMesh<float>::PointVector points = {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)};
    cadcam::qnTMesh<float>::TriangleVector triangles;
    // The normal is given by hand and agrees with the corner order: (1,0,0) cross (0,1,0) is
    // (0,0,1). Change both together.
    triangles.emplace_back(0, 1, 2, P3(0, 0, 1));
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> triangle(
        new cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Millimeters));
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fracted(new cadcam::qnTFractedMesh<float>());
    fracted->AddMesh(triangle, 0.5f, 7);
    return {Stock(new Ardeval::qnvInitStockCube(P3(5, 0, 0), P3(0, 5, 5))),
            Stock(new Ardeval::qnvInitStockCylinder(10, 20, P3(0, 0, 2), P3(1, 2, 3))),
            Stock(new Ardeval::qnvInitStockMesh(mesh)), Stock(new Ardeval::qnvInitStockMesh(triangle)),
            Stock(new Ardeval::qnvInitStockOffsettedMesh(fracted)),
            Stock(new Ardeval::qnvInitStockRevolved(profile, 0.01, 2)),
            Stock()};
}

// A small stock of the data model with one nail emptied, through its auto pointer.
void WriteWholeStock(misc::qnBinOutputStream& stream, std::int32_t model)
{
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> stock = Ardeval::CreateWorkpieceForDataModel(model);
    cadcam::qn3dBoundingBox<float> none;
    // The empty box is passed for both box arguments of the initialization below.
    none.SetEmpty();
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P3(0, 0, 0), P3(4, 3, 2)), 0.01f, none, 1.0f, none);
    // The cast yields null when the model's workpiece is of another class; that stock is then
    // written with no nail emptied.
    if (auto* ext = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(stock.Get()))
        ext->GetSurface(2).GetNailForWrite(1, 1)->clear();
    Ardeval::qnArdevalBOBoostArchive archive(&stream);
    archive << stock;
}

using StreamWriter = std::function<void(misc::qnBinOutputStream&)>;

// What the writer puts into memory, or into a block file of the name.
std::string SeedBytes(const StreamWriter& write, const fs::path& work = fs::path(), const char* blockFile = nullptr)
{
    // Without a file name the records go to memory and the work folder is not used, which is why
    // both parameters have defaults. The callback runs before this function returns in either
    // branch, so callers may pass lambdas that capture their locals by reference.
    if (blockFile == nullptr)
    {
        misc::qnMemoryIOStream stream;
        write(stream);
        return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<std::size_t>(stream.GetSize()));
    }
    const fs::path file = work / blockFile;
    const std::string native = file.string();
    {
        // The inner scope closes and destroys the stream before the file is opened for reading.
        Ardeval::qnvCompressedOutputFileStream stream(std::wstring(native.begin(), native.end()));
        write(stream);
        stream.Close();
    }
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives the same stock records either plain or as a block file; the null name selects the plain
// form, and the work folder matters for the compressed form alone. PersistenceSeeds() files the
// two under different options, 2 for plain and 3 for compressed.
std::string WholeStock(const fs::path& work, std::int32_t model, bool compressed)
{
    return SeedBytes([model](misc::qnBinOutputStream& s) { WriteWholeStock(s, model); }, work,
                     compressed ? "whole-stock.zlib" : nullptr);
}

std::string PlainStock(const Stock& stock)
{
    return SeedBytes([&](misc::qnBinOutputStream& s) { WriteStock(s, stock); });
}

// Writes the same records as PlainStock(), so the two seeds of a stock differ in their container
// and not in their content. The file name is the same for every stock, and SeedBytes() has read
// the file before the next call writes it.
std::string CompressedStock(const fs::path& work, const Stock& stock)
{
    return SeedBytes([&](misc::qnBinOutputStream& s) { WriteStock(s, stock); }, work, "stock.zlib");
}
// A player and a simulation list with every trace kind, a tool, all seven
// events and two behaviour changes, as a simulation-list file holds them.
std::string SimulationList()
{
    using namespace Ardeval;
    constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
    qnvSimulationList list;
    // The tool goes in first and so has index 0, the index that every move appended below names as
    // its toolIdx.
    list.tools.AppendTool(qnvToolPointer(new qnvTool(
        misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(10.0, cadcam::qnHolderDefinition<double>(kMm), 30.0,
                                                                  20.0, cadcam::qnArborDefinition<double>(kMm), kMm)),
        0, TB_REVOLVED)));
    // The quaternion is of unit length, since 0.64 + 0.04 + 0.16 + 0.16 = 1, so it is a pure
    // rotation. New values should keep that sum.
    const MATH::Frame<float> a(P3(1, 2, 3), MATH::Quaternion<float>(0.8f, 0.2f, -0.4f, 0.4f));
    const MATH::Frame<float> b(P3(-4, 5, 0.5f), MATH::Quaternion<float>());
    const qnvGeneralLinearToolTrace general(a, b);
    const qnvGrindingThreadToolTrace grinding(b, a, 2);
    const qnvRevolvedLinearToolTrace revolved(P3(1, 2, 3), P3(0, 0.6f, 0.8f), P3(-1, 0, 9), P3(1, 0, 0));
    const qnvTwoPointHelixToolTrace helix(a, b, P3(0.5f, 0.25f, 0), P3(0, 0, -1));
    const qnvSweepHelixToolTrace sweep(a, -270.5f, P3(1, 1, 0), P3(0, 1, 0), -2.5f, 0.125f);
    const qnvThreadToolTrace thread(a, b, 1.75f, -0.3f, 1, false);
    // The array points at the locals above, which outlive the loop, and its order decides which
    // move gets which kind of trace.
    const qnvToolTrace* traces[] = {&general, &grinding, &revolved, &helix, &sweep, &thread};
    // Twelve moves over six traces write each kind twice. Move 7, for example, takes trace 7 % 6 =
    // 1, the grinding one, with moveId 7 and a text of seven letters; move 0 has an empty text, so
    // the strings cover lengths 0 to 11.
    for (int i = 0; i < 12; ++i)
    {
        qnvAdditionalMoveParameters p;
        p.moveId = float(i);
        p.text = misc::qnstring(std::wstring(static_cast<std::size_t>(i), L'd'));
        p.toolIdx = 0;
        list.moveList.AppendMove(*traces[i % 6], p);
    }
    ArdevalUtil::qnvToolBehavior behavior;
    behavior.Flute.RemovesMaterial = true;
    list.additionalToolData.SetToolBehavior(0, 0, behavior);
    list.additionalToolData.SetToolBehavior(10, 0, ArdevalUtil::qnvToolBehavior());
    // Three of the events share the number 3, so the list also holds several events at one place.
    // The last number used, 11, is the index of the last move.
    list.events.AddEvent(EventPointer(new ToolChangeEvent()), 0);
    list.events.AddEvent(EventPointer(new SetTurningSpindleModeEvent(2)), 3);
    list.events.AddEvent(EventPointer(new SetTurningRotaryAxisEvent(1)), 3);
    list.events.AddEvent(EventPointer(new ResetTurningSpindleModeEvent()), 3);
    list.events.AddEvent(EventPointer(new SetToolBehaviorEvent(behavior)), 5);
    list.events.AddEvent(EventPointer(new SetWirePlaneInterpolationEvent(P3(0, 0, 1), 4.0f, -1.0f)), 7);
    // The event is filled through its own type first and then handed to an EventPointer, so
    // nothing here deletes it.
    auto* chunks = new DeleteOrKeepChunksEvent();
    chunks->points = {P3(1, 2, 3)};
    chunks->distance = 0.75f;
    list.events.AddEvent(EventPointer(chunks), 11);
    qnvSimulationPlayer player(list);
    // Twelve is one past the last move index, 11, so the player is saved in the state of having no
    // move left. Keep it in step with the loop above.
    player.nextMoveToSimulate = 12;
    player.lastToolPositions.push_back(b);
    misc::qnMemoryIOStream stream;
    {
        // The scope ends the archive before the buffer is read, so anything it writes on
        // destruction is in the seed. The player comes before the list, and a reader has to follow
        // that order.
        Ardeval::qnArdevalBOBoostArchive archive(&stream);
        archive << player;
        archive << list;
    }
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<std::size_t>(stream.GetSize()));
}
// A small stock of the model and an end mill, ready to cut.
void PrepareEngine(Ardeval::qnvEngine& engine, std::int32_t model)
{
    constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
    // Model and precision are set before the stock, so that the stock is made under both settings.
    engine.ForceDataModel(model);
    engine.SetPrecision(1.0f);
    // The last two points are a low corner of 3e38 and a high corner of -3e38, an inverted box
    // that contains no point.
    engine.SetStockCube(P3(0, 0, 0), P3(6, 6, 3), P3(3e38f, 3e38f, 3e38f), P3(-3e38f, -3e38f, -3e38f));
    engine.SetTool(misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
                       2.0, cadcam::qnHolderDefinition<double>(kMm), 30.0, 20.0,
                       cadcam::qnArborDefinition<double>(kMm), kMm)),
                   1);
}

// A closed box mesh, outward facing.
misc::qnAutoPointer<cadcam::qnTMesh<float>> Box(const P3& low, const P3& high)
{
    // Corner k takes the high x when bit 0 is set, the high y for bit 1 and the high z for bit 2;
    // corner 5, binary 101, is (high.x, low.y, high.z). The faces look outward only if low is
    // below high on each axis.
    auto* mesh = new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters);
    for (int k = 0; k < 8; ++k)
        mesh->GetPoints().push_back(P3((k & 1) ? high.x : low.x, (k & 2) ? high.y : low.y, (k & 4) ? high.z : low.z));
    // Each row goes round one face counter-clockwise as seen from outside, which is what makes the
    // normals point outward. The first row, 0 2 3 1, is the bottom: its first two edges give a
    // normal along -z. Reordering a row can turn its face inward.
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads)
    {
        // A quad a b c d is split along its a-c diagonal into a b c and a c d, so 0 2 3 1 becomes
        // 0 2 3 and 0 3 1 with the winding kept. That makes twelve triangles. The normals passed
        // here are placeholders until RecalculateNormals() runs after the loop.
        mesh->GetTriangles().emplace_back(q[0], q[1], q[2], P3());
        mesh->GetTriangles().emplace_back(q[0], q[2], q[3], P3());
    }
    mesh->RecalculateNormals();
    return misc::qnAutoPointer<cadcam::qnTMesh<float>>(mesh);
}

// Whole snapshots, stock sections and move lists of engines of both stock
// models after a few cuts, as the engine writes them.
void EngineSeeds(const fs::path& work, std::vector<PersistenceSeed>& seeds)
{
    using namespace Ardeval;
    constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
    const auto text = [](misc::qnMemoryIOStream& s)
    { return std::string(reinterpret_cast<const char*>(s.GetBuffer()), static_cast<std::size_t>(s.GetSize())); };
    for (const std::int32_t model : {1, 3})
    {
        // A fresh engine for each model keeps the cuts of one out of the snapshots of the other.
        qnvEngine engine;
        PrepareEngine(engine, model);
        MATH::Frame<float> a, b;
        a.position = P3(1, 1, 2.5f);
        b.position = P3(5, 4, 2.0f);
        engine.Cut(a, b);
        // This move is buffered and nothing here asks for its simulation before the saves, unlike
        // the Cut() before it.
        engine.BufferedCut(b, a);
        // Each kind of content gets its own stream and its own options value: 0 for the whole
        // snapshot, 1 for the stock, 2 for the move list. The snapshot saved by file name further
        // down is filed under 3.
        misc::qnMemoryIOStream snapshot, stock, moves;
        engine.SaveSimulation(snapshot);
        engine.SerializeCurrentStock(stock);
        engine.SerializeSimulatedMoveList(moves);
        seeds.push_back({"engine_snapshot", 0, text(snapshot)});
        seeds.push_back({"engine_snapshot", 1, text(stock)});
        seeds.push_back({"engine_snapshot", 2, text(moves)});
        const fs::path file = work / "snapshot.bin";
        const std::string native = file.string();
        engine.SaveSimulation(misc::qnstring(native));
        std::ifstream in(file, std::ios::binary);
        seeds.push_back({"engine_snapshot", 3, std::string((std::istreambuf_iterator<char>(in)), {})});
    }
    // Tool state files, compressed and plain, and the same bytes as logs.
    const fs::path tools = work / "tools.tl";
    const std::string native = tools.string();
    // The tool file is read further down while this object is still alive, so the seed relies on
    // SetTools() having written the file by the time it returns. The second entry has a null tool,
    // so that an absent tool is in the file as well.
    qnArdevalToolState state{misc::qnstring(native)};
    state.SetTools({{misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
                         2.0, cadcam::qnHolderDefinition<double>(kMm), 30.0, 20.0,
                         cadcam::qnArborDefinition<double>(kMm), kMm)),
                     1},
                    {misc::qnAutoPointer<cadcam::qnTool>(), 4}});
    const auto read = [](const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    seeds.push_back({"tool_state_file", 0, read(tools)});
    {
        const fs::path plainPath = work / "plain.tl";
        const std::string plainName = plainPath.string();
        // The plain file is put together field by field. The 2 written as a 64-bit number matches
        // the two pairs of an id and a tool that follow it, 3 with an end mill and 4 with a null
        // tool; a further pair needs a higher number.
        ArdevalUtil::qnvBinOutputStream out(misc::qnstring(plainName), false);
        out.Basic().WriteInt(241);
        out.Basic().WriteWString(L"system");
        out.Basic().WriteUInt64(2);
        out.Basic().WriteInt(3);
        out.WriteTool(misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
            2.0, cadcam::qnHolderDefinition<double>(kMm), 30.0, 20.0, cadcam::qnArborDefinition<double>(kMm), kMm)));
        out.Basic().WriteInt(4);
        out.WriteTool(misc::qnAutoPointer<cadcam::qnTool>());
        // The file must be complete before it is read twice below, and the writer would otherwise
        // stay open until the end of the block.
        out.Close();
        seeds.push_back({"tool_state_file", 0, read(plainPath)});
        seeds.push_back({"log_container", 0x9E, read(plainPath)});
        seeds.push_back({"log_container", 0x9E, read(tools)});
    }
    {
        // Four absent tools, then a mesh, a tool position and the mesh again (by id).
        const fs::path meshPath = work / "meshes.vlb";
        ArdevalUtil::qnvBinOutputStream out(misc::qnstring(meshPath.string()), false);
        for (int i = 0; i < 4; ++i)
            out.WriteTool(misc::qnAutoPointer<cadcam::qnTool>());
        misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(new cadcam::qnTMesh<float>(kMm));
        mesh->GetPoints() = {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0)};
        mesh->GetTriangles().emplace_back(0, 1, 2, P3(0, 0, 1));
        out.WriteMesh(mesh);
        out.WriteToolPosition(MATH::Frame<float>(P3(1, 2, 3), MATH::Quaternion<float>(1, 0, 0, 0)));
        // This has to be the same mesh object as in the first call; an equal but separate mesh
        // would not be a repeat.
        out.WriteMesh(mesh);
        out.Close();
        seeds.push_back({"log_container", 0x00, read(meshPath)});
    }
    // Parameter files with every key, as text and behind the section line.
    const std::string keys = "Version=1.10\r\nPrecision=0.5\r\nShowWorkpiece=false\r\nShowTarget=true\r\n"
                             "ShowTool=true\r\nWorkpieceDrawMode=WDM_DEVIATION\r\nMeshColor=255,0,0,255\r\n"
                             "DeviationColorCount=2\r\nDeviationColorNo 0=0,0.5,1,0,0\r\n"
                             "DeviationColorNo 1=1,1.5,0,\"1\",0\r\nChunksColorCount=1\r\n"
                             "WorkPieceRepresentation=QNV_FM_DEXELBLOCK\r\nMoveNumber=4\r\n";
    // The same keys serve three seeds, with the section line in front for options 0 alone. Their
    // values include a quoted number, a two-entry colour table whose count matches its entries,
    // and a colour count with no entry after it.
    seeds.push_back({"parameter_file", 1, keys});
    seeds.push_back({"parameter_file", 0, "[ArdevalParameter]\r\n" + keys});
    seeds.push_back({"parameter_file", 3, keys});
}

// Call logs of a few cuts on a small stock of each model, plain and flushed
// and compressed, as the recorder writes them.
void LogSeeds(const fs::path& work, std::vector<PersistenceSeed>& seeds)
{
    using namespace Ardeval;
    for (const std::int32_t model : {1, 3})
    {
        // Two models with two flush settings give four logs. They share one file name, and each is
        // read into its seed before the next recording starts.
        for (const bool flush : {true, false})
        {
            qnvEngine engine;
            // The engine is set up before the recording starts, so the stock and the tool are not
            // recorded as calls of their own; the sessions further down start from an empty engine
            // to get those records.
            PrepareEngine(engine, model);
            const fs::path file = work / "seed.vlb";
            engine.SetRecordFlush(flush);
            engine.StartRecord(misc::qnstring(file.string()));
            MATH::Frame<float> a, b, c;
            a.position = P3(1, 1, 2.5f);
            b.position = P3(5, 4, 2.0f);
            c.position = P3(5, 1, 2.0f);
            engine.Cut(a, b);
            // The centre (5,2.5,2) lies 1.5 from both b at y 4 and c at y 1, so the arc is a half
            // circle around the z axis. Moving an end point means moving the centre too. The three
            // cuts lead from a to b to c and back to a.
            engine.CircularCut(b, c, P3(5, 2.5f, 2.0f), P3(0, 0, 1));
            engine.BufferedCut(c, a);
            engine.StopRecord();
            std::ifstream in(file, std::ios::binary);
            seeds.push_back({"vlb_player", 0, std::string((std::istreambuf_iterator<char>(in)), {})});
        }
    }
    // A session from the empty engine: stock set-up, tools, move attributes,
    // buffered simulation, and the loading records with their loaded state.
    for (const std::int32_t model : {1, 3})
    {
        qnvEngine engine;
        const fs::path file = work / "session.vlb";
        engine.SetRecordFlush(true);
        // Recording starts on the untouched engine, so every set-up call from here on becomes part
        // of the log.
        engine.StartRecord(misc::qnstring(file.string()));
        engine.ForceDataModel(model);
        engine.SetPrecision(0.5f);
        engine.SetInitialStockTolerance(0.01f);
        engine.SetStockCube(P3(0, 0, 0), P3(8, 8, 3), P3(3e38f, 3e38f, 3e38f), P3(-3e38f, -3e38f, -3e38f));
        constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
        engine.SetTools({{misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
                              2.0, cadcam::qnHolderDefinition<double>(kMm), 30.0, 20.0,
                              cadcam::qnArborDefinition<double>(kMm), kMm)),
                          2}});
        engine.SetCurrentCutTool(0);
        engine.SetCuttingPart(true, false, false, true);
        engine.SetMoveID(3.5f);
        engine.SetMoveDescription(misc::qnstring(L"pocket \u00e9"));
        engine.SetFeed(100.0f);
        engine.SetRapidMode(false);
        MATH::Frame<float> a, b;
        a.position = P3(1, 1, 2.5f);
        b.position = P3(5, 4, 2.0f);
        engine.BufferedCut(a, b);
        std::vector<qnvMoveReport> reports;
        engine.SimulateBufferedCuts(reports);
        misc::qnMemoryIOStream snapshot, stock;
        engine.SaveSimulation(snapshot);
        engine.SerializeCurrentStock(stock);
        // Writing leaves the position behind the last byte, so the stream has to be rewound or the
        // load would find nothing to read. The same holds for the stock stream below.
        snapshot.SetPosition(0);
        engine.LoadSimulation(snapshot);
        stock.SetPosition(0);
        engine.DeserializeCurrentStock(stock);
        engine.GetMesh(misc::qnstring(), 0.01f);
        engine.OnSimulationEnded();
        engine.StopRecord();
        std::ifstream in(file, std::ios::binary);
        seeds.push_back({"vlb_player", 0, std::string((std::istreambuf_iterator<char>(in)), {})});
    }
    // The remaining records of a session: the other stock set-ups, the mesh
    // and its repair, tools with behaviour, targets (the empty list too), the
    // modes, a motion of a tool and a mesh, the nail callback, the meshes
    // into a file and the buffered moves simulated through the internal call.
    {
        qnvEngine engine;
        const fs::path file = work / "session2.vlb";
        engine.SetRecordFlush(true);
        engine.StartRecord(misc::qnstring(file.string()));
        engine.ForceDataModel(3);
        engine.SetPrecision(0.5f);
        // The pair is an inverted box, its low corner above its high one, and is passed to each of
        // the stock set-ups below.
        const P3 none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine.SetStockCylinder(3.0f, 3.0f, P3(4, 4, 0), P3(0, 0, 1), none, noneMax);
        cadcam::qn2dContour<float> profile;
        using P2 = cadcam::qnTPoint2d<float>;
        using Piece = misc::qnAutoPointer<cadcam::qn2dGeometry<float>>;
        // This contour is closed, unlike the one in Stocks(): along the axis to (3,0), a quarter
        // circle of radius 1 around (2,0) up to (2,1), back to (0,1) and down to (0,0).
        profile.AddGeometry(Piece(new cadcam::qn2dLine<float>(P2(0, 0), P2(3, 0))));
        profile.AddGeometry(Piece(new cadcam::qn2dArc<float>(P2(2, 0), P2(3, 0), P2(2, 1), false)));
        profile.AddGeometry(Piece(new cadcam::qn2dLine<float>(P2(2, 1), P2(0, 1))));
        profile.AddGeometry(Piece(new cadcam::qn2dLine<float>(P2(0, 1), P2(0, 0))));
        engine.SetStockRevolved(profile, 2, none, noneMax);
        engine.SetMesh(Box(P3(0, 0, 0), P3(8, 8, 3)), 0.05f, none, noneMax);
        engine.RepairStock();
        // The added box starts at x 8, exactly where the box mesh set above ends, so the two share
        // a face.
        engine.AddNewGeo(qnvInitStockCube(P3(8, 0, 0), P3(10, 8, 3)));
        engine.SetInitialStockTolerance(0.02f);
        constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
        // Each call makes a new tool, so SetTool() and SetTools() below do not receive the same
        // object.
        const auto ball = [&] {
            return misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnSpherMill(
                2.0, cadcam::qnHolderDefinition<double>(kMm), 30.0, 20.0, cadcam::qnArborDefinition<double>(kMm), kMm));
        };
        engine.SetTool(ball(), 4);
        engine.SetTools({{ball(), 1}, {misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
                                           1.0, cadcam::qnHolderDefinition<double>(kMm), 30.0, 20.0,
                                           cadcam::qnArborDefinition<double>(kMm), kMm)),
                                       2}});
        engine.SetCurrentCutTool(0);
        ArdevalUtil::qnvToolBehavior behavior;
        behavior.Flute.RemovesMaterial = true;
        behavior.Holder.IsCollisionChecked = true;
        engine.SetToolbehavior(behavior, true);
        qnvTargetDescription target;
        // The target has the footprint of the box mesh but is 2.5 high instead of 3, which leaves
        // a layer of 0.5 above it.
        target.mesh = Box(P3(0, 0, 0), P3(8, 8, 2.5f));
        engine.SetTargets({target}, false);
        engine.SetTargets({}, false);
        engine.SetMoveID(7.5f);
        engine.SetSpindleSpeed(1000.0f);
        engine.SetOperation(3);
        engine.SetNoCutHistory(true);
        engine.ForceCorrectMaterialRemovalFlag(true);
        engine.SetWirePlaneInterpolation(P3(0, 0, 1), 0.5f, 0.25f);
        engine.SetTurningRotaryAxis(2);
        engine.SetTurningSpindleMode(TURNING_SPINDLE_OFF);
        engine.ActivateThreads();
        engine.SuspendThreads();
        MATH::Frame<float> a, b;
        a.position = P3(1, 1, 2.5f);
        b.position = P3(5, 4, 2.0f);
        ArdevalUtil::qnMotions motions;
        motions.toolMotions.SetMotion(0, ArdevalUtil::qnMotion({a, b}, true));
        // The mesh must be added first, because its motion is filed under the id returned here.
        // Tool and mesh then travel the same stretch in opposite directions, a to b and b to a.
        const std::int32_t mesh = engine.AddCollisionMesh(Box(P3(0, 0, 0), P3(1, 1, 1)), 0.5f, a);
        motions.meshMotions.SetMotion(mesh, ArdevalUtil::qnMotion({b, a}, false));
        qnSimulateMotionResult result;
        engine.SimulateMotion(motions, ArdevalUtil::qnSimulateMotionOptions(), result);
        // The engine gets a bare pointer to this object, and the engine, declared earlier, is
        // destroyed after it. The callback is therefore set back to null further down, before this
        // object goes away.
        Ardeval::qnRawNailAccess::Debugger nails(L"XY");
        engine.GetExperimentalMethods()->SetNailCallback(&nails, nullptr, nullptr, 8);
        engine.BufferedCut(b, a);
        qnvSimulationData data;
        // The cut buffered just above is simulated while the nail callback is still set; that is
        // why the reset comes after this call.
        static_cast<qnvEngineInterface&>(engine).SimulateMoveSimulationList(data);
        engine.GetExperimentalMethods()->SetNailCallback(nullptr, nullptr, nullptr, 0);
        // The files written by this call and the two after it are by-products that are not read
        // back here; the calls are made for their records in the log.
        engine.GetMesh(misc::qnstring((work / "part.stl").string()), 0.05f);
        engine.SaveSimulation(misc::qnstring((work / "seed.bin").string()));
        engine.SerializeCurrentStock(misc::qnstring((work / "seed.wp").string()));
        engine.OnSimulationStopped();
        engine.ResetToInitialStock();
        engine.StopRecord();
        std::ifstream in(file, std::ios::binary);
        seeds.push_back({"vlb_player", 0, std::string((std::istreambuf_iterator<char>(in)), {})});
    }
    // Chunk, collision-setting, refinement and analysis-setting records.
    {
        qnvEngine engine;
        PrepareEngine(engine, 3);
        const fs::path file = work / "analysis.vlb";
        engine.SetRecordFlush(true);
        engine.StartRecord(misc::qnstring(file.string()));
        engine.MarkChunks();
        std::vector<std::int32_t> ids;
        engine.GetChunks(ids);
        engine.FindChunksAtPositions({P3(1, 1, 1)}, 0.5f, ids);
        engine.EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>());
        // The numbers 7 and 8 are fixed and not taken from the ids found above, so the records do
        // not depend on which chunks the stock has.
        engine.DeleteChunk(7);
        engine.DeleteChunks({7, 8});
        engine.DisableIncrementalChunkDetection();
        engine.SetCollisionTolerance(0.5f);
        engine.SetHolderSafetyDistance(1.0f);
        // Both forms of the call are used, with four arguments and with three.
        engine.SetMoveModes(true, false, true, true);
        engine.SetMoveModes(true, false, true);
        engine.SetCheckStock(true);
        engine.SetCollidingChunksEnabled(true);
        engine.SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>());
        engine.StartAutoRefine(1u << 30, {});
        engine.StopAutoRefine();
        engine.SetGougeReportMode(7);
        engine.SetExperimentalSettings(ArdevalUtil::qnvExperimentalSettings());
        engine.SetFloatingPointExceptionsEnabled(false);
        engine.StopRecord();
        std::ifstream in(file, std::ios::binary);
        seeds.push_back({"vlb_player", 0, std::string((std::istreambuf_iterator<char>(in)), {})});
    }
    // View, drawing, selection, collision-mesh and query records: the section
    // planes (the secondary one's record 273), render options, the constrain
    // area, the stock box, zoom to a box, the meshes, the planes and heights.
    for (const std::int32_t model : {1, 3})
    {
        qnvEngine engine;
        PrepareEngine(engine, model);
        const fs::path file = work / "view.vlb";
        engine.SetRecordFlush(true);
        engine.StartRecord(misc::qnstring(file.string()));
        engine.SetSectionPlane(P3(0, 0, 1), 2.0f, true);
        engine.SetSecondarySectionPlane(P3(0, 0, -1), 1.0f, true);
        engine.SetSelectionMode(0);
        RenderOptions::RenderOptions options;
        options.renderFlags = 3;
        engine.SetRenderOptions(options);
        engine.SetConstrainArea(true, 1.0f, 1.0f, 5.0f, 5.0f);
        P3 low, high, vertex;
        engine.GetCurrentStockBoundingBox(low, high);
        // Only the vertex is asked for; the other outputs are null. The point (1,1,3) lies on the
        // top face of the 6 by 6 by 3 stock from PrepareEngine().
        engine.SelectSurfaceInfo3d(P3(1, 1, 3), &vertex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, 0.5f);
        engine.IncreaseZoomToBB(P3(1, 1, 0), P3(5, 5, 3));
        engine.DecreaseZoom();
        // A tetrahedron.
        auto* cube = new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters);
        for (const P3& corner : {P3(0, 0, 0), P3(1, 0, 0), P3(0, 1, 0), P3(0, 0, 1)})
            cube->GetPoints().push_back(corner);
        // The corner order makes all four faces look outward: 0 2 1, for instance, has its normal
        // along -z, away from corner 3.
        for (const auto& t : {std::array<std::uint32_t, 3>{0, 2, 1}, std::array<std::uint32_t, 3>{0, 1, 3},
                              std::array<std::uint32_t, 3>{0, 3, 2}, std::array<std::uint32_t, 3>{1, 2, 3}})
            cube->GetTriangles().emplace_back(t[0], t[1], t[2], P3());
        cube->RecalculateNormals();
        MATH::Frame<float> place;
        // At z 4 the mesh sits clear of the stock, whose top is at 3.
        place.position = P3(2, 2, 4);
        const std::int32_t id =
            engine.AddCollisionMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>>(cube), 0.5f, place);
        engine.MoveCollisionMesh(id, place);
        // The 3-axis stock refuses the mesh check.
        if (model == 3)
            engine.CheckCollisionMeshes();
        engine.GetIntersectionPlanesStock(P3(0, 0, 1), {1.0f, 2.0f});
        if (model == 1)
        {
            // The first corner is repeated at the end to close the square, which lies within the 6
            // by 6 footprint of the stock.
            cadcam::qn3dPolyLine<float> square;
            for (const P3& p : {P3(1, 1, 0), P3(5, 1, 0), P3(5, 5, 0), P3(1, 5, 0), P3(1, 1, 0)})
                square.AddPoint(p);
            float offset = 0.0f;
            P3 position;
            engine.GetRemainingStockHeight(P3(0, 0, 1), offset, {square}, position);
        }
        engine.StopRecord();
        std::ifstream in(file, std::ios::binary);
        seeds.push_back({"vlb_player", 0, std::string((std::istreambuf_iterator<char>(in)), {})});
    }
    // One log per accepted opcode and stock model: a recorded head (header,
    // snapshot) and the opcode with a few plausible field bytes, so every
    // handler is a starting point; the refused numbers at the edges too.
    for (const std::int32_t model : {1, 3})
    {
        qnvEngine engine;
        PrepareEngine(engine, model);
        const fs::path file = work / "head.vlb";
        engine.SetRecordFlush(true);
        engine.StartRecord(misc::qnstring(file.string()));
        // Nothing is called between start and stop, so the file holds what a recording writes by
        // itself, and the opcodes below can be appended to it.
        engine.StopRecord();
        std::ifstream in(file, std::ios::binary);
        const std::string head((std::istreambuf_iterator<char>(in)), {});
        std::string fields;
        const auto put = [&fields](const auto value)
        { fields.append(reinterpret_cast<const char*>(&value), sizeof value); };
        // The values cover both integer and floating-point fields: 4 + 4 + 4 + 4 + 8 + 8 = 32
        // bytes, then 16 zeros, 48 bytes in all. Every opcode gets the same bytes, whatever fields
        // its handler reads.
        put(std::int32_t(1));
        put(std::int32_t(2));
        put(0.5f);
        put(1.0f);
        put(1.0);
        put(2.0);
        fields.append(16, '\0');
        for (std::int32_t code = 0; code <= kHighestSeedOpcode; ++code)
        {
            // Besides the accepted opcodes, 0, 9 and the highest number pass even if the player
            // refuses them, so that refusals are among the seeds.
            if (!qnvBinPlayer::IsAcceptedOpcode(std::uint32_t(code)) && code != 0 && code != 9 &&
                code != kHighestSeedOpcode)
                continue;
            std::string bytes = head;
            bytes.append(reinterpret_cast<const char*>(&code), sizeof code);
            // The size of the head is the offset at which the opcode starts; OpcodesWithoutSeed()
            // reads the opcode back from there, so nothing may be put between the two.
            seeds.push_back({"vlb_player", 0, bytes + fields, std::int32_t(head.size())});
        }
    }
    // Older logs at the version gates: header and one record each.
    for (const std::int32_t version : {511, 611, 783, 866, 867})
    {
        // Each log is 31 bytes long: the 4-byte tag, the 4-byte version, two bytes of 1, the
        // 4-byte record number 120 and 17 bytes of 1 as its fields. The numbers are copied in the
        // byte order of the machine.
        std::string bytes("QNVL", 4);
        bytes.append(reinterpret_cast<const char*>(&version), 4);
        bytes.append("\1\1", 2);
        const std::int32_t behavior = 120;
        bytes.append(reinterpret_cast<const char*>(&behavior), 4);
        bytes.append(std::string(17, '\1'));
        seeds.push_back({"vlb_player", 0, bytes});
    }
}
} // namespace

// Collects the seeds of all persistence targets in a fixed order. The work folder must already
// exist and be writable, since it is not created here. The helpers reuse fixed file names in it,
// so two calls at the same time need different folders.
std::vector<PersistenceSeed> PersistenceSeeds(const fs::path& work)
{
    std::vector<PersistenceSeed> seeds;
    for (const Stock& stock : Stocks())
    {
        seeds.push_back({"stock_archive", 0, PlainStock(stock)});
        seeds.push_back({"stock_archive", 1, CompressedStock(work, stock)});
    }
    for (const std::int32_t model : {1, 3})
    {
        seeds.push_back({"stock_archive", 2, WholeStock(work, model, false)});
        seeds.push_back({"stock_archive", 3, WholeStock(work, model, true)});
    }
    seeds.push_back({"simulation_list_archive", 0, SimulationList()});
    EngineSeeds(work, seeds);
    LogSeeds(work, seeds);
    // The elements of a braced list are evaluated from left to right, so each BlockFile() call has
    // read the shared file before the next one writes it. The named vector is needed for the move
    // below, as a bare braced list has const elements. A write of 9472 bytes is 37 full rounds of
    // the 256-step counter, so the write after it starts the same pattern again; the empty list
    // gives a file closed without any write.
    for (PersistenceSeed& seed : std::vector<PersistenceSeed>{
        {"zlib_block_file", 0, BlockFile(work, {})},
        {"zlib_block_file", 0, BlockFile(work, {37, 0, 74, 0, 37})},
        {"zlib_block_file", 3, BlockFile(work, {148, 148, 0, 148})},
        {"zlib_block_file", 255, BlockFile(work, {9472, 0, 9472})},
         })
        seeds.push_back(std::move(seed));
    return seeds;
}

// Returns, in ascending order, the accepted opcodes that no seed offers as its marked first
// record; an empty result means full coverage. Opcodes that occur further inside a recorded
// session do not count, because only the four bytes at firstRecord are looked at.
std::vector<std::int32_t> OpcodesWithoutSeed(const std::vector<PersistenceSeed>& seeds)
{
    std::set<std::int32_t> held;
    for (const PersistenceSeed& seed : seeds)
    {
        // The negative test has to come before the cast, because a negative offset would turn into
        // a huge unsigned number and adding 4 could wrap it round to a small one. The size test
        // then makes sure that four bytes can be read; with an offset of 100 the payload needs at
        // least 104.
        if (std::string(seed.target) != "vlb_player" || seed.firstRecord < 0 ||
            seed.payload.size() < std::size_t(seed.firstRecord) + 4)
            continue;
        std::int32_t code = 0;
        // The offset need not be aligned for a 32-bit integer, so the opcode is copied out instead
        // of read through a cast pointer.
        std::memcpy(&code, seed.payload.data() + seed.firstRecord, sizeof code);
        held.insert(code);
    }
    std::vector<std::int32_t> missing;
    // Refused numbers are skipped even when they have no seed, so the extra seeds for 0, 9 and the
    // highest number do not affect the result.
    for (std::int32_t code = 0; code <= kHighestSeedOpcode; ++code)
        if (Ardeval::qnvBinPlayer::IsAcceptedOpcode(std::uint32_t(code)) && held.count(code) == 0)
            missing.push_back(code);
    return missing;
}

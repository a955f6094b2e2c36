// Writes the first inputs of every fuzz target into <folder>/<target>/, each
// framed as the target reads it (an options byte, then the payload). The
// payloads come from the library's own writers wherever it has one: STL
// files, compressed streams, the parameter store's values file, tool and 2D
// geometry records, boost archives, move cache blocks, the engine's block files. The library writes no
// move or tool-path records (it only reads them): those come from the test
// support's record builder.
#include "ArchiveSample.h"

#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <moves/qnBin2dGeometry.h>
#include <moves/qnBinTools.h>
#include "PersistenceSeeds.h"

#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnCompressedFileStream.h>
#include <misc/qnFileName.h>
#include <misc/qnRegistryParamStorage.h>
#include <testsupport/ByteBuilder.h>
#include <testsupport/GeometryBuilders.h>
#include <testsupport/MoveRecordBuilder.h>
#include <testsupport/ToolSamples.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Bytes = std::string;

// Both folders are set by main before the first seed is made. The functions below read them
// without a check, so none of them may run earlier.
fs::path g_out;
fs::path g_work;

// Frames one input as the targets take it apart: first the options byte, then the payload
// unchanged. An empty payload is allowed and gives a file of one byte.
void Seed(const char* target, std::uint8_t options, const Bytes& payload)
{
    const fs::path folder = g_out / target;
    fs::create_directories(folder);
    // The first free number is used. With seed-0 and seed-1 present the loop stops at 2, so a
    // second run into the same folder adds files beside the old ones instead of replacing them.
    std::size_t n = 0;
    while (fs::exists(folder / ("seed-" + std::to_string(n))))
        ++n;
    std::ofstream out(folder / ("seed-" + std::to_string(n)), std::ios::binary);
    out.put(static_cast<char>(options));
    out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
    if (!out)
        throw std::runtime_error("cannot write a seed into " + folder.string());
}

// A file that cannot be opened gives an empty string, not an exception, so a caller that needs
// content has to check for it.
Bytes FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A tetrahedron with its faces turned outward.
cadcam::qnTMeshF Tetrahedron()
{
    using P = cadcam::qnTPoint3d<float>;
    cadcam::qnTMeshF::PointVector points = {P(0, 0, 0), P(10, 0, 0), P(0, 10, 0), P(0, 0, 10)};
    cadcam::qnTMeshF::TriangleVector triangles;
    // Corners run counter-clockwise seen from outside. For 0, 2, 1 the cross product of the edges
    // (0, 10, 0) and (10, 0, 0) is (0, 0, -100), which points away from the fourth corner at (0,
    // 0, 10). Swapping two indices would turn that face inward.
    triangles.emplace_back(0, 2, 1, P());
    triangles.emplace_back(0, 1, 3, P());
    triangles.emplace_back(0, 3, 2, P());
    triangles.emplace_back(1, 2, 3, P());
    cadcam::qnTMeshF mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
    // The triangles above were given only a default-constructed normal, so this has to run before
    // the mesh is handed out.
    mesh.RecalculateNormals();
    return mesh;
}

// The writer takes a file name, so the mesh goes through the work folder and is read back. The two
// forms use different names and don't overwrite each other.
Bytes WrittenSTL(bool binary)
{
    const fs::path path = g_work / (binary ? "binary.stl" : "ascii.stl");
    cadcam::WriteMeshToSTLFile(qnFileName(misc::qnstring(path.string())), Tetrahedron(), binary, false,
                               false);
    return FileBytes(path);
}

// Packs the content through a file in the work folder and returns that file's bytes. The same file
// name serves each call, because opening with "wb+" empties it first.
Bytes Compressed(std::int32_t method, bool marker, const Bytes& content)
{
    const fs::path path = g_work / "packed.bin";
    std::FILE* file = std::fopen(path.c_str(), "wb+");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path.string());
    // The marker goes in through the plain file handle before the compressing stream takes over,
    // so its five bytes stand uncompressed ahead of the packed data.
    if (marker)
        std::fwrite("BZIP2", 1, 5, file);
    pack::qnCompressedOutputFileStream stream(file, method);
    stream.Write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    // The file is read back through a second handle, which sees only what has left the buffers, so
    // the stream must be closed first.
    stream.Close();
    return FileBytes(path);
}

// Specification streams in the compact and the full form, as the machine
// reads them: little-endian numbers, counted and zero-terminated names.
using testsupport::ByteBuilder;

// Appends the text and a closing zero byte. A zero inside the text would end the name early for a
// reader. Returns the builder so that calls can be chained.
ByteBuilder& Zero(ByteBuilder& bytes, const std::string& text)
{
    for (char c : text)
        bytes.Byte(static_cast<std::uint8_t>(c));
    return bytes.Byte(0);
}

// Copies by range and not as a C string, so the zero bytes that fill these records are kept.
Bytes Text(const ByteBuilder& bytes)
{
    return Bytes(bytes.Get().begin(), bytes.Get().end());
}

// Letters stay in state 0 ({Letter}); a line feed goes to 1 ({Line}{Letter}); the rest to the error state 2.
Bytes CompactLineGrammar()
{
    ByteBuilder s;
    s.UInt32(3).UInt16(0).UInt16(2).UInt16(2);
    // One character class with 27 members: the 26 letters and the carriage return. The count must
    // match the bytes that follow it.
    s.UInt32(1).UInt32(27);
    for (int c = 'a'; c <= 'z'; ++c)
        s.Byte(static_cast<std::uint8_t>(c));
    s.Byte('\r');
    s.UInt32(5);
    // Each row is state, symbol, next state. 256 lies just past the byte values and stands for the
    // class above, so {1, 256, 0} takes a letter from state 1 back to state 0. A row added here
    // also changes the count 5 written before it.
    const std::uint16_t transitions[5][3] = {
        {0, 256, 0}, {1, 256, 0}, {0, '\n', 1}, {1, '\n', 1}, {2, 256, 2}};
    for (const auto& t : transitions)
        s.UInt16(t[0]).UInt16(t[1]).UInt16(t[2]);
    // Three outputs: state, symbol, how many names, then their positions in the name list below.
    // The last one, for a line feed in state 0, has two names, 1 and 0, which gives
    // {Line}{Letter}.
    s.UInt32(3);
    s.UInt16(0).UInt16(256).Byte(1).Byte(0);
    s.UInt16(1).UInt16(256).Byte(1).Byte(0);
    s.UInt16(0).UInt16('\n').Byte(2).Byte(1).Byte(0);
    s.UInt32(2);
    Zero(s, "{Letter}");
    Zero(s, "{Line}");
    return Text(s);
}

Bytes FullLineGrammar()
{
    // The counts stand before the records in the stream, so the records are gathered in builders
    // of their own and appended once they have been counted.
    ByteBuilder transitions, outputs;
    std::uint32_t transitionCount = 0, outputCount = 0;
    for (std::uint32_t state = 0; state < 2; ++state)
        for (std::uint32_t b = 0; b < 256; ++b)
        {
            // The same 27 characters as the class of the compact form. With the line feed that
            // makes 28 transitions for each of the two states, 56 in all, and 27 outputs for each,
            // 54 in all.
            const bool letter = (b >= 'a' && b <= 'z') || b == '\r';
            if (letter || b == '\n')
            {
                // State and byte are joined into one key, state * 256 + byte: the letter 'a' (97)
                // in state 1 has the key 353.
                transitions.UInt32(state * 256 + b).UInt16(letter ? 0 : 1);
                ++transitionCount;
            }
            if (letter)
            {
                outputs.UInt32(state * 256 + b).Byte(1).Byte(0);
                ++outputCount;
            }
        }
    ByteBuilder s;
    s.UInt32(3).UInt16(0).UInt16(2).UInt16(2).UInt32(transitionCount).Append(transitions);
    s.NarrowString("Text").NarrowString("LineStart").NarrowString("Error");
    for (int b = 0; b < 256; ++b)
        s.NarrowString("s" + std::to_string(b));
    // The line feed's output is left out of the loop and added here, hence the + 1: 55 records.
    // Its key is the plain '\n' because the state is 0.
    s.UInt32(outputCount + 1).Append(outputs).UInt32('\n').Byte(2).Byte(1).Byte(0);
    s.UInt32(2).NarrowString("{Letter}").NarrowString("{Line}");
    return Text(s);
}

Bytes NamesFile()
{
    ByteBuilder s;
    // One name for each of the 256 byte values, in order, so the position is the byte. Only '!'
    // gets a quoted name in place of "s33".
    for (int b = 0; b < 256; ++b)
        Zero(s, b == '!' ? "'!'" : "s" + std::to_string(b));
    s.UInt32(2);
    Zero(s, "Start");
    Zero(s, "Error");
    return Text(s);
}

Bytes ValuesFile()
{
    // The store is placed in the work folder, and the variable is set before the storage object is
    // made, so the values land where main later removes them.
    const fs::path store = g_work / "store";
    ::setenv("QN_PARAM_STORE_DIR", store.c_str(), 1);
    misc::qnWinRegParamStorage storage(misc::qnstring(L"Kolvane"), misc::qnstring(L"Tarvoss"),
                                       misc::qnstring(L"OpenmpParams"));
    storage.SetUInt(L"ThreadCount", 8);
    storage.SetUInt(L"DebugThreadCount", 1);
    storage.SetString(L"Name", misc::qnstring(L"ab\u00e9"));
    storage.SetDouble(L"Tolerance", 1e-6);
    storage.SetBool(L"Flag", true);
    const unsigned char raw[5] = {0, 1, 2, 254, 255};
    storage.SetBinary(L"Raw", raw, 5);
    storage.SetTypedValue(L"Dword", misc::qnWinRegParamStorage::kRegDword, raw, 4);
    // The values file is read while the storage object is still alive, so the setters must have
    // written it by now.
    return FileBytes(fs::path(storage.GetKeyFolder()) / ".values");
}

// Little-endian UTF-16 with its byte order mark: "A" becomes FF FE 41 00. Putting a zero after
// each byte is right only for ASCII text.
Bytes Utf16(const std::string& ascii)
{
    Bytes out = "\xFF\xFE";
    for (char c : ascii)
    {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}
Bytes StreamText(misc::qnMemoryIOStream& stream)
{
    const std::vector<std::uint8_t> bytes = testsupport::StreamBytes(stream);
    return Bytes(bytes.begin(), bytes.end());
}

// Options of the binary readers: version 882 (index 7), wide characters and
// 64-bit sizes; the tool reader also with millimetres as its default units.
constexpr std::uint8_t kCurrentWide = 7 | 8;

void ToolSeeds()
{
    using Units = measures::qnUnitsFactory::Units;
    using testsupport::PartSolid;
    for (Units units : {Units::Millimeters, Units::Inches})
        for (PartSolid solid : {PartSolid::Revolved, PartSolid::Mesh, PartSolid::Extruded})
            for (const testsupport::ToolSample& sample : testsupport::AllToolSamples(units, solid))
            {
                // Meshes make large records: one solid kind of mesh parts is enough.
                if (solid == PartSolid::Mesh && units == Units::Inches)
                    continue;
                // A fresh stream for each sample, so each seed holds exactly one tool record.
                misc::qnMemoryIOStream stream;
                cadcam::qnBOTools writer(&stream, 0);
                writer.WriteTool(*sample.make());
                Seed("bin_tool", kCurrentWide | 32, StreamText(stream));
            }
}

// The precision argument is bit 0 of the options, from which the target picks its reader type. It
// must agree with T: 1 for double, 0 for float.
template <typename T> void GeometrySeeds(std::uint8_t precision)
{
    using namespace geometry_test;
    using Pointer = misc::qnAutoPointer<cadcam::qn2dGeometry<T>>;
    std::vector<Pointer> shapes;
    shapes.emplace_back(new cadcam::qn2dPoint<T>(P<T>(1, 2)));
    shapes.emplace_back(new cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(3, 4)));
    shapes.push_back(MakeArc<T>(1, 1, 2, 0, 90));
    shapes.emplace_back(new cadcam::qn2dPolyLine<T>(SquarePolyLine<T>(0, 0, 5)));
    // The pieces join end to end: the line stops at (2, 0), the half circle of radius 1 about (2,
    // 1) runs from there to (2, 2), and the last line starts at (2, 2).
    shapes.emplace_back(new cadcam::qn2dContour<T>(
        MakeContour<T>({Pointer(new cadcam::qn2dLine<T>(P<T>(0, 0), P<T>(2, 0))), MakeArc<T>(2, 1, 1, 270, 180),
                        Pointer(new cadcam::qn2dLine<T>(P<T>(2, 2), P<T>(0, 2)))})));
    misc::qnMemoryIOStream all;
    cadcam::qnBO2dGeometry<T> allWriter(&all);
    for (const Pointer& shape : shapes)
    {
        misc::qnMemoryIOStream stream;
        cadcam::qnBO2dGeometry<T> writer(&stream);
        writer.WriteGeometry(*shape);
        allWriter.WriteGeometry(*shape);
        // Version index 7 (882) with 64-bit sizes, the one pairing for which the target also
        // writes the geometry again and compares. The byte is 31 for doubles and 30 for floats.
        Seed("bin_geometry", precision | (7 << 1) | 16, StreamText(stream));
    }
    // All five records in one stream take the target through its loop over consecutive records,
    // which the single seeds leave after one pass.
    Seed("bin_geometry", precision | (7 << 1) | 16, StreamText(all));
}

void MoveSeeds()
{
    using namespace testsupport;
    const std::uint32_t versions[8] = {3, 6, 9, 100, 302, 535, 753, 882};
    // The index, not the version number, goes into the low bits of the options. Starting at 3
    // gives records for versions 100 to 882.
    for (std::uint8_t v = 3; v < 8; ++v)
    {
        const std::uint32_t version = versions[v];
        MoveSpec five = MoveAt(1, 2, 3, 0.5, kFiveAxisTag);
        five.hasAuxiliary = true;
        five.auxiliaryId = 77;
        MoveSpec six = MoveAt(4, 5, 6, 1.5, kSixAxisTag);
        six.rotationAngle = 30;
        ByteBuilder moves;
        AppendMove(moves, version, MoveAt(0, 0, 10));
        AppendMove(moves, version, five);
        AppendMove(moves, version, six);
        for (std::uint8_t wide : {0, 8})
            Seed("bin_move", v | wide, Text(moves));
        // Fit and section records are made from version 535 on, so for the indices 5, 6 and 7. The
        // value in the upper three bits, 3 or 4, tells the two kinds apart.
        if (version >= 535)
        {
            ByteBuilder fits;
            AppendPolyLineFit(fits, version, {MoveAt(0, 0, 0), MoveAt(1, 0, 0)});
            AppendHelixFit(fits, version, {MoveAt(1, 0, 0), MoveAt(0, 1, 0)}, MoveAt(1, 0, 0), HelixSpec());
            Seed("bin_move", v | 8 | (3 << 5), Text(fits));
            ByteBuilder section;
            AppendContourHeader(section, 1);
            AppendPolyLineFit(section, version, {MoveAt(0, 0, 0), MoveAt(1, 0, 0)});
            Seed("bin_move", v | 8 | (4 << 5), Text(section));
        }
    }
}

void ArchiveSeeds()
{
    qnfuzz::Drawing drawing;
    drawing.circle.id = 3;
    drawing.circle.name = L"circle";
    drawing.circle.radius = 2.5;
    drawing.circle.weight = 0.25f;
    drawing.circle.tags = {{1, "one"}, {2, "two"}};
    drawing.circle.count.value = 12;
    // Needs more than 32 bits, as does 1ull << 33 below, so a reader that cuts these fields short
    // would change them.
    drawing.circle.big = -(std::int64_t(1) << 40);
    drawing.shape.id = 4;
    drawing.shape.name = L"shape";
    drawing.values = {1, -2, 3};
    drawing.names = {L"a", L"bc"};
    drawing.letter = 'x';
    drawing.byte = 200;
    drawing.flag = true;
    drawing.small = -7;
    drawing.large = 1ull << 33;
    misc::qnMemoryIOStream stream;
    {
        // The inner block ends the archive's life before the stream is read, so anything it writes
        // on destruction is included.
        misc::qnBOBoostArchive out(&stream);
        out << drawing;
    }
    Seed("boost_archive", 1, StreamText(stream));
    misc::qnMemoryIOStream plain;
    {
        const qnfuzz::Drawing empty;
        misc::qnBOBoostArchive out(&plain);
        out << empty;
    }
    Seed("boost_archive", 1, StreamText(plain));
    // The same body without its header, as an old log embeds it.
    Seed("boost_archive", (7 << 1) | 16 | 32, StreamText(stream).substr(9));
}

void MoveCacheSeeds()
{
    using Frame = MATH::Frame<float>;
    using P = cadcam::qnTPoint3d<float>;
    using Q = MATH::Quaternion<float>;
    const auto at = [](float x, float y, float z, const Q& q = Q()) { return Frame(P(x, y, z), q); };
    // The index drives the parameters so that moves differ: index 5 gives move id 5.5, tool 8,
    // operation 45 and rapid set.
    const auto move = [](const Ardeval::qnvToolTrace& trace, int index, std::uint32_t flags)
    {
        Ardeval::qnvAdditionalMoveParameters p;
        p.sequenceNumber = index;
        p.moveId = 0.5f + float(index);
        p.text = misc::qnstring(L"move \x00e9");
        p.toolIdx = 3 + index;
        p.operationId = 40 + index;
        p.rapid = (index % 2) != 0;
        return Ardeval::qnvToolMoveRef(new Ardeval::qnvToolMove(trace, p, flags));
    };
    // Already of unit length: 0.81 + 0.01 + 0.09 + 0.09 = 1.
    const Q turn(0.9f, 0.1f, 0.3f, 0.3f);
    Ardeval::MoveCache::MoveRefs moves;
    moves.push_back(move(Ardeval::qnvGeneralLinearToolTrace(at(1, 2, 3, turn), at(4, 5, 6)), 0, 5));
    moves.push_back(move(Ardeval::qnvGrindingThreadToolTrace(at(1, 0, 0), at(2, 0, 0), 1), 1, 7));
    moves.push_back(
        move(Ardeval::qnvRevolvedLinearToolTrace(P(0, 0, 1), P(0, 1, 1), P(3, 3, 3), P(1, 0, 0)), 2, 0));
    // An empty reference amid the moves, so the block also holds an entry without a move. It takes
    // position 3, which is why the next move is given index 4.
    moves.push_back(Ardeval::qnvToolMoveRef());
    moves.push_back(
        move(Ardeval::qnvTwoPointHelixToolTrace(at(1, 0, 0), at(0, 1, 0), P(0, 0, 0), P(0, 0, 1)), 4, 0));
    moves.push_back(
        move(Ardeval::qnvSweepHelixToolTrace(at(1, 0, 0), 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, 0.5f), 5, 0));
    moves.push_back(move(Ardeval::qnvThreadToolTrace(at(5, 0, 1), at(1, 0, 1), 0.75f, 0.1f, 2, true), 6, 9));
    misc::qnMemoryIOStream whole;
    Ardeval::MoveCache::WriteMoveBlock(whole, moves);
    Seed("move_cache", 0, StreamText(whole));
    // Three blocks back to back, the middle one without moves, so that reading has to carry on
    // past an empty block.
    misc::qnMemoryIOStream blocks;
    Ardeval::MoveCache::WriteMoveBlock(blocks, {moves[0], moves[1]});
    Ardeval::MoveCache::WriteMoveBlock(blocks, {});
    Ardeval::MoveCache::WriteMoveBlock(blocks, {moves[5], moves[6]});
    Seed("move_cache", 0, StreamText(blocks));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <seed folder>\n";
        return 2;
    }
    try
    {
        g_out = argv[1];
        g_work = g_out / ".work";
        // A run that ended in an exception leaves its work folder behind, since the removal at the
        // end is skipped. The seeds of earlier runs stay.
        fs::remove_all(g_work);
        fs::create_directories(g_work);

        const Bytes binary = WrittenSTL(true);
        const Bytes ascii = WrittenSTL(false);
        for (std::uint8_t options : {0, 1, 6, 7})
        {
            Seed("stl_file", options, binary);
            Seed("stl_file", options, ascii);
            Seed("stl_memory", options, binary);
            Seed("stl_memory", options | 8, ascii);
        }
        // The same text once for the float parser and once for the double one.
        Seed("ascii_parser", 0, ascii);
        Seed("ascii_parser", 1, ascii);

        const std::string ini =
            "; settings\r\n[DebugEngine]\r\nGroupSize = 7\r\nSupportLog=\"/tmp/support\"\r\n"
            "EccentricPos=1.5 2 -3\r\n[Turning]\r\nDebugPolyColor=00FF00\r\n";
        Seed("ini_reader", 255, ini);
        Seed("ini_reader", 4, ini);
        Seed("ini_reader", 255, Utf16(ini));

        Seed("compressed_stream", 3, Compressed(pack::qnCompressedOutputFileStream::PackZlib, false, ascii));
        Seed("compressed_stream", 200, Compressed(pack::qnCompressedOutputFileStream::PackZlib, false, ""));
        Seed("compressed_stream", 3, Compressed(pack::qnCompressedOutputFileStream::PackBzip2, true, ascii));
        Seed("compressed_stream", 0,
             Compressed(pack::qnCompressedOutputFileStream::PackBzip2, false, binary));

        // The options value goes with the form of the payload: 0 compact, 1 full, 2 names. The
        // pairs must be kept together.
        Seed("fsm_spec", 0, CompactLineGrammar());
        Seed("fsm_spec", 1, FullLineGrammar());
        Seed("fsm_spec", 2, NamesFile());

        // The length is given because the literal holds zero bytes; without it the string would
        // stop at the first one and be empty.
        Seed("memory_stream", 4, Bytes("\x00\x0a\x00\x01\x05\x00\x02\x03\x00\x04\x10\x00\x01\x40\x00", 15));
        Seed("memory_stream", 0, Bytes("\x03\x00\x01\x00\x00\x02\x02\x00\x00\x30\x00", 11));

        Seed("buffered_stream", 0x00, binary);
        Seed("buffered_stream", 0x31, ascii);
        Seed("buffered_stream", 0xFF, "");

        Seed("param_store", 0, ValuesFile());

        for (const char* path :
             {"/file.txt", "C:\\data\\part.stl", "dir/name.", "a/b.c/d", "..", "", "\\\\server\\x.y"})
            Seed("file_names", 0, path);

        // Edge cases of conversion: the smallest 32-bit integer, a value close to the largest
        // float, a double below the normal range, leading blanks with trailing letters, and valid
        // UTF-8 followed by a stray byte.
        for (const char* text :
             {"123", "-2147483648", "0x1F", "3.4e38", "1e-320", "abc", "  42xyz", "\xc3\xa9\xff"})
            Seed("number_conversions", 6, text);
        Seed("number_conversions", 0, Bytes("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));

        ToolSeeds();
        GeometrySeeds<double>(1);
        GeometrySeeds<float>(0);
        MoveSeeds();
        ArchiveSeeds();
        MoveCacheSeeds();
        // Uses the work folder, so it has to come before the folder is removed.
        const std::vector<PersistenceSeed> persistence = PersistenceSeeds(g_work);
        for (const PersistenceSeed& seed : persistence)
            Seed(seed.target, seed.options, seed.payload);
        // Every opcode the player accepts starts at least one call log.
        const std::vector<std::int32_t> missing = OpcodesWithoutSeed(persistence);
        // Checked after the seeds are on disk, so a gap makes the run fail with exit code 1 but
        // leaves the written seeds in place.
        if (!missing.empty())
        {
            std::string list;
            for (const std::int32_t code : missing)
                list += " " + std::to_string(code);
            throw std::runtime_error("accepted opcodes without a call-log seed:" + list);
        }

        fs::remove_all(g_work);
    }
    catch (const std::exception& e)
    {
        std::cerr << "seed writer: " << e.what() << "\n";
        return 1;
    }
    catch (const misc::qnException& e)
    {
        std::cerr << "seed writer: " << e.GetMessage().ToStdString() << "\n";
        return 1;
    }
    return 0;
}

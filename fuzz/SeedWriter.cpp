// Writes the first inputs of every fuzz target into <folder>/<target>/, each
// framed as the target reads it (an options byte, then the payload). The
// payloads come from the library's own writers wherever it has one: STL
// files, compressed streams, the parameter store's values file.
#include "PersistenceSeeds.h"

#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnCompressedFileStream.h>
#include <misc/qnFileName.h>
#include <misc/qnRegistryParamStorage.h>
#include <testsupport/ByteBuilder.h>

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

fs::path g_out;
fs::path g_work;

void Seed(const char* target, std::uint8_t options, const Bytes& payload)
{
    const fs::path folder = g_out / target;
    fs::create_directories(folder);
    std::size_t n = 0;
    while (fs::exists(folder / ("seed-" + std::to_string(n))))
        ++n;
    std::ofstream out(folder / ("seed-" + std::to_string(n)), std::ios::binary);
    out.put(static_cast<char>(options));
    out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
    if (!out)
        throw std::runtime_error("cannot write a seed into " + folder.string());
}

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
    triangles.emplace_back(0, 2, 1, P());
    triangles.emplace_back(0, 1, 3, P());
    triangles.emplace_back(0, 3, 2, P());
    triangles.emplace_back(1, 2, 3, P());
    cadcam::qnTMeshF mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
    mesh.RecalculateNormals();
    return mesh;
}

Bytes WrittenSTL(bool binary)
{
    const fs::path path = g_work / (binary ? "binary.stl" : "ascii.stl");
    cadcam::WriteMeshToSTLFile(qnFileName(misc::qnstring(path.string())), Tetrahedron(), binary, false,
                               false);
    return FileBytes(path);
}

Bytes Compressed(std::int32_t method, bool marker, const Bytes& content)
{
    const fs::path path = g_work / "packed.bin";
    std::FILE* file = std::fopen(path.c_str(), "wb+");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path.string());
    if (marker)
        std::fwrite("BZIP2", 1, 5, file);
    pack::qnCompressedOutputFileStream stream(file, method);
    stream.Write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    stream.Close();
    return FileBytes(path);
}

// Specification streams in the compact and the full form, as the machine
// reads them: little-endian numbers, counted and zero-terminated names.
using testsupport::ByteBuilder;

ByteBuilder& Zero(ByteBuilder& bytes, const std::string& text)
{
    for (char c : text)
        bytes.Byte(static_cast<std::uint8_t>(c));
    return bytes.Byte(0);
}

Bytes Text(const ByteBuilder& bytes)
{
    return Bytes(bytes.Get().begin(), bytes.Get().end());
}

// Letters stay in state 0 ({Letter}); a line feed goes to 1 ({Line}{Letter}); the rest to the error state 2.
Bytes CompactLineGrammar()
{
    ByteBuilder s;
    s.UInt32(3).UInt16(0).UInt16(2).UInt16(2);
    s.UInt32(1).UInt32(27);
    for (int c = 'a'; c <= 'z'; ++c)
        s.Byte(static_cast<std::uint8_t>(c));
    s.Byte('\r');
    s.UInt32(5);
    const std::uint16_t transitions[5][3] = {
        {0, 256, 0}, {1, 256, 0}, {0, '\n', 1}, {1, '\n', 1}, {2, 256, 2}};
    for (const auto& t : transitions)
        s.UInt16(t[0]).UInt16(t[1]).UInt16(t[2]);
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
    ByteBuilder transitions, outputs;
    std::uint32_t transitionCount = 0, outputCount = 0;
    for (std::uint32_t state = 0; state < 2; ++state)
        for (std::uint32_t b = 0; b < 256; ++b)
        {
            const bool letter = (b >= 'a' && b <= 'z') || b == '\r';
            if (letter || b == '\n')
            {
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
    s.UInt32(outputCount + 1).Append(outputs).UInt32('\n').Byte(2).Byte(1).Byte(0);
    s.UInt32(2).NarrowString("{Letter}").NarrowString("{Line}");
    return Text(s);
}

Bytes NamesFile()
{
    ByteBuilder s;
    for (int b = 0; b < 256; ++b)
        Zero(s, b == '!' ? "'!'" : "s" + std::to_string(b));
    s.UInt32(2);
    Zero(s, "Start");
    Zero(s, "Error");
    return Text(s);
}

Bytes ValuesFile()
{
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
    return FileBytes(fs::path(storage.GetKeyFolder()) / ".values");
}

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

        Seed("fsm_spec", 0, CompactLineGrammar());
        Seed("fsm_spec", 1, FullLineGrammar());
        Seed("fsm_spec", 2, NamesFile());

        Seed("memory_stream", 4, Bytes("\x00\x0a\x00\x01\x05\x00\x02\x03\x00\x04\x10\x00\x01\x40\x00", 15));
        Seed("memory_stream", 0, Bytes("\x03\x00\x01\x00\x00\x02\x02\x00\x00\x30\x00", 11));

        Seed("buffered_stream", 0x00, binary);
        Seed("buffered_stream", 0x31, ascii);
        Seed("buffered_stream", 0xFF, "");

        Seed("param_store", 0, ValuesFile());

        for (const char* path :
             {"/file.txt", "C:\\data\\part.stl", "dir/name.", "a/b.c/d", "..", "", "\\\\server\\x.y"})
            Seed("file_names", 0, path);

        for (const char* text :
             {"123", "-2147483648", "0x1F", "3.4e38", "1e-320", "abc", "  42xyz", "\xc3\xa9\xff"})
            Seed("number_conversions", 6, text);
        Seed("number_conversions", 0, Bytes("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));

        for (const PersistenceSeed& seed : PersistenceSeeds(g_work))
            Seed(seed.target, seed.options, seed.payload);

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

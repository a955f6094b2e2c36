// Reading a binary STL file of about a million facets, with and without the
// vertex merge: the mesh tests' and the binary readers' way into meshes; and
// an ASCII file of about 100,000 facets as the writer writes them.
#include <mesh/qnASTLParser.h>
#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>

#include <misc/qnFileName.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using P = cadcam::qnTPoint3d<float>;

// A bumpy surface of 2 x n x n facets, written once into a fresh folder under TMPDIR.
class SampleFile
{
public:
    // The surface has (n + 1) x (n + 1) shared points and two facets per grid cell. Failing to
    // create the folder ends the program, since no benchmark here can run without its file.
    SampleFile(int n, bool binary)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qnmeshbench_XXXXXX";
        // mkdtemp writes the unique name over the six X characters in place, so the pattern must
        // be a writable string and holds the real folder name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_folder = pattern;
        m_path = m_folder + "/surface.stl";

        cadcam::qnTMeshF::PointVector points;
        points.reserve((n + 1) * (n + 1));
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                points.emplace_back(0.1f * i, 0.1f * j, std::sin(0.05f * i) * std::cos(0.07f * j));
        cadcam::qnTMeshF::TriangleVector triangles;
        triangles.reserve(2 * n * n);
        // Points are numbered row by row with n + 1 to a row: for n = 224, point (1, 2) is 2 x 225
        // + 1 = 451. The order must follow that of the loops above.
        const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // The zero normals only fill the slot; RecalculateNormals sets them from the
                // corners before the mesh is written.
                triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), P());
                triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), P());
            }
        cadcam::qnTMeshF mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
        mesh.RecalculateNormals();
        m_triangles = mesh.GetNumberOfTriangles();
        cadcam::WriteMeshToSTLFile(qnFileName(misc::qnstring(m_path)), mesh, binary, false, false);
    }
    ~SampleFile()
    {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }

    const std::string& Path() const { return m_path; }
    std::size_t Triangles() const { return m_triangles; }

private:
    std::string m_folder;
    std::string m_path;
    std::size_t m_triangles = 0;
};

// The file is written on the first call and deleted when the static object is destroyed at exit,
// so a run that filters out the binary benchmark never creates it. 2 x 707 x 707 gives 999,698
// facets.
const SampleFile& Sample()
{
    static const SampleFile sample(707, true);
    return sample;
}

// 2 x 224 x 224 gives 100,352 facets, shared by the two ASCII benchmarks.
const SampleFile& AsciiSample()
{
    static const SampleFile sample(224, false);
    return sample;
}

// The parser's steps alone over the ASCII file's bytes in memory, facets dropped.
void BM_ParseAsciiSTLText(benchmark::State& state)
{
    std::FILE* in = std::fopen(AsciiSample().Path().c_str(), "rb");
    if (in == nullptr)
        std::abort();
    std::string text;
    char block[65536];
    // Stops at the first read that returns no bytes; a short last block is appended with the
    // length actually read.
    for (std::size_t got; (got = std::fread(block, 1, sizeof(block), in)) > 0;)
        text.append(block, got);
    std::fclose(in);
    for (auto _ : state)
    {
        // A new parser for each pass, so that every pass starts from the initial state and not
        // from where the last one ended.
        cadcam::qnASTLParser<float> parser;
        parser.PutChars(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        benchmark::DoNotOptimize(parser.GetCurrentState());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAsciiSTLText)->Unit(benchmark::kMillisecond);

// The argument selects the vertex merge: 0 reads the facets with separate corners, 1 joins them.
// Mesh and colour are created inside the loop, so each pass fills an empty mesh and its
// construction and release are timed too.
void BM_ReadBinarySTL(benchmark::State& state)
{
    const SampleFile& sample = Sample();
    const bool merge = state.range(0) != 0;
    const qnFileName file{misc::qnstring(sample.Path())};
    for (auto _ : state)
    {
        cadcam::qnTMeshF mesh(measures::qnUnitsFactory::Millimeters);
        cadcam::STLHeaderColor color;
        cadcam::ReadMeshFromSTLFile(file, mesh, color, true, merge);
        benchmark::DoNotOptimize(mesh.GetNumberOfPoints());
    }
    // Items are facets, so the rate reads as facets per second and compares directly with that of
    // the ASCII reader.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(sample.Triangles()));
    state.SetLabel(merge ? "merged vertices" : "triangle soup");
}
BENCHMARK(BM_ReadBinarySTL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Reads without the merge, so it is the counterpart of the binary run with argument 0. Set against
// BM_ParseAsciiSTLText on the same file, it shows what reading and mesh building add to the
// parsing.
void BM_ReadAsciiSTL(benchmark::State& state)
{
    const SampleFile& sample = AsciiSample();
    const qnFileName file{misc::qnstring(sample.Path())};
    for (auto _ : state)
    {
        cadcam::qnTMeshF mesh(measures::qnUnitsFactory::Millimeters);
        cadcam::STLHeaderColor color;
        cadcam::ReadMeshFromSTLFile(file, mesh, color, true, false);
        benchmark::DoNotOptimize(mesh.GetNumberOfPoints());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(sample.Triangles()));
}
BENCHMARK(BM_ReadAsciiSTL)->Unit(benchmark::kMillisecond);
} // namespace

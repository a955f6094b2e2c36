// The versioned binary format's hot paths: small records (ints, doubles,
// 16-character wide strings) through memory streams, and meshes written once
// and afterwards by id, whose repeated writes must not slow down as the
// number of meshes already written grows.
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBinHelpers.h>

#include <misc/qnMemoryIOStream.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kRecords = 100000;
// 4 (int) + 8 (double) + 8 (count) + 16 x 2 (UTF-16 units).
constexpr std::int64_t kRecordBytes = 4 + 8 + 8 + 32;
const std::wstring kText = L"sixteen chars ok";

void WriteRecords(misc::qnMemoryIOStream& stream)
{
    misc::qnBOBasicTypes writer(&stream, 0);
    for (int i = 0; i < kRecords; ++i)
    {
        writer.WriteInt(std::int32_t(i));
        writer.WriteDouble(i * 0.5);
        writer.WriteWString(kText);
    }
}

void BM_WriteSmallRecords(benchmark::State& state)
{
    for (auto _ : state)
    {
        misc::qnMemoryIOStream stream;
        // One page holds all records: the stream grows once, the encoders are measured.
        stream.SetPageSize(8 << 20);
        WriteRecords(stream);
        benchmark::DoNotOptimize(stream.GetBuffer());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}
BENCHMARK(BM_WriteSmallRecords)->Unit(benchmark::kMillisecond);

void BM_ReadSmallRecords(benchmark::State& state)
{
    misc::qnMemoryIOStream stream;
    stream.SetPageSize(1 << 20);
    WriteRecords(stream);
    for (auto _ : state)
    {
        stream.SetPosition(0);
        misc::qnBIBasicTypes reader(&stream, false, true, true);
        std::int32_t i = 0;
        double d = 0;
        std::wstring text;
        for (int r = 0; r < kRecords; ++r)
        {
            reader.ReadInt(i);
            reader.ReadDouble(d);
            reader.ReadWString(text);
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordBytes);
}
BENCHMARK(BM_ReadSmallRecords)->Unit(benchmark::kMillisecond);

using Mesh = cadcam::qnTMesh<double>;
using MeshPointer = misc::qnAutoPointer<Mesh>;

// A strip of 100 triangles, made distinct by its offset.
MeshPointer StripMesh(int offset)
{
    using P = cadcam::qnTPoint3d<double>;
    Mesh::PointVector points;
    Mesh::TriangleVector triangles;
    for (int i = 0; i < 51; ++i)
    {
        points.emplace_back(i, 0, offset);
        points.emplace_back(i, 1, offset);
    }
    for (std::uint32_t i = 0; i < 50; ++i)
    {
        triangles.emplace_back(2 * i, 2 * i + 2, 2 * i + 1, P(0, 0, 1));
        triangles.emplace_back(2 * i + 1, 2 * i + 2, 2 * i + 3, P(0, 0, 1));
    }
    return MeshPointer(new Mesh(points, triangles, measures::qnUnitsFactory::Millimeters));
}

std::vector<MeshPointer> StripMeshes(int count)
{
    std::vector<MeshPointer> meshes;
    for (int i = 0; i < count; ++i)
        meshes.push_back(StripMesh(i));
    return meshes;
}

void BM_WriteDistinctMeshes(benchmark::State& state)
{
    const std::vector<MeshPointer> meshes = StripMeshes(1000);
    for (auto _ : state)
    {
        misc::qnMemoryIOStream stream;
        stream.SetPageSize(1 << 20);
        cadcam::qnBOHelper helper(&stream, 0);
        for (const auto& mesh : meshes)
            helper.WriteMesh(mesh);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WriteDistinctMeshes)->Unit(benchmark::kMillisecond);

// Repeated writes after `range(0)` distinct meshes: one hash and one full
// comparison each, whatever the number written before.
void BM_WriteRepeatedMesh(benchmark::State& state)
{
    const int written = static_cast<int>(state.range(0));
    const std::vector<MeshPointer> meshes = StripMeshes(written);
    misc::qnMemoryIOStream stream;
    stream.SetPageSize(1 << 20);
    cadcam::qnBOHelper helper(&stream, 0);
    for (const auto& mesh : meshes)
        helper.WriteMesh(mesh);
    std::size_t next = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            helper.WriteMesh(meshes[next]);
            next = (next + 1) % meshes.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WriteRepeatedMesh)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace

#pragma once
// What the mesh peer benchmarks share: the pair timing with its counters,
// a file in a fresh folder under TMPDIR and the library's STL reading.
#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>

#include <misc/qnFileName.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace meshpeers
{
// Each iteration runs ours, then theirs; the counters give both mean times
// and the ratio ours / theirs.
template <typename Ours, typename Theirs> void TimePair(benchmark::State& state, Ours&& ours, Theirs&& theirs)
{
    using Clock = std::chrono::steady_clock;
    double project = 0.0;
    double peer = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        ours();
        const auto middle = Clock::now();
        theirs();
        const auto end = Clock::now();
        project += std::chrono::duration<double>(middle - start).count();
        peer += std::chrono::duration<double>(end - middle).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["project_ms"] = 1e3 * project / n;
    state.counters["peer_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = project / peer;
}

// The file read by the mesh library, with the file's normals.
inline cadcam::qnTMeshF ReadSTL(const std::string& path, bool mergeVertices)
{
    cadcam::qnTMeshF mesh(measures::qnUnitsFactory::Millimeters);
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(path)), mesh, color, true, mergeVertices);
    return mesh;
}

// The path of `name` in a folder made for it; both go with the object.
class TempFile
{
public:
    explicit TempFile(const char* name)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qnpeer_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_folder = pattern;
        m_path = m_folder + "/" + name;
    }
    ~TempFile()
    {
        std::remove(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};
} // namespace meshpeers

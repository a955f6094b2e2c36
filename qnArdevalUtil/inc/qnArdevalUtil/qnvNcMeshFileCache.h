#pragma once
// The STL dumps of the NC text log: the per-log file namer and the
// process-wide cache that writes every mesh once.
//
// The cache keys a mesh by GetMeshKey (counts plus the truncated coordinate
// sum), which different meshes easily share, so a stored file is reused
// only when the mesh's content hash, precision and counts equal those of
// the mesh dumped there, the file lies in the folder of the new path and it
// still exists. Otherwise the mesh is written to the new path.
#include <misc/qnstring.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
} // namespace cadcam

namespace ArdevalUtil
{
// Points plus triangles plus the integer part of the coordinate sum (in the
// mesh's own precision), reduced to 32 bits.
std::uint32_t GetMeshKey(const cadcam::qnTMesh<float>& mesh);
std::uint32_t GetMeshKey(const cadcam::qnTMesh<double>& mesh);

class qnvNcFileNamer
{
public:
    // The base is the path cut before its last ".".
    explicit qnvNcFileNamer(const misc::qnstring& path);

    // base + suffix + counter + "." + extension; the counter of the
    // suffix-extension pair starts at 0 and grows by one per call.
    misc::qnstring MakeFileName(const misc::qnstring& suffix, const misc::qnstring& extension);

private:
    misc::qnstring m_base;
    std::map<misc::qnstring, std::int32_t> m_counters;
};

class qnvNcMeshFileCache
{
public:
    static qnvNcMeshFileCache& GetInstance();

    // The path of a file holding the mesh: a stored one that qualifies, or
    // the new path after the mesh was written there as ASCII STL. A failed
    // write throws the STL writer's error and stores nothing.
    misc::qnstring GetMeshFileName(const misc::qnstring& newPath, const cadcam::qnTMesh<float>& mesh);
    misc::qnstring GetMeshFileName(const misc::qnstring& newPath, const cadcam::qnTMesh<double>& mesh);

private:
    struct Entry
    {
        std::uint64_t hash;
        bool isDouble;
        std::size_t points;
        std::size_t triangles;
        misc::qnstring path;
    };
    template <typename T> misc::qnstring Get(const misc::qnstring& newPath, const cadcam::qnTMesh<T>& mesh);

    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::vector<Entry>> m_files;
};
} // namespace ArdevalUtil

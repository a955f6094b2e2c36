/*
 * Hands out file names for meshes and writes a mesh to STL only when no earlier file in the same
 * folder still serves. The mesh first gets a cheap 32-bit key that picks a bucket. Within it,
 * content hash, precision, counts, folder and a check on disk decide whether a recorded path is
 * returned. Otherwise the mesh is written and its path recorded. The buckets belong to one shared
 * cache and are read and changed under its mutex; a separate namer builds numbered names from a
 * base path.
 */
#include <qnArdevalUtil/qnvNcMeshFileCache.h>

#include <mesh/qnMeshEquality.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <cmath>
#include <type_traits>

namespace ArdevalUtil
{
namespace
{
// Adds both counts to the truncated coordinate sum, modulo 2^32. With 3 points, 1 triangle and a
// sum of 2.7 the key is 3 + 1 + 2 = 6. Different meshes may share a key, so it can only narrow a
// search.
template <typename T> std::uint32_t MeshKey(const cadcam::qnTMesh<T>& mesh)
{
    T sum = 0;
    for (const auto& point : mesh.GetPoints())
        sum += point.x + point.y + point.z;
    const T whole = std::trunc(sum);
    // Outside the 64-bit range the integer part has no defined value: 0 then.
    const std::int64_t integer =
        std::isfinite(whole) && std::fabs(whole) < T(9.2e18) ? static_cast<std::int64_t>(whole) : 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(mesh.GetNumberOfPoints()) +
                                      static_cast<std::uint64_t>(mesh.GetNumberOfTriangles()) +
                                      static_cast<std::uint64_t>(integer));
}
} // namespace

std::uint32_t GetMeshKey(const cadcam::qnTMesh<float>& mesh)
{
    return MeshKey(mesh);
}

std::uint32_t GetMeshKey(const cadcam::qnTMesh<double>& mesh)
{
    return MeshKey(mesh);
}

qnvNcFileNamer::qnvNcFileNamer(const misc::qnstring& path)
{
    const std::size_t point = path.rfind(L'.');
    m_base = point == misc::qnstring::npos ? path : misc::qnstring(path.substr(0, point));
}

misc::qnstring qnvNcFileNamer::MakeFileName(const misc::qnstring& suffix, const misc::qnstring& extension)
{
    // A new combination starts at 0, so suffix "_a" with extension "stl" gives base_a0.stl, then
    // base_a1.stl.
    std::int32_t& counter = m_counters[misc::qnstring(suffix + extension)];
    std::wstring name = m_base;
    name += suffix;
    name += std::to_wstring(counter);
    name += L".";
    name += extension;
    ++counter;
    return misc::qnstring(name);
}

qnvNcMeshFileCache& qnvNcMeshFileCache::GetInstance()
{
    static qnvNcMeshFileCache cache;
    return cache;
}

misc::qnstring qnvNcMeshFileCache::GetMeshFileName(const misc::qnstring& newPath, const cadcam::qnTMesh<float>& mesh)
{
    return Get(newPath, mesh);
}

misc::qnstring qnvNcMeshFileCache::GetMeshFileName(const misc::qnstring& newPath,
                                                   const cadcam::qnTMesh<double>& mesh)
{
    return Get(newPath, mesh);
}

template <typename T>
misc::qnstring qnvNcMeshFileCache::Get(const misc::qnstring& newPath, const cadcam::qnTMesh<T>& mesh)
{
    const std::uint32_t key = GetMeshKey(mesh);
    const std::uint64_t hash = cadcam::MeshContentHash(mesh);
    const bool isDouble = std::is_same<T, double>::value;
    const std::size_t points = mesh.GetNumberOfPoints(), triangles = mesh.GetNumberOfTriangles();
    const misc::qnstring folder = qnFileName(newPath).GetFolder();
    // Key, hash and folder are computed before locking. The lock then spans lookup, writing and
    // recording, so two threads with equal content cannot both miss and write.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Entry>& entries = m_files[key];
    for (const Entry& entry : entries)
        if (entry.hash == hash && entry.isDouble == isDouble && entry.points == points &&
            entry.triangles == triangles && !entry.path.empty() && qnFileName(entry.path).GetFolder() == folder &&
            misc::qnFileSystem::FileExists(entry.path))
            return entry.path;
    // Recording comes after writing: if the writer throws, no entry points to a file that was
    // never finished.
    cadcam::WriteMeshToSTLFile(qnFileName(newPath), mesh, false, false, false);
    if (!newPath.empty())
    {
        // One entry per content and folder: a file written again replaces the stale one.
        for (auto it = entries.begin(); it != entries.end();)
            if (it->hash == hash && it->isDouble == isDouble && qnFileName(it->path).GetFolder() == folder)
                it = entries.erase(it);
            else
                ++it;
        entries.push_back(Entry{hash, isDouble, points, triangles, newPath});
    }
    return newPath;
}
} // namespace ArdevalUtil

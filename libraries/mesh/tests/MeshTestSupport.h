#pragma once
// Shared helpers of the mesh tests: small meshes, a temp folder under TMPDIR,
// raw file bytes and exception checks by code and message.
#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace meshtest
{
using P3f = cadcam::qnTPoint3d<float>;
using P3d = cadcam::qnTPoint3d<double>;
using Units = measures::qnUnitsFactory::Units;
constexpr Units kMm = measures::qnUnitsFactory::Millimeters;
constexpr Units kInch = measures::qnUnitsFactory::Inches;

class TempFolder
{
public:
    explicit TempFolder(const std::string& tag)
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : ".";
        std::string pattern = base + "/qnmesh_" + tag + "_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = buffer.data();
    }
    ~TempFolder()
    {
        std::error_code e;
        std::filesystem::remove_all(m_path, e);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs f and returns the exception it throws; fails the test when it throws none.
template <typename F> misc::qnException ExpectQnException(F&& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e;
    }
    ADD_FAILURE() << "no misc::qnException thrown";
    return misc::qnException(-1, misc::qnstring(L"none"));
}

inline std::string Narrow(const misc::qnstring& s)
{
    return s.ToStdString();
}

// Runs f on a thread of its own and rethrows what it throws. Work that does
// not end within the limit ends the test binary: a hang is a failure, not a
// test run that never finishes.
template <typename F> void EndsWithin(std::chrono::seconds limit, const std::string& what, F&& f)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        try
        {
            f();
            done.set_value();
        }
        catch (...)
        {
            done.set_exception(std::current_exception());
        }
    });
    if (finished.wait_for(limit) != std::future_status::ready)
    {
        std::fprintf(stderr, "FAILED: %s did not end within %lld s\n", what.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    worker.join();
    finished.get();
}

// An axis-aligned unit cube at the origin, twelve triangles wound outward.
template <typename T> cadcam::qnTMesh<T> MakeCube(T size = T(1), cadcam::qnTPoint3d<T> origin = {})
{
    using P = cadcam::qnTPoint3d<T>;
    using Mesh = cadcam::qnTMesh<T>;
    typename Mesh::PointVector points;
    for (int i = 0; i < 8; ++i)
        points.push_back(P(origin.x + size * T(i & 1), origin.y + size * T((i >> 1) & 1),
                           origin.z + size * T((i >> 2) & 1)));
    const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    typename Mesh::TriangleVector triangles;
    for (const auto& f : faces)
        triangles.emplace_back(f[0], f[1], f[2], P());
    Mesh mesh(points, triangles, kMm);
    mesh.RecalculateNormals();
    return mesh;
}

// A flat grid of n x n squares in z = height, two triangles per square, wound counter-clockwise.
template <typename T> cadcam::qnTMesh<T> MakeGrid(int n, T cell, T height = T(0))
{
    using P = cadcam::qnTPoint3d<T>;
    using Mesh = cadcam::qnTMesh<T>;
    typename Mesh::PointVector points;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            points.push_back(P(cell * T(i), cell * T(j), height));
    typename Mesh::TriangleVector triangles;
    const auto at = [n](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), P());
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), P());
        }
    Mesh mesh(points, triangles, kMm);
    mesh.RecalculateNormals();
    return mesh;
}

// Signed volume of a closed triangle set (positive when normals point outward).
template <typename Mesh> double SignedVolume(const Mesh& mesh)
{
    double v = 0.0;
    for (const auto& t : mesh.GetTriangles())
    {
        const auto& a = mesh.GetPoints()[t.indices[0]];
        const auto& b = mesh.GetPoints()[t.indices[1]];
        const auto& c = mesh.GetPoints()[t.indices[2]];
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}
} // namespace meshtest

// Each sample is a few closed blocks with integer corners, apart by gaps at
// least as wide as a block, so the decomposition's rules give every block
// its own axis-aligned box: the whole mesh's box is far from filled, the
// cheapest split falls into a gap, each block fills its box, and no two
// boxes grown by 5 % meet for a merge. The reference holds exactly these
// boxes, sorted by centre, as twelve facets each, through the library's
// ASCII STL writer.
#include "MeshDecompositionSamples.h"

#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace MeshDecompositionSamples
{
namespace
{
namespace fs = std::filesystem;
using Mesh = cadcam::qnTMesh<float>;
using Point = cadcam::qnTPoint3d<float>;

struct Block
{
    std::array<float, 3> min, max;
};

struct Sample
{
    const char* name;
    std::vector<Block> blocks;
};

qnFileName FileName(const fs::path& path)
{
    return qnFileName(misc::qnstring(path.string()));
}

// Eight corners, corner k at max along axis i when bit i of k is set; twelve
// outward triangles.
Mesh BlockMesh(const std::vector<Block>& blocks)
{
    static const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                     {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    Mesh::PointVector points;
    Mesh::TriangleVector triangles;
    for (const Block& b : blocks)
    {
        const auto base = std::uint32_t(points.size());
        for (int k = 0; k < 8; ++k)
            points.emplace_back(k & 1 ? b.max[0] : b.min[0], k & 2 ? b.max[1] : b.min[1],
                                k & 4 ? b.max[2] : b.min[2]);
        for (const auto& f : faces)
            triangles.emplace_back(base + std::uint32_t(f[0]), base + std::uint32_t(f[1]),
                                   base + std::uint32_t(f[2]), Point(0, 0, 0));
    }
    return Mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
}

// The boxes' facets as the check builds them: corners c0 ... c7 of centre C
// and half extents e (c0 = C - U - V - W, c1 = C + U - V - W, c2 = C + U + V - W,
// c3 = C - U + V - W, c4 ... c7 the same with + W), the normal an axis or
// its negation (every component's sign flipped).
Mesh ReferenceMesh(std::vector<Block> blocks)
{
    const auto centre = [](const Block& b, int i)
    { return (b.min[std::size_t(i)] + b.max[std::size_t(i)]) / 2; };
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&](const Block& a, const Block& b)
                     {
                         for (int i = 0; i < 3; ++i)
                             if (centre(a, i) != centre(b, i))
                                 return centre(a, i) < centre(b, i);
                         return false;
                     });
    static const int sides[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    struct Face
    {
        int axis;
        float sign;
        int corners[3];
    };
    static const Face table[12] = {{0, -1, {3, 0, 7}}, {0, -1, {7, 0, 4}}, {0, 1, {1, 2, 5}},
                                   {0, 1, {5, 2, 6}},  {1, -1, {0, 1, 4}}, {1, -1, {4, 1, 5}},
                                   {1, 1, {2, 3, 6}},  {1, 1, {6, 3, 7}},  {2, -1, {3, 2, 0}},
                                   {2, -1, {0, 2, 1}}, {2, 1, {4, 5, 7}},  {2, 1, {7, 5, 6}}};
    Mesh::PointVector points;
    Mesh::TriangleVector triangles;
    for (const Block& b : blocks)
    {
        std::array<Point, 8> corners;
        for (int k = 0; k < 8; ++k)
        {
            float c[3];
            for (int i = 0; i < 3; ++i)
                c[i] =
                    centre(b, i) + float(sides[k][i]) * (b.max[std::size_t(i)] - b.min[std::size_t(i)]) / 2;
            corners[std::size_t(k)] = Point(c[0], c[1], c[2]);
        }
        for (const Face& face : table)
        {
            float n[3] = {0, 0, 0};
            n[face.axis] = 1;
            for (float& component : n)
                component *= face.sign; // -1 turns 0 into -0
            const auto first = std::uint32_t(points.size());
            triangles.emplace_back(first, first + 1, first + 2, Point(n[0], n[1], n[2]));
            for (const int corner : face.corners)
                points.push_back(corners[std::size_t(corner)]);
        }
    }
    return Mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
}

// Read back as the check reads it: eight points and twelve triangles per
// block, every edge once in each direction.
void CheckSample(const fs::path& file, std::size_t blocks)
{
    Mesh mesh(Mesh::PointVector(), Mesh::TriangleVector(), measures::qnUnitsFactory::Millimeters);
    cadcam::STLHeaderColor colour;
    cadcam::ReadMeshFromSTLFile<float>(FileName(file), mesh, colour, true, true);
    const std::string name = file.filename().string();
    if (mesh.GetNumberOfPoints() != 8 * blocks || mesh.GetNumberOfTriangles() != 12 * blocks)
        throw std::runtime_error(name + ": not " + std::to_string(blocks) +
                                 " blocks of 8 points and 12 triangles");
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (const auto& t : mesh.GetTriangles())
        for (int c = 0; c < 3; ++c)
            ++uses[{t.indices[c], t.indices[(c + 1) % 3]}];
    for (const auto& use : uses)
        if (use.second != 1 || uses.count({use.first.second, use.first.first}) != 1)
            throw std::runtime_error(name + ": not closed");
}
} // namespace

void WriteMeshDecompositionSamples(const fs::path& samples)
{
    const fs::path folder = samples / "meshDecomposition";
    fs::create_directories(folder / "reference");
    const std::vector<Sample> list = {
        {"two_blocks_x", {{{1, 1, 1}, {3, 3, 3}}, {{5, 1, 1}, {7, 3, 3}}}},
        {"three_blocks_y", {{{1, 5, 1}, {3, 7, 3}}, {{1, 1, 1}, {3, 3, 3}}, {{1, 9, 1}, {3, 11, 3}}}},
        {"two_blocks_z_unequal", {{{2, 2, 5}, {4, 4, 7}}, {{1, 1, 1}, {5, 5, 3}}}},
    };
    for (const Sample& sample : list)
    {
        const fs::path file = folder / (std::string(sample.name) + ".stl");
        cadcam::WriteMeshToSTLFile<float>(FileName(file), BlockMesh(sample.blocks), true, false, true);
        CheckSample(file, sample.blocks.size());
        cadcam::WriteMeshToSTLFile<float>(
            FileName(folder / "reference" / (std::string(sample.name) + "-boxes.stl")),
            ReferenceMesh(sample.blocks), false, false, true);
    }
    // Upper-case ".STL": the check's pattern takes lower-case names only.
    const fs::path decoy = folder / "ignored_sample.STL";
    cadcam::WriteMeshToSTLFile<float>(FileName(decoy), BlockMesh({{{1, 1, 1}, {2, 3, 4}}}), true, false,
                                      true);
    CheckSample(decoy, 1);
}
} // namespace MeshDecompositionSamples

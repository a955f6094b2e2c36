// The mesh decomposition over every STL sample of the folder
// "meshDecomposition": the boxes, sorted by their centres, written as an
// ASCII STL file of twelve triangles per box and compared, white space
// ignored, with the file of the same name in the sample folder's
// "reference" subfolder.
#include <qnArdevalCore/collision/TMeshDecomposition.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace Ardeval
{
namespace
{
namespace fs = std::filesystem;
using Decomposition = TMeshDecomposition<float>;
using Mesh = cadcam::qnTMesh<float>;
using Point = cadcam::qnTPoint3d<float>;

const wchar_t* const kSampleFolder = L"meshDecomposition";

// The list is built when googletest expands the suite's parameters, before SetUpTestCase or a test
// body runs, so the working directory must already be the one that holds the sample folder. The
// files come in the directory's iteration order, which the standard leaves open, and the index in
// a test's name can therefore move between machines.
std::vector<std::wstring> GetDecompositionSampleFiles()
{
    std::vector<std::wstring> files;
    const fs::path folder = fs::current_path() / kSampleFolder;
    // The pattern must match the whole name and heeds case: "part.stl" is taken, "part.STL" and
    // "part.stl.bak" are not.
    const std::wregex pattern(L".*\\.stl");
    std::error_code error;
    // With the error code passed in, a missing folder gives false instead of an exception. The
    // list then stays empty and the suite has no tests.
    if (!fs::is_directory(folder, error))
        return files;
    // The iterator does not descend into subfolders, so the STL files in "output" and "reference"
    // are not taken for samples.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && std::regex_match(entry.path().filename().wstring(), pattern))
            files.push_back((folder / entry.path().filename()).wstring());
    return files;
}

// Compares by x, then y, then z. With centres (1, 5, 0) and (1, 2, 9) the x values tie and y puts
// the second first. The comparison is exact on purpose of the sort: a tolerance would break the
// strict weak ordering that std::stable_sort demands.
bool BoxCentreLess(const Decomposition::DecompositionBox& a, const Decomposition::DecompositionBox& b)
{
    const auto& p = a.box.centre;
    const auto& q = b.box.centre;
    if (p.x != q.x)
        return p.x < q.x;
    if (p.y != q.y)
        return p.y < q.y;
    return p.z < q.z;
}

Point ToPoint(const qnvVector3& v)
{
    return Point(v.x, v.y, v.z);
}
} // namespace

class MeshDecompositionTest : public testing::TestWithParam<std::wstring>
{
public:
    static void SetUpTestCase()
    {
        outputFolder = (fs::current_path() / kSampleFolder / L"output").wstring();
        // Emptying the folder first keeps a box file of an earlier run from being compared in
        // place of a new one. A folder that does not exist yet is no error here.
        fs::remove_all(outputFolder);
        fs::create_directories(outputFolder);
    }

protected:
    static std::wstring outputFolder;
};

std::wstring MeshDecompositionTest::outputFolder;

TEST_P(MeshDecompositionTest, General)
{
    const fs::path sample(GetParam());
    const std::wstring name = sample.filename().wstring();
    // The last dot splits the name: "a.b.stl" gives the stem "a.b", the extension ".stl" and the
    // box file "a.b-boxes.stl".
    const std::size_t dot = name.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring boxFileName = stem + L"-boxes" + extension;
    const fs::path referencePath = sample.parent_path() / L"reference" / boxFileName;
    const fs::path outputPath = fs::path(outputFolder) / boxFileName;

    Mesh mesh(Mesh::PointVector(), Mesh::TriangleVector(), measures::qnUnitsFactory::Millimeters);
    cadcam::STLHeaderColor colour;
    cadcam::ReadMeshFromSTLFile<float>(qnFileName(misc::qnstring(GetParam())), mesh, colour, true, true);

    const Decomposition::ResultPtr decomposition = Decomposition::Decompose(3, mesh, 0.96f);
    ASSERT_TRUE(decomposition);
    // The text comparison depends on the order of the boxes, so they are brought into one that
    // follows from their positions. Boxes with equal centres keep the order the decomposition gave
    // them.
    std::stable_sort(decomposition->boxes.begin(), decomposition->boxes.end(), BoxCentreLess);

    // Per box: the corners of each of its twelve triangles and the axis
    // (with its sign) that is the triangle's normal.
    struct Face
    {
        int axis;
        bool negative;
        int corners[3];
    };
    // Two rows in a row make up one side of the box and share a diagonal, such as 0-7 in the first
    // pair. The indices rely on the corner numbering of ComputeVertices: 0, 3, 4 and 7 lie on the
    // negative side of axis 0, and 0 to 3 on the negative side of axis 2.
    static const Face faces[12] = {{0, true, {3, 0, 7}},  {0, true, {7, 0, 4}},  {0, false, {1, 2, 5}},
                                   {0, false, {5, 2, 6}}, {1, true, {0, 1, 4}},  {1, true, {4, 1, 5}},
                                   {1, false, {2, 3, 6}}, {1, false, {6, 3, 7}}, {2, true, {3, 2, 0}},
                                   {2, true, {0, 2, 1}},  {2, false, {4, 5, 7}}, {2, false, {7, 5, 6}}};
    Mesh::PointVector points;
    Mesh::TriangleVector triangles;
    // Triangles share no points here: 12 triangles of 3 corners give 36 points per box.
    points.reserve(36 * decomposition->boxes.size());
    triangles.reserve(12 * decomposition->boxes.size());
    for (const Decomposition::DecompositionBox& entry : decomposition->boxes)
    {
        qnvVector3 corners[8];
        entry.box.ComputeVertices(0, corners);
        for (const Face& face : faces)
        {
            const qnvVector3 axis = entry.box.GetAxis(face.axis);
            const Point normal = face.negative ? Point(-axis.x, -axis.y, -axis.z) : ToPoint(axis);
            // Taken before the three corners are pushed, so it is the index of the first of them.
            // The second triangle gets 3, 4 and 5.
            const auto first = std::uint32_t(points.size());
            triangles.emplace_back(first, first + 1, first + 2, normal);
            for (const int corner : face.corners)
                points.push_back(ToPoint(corners[corner]));
        }
    }
    const Mesh boxes(points, triangles, measures::qnUnitsFactory::Millimeters);
    cadcam::WriteMeshToSTLFile<float>(qnFileName(misc::qnstring(outputPath.wstring())), boxes, false, false,
                                      true);

    std::ifstream reference(referencePath);
    std::ifstream written(outputPath);
    // Reading char through an istream_iterator skips white space, so line ends and indentation do
    // not count, while digits must agree character by character, without tolerance.
    std::istream_iterator<char> it0(reference), it1(written), end;
    while (it0 != end && it1 != end)
    {
        ASSERT_TRUE(*it0 == *it1);
        ++it0;
        ++it1;
    }
    // Both files must end together, or a file that is merely the beginning of the other would
    // pass.
    ASSERT_TRUE((it0 == end) && (it1 == end));
}

INSTANTIATE_TEST_SUITE_P(MeshDecompositionTests, MeshDecompositionTest,
                         testing::ValuesIn(GetDecompositionSampleFiles()));
// Without this line googletest reports a failure when the sample list is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MeshDecompositionTest);
} // namespace Ardeval

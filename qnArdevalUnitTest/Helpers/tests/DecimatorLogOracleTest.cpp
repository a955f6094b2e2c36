// The decimator check's log against an exhaustive oracle: after the test
// program has run in its working folder, every line of
// "samples/DecimatorTest/output/DecimatorLog.csv" must name its sample, and
// its "distance from vertices" must be the largest distance of the sample's
// points to the written result, recomputed here over every triangle in
// double. Run by its own CTest entry in the program's working folder after
// the program (QN_DECIMATOR_LOG_REQUIRED set); elsewhere without a log it is
// skipped. The parameter record's texts and names are checked here too.
#include "ExhaustiveMeshDistance.h"

#include <qnvDecimatorTestParameters.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace decimator_log_oracle_test
{
namespace fs = std::filesystem;
using namespace exhaustive_mesh_distance;
using ArdevalMeshTesting::qnDecimatorParameters;
using Mesh = cadcam::qnTMesh<float>;

// The lines of a UTF-16LE file with byte-order mark and CR LF line ends, as
// narrow text (the log holds ASCII only); a fault of the form fails.
std::vector<std::string> ReadUtf16Lines(const fs::path& file)
{
    // Binary mode keeps the CR bytes and the zero halves of the units as they are in the file. A
    // file that can't be opened gives an empty string, which the size check below reports.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(0u, bytes.size() % 2) << "odd byte count";
    // The function returns a value, so gtest's ASSERT macros can't be used in it; this plain
    // return ends the work instead. The caller stops on the empty list.
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return lines;
    EXPECT_EQ('\xff', bytes[0]);
    EXPECT_EQ('\xfe', bytes[1]);
    std::string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    {
        // Low byte first: 0x41 0x00 gives 0x0041, 'A'. The casts to unsigned char keep a byte from
        // 0x80 up from being sign-extended into the upper bits.
        const unsigned unit = unsigned(static_cast<unsigned char>(bytes[i])) |
                              (unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8);
        EXPECT_LT(unit, 128u) << "not ASCII at byte " << i;
        text.push_back(static_cast<char>(unit));
    }
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(std::string::npos, end) << "the last line has no line end";
        // Without this break, start would become npos + 1, which wraps to 0, and the loop would
        // read the text again without end.
        if (end == std::string::npos)
            break;
        EXPECT_TRUE(end > start && text[end - 1] == '\r')
            << "line without CR LF: " << text.substr(start, end - start);
        // Drops the CR only where there is one: "ab\r\n" has its LF at 3 and gives the 2
        // characters "ab". The test end > start comes first, so an empty line never looks at the
        // character before its own start.
        lines.push_back(
            text.substr(start, end > start && text[end - 1] == '\r' ? end - start - 1 : end - start));
        start = end + 1;
    }
    return lines;
}

// Splits at tabs, which part the log's columns in spite of its .csv name. Empty columns are kept,
// so positions stay fixed: "a\t\tb" gives "a", "" and "b", a trailing tab gives an empty last
// column, and an empty line gives one empty column.
std::vector<std::string> Columns(const std::string& line)
{
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t tab = line.find('\t', start);
        columns.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return columns;
        start = tab + 1;
    }
}

// Sample and result both come through this one reader with the same unit and flags, so their
// counts and coordinates can be compared. The header colour is only there because the reader asks
// for it, and is dropped.
Mesh Read(const fs::path& file)
{
    Mesh mesh(measures::qnUnitsFactory::Millimeters);
    cadcam::STLHeaderColor colour;
    cadcam::ReadMeshFromSTLFile<float>(qnFileName(misc::qnstring(file.string())), mesh, colour, true, true);
    return mesh;
}

// Takes all points of the mesh, whether or not a triangle uses them. Widening float to double is
// exact, so the oracle measures the very coordinates that were read.
std::vector<Vector> PointsOf(const Mesh& mesh)
{
    std::vector<Vector> points;
    for (const auto& p : mesh.GetPoints())
        points.push_back(Vector(p.x, p.y, p.z));
    return points;
}

// Resolves the corner indices to coordinates, so the search needs no access to the mesh.
std::vector<Triangle> TrianglesOf(const Mesh& mesh)
{
    std::vector<Triangle> triangles;
    const auto& points = mesh.GetPoints();
    for (const auto& t : mesh.GetTriangles())
    {
        Triangle corners{};
        for (int k = 0; k < 3; ++k)
        {
            const auto& p = points[t.indices[k]];
            corners[std::size_t(k)] = Vector(p.x, p.y, p.z);
        }
        triangles.push_back(corners);
    }
    return triangles;
}

TEST(ExhaustiveMeshDistance, NearestPointInEveryRegionOfATriangle)
{
    // A right triangle with legs of 4 in z = 0. Most cases are set off from their nearest point by
    // 3 and 4, so the distance is 5: (-3, 2, 4) is nearest to (0, 2, 0). For (3, 3, 0) it is (2,
    // 2, 0), at the root of 2.
    const Triangle t = {Vector(0, 0, 0), Vector(4, 0, 0), Vector(0, 4, 0)};
    struct Case
    {
        Vector p;
        double distance;
    };
    for (const Case& c : {Case{Vector(1, 1, 3), 3},              // above the inside
                          Case{Vector(-3, -4, 0), 5},            // beyond corner a
                          Case{Vector(7, -4, 0), 5},             // beyond corner b
                          Case{Vector(0, 7, 4), 5},              // beyond corner c
                          Case{Vector(2, -3, 4), 5},             // beyond edge ab
                          Case{Vector(-3, 2, 4), 5},             // beyond edge ac
                          Case{Vector(3, 3, 0), std::sqrt(2.0)}, // beyond edge bc
                          Case{Vector(2, 2, 0), 0}})             // on edge bc
        EXPECT_NEAR(c.distance, PointTriangleDistance(c.p, t), 1e-12)
            << c.p.x << ", " << c.p.y << ", " << c.p.z;
    // The two empty inputs must stay apart: nothing to measure is 0, while points without a
    // surface are infinitely far. A result without triangles can therefore not pass the tolerance
    // check of the log test.
    EXPECT_EQ(0.0, LargestDistance({}, {t}));
    EXPECT_EQ(HUGE_VAL, LargestDistance({Vector(0, 0, 0)}, {}));
}

TEST(DecimatorTestParameters, PrintNamesPathAndTolerance)
{
    qnDecimatorParameters p;
    p.fileName = qnFileName(misc::qnstring(L"/work/samples/DecimatorTest/part.stl"));
    p.tolerance = 0.1f;
    std::ostringstream text;
    text << p;
    EXPECT_EQ("/work/samples/DecimatorTest/part.stl with tolerance 0.1", text.str());
}

TEST(DecimatorTestParameters, ListSizeRunsThenMeshSizeRuns)
{
    const std::vector<misc::qnstring> files = {misc::qnstring(L"/s/a.stl"), misc::qnstring(L"/s/b.stl")};
    // Two files at two tolerances and then at one target count make 2 * 2 + 2 * 1 = 6 runs. The
    // files change fastest, so both run at 0.1 before the first runs at 0.2.
    const auto list = ArdevalMeshTesting::MakeDecimatorParameters(files, {0.1f, 0.2f}, {500});
    ASSERT_EQ(6u, list.size());
    const char* names[] = {"/s/a.stl", "/s/b.stl", "/s/a.stl", "/s/b.stl", "/s/a.stl", "/s/b.stl"};
    const float tolerances[] = {0.1f, 0.1f, 0.2f, 0.2f, 0, 0};
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(names[i], list[i].fileName.GetFullPath().ToStdString());
        // A run reports only the limit its mode uses: tolerance 0 for the mesh size runs, and
        // triangle count 0 for the size runs.
        EXPECT_EQ(tolerances[i], list[i].GetTolerance());
        EXPECT_EQ(i < 4 ? ArdevalMeshTesting::Size : ArdevalMeshTesting::MeshSize, list[i].mode);
        EXPECT_EQ(i < 4 ? 0 : 500, list[i].GetNumberOfTriangles());
    }
    EXPECT_TRUE(ArdevalMeshTesting::MakeDecimatorParameters({}, {0.1f}, {}).empty());
}

TEST(DecimatorTestParameters, ModeTextsAndResultFileNames)
{
    struct Case
    {
        std::int32_t mode;
        const wchar_t* log;
        const char* file;
    };
    // Tolerance and triangle count are both set in each case, so the mode alone decides which of
    // them enters the file name. The log text brings its own closing tab. Mode 7 stands for a
    // value outside the known ones: it logs "none" and adds no suffix.
    for (const Case& c : {Case{0, L"old\t", "/s/output/part_output_tol0.100000_old.stl"},
                          Case{1, L"speed\t", "/s/output/part_output_tol0.100000_speed.stl"},
                          Case{2, L"size\t", "/s/output/part_output_tol0.100000_size.stl"},
                          Case{3, L"meshSize\t", "/s/output/part_meshsize250_meshsize.stl"},
                          Case{7, L"none\t", "/s/output/part_output_tol0.100000.stl"}})
    {
        qnDecimatorParameters p;
        p.fileName = qnFileName(misc::qnstring(L"/s/part.stl"));
        p.tolerance = 0.1f;
        p.numberOfTriangles = 250;
        p.mode = c.mode;
        EXPECT_EQ(std::wstring(c.log), ArdevalMeshTesting::DecimationModeLogText(c.mode));
        EXPECT_EQ(c.file, ArdevalMeshTesting::DecimatorOutputFileName(p).GetFullPath().ToStdString());
    }
}

TEST(DecimatorLogOracle, DistanceFromVerticesAgreesWithAnExhaustiveSearch)
{
    // Depends on the working folder of the process, which must be the one the test program ran in.
    const fs::path folder = fs::current_path() / "samples" / "DecimatorTest";
    const fs::path log = folder / "output" / "DecimatorLog.csv";
    if (!fs::exists(log))
    {
        // Only the presence of the variable counts, not its value. With it a missing log is a
        // failure, so a program run that wrote nothing can't pass as a skip. Both branches leave
        // the test.
        if (std::getenv("QN_DECIMATOR_LOG_REQUIRED") != nullptr)
            FAIL() << "no decimator log at " << log.string();
        GTEST_SKIP() << "no decimator log in this working folder";
    }
    const std::vector<std::string> lines = ReadUtf16Lines(log);
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> header = {"Name",
                                             "#triangle in input",
                                             "#triangles in output",
                                             "#triangles target",
                                             "mode",
                                             "#unmatched edges in input",
                                             "#unmatched edges in output",
                                             "#irregular edges in input",
                                             "#irregular edges in output",
                                             "tolerance",
                                             "mesh distance",
                                             "distance from vertices",
                                             "conversion time",
                                             "decimation time",
                                             "re-conversion time"};
    EXPECT_EQ(header, Columns(lines[0]));
    std::size_t samples = 0;
    // The iterator does not descend, so the results in "output" are not counted as samples. The
    // extension is compared with case, so only ".stl" in small letters counts.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".stl")
            ++samples;
    // The extra line is the header. A wrong count does not end the test, so the lines that are
    // there still get checked.
    EXPECT_EQ(samples + 1, lines.size()) << "one line per sample";

    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const std::vector<std::string> c = Columns(lines[i]);
        // Must end the test, because the columns are read by fixed index below, up to c[11].
        ASSERT_EQ(header.size(), c.size()) << lines[i];
        SCOPED_TRACE(c[0]);
        // The log is expected to hold size runs only, with no target count and a tolerance of 0.1.
        EXPECT_EQ("size", c[4]);
        EXPECT_EQ("0", c[3]);
        EXPECT_EQ("0.100000", c[9]);
        const fs::path input = folder / c[0];
        // Rebuilds the result's name from the logged texts: "part.stl" gives
        // "part_output_tol0.100000_size.stl". The tolerance column is used as text, so its six
        // decimals must match those in the file name.
        const fs::path output =
            folder / "output" / (fs::path(c[0]).stem().string() + "_output_tol" + c[9] + "_" + c[4] + ".stl");
        ASSERT_TRUE(fs::exists(input));
        ASSERT_TRUE(fs::exists(output)) << output.string();
        const Mesh in = Read(input);
        const Mesh out = Read(output);
        EXPECT_EQ(std::to_string(in.GetNumberOfTriangles()), c[1]);
        EXPECT_EQ(std::to_string(out.GetNumberOfTriangles()), c[2]);
        // Every sample but the cube must lose triangles; for the cube only the logged counts are
        // checked.
        if (c[0] != "cube.stl")
        {
            EXPECT_LT(out.GetNumberOfTriangles(), in.GetNumberOfTriangles());
        }
        // Measures one way only, from the input's points to the result's surface, as the logged
        // column does. The work grows with points times triangles, so large samples make this test
        // slow.
        const double exhaustive = LargestDistance(PointsOf(in), TrianglesOf(out));
        // Throws if the column does not start with a number, which gtest reports as a failure of
        // this test.
        const double logged = std::stod(c[11]);
        EXPECT_NEAR(exhaustive, logged, 1e-5);
        // Holds the result itself to the tolerance, not just the log to the result. The 0.1
        // belongs with the "0.100000" expected above; change both together.
        EXPECT_LE(exhaustive, 0.1 + 1e-5);
    }
}
} // namespace decimator_log_oracle_test

// The vertex splitting check's pieces: the parameter's print, the coloured
// mesh's file name, the log read back as the file it is (UTF-16 with a
// byte-order mark and CR LF line ends), the coloured mesh read back by
// OpenMesh's reader; and the split oracle over every generated sample of
// the decimator folder, split as the check splits it.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Utf16LogText.h"
#include "meshproc/VertexSplitOracle.h"

#include <qnvMeshVertexSplittingTestHelpers.h>

#include <qnArdevalCore/meshproc/qnvMeshVertexSplitter.h>

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileFinder.h>
#include <misc/qnTxtOutputStream.h>

#include <OpenMesh/Core/IO/MeshIO.hh>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace mesh_vertex_splitting_helpers_test
{
namespace fs = std::filesystem;
namespace oracle = vertex_split_oracle;
using namespace ArdevalMeshTesting;
using Ardeval::qnvMeshVertexSplitter;
using Ardeval::qnvOpenMesh;

// The process id keeps test processes that run side by side off each other's files. Within one
// process the same name gives the same path, so each use needs a name of its own.
fs::path TempPath(const std::string& name)
{
    return fs::temp_directory_path() / ("splitting_helpers_" + std::to_string(getpid()) + "_" + name);
}

using utf16_log_text::ReadUtf16Units;
using utf16_log_text::Split;

TEST(MeshVertexSplittingTestHelpers, PrintAndMeshFileName)
{
    qnSplittingParameters p;
    // Only the file name is set, so the first two checks also pin the default tolerance and angle.
    p.fileName = qnFileName(misc::qnstring(L"/work/samples/DecimatorTest/part.stl"));
    std::ostringstream text;
    text << p;
    EXPECT_EQ("/work/samples/DecimatorTest/part.stl with tolerance 0.01 and max normal deviation angle 0.34",
              text.str());
    // The coloured mesh goes into an output folder beside the sample and loses the .stl ending.
    // The numbers have six decimals here, unlike the short form in the print above.
    EXPECT_EQ(L"/work/samples/DecimatorTest/output/part_split_tol0.010000_maxDevAngle0.340000.om",
              GetSplitMeshFileName(p).GetFullPath().ToStdWString());
    // Both values differ from the defaults, to show that the print follows the fields, and both
    // are exact in binary.
    p.tolerance = 0.5f;
    p.maxNormalDeviationAngle = 1.25f;
    std::ostringstream other;
    other << p;
    EXPECT_EQ("/work/samples/DecimatorTest/part.stl with tolerance 0.5 and max normal deviation angle 1.25",
              other.str());
}

TEST(MeshVertexSplittingTestHelpers, LogHeaderAndLines)
{
    const fs::path file = TempPath("SplitLog.csv");
    {
        // The stream and the log live only in this inner block, so they are gone, and their text
        // is in the file, before it is read back.
        misc::qnAutoPointer<misc::qnStdTxtOutputStream> stream(
            new misc::qnStdTxtOutputStream(misc::qnstring(file.string())));
        misc::qnTxtOutputStreamPtr log(stream);
        WriteSplitLogHeader(log);
        qnSplitLogLine line;
        line.name = misc::qnstring(L"part.stl");
        line.inputTriangles = 12;
        line.inputPoints = 8;
        line.verticesInSubmeshes = 300;
        line.submeshCount = 2;
        line.tolerance = 0.01f;
        line.maxNormalDeviationAngle = 0.34f;
        line.conversionTime = 0.25;
        line.splittingTime = 1.5;
        line.submeshSizes = {100, 200};
        WriteSplitLogLine(log, line);
        // The same record is used again, so the input counts, tolerances and times carry over into
        // the second row; only what is set here changes.
        line.name = misc::qnstring(L"cube.stl");
        line.verticesInSubmeshes = 0;
        line.submeshCount = 0;
        // With no sizes the last column is empty, and the row ends in a tab followed straight by
        // CR LF.
        line.submeshSizes.clear();
        WriteSplitLogLine(log, line);
    }
    // The header closes with a tab after its last title while a filled row does not. The mark can
    // stand directly before "Name" because N is no hex digit; a letter from A to F there would be
    // taken into the escape.
    const std::wstring expected =
        L"\xFEFFName\t#triangles in input\t#vertices in input\t#vertices in "
        L"submeshes\t#submeshes\ttolerance\t"
        L"max normal angle\tconversion time\tsplitting time\t#submesh vertices\t\r\n"
        L"part.stl\t12\t8\t300\t2\t0.010000\t0.340000\t0.250000\t1.500000\t100 200\r\n"
        L"cube.stl\t12\t8\t0\t0\t0.010000\t0.340000\t0.250000\t1.500000\t\r\n";
    EXPECT_EQ(expected, ReadUtf16Units(file));
    fs::remove(file);
}

// Reads OpenMesh's own file with its face colours.
bool ReadColouredMesh(qnvOpenMesh& mesh, const fs::path& file)
{
    // The mesh needs its colour storage before the read, or the reader has nowhere to put the face
    // colours.
    mesh.request_face_colors();
    OpenMesh::IO::Options options(OpenMesh::IO::Options::FaceColor);
    // The options go in as a request and come back telling what the file held, so they are asked
    // only after the read has succeeded.
    return OpenMesh::IO::read_mesh(mesh, file.string(), options) && options.face_has_color();
}

TEST(MeshVertexSplittingTestHelpers, ColouredMeshReadsBack)
{
    // A strip of four triangles over six vertices: ids 0 0 0 | 1 1 | none.
    qnvOpenMesh mesh;
    std::vector<OpenMesh::VertexHandle> v;
    // Integer division and remainder set the points in a zigzag of three columns: vertex 3 lands
    // at (1,1) and vertex 4 at (2,0).
    for (int i = 0; i < 6; ++i)
        v.push_back(mesh.add_vertex(qnvOpenMesh::Point(float(i / 2), float(i % 2), 0)));
    // Neighbours run along their shared edge in opposite directions, v1 to v2 here and v2 to v1 in
    // the next face. OpenMesh refuses a face that would use an edge twice in the same direction.
    mesh.add_face(v[0], v[1], v[2]);
    mesh.add_face(v[1], v[3], v[2]);
    mesh.add_face(v[2], v[3], v[4]);
    mesh.add_face(v[3], v[5], v[4]);
    OpenMesh::VPropHandleT<int> id;
    mesh.add_property(id);
    // By corners, the faces get ids 0 0 0, then 0 1 0, then 0 1 1, then 1 none 1. Only the first
    // lies wholly in one submesh, so it alone is expected blue and the other three black.
    const int ids[6] = {0, 0, 0, 1, 1, qnvMeshVertexSplitter::kUnassigned};
    for (int i = 0; i < 6; ++i)
        mesh.property(id, v[std::size_t(i)]) = ids[i];
    ColourFacesBySubmesh(mesh, id.idx());
    const fs::path file = TempPath("strip.om");
    ASSERT_TRUE(WriteColouredMesh(mesh, misc::qnstring(file.string())));
    qnvOpenMesh back;
    ASSERT_TRUE(ReadColouredMesh(back, file));
    // Removed ahead of the checks that follow, so a wrong count or colour leaves no file behind.
    fs::remove(file);
    ASSERT_EQ(4u, back.n_faces());
    // The oracle answers with an empty text when all is well and with a message otherwise.
    EXPECT_EQ("", oracle::CheckFaceColours(back, std::vector<std::int32_t>(ids, ids + 6)));
    EXPECT_EQ(qnvOpenMesh::Color(0, 0, 255), back.color(OpenMesh::FaceHandle(0)));
    for (int f = 1; f < 4; ++f)
        EXPECT_EQ(qnvOpenMesh::Color(0, 0, 0), back.color(OpenMesh::FaceHandle(f)));
    // A colouring that marks a border face blue is caught.
    back.set_color(OpenMesh::FaceHandle(2), qnvOpenMesh::Color(0, 0, 255));
    EXPECT_NE("", oracle::CheckFaceColours(back, std::vector<std::int32_t>(ids, ids + 6)));
}

// Run in the program's working folder after the program (QN_REQUIRE_SPLIT_SAMPLES
// set), it needs the samples and the program's coloured meshes and log;
// elsewhere it has no samples to check.
TEST(SplitSampleOracle, EverySampleOfTheDecimatorFolder)
{
    const fs::path folder = fs::current_path() / "samples" / "DecimatorTest";
    misc::qnFileFinder finder(misc::qnstring(folder.string()), misc::qnstring(L"*.stl"));
    // The sorting matters: log rows carry no key that is searched for, and the loop below pairs
    // them with the files by position.
    finder.FindFiles(false, misc::qnFileFinder::SortByPath);
    // Merely being set is enough; the variable's value is not looked at.
    const bool required = std::getenv("QN_REQUIRE_SPLIT_SAMPLES") != nullptr;
    if (finder.GetFiles().empty())
    {
        if (required)
            FAIL() << "no samples in " << folder;
        GTEST_SKIP() << "no samples in " << folder;
    }
    std::vector<std::wstring> lines;
    if (required)
    {
        const std::wstring log = ReadUtf16Units(folder / "output" / "SplitLog.csv");
        // Guards the access to the first character and the cut after it against an empty file.
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(L'\xFEFF', log[0]);
        // Splitting at the line feed leaves the carriage return on each line, so the header above
        // and the last field of every row are compared with a trailing CR.
        lines = Split(log.substr(1), L'\n');
        // With three samples that makes five pieces: the header, three rows and the empty rest.
        ASSERT_EQ(finder.GetFiles().size() + 2,
                  lines.size()); // the header, a row per sample, nothing after the last line end
        EXPECT_EQ(L"", lines.back());
        EXPECT_EQ(
            L"Name\t#triangles in input\t#vertices in input\t#vertices in submeshes\t#submeshes\ttolerance\t"
            L"max normal angle\tconversion time\tsplitting time\t#submesh vertices\t\r",
            lines[0]);
    }
    // Row 0 is the header.
    std::size_t row = 1;
    for (const misc::qnstring& file : finder.GetFiles())
    {
        SCOPED_TRACE(file.ToStdString());
        using Mesh = cadcam::qnTMesh<float>;
        Mesh input(Mesh::PointVector(), Mesh::TriangleVector(), measures::qnUnitsFactory::Millimeters);
        cadcam::STLHeaderColor colour;
        cadcam::ReadMeshFromSTLFile<float>(qnFileName(file), input, colour, true, true);
        qnvOpenMesh mesh;
        Ardeval::qnTriangleCollector::ImportToOpenMesh(mesh, input);
        qnvMeshVertexSplitter splitter;
        // These settings have to agree with the ones the program ran with, because its meshes and
        // rows are compared with this split. The log check below expects the same 0.01 and 0.34.
        splitter.distanceTolerance = 0.01f;
        // The splitter takes the angle limit as a cosine, about 0.9428 for 0.34 radians; a wider
        // angle means a smaller cosine.
        splitter.minNormalCosine = std::cos(0.34f);
        splitter.minSubmeshVertices = 100;
        splitter.submeshCountDivisor = 16;
        splitter.maxSubmeshVerticesLowerBound = 25000;
        qnvMeshVertexSplitter::SubmeshList submeshes;
        splitter.Split(mesh, submeshes);
        // Copied into a plain list by vertex index, so the same ids can judge meshes read back
        // from file, which do not bring the splitter's property along. This needs the file to keep
        // the order of vertices and faces.
        const std::vector<std::int32_t> ids = oracle::VertexIds(mesh, splitter.submeshIdProperty);
        // The last argument is the minimum submesh size set on the splitter above; the two must
        // change together.
        EXPECT_EQ("", oracle::CheckSubmeshes(mesh, ids, submeshes, 100));

        ColourFacesBySubmesh(mesh, splitter.submeshIdProperty);
        const fs::path om = TempPath(fs::path(file.ToStdString()).stem().string() + ".om");
        ASSERT_TRUE(WriteColouredMesh(mesh, misc::qnstring(om.string())));
        qnvOpenMesh back;
        ASSERT_TRUE(ReadColouredMesh(back, om));
        fs::remove(om);
        EXPECT_EQ(mesh.n_faces(), back.n_faces());
        EXPECT_EQ("", oracle::CheckFaceColours(back, ids));
        // Without the program's output the sample is done here, and the row counter and the empty
        // list of lines stay untouched.
        if (!required)
            continue;

        // The program's own file and row, split the same way.
        qnSplittingParameters p;
        p.fileName = qnFileName(file);
        qnvOpenMesh written;
        ASSERT_TRUE(ReadColouredMesh(written, fs::path(GetSplitMeshFileName(p).GetFullPath().ToStdString())));
        EXPECT_EQ(mesh.n_faces(), written.n_faces());
        EXPECT_EQ("", oracle::CheckFaceColours(written, ids));
        const std::vector<std::wstring> fields = Split(lines[row++], L'\t');
        // Fields 7 and 8, the two times, differ from run to run and are left unchecked.
        ASSERT_EQ(10u, fields.size());
        EXPECT_EQ(qnFileName(file).GetNameWithExtension().ToStdWString(), fields[0]);
        EXPECT_EQ(std::to_wstring(input.GetNumberOfTriangles()), fields[1]);
        EXPECT_EQ(std::to_wstring(input.GetNumberOfPoints()), fields[2]);
        EXPECT_EQ(std::to_wstring(submeshes.size()), fields[4]);
        EXPECT_EQ(L"0.010000", fields[5]);
        EXPECT_EQ(L"0.340000", fields[6]);
        // Rebuilds the last column from this split: sizes 100 and 200 give "100 200", with a blank
        // only between entries. No submeshes give an empty text, which still matches a field
        // holding just the CR.
        std::wstring sizes;
        std::size_t total = 0;
        for (const auto& s : submeshes)
        {
            sizes += (sizes.empty() ? L"" : L" ") + std::to_wstring(s.size());
            total += s.size();
        }
        EXPECT_EQ(std::to_wstring(total), fields[3]);
        EXPECT_EQ(sizes + L"\r", fields[9]);
    }
}
} // namespace mesh_vertex_splitting_helpers_test

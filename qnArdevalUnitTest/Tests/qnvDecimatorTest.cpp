// The library's decimator (or the reference decimator) over every STL sample
// of the sample folder: the result written as binary STL, one line of
// counts, distances and times per sample in a tab-separated UTF-16 log, and a
// failure when the result leaves the tolerance, gains triangles or open
// edges, or either mesh has an irregular edge.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "qnvmeshdecimator_old.h"

#include <qnvDecimatorTestParameters.h>

#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>
#include <qnArdevalUtil/qnvMeshStatistics.h>

#include <mesh/qnDistCalc.h>
#include <mesh/qnDistToolMeshPoint.h>
#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <meshtools/qnTriangleCollector.h>
#include <misc/qnFileFinder.h>
#include <misc/qnFileName.h>
#include <misc/qnTimer.h>
#include <misc/qnTxtOutputStream.h>

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ArdevalMeshTesting
{
using Ardeval::SimpleChangeableMesh::MeshStatistics;
using Mesh = cadcam::qnTMesh<float>;

namespace
{
// Runs when googletest expands the parameters, before a fixture is set up, so the working
// directory at that moment decides which samples are found. Sorting by path keeps the order of the
// parameters, and with it the test numbers, stable for an unchanged folder.
std::vector<qnDecimatorParameters> GetDecimatorParameters()
{
    const qnFileName folder(
        misc::qnstring(boost::filesystem::current_path().string() + "/samples/DecimatorTest"), 0);
    misc::qnFileFinder finder(folder.GetFullPath(), misc::qnstring(L"*.stl"));
    finder.FindFiles(false, misc::qnFileFinder::SortByPath);
    // One tolerance for the samples and an empty list of triangle budgets.
    const std::vector<float> tolerances = {0.1f};
    const std::vector<std::int32_t> budgets = {};
    return MakeDecimatorParameters(finder.GetFiles(), tolerances, budgets);
}
} // namespace

class qnDecimatorTest : public testing::TestWithParam<qnDecimatorParameters>
{
public:
    // Called once for the whole suite, so the samples share one log file and one title row.
    static void SetUpTestCase()
    {
        qnFileName log(
            misc::qnstring(boost::filesystem::current_path().string() + "/samples/DecimatorTest/output/"), 0);
        // The name holds only the folder at this point. The folder must exist before the stream
        // opens a file in it, so the file name and extension are appended afterwards.
        if (!misc::qnFileSystem::DirectoryExists(log.GetFullPath()))
            misc::qnFileSystem::CreateDirectories(log.GetFullPath(), 0);
        log.AppendToName(misc::qnstring(L"DecimatorLog"));
        log.AppendToExtension(misc::qnstring(L"csv"));
        decimatorLogStream = misc::qnAutoPointer<misc::qnStdTxtOutputStream>(
            new misc::qnStdTxtOutputStream(log.GetFullPath()));
        decimatorLog = misc::qnTxtOutputStreamPtr(decimatorLogStream);
        // The titles must keep the order in which DecimatorCheck writes its values. Fifteen
        // columns are named here and fifteen values follow per sample; a column added in one place
        // must be added in the other.
        for (const wchar_t* title :
             {L"Name\t", L"#triangle in input\t", L"#triangles in output\t", L"#triangles target\t",
              L"mode\t", L"#unmatched edges in input\t", L"#unmatched edges in output\t",
              L"#irregular edges in input\t", L"#irregular edges in output\t", L"tolerance\t",
              L"mesh distance\t", L"distance from vertices\t", L"conversion time\t", L"decimation time\t",
              L"re-conversion time"})
            decimatorLog.WriteText(title);
        decimatorLog.WriteText(L"\n");
    }

    static void TearDownTestCase()
    {
        // The text writer is released before the stream it was built on, the reverse of the order
        // of creation.
        decimatorLog.Reset();
        decimatorLogStream.Reset();
    }

    // Does the complete work for one sample, from reading to writing, and times its three
    // conversion steps separately. The test body then only measures and compares the two meshes.
    void SetUp() override
    {
        decimatorInputMesh = misc::qnAutoPointer<Mesh>(new Mesh(measures::qnUnitsFactory::Millimeters));
        decimatorOutputMesh = misc::qnAutoPointer<Mesh>(new Mesh(measures::qnUnitsFactory::Millimeters));
        const qnDecimatorParameters& p = GetParam();
        cadcam::STLHeaderColor colour;
        cadcam::ReadMeshFromSTLFile<float>(p.fileName, *decimatorInputMesh, colour, true, true);

        qnPerformanceTimer timer;
        timer.Start();
        Ardeval::qnvOpenMesh openMesh;
        Ardeval::qnTriangleCollector::ImportToOpenMesh(openMesh, *decimatorInputMesh);
        conversionTime = timer.Stop();
        // Restarted after each step, so the three times do not include one another. Reading and
        // writing the STL files is outside all of them.
        timer.Start();
        // Cleared for a mode the switch does not know. The output mesh then stays empty, and the
        // last two times keep the 0 they had before.
        bool decimated = true;
        switch (p.mode)
        {
        case Old:
            Ardeval::qnvMeshDecimatorOld(openMesh, p.tolerance).CollapseEdges();
            break;
        case Speed:
        case Size:
            // Speed and Size share this call and differ only in the flag that compares the mode.
            // Like the reference decimator they work to the tolerance, whereas MeshSize below
            // works to a number of triangles.
            Ardeval::DecimateOpenMesh(openMesh, p.tolerance, p.mode == Speed, true, false, 1.04f, 10.0f, 16,
                                      100, 25000, 100, 500, 150, 5);
            break;
        case MeshSize:
            Ardeval::DecimateOpenMeshToFaceCount(openMesh, p.numberOfTriangles, true, false);
            break;
        default:
            decimated = false;
            break;
        }
        if (decimated)
        {
            decimationTime = timer.Stop();
            timer.Start();
            // Despite its name the call goes the other way here: it fills the output mesh from the
            // decimated openMesh.
            Ardeval::qnTriangleCollector::ToOpenMesh(openMesh, *decimatorOutputMesh);
            reconversionTime = timer.Stop();
        }
        // Written before the checks run, so the result of a failing sample is on disk as well.
        cadcam::WriteMeshToSTLFile<float>(DecimatorOutputFileName(p), *decimatorOutputMesh, true, true, true);
    }

    // The members are static and would otherwise keep the last meshes alive. Setting the times to
    // 0 keeps one sample's values out of the next row.
    void TearDown() override
    {
        decimatorInputMesh.Reset();
        decimatorOutputMesh.Reset();
        conversionTime = 0;
        decimationTime = 0;
        reconversionTime = 0;
    }

protected:
    // Static because googletest creates a new fixture object for each parameter, while the log has
    // to last for the whole suite and is opened in a static function.
    static misc::qnAutoPointer<Mesh> decimatorInputMesh;
    static misc::qnAutoPointer<Mesh> decimatorOutputMesh;
    static double conversionTime;
    static double decimationTime;
    static double reconversionTime;
    static misc::qnAutoPointer<misc::qnStdTxtOutputStream> decimatorLogStream;
    static misc::qnTxtOutputStreamPtr decimatorLog;
};

misc::qnAutoPointer<Mesh> qnDecimatorTest::decimatorInputMesh;
misc::qnAutoPointer<Mesh> qnDecimatorTest::decimatorOutputMesh;
double qnDecimatorTest::conversionTime = 0;
double qnDecimatorTest::decimationTime = 0;
double qnDecimatorTest::reconversionTime = 0;
misc::qnAutoPointer<misc::qnStdTxtOutputStream> qnDecimatorTest::decimatorLogStream;
misc::qnTxtOutputStreamPtr qnDecimatorTest::decimatorLog;

TEST_P(qnDecimatorTest, DecimatorCheck)
{
    const MeshStatistics inputStats(*decimatorInputMesh);
    const MeshStatistics outputStats(*decimatorOutputMesh);
    const float maxDistanceMesh =
        distTool::CreateMaxDevCalc(decimatorInputMesh.Get(), decimatorOutputMesh.Get(), true)->GetDistance();
    float maxDistanceVertices = 0;
    {
        // Measures from the input's vertices to the output mesh, not the other way round. The
        // absolute value makes a deviation to either side count, and an input without points
        // leaves the maximum at 0. The block frees the calculator before the log is written.
        const distTool::CalculatorPointer toOutput =
            distTool::CreateMeshPointDistCalc(decimatorOutputMesh.Get(), 100, 100);
        for (const auto& point : decimatorInputMesh->GetPoints())
            maxDistanceVertices = std::max(maxDistanceVertices, std::fabs(toOutput->GetDistance(point)));
    }

    const qnDecimatorParameters& p = GetParam();
    // The row is written before the assertions, since a failing ASSERT leaves the test body at
    // once and the sample would be missing from the log.
    decimatorLog.WriteString(p.fileName.GetNameWithExtension()).WriteText(L"\t");
    decimatorLog.WriteUInt64(inputStats.triangles.numTriangles).WriteText(L"\t");
    decimatorLog.WriteUInt64(outputStats.triangles.numTriangles).WriteText(L"\t");
    decimatorLog.WriteInt(p.numberOfTriangles).WriteText(L"\t");
    // No tab is written after this value, unlike its neighbours, so the text has to bring its own
    // or the following columns shift.
    decimatorLog.WriteText(DecimationModeLogText(p.mode));
    decimatorLog.WriteUInt64(inputStats.edges.numUnmatchedEdges).WriteText(L"\t");
    decimatorLog.WriteUInt64(outputStats.edges.numUnmatchedEdges).WriteText(L"\t");
    decimatorLog.WriteUInt64(inputStats.edges.numIrregularEdges).WriteText(L"\t");
    decimatorLog.WriteUInt64(outputStats.edges.numIrregularEdges).WriteText(L"\t");
    decimatorLog.WriteFloat(p.tolerance).WriteText(L"\t");
    decimatorLog.WriteFloat(maxDistanceMesh).WriteText(L"\t");
    decimatorLog.WriteFloat(maxDistanceVertices).WriteText(L"\t");
    decimatorLog.WriteDouble(conversionTime).WriteText(L"\t");
    decimatorLog.WriteDouble(decimationTime).WriteText(L"\t");
    decimatorLog.WriteDouble(reconversionTime).WriteText(L"\n");

    // A run to a triangle budget may move the surface as far as it needs, so only its count is
    // checked. The other modes must keep both measured distances within the tolerance.
    if (p.mode == MeshSize)
    {
        ASSERT_LE(outputStats.triangles.numTriangles, GetParam().GetNumberOfTriangles());
    }
    else
    {
        ASSERT_LE(maxDistanceMesh, GetParam().GetTolerance());
        ASSERT_LE(maxDistanceVertices, GetParam().GetTolerance());
    }
    // An equal count passes, so a sample that cannot be reduced is no failure.
    ASSERT_LE(decimatorOutputMesh->GetNumberOfTriangles(), decimatorInputMesh->GetNumberOfTriangles())
        << "Triangle number increased: was " << decimatorInputMesh->GetNumberOfTriangles()
        << " is now: " << decimatorOutputMesh->GetNumberOfTriangles();
    // Samples may have open edges of their own; only an increase fails.
    ASSERT_LE(outputStats.edges.numUnmatchedEdges, inputStats.edges.numUnmatchedEdges)
        << "Number of unmatched edges increased: was " << inputStats.edges.numUnmatchedEdges
        << " is now: " << outputStats.edges.numUnmatchedEdges;
    // Irregular edges in the sample itself fail the test too, whatever the decimator made of them.
    // This check comes late, so an earlier failure hides it, but the log row has both counts.
    ASSERT_EQ(0, inputStats.edges.numIrregularEdges) << "Irregular edges in input.";
    ASSERT_EQ(0, outputStats.edges.numIrregularEdges) << "Irregular edges in output.";
}

// An empty sample folder instantiates nothing, which is no failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(qnDecimatorTest);
// Creates one test per parameter set, so each sample passes or fails on its own.
INSTANTIATE_TEST_SUITE_P(DecimatorBasic, qnDecimatorTest, testing::ValuesIn(GetDecimatorParameters()));
} // namespace ArdevalMeshTesting

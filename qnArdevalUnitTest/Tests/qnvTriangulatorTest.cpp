// Both stock triangulators over every stock of the sample folder: the mesh
// written as binary STL, analysed formally and geometrically, one line of
// figures and times per run in a tab-separated UTF-16 log, and a failure for
// any unmatched or irregular edge.
#include <qnvTriangulatorTestParameters.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>
#include <qnArdevalUtil/qnvMeshStatistics.h>
#include <qnArdevalUtil/qnvSimpleChangeableMesh.h>

#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileFinder.h>
#include <misc/qnFileName.h>
#include <misc/qnTimer.h>
#include <misc/qnTxtOutputStream.h>

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <ctime>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

namespace ArdevalTriangulatorTesting
{
using Ardeval::qnvEngine;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::SimpleChangeableMesh::MeshStatistics;
using Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges;
using Ardeval::SimpleChangeableMesh::TriangleQualityStatistics;
using Mesh = cadcam::qnTMesh<float>;

namespace
{
// Puts the modes in the outer loop and the files in the inner one, so the runs of mode 1 come
// before those of mode 0: files a.wp and b.wp give a/1, b/1, a/0, b/0. GoogleTest calls this while
// it registers the tests, before any fixture code runs, so the working directory must by then be
// the one that holds samples.
std::list<qnvTriangulatorParameters> GetTriangulatorParameters()
{
    const qnFileName folder(misc::qnstring(boost::filesystem::current_path().string() + "/samples/TriangulatorTest"),
                            0);
    misc::qnFileFinder finder(folder.GetFullPath(), misc::qnstring(L"*.wp"));
    // GoogleTest builds each test's name from the parameter's position in the list, so sorting
    // keeps the names stable as long as the folder's content stays the same.
    finder.FindFiles(false, misc::qnFileFinder::SortByPath);
    std::list<qnvTriangulatorParameters> parameters;
    for (const std::int32_t mode : {1, 0})
        for (const misc::qnstring& file : finder.GetFiles())
        {
            qnvTriangulatorParameters p;
            p.fileName = qnFileName(file, 0);
            p.tolerance = 0.01f;
            p.sharpenEdges = false;
            p.mode = mode;
            parameters.push_back(p);
        }
    return parameters;
}

std::wstring GetTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct rather than a shared static one and returns null if
    // the time cannot be represented.
    if (localtime_r(&now, &local) == nullptr)
        throw std::runtime_error("could not convert calendar time to local time");
    wchar_t text[32];
    // The format yields eight digits, an underscore and six digits: 15 characters plus the
    // terminator, well within 32. wcsftime leaves the buffer unspecified if the text does not fit,
    // so a longer format needs this checked again.
    std::wcsftime(text, sizeof(text) / sizeof(text[0]), L"%Y%m%d_%H%M%S", &local);
    return text;
}

// The tab is part of the text, so the result goes straight to WriteText; the value helper in
// TestBody would add a second tab and shift the columns.
const wchar_t* BoolText(bool value)
{
    return value ? L"true\t" : L"false\t";
}
} // namespace

// GoogleTest creates a new fixture object for each parameter, so whatever must outlast a run,
// above all the log, is static. A run loads and triangulates in SetUp, analyses and logs in
// TestBody, and clears the shared state in TearDown. This relies on runs following one another
// without overlap.
class qnvTriangulatorTest : public testing::TestWithParam<qnvTriangulatorParameters>
{
public:
    static void SetUpTestCase()
    {
        qnFileName log(misc::qnstring(boost::filesystem::current_path().string() + "/samples/TriangulatorTest/output/"),
                       0);
        if (!misc::qnFileSystem::DirectoryExists(log.GetFullPath()))
            misc::qnFileSystem::CreateDirectories(log.GetFullPath(), 1);
        log.AppendToName(misc::qnstring(GetTimeStamp()));
        log.AppendToName(misc::qnstring(L"_TriangulatorLog"));
        log.AppendToExtension(misc::qnstring(L"csv"));
        logStream = misc::qnAutoPointer<misc::qnStdTxtOutputStream>(new misc::qnStdTxtOutputStream(log.GetFullPath()));
        logWriter = misc::qnAutoPointer<misc::qnTxtOutputStreamPtr>(new misc::qnTxtOutputStreamPtr(logStream));
        // These 26 titles must keep the order in which TestBody writes its values, since nothing
        // else ties a column to its title. The last title has no tab because the line break
        // follows it.
        for (const wchar_t* title :
             {L"Name\t", L"Mode\t", L"SharpenEdges\t", L"EnableDecimation5x\t", L"ParallelTriangulation\t",
              L"EliminateTVertices\t", L"#triangles in output\t", L"#unmatched edges\t", L"#irregular edges\t",
              L"tolerance\t", L"min smallest angle\t", L"max smallest angle\t", L"median smallest angle\t",
              L"#zero angles\t", L"min edge length\t", L"max edge length\t", L"median edge length\t",
              L"min triangle area\t", L"max triangle area\t", L"mesh area\t", L"reading wp time\t",
              L"triangulation time\t", L"time edgemesh conversion\t", L"time for formal analysis\t",
              L"time for geometric analysis\t", L"writing mesh time"})
            logWriter->WriteText(title);
        logWriter->WriteText(L"\n");
    }

    static void TearDownTestCase()
    {
        // The writer was constructed on the stream, so it is released first.
        logWriter.Reset();
        logStream.Reset();
    }

    void SetUp() override
    {
        // Every run starts with an empty mesh, because TestBody dereferences outputMesh unchecked
        // and a run without a usable stock never replaces it.
        outputMesh = misc::qnAutoPointer<Mesh>(
            new Mesh(Mesh::PointVector(), Mesh::TriangleVector(), measures::qnUnitsFactory::Millimeters));
        qnPerformanceTimer timer;
        timer.Start();
        {
            const std::unique_ptr<misc::qnBinInputStream> file =
                Ardeval::CreateBinInputStreamForFile(GetParam().fileName.GetFullPath());
            misc::qnAutoPointer<Ardeval::qnvWorkpiece> loaded;
            Ardeval::LoadStockFromBinStream(loaded, *file, true, nullptr);
            // Ownership leaves the smart pointer here, so each branch below must either hand the
            // raw pointer to stock or delete it.
            Ardeval::qnvWorkpiece* workpiece = loaded.Detach();
            auto* threeDirections = dynamic_cast<qnvExtFieldWorkpiece*>(workpiece);
            if (threeDirections != nullptr)
                stock = misc::qnAutoPointer<qnvExtFieldWorkpiece>(threeDirections);
            else
            {
                // A workpiece of another type is dropped and stock stays null, which makes both
                // triangulators return at once. The run still writes its log line, with zero
                // triangulation and writing times.
                stock.Reset();
                delete workpiece;
            }
        }
        readingWpTime = timer.Stop();
        // Triangulation happens here and not in the body, so TestBody handles both modes alike and
        // sees just the finished mesh.
        switch (GetParam().mode)
        {
        case 1:
            TriangulateNew();
            break;
        case 0:
            TriangulateOld();
            break;
        default:
            break;
        }
    }

    // Clearing the values matters as much as freeing the objects: the three flags are set by
    // TriangulateOld alone and the times are skipped when there is no stock, so leftovers would
    // show up in the next run's log line.
    void TearDown() override
    {
        stock.Reset();
        outputMesh.Reset();
        readingWpTime = 0;
        triangulationTime = 0;
        writingMeshTime = 0;
        enableDecimation5x = false;
        parallelTriangulation = false;
        eliminateTVertices = false;
    }

    void TestBody() override;

    // Derives the STL name from the stock's: part.wp becomes part_output_tol, then the tolerance,
    // then the suffix, in the subfolder output. The suffix keeps the two modes from overwriting
    // each other's file for the same stock. The time taken includes building the name.
    virtual void WriteOutputMesh(const misc::qnstring& suffix)
    {
        qnPerformanceTimer timer;
        timer.Start();
        qnFileName name = GetParam().fileName;
        name.SetExtension(misc::qnstring(L"stl"));
        name.AppendToName(misc::qnstring(L"_output_tol") + misc::FloatToString(GetParam().tolerance, 0));
        name.AppendToName(suffix);
        name.AppendToFolder(misc::qnstring(L"/output"));
        cadcam::WriteMeshToSTLFile<float>(name, *outputMesh, true, true, true);
        writingMeshTime = timer.Stop();
    }

    virtual void TriangulateNew()
    {
        if (!stock)
            return;
        qnPerformanceTimer timer;
        timer.Start();
        // Neither the tolerance nor sharpenEdges is passed on, so in the log lines of this mode
        // those two columns repeat the parameters and say nothing about the mesh.
        Ardeval::NailNeighbourTriangulator::GetMesh(*stock, outputMesh);
        triangulationTime = timer.Stop();
        WriteOutputMesh(misc::qnstring(L"_new"));
    }

    virtual void TriangulateOld()
    {
        if (!stock)
            return;
        qnvEngine engine;
        const Ardeval::qnvEngineDebug* settings = Ardeval::qnvEngineDebug::GetInstance();
        // The flags are copied from the engine's debug settings for the log only; this test does
        // not change them.
        enableDecimation5x = settings->m_EnableDecimation5x.value;
        parallelTriangulation = settings->m_ParallelTriangulation.value;
        eliminateTVertices = settings->m_EliminateTVertices.value == 1;
        // Updating the render manager and binding the engine come before the timer starts, so the
        // triangulation time covers just the sharp edge switch and the export.
        stock->GetRenderManager().UpdateAfterCut();
        const Ardeval::qnvStockCallbacks noCallbacks;
        engine.BindWorkpiece(*stock, noCallbacks);
        qnPerformanceTimer timer;
        timer.Start();
        stock->GetRenderManager().SetEnableSharpEdges(GetParam().sharpenEdges);
        outputMesh = engine.ExportStockTriangles(*stock, misc::qnstring(),
                                                 misc::qnAutoPointer<qnvEngine::StockMeshList>(),
                                                 misc::qnAutoPointer<qnvEngine::StockTagList>(), GetParam().tolerance);
        triangulationTime = timer.Stop();
        // Neither the engine nor its callbacks outlive this call.
        stock->SetCallbacks(nullptr);
        // The stock is static and lives on until TearDown, while engine and noCallbacks are locals
        // that end with this method. Both links must be cut, or the stock would keep pointers to
        // destroyed objects.
        stock->SetOwner(nullptr);
        WriteOutputMesh(misc::qnstring(L"_old"));
    }

protected:
    static misc::qnAutoPointer<qnvExtFieldWorkpiece> stock;
    static misc::qnAutoPointer<Mesh> outputMesh;
    static misc::qnAutoPointer<misc::qnStdTxtOutputStream> logStream;
    static misc::qnAutoPointer<misc::qnTxtOutputStreamPtr> logWriter;
    static double readingWpTime;
    static double triangulationTime;
    static double writingMeshTime;
    static bool enableDecimation5x;
    static bool parallelTriangulation;
    static bool eliminateTVertices;
};

misc::qnAutoPointer<qnvExtFieldWorkpiece> qnvTriangulatorTest::stock;
misc::qnAutoPointer<Mesh> qnvTriangulatorTest::outputMesh;
misc::qnAutoPointer<misc::qnStdTxtOutputStream> qnvTriangulatorTest::logStream;
misc::qnAutoPointer<misc::qnTxtOutputStreamPtr> qnvTriangulatorTest::logWriter;
double qnvTriangulatorTest::readingWpTime = 0;
double qnvTriangulatorTest::triangulationTime = 0;
double qnvTriangulatorTest::writingMeshTime = 0;
bool qnvTriangulatorTest::enableDecimation5x = false;
bool qnvTriangulatorTest::parallelTriangulation = false;
bool qnvTriangulatorTest::eliminateTVertices = false;

// Times three steps separately: the conversion to a mesh with edges, the formal analysis of its
// edges and the geometric analysis of its triangles. Both analyses read the same edgeMesh, so the
// conversion is paid once.
void qnvTriangulatorTest::TestBody()
{
    qnPerformanceTimer timer;
    timer.Start();
    const qnvSimpleChangeableMeshWithEdges<float> edgeMesh(*outputMesh);
    const double conversionTime = timer.Stop();
    timer.Start();
    const MeshStatistics outputStats(edgeMesh);
    const double formalTime = timer.Stop();
    timer.Start();
    const TriangleQualityStatistics geometry(edgeMesh, 1e-4f);
    const double geometricTime = timer.Stop();

    // Factor from radians to degrees, 180 / pi: an angle of 1.0472 is logged as about 60.
    const float degrees = float(57.29577951308232);
    const qnvTriangulatorParameters& p = GetParam();
    misc::qnTxtOutputStreamPtr& log = *logWriter;
    // Both helpers end their column with a tab, which is why the last column is written without
    // them.
    const auto value = [&log](const misc::qnstring& text) { log.WriteString(text).WriteText(L"\t"); };
    const auto count = [&log](std::uint64_t n) { log.WriteUInt64(n).WriteText(L"\t"); };
    value(p.fileName.GetNameWithExtension());
    log.WriteText(p.mode == 0 ? L"old\t" : p.mode == 1 ? L"new\t" : L"none\t");
    log.WriteText(BoolText(p.sharpenEdges));
    log.WriteText(BoolText(enableDecimation5x));
    log.WriteText(BoolText(parallelTriangulation));
    log.WriteText(BoolText(eliminateTVertices));
    count(outputStats.triangles.numTriangles);
    count(outputStats.edges.numUnmatchedEdges);
    count(outputStats.edges.numIrregularEdges);
    value(misc::FloatToString(p.tolerance, 0));
    value(misc::FloatToString(geometry.minAngle * degrees, 0));
    value(misc::FloatToString(geometry.maxAngle * degrees, 0));
    value(misc::FloatToString(geometry.medianAngle * degrees, 0));
    count(geometry.numSmallAngleTriangles);
    value(misc::FloatToString(geometry.minEdgeLength, 0));
    value(misc::FloatToString(geometry.maxEdgeLength, 0));
    value(misc::FloatToString(geometry.medianEdgeLength, 0));
    value(misc::FloatToString(geometry.minArea, 0));
    value(misc::FloatToString(geometry.maxArea, 0));
    value(misc::FloatToString(geometry.totalArea, 0));
    value(misc::DoubleToString(readingWpTime, 0));
    value(misc::DoubleToString(triangulationTime, 0));
    value(misc::DoubleToString(conversionTime, 0));
    value(misc::DoubleToString(formalTime, 0));
    value(misc::DoubleToString(geometricTime, 0));
    log.WriteString(misc::DoubleToString(writingMeshTime, 0)).WriteText(L"\n");

    // The checks come after the log line, so a failing run still leaves its figures in the log. A
    // failed ASSERT returns at once, so irregular edges are not reported when unmatched ones were
    // found.
    ASSERT_LE(outputStats.edges.numUnmatchedEdges, 0)
        << "Unmatched edges found: # = " << outputStats.edges.numUnmatchedEdges;
    ASSERT_EQ(0, outputStats.edges.numIrregularEdges)
        << "Irregular edges in output (orientation or too many triangles): # = "
        << outputStats.edges.numIrregularEdges;
}

// The check is the fixture's own body.
TEST_P(qnvTriangulatorTest, TriangulatorCheck)
{
    // TEST_P derives a class with a TestBody of its own, and this code is that body. The qualified
    // name is needed: a plain TestBody() would call itself without end.
    qnvTriangulatorTest::TestBody();
}

INSTANTIATE_TEST_SUITE_P(TriangulatorBasic, qnvTriangulatorTest, testing::ValuesIn(GetTriangulatorParameters()));
// Without any sample file the parameter list is empty, which GoogleTest would otherwise report as
// a failure of the suite.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(qnvTriangulatorTest);
} // namespace ArdevalTriangulatorTesting

// The vertex splitter over every STL sample of the decimator sample folder:
// each sample read, converted into an OpenMesh mesh and split into smooth
// submeshes, the mesh written with its faces coloured by submesh membership
// in OpenMesh's own binary format, and one line of counts and times per
// sample in a tab-separated UTF-16 log.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnvMeshVertexSplittingTestHelpers.h>

#include <qnArdevalCore/meshproc/qnvMeshVertexSplitter.h>

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnFileFinder.h>
#include <misc/qnFileName.h>
#include <misc/qnTimer.h>
#include <misc/qnTxtOutputStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <list>

namespace ArdevalMeshTesting
{
using Ardeval::qnvMeshVertexSplitter;
using Ardeval::qnvOpenMesh;
using Mesh = cadcam::qnTMesh<float>;

namespace
{
// Called when googletest expands the suite's parameters, before SetUpTestCase. It yields one entry
// per STL file found, with the same two limits for each.
std::list<qnSplittingParameters> GetSplittingParameters()
{
    const qnFileName folder(
        misc::qnstring(std::filesystem::current_path().string() + "/samples/DecimatorTest"));
    misc::qnFileFinder finder(folder.GetFullPath(), misc::qnstring(L"*.stl"));
    // Sorting by path ties the index in a test's name to the same file from run to run, as long as
    // the folder does not change.
    finder.FindFiles(false, misc::qnFileFinder::SortByPath);
    std::list<qnSplittingParameters> parameters;
    for (const misc::qnstring& file : finder.GetFiles())
    {
        qnSplittingParameters p;
        p.fileName = qnFileName(file);
        p.tolerance = 0.01f;
        // In radians, as SetUp passes it to std::cos; 0.34 is about 19.5 degrees.
        p.maxNormalDeviationAngle = 0.34f;
        parameters.push_back(p);
    }
    return parameters;
}
} // namespace

// The work is done and timed in SetUp, and the test body reports and checks its results. The log
// belongs to the whole suite, while the meshes and times are replaced for each sample.
class qnvMeshVertexSplittingTest : public testing::TestWithParam<qnSplittingParameters>
{
public:
    // Opens the log once and writes its header before the first sample adds a line. The log
    // members must be static because this function is.
    static void SetUpTestCase()
    {
        qnFileName log(
            misc::qnstring(std::filesystem::current_path().string() + "/samples/DecimatorTest/output/"));
        // The folder has to exist before the stream below opens a file in it.
        if (!misc::qnFileSystem::DirectoryExists(log.GetFullPath()))
            misc::qnFileSystem::CreateDirectories(log.GetFullPath(), 1);
        log.AppendToName(misc::qnstring(L"SplitLog"));
        log.SetExtension(misc::qnstring(L"csv"));
        splitLogStream = misc::qnAutoPointer<misc::qnStdTxtOutputStream>(
            new misc::qnStdTxtOutputStream(log.GetFullPath()));
        // Both pointers refer to one stream: the log functions take the general stream type, while
        // splitLogStream keeps the concrete one.
        splitLog = misc::qnTxtOutputStreamPtr(splitLogStream);
        WriteSplitLogHeader(splitLog);
    }

    static void TearDownTestCase()
    {
        // Released here and not in TearDown, which runs after each sample and would close the log
        // to the ones that follow.
        splitLog.Reset();
        splitLogStream.Reset();
    }

    // Reading the STL file is done before the timer starts, and colouring and writing after its
    // last stop. The two times thus cover the conversion and the split alone, apart from the small
    // setup of the splitter.
    void SetUp() override
    {
        inputMesh = misc::qnAutoPointer<Mesh>(
            new Mesh(Mesh::PointVector(), Mesh::TriangleVector(), measures::qnUnitsFactory::Millimeters));
        cadcam::STLHeaderColor colour;
        cadcam::ReadMeshFromSTLFile<float>(GetParam().fileName, *inputMesh, colour, true, true);
        qnPerformanceTimer timer;
        timer.Start();
        openMesh = misc::qnAutoPointer<qnvOpenMesh>(new qnvOpenMesh());
        Ardeval::qnTriangleCollector::ImportToOpenMesh(*openMesh, *inputMesh);
        conversionTime = timer.Stop();
        timer.Start();

        qnvMeshVertexSplitter splitter;
        splitter.distanceTolerance = GetParam().tolerance;
        // The cosine falls as the angle grows, so the largest allowed angle becomes the smallest
        // allowed cosine: cos(0.34) is about 0.943.
        splitter.minNormalCosine = std::cos(GetParam().maxNormalDeviationAngle);
        // The largest signed 32-bit value, which leaves the submesh size without a practical upper
        // limit here.
        splitter.maxSubmeshVertices = 2147483647;
        splitter.minSubmeshVertices = 100;
        splitter.submeshCountDivisor = 16;
        splitter.maxSubmeshVerticesLowerBound = 25000;
        splitter.distanceProperty = -1;
        splitter.submeshIdProperty = -1;
        splitter.heapPositionProperty = -1;
        submeshes =
            misc::qnAutoPointer<qnvMeshVertexSplitter::SubmeshList>(new qnvMeshVertexSplitter::SubmeshList());
        splitter.Split(*openMesh, *submeshes);
        splittingTime = timer.Stop();

        const qnFileName coloured = GetSplitMeshFileName(GetParam());
        // The property id is read back from the splitter after Split, so the colouring must come
        // after the split and while the splitter still exists.
        ColourFacesBySubmesh(*openMesh, splitter.submeshIdProperty);
        // A file that cannot be written does not fail the run.
        (void)WriteColouredMesh(*openMesh, coloured.GetFullPath());
    }

    // The members are static and outlive the fixture object, so without this the meshes of one
    // sample would stay in memory until the next one replaced them.
    void TearDown() override
    {
        inputMesh.Reset();
        openMesh.Reset();
        submeshes.Reset();
        conversionTime = 0;
        splittingTime = 0;
    }

protected:
    static misc::qnAutoPointer<Mesh> inputMesh;
    static misc::qnAutoPointer<qnvOpenMesh> openMesh;
    static misc::qnAutoPointer<qnvMeshVertexSplitter::SubmeshList> submeshes;
    static double conversionTime;
    static double splittingTime;
    static misc::qnAutoPointer<misc::qnStdTxtOutputStream> splitLogStream;
    static misc::qnTxtOutputStreamPtr splitLog;
};

// Static data members need these definitions outside the class. They start out empty or zero until
// SetUpTestCase and SetUp fill them.
misc::qnAutoPointer<Mesh> qnvMeshVertexSplittingTest::inputMesh;
misc::qnAutoPointer<qnvOpenMesh> qnvMeshVertexSplittingTest::openMesh;
misc::qnAutoPointer<qnvMeshVertexSplitter::SubmeshList> qnvMeshVertexSplittingTest::submeshes;
double qnvMeshVertexSplittingTest::conversionTime = 0;
double qnvMeshVertexSplittingTest::splittingTime = 0;
misc::qnAutoPointer<misc::qnStdTxtOutputStream> qnvMeshVertexSplittingTest::splitLogStream;
misc::qnTxtOutputStreamPtr qnvMeshVertexSplittingTest::splitLog;

TEST_P(qnvMeshVertexSplittingTest, SplittingColour)
{
    qnSplitLogLine line;
    // The sum is kept in 64 bits, apart from the size type of the submesh containers. A vertex
    // that lies in two submeshes counts twice in it, which is what the final check relies on.
    std::uint64_t verticesInSubmeshes = 0;
    for (const auto& submesh : *submeshes)
    {
        verticesInSubmeshes += submesh.size();
        line.submeshSizes.push_back(submesh.size());
    }
    line.name = GetParam().fileName.GetNameWithExtension();
    // Triangles and points are those of the mesh as read from the file, whereas the final check
    // uses the vertex count of the converted mesh, the one that was split.
    line.inputTriangles = inputMesh->GetNumberOfTriangles();
    line.inputPoints = inputMesh->GetNumberOfPoints();
    line.verticesInSubmeshes = verticesInSubmeshes;
    line.submeshCount = submeshes->size();
    line.tolerance = GetParam().tolerance;
    line.maxNormalDeviationAngle = GetParam().maxNormalDeviationAngle;
    line.conversionTime = conversionTime;
    line.splittingTime = splittingTime;
    // The line is written before the assertion, so a sample that fails still appears in the log
    // with its numbers.
    WriteSplitLogLine(splitLog, line);

    // Disjoint submeshes hold no more vertices than the mesh.
    ASSERT_LE(verticesInSubmeshes, openMesh->n_vertices());
}

INSTANTIATE_TEST_SUITE_P(SplitterBasic, qnvMeshVertexSplittingTest,
                         testing::ValuesIn(GetSplittingParameters()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(qnvMeshVertexSplittingTest);
} // namespace ArdevalMeshTesting

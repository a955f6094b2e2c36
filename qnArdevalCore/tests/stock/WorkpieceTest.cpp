/*
 * Checks what qnvWorkpiece does itself, through a RecordingWorkpiece that notes the calls and
 * boxes it receives and returns figures the tests set beforehand. Initialisation is followed from
 * the stock box through clipping and widening to the recorded calls, then the tolerance, the
 * memory estimate and the recognition of box meshes. The later tests cover state that depends on
 * an earlier Initialize or AddVolume: the intersection structures, the extents and field
 * coordinates, and the triangulation moved into world coordinates.
 */
#include "DiagnosticsTestSupport.h"
#include "RecordingWorkpiece.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/diagnostics/qnMemoryStatus.h>
#include <qnArdevalCore/turning/qnvIntersectionStructures_AllFields.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <testsupport/GeometryTestSupport.h>
#include <testsupport/MeshTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace workpiece_test
{
using Ardeval::FieldInterleaving;
using Ardeval::qnvInitStockCube;
using Ardeval::qnvInitStockGeometry;
using Ardeval::qnvWorkpiece;
using geometry_test::ExpectRootMessage;
using stocktest::RecordingWorkpiece;
using Box = qnvWorkpiece::Box;
using P = qnvWorkpiece::Point;

namespace
{
// Repeats the multiplication step by step so that the float rounding is that of a widening done in
// rounds. A coordinate of 0 stays 0 however many rounds are run.
float Widened(float coordinate, float factor, int rounds)
{
    for (int k = 0; k < rounds; ++k)
        coordinate *= factor;
    return coordinate;
}
} // namespace

TEST(Workpiece, NewWorkpieceHasNoWorldAndNoGeometry)
{
    RecordingWorkpiece workpiece;
    EXPECT_FALSE(workpiece.HasWorldBox());
    EXPECT_EQ(3e38f, workpiece.GetPrecision());
    EXPECT_EQ(0.0f, workpiece.GetTolerance());
    EXPECT_EQ(5.0f, workpiece.GetTriangulationPrecisionDivisor());
    EXPECT_EQ(&workpiece, workpiece.GetChunkDetection().GetStock());
    EXPECT_EQ(&workpiece, workpiece.GetIntersectionStructures().GetOwner());
    ExpectRootMessage([&] { workpiece.GetInitialGeometry(); },
                      L"Cannot return initial geometry! Workpiece was not initialized yet!");
    // The null geometry has to be refused with a message before anything is added.
    ExpectRootMessage([&] { workpiece.AddVolume(misc::qnAutoPointer<qnvInitStockGeometry>(), 0.0f); },
                      L"Accessing QN_NULL pointer");
    ExpectRootMessage([&] { workpiece.TriangulateSubVolume(nullptr, P(0, 0, 0), -1); }, L"Not implemented");
    EXPECT_FALSE(workpiece.GetSubVolumeAt(P(0, 0, 0)));
    EXPECT_EQ(0.0f, workpiece.GetHeightAt(1, 2));
    EXPECT_FALSE(workpiece.IsFieldModel());
}

// Clipping moves each stock coordinate into the workspace's range, and widening multiplies the
// minimum by 0.999 and the maximum by 1.001 in each round. A side at 0 cannot move that way.
TEST(Workpiece, InitialisationClipsAndWidensTheStockBox)
{
    const Box noBox;
    struct InitCase
    {
        const char* name;
        Box stock;
        Box workspace;
        Box additive;
        Box expected;
    };
    // Stock x from 0 to 10 against a workspace from 20 to 30 ends up flat at 20; one round makes
    // it 19.98 to 20.02, thick enough to stop. A side of 0 to 0.005 is still thin after ten
    // rounds, at about 0.00505, and is left there. The additive box is joined on: y 0 to 10 with 2
    // to 20 gives 0 to 20. Its flat variant would still have grown x and y, but is left out as a
    // whole.
    const InitCase cases[] = {
        {"thin box without a workspace stays as it is", Box(P(0, 0, 0), P(100, 100, 0.005f)), noBox, noBox,
         Box(P(0, 0, 0), P(100, 100, 0.005f))},
        {"a thin box in a workspace is widened for ten rounds", Box(P(0, 0, 0), P(100, 100, 0.005f)),
         Box(P(-1000, -1000, -1000), P(1000, 1000, 1000)), noBox,
         Box(P(0, 0, 0), P(100, 100, Widened(0.005f, 1.001f, 10)))},
        {"clipped to the workspace", Box(P(-50, 0, 0), P(50, 100, 40)), Box(P(0, 10, -5), P(200, 200, 30)),
         noBox, Box(P(0, 10, 0), P(50, 100, 30))},
        {"a workspace that misses the stock at 0 leaves a flat box", Box(P(-10, 0, 0), P(-5, 10, 10)),
         Box(P(0, 0, 0), P(10, 10, 10)), noBox, Box(P(0, 0, 0), P(0, 10, 10))},
        {"a flat box away from 0 is widened until it is no longer thin", Box(P(0, 0, 0), P(10, 10, 10)),
         Box(P(20, 0, 0), P(30, 10, 10)), noBox,
         Box(P(Widened(20, 0.999f, 1), 0, 0), P(Widened(20, 1.001f, 1), 10, 10))},
        {"an additive box grows the stock box", Box(P(0, 0, 0), P(10, 10, 10)), noBox,
         Box(P(-5, 2, 3), P(4, 20, 8)), Box(P(-5, 0, 0), P(10, 20, 10))},
        {"a flat additive box is ignored", Box(P(0, 0, 0), P(10, 10, 10)), noBox,
         Box(P(-5, 2, 3), P(4, 20, 3)), Box(P(0, 0, 0), P(10, 10, 10))},
    };
    for (const InitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a new workpiece, because the recorded calls add up.
        RecordingWorkpiece workpiece;
        workpiece.volume = 123.0f;
        const qnvInitStockCube geometry(c.stock.min, c.stock.max);
        workpiece.InitializeFromGeometry(geometry, 0.0f, c.workspace, 0.5f, c.additive);
        stocktest::ExpectBoxNear(workpiece.initializedBox, c.expected.min, c.expected.max);
        EXPECT_EQ(0.5f, workpiece.initializedPrecision);
        EXPECT_EQ(0.5f, workpiece.GetRequestedPrecision());
        EXPECT_FALSE(workpiece.snapToBorder) << "the SnapToBorder setting, off by default";
        // The order matters: the field must exist before the volume is added, and the volume is
        // read last so that the initial volume includes the geometry. The 123 set above is what
        // comes back from that read.
        EXPECT_EQ(std::vector<std::string>({"Initialize", "AddVolume", "GetVolume"}), workpiece.calls);
        EXPECT_EQ(123.0f, workpiece.GetInitialVolume());
        ASSERT_TRUE(workpiece.HasInitialGeometry());
        EXPECT_NE(&geometry, workpiece.GetInitialGeometry().Get()) << "a clone is kept";
        // The kept geometry has the full stock box, even where the field was clipped or widened.
        EXPECT_EQ(c.stock, workpiece.GetInitialGeometry()->GetBoundingBox());
        EXPECT_TRUE(workpiece.HasWorldBox());
    }

    RecordingWorkpiece again;
    again.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(1, 1, 1)), 0.0f, noBox, 1.0f, noBox);
    const qnvInitStockGeometry* kept = again.GetInitialGeometry().Get();
    // The argument is the very object the workpiece owns, so it has to stay alive and unreplaced
    // while the workpiece is set up from it again.
    again.InitializeFromGeometry(*kept, 0.0f, noBox, 1.0f, noBox);
    EXPECT_EQ(kept, again.GetInitialGeometry().Get()) << "its own initial geometry is not cloned again";
}

TEST(Workpiece, ToleranceOnlyGrows)
{
    RecordingWorkpiece workpiece;
    workpiece.Initialize(Box(P(0, 0, 0), P(200, 100, 50)), 1.0f, false);
    EXPECT_EQ(1, workpiece.GetChunkDetection().GetResetCount()) << "SetWorld resets chunk detection";
    struct ToleranceCase
    {
        float request;
        float tolerance;
    };
    // The cases build on each other and must stay in this order. Requests below 0.0002 are raised
    // to it, the huge one is held at 0.2, and smaller requests after a larger one change nothing:
    // 0.01 leaves 0.05 in place.
    const ToleranceCase cases[] = {{0.0f, 0.0002f}, {1e-5f, 0.0002f}, {0.05f, 0.05f},
                                   {0.01f, 0.05f},  {3e38f, 0.2f},    {0.1f, 0.2f}};
    EXPECT_FLOAT_EQ(0.0002f, workpiece.GetTolerance()) << "SetWorld starts from UpdateTolerance (0)";
    for (const ToleranceCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.request));
        workpiece.UpdateTolerance(c.request);
        EXPECT_FLOAT_EQ(c.tolerance, workpiece.GetTolerance());
    }
    // Only the reset brings the tolerance down again, here from 0.2 to the smallest value.
    workpiece.ResetTolerance(0.0f);
    EXPECT_FLOAT_EQ(0.0002f, workpiece.GetTolerance());
}

TEST(Workpiece, MemoryCheckRatesTheTrueSize)
{
    diagtest::FixedMemoryFigures figures;
    const std::uint64_t GiB = std::uint64_t(1) << 30;
    struct MemoryCase
    {
        const char* name;
        std::uint64_t total;
        std::uint64_t available;
        std::uint64_t estimate;
        int status;
    };
    // With 900 of 1000 available, 100 are already in use. An estimate of 500 makes 600, below the
    // 850 limit, for status 0; 800 makes 900, between 850 and 1000, for status 1; 950 makes 1050,
    // which no longer fits, for status 2. At 1100 the stock alone exceeds the total, which is
    // status 3 whatever else is in use.
    const MemoryCase cases[] = {
        {"below 85 percent", 1000, 900, 500, 0},
        {"below the total", 1000, 900, 800, 1},
        {"beyond the total", 1000, 900, 950, 2},
        {"alone beyond the total", 1000, 900, 1100, 3},
        {"5 GiB against 4 GiB", 4 * GiB, 4 * GiB, 5 * GiB, 3},
    };
    for (const MemoryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        figures.SetPagingFile(c.total, c.available);
        RecordingWorkpiece workpiece;
        workpiece.estimate = c.estimate;
        EXPECT_EQ(c.status, workpiece.CheckMemory(1.0f, Box(P(0, 0, 0), P(1, 1, 1)), Box()));
    }
    // Wrapped to 32 bits the 5 GiB stock would pass as 1 GiB.
    figures.SetPagingFile(4 * GiB, 4 * GiB);
    EXPECT_EQ(0, Ardeval::CheckPageFileMemory(static_cast<std::uint32_t>(5 * GiB), 85));

    RecordingWorkpiece clipped;
    // The estimate is made for the clipped box: x 0 to 10 against 5 to 20 leaves 5 to 10, and y 0
    // to 10 against -5 to 5 leaves 0 to 5. With an empty workspace, as in the next call, the stock
    // box is used as it is.
    clipped.CheckMemory(1.0f, Box(P(0, 0, 0), P(10, 10, 10)), Box(P(5, -5, 20), P(20, 5, 30)));
    stocktest::ExpectBoxNear(clipped.estimatedBox, P(5, 0, 10), P(10, 5, 20));
    clipped.CheckMemory(1.0f, Box(P(0, 0, 0), P(10, 10, 10)), Box());
    stocktest::ExpectBoxNear(clipped.estimatedBox, P(0, 0, 0), P(10, 10, 10));
}

TEST(Workpiece, BoxMeshRecognition)
{
    struct MeshCase
    {
        const char* name;
        int extraTriangles;
        P moved;
        bool isBox;
    };
    // The two moved vertices put the allowed distance from a corner between 0.009 and 0.011.
    const MeshCase cases[] = {
        {"a box of 12 triangles", 0, P(0, 0, 0), true},
        {"14 triangles", 2, P(0, 0, 0), false},
        {"a vertex 0.011 from its corner", 0, P(0.011f, 0, 0), false},
        {"a vertex 0.009 from its corner", 0, P(0.009f, 0, 0), true},
    };
    for (const MeshCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mesh_test::MeshPointer mesh = mesh_test::BoxMesh(P(0, 0, 0), P(2, 3, 4));
        mesh->GetPoints()[5] = mesh->GetPoints()[5] - c.moved;
        // The extra triangles repeat existing ones. The shape is still that of the box, so it is
        // the number of triangles that makes the answer false.
        for (int k = 0; k < c.extraTriangles; ++k)
            mesh->GetTriangles().push_back(mesh->GetTriangles()[k]);
        EXPECT_EQ(c.isBox, qnvWorkpiece::IsMeshABox(*mesh));
    }
    cadcam::qnTMesh<float> empty{measures::qnUnitsFactory::Units(1)};
    EXPECT_FALSE(qnvWorkpiece::IsMeshABox(empty));
}

TEST(Workpiece, InterleavingDrivesTheStockWideStructures)
{
    RecordingWorkpiece workpiece;
    workpiece.Initialize(Box(P(0, 0, 0), P(1, 1, 1)), 1.0f, false);
    qnvWorkpiece::IntersectionStructures& structures = workpiece.GetIntersectionStructures();
    // Before any division the default interleaving already yields a structure tied to the stock.
    EXPECT_EQ(&workpiece, &structures.Get(FieldInterleaving()).GetStock());

    // An interleaving of 1 means no division, so no separate structures are made for it.
    workpiece.SetInterleaving(1, true);
    EXPECT_EQ(0u, structures.GetDivisionCount());
    workpiece.SetInterleaving(4, true);
    ASSERT_EQ(4u, structures.GetDivisionCount());
    // One structure of the stock per interleaving.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(&workpiece, &structures.Get(FieldInterleaving(4, k)).GetStock());
        // Compares each structure with all earlier ones, six pairs in total. Two interleavings
        // sharing a structure would get in each other's way.
        for (int m = 0; m < k; ++m)
            EXPECT_NE(&structures.Get(FieldInterleaving(4, k)), &structures.Get(FieldInterleaving(4, m)));
    }
    ExpectRootMessage(
        [&] { structures.Get(FieldInterleaving(3, 0)); },
        L"Interleaving does not match interleaved-intersection-structure. Could not get interleaved "
        L"structure!");
    EXPECT_EQ(4u, structures.GetActiveCount());
    // Single-threaded work lowers the active structures from 4 to 1 without giving up the others.
    workpiece.SetSingleThreaded(true);
    EXPECT_EQ(1u, structures.GetActiveCount());
    EXPECT_EQ(4u, structures.GetDivisionCount()) << "kept for the next batch";
    EXPECT_FALSE(workpiece.FlushPendingCuts());
    // Part 2 of 4 matches the current division and is accepted; the same part of 5 does not and is
    // refused with the message of Get.
    workpiece.ResetIntersectionStructure(nullptr, FieldInterleaving(4, 2));
    ExpectRootMessage(
        [&] { workpiece.ResetIntersectionStructure(nullptr, FieldInterleaving(5, 2)); },
        L"Interleaving does not match interleaved-intersection-structure. Could not get interleaved "
        L"structure!");
    workpiece.ClearIntersectionStructures();
    // Resetting after everything was cleared must be harmless and must not bring the divisions
    // back.
    workpiece.ResetIntersectionStructures();
    EXPECT_EQ(0u, structures.GetDivisionCount());
}

TEST(Workpiece, AccessorsOverTheFieldAndTheInitialGeometry)
{
    RecordingWorkpiece workpiece;
    workpiece.AddVolume(
        misc::qnAutoPointer<qnvInitStockGeometry>(new qnvInitStockCube(P(-300, 0, 0), P(100, 50, 20))), 0.0f);
    EXPECT_EQ(1u, workpiece.added.size());
    EXPECT_TRUE(workpiece.HasInitialGeometry());
    // The field now spans x -10 to 90, while the geometry added before reaches from -300 to 100.
    // The figures below differ by which box they use: field length 100 and largest field
    // coordinate 90, so 0.1 scales to 9, but 300 over both boxes, so 0.01 scales to 3.
    workpiece.Initialize(Box(P(-10, 0, 0), P(90, 50, 20)), 0.5f, false);
    EXPECT_EQ(P(-10, 0, 0), workpiece.GetFieldOrigin());
    P p(5, 5, 5);
    // Field coordinates count from the field's origin: 5 - (-10) = 15 in x, with y and z
    // unchanged.
    workpiece.ToFieldCoordinates(p);
    EXPECT_EQ(P(15, 5, 5), p);
    EXPECT_EQ(400.0f, workpiece.GetMaxExtent()) << "the union of the field and the initial geometry";
    EXPECT_EQ(100.0f, workpiece.GetMaxFieldLength());
    EXPECT_EQ(90.0f, workpiece.GetMaxAbsFieldCoordinate());
    EXPECT_EQ(9.0f, workpiece.ScaleByFieldMagnitude(0.1f));
    EXPECT_EQ(3.0f, workpiece.GetScaledMaxAbsCoordinate(0.01f));
    EXPECT_FLOAT_EQ(0.003f, workpiece.GetNailPointMergeTolerance()) << "1e-5 x 300 beats 0.001 x 0.5";
    EXPECT_EQ(2, workpiece.GetNailCountX());
    workpiece.ResetWorldBox();
    EXPECT_FALSE(workpiece.HasWorldBox());

    RecordingWorkpiece bare;
    bare.Initialize(Box(P(0, 0, 0), P(1, 1, 1)), 2.0f, false);
    // Here 0.001 x 2 = 0.002 outweighs 1e-5 x 1, the reverse of the case above.
    EXPECT_FLOAT_EQ(0.002f, bare.GetNailPointMergeTolerance()) << "the unit box without a geometry";
    EXPECT_FLOAT_EQ(0.5f, bare.GetScaledMaxAbsCoordinate(0.5f));
}

TEST(Workpiece, TriangulatorAndTriangulationInWorld)
{
    RecordingWorkpiece workpiece;
    workpiece.Initialize(Box(P(10, 20, 30), P(11, 21, 31)), 1.0f, false);
    // The workpiece takes ownership in the next step. The plain pointer is kept only to read the
    // counter and is valid as long as the workpiece holds this triangulator.
    stocktest::CountingTriangulator* triangulator = new stocktest::CountingTriangulator();
    workpiece.SetTriangulator(misc::qnAutoPointer<Ardeval::qnvTriangulator>(triangulator));
    workpiece.InvalidateTriangulation();
    EXPECT_EQ(1, triangulator->invalidations);

    // Without a triangulation the result is a null pointer, not an empty mesh.
    EXPECT_TRUE(workpiece.GetTriangulationInWorld(-1).IsNull());
    using Mesh = Ardeval::qnvTriangulator::Mesh;
    workpiece.triangulation = misc::qnAutoPointer<Mesh>(new Mesh(measures::qnUnitsFactory::Units(1), 1e-6f));
    cadcam::qnTPointData<float, Ardeval::qnvVertexData> point;
    point.point = P(1, 2, 3);
    point.data.stamp = 8;
    workpiece.triangulation->GetPoints().push_back(point);
    const qnvWorkpiece::Triangulation world = workpiece.GetTriangulationInWorld(-1);
    // Being the same object, the workpiece's own mesh holds world coordinates after the call: (1,
    // 2, 3) plus the field origin (10, 20, 30) gives (11, 22, 33). The data attached to the point
    // is not touched.
    ASSERT_EQ(workpiece.triangulation.Get(), world.Get()) << "translated in place";
    EXPECT_EQ(P(11, 22, 33), world->GetPoints()[0].point);
    EXPECT_EQ(8, world->GetPoints()[0].data.stamp);
    EXPECT_FLOAT_EQ(std::sqrt(3.0f), world->GetPoints()[0].DistanceTo(P(12, 23, 34)));
}
} // namespace workpiece_test

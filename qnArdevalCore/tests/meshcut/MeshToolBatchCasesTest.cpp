// The five-axis batch at its edges: the turn cosine without a turn, a step
// whose triangles all lie outside its material box, and open triangles in a
// batch (broken intervals logged, the batch going on).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "MeshToolStepSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace Ardeval
{
// Places a step of the test's own making in the buffer, as AddMove would.
struct qnvMeshToolStepBufferTestAccess
{
    static void Place(qnvMeshToolStepBuffer& buffer, const qnvMeshToolElementMesh& tool, qnvMeshToolStep step)
    {
        buffer.m_toolMesh = &tool;
        buffer.m_steps.push_back(std::move(step));
    }
};
} // namespace Ardeval

namespace mesh_tool_batch_cases_test
{
using namespace Ardeval;
using namespace meshtoolstep;
using Box = cadcam::qn3dBoundingBox<float>;

constexpr float kPi = 3.14159265f;

Quat About(float degrees, float x, float y, float z)
{
    return Quat::FromAxisAngle(degrees, x, y, z);
}

TEST(MeshToolBatchCases, TheTurnCosineIsOneWhenNothingTurns)
{
    const Quat tilted = About(37.0f, 0.26726124f, 0.5345225f, 0.8017837f);
    const Quat flipped(-tilted.w, -tilted.x, -tilted.y, -tilted.z);
    struct Case
    {
        const char* name;
        Quat start, end;
        float cosine;
        float slack;
    };
    const Case cases[] = {
        {"identity to identity", Quat(), Quat(), 1.0f, 0.0f},
        {"a tilted orientation kept", tilted, tilted, 1.0f, 0.0f},
        {"q against -q, the same orientation", tilted, flipped, 1.0f, 0.0f},
        {"a zero quaternion has no axis", Quat(0, 0, 0, 0), tilted, 1.0f, 0.0f},
        {"a product of length 1e-8 has no axis", Quat(1e-4f, 0, 0, 0), Quat(1e-4f, 0, 0, 0), 1.0f, 0.0f},
        {"60 degrees about Z", Quat(), About(60.0f, 0, 0, 1), std::cos(30.0f * kPi / 180.0f), 1e-6f},
        {"60 degrees back", About(60.0f, 0, 0, 1), Quat(), std::cos(30.0f * kPi / 180.0f), 1e-6f},
        {"half a turn about X", Quat(), About(180.0f, 1, 0, 0), 0.0f, 1e-6f},
        {"90 degrees after a tilt", tilted, Quat::MultiplyNormalized(About(90.0f, 0, 1, 0), tilted),
         std::cos(45.0f * kPi / 180.0f), 1e-6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float w = ComputeRelativeTurnCosine(c.start, c.end);
        if (c.slack == 0.0f)
        {
            EXPECT_EQ(w, 1.0f);
            EXPECT_EQ((1.0f - w) * 100.0f, 0.0f) << "no sagitta, however far the vertex";
        }
        else
            EXPECT_NEAR(w, c.cosine, c.slack);
    }
}

// Every box query finds material, and the culling's material bound is a
// fixed slab 0.35 to 0.05 mm under the tool: inside the swept part box and
// within the sagitta the face boxes grow by, but below every swept face.
class SlabBelowTheToolStock : public qnvExtFieldWorkpiece
{
public:
    bool IsBoxEmpty(const qnvAlignedBox3&, const FieldInterleaving&) override { return false; }
    qnvAlignedBox3 GetMaterialBoxInOrientedBox(const qnvBox3&, const FieldInterleaving&) override
    {
        return qnvAlignedBox3(math::TVector3<float>(9.5f, 9.5f, 5.65f), math::TVector3<float>(10.5f, 10.5f, 5.95f));
    }
};

TEST(MeshToolBatchCases, AStepWhoseTrianglesMissItsMaterialBoxSubtractsNothing)
{
    SlabBelowTheToolStock stock;
    stock.SetDirectionMode(true);
    stock.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(20, 20, 10)), 0.0f,
                                 qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
    MillingMapEntry entry;
    // A 2 x 2 x 2 mm block 10 mm up the tool axis, turned 60 degrees about it in place:
    // its faces stay between z 6 and 8, their boxes grow by 1.35 to 1.62 mm.
    entry.mesh = MakeToolMesh(BoxTool(Point(-1, -1, 10), Point(1, 1, 12)));
    entry.stepBuffer.SetTolerance(0.01f);
    const Frame start(Point(10, 10, -4), Quat()), end(Point(10, 10, -4), About(60.0f, 0, 0, 1));
    const StockNails before = ReadNails(stock);
    AddMoveOnTeam(stock, entry, start, end, 1, true, 1, false);
    ASSERT_EQ(entry.stepBuffer.GetSteps().size(), 1u);
    const qnvMeshToolStep& step = entry.stepBuffer.GetSteps()[0];
    ASSERT_TRUE(step.materialBox.IsInitialized());
    EXPECT_LE(step.materialBox.max.z, 5.96f);

    // The step's own triangles, built as the batch builds them: all above the material box.
    std::vector<Frame> frames;
    MeshToolSweep::InterpolateStepFrames(step.start, step.end, step.subSteps, frames);
    std::vector<qnvMeshToolTriangle> triangles;
    MeshToolSweep::CreateStepTriangles(entry.mesh->mesh, step.faceMask, frames, stock, {}, 1, 0.01f, triangles);
    ASSERT_FALSE(triangles.empty());
    Box t;
    for (const qnvMeshToolTriangle& triangle : triangles)
        for (const Point& p : triangle.m_p)
            t.AddPoint(p);
    EXPECT_GT(t.min.z, step.materialBox.max.z);

    EXPECT_FALSE(FlushEntry(stock, entry));
    const Box& change = entry.stepBuffer.GetChangeBox();
    ASSERT_TRUE(change.IsInitialized());
    EXPECT_TRUE(change.min == change.max) << "collapsed to a single point";
    EXPECT_TRUE(entry.stepBuffer.GetSteps().empty()) << "the step is dropped";
    EXPECT_FALSE(entry.stepBuffer.HasSegments());
    EXPECT_EQ(before, ReadNails(stock));
}

// The twelve outward triangles of an axis box, the two of its top left out when asked.
void AddBoxTriangles(const Point& lo, const Point& hi, bool top, std::vector<qnvMeshToolTriangle>& out)
{
    const auto corner = [&](int k) { return Point(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z); };
    // Quads counter-clockwise seen from outside: -x, +x, -y, +y, -z, +z.
    const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (int q = 0; q < 6; ++q)
    {
        if (q == 5 && !top)
            continue;
        const int* c = quads[q];
        out.emplace_back(corner(c[0]), corner(c[1]), corner(c[2]));
        out.emplace_back(corner(c[0]), corner(c[2]), corner(c[3]));
    }
}

class ShowMeshToolMessages
{
public:
    ShowMeshToolMessages()
        : m_show(qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value),
          m_tools(qnvEngineDebug::GetInstance()->m_DebugMeshTools.value)
    {
        qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = true;
        qnvEngineDebug::GetInstance()->m_DebugMeshTools.value = 1;
    }
    ~ShowMeshToolMessages()
    {
        qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = m_show;
        qnvEngineDebug::GetInstance()->m_DebugMeshTools.value = m_tools;
    }

private:
    bool m_show;
    int m_tools;
};

using Spans = std::vector<std::pair<float, float>>;

float Length(const Spans& spans)
{
    float sum = 0.0f;
    for (const auto& s : spans)
        sum += s.second - s.first;
    return sum;
}

const Spans& ZNailAt(const StockNails& nails, const qnvExtFieldWorkpiece& stock, float x, float y)
{
    const qnvListSurface& z = stock.GetSurface(2);
    const int i = static_cast<int>(std::lround((x - z.GetScalingU().origin) / z.GetScalingU().spacing));
    const int j = static_cast<int>(std::lround((y - z.GetScalingV().origin) / z.GetScalingV().spacing));
    return nails[2][static_cast<std::size_t>(i + j * z.GetCountU())];
}

TEST(MeshToolBatchCases, BrokenIntervalsOfABatchAreLoggedAndTheBatchGoesOn)
{
    for (const int threads : {1, 4})
    {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        auto stock = MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), 0.5f);
        MillingMapEntry entry;
        entry.mesh = MakeToolMesh(Cube(1.0f));
        // One step with no face of its own: a box without its top (a lone entry on every Z nail
        // through it) and a closed box beside it.
        qnvMeshToolStep step;
        step.start = step.end = Frame(Point(10, 10, 20), Quat());
        step.faceMask.assign(entry.mesh->mesh.n_faces(), false);
        step.move.moveIndex = 4;
        AddBoxTriangles(Point(3.1f, 3.1f, 3.1f), Point(6.9f, 6.9f, 6.9f), false, step.triangles);
        AddBoxTriangles(Point(12.1f, 12.1f, 3.1f), Point(15.9f, 15.9f, 6.9f), true, step.triangles);
        step.materialBox.AddPoint(Point(0, 0, 0));
        step.materialBox.AddPoint(Point(20, 20, 10));
        qnvMeshToolStepBufferTestAccess::Place(entry.stepBuffer, *entry.mesh, step);
        const StockNails before = ReadNails(*stock);

        const ShowMeshToolMessages show;
        settingstest::DebugCapture capture;
        bool changed = false;
        stock->SetInterleaving(static_cast<std::uint64_t>(threads), true);
#pragma omp parallel num_threads(threads) reduction(|| : changed)
        {
            Box box;
            changed = entry.stepBuffer.SubtractBufferedSteps(*stock, FieldInterleaving(threads, omp_get_thread_num()),
                                                             box);
        }
        stock->SetSingleThreaded(true);
        EXPECT_NE(capture.Text().find("WARNING: intervals are broken"), std::string::npos);
        EXPECT_TRUE(changed) << "the closed box is cut all the same";
        EXPECT_TRUE(entry.stepBuffer.GetSteps().empty());
        EXPECT_FALSE(entry.stepBuffer.HasSegments());

        const StockNails after = ReadNails(*stock);
        // The lone entry closes at its own height: the nail may part there, but keeps its length.
        EXPECT_NEAR(Length(ZNailAt(before, *stock, 5, 5)), Length(ZNailAt(after, *stock, 5, 5)), 1e-5f);
        const Spans& cut = ZNailAt(after, *stock, 14, 14);
        ASSERT_EQ(cut.size(), 2u);
        EXPECT_NEAR(cut[0].second, 3.1f, 1e-4f);
        EXPECT_NEAR(cut[1].first, 6.9f, 1e-4f);
        EXPECT_EQ(ZNailAt(before, *stock, 9, 9), ZNailAt(after, *stock, 9, 9)) << "between the boxes";
    }
}

// The scan's axis order of nail direction d: its two grid axes, then the nail.
Point Permuted(const Point& p, int d)
{
    return d == 0 ? Point(p.y, p.z, p.x) : d == 1 ? Point(p.z, p.x, p.y) : p;
}

TEST(MeshToolBatchCases, StepTrianglesScanAsEveryScannerScansThem)
{
    // 10 mm at 0.25 on every axis; small triangles anywhere, some with a corner on a
    // row or a float step either side of it, where a triangle left out too eagerly
    // would lose its node.
    const ArdevalUtil::qnFieldCoordinateScaling axis(41, 0.25f, 10.0f, 0.0f);
    const Box region(Point(0.1f, 0.1f, 0.1f), Point(9.9f, 9.9f, 9.9f));
    std::mt19937 random(113);
    std::uniform_real_distribution<float> at(0.5f, 9.5f), size(-0.4f, 0.4f);
    std::uniform_int_distribution<int> row(2, 38), nudge(-1, 1);
    std::vector<qnvMeshToolTriangle> triangles;
    for (int k = 0; k < 3000; ++k)
    {
        const Point a(at(random), at(random), at(random));
        const float scale = k % 5 == 0 ? 0.02f : 1.0f;
        Point b = a + Point(size(random), size(random), size(random)) * scale;
        Point c = a + Point(size(random), size(random), size(random)) * scale;
        Point first = a;
        if (k % 3 == 0)
        {
            // An edge along a row of the Z nails (k even) or the Y nails (k odd), or one float
            // beside it: the nodes on it belong to the triangle on its upper side.
            float value = 0.25f * static_cast<float>(row(random));
            for (int n = nudge(random); n != 0; n = 0)
                value = std::nextafter(value, n > 0 ? 10.0f : 0.0f);
            (k % 2 == 0 ? first.y : first.x) = value;
            (k % 2 == 0 ? b.y : b.x) = value;
            b = k % 2 == 0 ? Point(a.x + 0.6f, b.y, b.z) : Point(b.x, b.y, a.z + 0.6f);
        }
        triangles.emplace_back(first, b, c);
    }
    MeshVolumeSubtraction::MoveInfo move;
    move.moveIndex = 7;
    for (const int divisions : {1, 3, 8})
        for (int number = 0; number < divisions; ++number)
        {
            SCOPED_TRACE("division " + std::to_string(number) + " of " + std::to_string(divisions));
            const FieldInterleaving interleaving(divisions, number);
            qnvExtFieldSegment ours(axis, axis, axis, region), each(axis, axis, axis, region);
            MeshVolumeSubtraction::RasterizeTrianglesToExtFieldSegment(ours, interleaving, triangles, move);
            const qnvVertexData element = MeshVolumeSubtraction::MakeElementTemplate(move);
            for (int d = 0; d < 3; ++d)
            {
                MeshVolumeSubtraction::TriangleScanner scanner(each.GetSegment(d), interleaving, element);
                for (const qnvMeshToolTriangle& t : triangles)
                {
                    const Point n = Permuted(t.normal, d);
                    scanner.RasterizeTriangle(Permuted(t.m_p[0], d), Permuted(t.m_p[1], d), Permuted(t.m_p[2], d), n,
                                              n, n);
                }
            }
            std::size_t elements = 0, differing = 0;
            for (int d = 0; d < 3; ++d)
            {
                const qnvListSurfaceSegment& a = ours.GetSegment(d);
                const qnvListSurfaceSegment& b = each.GetSegment(d);
                for (std::int32_t j = a.GetJOffset(); j < a.GetJOffset() + a.GetCountV(); ++j)
                    for (std::int32_t i = a.GetIOffset(); i < a.GetIOffset() + a.GetCountU(); ++i)
                    {
                        const qnvSurfaceElementList* x = a.GetNail(i, j);
                        const qnvSurfaceElementList* y = b.GetNail(i, j);
                        const std::size_t nx = a.IsEmptyNail(x) ? 0 : x->size();
                        const std::size_t ny = b.IsEmptyNail(y) ? 0 : y->size();
                        elements += ny;
                        if (nx != ny)
                        {
                            ++differing;
                            continue;
                        }
                        for (std::size_t e = 0; e < nx; ++e)
                        {
                            const qnvSurfaceElement& u = (*x)[e];
                            const qnvSurfaceElement& v = (*y)[e];
                            if (u.height != v.height || u.vertexData.stamp != v.vertexData.stamp ||
                                u.vertexData.normal[0] != v.vertexData.normal[0] ||
                                u.vertexData.normal[1] != v.vertexData.normal[1] ||
                                u.vertexData.normal[2] != v.vertexData.normal[2])
                                ++differing;
                        }
                    }
            }
            EXPECT_GT(elements, 0u);
            EXPECT_EQ(differing, 0u);
        }
}
} // namespace mesh_tool_batch_cases_test

namespace mesh_tool_batch_cases_test
{
TEST(MeshToolBatchCases, TheReachBoxHoldsEveryFaceBoxOfItsStep)
{
    // The box the batch brings the nail groups up to date in before its unlocked face tests:
    // every masked face's corners at every frame, grown as the tests grow them, lie inside.
    const ToolMesh tool = MakeToolMesh(BallEnd(5.0f, 40.0f, 24, 8));
    const qnvOpenMesh& mesh = tool->mesh;
    std::mt19937 random(38);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(-180.0f, 180.0f);
    std::vector<bool> mask(mesh.n_faces(), false);
    for (std::size_t f = 0; f < mask.size(); f += 3)
        mask[f] = true;
    for (const float reach : {10.0f, 1000.0f, 50000.0f})
        for (int run = 0; run < 20; ++run)
        {
            SCOPED_TRACE(std::to_string(reach) + " mm, run " + std::to_string(run));
            const auto pose = [&]
            {
                return Frame(Point(unit(random), unit(random), unit(random)) * reach,
                             About(angle(random), unit(random), unit(random), unit(random) + 2.0f));
            };
            std::vector<Frame> frames;
            MeshToolSweep::InterpolateStepFrames(pose(), pose(), 17, frames);
            const float tolerance = 0.01f;
            const Box box = MeshToolSweep::GetStepReachBox(mesh, mask, frames, tolerance);
            ASSERT_TRUE(box.IsInitialized());
            const float grow = tolerance + 1e-5f;
            std::size_t outside = 0;
            for (const Frame& frame : frames)
                for (const auto face : mesh.faces())
                {
                    if (!mask[static_cast<std::size_t>(face.idx())])
                        continue;
                    for (const auto v : mesh.fv_range(face))
                    {
                        const auto& q = mesh.point(v);
                        const Point p = Quat::Rotate(frame.orientation, Point(q[0], q[1], q[2])) + frame.position;
                        outside += p.x - grow < box.min.x || p.y - grow < box.min.y || p.z - grow < box.min.z ||
                                           p.x + grow > box.max.x || p.y + grow > box.max.y || p.z + grow > box.max.z
                                       ? 1
                                       : 0;
                    }
                }
            EXPECT_EQ(outside, 0u);
        }
    EXPECT_FALSE(MeshToolSweep::GetStepReachBox(mesh, std::vector<bool>(mask.size(), false),
                                                std::vector<Frame>(2), 0.01f)
                     .IsInitialized());
}
} // namespace mesh_tool_batch_cases_test

// Tool mesh creation: the whole tool (every element) of each default revolved
// kind at chord tolerances 1e-3 and 1e-2, the default chain saw and the
// default optic diamond; the triangle count is reported as a counter.
#include <toolapprox/qnToolMeshCreator.h>
#include <toolapprox/qnTypedToolKinds.h>

#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnToolShaft.h>
#include <tools/qnTypedRevolvedTools.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
// Measures how long it takes to turn a complete tool into a triangle mesh. Registration runs
// during static initialisation, through the initialiser of a constant at the end, and pairs each
// tool type with two tolerances. A registered benchmark builds its tool when it is run and hands
// it to one shared measuring function, which sends a mesh creator through the tool as a visitor
// and then asks it for the mesh.
constexpr int kAllElements = 15;
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;

// A cutting part and a shaft part above it, on the default holder and arbor cylinders.
std::unique_ptr<cadcam::qnTool> MakeGenericRevolved()
{
    const auto part = [](double radius, double height)
    {
        // The corners go around a rectangle that starts on the axis: for radius 5 and height 20
        // they are (0,0), (5,0), (5,20) and (0,20). The count passed below must match this array.
        cadcam::qnTPoint2d<double> points[] = {{0, 0}, {radius, 0}, {radius, height}, {0, height}};
        return cadcam::MakePointsProfile(points, 4, kMm);
    };
    cadcam::qnToolShaft::PartList parts;
    // Both profiles start at height 0 and carry no offset for one another; the cutting part is put
    // into the list first.
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(part(5, 20)));
    parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(part(3, 10)));
    cadcam::qnHolderDefinition<double> holder(kMm);
    cadcam::MakeCylinderHolder(holder, 40, 40, kMm);
    cadcam::qnArborDefinition<double> arbor(kMm);
    cadcam::MakeCylinderArbor(arbor, 10, 50, kMm);
    return std::unique_ptr<cadcam::qnTool>(new cadcam::qnGenericRevolvedTool(holder, arbor, parts, kMm));
}

void MeshTool(benchmark::State& state, const cadcam::qnTool& tool, double tolerance)
{
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        // The creator collects state while visiting, so each iteration gets its own. The visit
        // must come before CreateMesh, which has nothing to work from until the tool has called
        // back.
        cadcam::qnToolMeshCreator<double> creator(tolerance, 0.0, kAllElements, 0.0);
        tool.AcceptBranchVisitor(creator);
        const cadcam::qnToolMeshCreator<double>::MeshPointer mesh = creator.CreateMesh(false);
        triangles = mesh->GetNumberOfTriangles();
        benchmark::DoNotOptimize(triangles);
    }
    // The count is declared outside the loop so that the value of the last iteration is still
    // there to report.
    state.counters["triangles"] = static_cast<double>(triangles);
}

template <typename Tool> void RegisterDefault(const std::string& name)
{
    for (const double tolerance : {1e-3, 1e-2})
    {
        // The threshold merely tells the two listed tolerances apart: 0.001 is below 0.005 and
        // gives "1e-3", 0.01 gives "1e-2". A further tolerance would need its own text, or two
        // benchmarks would share a name.
        const std::string label = name + "/tolerance:" + (tolerance < 5e-3 ? "1e-3" : "1e-2");
        // The tolerance is captured by value because the lambda runs long after this function has
        // returned. The temporary tool lives until MeshTool returns and is built before its timed
        // loop.
        benchmark::RegisterBenchmark(label.c_str(), [tolerance](benchmark::State& state)
                                     { MeshTool(state, Tool(), tolerance); })
            ->Unit(benchmark::kMillisecond);
    }
}

const bool kRegistered = []
{
// The second macro argument is ignored. The first serves as type and, as text, as benchmark name,
// so the kinds list must give names without the namespace, which is added here.
#define QN_REGISTER_KIND(Tool, Approximation) RegisterDefault<cadcam::Tool>(#Tool);
    QN_TYPED_REVOLVED_TOOL_KINDS(QN_REGISTER_KIND)
#undef QN_REGISTER_KIND
    for (const double tolerance : {1e-3, 1e-2})
    {
        const std::string label =
            std::string("qnGenericRevolvedTool/tolerance:") + (tolerance < 5e-3 ? "1e-3" : "1e-2");
        // This tool needs constructor arguments, so it cannot go through RegisterDefault, which
        // default-constructs its type; the label follows the same pattern.
        benchmark::RegisterBenchmark(label.c_str(), [tolerance](benchmark::State& state)
                                     { MeshTool(state, *MakeGenericRevolved(), tolerance); })
            ->Unit(benchmark::kMillisecond);
    }
    RegisterDefault<cadcam::qnChainSawTool>("qnChainSawTool");
    RegisterDefault<cadcam::qnOpticDiamondTool>("qnOpticDiamondTool");
    return true;
}();
} // namespace

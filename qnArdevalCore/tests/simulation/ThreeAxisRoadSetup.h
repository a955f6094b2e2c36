#pragma once
// What the revolved-road tests and benchmarks share: a one-flute generic
// tool of a revolved solid with its tool data, a box stock of the 3-axis or
// the three-direction model (single-threaded, nail groups on) and the
// move-intersection parameters of a cut with it.
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace roadtest
{
// Restores an engine setting when the test ends.
class ScopedInt
{
public:
    ScopedInt(std::int32_t& value, std::int32_t set) : m_value(value), m_old(value) { value = set; }
    ~ScopedInt() { m_value = m_old; }

private:
    std::int32_t& m_value;
    std::int32_t m_old;
};

inline enginetooltest::GenericPointer OneFluteTool(const cadcam::qnRevolvedSolidDefinition<double>& solid)
{
    using namespace enginetooltest;
    PartsList lists[4];
    lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(solid), Translation(0, 0, 0));
    return GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm));
}

inline MATH::Frame<float> At(const cadcam::qnTPoint3d<float>& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

// The axis turned 20 degrees about x.
inline MATH::Frame<float> Tilted(const cadcam::qnTPoint3d<float>& p)
{
    MATH::Frame<float> f = At(p);
    f.orientation.w = std::cos(0.1745329f);
    f.orientation.x = std::sin(0.1745329f);
    f.orientation.y = 0.0f;
    f.orientation.z = 0.0f;
    return f;
}

// A zigzag of 1 mm moves over [5, 95] in x, one pass per 1 mm in y,
// descending 0.5 mm every 90 passes from z = 49.
inline std::vector<Ardeval::qnvGeneralLinearToolTrace> Zigzag(int moves)
{
    std::vector<Ardeval::qnvGeneralLinearToolTrace> traces;
    traces.reserve(std::size_t(moves));
    cadcam::qnTPoint3d<float> p(5, 5, 49);
    for (int k = 0; k < moves; ++k)
    {
        const int pass = k / 90, step = k % 90;
        const cadcam::qnTPoint3d<float> q(pass % 2 == 0 ? 5.0f + float(step + 1) : 95.0f - float(step + 1),
                                          5.0f + float(pass % 90), 49.0f - 0.5f * float(pass / 90));
        traces.emplace_back(At(p), At(q));
        p = q;
    }
    return traces;
}

// The tool with its data and the parameters of a cut into `stock`.
struct RoadToolSetup
{
    explicit RoadToolSetup(const cadcam::qnRevolvedSolidDefinition<double>& solid)
        : tool(enginetooltest::ToolPointer(OneFluteTool(solid)), 7, 20)
    {
        data.PrecomputeNewTool(tool);
        data.SetToolBehavior(0, tool.uniqueId, ArdevalUtil::qnvToolBehavior());
        parameters.additionalToolData = &data;
        parameters.nailCallback = &callback;
        parameters.toolElement = &tool.GetElements()[0];
        parameters.solid = parameters.toolElement->GetSolid();
        parameters.approximationTolerance = 0.01f;
    }

    Ardeval::qnvTool tool;
    Ardeval::qnvAdditionalToolData data;
    Ardeval::qnvNailCallbackDoNothing callback;
    Ardeval::qnvMoveIntersection::Parameters parameters;
};

struct ThreeAxisRoadSetup : RoadToolSetup
{
    // The stock is [0, size] x [0, size] x [0, top].
    ThreeAxisRoadSetup(const cadcam::qnRevolvedSolidDefinition<double>& solid, float size, float top,
                       float spacing)
        : RoadToolSetup(solid)
    {
        using P = Ardeval::qnvFieldWorkpiece::Point;
        stock.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(size, size, top)), 0.0f,
                                     Ardeval::qnvFieldWorkpiece::Box(), spacing,
                                     Ardeval::qnvFieldWorkpiece::Box());
        stock.SetSingleThreaded(true);
        parameters.workpiece = &stock;
    }

    Ardeval::qnvFieldWorkpiece stock;
};

// The three-direction stock of the box [0, size] x [0, size] x [0, top], all
// three nail directions or Z alone.
struct ExtFieldRoadSetup : RoadToolSetup
{
    ExtFieldRoadSetup(const cadcam::qnRevolvedSolidDefinition<double>& solid, float size, float top,
                      float spacing, bool allDirections)
        : RoadToolSetup(solid)
    {
        using P = Ardeval::qnvExtFieldWorkpiece::Point;
        stock.SetDirectionMode(allDirections);
        stock.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(size, size, top)), 0.0f,
                                     Ardeval::qnvExtFieldWorkpiece::Box(), spacing,
                                     Ardeval::qnvExtFieldWorkpiece::Box());
        stock.SetSingleThreaded(true);
        parameters.workpiece = &stock;
    }

    Ardeval::qnvExtFieldWorkpiece stock;
};
} // namespace roadtest

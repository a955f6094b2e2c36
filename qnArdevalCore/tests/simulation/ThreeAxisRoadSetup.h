#pragma once
// What the 3-axis revolved-road tests and benchmark share: a one-flute
// generic tool of a revolved solid with its tool data, a box stock of the
// 3-axis model (single-threaded, nail groups on) and the move-intersection
// parameters of a cut with it.
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

namespace roadtest
{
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

struct ThreeAxisRoadSetup
{
    // The stock is [0, size] x [0, size] x [0, top].
    ThreeAxisRoadSetup(const cadcam::qnRevolvedSolidDefinition<double>& solid, float size, float top,
                       float spacing)
        : tool(enginetooltest::ToolPointer(OneFluteTool(solid)), 7, 20)
    {
        using P = Ardeval::qnvFieldWorkpiece::Point;
        stock.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(size, size, top)), 0.0f,
                                     Ardeval::qnvFieldWorkpiece::Box(), spacing,
                                     Ardeval::qnvFieldWorkpiece::Box());
        stock.SetSingleThreaded(true);
        data.PrecomputeNewTool(tool);
        data.SetToolBehavior(0, tool.uniqueId, ArdevalUtil::qnvToolBehavior());
        parameters.workpiece = &stock;
        parameters.additionalToolData = &data;
        parameters.nailCallback = &callback;
        parameters.toolElement = &tool.GetElements()[0];
        parameters.solid = parameters.toolElement->GetSolid();
        parameters.approximationTolerance = 0.01f;
    }

    Ardeval::qnvTool tool;
    Ardeval::qnvAdditionalToolData data;
    Ardeval::qnvFieldWorkpiece stock;
    Ardeval::qnvNailCallbackDoNothing callback;
    Ardeval::qnvMoveIntersection::Parameters parameters;
};
} // namespace roadtest

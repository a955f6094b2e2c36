#pragma once
// An engine with a three-direction box stock and a ball end mill with shaft,
// arbor and holder, for the tests of the collision time and the motion
// simulation; the stock's nails as plain heights for nail-by-nail checks.
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <tools/qnTypedRevolvedTools.h>

#include <cmath>
#include <string>
#include <vector>

namespace motiontest
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;

inline Frame At(float x, float y, float z)
{
    return Frame(Point(x, y, z), MATH::Quaternion<float>(1, 0, 0, 0));
}

// A cube of side 2 about `centre`, each face split k x k.
inline Ardeval::qnvMeshCollisionChecker::Mesh Cube(const targetmeshtest::P3d& centre = targetmeshtest::P3d(0, 0, 0),
                                                   int k = 2)
{
    const targetmeshtest::P3d half(1, 1, 1);
    return Ardeval::qnvMeshCollisionChecker::Mesh(
        new targetmeshtest::MeshF(targetmeshtest::MakeBox(centre - half, centre + half, k)));
}

// Tip at the frame's position, axis up: a 10 mm ball, 30 mm flutes, the
// shaft up to 40 mm, the arbor (10 x 50) and the holder (40 x 40) above.
inline Ardeval::qnvEngine::ToolPointer BallMill()
{
    return Ardeval::qnvEngine::ToolPointer(
        new cadcam::qnSpherMill(10, enginetooltest::Holder(), 40, 30, enginetooltest::Arbor(), enginetooltest::kMm));
}

// Every nail's ends of the three surfaces, in order.
inline std::vector<std::vector<float>> Nails(Ardeval::qnvWorkpiece& workpiece)
{
    auto& stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(workpiece);
    std::vector<std::vector<float>> nails;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                std::vector<float> ends;
                for (const Ardeval::qnvSurfaceElement& e : *surface.GetNail(i, j))
                    ends.push_back(e.height);
                nails.push_back(std::move(ends));
            }
    }
    return nails;
}

// The first nail whose ends differ by more than the tolerance, or "".
inline std::string NailDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
                                  float tolerance)
{
    if (a.size() != b.size())
        return "nail counts differ";
    for (std::size_t n = 0; n < a.size(); ++n)
    {
        bool same = a[n].size() == b[n].size();
        for (std::size_t k = 0; same && k < a[n].size(); ++k)
            same = std::fabs(a[n][k] - b[n][k]) <= tolerance;
        if (!same)
            return "nail " + std::to_string(n) + " differs";
    }
    return std::string();
}

class MotionEngineTest : public enginecuttest::CutEngineTest
{
protected:
    // The three-direction stock [0, 20] x [0, 20] x [0, 10] at 0.25 with the
    // ball end mill as tool 0.
    void MakeMotionEngine(const std::string& settings = std::string())
    {
        MakeEngine(settings, false, false);
        PlaceStock(3);
        engine->SetTool(BallMill(), 7);
    }
    Ardeval::qnvExtFieldWorkpiece& Stock() { return dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()); }
};
} // namespace motiontest

#include "tools/qnToolMeshHelpers.h"

#include <cmath>

namespace cadcam
{
namespace
{
template <typename Mesh> bool IsSameMeshImpl(const Mesh& first, const Mesh& second)
{
    if (&first == &second)
        return true;
    const bool firstHasTriangles = !first.GetTriangleArray().IsNull();
    const bool secondHasTriangles = !second.GetTriangleArray().IsNull();
    if (firstHasTriangles != secondHasTriangles)
        return false;
    if (firstHasTriangles)
    {
        const auto& firstTriangles = *first.GetTriangleArray();
        const auto& secondTriangles = *second.GetTriangleArray();
        if (firstTriangles.size() != secondTriangles.size())
            return false;
        if (!firstTriangles.empty())
        {
            if (first.GetPointArray().IsNull())
                return false;
            const auto& firstPoints = *first.GetPointArray();
            const auto& secondPoints = *second.GetPointArray();
            for (std::size_t t = 0; t < firstTriangles.size(); ++t)
            {
                for (std::size_t c = 0; c < 3; ++c)
                {
                    const auto& p = Mesh::PointTraits::template Position<typename Mesh::value_type>(
                        firstPoints.at(firstTriangles[t].indices[c]));
                    const auto& q = Mesh::PointTraits::template Position<typename Mesh::value_type>(
                        secondPoints.at(secondTriangles[t].indices[c]));
                    if (!(p.x == q.x && p.y == q.y && p.z == q.z))
                        return false;
                }
                const auto& n = firstTriangles[t].normal;
                const auto& m = secondTriangles[t].normal;
                if (!(n.x == m.x && n.y == m.y && n.z == m.z))
                    return false;
            }
        }
    }
    return first.GetPrecision() == second.GetPrecision();
}
} // namespace

bool IsSameMesh(const qnContainerMeshF& first, const qnContainerMeshF& second)
{
    return IsSameMeshImpl(first, second);
}

bool IsSameMesh(const qnContainerMeshD& first, const qnContainerMeshD& second)
{
    return IsSameMeshImpl(first, second);
}

bool IsLessWithTolerance(const qnTPoint3d<double>& first, const qnTPoint3d<double>& second, double tolerance)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (std::fabs(first[i] - second[i]) > tolerance)
            return first[i] < second[i];
    }
    return false;
}
} // namespace cadcam

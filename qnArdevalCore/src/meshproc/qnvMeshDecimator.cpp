// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/internal/qnvMeshDecimatorImpl.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using Vec = OpenMesh::Vec3f;
} // namespace

namespace meshproc
{
// Does the divisions once per triangle, so that PointTriangleSquaredDistance has none left to do
// for a point.
qnvPrecomputedTriangle PrecomputeTriangle(const Vec& a, const Vec& b, const Vec& c)
{
    qnvPrecomputedTriangle t;
    t.a = a;
    t.b = b;
    t.c = c;
    // The normal keeps its full length, twice the triangle's area; its square is the common
    // divisor of both barycentric weights and of the plane distance.
    t.n = OpenMesh::cross(b - a, c - a);
    t.n2 = t.n.sqrnorm();
    t.invN2 = 1.0f / t.n2;
    t.invAB2 = 1.0f / (b - a).sqrnorm();
    t.invAC2 = 1.0f / (c - a).sqrnorm();
    t.invBC2 = 1.0f / (c - b).sqrnorm();
    return t;
}

// The signs of the barycentric weights tell which part of the triangle is nearest. The result is
// measured along the normal when the projection falls inside, otherwise to a point on one edge. It
// stays squared, so a bound compared with it must be squared too.
float PointTriangleSquaredDistance(const Vec& pv, const qnvPrecomputedTriangle& tr)
{
    // Plain floats: the vector class's operators cost a call each where the
    // optimiser declines to inline them.
    const float* A = tr.a.data();
    const float* B = tr.b.data();
    const float* C = tr.c.data();
    const float* N = tr.n.data();
    const float* P = pv.data();
    const float ab[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const float ac[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    const float bc[3] = {C[0] - B[0], C[1] - B[1], C[2] - B[2]};
    const float ap[3] = {P[0] - A[0], P[1] - A[1], P[2] - A[2]};
    const float bp[3] = {P[0] - B[0], P[1] - B[1], P[2] - B[2]};
    const float t[3] = {ap[1] * N[2] - ap[2] * N[1], ap[2] * N[0] - ap[0] * N[2], ap[0] * N[1] - ap[1] * N[0]};
    auto dot = [](const float* u, const float* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    // The weight of b; beta below is that of c. With a (0,0,0), b (2,0,0), c (0,2,0) and the point
    // (0.5,0.5,3), both come to 4 / 16 = 0.25, so the projection is inside.
    const float alpha = -dot(t, ac) * tr.invN2;
    const float s01 = dot(ab, ap) * tr.invAB2;
    const float s02 = dot(ac, ap) * tr.invAC2;
    const float s12 = dot(bc, bp) * tr.invBC2;
    // The nearest point as origin + s * direction.
    const float* origin = A;
    const float* dir = ab;
    float s = 0.0f;
    auto onAB = [&]() {
        origin = A;
        dir = ab;
        s = s01 <= 0.0f ? 0.0f : (s01 >= 1.0f ? 1.0f : s01);
    };
    auto onAC = [&]() {
        origin = A;
        dir = ac;
        s = s02 <= 0.0f ? 0.0f : (s02 >= 1.0f ? 1.0f : s02);
    };
    auto onBC = [&]() {
        origin = B;
        dir = bc;
        s = s12 >= 1.0f ? 1.0f : (s12 <= 0.0f ? 0.0f : s12);
    };
    // The projection lies beyond edge ac. If it also falls off an end of that edge, the nearest
    // point may be on the other edge leaving that end, which is then taken with its parameter
    // clamped. For the point (-1,1,0) and the triangle above, alpha is -0.5 and s02 is 0.5: the
    // nearest point is (0,1,0) and the result 1.
    if (alpha < 0.0f)
    {
        if (s02 < 0.0f)
            onAB();
        else if (s02 > 1.0f)
            onBC();
        else
        {
            dir = ac;
            s = s02;
        }
    }
    else
    {
        const float beta = dot(t, ab) * tr.invN2;
        if (beta < 0.0f)
        {
            if (s01 < 0.0f)
                onAC();
            else if (s01 > 1.0f)
                onBC();
            else
            {
                dir = ab;
                s = s01;
            }
        }
        else if (alpha + beta > 1.0f)
        {
            // Beyond bc: past c the edge ac takes over, past b the edge ab.
            if (s12 >= 1.0f)
                onAC();
            else if (s12 <= 0.0f)
                onAB();
            else
            {
                origin = B;
                dir = bc;
                s = s12;
            }
        }
        else
        {
            // The projection onto the plane: the distance along the normal.
            const float h = dot(ap, N);
            return h * h * tr.invN2;
        }
    }
    const float d[3] = {origin[0] + s * dir[0] - P[0], origin[1] + s * dir[1] - P[1], origin[2] + s * dir[2] - P[2]};
    return dot(d, d);
}
} // namespace meshproc

template <typename Mesh>
void DecimateOpenMesh(Mesh& mesh, float errorBound, bool fastMode, bool finalGlobalPass, bool ignoreColour,
                      float regionAngle, float regionDistance, int partitionDivisor, int minRegionSize,
                      int minPartitionSize, std::uint64_t facePointListLimit, std::uint64_t parallelSampleThreshold,
                      std::uint64_t maxValence, int maxCandidates)
{
    qnvMeshDecimator<Mesh> d = qnvMeshDecimator<Mesh>::ForError(
        mesh, errorBound, fastMode, ignoreColour, regionAngle, regionDistance, partitionDivisor, minRegionSize,
        minPartitionSize, facePointListLimit, parallelSampleThreshold, maxValence, maxCandidates);
    d.DecimateToError(finalGlobalPass);
}

template <typename Mesh> void DecimateOpenMeshToFaceCount(Mesh& mesh, int targetFaceCount, bool fastMode, bool ignoreColour)
{
    qnvMeshDecimator<Mesh> d = qnvMeshDecimator<Mesh>::ForFaceCount(mesh, targetFaceCount, fastMode, ignoreColour);
    d.DecimateToFaceCount();
}


template class qnvMeshDecimator<qnvOpenMesh>;
template class qnvMeshDecimator<qnvDecimationOpenMesh>;

// The bodies of these function templates are in this source file, so other sources link with the
// instantiations listed here; a further mesh type needs its own lines.
template void DecimateOpenMesh<qnvOpenMesh>(qnvOpenMesh&, float, bool, bool, bool, float, float, int, int, int,
                                            std::uint64_t, std::uint64_t, std::uint64_t, int);
template void DecimateOpenMesh<qnvDecimationOpenMesh>(qnvDecimationOpenMesh&, float, bool, bool, bool, float, float,
                                                      int, int, int, std::uint64_t, std::uint64_t, std::uint64_t,
                                                      int);
template void DecimateOpenMeshToFaceCount<qnvOpenMesh>(qnvOpenMesh&, int, bool, bool);
template void DecimateOpenMeshToFaceCount<qnvDecimationOpenMesh>(qnvDecimationOpenMesh&, int, bool, bool);
} // namespace Ardeval

#pragma once
// Small queries of the engine geometry: chord counts of circles, 2D ray
// pairs, rays against planes and against aligned boxes (float).
#include <qnArdevalGeom/qnvBox.h>

#include <cmath>
#include <limits>

namespace Ardeval
{
namespace geom
{
struct qnvRay2
{
    qnvVector2 origin;
    qnvVector2 direction;
};

struct qnvRay3
{
    qnvVector3 origin;
    qnvVector3 direction;
};

// The points x with normal·x = constant.
struct qnvPlane3
{
    qnvVector3 normal;
    float constant = 0;
};

class qnvCircle2
{
public:
    // Number (>= 2) of equal chords of a full circle whose sagitta stays
    // within the deviation, each chord between the two segment lengths.
    static int GetSegmentCount(float radius, float deviation, float minSegmentLength, float maxSegmentLength);
};

class qnvRay2Intersect
{
public:
    qnvRay2Intersect(const qnvRay2& ray0, const qnvRay2& ray1) : m_ray0(ray0), m_ray1(ray1) {}

    // 0: no intersection; 1: one point at t0 on ray 0 and t1 on ray 1;
    // kOverlap: the rays share a segment or more.
    int Find(float dotThreshold);

    static constexpr int kOverlap = std::numeric_limits<int>::max();
    float t0 = 0;
    float t1 = 0;

private:
    qnvRay2 m_ray0;
    qnvRay2 m_ray1;
};

class qnvRayPlaneIntersect
{
public:
    qnvRayPlaneIntersect(const qnvRay3& ray, const qnvPlane3& plane) : m_ray(ray), m_plane(plane) {}

    // The line through the ray; frontFacesOnly accepts only a plane facing the ray.
    bool FindLine(bool frontFacesOnly);
    // As FindLine, with t >= 0.
    bool FindRay(bool frontFacesOnly);

    float t = 0;

private:
    qnvRay3 m_ray;
    qnvPlane3 m_plane;
};

// Slab test of a ray (taken as a line) against an aligned box.
class qnvRayAlignedBox3Intersect
{
public:
    qnvRayAlignedBox3Intersect(const qnvRay3& ray, const qnvAlignedBox3& box);

    // Entry and exit parameters and faces: face code axis + 1 for the max
    // face of that axis, -(axis + 1) for the min face. A box behind the ray
    // is not rejected.
    bool Test(float& tNear, float& tFar, int& entryFace, int& exitFace) const
    {
        float near[3], far[3];
        for (int i = 0; i < 3; ++i)
        {
            if (m_parallel[i])
            {
                // A zero direction component: inside the slab for the whole
                // line or a miss; no division, so no trap when faults are on.
                if (m_outside[i])
                    return false;
                near[i] = -std::numeric_limits<float>::infinity();
                far[i] = std::numeric_limits<float>::infinity();
                continue;
            }
            const float first = m_negative[i] ? m_max[i] : m_min[i];
            const float second = m_negative[i] ? m_min[i] : m_max[i];
            near[i] = (first - m_origin[i]) * m_inverse[i];
            far[i] = (second - m_origin[i]) * m_inverse[i];
        }
        float tn = near[0], tf = far[0];
        int entryAxis = 0, exitAxis = 0;
        for (int i = 1; i < 3; ++i)
        {
            if (near[i] > tf || far[i] < tn)
                return false;
            if (near[i] > tn)
            {
                tn = near[i];
                entryAxis = i;
            }
            if (far[i] < tf)
            {
                tf = far[i];
                exitAxis = i;
            }
        }
        tNear = tn;
        tFar = tf;
        entryFace = m_negative[entryAxis] ? entryAxis + 1 : -(entryAxis + 1);
        exitFace = m_negative[exitAxis] ? -(exitAxis + 1) : exitAxis + 1;
        return true;
    }

private:
    float m_origin[3];
    float m_min[3];
    float m_max[3];
    float m_inverse[3];
    bool m_negative[3];
    bool m_parallel[3];
    bool m_outside[3];
};
} // namespace geom

using geom::qnvCircle2;
using geom::qnvPlane3;
using geom::qnvRay2;
using geom::qnvRay2Intersect;
using geom::qnvRay3;
using geom::qnvRayAlignedBox3Intersect;
using geom::qnvRayPlaneIntersect;
} // namespace Ardeval

#include <qnArdevalCore/simulation/TraceJointMap.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

float& JointCoordinate(Point& p, int i)
{
    return i == 0 ? p.x : i == 1 ? p.y : p.z;
}

// The single-precision difference, its magnitude in double.
double JointDistance(float a, float b)
{
    return std::fabs(static_cast<double>(a - b));
}

void ZeroTinyComponents(Point& axis)
{
    for (int i = 0; i < 3; ++i)
        if (JointDistance(JointCoordinate(axis, i), 0.0f) <= static_cast<double>(TraceJointMap::kAxisTolerance))
            JointCoordinate(axis, i) = 0.0f;
}
} // namespace

const TraceJointMap::Joint* TraceJointMap::Find(const Key& key) const
{
    const auto found = m_joints.find(key);
    return found == m_joints.end() ? nullptr : &found->second;
}

void TraceJointMap::SnapTrace(qnvRevolvedLinearToolTrace& trace, const Key& key, float stockExtent)
{
    const double tol = static_cast<double>(stockExtent * 1e-5f);
    const double startTol = 1.1 * tol;
    const double axisTol = 1.733 * static_cast<double>(kAxisTolerance);
    Point start = trace.GetStoredStartPosition();
    Point startAxis = trace.GetStoredStartDirection();
    Point end = trace.GetStoredEndPosition();
    Point endAxis = trace.GetStoredEndDirection();

    // try_emplace: a key met before makes no node.
    bool met = true;
    if (m_last == nullptr || !(m_lastKey == key))
    {
        const auto inserted = m_joints.try_emplace(key);
        m_last = &inserted.first->second;
        m_lastKey = key;
        met = !inserted.second;
    }
    Joint& joint = *m_last;
    if (met)
    {
        for (int i = 0; i < 3; ++i)
            if (JointDistance(JointCoordinate(start, i), joint.position[i]) <= startTol)
                JointCoordinate(start, i) = joint.position[i];
        double squared = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            const double d = JointDistance(JointCoordinate(startAxis, i), joint.axis[i]);
            squared += d * d;
        }
        if (squared < axisTol * axisTol)
            startAxis.Set(joint.axis[0], joint.axis[1], joint.axis[2]);
    }
    for (int i = 0; i < 3; ++i)
        if (JointDistance(JointCoordinate(end, i), JointCoordinate(start, i)) <= tol)
            JointCoordinate(end, i) = JointCoordinate(start, i);
    ZeroTinyComponents(startAxis);
    ZeroTinyComponents(endAxis);

    trace.SetStart(start, startAxis);
    trace.SetEnd(end, endAxis);
    for (int i = 0; i < 3; ++i)
    {
        joint.position[i] = JointCoordinate(end, i);
        joint.axis[i] = JointCoordinate(endAxis, i);
    }
}
} // namespace Ardeval

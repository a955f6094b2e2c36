/*
 * Makes consecutive tool traces that share a key meet exactly, by pulling a trace's start onto the
 * end left by the trace before it. Enter finds or creates the joint of a key and remembers it in
 * m_last; SnapToJoint moves the trace and then stores its end as the new joint. Traces therefore
 * have to be passed in the order they follow each other. SnapOwnEnds works out beforehand the part
 * of the result that needs no joint, and SnapAsOwn uses it when the joint would change nothing.
 */
#include <qnArdevalCore/simulation/TraceJointMap.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cmath>
#include <cstring>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// Any index other than 0 and 1 yields z, so callers keep i within 0 to 2.
float& JointCoordinate(Point& p, int i)
{
    return i == 0 ? p.x : i == 1 ? p.y : p.z;
}

// The single-precision difference, its magnitude in double.
double JointDistance(float a, float b)
{
    return std::fabs(static_cast<double>(a - b));
}

void StoreBits(const Point& p, float (&into)[3])
{
    into[0] = p.x;
    into[1] = p.y;
    into[2] = p.z;
}

// Compares bytes, not values: 0.0 and -0.0 differ here, and a NaN equals the same NaN.
bool SameBits(const float (&a)[3], const Point& p)
{
    const float b[3] = {p.x, p.y, p.z};
    return std::memcmp(a, b, sizeof b) == 0;
}

// A component at exactly the tolerance is zeroed too. The axis is not brought back to its former
// length.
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

// Tells where SnapTrace would put this start, without changing the map. An unknown key returns the
// start as given.
Point TraceJointMap::SnappedStart(const Point& start, const Key& key, float stockExtent) const
{
    const Joint* joint = m_last != nullptr && m_lastKey == key ? m_last.get() : Find(key);
    Point snapped = start;
    if (joint == nullptr)
        return snapped;
    // As SnapToJoint does it.
    const double startTol = 1.1 * static_cast<double>(stockExtent * 1e-5f);
    for (int i = 0; i < 3; ++i)
        if (JointDistance(JointCoordinate(snapped, i), joint->position[i]) <= startTol)
            JointCoordinate(snapped, i) = joint->position[i];
    return snapped;
}

// Returns whether the key was known, and leaves m_last on its joint in both cases. A new joint
// holds no end yet, so the caller must pass on the false result and fill the joint.
bool TraceJointMap::Enter(const Key& key)
{
    // try_emplace: a key met before makes no node.
    if (m_last != nullptr && m_lastKey == key)
        return true;
    const auto inserted = m_joints.try_emplace(key);
    // This pointer outlives the call, so later insertions must leave stored joints where they are,
    // as the node-based standard maps do.
    m_last = &inserted.first->second;
    m_lastKey = key;
    return !inserted.second;
}

void TraceJointMap::SnapTrace(qnvRevolvedLinearToolTrace& trace, const Key& key, float stockExtent)
{
    const bool met = Enter(key);
    SnapToJoint(trace, *m_last, met, stockExtent);
}

// Snaps the start to the joint, the end to the start, cleans the axes and stores the end in the
// joint. With met false the joint is written but not read.
void TraceJointMap::SnapToJoint(qnvRevolvedLinearToolTrace& trace, Joint& joint, bool met, float stockExtent)
{
    // For a stockExtent of 1000, tol is 0.01 and startTol is 0.011.
    const double tol = static_cast<double>(stockExtent * 1e-5f);
    const double startTol = 1.1 * tol;
    // Slightly more than the square root of 3 (1.7321), so an axis that is off by kAxisTolerance
    // in all three components still matches.
    const double axisTol = 1.733 * static_cast<double>(kAxisTolerance);
    Point start = trace.GetStoredStartPosition();
    Point startAxis = trace.GetStoredStartDirection();
    Point end = trace.GetStoredEndPosition();
    Point endAxis = trace.GetStoredEndDirection();

    if (met)
    {
        // Positions snap coordinate by coordinate, whereas the axis below is replaced as a whole
        // or not at all.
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
    // Has to follow the start snap, since it compares with the moved start. With tol 0.01, a start
    // x of 10.004 first goes to a joint at 10.0; an end x of 10.009 then lies within 0.01 and
    // becomes 10.0 as well.
    for (int i = 0; i < 3; ++i)
        if (JointDistance(JointCoordinate(end, i), JointCoordinate(start, i)) <= tol)
            JointCoordinate(end, i) = JointCoordinate(start, i);
    ZeroTinyComponents(startAxis);
    ZeroTinyComponents(endAxis);

    trace.SetStart(start, startAxis);
    trace.SetEnd(end, endAxis);
    // The snapped end is what the next trace with this key will meet.
    for (int i = 0; i < 3; ++i)
    {
        joint.position[i] = JointCoordinate(end, i);
        joint.axis[i] = JointCoordinate(endAxis, i);
    }
}

// Works on a copy and touches neither the trace nor the map. The result is valid for this trace
// and this stockExtent.
TraceJointMap::OwnSnap TraceJointMap::SnapOwnEnds(const qnvRevolvedLinearToolTrace& trace, float stockExtent)
{
    // The joint-free steps of SnapToJoint.
    qnvRevolvedLinearToolTrace copy(trace.GetStoredStartPosition(), trace.GetStoredStartDirection(),
                                    trace.GetStoredEndPosition(), trace.GetStoredEndDirection());
    // SnapToJoint needs a joint to write to; this one is thrown away.
    Joint scratch;
    SnapToJoint(copy, scratch, false, stockExtent);
    OwnSnap own;
    StoreBits(copy.GetStoredStartPosition(), own.start);
    StoreBits(copy.GetStoredStartDirection(), own.startAxis);
    StoreBits(copy.GetStoredEndPosition(), own.end);
    StoreBits(copy.GetStoredEndDirection(), own.endAxis);
    return own;
}

// Does the work of SnapTrace with the values of SnapOwnEnds where it can. Returns true if own was
// used, false if the joint called for a full snap. The own argument must come from the same trace
// and extent.
bool TraceJointMap::SnapAsOwn(qnvRevolvedLinearToolTrace& trace, const Key& key, float stockExtent,
                              const OwnSnap& own)
{
    const bool met = Enter(key);
    Joint& joint = *m_last;
    // A start frame equal to the joint's bit for bit snaps to itself.
    if (met && !(SameBits(joint.position, trace.GetStoredStartPosition()) &&
                 SameBits(joint.axis, trace.GetStoredStartDirection())))
    {
        SnapToJoint(trace, joint, true, stockExtent);
        return false;
    }
    trace.SetStart(Point(own.start[0], own.start[1], own.start[2]),
                   Point(own.startAxis[0], own.startAxis[1], own.startAxis[2]));
    trace.SetEnd(Point(own.end[0], own.end[1], own.end[2]),
                 Point(own.endAxis[0], own.endAxis[1], own.endAxis[2]));
    // Keeps the joint as SnapToJoint would leave it, so both ways can alternate along one key.
    std::memcpy(joint.position, own.end, sizeof joint.position);
    std::memcpy(joint.axis, own.endAxis, sizeof joint.axis);
    return true;
}
} // namespace Ardeval

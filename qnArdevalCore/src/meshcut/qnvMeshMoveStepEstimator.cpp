/*
 * Works out how many sub-steps a mesh-tool move needs so that its turning stays within a
 * tolerance, together with a deviation factor. The constructor does the whole job: it takes the
 * angle between the start and end orientations first, because Estimate multiplies by it. Estimate
 * places each mesh edge at both ends of the move, passes over edges that are unselected or whose
 * box the stock reports empty, and lets the worst remaining edge decide. A move without rotation
 * stays at one step, however far it travels.
 */
#include <qnArdevalCore/meshcut/qnvMeshMoveStepEstimator.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace
{
cadcam::qnTPoint3d<float> EstimatorPlace(const MATH::Frame<float>& frame, const cadcam::qnTPoint3d<float>& p)
{
    return MATH::Quaternion<float>::Rotate(frame.orientation, p) + frame.position;
}

bool IsValidVertex(std::int32_t index, const qnvMeshEdges& mesh)
{
    return index >= 0 && static_cast<std::size_t>(index) < mesh.vertices.size();
}

// A selection shorter than the vertex list is allowed: vertices past its end count as unselected.
bool IsSelected(std::int32_t index, const std::vector<bool>& selection)
{
    return static_cast<std::size_t>(index) < selection.size() && selection[static_cast<std::size_t>(index)];
}
} // namespace

float qnvMeshMoveStepEstimator::RotationAngle(const MATH::Quaternion<float>& from,
                                              const MATH::Quaternion<float>& to)
{
    // The rotation that leads from one orientation to the other; its vector length and w are the
    // sine and cosine of half the angle.
    const MATH::Quaternion<float> q = MATH::Quaternion<float>::MultiplyNormalized(from.Conjugate(), to);
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    double half;
    if (std::fabs(q.w) <= 1e-12)
        half = s > 0.0f ? misc::kPi / 2.0 : 3.0 * misc::kPi / 2.0;
    else if (std::fabs(s) <= 1e-12)
        half = q.w > 0.0f ? 0.0 : misc::kPi;
    else
        half = std::atan2(static_cast<double>(s), static_cast<double>(q.w));
    // Through degrees, as the frame conversions count angles.
    const float degrees = static_cast<float>(half) * static_cast<float>(180.0 / (misc::kPi / 2.0));
    float angle = static_cast<float>(static_cast<double>(degrees) * misc::kPi / 180.0);
    // Takes the short way round, since q and -q are the same rotation. With w = -0.5 the half
    // angle is 120 degrees and the full one 240, which becomes 120 here.
    if (angle > static_cast<float>(misc::kPi))
        angle = static_cast<float>(2.0 * misc::kPi - angle);
    return angle;
}

qnvMeshMoveStepEstimator::qnvMeshMoveStepEstimator(const Frame& start, const Frame& end,
                                                   const qnvMeshEdges& mesh,
                                                   const std::vector<bool>& selection, qnvWorkpiece& stock,
                                                   const FieldInterleaving& interleaving, float tolerance)
    : m_mesh(mesh), m_selection(selection), m_stock(stock), m_interleaving(interleaving), m_start(start),
      m_end(end), m_tolerance(tolerance)
{
    m_angle = RotationAngle(m_start.orientation, m_end.orientation);
    Estimate();
}

void qnvMeshMoveStepEstimator::Estimate()
{
    m_steps = 1;
    m_deviation = 0.0f;
    // A tolerance at or below zero (or NaN) would divide by zero: the finest one, the count at its maximum.
    float tolerance = m_tolerance;
    // Written as a negation because every comparison with NaN is false, so NaN enters the branch
    // too.
    if (!(tolerance > 0.0f))
    {
        QNV_DEBUG_LINE(L"qnvMeshMoveStepEstimator: a mesh-tool tolerance at or below zero is taken as the smallest "
                       L"the step count allows");
        tolerance = std::numeric_limits<float>::min();
    }
    const double reciprocal = 1.0 / (8.0 * static_cast<double>(tolerance));
    for (const std::array<std::int32_t, 2>& edge : m_mesh.edges)
    {
        if (!IsValidVertex(edge[0], m_mesh) || !IsValidVertex(edge[1], m_mesh))
            continue;
        // One selected end is enough to keep the edge.
        if (!IsSelected(edge[0], m_selection) && !IsSelected(edge[1], m_selection))
            continue;
        const cadcam::qnTPoint3d<float>& p0 = m_mesh.vertices[static_cast<std::size_t>(edge[0])];
        const cadcam::qnTPoint3d<float>& p1 = m_mesh.vertices[static_cast<std::size_t>(edge[1])];
        const cadcam::qnTPoint3d<float> placed[4] = {EstimatorPlace(m_start, p0), EstimatorPlace(m_start, p1), EstimatorPlace(m_end, p0),
                                                     EstimatorPlace(m_end, p1)};
        qnvAlignedBox3 box;
        box.min = box.max = geom::TVector3<float>(placed[0].x, placed[0].y, placed[0].z);
        for (const cadcam::qnTPoint3d<float>& p : placed)
        {
            box.min = geom::TVector3<float>(std::min(box.min.x, p.x), std::min(box.min.y, p.y),
                                            std::min(box.min.z, p.z));
            box.max = geom::TVector3<float>(std::max(box.max.x, p.x), std::max(box.max.y, p.y),
                                            std::max(box.max.z, p.z));
        }
        if (m_stock.IsBoxEmpty(box, m_interleaving))
            continue;
        // placed holds both ends at the start frame, then both at the end frame, so f picks the
        // frame.
        for (int f = 0; f < 2; ++f)
        {
            const cadcam::qnTPoint3d<float>& a = placed[2 * f];
            const cadcam::qnTPoint3d<float>& b = placed[2 * f + 1];
            // Only X and Y count here; o is the edge's larger extent and A its largest distance
            // from the origin along either axis.
            const float o = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
            const float A =
                std::max(std::max(std::fabs(a.x), std::fabs(a.y)), std::max(std::fabs(b.x), std::fabs(b.y)));
            // With t as the turn of one sub-step, this solves A*t*t/8 + o*t/4 = tolerance for the
            // count m_angle/t. For o = 3, A = 10, tolerance 0.01 and angle 0.1 the root is 6.13,
            // and 6.13 * 12.5 * 0.1 = 7.66 gives 8 steps.
            const float root =
                std::sqrt(static_cast<float>(8.0 * static_cast<double>(tolerance) * A) + o * o) + o;
            const double n = std::ceil(static_cast<double>(root) * reciprocal * static_cast<double>(m_angle));
            // The cap is applied while the value is still a double, because converting one beyond
            // the int32 range is undefined.
            m_steps = std::max(m_steps, static_cast<std::int32_t>(std::min(n, static_cast<double>(kMaxMeshToolSubSteps))));
            // The same error formula taken at t = 1, so it depends on neither the angle nor the
            // tolerance.
            m_deviation = std::max(m_deviation, static_cast<float>((2.0 * o + A) * 0.125));
        }
    }
}
} // namespace Ardeval

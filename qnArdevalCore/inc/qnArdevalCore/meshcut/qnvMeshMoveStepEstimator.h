#pragma once
// How many intermediate positions a mesh-defined tool needs on a move that
// changes its orientation, so that the rotating edges that can meet the stock
// stay within a tolerance of their true arcs, and an estimate of that
// deviation. Edges whose swept box holds no material (the stock's box query)
// and edges without a selected end vertex do not count.
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <qnArdevalMath/Quaternion.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;

// The edges of a tool's triangle mesh: vertex positions and index pairs; an
// index outside the vertex list marks an invalid end.
struct qnvMeshEdges
{
    std::vector<cadcam::qnTPoint3d<float>> vertices;
    std::vector<std::array<std::int32_t, 2>> edges;
};

class qnvMeshMoveStepEstimator
{
public:
    using Frame = MATH::Frame<float>;

    // selection: one flag per mesh vertex, the vertices that can cut. None of
    // the references is kept beyond the estimator's life.
    qnvMeshMoveStepEstimator(const Frame& start, const Frame& end, const qnvMeshEdges& mesh,
                             const std::vector<bool>& selection, qnvWorkpiece& stock,
                             const FieldInterleaving& interleaving, float tolerance);

    void Estimate();
    std::int32_t GetSteps() const { return m_steps; }
    float GetDeviation() const { return m_deviation; }
    // Radians in [0, pi].
    float GetAngle() const { return m_angle; }

    // The rotation angle between two unit orientations, folded into [0, pi].
    static float RotationAngle(const MATH::Quaternion<float>& from, const MATH::Quaternion<float>& to);

private:
    std::int32_t m_steps = 1;
    float m_deviation = 0.0f;
    const qnvMeshEdges& m_mesh;
    const std::vector<bool>& m_selection;
    qnvWorkpiece& m_stock;
    FieldInterleaving m_interleaving;
    Frame m_start;
    Frame m_end;
    float m_angle = 0.0f;
    float m_tolerance = 0.0f;
};
} // namespace Ardeval

#pragma once
// Triangulates each loop by splitting it, again and again, along the
// diagonal of lowest weighted penalty, so that the pieces come out planar and
// along the cut planes, and fans the pieces. Every diagonal of a piece is
// tried, so a loop of n points costs about n^4: meant for the block loops of
// the gap fixer, which hold tens of points.
//
// A broken internal condition throws misc::qnException (code 0) naming this
// source and the condition, e.g. "libraries/meshtools/src/
// qnPlaneDetectTriangulator (300): QN_ASSERT failed (m_polys.size() == 1)";
// the loop's triangles are then not added.
#include <meshtools/qnLoopTriangulator.h>

#include <mesh/qnOrientedMeshBuilder.h>

#include <boost/optional.hpp>

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace meshtools
{
// The weights of the penalty terms, in the order of Penalty.
struct TriangulationFeatureImportance
{
    TriangulationFeatureImportance() = default;
    TriangulationFeatureImportance(double direction, double projectedDirection, double angle, double plane,
                                   double deviation)
        : weights{direction, projectedDirection, angle, plane, deviation}
    {
    }
    double weights[5] = {0.0, 0.0, 0.0, 1.0, 1.0};
};

struct Penalty
{
    double direction = 0.0;
    double projectedDirection = 0.0;
    double angle = 0.0;
    double plane = 0.0;
    double deviation = 0.0;

    double Total(const TriangulationFeatureImportance& importance) const
    {
        const double* w = importance.weights;
        return w[0] * direction + w[1] * projectedDirection + w[2] * angle + w[3] * plane + w[4] * deviation;
    }
};

struct qnPlaneDetectTriangulatorTestAccess;

class qnPlaneDetectTriangulator : public qnLoopTriangulator
{
public:
    using Builder = cadcam::qnOrientedMeshBuilder<double>;
    using PlaneIds = cadcam::qnTPoint3d<unsigned int>;
    using Polygon = std::vector<std::size_t>;
    // References to its polygons stay valid while pieces are appended.
    using Polygons = std::deque<Polygon>;

    qnPlaneDetectTriangulator();
    qnPlaneDetectTriangulator(bool builderFlag, const TriangulationFeatureImportance& importance);
    // The copy shares the builder with its source.
    qnPlaneDetectTriangulator(const qnPlaneDetectTriangulator& other) = default;
    ~qnPlaneDetectTriangulator() override;

    void BeginLoop() override;
    void AddPointToCurrentLoop(const Point& point, const unsigned planeIds[3]) override;
    void EndLoop() override;
    misc::qnAutoPointer<Mesh> CreateMesh(Units units) override;

    const misc::qnAutoPointer<Builder>& GetBuilder() const { return m_builder; }
    const TriangulationFeatureImportance& GetImportance() const { return m_importance; }

private:
    friend struct qnPlaneDetectTriangulatorTestAccess;

    void FillIndices();
    void SplitPolygonIterative(const std::vector<Point>& vertices, const std::vector<PlaneIds>& planes,
                               Polygon& polygon, Polygons& polygons) const;
    boost::optional<std::pair<std::size_t, std::size_t>> FindBestEdge(const std::vector<Point>& vertices,
                                                                      const std::vector<PlaneIds>& planes,
                                                                      const Polygon& polygon) const;
    static bool AreVerticesCompatible(const std::vector<PlaneIds>& planes, const Polygon& polygon, std::size_t i,
                                      std::size_t j);
    static Penalty CalcEdgePenalty(const std::vector<Point>& vertices, const Polygon& polygon, const Point& P,
                                   const Point& u1, const Point& u2, std::size_t i, std::size_t j);
    static double CalcPlanePenalty(const std::vector<Point>& vertices, const Polygon& polygon, std::size_t i,
                                   std::size_t j);
    static double CalcDeviation(const std::vector<Point>& vertices, const Polygon& polygon, std::size_t i,
                                std::size_t j);
    void AddTriangle(std::size_t a, std::size_t b, std::size_t c);

    bool m_builderFlag = false;
    TriangulationFeatureImportance m_importance;
    std::vector<Point> m_vertices;
    std::vector<PlaneIds> m_planes;
    Polygons m_polys;
    std::vector<std::size_t> m_indices;
    misc::qnAutoPointer<Builder> m_builder;
};
} // namespace meshtools

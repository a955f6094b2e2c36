/*
 * Fans each loop from its first point into a builder that keeps growing across loops, BeginLoop
 * clearing only the loop's points, until CreateMesh turns the triangles into a mesh through the
 * conversion shared with the plane detecting triangulator.
 */
#include <meshtools/qnSimpleLoopTriangulator.h>

#include <mesh/qnTriangleCollector.h>

namespace meshtools
{
misc::qnAutoPointer<cadcam::qnTMesh<double>> CreateMeshFromBuilder(const cadcam::qnOrientedMeshBuilder<double>& builder,
                                                                   cadcam::qnTMesh<double>::Units units)
{
    using Mesh = cadcam::qnTMesh<double>;
    cadcam::qnTriangleCollector<double> collector(1e-12);
    builder.FillCollector(collector);
    // The collector shares the builder's point array, which later loops grow.
    const Mesh::PointVectorPtr points(new Mesh::PointVector(*collector.points));
    return misc::qnAutoPointer<Mesh>(new Mesh(points, collector.triangles, units));
}

qnSimpleLoopTriangulator::qnSimpleLoopTriangulator() : m_builder(new Builder(0, 1, 0)) {}

qnSimpleLoopTriangulator::~qnSimpleLoopTriangulator() = default;

void qnSimpleLoopTriangulator::BeginLoop()
{
    m_loop = cadcam::qn3dPolyLine<double>();
    m_points.clear();
}

void qnSimpleLoopTriangulator::AddPointToCurrentLoop(const Point& point, const unsigned[3])
{
    m_points.push_back(point);
    // The polyline skips a point within 1e-12 of its last one (1e-24 is the squared limit), while
    // m_points keeps it for the fan.
    if (m_loop.size() == 0 || (m_loop.GetPoints().back() - point).GetLength2() > 1e-24)
        m_loop.AddPoint(point);
}

void qnSimpleLoopTriangulator::EndLoop()
{
    // Closing comes first because it throws for a loop without two distinct points, and then
    // nothing reaches the builder.
    m_loop.Close();
    Builder& builder = *m_builder;
    for (std::size_t i = 2; i < m_points.size(); ++i)
        builder.AddTriangle(m_points[0], m_points[i - 1], m_points[i]);
}

misc::qnAutoPointer<qnLoopTriangulator::Mesh> qnSimpleLoopTriangulator::CreateMesh(Units units)
{
    return CreateMeshFromBuilder(*m_builder, units);
}
} // namespace meshtools

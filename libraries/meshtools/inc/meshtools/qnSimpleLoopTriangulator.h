#pragma once
// The plain fan triangulator: each loop is fanned from its first point.
// Consecutive repeated points stay in the fan (the builder gets a triangle
// with two equal corners) but a loop must hold two distinct points, else
// EndLoop throws qncadcamException 2216 "Can't close this polyline" and the
// loop adds nothing. Loops accumulate until CreateMesh, which does not reset.
#include <meshtools/qnLoopTriangulator.h>

#include <cadcam/qn3dPolyLine.h>
#include <mesh/qnOrientedMeshBuilder.h>

#include <vector>

namespace meshtools
{
class qnSimpleLoopTriangulator : public qnLoopTriangulator
{
public:
    using Builder = cadcam::qnOrientedMeshBuilder<double>;

    qnSimpleLoopTriangulator();
    ~qnSimpleLoopTriangulator() override;

    void BeginLoop() override;
    void AddPointToCurrentLoop(const Point& point, const unsigned planeIds[3]) override;
    void EndLoop() override;
    misc::qnAutoPointer<Mesh> CreateMesh(Units units) override;

    const misc::qnAutoPointer<Builder>& GetBuilder() const { return m_builder; }

private:
    cadcam::qn3dPolyLine<double> m_loop;
    std::vector<Point> m_points;
    misc::qnAutoPointer<Builder> m_builder;
};

// The builder's points and oriented triangles as a mesh in the given units;
// the mesh owns copies, so later loops do not change it.
misc::qnAutoPointer<cadcam::qnTMesh<double>> CreateMeshFromBuilder(const cadcam::qnOrientedMeshBuilder<double>& builder,
                                                                   cadcam::qnTMesh<double>::Units units);
} // namespace meshtools

#pragma once
// The entry through which the stock comparison gets a pull-down mesh (a mesh
// closed downwards by curtains), and the joining of the curtain meshes into
// one float mesh. Joining keeps every point of every curtain: coincident
// points of different curtains stay separate.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
}

namespace Ardeval
{
// The creator's parameters as the engine settings fill them.
struct qnvPullDownParameters
{
    std::int32_t mode = 0;
    bool flags[4] = {false, false, false, false};
};

using qnvCurtainList = std::vector<qnvOpenMesh>;
using qnvFloatMeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

template <typename Mesh> class qnvPullDownMeshCreator;

// The pull-down mesh creator of the mesh tools computes its result while it
// is constructed.
//
// This form computes nothing: its constructor throws "Not available in this
// engine: qnvPullDownMeshCreator" until the mesh processing provides it.
template <> class qnvPullDownMeshCreator<cadcam::qnTMesh<float>>
{
public:
    qnvPullDownMeshCreator(const cadcam::qnTMesh<float>& mesh, const qnvPullDownParameters& parameters);
    const qnvFloatMeshPointer& GetResultMesh() const { return m_result; }

private:
    qnvFloatMeshPointer m_result;
};

qnvFloatMeshPointer CreatePullDownMesh(const cadcam::qnTMesh<float>& mesh, qnvPullDownParameters parameters);

// Nothing for an empty list; otherwise the result becomes a new mesh of every
// curtain's points in list and vertex order and every face, its indices raised
// by the point count of the curtains before it (units as given, precision 1e-6).
void JoinOpenMeshesToFloatMesh(const qnvCurtainList& curtains, std::int32_t units,
                               qnvFloatMeshPointer& result);
} // namespace Ardeval

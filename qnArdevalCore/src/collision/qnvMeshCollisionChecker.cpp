#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>

#include <mesh/qnTMesh.h>

namespace Ardeval
{
qnvMeshCollisionChecker::qnvMeshCollisionChecker() = default;

qnvMeshCollisionChecker::~qnvMeshCollisionChecker() = default;

std::uint32_t qnvMeshCollisionChecker::AddMesh(const Mesh& mesh, const qnvMeshCollisionSettings& settings)
{
    m_meshes.push_back(mesh);
    m_settings.push_back(settings);
    return static_cast<std::uint32_t>(m_meshes.size() - 1);
}
} // namespace Ardeval

namespace Ardeval
{
void qnvMeshCollisionChecker::Reset()
{
    m_meshes.clear();
    m_settings.clear();
}
} // namespace Ardeval

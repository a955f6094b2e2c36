#pragma once
// The mesh collision checker of the three-direction stock's tool elements:
// registered meshes get consecutive ids from 0, each with its settings.
//
// This form only registers; the collision queries between meshes replace it.
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
} // namespace cadcam

namespace Ardeval
{
struct qnvMeshCollisionSettings
{
    double safetyDistance = 0.0;
};

class qnvMeshCollisionChecker
{
public:
    using Mesh = misc::qnAutoPointer<cadcam::qnTMesh<double>>;

    // Out of line, as the destructor: both may destroy the meshes, whose type
    // is complete only in the source.
    qnvMeshCollisionChecker();
    virtual ~qnvMeshCollisionChecker();
    virtual std::uint32_t AddMesh(const Mesh& mesh, const qnvMeshCollisionSettings& settings);
    // Removes every mesh; ids start again.
    virtual void Reset();
    std::size_t GetMeshCount() const { return m_meshes.size(); }
    const qnvMeshCollisionSettings& GetSettings(std::uint32_t id) const { return m_settings.at(id); }

private:
    std::vector<Mesh> m_meshes;
    std::vector<qnvMeshCollisionSettings> m_settings;
};
} // namespace Ardeval

#pragma once
// Turns a surface mesh (such as a target part) into a mesh closed downwards:
// every face turned to face up or kept vertical, faces covered from above
// left out when asked, and vertical curtains hung from the outline of the
// up-facing surface down to the lowest height of the mesh. The whole work is
// done by the constructor.
#include <qnArdevalCore/meshproc/qnvMeshRegionTools.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshTools.h>

#include <meshtools/qnTriangleCollector.h>
#include <meshtools/qnvOpenMeshTypes.h>

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Ardeval
{
// "Comparing Edge with completely different undirected edge".
[[noreturn]] void ThrowDifferentEdge();

// Collects the boundary edges of the surface: an undirected edge met only in
// one direction hangs a curtain that way; met in both directions, none.
template <typename Key, typename Less = std::less<Key>> class CurtainKeeper
{
public:
    struct VertexPair
    {
        VertexPair() = default;
        VertexPair(const Key& from, const Key& to) : first(from), second(to) {}

        Key first{};
        Key second{};
    };
    struct Counters
    {
        std::uint64_t sameDirection = 0;
        std::uint64_t oppositeDirection = 0;
    };

    void AddCurtain(const VertexPair& pair)
    {
        const VertexPair key = KeyOf(pair);
        CountOnKey(key, pair, m_edges[std::make_pair(key.first, key.second)]);
        ++m_total;
    }
    // Appends the curtains in key order.
    void GetCurtains(std::vector<VertexPair>& out) const
    {
        for (const auto& entry : m_edges)
        {
            const Counters& c = entry.second;
            if (c.sameDirection > 0 && c.oppositeDirection == 0)
                out.push_back(VertexPair{entry.first.first, entry.first.second});
            else if (c.sameDirection == 0 && c.oppositeDirection > 0)
                out.push_back(VertexPair{entry.first.second, entry.first.first});
        }
    }
    std::uint64_t GetNumCurtainsAdded() const { return m_total; }

    // (a, b) when a is not after b, else (b, a).
    static VertexPair KeyOf(const VertexPair& pair)
    {
        return Less()(pair.second, pair.first) ? VertexPair{pair.second, pair.first} : pair;
    }
    // "Comparing Edge with completely different undirected edge" for a pair of
    // another edge than the key's.
    static void CountOnKey(const VertexPair& key, const VertexPair& pair, Counters& counters)
    {
        if (Equal(pair.first, key.first) && Equal(pair.second, key.second))
            ++counters.sameDirection;
        else if (Equal(pair.second, key.first) && Equal(pair.first, key.second))
            ++counters.oppositeDirection;
        else
            ThrowDifferentEdge();
    }

private:
    static bool Equal(const Key& a, const Key& b) { return !Less()(a, b) && !Less()(b, a); }
    struct PairLess
    {
        bool operator()(const std::pair<Key, Key>& a, const std::pair<Key, Key>& b) const
        {
            if (Less()(a.first, b.first))
                return true;
            if (Less()(b.first, a.first))
                return false;
            return Less()(a.second, b.second);
        }
    };

    std::map<std::pair<Key, Key>, Counters, PairLess> m_edges;
    std::uint64_t m_total = 0;
};

// The creator's keeper: keyed by the points of the vertices, handing out
// the first vertex registered for each point.
class qnvPointCurtainKeeper
{
public:
    using Keeper = CurtainKeeper<OpenMesh::Vec3f, qnvPointTotalLess>;
    using HandlePair = std::pair<OpenMesh::VertexHandle, OpenMesh::VertexHandle>;

    explicit qnvPointCurtainKeeper(const qnvOpenMesh& mesh) : m_mesh(&mesh) {}
    void AddCurtain(OpenMesh::VertexHandle from, OpenMesh::VertexHandle to);
    void GetCurtains(std::vector<HandlePair>& out) const;

private:
    const qnvOpenMesh* m_mesh;
    std::map<OpenMesh::Vec3f, OpenMesh::VertexHandle, qnvPointTotalLess> m_points;
    Keeper m_keeper;
};

// Copies from the working mesh into the curtain mesh; each source vertex gets
// one bottom vertex at the floor below it.
class CurtainBuilder : public OpenMeshTools::qnvOpenMeshCopyAndCreationHelper<float>
{
public:
    CurtainBuilder(const qnvOpenMesh& source, qnvOpenMesh& curtains);
    // The number of triangles made: 0 for an exactly vertical edge or one on
    // the floor, 1 with one end on the floor, else 2.
    int AddCurtain(OpenMesh::VertexHandle from, OpenMesh::VertexHandle to, float floorZ);

private:
    OpenMesh::VertexHandle Bottom(OpenMesh::VertexHandle source, const OpenMesh::Vec3f& p, float floorZ);

    const qnvOpenMesh* m_source;
    qnvOpenMesh* m_curtains;
    std::map<OpenMesh::VertexHandle, OpenMesh::VertexHandle> m_bottoms;
    std::vector<OpenMesh::VertexHandle> m_face;
};

template <typename Mesh> class qnvPullDownMeshCreator;

template <> class qnvPullDownMeshCreator<cadcam::qnTMesh<float>>
{
public:
    using Regions = OpenMeshTools::RegionTool<float>;
    using Region = Regions::Region;
    using FloatMesh = cadcam::qnTMesh<float>;
    using MeshPointer = misc::qnAutoPointer<FloatMesh>;

    struct Parameters
    {
        float normalZCountAsVerticalThreshold = 0.015f;
        bool nonVerticalRegionsEnvelopeVerticals = true;
        bool eliminateMatchingCloseParallelCurtains = false;
        bool writeDebugSTL = false;
        bool removeHiddenTriangles = false;
    };

    class FaceVisibleFilter : public Regions::FaceFilter
    {
    public:
        FaceVisibleFilter(const qnvOpenMesh& mesh, OpenMesh::FPropHandleT<bool> visible)
            : m_mesh(&mesh), m_visible(visible)
        {
        }
        bool Accept(OpenMesh::FaceHandle face) const override { return m_mesh->property(m_visible, face); }

    private:
        const qnvOpenMesh* m_mesh;
        OpenMesh::FPropHandleT<bool> m_visible;
    };

    class FaceVisibleOrVerticalFilter : public Regions::FaceFilter
    {
    public:
        FaceVisibleOrVerticalFilter(const qnvOpenMesh& mesh, OpenMesh::FPropHandleT<bool> visible, float threshold)
            : m_mesh(&mesh), m_visible(visible), m_threshold(threshold)
        {
        }
        bool Accept(OpenMesh::FaceHandle face) const override;

    private:
        const qnvOpenMesh* m_mesh;
        OpenMesh::FPropHandleT<bool> m_visible;
        float m_threshold;
    };

    class RegionNormalDirectionFilter : public Regions::RegionFilter
    {
    public:
        explicit RegionNormalDirectionFilter(int direction) : m_direction(direction) {}
        bool Accept(const Region& region) const override { return region.GetNormalDirection() == m_direction; }

    private:
        int m_direction;
    };

    class RegionTrueFilter : public Regions::RegionFilter
    {
    };

    // Up and Down regions result facing up (Down ones turned over), Vertical ones stay vertical.
    class RegionResultingNormalDirectionFilter : public Regions::RegionFilter
    {
    public:
        explicit RegionResultingNormalDirectionFilter(std::vector<int> directions)
            : m_directions(std::move(directions))
        {
        }
        bool Accept(const Region& region) const override;

    private:
        std::vector<int> m_directions;
    };

    // The result shares nothing with the input, which is not changed.
    qnvPullDownMeshCreator(const FloatMesh& mesh, Parameters parameters);
    qnvPullDownMeshCreator(const qnvPullDownMeshCreator&) = delete;
    qnvPullDownMeshCreator& operator=(const qnvPullDownMeshCreator&) = delete;

    const MeshPointer& GetResult() const { return m_result; }
    static Parameters ReadEngineSettings();

private:
    using FaceFilters = std::vector<const Regions::FaceFilter*>;

    void ImportMesh(const FloatMesh& mesh);
    void BuildPullDownMesh(float threshold);
    float GetLowestZ() const;
    void CopyRegionFaces(const Regions::RegionDiscriminator& discriminator, qnvOpenMesh& target,
                         const Regions::RegionFilter& regionFilter, const FaceFilters& faceFilters) const;
    void CreateCurtains(qnvOpenMesh& curtains, const Regions::RegionDiscriminator& discriminator, float floorZ,
                        const Regions::RegionFilter& regionFilter, const Regions::FaceFilter& faceFilter,
                        bool eliminate) const;
    void EliminateCloseParallelCurtains(std::vector<qnvPointCurtainKeeper::HandlePair>& curtains) const;
    void EnsureNonEmptyResult(const Regions::RegionDiscriminator& discriminator, std::vector<qnvOpenMesh>& parts) const;
    void WriteDebugSTL(const FloatMesh& mesh, const wchar_t* fileName) const;
    void WriteDebugSTL(const qnvOpenMesh& mesh, const wchar_t* fileName) const;
    void WriteVisibleFacesDebugSTL(float threshold) const;
    void WriteCurtainDebugSTL(const qnvOpenMesh& curtains) const;

    MeshPointer m_result;
    qnvOpenMesh m_mesh;
    OpenMesh::FPropHandleT<bool> m_visible;
    std::int32_t m_units = 0;
    Parameters m_parameters;
    misc::qnstring m_debugFolder;
};
} // namespace Ardeval

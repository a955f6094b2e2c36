#pragma once
// Splits an OpenMesh mesh into areas (faces connected through shared edges)
// and regions (connected faces of one area whose normals point the same way:
// up, down or sideways), with small filter and apply objects through which
// callers select regions and faces and visit regions.
#include <meshtools/qnvOpenMeshTypes.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace OpenMeshTools
{
template <typename T> class RegionTool
{
public:
    class Region
    {
    public:
        enum NormalDirection : int
        {
            Up = 1,
            Down = 2,
            Vertical = 3
        };

        // Down regions are turned over; "Region has no valid orientation"
        // for a direction outside 1..3.
        bool IsReoriented() const;
        // With vertical faces joining their up or down neighbours: a vertical
        // region takes the first non-vertical direction it accepts.
        // "NormalDirection for region should be set" for a region direction
        // outside 1..3.
        static bool IsDirectionCompatible(int faceDirection, int& regionDirection);

        int GetNormalDirection() const { return m_direction; }
        std::uint32_t GetRegionId() const { return m_id; }
        const std::vector<OpenMesh::FaceHandle>& GetFaces() const { return m_faces; }
        std::size_t GetNumFaces() const { return m_faces.size(); }

    private:
        friend class RegionTool;
        int m_direction = 0;
        std::vector<OpenMesh::FaceHandle> m_faces; // increasing face index
        std::uint32_t m_id = 0xffffffffu;
    };

    class Area
    {
    public:
        const std::vector<const Region*>& GetRegions() const { return m_regions; }
        std::size_t GetNumberOfRegions() const { return m_regions.size(); }

    private:
        friend class RegionTool;
        std::vector<const Region*> m_regions; // region id order
    };

    // Region id by face index; all ones for none.
    using FaceHandleToRegionMap = std::vector<std::uint32_t>;

    class RegionDiscriminator
    {
    public:
        virtual ~RegionDiscriminator() = default;
        // The mesh's face normals must be current. A second run replaces
        // what the first found.
        void Discriminate(const qnvOpenMesh& mesh, bool envelopeVerticals, float threshold);
        std::uint32_t GetRegionOfFace(OpenMesh::FaceHandle face) const;

        const std::vector<Region>& GetRegions() const { return m_regions; }
        const std::vector<Area>& GetAreas() const { return m_areas; }
        std::size_t GetNumRegions() const { return m_regions.size(); }
        std::size_t GetNumAreas() const { return m_areas.size(); }
        std::size_t GetNumberOfRegions() const { return m_regions.size(); }
        std::size_t GetNumberOfAreas() const { return m_areas.size(); }

    private:
        std::vector<Region> m_regions;
        std::vector<Area> m_areas;
        misc::qnAutoPointer<FaceHandleToRegionMap> m_faceToRegion;
    };

    // The worker behind one discrimination.
    class MeshAreaRegionDiscriminator
    {
    public:
        struct FaceRecord
        {
            OpenMesh::FaceHandle face;
            bool visited = false;
            bool claimed = false;
            bool queued = false;
            std::int64_t area = -1;
            std::int64_t region = -1;
            int direction = 0;
            float highestZ = 0.0f;
        };
        struct RegionRecord
        {
            int direction;
            std::uint32_t id;
            std::int64_t area;
            std::uint64_t faceCount;
        };

        MeshAreaRegionDiscriminator(const qnvOpenMesh& mesh, float threshold, bool envelopeVerticals);
        // ClassifyFaces, FindAreas and GrowRegions in this order.
        void DetermineAreasAndRegions();
        void ClassifyFaces();
        void FindAreas();
        void GrowRegions();

        // "Invalid FaceHandle (regarding MeshAreaRegionDiscriminator's internal map)"
        // for a face without record.
        FaceRecord& GetRecord(OpenMesh::FaceHandle face);
        static float FindHighestZInFace(const qnvOpenMesh& mesh, OpenMesh::FaceHandle face);
        int Direction(float normalZ) const;

        const std::vector<FaceRecord>& GetRecords() const { return m_records; }
        const std::vector<RegionRecord>& GetRegionRecords() const { return m_regionRecords; }
        std::int64_t GetNumberOfAreas() const { return m_areaCount; }
        std::int64_t GetNumberOfRegions() const { return m_regionCount; }

    private:
        bool Compatible(int faceDirection, int& regionDirection) const;

        const qnvOpenMesh* m_mesh;
        std::vector<FaceRecord> m_records; // by face index
        std::int64_t m_areaCount = 0;
        std::int64_t m_regionCount = 0;
        std::vector<RegionRecord> m_regionRecords;
        std::vector<std::int64_t> m_seeds; // one highest face per area
        bool m_envelopeVerticals;
        float m_threshold;
    };

    class RegionFilter
    {
    public:
        virtual bool Accept(const Region&) const { return true; }
        virtual ~RegionFilter() = default;
    };

    class FaceFilter
    {
    public:
        virtual bool Accept(OpenMesh::FaceHandle) const { return true; }
        virtual ~FaceFilter() = default;
    };

    class RegionApply
    {
    public:
        virtual ~RegionApply() = default;
        virtual void Apply(const Region& region) = 0;
    };

    // The boundary half-edges of the accepted faces of the regions it is
    // applied to: with the region's faces on their left, or for a turned-over
    // region the opposite ones. A refused face's edges are no boundary for its
    // neighbours (membership alone decides).
    class RegionReorientedBoundariesRetriever : public RegionApply
    {
    public:
        RegionReorientedBoundariesRetriever(const qnvOpenMesh& mesh, const RegionDiscriminator& discriminator,
                                            const FaceFilter& filter);
        void Apply(const Region& region) override;
        // "Weird Handle" when the opposite half-edge is not one of the mesh.
        static OpenMesh::HalfedgeHandle CheckedOpposite(const qnvOpenMesh& mesh, OpenMesh::HalfedgeHandle halfedge);

        const std::vector<OpenMesh::HalfedgeHandle>& GetHalfedges() const { return m_halfedges; }
        std::size_t GetNumHalfedges() const { return m_halfedges.size(); }

    private:
        const qnvOpenMesh* m_mesh;
        std::vector<OpenMesh::HalfedgeHandle> m_halfedges;
        const RegionDiscriminator* m_discriminator;
        const FaceFilter* m_filter;
    };
};

extern template class RegionTool<float>;
} // namespace OpenMeshTools
} // namespace Ardeval

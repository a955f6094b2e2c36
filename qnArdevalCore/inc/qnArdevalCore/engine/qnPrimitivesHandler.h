#pragma once
// Consumers of triangulated render sub-volumes for the engine's mesh output:
// a handler collecting triangles for a float mesh (with a tag per triangle
// from its corners' surface data) and a handler streaming them into a binary
// STL file. The render road calls HandlePrimitives once per finished collect
// triangle, sequentially, so handlers keep their lists without locks; every
// handler first triangulates the builder's parked cycles and then reads the
// builder's triangle list.
//
// Both count the triangles they drop as degenerate instead of reporting
// them: the mesh handler those whose exact cross product is zero, the STL
// handler those its writer refuses.
#include <qnArdevalCore/engine/qnvSTLExport.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
}

namespace Brenvik
{
struct CubeTriangleVertex;
}

namespace Ardeval
{
class qnvCollectTriangle;

class qnPrimitivesHandler
{
public:
    virtual void HandlePrimitives(qnvCollectTriangle& collectTriangle) = 0;

protected:
    // Handlers are created and destroyed as objects of their own type.
    ~qnPrimitivesHandler() = default;
};

class qnMeshPrimitivesHandler final : public qnPrimitivesHandler
{
public:
    struct CollectedTriangle
    {
        float corners[3][3];
        std::int32_t tag;
    };
    using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
    using MeshList = std::vector<MeshPointer>;
    using TagList = std::vector<std::int32_t>;

    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override;

    // The target takes every collected triangle (points within 1e-6 joined).
    // With a per-tag list (which needs a tag list, else "Accessing QN_NULL
    // pointer"), both lists are refilled: tags in the order of their first
    // triangle and one mesh per tag; without it the tag list is untouched.
    // Coordinates beyond 3e38 throw 3514.
    static void FillMesh(const qnMeshPrimitivesHandler& handler, cadcam::qnTMesh<float>& target,
                         const misc::qnAutoPointer<MeshList>& perTagMeshes,
                         const misc::qnAutoPointer<TagList>& tags);
    static void FillMesh(const qnMeshPrimitivesHandler& handler, cadcam::qnTMesh<float>& target);

    // The integer part of the corner's tag value (the first 32-bit word of
    // its source record read as a float); 0 without a source, for the two
    // unset patterns 0xFFFFFFFF and 0x7FFFFFFF, and for values no int32 holds.
    static std::int32_t GetCornerTag(const Brenvik::CubeTriangleVertex& corner);
    // Corner 0's value when another corner agrees with it or all differ,
    // else the value corners 1 and 2 share.
    static std::int32_t GetTriangleTag(std::int32_t v0, std::int32_t v1, std::int32_t v2);

    std::int32_t GetRemovedTriangles() const { return m_removed; }
    const std::vector<CollectedTriangle>& GetTriangles() const { return m_triangles; }

private:
    std::int32_t m_removed = 0;
    std::vector<CollectedTriangle> m_triangles;
};

class qnSTLWriterPrimitivesHandler final : public qnPrimitivesHandler
{
public:
    // Opens the writer: "Failed to open file" or "File write failed".
    explicit qnSTLWriterPrimitivesHandler(const misc::qnstring& fileName);
    virtual ~qnSTLWriterPrimitivesHandler();

    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override;
    // Finishes the file, throwing what the writer's Close throws.
    void Close() { m_writer.Close(); }

    std::int32_t GetRemovedTriangles() const { return m_removed; }
    qnvSTLExport& GetWriter() { return m_writer; }

private:
    std::int32_t m_removed = 0;
    qnvSTLExport m_writer;
};
} // namespace Ardeval

#pragma once
// Grows a triangle mesh outward by a distance: the mesh, every triangle with
// its offset, fills a temporary three-direction stock at the given precision,
// and the stock's surface, with repeated triangles removed, is the result.
#include <misc/qnAutoPointer.h>

#include <cadcam/qnBoundingBox.h>

#include <cstddef>
#include <cstdint>

class qnDravikArdevalProgressHandler;

namespace cadcam
{
template <typename T> class qnTMesh;
template <typename T> class qnTFractedMesh;
} // namespace cadcam

namespace Ardeval
{
using qnOffsetMeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

// The offset mesh as a new mesh in the input's units. Refused, in this
// order: a mesh without triangles, a precision or an offset not above 1e-6,
// a precision below GetMinimalOffsetPrecision.
qnOffsetMeshPointer OffsetMesh(const cadcam::qnTMesh<float>& mesh, float offset, float precision,
                               bool clearExtractionOption, qnDravikArdevalProgressHandler* progressHandler);

// The smallest precision that keeps the temporary stock's face grid, the sum
// of the grown box's face areas over the squared precision, within 8.6e6.
float GetMinimalOffsetPrecision(const cadcam::qn3dBoundingBox<float>& box, float offset);

// Keeps the first of every group of triangles with the same three corners
// (in any order and orientation), found through a point octree of corners;
// then rebuilds the mesh through a triangle collector at 1e-6.
void RemoveDuplicateTriangles(cadcam::qnTMesh<float>& mesh);
// The octree depth of that search: the cube root of the count in powers of
// two, 1 to 10.
std::uint64_t GetDuplicateSearchDepth(std::size_t triangleCount);

// One triangle of the duplicate search.
struct TriangleCandidate
{
    cadcam::qnTPoint3d<float> corners[3];
    bool removed = false;

    // Every corner of either equals a corner of the other, exactly.
    bool IsSameTriangle(const TriangleCandidate& other) const;
};

class qnMeshOffseterInternal
{
public:
    qnMeshOffseterInternal();
    virtual ~qnMeshOffseterInternal();
    qnMeshOffseterInternal(const qnMeshOffseterInternal&) = delete;
    qnMeshOffseterInternal& operator=(const qnMeshOffseterInternal&) = delete;

    void AddMesh(const qnOffsetMeshPointer& mesh, float offset, std::int32_t tag);
    void SetPrecision(float precision);
    void SetExtractionOption(bool value) { m_extractionOption = value; }
    bool GetExtractionOption() const { return m_extractionOption; }
    // Computes when anything changed since construction (the flag is never
    // cleared, so every call computes) and returns the stored result.
    qnOffsetMeshPointer GetOffsetMesh(qnDravikArdevalProgressHandler* progressHandler);

private:
    qnOffsetMeshPointer m_result;
    bool m_modified = true;
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> m_fracturedMesh;
    bool m_extractionOption = true;
};
} // namespace Ardeval

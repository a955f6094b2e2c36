#pragma once
// The streaming binary STL writer of stock surfaces. Facets go to the file as
// they come: the writer keeps only the facet count, which is patched into the
// header when the file is finished. Every corner passes through a per-axis
// scale, then an offset, before the facet normal is computed, so producers
// working in grid coordinates write world coordinates.
//
// Close finishes the file and throws "File seek failed" or "File write failed"
// when the count or the final flush cannot be written; the destructor is the
// non-throwing fallback for writers that were not closed (it only logs).
#include <cadcam/qnTPoint.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <cstdio>

namespace Ardeval
{
class qnvSTLExport
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // Creates or truncates the file and writes the header and a zero count;
    // throws misc::qnException "Failed to open file" or "File write failed".
    explicit qnvSTLExport(const misc::qnstring& fileName);
    ~qnvSTLExport();
    qnvSTLExport(const qnvSTLExport&) = delete;
    qnvSTLExport& operator=(const qnvSTLExport&) = delete;

    void SetScale(float x, float y, float z);
    void SetOffset(float x, float y, float z);

    // False (nothing written) when the untransformed corners span no area.
    bool AddTriangle(const Point& p0, const Point& p1, const Point& p2);
    // False when the transformed corners span no area; throws "File write
    // failed" when the facet cannot be written (the count stays).
    bool WriteFacet(const Point& p0, const Point& p1, const Point& p2);

    // Writes the count and closes the file; nothing when already closed.
    void Close();

    std::uint32_t GetTriangleCount() const { return m_count; }
    bool IsOpen() const { return m_file != nullptr; }

    // The fixed header text and the record sizes of the format.
    static constexpr const char* kHeaderText = "QNVelmor_actual_stock";
    static constexpr std::size_t kHeaderSize = 80;
    static constexpr std::size_t kFacetSize = 50;

private:
    // The first failure's message, or null; the file is closed either way.
    const char* Finish() noexcept;

    std::FILE* m_file = nullptr;
    std::uint32_t m_count = 0;
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_offset[3] = {0.0f, 0.0f, 0.0f};
};
} // namespace Ardeval

#pragma once
// The streaming binary STL writer of stock surfaces. Facets go out through a
// 64 KiB buffer as they come: the writer keeps only the facet count, which is
// patched into the header when the file is finished. Every corner passes
// through a per-axis scale, then an offset, before the facet normal is
// computed, so producers working in grid coordinates write world coordinates.
//
// A regular (or missing) target is written into a new file beside it, which
// replaces the target only once every byte, the sync and the close went
// through: a failed write leaves an existing file whole. A device or FIFO is
// written in place.
//
// Close finishes the file and throws "File seek failed" or "File write failed"
// when the count or the final flush cannot be written; the destructor is the
// non-throwing fallback for writers that were not closed (it only logs); it
// puts what was written in place, also while an exception propagates.
#include <cadcam/qnTPoint.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ardeval
{
class qnvSTLExport
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // Creates the new file and buffers the header and a zero count; throws
    // misc::qnException "Failed to open file".
    explicit qnvSTLExport(const misc::qnstring& fileName);
    ~qnvSTLExport();
    qnvSTLExport(const qnvSTLExport&) = delete;
    qnvSTLExport& operator=(const qnvSTLExport&) = delete;

    void SetScale(float x, float y, float z);
    void SetOffset(float x, float y, float z);

    // False (nothing written) when the untransformed corners span no area.
    bool AddTriangle(const Point& p0, const Point& p1, const Point& p2);
    // False when the transformed corners span no area; throws "File write
    // failed" when the buffer cannot be written out (the count stays).
    bool WriteFacet(const Point& p0, const Point& p1, const Point& p2);

    // Writes the rest and the count, closes the file and puts it in place;
    // nothing when already closed.
    void Close();

    std::uint32_t GetTriangleCount() const { return m_count; }
    bool IsOpen() const { return m_fd >= 0; }

    // The fixed header text and the record sizes of the format.
    static constexpr const char* kHeaderText = "QNVelmor_actual_stock";
    static constexpr std::size_t kHeaderSize = 80;
    static constexpr std::size_t kFacetSize = 50;

private:
    // The first failure's message, or null; the file is closed either way,
    // and the new file is removed unless commit and all went well.
    const char* Finish(bool commit) noexcept;
    // Writes the buffer out; false (and every later write refused) on failure.
    bool Drain() noexcept;

    static constexpr std::size_t kBufferSize = 1 << 16;

    int m_fd = -1;
    bool m_inPlace = false;
    bool m_failed = false;
    unsigned m_mode = 0;
    // Bytes already written out; the count is patched in the buffer while 0.
    std::uint64_t m_drained = 0;
    std::string m_target;
    std::string m_temporary;
    // Allocated whole once; the first m_used bytes are waiting.
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::uint32_t m_count = 0;
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_offset[3] = {0.0f, 0.0f, 0.0f};
};
} // namespace Ardeval

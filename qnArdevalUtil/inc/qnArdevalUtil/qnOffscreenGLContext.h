#pragma once
// An off-screen OpenGL context: an OSMesa context of the compatibility
// profile (RGBA, 24 depth bits, 8 stencil bits, no sharing) that draws into
// a width x height RGBA8 colour buffer of its own.
//
// MakeCurrent makes it current on the calling thread and Release ends that.
// ReadColor (4 bytes a pixel) and ReadDepth (0 to 1) read the context's
// frame buffer after finishing its drawing, top row first; they need the
// context current on the calling thread and throw misc::qnException
// otherwise. WritePng writes ReadColor as a PNG file (platform::WritePngFile:
// no partial file on failure) and throws naming the path when it fails.
//
// Creation fails with "Cannot create an OSMesa context of <w> x <h>
// pixels". The destructor releases the context when it is current on the
// calling thread and retires the serials of the context and of its buffer
// (qnGLContextIdentity), so a context made later at the same address is
// another context to the OpenGL layer.
#include <cstdint>
#include <string>
#include <vector>

namespace ArdevalUtil
{
class qnOffscreenGLContext
{
public:
    // A stencil-less context (0 bits) serves the drawings that must degrade without one.
    qnOffscreenGLContext(std::int32_t width, std::int32_t height, std::int32_t stencilBits = 8);
    ~qnOffscreenGLContext();
    qnOffscreenGLContext(const qnOffscreenGLContext&) = delete;
    qnOffscreenGLContext& operator=(const qnOffscreenGLContext&) = delete;

    // Whether it became current.
    bool MakeCurrent();
    // Nothing when the context is not current on the calling thread.
    void Release();
    bool IsCurrent() const;

    std::vector<std::uint8_t> ReadColor() const;
    std::vector<float> ReadDepth() const;
    void WritePng(const std::string& path) const;

    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    // The handles the OpenGL layer numbers.
    const void* GetContextHandle() const { return m_context; }
    const void* GetColorBufferHandle() const { return m_buffer.data(); }

private:
    void RequireCurrent(const char* operation) const;
    // glReadPixels of the whole buffer in the given format, rows flipped to
    // top first; size bytes a pixel.
    void ReadPixels(unsigned format, unsigned type, std::size_t size, void* out) const;

    std::int32_t m_width;
    std::int32_t m_height;
    void* m_context;
    std::vector<std::uint8_t> m_buffer;
};
} // namespace ArdevalUtil

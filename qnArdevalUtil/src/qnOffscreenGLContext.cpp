/*
 * Renders into memory instead of a window: an OSMesa context is paired with an RGBA byte buffer
 * that this object owns and that serves as its colour image. A caller constructs the object, calls
 * MakeCurrent, draws, and then reads colour or depth back or writes a PNG; the reads throw when
 * the context is not current. Both reads go through ReadPixels, which turns GL's bottom-first rows
 * into top-first ones.
 */
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <qnArdevalUtil/qnGLContextIdentity.h>

#include <misc/qnException.h>
#include <platform/PngFile.h>

#include <GL/osmesa.h>

#include <cstring>

namespace ArdevalUtil
{
namespace
{
// Reading bypasses the checked entry points: it is the test's and the debug
// window's view of the buffer, selected or not.
template <class Fn> Fn Raw(const char* name)
{
    // The cast is unchecked, so Fn must match the GL function's real signature.
    return reinterpret_cast<Fn>(OSMesaGetProcAddress(name));
}

misc::qnstring SizeText(std::int32_t width, std::int32_t height)
{
    return misc::IntToString(width) + L" x " + misc::IntToString(height);
}
} // namespace

qnOffscreenGLContext::qnOffscreenGLContext(std::int32_t width, std::int32_t height, std::int32_t stencilBits)
    : m_width(width), m_height(height), m_context(nullptr)
{
    GLint maxWidth = 0;
    GLint maxHeight = 0;
    OSMesaGetIntegerv(OSMESA_MAX_WIDTH, &maxWidth);
    OSMesaGetIntegerv(OSMESA_MAX_HEIGHT, &maxHeight);
    // A non-positive or oversized request leaves m_context null and fails in the same throw as a
    // context OSMesa refuses. That throw comes before the buffer is sized, which keeps a negative
    // width from becoming a huge size_t.
    if (width > 0 && height > 0 && width <= maxWidth && height <= maxHeight)
        m_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, stencilBits, 0, nullptr);
    if (m_context == nullptr)
        throw misc::qnException(0, misc::qnstring("Cannot create an OSMesa context of ") + SizeText(width, height) +
                                       L" pixels");
    // Four bytes per pixel, matching OSMESA_RGBA with GL_UNSIGNED_BYTE in MakeCurrent; 640 x 480
    // takes 1,228,800 bytes. OSMesa draws to this address, so the vector must not be resized while
    // the context is current.
    m_buffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

qnOffscreenGLContext::~qnOffscreenGLContext()
{
    Release();
    // Both addresses are retired before the context and the vector are freed, because a later
    // allocation may be given the same ones.
    qnGLContextIdentity::Retire(m_context);
    qnGLContextIdentity::Retire(m_buffer.data());
    OSMesaDestroyContext(static_cast<OSMesaContext>(m_context));
}

bool qnOffscreenGLContext::MakeCurrent()
{
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(m_context), m_buffer.data(), GL_UNSIGNED_BYTE, m_width,
                             m_height) == GL_TRUE;
}

void qnOffscreenGLContext::Release()
{
    // If another context is current, it is left bound.
    if (IsCurrent())
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
}

bool qnOffscreenGLContext::IsCurrent() const
{
    return OSMesaGetCurrentContext() == static_cast<OSMesaContext>(m_context);
}

void qnOffscreenGLContext::RequireCurrent(const char* operation) const
{
    if (!qnGLContextIdentity::Current().IsValid() || !IsCurrent())
        throw misc::qnException(0, misc::MakeErrorMessage(operation, L"The OSMesa context is not current"));
}

void qnOffscreenGLContext::ReadPixels(unsigned format, unsigned type, std::size_t size, void* out) const
{
    using Finish = void (*)();
    using GetIntegerv = void (*)(GLenum, GLint*);
    using PixelStorei = void (*)(GLenum, GLint);
    using BindBuffer = void (*)(GLenum, GLuint);
    using ReadPixelsFn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*);
    using PushClientAttrib = void (*)(GLbitfield);
    using PopClientAttrib = void (*)();
    const auto finish = Raw<Finish>("glFinish");
    const auto getIntegerv = Raw<GetIntegerv>("glGetIntegerv");
    const auto pixelStorei = Raw<PixelStorei>("glPixelStorei");
    const auto bindBuffer = Raw<BindBuffer>("glBindBuffer");
    const auto readPixels = Raw<ReadPixelsFn>("glReadPixels");
    const auto pushClientAttrib = Raw<PushClientAttrib>("glPushClientAttrib");
    const auto popClientAttrib = Raw<PopClientAttrib>("glPopClientAttrib");

    finish();
    // The caller's pixel-store state and pack buffer stay as they were.
    GLint packBuffer = 0;
    getIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    pushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // instead of client memory.
    if (packBuffer != 0)
        bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Rows are packed without padding or skips, which the stride of the flip below relies on.
    pixelStorei(GL_PACK_ALIGNMENT, 1);
    pixelStorei(GL_PACK_ROW_LENGTH, 0);
    pixelStorei(GL_PACK_SKIP_ROWS, 0);
    pixelStorei(GL_PACK_SKIP_PIXELS, 0);
    pixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    pixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    std::vector<std::uint8_t> bottomFirst(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) *
                                          size);
    readPixels(0, 0, m_width, m_height, format, type, bottomFirst.data());
    popClientAttrib();
    if (packBuffer != 0)
        bindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));

    const std::size_t stride = static_cast<std::size_t>(m_width) * size;
    auto* target = static_cast<std::uint8_t*>(out);
    // GL delivers the bottom row first; with a height of 3, target row 0 is copied from source row
    // 2.
    for (std::int32_t row = 0; row < m_height; ++row)
        std::memcpy(target + static_cast<std::size_t>(row) * stride,
                    bottomFirst.data() + static_cast<std::size_t>(m_height - 1 - row) * stride, stride);
}

std::vector<std::uint8_t> qnOffscreenGLContext::ReadColor() const
{
    RequireCurrent("ArdevalUtil::qnOffscreenGLContext::ReadColor");
    std::vector<std::uint8_t> pixels(m_buffer.size());
    ReadPixels(GL_RGBA, GL_UNSIGNED_BYTE, 4, pixels.data());
    return pixels;
}

std::vector<float> qnOffscreenGLContext::ReadDepth() const
{
    RequireCurrent("ArdevalUtil::qnOffscreenGLContext::ReadDepth");
    std::vector<float> depth(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    ReadPixels(GL_DEPTH_COMPONENT, GL_FLOAT, sizeof(float), depth.data());
    return depth;
}

void qnOffscreenGLContext::WritePng(const std::string& path) const
{
    // ReadColor checks too; checking here first makes the exception name WritePng.
    RequireCurrent("ArdevalUtil::qnOffscreenGLContext::WritePng");
    const std::vector<std::uint8_t> pixels = ReadColor();
    std::string error;
    if (!platform::WritePngFile(path, m_width, m_height, pixels.data(), error))
        throw misc::qnException(0, misc::qnstring(error));
}
} // namespace ArdevalUtil

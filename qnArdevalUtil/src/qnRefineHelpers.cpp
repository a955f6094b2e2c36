/*
 * Draws a scene into the depth buffer and turns the result into data: the depth image with its
 * matrices, and the world box of what is visible in it. DepthRenderState::Save records the
 * caller's GL state and switches to depth-only drawing, and Restore puts that state and the depth
 * image back, so the two must be paired around the callback. Image and matrices belong together,
 * because unprojecting uses the inverse of projection x model-view.
 */
#include <qnArdevalUtil/qnRefineHelpers.h>

#include <qnArdevalUtil/qnGLContextIdentity.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLPlatform.h>

#include "qnRefineHelpersDetail.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace ArdevalUtil
{
namespace qnRefineHelpers
{
namespace
{
using GL = qnGLFunctions;

constexpr GL::GLenum kCullFace = 0x0B44;
constexpr GL::GLenum kCullFaceMode = 0x0B45;
constexpr GL::GLenum kDepthWriteMask = 0x0B72;
constexpr GL::GLenum kDepthFunc = 0x0B74;
constexpr GL::GLenum kColorWriteMask = 0x0C23;
constexpr GL::GLenum kDrawBuffer = 0x0C01;
constexpr GL::GLenum kDepthBits = 0x0D56;
constexpr GL::GLenum kAlphaTest = 0x0BC0;
constexpr GL::GLenum kScissorTest = 0x0C11;
constexpr GL::GLenum kNone = 0;

// Recursive because GetDepthBufferFromOpenGLStack calls CaptureViewState while holding it.
std::recursive_mutex& HelperMutex()
{
    static std::recursive_mutex m;
    return m;
}

// Uses glGetBooleanv rather than glIsEnabled, as Save also asks for the depth write mask, which is
// not a capability.
bool Enabled(GL::GLenum cap)
{
    GL::GLboolean on = GL::GL_FALSE;
    GL::glGetBooleanv(cap, &on);
    return on != GL::GL_FALSE;
}

void Set(GL::GLenum cap, bool on)
{
    if (on)
        GL::glEnable(cap);
    else
        GL::glDisable(cap);
}

Ardeval::qnvMatrix4 FromRowMajor(const float (&m)[16])
{
    Ardeval::qnvMatrix4 out = Ardeval::qnvMatrix4::Identity();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out(r, c) = m[4 * r + c];
    return out;
}
} // namespace

// Each value is read before it is changed, and the draw buffer is set to none so that the pass
// leaves colour alone. The viewport found here also sizes the depth images read by Save and by
// GetDepthBufferFromOpenGLStack.
void DepthRenderState::Save()
{
    cullFace = Enabled(kCullFace);
    GL::GLint value = 0;
    GL::glGetIntegerv(kCullFaceMode, &value);
    cullFaceMode = value;
    GL::GLboolean mask[4] = {GL::GL_TRUE, GL::GL_TRUE, GL::GL_TRUE, GL::GL_TRUE};
    GL::glGetBooleanv(kColorWriteMask, mask);
    for (int c = 0; c < 4; ++c)
        colorMask[c] = mask[c] != GL::GL_FALSE;
    depthTest = Enabled(GL::GL_DEPTH_TEST);
    depthMask = Enabled(kDepthWriteMask);
    value = 0;
    GL::glGetIntegerv(kDepthFunc, &value);
    depthFunction = value;
    GL::GLint v[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, v);
    std::copy(v, v + 4, viewport);

    GL::glEnable(kCullFace);
    GL::glCullFace(GL::GL_BACK);
    GL::glColorMask(GL::GL_FALSE, GL::GL_FALSE, GL::GL_FALSE, GL::GL_FALSE);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glDepthMask(GL::GL_TRUE);
    GL::glDepthFunc(GL::GL_LEQUAL);
    value = 0;
    GL::glGetIntegerv(kDrawBuffer, &value);
    drawBuffer = value;
    GL::glDrawBuffer(kNone);

    const std::size_t count =
        viewport[2] > 0 && viewport[3] > 0 ? std::size_t(viewport[2]) * std::size_t(viewport[3]) : 0u;
    savedDepth.assign(count, 1.0f);
    if (count != 0)
        GL::glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL::GL_DEPTH_COMPONENT, GL::GL_FLOAT,
                         savedDepth.data());
}

void DepthRenderState::Restore()
{
    // The depth image goes back first, in a state of its own: no colour
    // writes, every fragment passing, the raster position at the viewport's
    // origin under identity matrices.
    GL::glPushAttrib(GL::GL_ALL_ATTRIB_BITS);
    GL::glColorMask(GL::GL_FALSE, GL::GL_FALSE, GL::GL_FALSE, GL::GL_FALSE);
    // Depth is written only while the depth test is enabled, so it is turned on with a function
    // that passes everything.
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glDepthFunc(GL::GL_ALWAYS);
    GL::glDepthMask(GL::GL_TRUE);
    GL::glDisable(GL::GL_STENCIL_TEST);
    GL::glDisable(kAlphaTest);
    GL::glDisable(GL::GL_BLEND);
    // A scissor rectangle would cut off both the clear and the pixels drawn after it.
    GL::glDisable(kScissorTest);
    GL::glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    GL::glClear(GL::GL_DEPTH_BUFFER_BIT);
    if (!savedDepth.empty())
    {
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glPushMatrix();
        GL::glLoadIdentity();
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glPushMatrix();
        GL::glLoadIdentity();
        GL::glRasterPos3f(-1.0f, -1.0f, 0.0f);
        GL::glDrawPixels(viewport[2], viewport[3], GL::GL_DEPTH_COMPONENT, GL::GL_FLOAT, savedDepth.data());
        GL::glPopMatrix();
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glPopMatrix();
        GL::glMatrixMode(GL::GL_MODELVIEW);
    }
    // This undoes just the changes made for the redraw, matrix mode included; the caller's values
    // from Save are set one by one below.
    GL::glPopAttrib();

    Set(kCullFace, cullFace);
    GL::glCullFace(static_cast<GL::GLenum>(cullFaceMode));
    GL::glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    Set(GL::GL_DEPTH_TEST, depthTest);
    GL::glDepthMask(depthMask ? GL::GL_TRUE : GL::GL_FALSE);
    GL::glDepthFunc(static_cast<GL::GLenum>(depthFunction));
    // Zero is GL_NONE, which Save has already selected.
    if (drawBuffer != 0)
        GL::glDrawBuffer(static_cast<GL::GLenum>(drawBuffer));
    savedDepth.clear();
    savedDepth.shrink_to_fit();
}

void CaptureViewState(ViewState& state)
{
    const std::lock_guard<std::recursive_mutex> lock(HelperMutex());
    const qnGLPlatform& platform = qnGLPlatform::Current();
    state.deviceContext = platform.CurrentColorBuffer();
    state.renderingContext = platform.CurrentContext();
    float m[16];
    GL::glGetFloatv(GL::GL_PROJECTION_MATRIX, m);
    // GL stores columns first and ViewState rows first: the x translation sits at m[12] and goes
    // to projection[3].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            state.projection[4 * r + c] = m[4 * c + r];
    GL::glGetFloatv(GL::GL_MODELVIEW_MATRIX, m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            state.modelView[4 * r + c] = m[4 * c + r];
    GL::GLint v[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, v);
    std::copy(v, v + 4, state.viewport);
}

void GetDepthBufferFromOpenGLStack(DepthBufferContent& content, DrawCallback& callback)
{
    const std::lock_guard<std::recursive_mutex> lock(HelperMutex());
    // Without a current context, content stays as it was.
    if (!qnGLContextIdentity::Current().IsValid())
        return;
    DepthRenderState state;
    state.Save();
    // Restoring in a destructor covers a callback that throws. The guard is declared after the
    // lock, so Restore finishes before the mutex is released.
    struct RestoreOnExit
    {
        DepthRenderState& state;
        ~RestoreOnExit() { state.Restore(); }
    } restore{state};
    GL::glClear(GL::GL_DEPTH_BUFFER_BIT);
    callback.Draw();
    GL::glFinish();
    const std::int32_t w = state.viewport[2], h = state.viewport[3];
    // The image must be read before the guard runs, since Restore overwrites it.
    content.depthBuffer.assign(w > 0 && h > 0 ? std::size_t(w) * std::size_t(h) : 0u, 1.0f);
    if (!content.depthBuffer.empty())
        GL::glReadPixels(state.viewport[0], state.viewport[1], w, h, GL::GL_DEPTH_COMPONENT, GL::GL_FLOAT,
                         content.depthBuffer.data());
    GL::GLint bits = 0;
    GL::glGetIntegerv(kDepthBits, &bits);
    content.width = w;
    content.height = h;
    content.depthBits = bits;
    // Taken after the callback, so the stored matrices are the ones it leaves current.
    ViewState view;
    CaptureViewState(view);
    content.projection = FromRowMajor(view.projection);
    content.modelView = FromRowMajor(view.modelView);
}

namespace detail
{
float DepthTolerance(std::int32_t bits)
{
    // The doubling carries a window depth step, over 0 to 1, to the normalised range of -1 to 1.
    // With 16 bits this gives 2 / 65535, about 3.05e-5; with 24 bits the 1e-6 floor wins and gives
    // 2e-6.
    const std::int32_t b = bits <= 0 ? 24 : bits;
    return 2.0f * std::max(static_cast<float>(1.0 / (std::ldexp(1.0, b) - 1.0)), 1e-6f);
}

cadcam::qnTPoint3d<float> Unproject(const Ardeval::qnvMatrix4& h, float column, float row, float z,
                                    std::int32_t width, std::int32_t height)
{
    // Whole columns and rows are pixel edges, not centres: with width 100, column 0 maps to -1, 50
    // to 0 and 100 to 1. Neither width nor height may be zero.
    const float v[4] = {column * (2.0f / static_cast<float>(width)) - 1.0f,
                        row * (2.0f / static_cast<float>(height)) - 1.0f, z, 1.0f};
    float out[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r] += h(r, c) * v[c];
    return cadcam::qnTPoint3d<float>(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}
} // namespace detail

cadcam::qn3dBoundingBox<float> ComputeVisibleSurfaceAABB(const DepthBufferContent& content)
{
    cadcam::qn3dBoundingBox<float> box;
    box.min.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    box.max.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    const std::int32_t w = content.width, h = content.height;
    if (w > 0 && h > 0 && content.depthBuffer.size() >= std::size_t(w) * std::size_t(h))
    {
        const Ardeval::qnvMatrix4 inverse = (content.projection * content.modelView).Inverse();
        const float e = detail::DepthTolerance(content.depthBits);
#pragma omp parallel
        {
            // Each thread grows a box of its own. The barrier that ends the loop below ensures
            // that every thread has copied box before one merges into it, so the loop must not
            // become nowait.
            cadcam::qn3dBoundingBox<float> own = box;
#pragma omp for schedule(static, 32)
            for (std::int32_t row = 0; row < h; ++row)
                for (std::int32_t column = 0; column < w; ++column)
                {
                    const float d = content.depthBuffer[std::size_t(row) * std::size_t(w) + std::size_t(column)];
                    // Depth 1 is the cleared background; NaN is dropped by the same test.
                    if (!(d < 1.0f))
                        continue;
                    // Two opposite pixel corners, each at the depth minus and plus the tolerance,
                    // give four points a pixel.
                    for (const float z : {2.0f * d - 1.0f - e, 2.0f * d - 1.0f + e})
                    {
                        own.AddPoint(detail::Unproject(inverse, float(column), float(row), z, w, h));
                        own.AddPoint(detail::Unproject(inverse, float(column + 1), float(row + 1), z, w, h));
                    }
                }
#pragma omp critical
            {
                // A thread that met no surface still has min above max, and adding those corners
                // would stretch box to the full float range.
                if (own.min.x <= own.max.x)
                {
                    box.AddPoint(own.min);
                    box.AddPoint(own.max);
                }
            }
        }
    }
    const bool solid = box.max.x - box.min.x > 1e-6f && box.max.y - box.min.y > 1e-6f &&
                       box.max.z - box.min.z > 1e-6f;
    // A box that is never filled, or no thicker than 1e-6 on some axis, is returned as an empty
    // one, recognisable by min above max.
    if (!solid)
    {
        box.min.Set(3e38f, 3e38f, 3e38f);
        box.max.Set(-3e38f, -3e38f, -3e38f);
    }
    return box;
}
} // namespace qnRefineHelpers
} // namespace ArdevalUtil

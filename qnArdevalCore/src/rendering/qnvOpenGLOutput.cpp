#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnRefineHelpers.h>
#include <qnArdevalUtil/qnvUtilityHelper.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;
constexpr GL::GLenum kDepthBits = 0x0D56;

// The first pending error; every further one is drained.
GL::GLenum DrainErrors()
{
    const GL::GLenum first = GL::glGetError();
    // A missing entry point answers 0, which ends the loop as well.
    for (int guard = 0; guard < 64 && GL::glGetError() != 0; ++guard)
    {
    }
    return first;
}

void ReportGLError(const char* sourceFile, int sourceLine, GL::GLenum error, bool alwaysThrow)
{
    const std::wstring message = ArdevalUtil::FormatGLErrorMessage(sourceFile, sourceLine, error);
    QNV_DEBUG_LINE(message);
    if (alwaysThrow || qnvEngineDebug::GetInstance()->m_ThrowGlError.value)
        throw misc::qnException(0, misc::qnstring(message));
}

// A list whose manager belongs to another context: its id may name a live
// list of the current context, which compiling would overwrite.
bool OfAnotherContext(const ArdevalUtil::qnGLList& list)
{
    const ArdevalUtil::qnGLResourceManager* manager = list.GetManager();
    return list.GetName() != 0 && manager != nullptr && manager->IsInitialised() && !manager->IsValid();
}

// Whether glNewList / glEndList go around the triangles.
bool MayCompile(const ArdevalUtil::qnGLList& list, bool otherContext)
{
    if (list.IsValid())
        return true;
    list.ReportError("Error! Cannot compile invalid qnGLList");
    return !otherContext && GL::glIsList(list.GetName());
}
} // namespace

qnv3DOutput::~qnv3DOutput()
{
    m_sectionPlane.Reset();
    m_vertexDataVisualizer.Reset();
}

bool qnv3DOutput::QueryFlag()
{
    return false;
}

void qnv3DOutput::GetViewport(int*) {}

bool qnv3DOutput::IsBlendingEnabled()
{
    return false;
}

void qnv3DOutput::AttachVertexDataVisualizer(misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer)
{
    m_vertexDataVisualizer = visualizer;
}

void qnv3DOutput::AttachSectionPlane(const misc::qnAutoPointer<qnvSectionPlanePair>& planes)
{
    m_sectionPlane = planes;
}

ScopedGLAttributes::ScopedGLAttributes()
{
    GL::glPushAttrib(GL::GL_ALL_ATTRIB_BITS);
}

ScopedGLAttributes::~ScopedGLAttributes()
{
    GL::glPopAttrib();
}

qnvOpenGLOutput::qnvOpenGLOutput(qnvWorkpieceTexture* texture,
                                 misc::qnAutoPointer<qnvDeferredRenderOperations> releaseQueue)
    : m_texture(texture)
{
    AttachSectionPlane(misc::qnAutoPointer<qnvSectionPlanePair>(new qnvSectionPlanePair()));
    m_releaseQueue = releaseQueue;
}

qnvOpenGLOutput::~qnvOpenGLOutput()
{
    m_releaseQueue.Reset();
}

void qnvOpenGLOutput::CheckGLError(const char* sourceFile, int sourceLine)
{
    const GL::GLenum error = DrainErrors();
    if (error != 0)
        ReportGLError(sourceFile, sourceLine, error, false);
}

void qnvOpenGLOutput::CheckGLOutOfMemory(const char* sourceFile, int sourceLine)
{
    const GL::GLenum error = DrainErrors();
    if (error == GL::GL_OUT_OF_MEMORY)
        ReportGLError(sourceFile, sourceLine, error, true);
}

void qnvOpenGLOutput::CaptureViewState()
{
    GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, m_modelViewMatrix);
    GL::glGetDoublev(GL::GL_PROJECTION_MATRIX, m_projectionMatrix);
    const ArdevalUtil::qnGLPlatform& platform = ArdevalUtil::qnGLPlatform::Current();
    m_binding.context = platform.CurrentContext();
    m_binding.colorBuffer = platform.CurrentColorBuffer();
    m_viewCaptured = true;
}

void qnvOpenGLOutput::SetTexture(qnvWorkpieceTexture* texture)
{
    m_textureChanged = true;
    m_texture = texture;
}

void qnvOpenGLOutput::CompileMeshList(const cadcam::qnTMesh<float>& mesh, ArdevalUtil::qnGLList& list)
{
    CheckGLError(__FILE__, __LINE__);
    CheckGLOutOfMemory(__FILE__, __LINE__);
    const bool otherContext = OfAnotherContext(list);
    const bool compile = MayCompile(list, otherContext);
    if (compile)
        GL::glNewList(list.GetName(), GL::GL_COMPILE);
    const auto& points = mesh.GetPoints();
    GL::glBegin(GL::GL_TRIANGLES);
    for (const auto& triangle : mesh.GetTriangles())
    {
        GL::glNormal3f(triangle.normal.x, triangle.normal.y, triangle.normal.z);
        for (std::uint32_t index : triangle.indices)
        {
            const auto& p = points[index];
            GL::glVertex3f(p.x, p.y, p.z);
        }
    }
    GL::glEnd();
    if (MayCompile(list, otherContext) && compile)
        GL::glEndList();
    CheckGLError(__FILE__, __LINE__);
}

void qnvOpenGLOutput::DrawMeshList(const ArdevalUtil::qnGLList&, const qnvColorData&)
{
    ThrowNotBuilt("qnvOpenGLOutput::DrawMeshList");
}

bool qnvOpenGLOutput::GetPointAtPixel(int x, int y, Point& point, float& pixelSize)
{
    // Before any capture there is no picture to ask.
    if (!m_viewCaptured)
        return false;
    RequireCapturedContext("GetPointAtPixel");
    CheckGLError(__FILE__, __LINE__);
    GL::GLint viewport[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, viewport);
    CheckGLError(__FILE__, __LINE__);
    const float wx = float(x);
    const float wy = float(viewport[3] - y - 1);
    float depth = 1.0f;
    GL::glReadPixels(GL::GLint(wx), GL::GLint(wy), 1, 1, GL::GL_DEPTH_COMPONENT, GL::GL_FLOAT, &depth);
    CheckGLError(__FILE__, __LINE__);
    if (depth == 1.0f)
        return false;
    double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
    GL::CallGluUnProject(wx, wy, depth, m_modelViewMatrix, m_projectionMatrix, viewport, &p[0], &p[1], &p[2]);
    GL::CallGluUnProject(wx + 1.0f, wy + 1.0f, depth, m_modelViewMatrix, m_projectionMatrix, viewport, &q[0], &q[1],
                         &q[2]);
    CheckGLError(__FILE__, __LINE__);
    point = Point(float(p[0]), float(p[1]), float(p[2]));
    const Point d(float(q[0]) - point.x, float(q[1]) - point.y, float(q[2]) - point.z);
    pixelSize = d.GetLength();
    CheckGLError(__FILE__, __LINE__);
    return true;
}

void qnvOpenGLOutput::GetViewport(int viewport[4])
{
    GL::GLint read[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, read);
    for (int k = 0; k < 4; ++k)
        viewport[k] = read[k];
}

bool qnvOpenGLOutput::IsBlendingEnabled()
{
    GL::GLboolean value[4] = {0, 0, 0, 0};
    GL::glGetBooleanv(GL::GL_BLEND, value);
    return value[0] == 1;
}

void qnvOpenGLOutput::RequireCapturedContext(const char* operation) const
{
    const ArdevalUtil::qnGLPlatform& platform = ArdevalUtil::qnGLPlatform::Current();
    if (platform.CurrentContext() != m_binding.context || platform.CurrentColorBuffer() != m_binding.colorBuffer)
        throw misc::qnException(0, misc::qnstring("OpenGL Output - ") + misc::qnstring(operation) +
                                       misc::qnstring(L" - the context the stock was drawn in is not current"));
}

void qnvOpenGLOutput::GetDepthImage(qnvDepthImage& image, qnvWorkpiece& stock, bool turning)
{
    if (!m_viewCaptured)
        throw misc::qnException(0, misc::qnstring(L"Cannot get viewport from OpenGL! Please make sure, that Draw() "
                                                  L"was called with the right OpenGL-context before!"));
    RequireCapturedContext("GetDepthImage");
    WorpieceRenderData request(stock);
    request.drawEdges = false;
    // Turning draws through the three-direction stock's rotational field;
    // any other stock is drawn as not turning.
    if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock); turning && three != nullptr)
    {
        request.turning = true;
        request.rotationalField = &three->GetRotationalFieldInstance();
    }
    GL::GLint matrixMode = GL::GL_MODELVIEW;
    GL::glGetIntegerv(GL::GL_MATRIX_MODE, &matrixMode);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glPushMatrix();
    GL::glLoadMatrixd(m_modelViewMatrix);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glPushMatrix();
    GL::glLoadMatrixd(m_projectionMatrix);
    struct Restore
    {
        GL::GLint mode;
        ArdevalUtil::qnRefineHelpers::DepthRenderState state;
        ~Restore()
        {
            state.Restore();
            GL::glMatrixMode(GL::GL_PROJECTION);
            GL::glPopMatrix();
            GL::glMatrixMode(GL::GL_MODELVIEW);
            GL::glPopMatrix();
            GL::glMatrixMode(GL::GLenum(mode));
        }
    } restore{matrixMode, {}};
    restore.state.Save();
    GL::glClear(GL::GL_DEPTH_BUFFER_BIT);
    RenderFullVolumeWorkpiece(request);
    GL::glFinish();
    const GL::GLint* v = restore.state.viewport;
    image.depthBuffer.assign(v[2] > 0 && v[3] > 0 ? std::size_t(v[2]) * std::size_t(v[3]) : 0u, 1.0f);
    if (!image.depthBuffer.empty())
        GL::glReadPixels(v[0], v[1], v[2], v[3], GL::GL_DEPTH_COMPONENT, GL::GL_FLOAT, image.depthBuffer.data());
    GL::GLint bits = 0;
    GL::glGetIntegerv(kDepthBits, &bits);
    image.width = v[2];
    image.height = v[3];
    image.depthBits = bits;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            image.modelView(r, c) = float(m_modelViewMatrix[4 * c + r]);
            image.projection(r, c) = float(m_projectionMatrix[4 * c + r]);
        }
}

cadcam::qn3dBoundingBox<float> qnvOpenGLOutput::GetVisibleStockBox(qnvWorkpiece& stock, bool turning)
{
    qnvDepthImage image;
    GetDepthImage(image, stock, turning);
    return ArdevalUtil::qnRefineHelpers::ComputeVisibleSurfaceAABB(image);
}
} // namespace Ardeval

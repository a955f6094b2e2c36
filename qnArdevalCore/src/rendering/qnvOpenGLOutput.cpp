#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnvUtilityHelper.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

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

bool qnvOpenGLOutput::DrawWorkpiece(qnvWorkpiece&, WorpieceRenderData&, qnIProgressHandlerBase*,
                                    const RenderOptions::RenderOptions&)
{
    ThrowNotBuilt("qnvOpenGLOutput::DrawWorkpiece");
}

void qnvOpenGLOutput::DrawTurningWorkpiece(qnvWorkpiece&, qnvUpdatedRenderable_RotationalFieldInstance&, float,
                                           qnIProgressHandlerBase*)
{
    ThrowNotBuilt("qnvOpenGLOutput::DrawTurningWorkpiece");
}

bool qnvOpenGLOutput::GetPointAtPixel(int, int, Point&, float&)
{
    ThrowNotBuilt("qnvOpenGLOutput::GetPointAtPixel");
}

void qnvOpenGLOutput::GetViewport(int*)
{
    ThrowNotBuilt("qnvOpenGLOutput::GetViewport");
}

bool qnvOpenGLOutput::IsBlendingEnabled()
{
    ThrowNotBuilt("qnvOpenGLOutput::IsBlendingEnabled");
}

void qnvOpenGLOutput::GetDepthImage(qnvDepthImage&, WorpieceRenderData&, bool)
{
    ThrowNotBuilt("qnvOpenGLOutput::GetDepthImage");
}

cadcam::qn3dBoundingBox<float> qnvOpenGLOutput::GetVisibleStockBox(qnvWorkpiece&, bool)
{
    ThrowNotBuilt("qnvOpenGLOutput::GetVisibleStockBox");
}
} // namespace Ardeval

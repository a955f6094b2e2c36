/*
 * Draws triangle meshes and tools through fixed-function OpenGL and reads depth back to locate
 * points on the drawn stock. A tool is drawn element by element: the frame goes onto the matrix
 * stack, the element's mesh is compiled into a display list while that list has no name yet, and
 * the list is then called with the element's colour. The read-back half depends on
 * CaptureViewState, which stores the matrices and the context binding that picking and depth
 * images use later. Those operations switch to the captured context, and scope objects put the
 * caller's binding and GL state back on return or throw.
 */
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <qnArdevalMath/Quaternion.h>

#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnRefineHelpers.h>
#include <qnArdevalUtil/qnvUtilityHelper.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;
constexpr GL::GLenum kDepthBits = 0x0D56;

// The first pending error; every further one is drained.
GL::GLenum DrainErrors()
{
    // OpenGL may hold several error flags at once, so the first is kept for the report and the
    // rest are cleared, or a later check would blame the wrong call. The bound of 64 ends the loop
    // even if glGetError keeps answering nonzero.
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
    // The message is written to the debug output before any throw, so it appears whichever way
    // m_ThrowGlError is set.
    QNV_DEBUG_LINE(message);
    if (alwaysThrow || qnvEngineDebug::GetInstance()->m_ThrowGlError.value)
        throw misc::qnException(0, misc::qnstring(message));
}

// A list whose manager belongs to another context: its id may name a live
// list of the current context, which compiling would overwrite.
bool OfAnotherContext(const ArdevalUtil::qnGLList& list)
{
    const ArdevalUtil::qnGLResourceManager* manager = list.GetManager();
    // A list with no name or no manager is not counted as foreign. The manager must be initialised
    // yet not valid for the answer to be true.
    return list.GetName() != 0 && manager != nullptr && manager->IsInitialised() && !manager->IsValid();
}

// Whether glNewList / glEndList go around the triangles.
bool MayCompile(const ArdevalUtil::qnGLList& list, bool otherContext)
{
    if (list.IsValid())
        return true;
    // An invalid list is reported, but may still be compiled when OpenGL knows its name and the
    // name does not come from another context's manager. CompileMeshList asks twice, so one
    // invalid list can be reported twice.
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

// The base version writes nothing, so the caller's array keeps whatever it held.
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
    // Saves the server attribute groups, such as enables, blending, depth, polygon mode and
    // current colour. Matrix contents are not part of them, which is why matrices are pushed
    // separately. Pushes and pops must nest, so objects of this type belong on the stack.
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
    // Every output starts with a section plane pair of its own, which a later AttachSectionPlane
    // replaces.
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
    // Throws whatever m_ThrowGlError says, unlike CheckGLError, but only when out of memory is the
    // first pending error.
    if (error == GL::GL_OUT_OF_MEMORY)
        ReportGLError(sourceFile, sourceLine, error, true);
}

// Must run while the drawing context is current and its view matrices are loaded, because matrices
// and binding are used together later. Each call replaces the previous capture; m_viewCaptured is
// what lets GetPointAtPixel and GetDepthImage proceed.
void qnvOpenGLOutput::CaptureViewState()
{
    GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, m_modelViewMatrix);
    GL::glGetDoublev(GL::GL_PROJECTION_MATRIX, m_projectionMatrix);
    m_binding = ArdevalUtil::qnGLPlatform::Current().CurrentBinding();
    m_viewCaptured = true;
}

void qnvOpenGLOutput::SetTexture(qnvWorkpieceTexture* texture)
{
    // Set on every call, even when the same pointer is passed again.
    m_textureChanged = true;
    m_texture = texture;
}

// Records the mesh into the list, or draws it at once when the list may not be compiled.
// GL_COMPILE stores the commands without executing them, so a compiled mesh shows up only when the
// list is called.
void qnvOpenGLOutput::CompileMeshList(const cadcam::qnTMesh<float>& mesh, ArdevalUtil::qnGLList& list)
{
    CheckGLError(__FILE__, __LINE__);
    CheckGLOutOfMemory(__FILE__, __LINE__);
    // Taken once, before glNewList, and used for both decisions below.
    const bool otherContext = OfAnotherContext(list);
    const bool compile = MayCompile(list, otherContext);
    if (compile)
        GL::glNewList(list.GetName(), GL::GL_COMPILE);
    DrawMeshImmediate(mesh);
    if (MayCompile(list, otherContext) && compile)
        GL::glEndList();
    CheckGLError(__FILE__, __LINE__);
}

void qnvOpenGLOutput::SetupColorMaterial()
{
    // The tracked material properties are chosen before tracking is enabled, since enabling copies
    // the current colour into them immediately. The colour must therefore be set by then, as
    // DrawMeshList does.
    GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
    GL::glEnable(GL::GL_COLOR_MATERIAL);
}

void qnvOpenGLOutput::DrawMeshList(const ArdevalUtil::qnGLList& list, const qnvColorData& color)
{
    // Before the push, so the colour stays current afterwards.
    GL::glColor4ub(color.red, color.green, color.blue, color.alpha);
    // Undoes the blend, depth, polygon and lighting changes below when the method returns.
    ScopedGLAttributes attributes;
    SetupColorMaterial();
    const bool lighting = GL::glIsEnabled(GL::GL_LIGHTING) != GL::GL_FALSE;
    // In effect this asks whether alpha differs from 255: 255 gives a difference of 0, while 254
    // gives about 0.0039, far above the tolerance.
    const bool translucent = std::fabs(float(color.alpha) / 255.0f - 1.0f) > 1e-6f;
    if (translucent)
    {
        // Drawn over everything, whatever the depth buffer holds.
        GL::glBlendFunc(GL::GL_SRC_ALPHA, GL::GL_ONE_MINUS_SRC_ALPHA);
        GL::glEnable(GL::GL_BLEND);
        GL::glDepthFunc(GL::GL_ALWAYS);
        // With the depth test always passing, writing depth as well would replace the nearer
        // values that GetPointAtPixel and later drawing rely on.
        GL::glDepthMask(GL::GL_FALSE);
    }
    if (qnvEngineDebug::GetInstance()->m_WireFrame.value)
    {
        GL::glPolygonMode(GL::GL_FRONT_AND_BACK, GL::GL_LINE);
        // Wireframe lines take the plain current colour instead of a shaded one. The lighting
        // state was read earlier so that it can be switched on again after the call.
        GL::glDisable(GL::GL_LIGHTING);
    }
    // A list of another context's manager is reported and not called: its
    // name means another list here.
    list.Call();
    if (translucent)
        GL::glDisable(GL::GL_BLEND);
    if (lighting)
        GL::glEnable(GL::GL_LIGHTING);
}

void qnvOpenGLOutput::DrawMeshImmediate(const cadcam::qnTMesh<float>& mesh)
{
    // Called between glNewList and glEndList this fills a display list, otherwise it draws
    // directly. The debug settings are read while it runs, so a list compiled earlier keeps its
    // normal lines, or their absence, when the settings change.
    const auto& points = mesh.GetPoints();
    const auto& triangles = mesh.GetTriangles();
    GL::glBegin(GL::GL_TRIANGLES);
    for (const auto& triangle : triangles)
    {
        const Point& p0 = points[triangle.indices[0]];
        const Point& p1 = points[triangle.indices[1]];
        const Point& p2 = points[triangle.indices[2]];
        Point n(triangle.normal.x, triangle.normal.y, triangle.normal.z);
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
        {
            // Without a stored normal, the cross product of the two edges from p0 is used, so its
            // direction follows the corner order. For corners (0,0,0), (1,0,0) and (0,1,0), a is
            // (1,0,0), b is (0,1,0) and n becomes (0,0,1).
            const Point a(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
            const Point b(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
            n = Point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        }
        // A degenerate triangle keeps the previous normal.
        const float length = n.GetLength();
        if (length != 0.0f)
        {
            // One unit normal serves all three corners, which gives flat shading.
            const float unit[3] = {n.x / length, n.y / length, n.z / length};
            GL::glNormal3fv(unit);
        }
        for (const Point* p : {&p0, &p1, &p2})
        {
            const float corner[3] = {p->x, p->y, p->z};
            GL::glVertex3fv(corner);
        }
    }
    GL::glEnd();

    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (!settings.m_ShowMeshNormals.value)
        return;
    // glIsEnabled is answered immediately and never recorded in a list, so during compilation the
    // lighting state of that moment decides whether the closing glEnable becomes part of the list.
    const bool lighting = GL::glIsEnabled(GL::GL_LIGHTING) != GL::GL_FALSE;
    GL::glDisable(GL::GL_LIGHTING);
    GL::glPointSize(4.0f);
    GL::glColor3f(1, 0, 0);
    const bool normalized = settings.m_NormalizedNormals.value;
    const float coefficient = float(settings.m_NormalizedNormalsCoefficient.value);
    GL::glBegin(GL::GL_LINES);
    for (const auto& triangle : triangles)
    {
        // Only the stored normal is shown; the cross product used for shading above is not. A
        // normal of (0,0,2) gives a line of length 2, or of length 5 when normalising with a
        // coefficient of 5.
        Point v(triangle.normal.x, triangle.normal.y, triangle.normal.z);
        const float length = v.GetLength();
        // A zero normal has no line; normalising it must not throw inside
        // the begin/end pair, which would leave the caller's state broken.
        if (length == 0.0f)
            continue;
        if (normalized)
            v = Point(v.x / length * coefficient, v.y / length * coefficient, v.z / length * coefficient);
        const Point& p0 = points[triangle.indices[0]];
        const Point& p1 = points[triangle.indices[1]];
        const Point& p2 = points[triangle.indices[2]];
        // The line starts at the triangle's centroid, the mean of its three corners.
        const float c[3] = {(p0.x + p1.x + p2.x) * 0.3333333f, (p0.y + p1.y + p2.y) * 0.3333333f,
                            (p0.z + p1.z + p2.z) * 0.3333333f};
        const float tip[3] = {c[0] + v.x, c[1] + v.y, c[2] + v.z};
        GL::glVertex3fv(c);
        GL::glVertex3fv(tip);
    }
    GL::glEnd();
    GL::glPointSize(1.0f);
    if (lighting)
        GL::glEnable(GL::GL_LIGHTING);
}

void qnvOpenGLOutput::MultiplyFrame(const MATH::Frame<float>& frame)
{
    // OpenGL applies the last matrix call to vertices first, so points are rotated about the
    // frame's origin and then moved. Swapping the two calls would rotate the position as well.
    GL::glTranslated(frame.position.x, frame.position.y, frame.position.z);
    const MATH::Quaternion<float>& q = frame.orientation;
    // The length of the vector part stands to w as sine to cosine of the half angle, so atan2
    // yields that angle even if the quaternion is not exactly of unit length. For (0, 0, 0.7071,
    // 0.7071) the half angle is 45 degrees and glRotated receives 90 about z.
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    double half;
    if (std::fabs(q.w) <= 1e-12)
        half = (s > 0.0f ? 90.0 : 270.0) * kDegree;
    else if (std::fabs(s) > 1e-12)
        half = std::atan2(double(s), double(q.w));
    else
        half = q.w > 0.0f ? 0.0 : 180.0 * kDegree;
    // The z axis stands in when the vector part is zero, which avoids dividing by zero and handing
    // glRotated an axis without direction.
    double axis[3] = {0.0, 0.0, 1.0};
    if (s != 0.0f)
    {
        axis[0] = q.x / s;
        axis[1] = q.y / s;
        axis[2] = q.z / s;
    }
    // The full rotation angle, twice the half angle, in degrees.
    GL::glRotated(half * 180.0 / (90.0 * kDegree), axis[0], axis[1], axis[2]);
}

namespace
{
// glPopMatrix on every way out of the tool drawing.
struct ScopedMatrix
{
    ScopedMatrix() { GL::glPushMatrix(); }
    ~ScopedMatrix() { GL::glPopMatrix(); }
    ScopedMatrix(const ScopedMatrix&) = delete;
    ScopedMatrix& operator=(const ScopedMatrix&) = delete;
};
} // namespace

void qnvOpenGLOutput::DrawTool(ArdevalUtil::qnGLResourceManager* manager, misc::qnAutoPointer<qnv3DOutput> output,
                               const MATH::Frame<float>& frame, const qnvTool& tool, const qnvColorData& fluteColor,
                               const qnvColorData& shaftColor, const qnvColorData& arborColor,
                               const qnvColorData& holderColor)
{
    for (const qnvToolElementPointer& element : tool.GetElements())
    {
        const qnvToolElement& e = *element;
        // Types 1, 2 and 3 select flute, shaft and arbor; any other value, 0 or 7 for instance,
        // takes the holder colour.
        const std::int32_t kind = e.GetElementType();
        const qnvColorData& color =
            kind == 1 ? fluteColor : kind == 2 ? shaftColor : kind == 3 ? arborColor : holderColor;
        DrawToolElement(manager, output, frame, e, color);
    }
}

void qnvOpenGLOutput::DrawToolElement(ArdevalUtil::qnGLResourceManager* manager,
                                      misc::qnAutoPointer<qnv3DOutput> output, const MATH::Frame<float>& frame,
                                      const qnvToolElement& element, const qnvColorData& color)
{
    ScopedMatrix matrix;
    // Applied outside the list, so the compiled mesh stays in the element's own coordinates and
    // one list serves every later frame.
    MultiplyFrame(frame);
    ArdevalUtil::qnGLList& list = element.GetDisplayList();
    // A nonzero name means an earlier draw already prepared the list, so the mesh is neither
    // fetched nor compiled again.
    if (list.GetName() == 0)
    {
        const cadcam::qnTMesh<float>& mesh = element.GetMesh();
        element.SetMeshRenderer(output);
        // A name of 0 here means the manager could not make one in this
        // context: slot 1 then draws the mesh straight to the frame.
        if (list.GetName() == 0)
            list.Prepare(manager);
        output->CompileMeshList(mesh, list);
    }
    output->DrawMeshList(list, color);
}

bool qnvOpenGLOutput::GetPointAtPixel(int x, int y, Point& point, float& pixelSize)
{
    // Before any capture there is no picture to ask.
    if (!m_viewCaptured)
        return false;
    // Created before the switch, so that it remembers the caller's binding and not the captured
    // one.
    ScopedContextRestore restoreContext;
    SwitchToCapturedContext("GetPointAtPixel");
    CheckGLError(__FILE__, __LINE__);
    GL::GLint viewport[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, viewport);
    CheckGLError(__FILE__, __LINE__);
    const float wx = float(x);
    // Window rows count from the bottom, while y counts from the top: with a height of 600, y = 0
    // reads row 599 and y = 599 reads row 0.
    const float wy = float(viewport[3] - y - 1);
    float depth = 1.0f;
    GL::glReadPixels(GL::GLint(wx), GL::GLint(wy), 1, 1, GL::GL_DEPTH_COMPONENT, GL::GL_FLOAT, &depth);
    CheckGLError(__FILE__, __LINE__);
    // A depth of 1 is the far end of the range and counts as nothing hit. The variable also starts
    // at 1, so a read that delivers nothing ends here too, with point and pixelSize untouched.
    if (depth == 1.0f)
        return false;
    double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
    // Uses the captured matrices, since the ones loaded now may belong to other drawing.
    GL::CallGluUnProject(wx, wy, depth, m_modelViewMatrix, m_projectionMatrix, viewport, &p[0], &p[1], &p[2]);
    GL::CallGluUnProject(wx + 1.0f, wy + 1.0f, depth, m_modelViewMatrix, m_projectionMatrix, viewport, &q[0], &q[1],
                         &q[2]);
    CheckGLError(__FILE__, __LINE__);
    point = Point(float(p[0]), float(p[1]), float(p[2]));
    // The second point lies one pixel across and one up at the same depth, so pixelSize is the
    // diagonal step: at 0.1 units per pixel it is about 0.141.
    const Point d(float(q[0]) - point.x, float(q[1]) - point.y, float(q[2]) - point.z);
    pixelSize = d.GetLength();
    CheckGLError(__FILE__, __LINE__);
    return true;
}

void qnvOpenGLOutput::GetViewport(int viewport[4])
{
    GL::GLint read[4] = {0, 0, 0, 0};
    // Reads the context that is current now, not the captured one.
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

ScopedContextRestore::ScopedContextRestore() : m_saved(ArdevalUtil::qnGLPlatform::Current().CurrentBinding()) {}

ScopedContextRestore::~ScopedContextRestore()
{
    const ArdevalUtil::qnGLPlatform& platform = ArdevalUtil::qnGLPlatform::Current();
    // Switches only when the binding really changed, so an operation that stayed in the caller's
    // context causes no rebinding.
    if (platform.CurrentBinding() != m_saved)
        platform.MakeCurrent(m_saved);
}

void qnvOpenGLOutput::SwitchToCapturedContext(const char* operation) const
{
    // Before a capture there is no context to switch to: the current one serves.
    if (!m_viewCaptured)
        return;
    const ArdevalUtil::qnGLPlatform& platform = ArdevalUtil::qnGLPlatform::Current();
    if (platform.CurrentBinding() == m_binding)
        return;
    if (!platform.MakeCurrent(m_binding))
        throw misc::qnException(0, misc::qnstring("OpenGL Output - ") + misc::qnstring(operation) +
                                       misc::qnstring(L" - the context the stock was drawn in cannot be made current"));
}

// Draws the stock again under the captured view and copies the resulting depth values, together
// with the matrices needed to turn them back into space. A turning request for a stock of another
// type is silently drawn as not turning.
void qnvOpenGLOutput::GetDepthImage(qnvDepthImage& image, qnvWorkpiece& stock, bool turning)
{
    if (!m_viewCaptured)
        throw misc::qnException(0, misc::qnstring(L"Cannot get viewport from OpenGL! Please make sure, that Draw() "
                                                  L"was called with the right OpenGL-context before!"));
    ScopedContextRestore restoreContext;
    SwitchToCapturedContext("GetDepthImage");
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
    // Read before the glMatrixMode calls below change it, so that the caller's mode can be put
    // back last.
    GL::glGetIntegerv(GL::GL_MATRIX_MODE, &matrixMode);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glPushMatrix();
    GL::glLoadMatrixd(m_modelViewMatrix);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glPushMatrix();
    GL::glLoadMatrixd(m_projectionMatrix);
    // Its destructor also runs when rendering throws. Being declared after restoreContext, it is
    // destroyed first, so the matrix stacks are popped while the captured context is still
    // current. Each pop selects its stack beforehand because rendering may leave either mode
    // active.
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
    // Comes before the clear and the rendering so that their state changes can be undone; it also
    // supplies the viewport used below.
    restore.state.Save();
    GL::glClear(GL::GL_DEPTH_BUFFER_BIT);
    RenderFullVolumeWorkpiece(request);
    GL::glFinish();
    const GL::GLint* v = restore.state.viewport;
    // One float per pixel, 307200 for a 640 by 480 viewport, preset to the far value 1. A viewport
    // without area leaves the buffer empty and skips the read.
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
            // OpenGL stores matrices column by column, so row r, column c sits at 4 * c + r; the x
            // translation at (0, 3), for example, comes from index 12.
            image.modelView(r, c) = float(m_modelViewMatrix[4 * c + r]);
            image.projection(r, c) = float(m_projectionMatrix[4 * c + r]);
        }
}

cadcam::qn3dBoundingBox<float> qnvOpenGLOutput::GetVisibleStockBox(qnvWorkpiece& stock, bool turning)
{
    qnvDepthImage image;
    // Needs a prior CaptureViewState, as GetDepthImage throws without one. The box covers only
    // surfaces that left depth in this view, not the whole stock.
    GetDepthImage(image, stock, turning);
    return ArdevalUtil::qnRefineHelpers::ComputeVisibleSurfaceAABB(image);
}
} // namespace Ardeval

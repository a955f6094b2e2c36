// The generic loader: OpenGL 1.1 for the registered contexts, OSMesa's
// answers for every other.
#include <ArdevalTesting/qnGenericGLLoader.h>

#include <GL/osmesa.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ArdevalTesting
{
namespace
{
// The functions of OpenGL 1.0 and 1.1 (the system header's declarations
// before its 1.2 section), sorted for the binary search.
const char* const kGL11Functions[] = {
    "glAccum",
    "glAlphaFunc",
    "glAreTexturesResident",
    "glArrayElement",
    "glBegin",
    "glBindTexture",
    "glBitmap",
    "glBlendFunc",
    "glCallList",
    "glCallLists",
    "glClear",
    "glClearAccum",
    "glClearColor",
    "glClearDepth",
    "glClearIndex",
    "glClearStencil",
    "glClipPlane",
    "glColor3b",
    "glColor3bv",
    "glColor3d",
    "glColor3dv",
    "glColor3f",
    "glColor3fv",
    "glColor3i",
    "glColor3iv",
    "glColor3s",
    "glColor3sv",
    "glColor3ub",
    "glColor3ubv",
    "glColor3ui",
    "glColor3uiv",
    "glColor3us",
    "glColor3usv",
    "glColor4b",
    "glColor4bv",
    "glColor4d",
    "glColor4dv",
    "glColor4f",
    "glColor4fv",
    "glColor4i",
    "glColor4iv",
    "glColor4s",
    "glColor4sv",
    "glColor4ub",
    "glColor4ubv",
    "glColor4ui",
    "glColor4uiv",
    "glColor4us",
    "glColor4usv",
    "glColorMask",
    "glColorMaterial",
    "glColorPointer",
    "glCopyPixels",
    "glCopyTexImage1D",
    "glCopyTexImage2D",
    "glCopyTexSubImage1D",
    "glCopyTexSubImage2D",
    "glCullFace",
    "glDeleteLists",
    "glDeleteTextures",
    "glDepthFunc",
    "glDepthMask",
    "glDepthRange",
    "glDisable",
    "glDisableClientState",
    "glDrawArrays",
    "glDrawBuffer",
    "glDrawElements",
    "glDrawPixels",
    "glEdgeFlag",
    "glEdgeFlagPointer",
    "glEdgeFlagv",
    "glEnable",
    "glEnableClientState",
    "glEnd",
    "glEndList",
    "glEvalCoord1d",
    "glEvalCoord1dv",
    "glEvalCoord1f",
    "glEvalCoord1fv",
    "glEvalCoord2d",
    "glEvalCoord2dv",
    "glEvalCoord2f",
    "glEvalCoord2fv",
    "glEvalMesh1",
    "glEvalMesh2",
    "glEvalPoint1",
    "glEvalPoint2",
    "glFeedbackBuffer",
    "glFinish",
    "glFlush",
    "glFogf",
    "glFogfv",
    "glFogi",
    "glFogiv",
    "glFrontFace",
    "glFrustum",
    "glGenLists",
    "glGenTextures",
    "glGetBooleanv",
    "glGetClipPlane",
    "glGetDoublev",
    "glGetError",
    "glGetFloatv",
    "glGetIntegerv",
    "glGetLightfv",
    "glGetLightiv",
    "glGetMapdv",
    "glGetMapfv",
    "glGetMapiv",
    "glGetMaterialfv",
    "glGetMaterialiv",
    "glGetPixelMapfv",
    "glGetPixelMapuiv",
    "glGetPixelMapusv",
    "glGetPointerv",
    "glGetPolygonStipple",
    "glGetString",
    "glGetTexEnvfv",
    "glGetTexEnviv",
    "glGetTexGendv",
    "glGetTexGenfv",
    "glGetTexGeniv",
    "glGetTexImage",
    "glGetTexLevelParameterfv",
    "glGetTexLevelParameteriv",
    "glGetTexParameterfv",
    "glGetTexParameteriv",
    "glHint",
    "glIndexMask",
    "glIndexPointer",
    "glIndexd",
    "glIndexdv",
    "glIndexf",
    "glIndexfv",
    "glIndexi",
    "glIndexiv",
    "glIndexs",
    "glIndexsv",
    "glIndexub",
    "glIndexubv",
    "glInitNames",
    "glInterleavedArrays",
    "glIsEnabled",
    "glIsList",
    "glIsTexture",
    "glLightModelf",
    "glLightModelfv",
    "glLightModeli",
    "glLightModeliv",
    "glLightf",
    "glLightfv",
    "glLighti",
    "glLightiv",
    "glLineStipple",
    "glLineWidth",
    "glListBase",
    "glLoadIdentity",
    "glLoadMatrixd",
    "glLoadMatrixf",
    "glLoadName",
    "glLogicOp",
    "glMap1d",
    "glMap1f",
    "glMap2d",
    "glMap2f",
    "glMapGrid1d",
    "glMapGrid1f",
    "glMapGrid2d",
    "glMapGrid2f",
    "glMaterialf",
    "glMaterialfv",
    "glMateriali",
    "glMaterialiv",
    "glMatrixMode",
    "glMultMatrixd",
    "glMultMatrixf",
    "glNewList",
    "glNormal3b",
    "glNormal3bv",
    "glNormal3d",
    "glNormal3dv",
    "glNormal3f",
    "glNormal3fv",
    "glNormal3i",
    "glNormal3iv",
    "glNormal3s",
    "glNormal3sv",
    "glNormalPointer",
    "glOrtho",
    "glPassThrough",
    "glPixelMapfv",
    "glPixelMapuiv",
    "glPixelMapusv",
    "glPixelStoref",
    "glPixelStorei",
    "glPixelTransferf",
    "glPixelTransferi",
    "glPixelZoom",
    "glPointSize",
    "glPolygonMode",
    "glPolygonOffset",
    "glPolygonStipple",
    "glPopAttrib",
    "glPopClientAttrib",
    "glPopMatrix",
    "glPopName",
    "glPrioritizeTextures",
    "glPushAttrib",
    "glPushClientAttrib",
    "glPushMatrix",
    "glPushName",
    "glRasterPos2d",
    "glRasterPos2dv",
    "glRasterPos2f",
    "glRasterPos2fv",
    "glRasterPos2i",
    "glRasterPos2iv",
    "glRasterPos2s",
    "glRasterPos2sv",
    "glRasterPos3d",
    "glRasterPos3dv",
    "glRasterPos3f",
    "glRasterPos3fv",
    "glRasterPos3i",
    "glRasterPos3iv",
    "glRasterPos3s",
    "glRasterPos3sv",
    "glRasterPos4d",
    "glRasterPos4dv",
    "glRasterPos4f",
    "glRasterPos4fv",
    "glRasterPos4i",
    "glRasterPos4iv",
    "glRasterPos4s",
    "glRasterPos4sv",
    "glReadBuffer",
    "glReadPixels",
    "glRectd",
    "glRectdv",
    "glRectf",
    "glRectfv",
    "glRecti",
    "glRectiv",
    "glRects",
    "glRectsv",
    "glRenderMode",
    "glRotated",
    "glRotatef",
    "glScaled",
    "glScalef",
    "glScissor",
    "glSelectBuffer",
    "glShadeModel",
    "glStencilFunc",
    "glStencilMask",
    "glStencilOp",
    "glTexCoord1d",
    "glTexCoord1dv",
    "glTexCoord1f",
    "glTexCoord1fv",
    "glTexCoord1i",
    "glTexCoord1iv",
    "glTexCoord1s",
    "glTexCoord1sv",
    "glTexCoord2d",
    "glTexCoord2dv",
    "glTexCoord2f",
    "glTexCoord2fv",
    "glTexCoord2i",
    "glTexCoord2iv",
    "glTexCoord2s",
    "glTexCoord2sv",
    "glTexCoord3d",
    "glTexCoord3dv",
    "glTexCoord3f",
    "glTexCoord3fv",
    "glTexCoord3i",
    "glTexCoord3iv",
    "glTexCoord3s",
    "glTexCoord3sv",
    "glTexCoord4d",
    "glTexCoord4dv",
    "glTexCoord4f",
    "glTexCoord4fv",
    "glTexCoord4i",
    "glTexCoord4iv",
    "glTexCoord4s",
    "glTexCoord4sv",
    "glTexCoordPointer",
    "glTexEnvf",
    "glTexEnvfv",
    "glTexEnvi",
    "glTexEnviv",
    "glTexGend",
    "glTexGendv",
    "glTexGenf",
    "glTexGenfv",
    "glTexGeni",
    "glTexGeniv",
    "glTexImage1D",
    "glTexImage2D",
    "glTexParameterf",
    "glTexParameterfv",
    "glTexParameteri",
    "glTexParameteriv",
    "glTexSubImage1D",
    "glTexSubImage2D",
    "glTranslated",
    "glTranslatef",
    "glVertex2d",
    "glVertex2dv",
    "glVertex2f",
    "glVertex2fv",
    "glVertex2i",
    "glVertex2iv",
    "glVertex2s",
    "glVertex2sv",
    "glVertex3d",
    "glVertex3dv",
    "glVertex3f",
    "glVertex3fv",
    "glVertex3i",
    "glVertex3iv",
    "glVertex3s",
    "glVertex3sv",
    "glVertex4d",
    "glVertex4dv",
    "glVertex4f",
    "glVertex4fv",
    "glVertex4i",
    "glVertex4iv",
    "glVertex4s",
    "glVertex4sv",
    "glVertexPointer",
    "glViewport",
};

// Exact, case-sensitive lookup; name must not be null. New table entries have to keep strcmp
// order, in which capitals precede small letters (glIndexPointer before glIndexd), or the search
// can miss names that are present.
bool IsGL11Function(const char* name)
{
    // The comparison goes by text, because the default one would order the pointers by address.
    return std::binary_search(std::begin(kGL11Functions), std::end(kGL11Functions), name,
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

using GetStringProc = const unsigned char* (*)(unsigned int);

// Stands in for glGetString. As a plain function pointer it carries no state, so on each call it
// finds the loader through Instance and looks up the context current at that moment. Install must
// have run before, since Forward dereferences the stored loader.
const unsigned char* GenericGetString(unsigned int name)
{
    const qnGenericGLLoader& loader = qnGenericGLLoader::Instance();
    const void* context = loader.Forward().CurrentContext();
    // Without a current context the query goes straight to the real function.
    if (context != nullptr && loader.IsGenericContext(context))
    {
        // Both answers are string literals, so the returned pointer stays valid for the whole run,
        // as callers of glGetString expect. Other names fall through to the real function.
        if (name == GL_VERSION)
            return reinterpret_cast<const unsigned char*>("1.1.0");
        if (name == GL_EXTENSIONS)
            return reinterpret_cast<const unsigned char*>("");
    }
    // The address comes from the forwarded loader on purpose: this loader's own LoadAddress would
    // return this very function, and the call would recurse without end.
    const auto real = reinterpret_cast<GetStringProc>(loader.Forward().LoadAddress("glGetString"));
    return real != nullptr ? real(name) : nullptr;
}
} // namespace

// Calls OSMesa directly instead of going through MakeCurrent, so the release doesn't appear among
// the recorded switches.
void qnGenericGLLoader::ReleaseCurrentContext()
{
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
}

// The one instance is created on first use and keeps its address, which Install relies on when it
// compares loaders.
qnGenericGLLoader& qnGenericGLLoader::Instance()
{
    static qnGenericGLLoader loader;
    return loader;
}

// Puts this loader in front of whichever one is current and remembers that one for forwarding. The
// previous loader isn't owned and has to stay alive as long as this one is in use. m_forward is
// written without the mutex, so this belongs before other threads start asking.
void qnGenericGLLoader::Install()
{
    qnGenericGLLoader& loader = Instance();
    const ArdevalUtil::qnGLPlatform& current = ArdevalUtil::qnGLPlatform::Current();
    // A second call must stop here: m_forward would otherwise point to the loader itself, and each
    // forwarded question would call itself forever.
    if (&current == &loader)
        return;
    // Set before the installation, so the loader can already answer when the platform layer first
    // reaches it.
    loader.m_forward = &current;
    ArdevalUtil::qnGLPlatform::Install(&loader);
}

// The handles form a set, so registering one twice has no further effect and a single unregister
// removes it. The pointer is only compared here, never dereferenced.
void qnGenericGLLoader::RegisterGenericContext(const void* context)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_genericContexts.insert(context);
}

// A handle that isn't registered is ignored.
void qnGenericGLLoader::UnregisterGenericContext(const void* context)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_genericContexts.erase(context);
}

bool qnGenericGLLoader::IsGenericContext(const void* context) const
{
    // The mutex isn't recursive, so this must not be called with it held; LoadAddress and
    // GenericGetString call it unlocked.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_genericContexts.count(context) != 0;
}

// This and the three queries below add nothing of their own, but they need m_forward and therefore
// a prior Install.
bool qnGenericGLLoader::HasCurrentContext() const
{
    return m_forward->HasCurrentContext();
}

const void* qnGenericGLLoader::CurrentContext() const
{
    return m_forward->CurrentContext();
}

const void* qnGenericGLLoader::CurrentColorBuffer() const
{
    return m_forward->CurrentColorBuffer();
}

qnGenericGLLoader::Binding qnGenericGLLoader::CurrentBinding() const
{
    return m_forward->CurrentBinding();
}

// Failed switches are recorded as well, with the binding that was asked for.
bool qnGenericGLLoader::MakeCurrent(const Binding& binding) const
{
    // The switch runs before the lock is taken, so a slow one doesn't block other threads'
    // queries. With several threads the records follow the order in which they got the lock, which
    // may differ from the order of the switches.
    const bool succeeded = m_forward->MakeCurrent(binding);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.push_back(Switch{binding, succeeded});
    return succeeded;
}

// Returns a copy made under the lock, so a test can walk through it while further switches are
// being recorded.
std::vector<qnGenericGLLoader::Switch> qnGenericGLLoader::Switches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

// Empties the record only; the registered contexts stay as they are.
void qnGenericGLLoader::ClearSwitches()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.clear();
}

// Filters at lookup time only. Apart from glGetString the addresses are handed out unwrapped, so
// one fetched under a full context isn't blocked when a generic context becomes current later.
qnGenericGLLoader::Proc qnGenericGLLoader::LoadAddress(const char* name) const
{
    // Handled before the context is looked at, so that the replacement is returned under full
    // contexts and with none current too. It is offered only if the real function exists.
    if (std::strcmp(name, "glGetString") == 0)
        return m_forward->LoadAddress(name) != nullptr ? reinterpret_cast<Proc>(&GenericGetString) : nullptr;
    const void* context = m_forward->CurrentContext();
    // The prefix test is case-sensitive: gluPerspective passes as GLU, while glUniform1f, with its
    // capital U, doesn't match and is refused because the table lacks it. glBegin passes through
    // the table. With no context current nothing is filtered.
    if (context != nullptr && IsGenericContext(context) && std::strncmp(name, "glu", 3) != 0 && !IsGL11Function(name))
        return nullptr;
    return m_forward->LoadAddress(name);
}
} // namespace ArdevalTesting

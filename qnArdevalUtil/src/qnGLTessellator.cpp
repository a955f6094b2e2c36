// The tessellator forwarders: straight to GLU, which is linked directly.
#include <qnArdevalUtil/qnGLFunctions.h>

#include <GL/glu.h>

namespace ArdevalUtil
{
// The caller owns the returned object and must end it with gluDeleteTess.
GLUtesselator* qnGLFunctions::gluNewTess()
{
    return ::gluNewTess();
}

void qnGLFunctions::gluDeleteTess(GLUtesselator* tess)
{
    ::gluDeleteTess(tess);
}

void qnGLFunctions::gluTessBeginPolygon(GLUtesselator* tess, GLvoid* data)
{
    ::gluTessBeginPolygon(tess, data);
}

// Contours must lie between gluTessBeginPolygon and gluTessEndPolygon, and vertices between the
// begin and end of a contour.
void qnGLFunctions::gluTessBeginContour(GLUtesselator* tess)
{
    ::gluTessBeginContour(tess);
}

// GLU reads three doubles from location and keeps the data pointer for its callbacks, so what data
// points to must live until the polygon has ended.
void qnGLFunctions::gluTessVertex(GLUtesselator* tess, GLdouble* location, GLvoid* data)
{
    ::gluTessVertex(tess, location, data);
}

void qnGLFunctions::gluTessEndContour(GLUtesselator* tess)
{
    ::gluTessEndContour(tess);
}

void qnGLFunctions::gluTessEndPolygon(GLUtesselator* tess)
{
    ::gluTessEndPolygon(tess);
}

void qnGLFunctions::gluTessCallback(GLUtesselator* tess, GLenum which, TessCallback callback)
{
    ::gluTessCallback(tess, which, callback);
}

void qnGLFunctions::gluTessProperty(GLUtesselator* tess, GLenum which, GLdouble data)
{
    ::gluTessProperty(tess, which, data);
}

// gluErrorString also covers the tessellator's error codes, so no separate lookup is needed.
const GLubyte* qnGLFunctions::gluTessErrorString(GLenum error)
{
    return ::gluErrorString(error);
}
} // namespace ArdevalUtil

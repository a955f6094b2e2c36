/*
 * Keeps the list of forwarded GL and GLU calls in one place, so that slot numbers, table size and
 * wrapper functions come from the same rows. qnGLEntry expands both lists, bulk first, into one
 * enum, and a row's position becomes its index in the table's slot array. qnGLFunctions expands
 * them again into static members that read that slot, load it if null, cast it to the row's
 * signature and call it. The cast is unchecked, so return and parameter types must match the real
 * function exactly. gluPerspective must stay the last bulk row, because BulkCount is computed as
 * its index plus one.
 */
#pragma once
// The entry points of qnGLFunctions, one X-macro line each:
//   X(return type, name, (parameters), (arguments), fallback)
// fallback: qnGLNoFallback, qnGLCallFallback (the checked call retries with
// the name + "ARB") or qnGLBulkFallback (the bulk load retries too).
//
// The bulk list is loaded, in this order, when a table is first used with a
// context; the lazy list only on each name's first call.

#define QN_GL_BULK_ENTRY_POINTS(X)                                                                              \
    X(void, glActiveTexture, (GLenum texture), (texture), qnGLCallFallback)                                    \
    X(void, glBegin, (GLenum mode), (mode), qnGLNoFallback)                                                    \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer), qnGLBulkFallback)                  \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture), qnGLNoFallback)                 \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const GLvoid* data, GLenum usage),                  \
      (target, size, data, usage), qnGLBulkFallback)                                                           \
    X(void, glCallLists, (GLsizei n, GLenum type, const GLvoid* lists), (n, type, lists), qnGLNoFallback)      \
    X(void, glClear, (GLbitfield mask), (mask), qnGLNoFallback)                                                \
    X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),                       \
      (red, green, blue, alpha), qnGLNoFallback)                                                               \
    X(void, glClearStencil, (GLint s), (s), qnGLNoFallback)                                                    \
    X(void, glClipPlane, (GLenum plane, const GLdouble* equation), (plane, equation), qnGLNoFallback)          \
    X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha),   \
      qnGLNoFallback)                                                                                          \
    X(void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue), qnGLNoFallback)         \
    X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),                    \
      (red, green, blue, alpha), qnGLNoFallback)                                                               \
    X(void, glColorMaterial, (GLenum face, GLenum mode), (face, mode), qnGLNoFallback)                         \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),                  \
      (size, type, stride, pointer), qnGLNoFallback)                                                           \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers), qnGLBulkFallback)               \
    X(void, glDeleteLists, (GLuint list, GLsizei range), (list, range), qnGLNoFallback)                        \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), qnGLNoFallback)              \
    X(void, glDepthMask, (GLboolean flag), (flag), qnGLNoFallback)                                             \
    X(void, glDisable, (GLenum cap), (cap), qnGLNoFallback)                                                    \
    X(void, glDisableClientState, (GLenum array), (array), qnGLNoFallback)                                     \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),                  \
      (mode, count, type, indices), qnGLNoFallback)                                                            \
    X(void, glDrawRangeElements,                                                                               \
      (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const GLvoid* indices),              \
      (mode, start, end, count, type, indices), qnGLBulkFallback)                                              \
    X(void, glEnable, (GLenum cap), (cap), qnGLNoFallback)                                                     \
    X(void, glEnableClientState, (GLenum array), (array), qnGLNoFallback)                                      \
    X(void, glEnd, (), (), qnGLNoFallback)                                                                     \
    X(void, glGenBuffers, (GLsizei n, GLuint* buffers), (n, buffers), qnGLBulkFallback)                        \
    X(GLuint, glGenLists, (GLsizei range), (range), qnGLNoFallback)                                            \
    X(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures), qnGLNoFallback)                       \
    X(void, glGetBooleanv, (GLenum pname, GLboolean* params), (pname, params), qnGLNoFallback)                 \
    X(void, glGetDoublev, (GLenum pname, GLdouble* params), (pname, params), qnGLNoFallback)                   \
    X(GLenum, glGetError, (), (), qnGLNoFallback)                                                              \
    X(void, glGetFloatv, (GLenum pname, GLfloat* params), (pname, params), qnGLNoFallback)                     \
    X(void, glGetIntegerv, (GLenum pname, GLint* params), (pname, params), qnGLNoFallback)                     \
    X(const GLubyte*, glGetString, (GLenum name), (name), qnGLNoFallback)                                      \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap), qnGLNoFallback)                                             \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params),            \
      qnGLNoFallback)                                                                                          \
    X(void, glLightModeli, (GLenum pname, GLint param), (pname, param), qnGLNoFallback)                        \
    X(void, glListBase, (GLuint base), (base), qnGLNoFallback)                                                 \
    X(void, glLoadIdentity, (), (), qnGLNoFallback)                                                            \
    X(void, glLoadMatrixd, (const GLdouble* m), (m), qnGLNoFallback)                                           \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params),           \
      qnGLNoFallback)                                                                                          \
    X(void, glMatrixMode, (GLenum mode), (mode), qnGLNoFallback)                                               \
    X(void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz), qnGLNoFallback)                    \
    X(void, glNormal3fv, (const GLfloat* v), (v), qnGLNoFallback)                                              \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer),    \
      qnGLNoFallback)                                                                                          \
    X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), qnGLNoFallback)                          \
    X(void, glVertex3fv, (const GLfloat* v), (v), qnGLNoFallback)                                              \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param), qnGLNoFallback)                        \
    X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode), qnGLNoFallback)                           \
    X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units), qnGLNoFallback)                 \
    X(void, glPopAttrib, (), (), qnGLNoFallback)                                                               \
    X(void, glPopMatrix, (), (), qnGLNoFallback)                                                               \
    X(void, glPushAttrib, (GLbitfield mask), (mask), qnGLNoFallback)                                           \
    X(void, glPushMatrix, (), (), qnGLNoFallback)                                                              \
    X(void, glRasterPos3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), qnGLNoFallback)                       \
    X(void, glShadeModel, (GLenum mode), (mode), qnGLNoFallback)                                               \
    X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask), qnGLNoFallback)           \
    X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass), qnGLNoFallback)      \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param), qnGLNoFallback)     \
    X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params),         \
      qnGLNoFallback)                                                                                          \
    X(void, glTexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param), qnGLNoFallback)       \
    X(void, glTexImage2D,                                                                                      \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,          \
       GLenum format, GLenum type, const GLvoid* pixels),                                                      \
      (target, level, internalFormat, width, height, border, format, type, pixels), qnGLNoFallback)            \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param),               \
      qnGLNoFallback)                                                                                          \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),                 \
      (size, type, stride, pointer), qnGLNoFallback)                                                           \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height),              \
      qnGLNoFallback)                                                                                          \
    X(GLint, gluBuild2DMipmaps,                                                                                \
      (GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,          \
       const void* data),                                                                                      \
      (target, internalFormat, width, height, format, type, data), qnGLNoFallback)                             \
    X(const GLubyte*, gluErrorString, (GLenum error), (error), qnGLNoFallback)                                 \
    X(void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar),                   \
      (fovy, aspect, zNear, zFar), qnGLNoFallback)

// Slots here continue where the bulk list stops: gluPerspective is 68, so BulkCount is 69,
// glBitmap takes slot 69 and glBlendFunc 70. A new row at the end raises Count, and with it the
// slot array, without moving existing numbers; one in the middle shifts those after it, so code
// using the numbers must be rebuilt together. A name may stand in only one of the two lists, since
// both feed the same enum and a repeat would not compile. Each row but the last needs its trailing
// backslash, and a // comment between rows would swallow the rest of the macro.
#define QN_GL_LAZY_ENTRY_POINTS(X)                                                                              \
    X(void, glBitmap,                                                                                          \
      (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,              \
       const GLubyte* bitmap),                                                                                 \
      (width, height, xorig, yorig, xmove, ymove, bitmap), qnGLNoFallback)                                     \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), qnGLNoFallback)                 \
    X(void, glCallList, (GLuint list), (list), qnGLNoFallback)                                                 \
    X(void, glColor4fv, (const GLfloat* v), (v), qnGLNoFallback)                                               \
    X(void, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha),  \
      qnGLNoFallback)                                                                                          \
    X(void, glCullFace, (GLenum mode), (mode), qnGLNoFallback)                                                 \
    X(void, glDepthFunc, (GLenum func), (func), qnGLNoFallback)                                                \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), qnGLNoFallback)     \
    X(void, glDrawBuffer, (GLenum mode), (mode), qnGLNoFallback)                                               \
    X(void, glDrawPixels, (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels),   \
      (width, height, format, type, pixels), qnGLNoFallback)                                                   \
    X(void, glEndList, (), (), qnGLNoFallback)                                                                 \
    X(void, glFinish, (), (), qnGLNoFallback)                                                                  \
    X(GLboolean, glIsBuffer, (GLuint buffer), (buffer), qnGLCallFallback)                                      \
    X(GLboolean, glIsList, (GLuint list), (list), qnGLNoFallback)                                              \
    X(GLboolean, glIsTexture, (GLuint texture), (texture), qnGLNoFallback)                                     \
    X(void, glLineWidth, (GLfloat width), (width), qnGLNoFallback)                                             \
    X(void, glMultiTexCoord2f, (GLenum target, GLfloat s, GLfloat t), (target, s, t), qnGLCallFallback)        \
    X(void, glNewList, (GLuint list, GLenum mode), (list, mode), qnGLNoFallback)                               \
    X(void, glOrtho,                                                                                           \
      (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar),           \
      (left, right, bottom, top, zNear, zFar), qnGLNoFallback)                                                 \
    X(void, glPointSize, (GLfloat size), (size), qnGLNoFallback)                                               \
    X(void, glReadPixels,                                                                                      \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels),           \
      (x, y, width, height, format, type, pixels), qnGLNoFallback)                                             \
    X(void, glRotated, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), (angle, x, y, z), qnGLNoFallback) \
    X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), qnGLNoFallback)     \
    X(void, glTranslated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), qnGLNoFallback)                     \
    X(void, glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), qnGLNoFallback)                       \
    X(void, gluLookAt,                                                                                         \
      (GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,      \
       GLdouble upX, GLdouble upY, GLdouble upZ),                                                              \
      (eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ), qnGLNoFallback)                            \
    X(GLint, gluProject,                                                                                       \
      (GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble* model, const GLdouble* proj,               \
       const GLint* view, GLdouble* winX, GLdouble* winY, GLdouble* winZ),                                     \
      (objX, objY, objZ, model, proj, view, winX, winY, winZ), qnGLNoFallback)                                 \
    X(GLint, gluUnProject,                                                                                     \
      (GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble* model, const GLdouble* proj,               \
       const GLint* view, GLdouble* objX, GLdouble* objY, GLdouble* objZ),                                     \
      (winX, winY, winZ, model, proj, view, objX, objY, objZ), qnGLNoFallback)

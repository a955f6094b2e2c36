// Immediate-mode drawing of one debug-draw group through the checked entry
// points of the OpenGL layer (ArdevalUtil::qnGLFunctions), with the current
// context selected. A missing entry point is reported by the layer and its
// calls are skipped; the rest of the drawing goes on.
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnGLText.h>

#include <misc/qnstring.h>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

// Lets GL read x, y and z as an array; the static_assert in DrawDebugDrawGroup guards the size
// this depends on.
const float* Data(const cadcam::qnTPoint3d<float>& p)
{
    return &p.x;
}

void DrawTriangles(const std::vector<DebugDrawTriangle>& triangles, bool opaque)
{
    GL::glBegin(GL::GL_TRIANGLES);
    for (const DebugDrawTriangle& t : triangles)
    {
        // Only an alpha of exactly 1 counts as opaque, so a triangle belongs to one of the two
        // passes and is skipped in the other.
        if ((t.color[3] == 1.0f) != opaque)
            continue;
        GL::glColor4fv(t.color.data());
        for (int k = 0; k < 3; ++k)
        {
            GL::glNormal3fv(Data(t.normals[k]));
            GL::glVertex3fv(Data(t.vertices[k]));
        }
    }
    GL::glEnd();
}
} // namespace

void DrawDebugDrawGroup(const qnvDebugDrawGroup& group)
{
    static_assert(sizeof(cadcam::qnTPoint3d<float>) == 3 * sizeof(float),
                  "points are handed to GL as arrays");
    // The matching pop at the end restores the caller's state; a return in between would leave the
    // changes behind and the stack one level deeper.
    GL::glPushAttrib(GL::GL_ALL_ATTRIB_BITS);
    GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
    GL::glEnable(GL::GL_LIGHTING);
    GL::glEnable(GL::GL_COLOR_MATERIAL);
    GL::glDisable(GL::GL_CULL_FACE);

    // GetTriangles would deadlock here, because DrawAllDebugDrawGroups calls this function with
    // the draw lock held.
    DrawTriangles(group.Triangles(), true);
    GL::glDisable(GL::GL_LIGHTING);
    bool translucent = false;
    for (const DebugDrawTriangle& t : group.Triangles())
        translucent = translucent || t.color[3] != 1.0f;
    if (translucent)
    {
        GL::glEnable(GL::GL_BLEND);
        GL::glBlendFunc(GL::GL_SRC_ALPHA, GL::GL_ONE_MINUS_SRC_ALPHA);
        // Drawn after the opaque triangles so that they blend over them; among themselves they
        // keep the order in which they were added.
        DrawTriangles(group.Triangles(), false);
        GL::glDisable(GL::GL_BLEND);
    }

    GL::glBegin(GL::GL_LINES);
    float width = -1.0f;
    for (const DebugDrawLine& l : group.Lines())
    {
        // GL does not accept a width change between glBegin and glEnd, so the open block is closed
        // first and a new one begun.
        if (l.width != width)
        {
            GL::glEnd();
            GL::glLineWidth(l.width);
            GL::glBegin(GL::GL_LINES);
            width = l.width;
        }
        GL::glColor4fv(l.color.data());
        GL::glVertex3fv(Data(l.first));
        GL::glVertex3fv(Data(l.second));
    }
    GL::glEnd();

    if (!group.Texts().empty())
    {
        // Glyph lists of this context only, released with the manager.
        ArdevalUtil::qnGLResourceManager resources;
        {
            // The inner block destroys this object before DeletePendingObjects runs and while the
            // manager still exists.
            ArdevalUtil::qnGLText text(&resources, 12);
            for (const DebugDrawText& t : group.Texts())
                text.Draw(t.position, t.color[0], t.color[1], t.color[2], t.color[3], misc::AnsiToWide(t.text.c_str()));
        }
        resources.DeletePendingObjects();
    }

    float size = -1.0f;
    for (const DebugDrawPoint& p : group.Points())
    {
        if (p.size != size)
        {
            // No block is open before the first point, hence the check; the final glEnd is
            // likewise left out when there are no points.
            if (size != -1.0f)
                GL::glEnd();
            GL::glPointSize(p.size);
            GL::glBegin(GL::GL_POINTS);
            size = p.size;
        }
        GL::glColor4fv(p.color.data());
        GL::glVertex3fv(Data(p.position));
    }
    if (!group.Points().empty())
        GL::glEnd();
    GL::glPopAttrib();
}
} // namespace Ardeval

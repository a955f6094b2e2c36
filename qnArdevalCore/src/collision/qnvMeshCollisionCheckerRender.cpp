/*
 * Draws the checked meshes with fixed-function OpenGL, red where the last valid check found a
 * collision and in their own colour otherwise. The triangles go into a display list in the mesh's
 * own coordinates the first time a mesh is drawn, and later calls replay it. Colour and frame are
 * set outside the list, so both can change without building it again.
 */
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <mesh/qnTMesh.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

// Translate by the position, then turn by the quaternion's angle about its
// vector part (the z axis when that part is zero).
void ApplyFrame(const MATH::Frame<float>& frame)
{
    GL::glTranslated(frame.position.x, frame.position.y, frame.position.z);
    // Rounding can leave w at 1.0000001, where acos gives NaN. With w = 0.7071 the angle is 2 * 45
    // = 90 degrees.
    const double w = std::max(-1.0, std::min(1.0, static_cast<double>(frame.orientation.w)));
    const double degrees = 2.0 * std::acos(w) * 180.0 / 3.14159265358979323846;
    double x = frame.orientation.x;
    double y = frame.orientation.y;
    double z = frame.orientation.z;
    if (x == 0.0 && y == 0.0 && z == 0.0)
        z = 1.0;
    GL::glRotated(degrees, x, y, z);
}

// One normal per triangle: the stored one, or the corners' when it is zero.
void DrawTriangles(const cadcam::qnTMesh<float>& mesh)
{
    const auto& points = mesh.GetPoints();
    GL::glBegin(GL::GL_TRIANGLES);
    for (const auto& t : mesh.GetTriangles())
    {
        const auto& p0 = points[t.indices[0]];
        const auto& p1 = points[t.indices[1]];
        const auto& p2 = points[t.indices[2]];
        cadcam::qnTPoint3d<float> n = t.normal;
        // The fallback normal follows the corner order: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
            n = (p1 - p0).Cross(p2 - p0);
        GL::glNormal3f(n.x, n.y, n.z);
        GL::glVertex3f(p0.x, p0.y, p0.z);
        GL::glVertex3f(p1.x, p1.y, p1.z);
        GL::glVertex3f(p2.x, p2.y, p2.z);
    }
    GL::glEnd();
}
} // namespace

void qnvMeshCollisionChecker::Render()
{
    GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
    GL::glEnable(GL::GL_LIGHTING);
    // Under lighting glColor has no effect on the material unless this is enabled.
    GL::glEnable(GL::GL_COLOR_MATERIAL);
    GL::glLightModeli(GL::GL_LIGHT_MODEL_TWO_SIDE, 1);
    GL::glDisable(GL::GL_CULL_FACE);
    for (auto& entry : m_meshes)
    {
        MovingMesh& record = *entry.second;
        if (!record.checkingEnabled)
            continue;
        // A collision flag without a valid result keeps the mesh's own colour.
        if (record.colliding && record.resultValid)
            GL::glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        else
            GL::glColor4ub(record.colour.r, record.colour.g, record.colour.b, record.colour.a);
        GL::glPushMatrix();
        ApplyFrame(record.frame);
        if (record.displayList == kNoDisplayList)
        {
            // No list name to be had (the layer reported why): drawn directly.
            const std::uint32_t list = GL::glGenLists(1);
            if (list == 0)
                DrawTriangles(*record.mesh);
            else
            {
                // The stored name makes later calls replay the list, so changed triangles show
                // only after it is set back to kNoDisplayList.
                record.displayList = list;
                GL::glNewList(list, GL::GL_COMPILE_AND_EXECUTE);
                DrawTriangles(*record.mesh);
                GL::glEndList();
            }
        }
        else
            GL::glCallList(record.displayList);
        GL::glPopMatrix();
    }
}
} // namespace Ardeval

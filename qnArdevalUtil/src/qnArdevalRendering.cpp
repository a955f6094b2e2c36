/*
 * Converts between window and model coordinates with whatever matrices and viewport are current in
 * GL when a function is called. Each conversion reads that state afresh into a CurrentMatrices,
 * lets GLU compute in double precision and narrows the result to float. GetViewRay unprojects one
 * window position at two depths and takes the ray between the two points; GetViewDirection keeps
 * just its direction. A GL context must therefore be current, with the wanted matrices already
 * loaded.
 */
#include <qnArdevalUtil/qnArdevalRendering.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnvUtilityHelper.h>

#include <cmath>

namespace ArdevalUtil
{
namespace
{
using GL = qnGLFunctions;

struct CurrentMatrices
{
    GL::GLdouble model[16] = {};
    GL::GLdouble projection[16] = {};
    GL::GLint viewport[4] = {};

    void ReadMatrices()
    {
        GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, model);
        GL::glGetDoublev(GL::GL_PROJECTION_MATRIX, projection);
    }
    void ReadViewport() { GL::glGetIntegerv(GL::GL_VIEWPORT, viewport); }
};

cadcam::qnTPoint3d<float> ToFloat(double x, double y, double z)
{
    return cadcam::qnTPoint3d<float>(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
} // namespace

void GetViewRay(cadcam::qnTPoint3d<float>& origin, cadcam::qnTPoint3d<float>& direction)
{
    CurrentMatrices m;
    m.ReadMatrices();
    QN_CHECK_GL_ERROR();
    m.ReadViewport();
    QN_CHECK_GL_ERROR();
    const float wx = static_cast<float>(m.viewport[2] - m.viewport[0]) * 0.5f;
    const float wy = static_cast<float>(m.viewport[3] - m.viewport[1]) * 0.5f;
    double x = 0.0, y = 0.0, z = 0.0;
    // Window depth 0 lies on the near plane and 1 on the far plane, so the two calls give the ends
    // of the ray through the view volume.
    GL::CallGluUnProject(wx, wy, 0.0, m.model, m.projection, m.viewport, &x, &y, &z);
    const cadcam::qnTPoint3d<float> nearPoint = ToFloat(x, y, z);
    // Without the reset, a second call that wrote nothing would leave the near point here as the
    // far one.
    x = y = z = 0.0;
    GL::CallGluUnProject(wx, wy, 1.0, m.model, m.projection, m.viewport, &x, &y, &z);
    const cadcam::qnTPoint3d<float> farPoint = ToFloat(x, y, z);
    const cadcam::qnTPoint3d<float> d = farPoint - nearPoint;
    // Coinciding points have no direction and would divide by zero, so the caller gets the zero
    // vector. Otherwise the result has length 1: a difference of (0, 0, -4) has the sum 16 and the
    // length 4 and becomes (0, 0, -1).
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
        direction = d;
    else
    {
        const float sum = d.y * d.y + d.x * d.x + d.z * d.z;
        const float length = static_cast<float>(std::sqrt(static_cast<double>(sum)));
        direction = cadcam::qnTPoint3d<float>(d.x / length, d.y / length, d.z / length);
    }
    origin = nearPoint;
}

cadcam::qnTPoint3d<float> GetViewDirection()
{
    cadcam::qnTPoint3d<float> origin, direction;
    GetViewRay(origin, direction);
    return direction;
}

int ProjectToWindow(const cadcam::qnTPoint3d<float>& point, cadcam::qnTPoint3d<float>& window)
{
    CurrentMatrices m;
    m.ReadMatrices();
    m.ReadViewport();
    double x = 0.0, y = 0.0, z = 0.0;
    const int result = GL::CallGluProject(point.x, point.y, point.z, m.model, m.projection, m.viewport, &x, &y, &z);
    // The output is written whatever the result says, so the caller has to test the returned value
    // before using the point.
    window = ToFloat(x, y, z);
    return result;
}

int UnProjectFromWindow(const cadcam::qnTPoint3d<float>& window, cadcam::qnTPoint3d<float>& point)
{
    CurrentMatrices m;
    m.ReadMatrices();
    m.ReadViewport();
    double x = 0.0, y = 0.0, z = 0.0;
    const int result =
        GL::CallGluUnProject(window.x, window.y, window.z, m.model, m.projection, m.viewport, &x, &y, &z);
    point = ToFloat(x, y, z);
    return result;
}
} // namespace ArdevalUtil

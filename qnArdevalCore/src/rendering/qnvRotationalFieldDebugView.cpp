/*
 * Draws the two nail fields of a rotational field as flat line work in the xy plane through
 * immediate-mode OpenGL, for visual checking. Draw opens a scope that saves GL state and the
 * matrix, applies the rotary axis transformation, then draws the radial nails in red and the axial
 * nails in blue. Both go through one routine that works with a nail coordinate and a height, and
 * an exchange flag decides which of them becomes x. Display limits come from the shared engine
 * debug settings.
 */
#include <qnArdevalCore/rendering/qnvRotationalFieldDebugView.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

// GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT.
constexpr GL::GLbitfield kDebugAttributes = 0x2048;
const qnvDebugColor kPointColor = {0, 102, 0, 255};

void Color(const qnvDebugColor& c)
{
    GL::glColor4f(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}

qnvDebugColor Halved(const qnvDebugColor& c)
{
    // Truncates, so a channel of 255 becomes 127.5 and is stored as 127; alpha is passed on
    // unchanged.
    const auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(float(v) / 255.0f * 0.5f * 255.0f); };
    return {half(c.r), half(c.g), half(c.b), c.a};
}

// (c, h) in the plane; exchanged for the radial field.
void ProfileVertex(bool exchange, float c, float h)
{
    if (exchange)
        GL::glVertex3f(h, c, 0.0f);
    else
        GL::glVertex3f(c, h, 0.0f);
}

void DrawField(const qnvTDexelField1d& field, const qnvDebugColor& interval, const qnvDebugColor& tick,
               bool exchange)
{
    GL::glPushAttrib(kDebugAttributes);
    GL::glDisable(GL::GL_LIGHTING);
    GL::glLineWidth(1.0f);
    GL::glPointSize(4.0f);
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const bool clip = settings.m_ClipDisplay.value;
    // The nail coordinate c is drawn as y when exchanged and as x otherwise, so the limits have to
    // come from the same axis.
    const float lo = exchange ? settings.m_DisplayMinY.value : settings.m_DisplayMinX.value;
    const float hi = exchange ? settings.m_DisplayMaxY.value : settings.m_DisplayMaxX.value;
    const float base = field.baseOffset;
    // Ticks scale with the nail distance: a spacing of 0.5 gives ticks of 0.1.
    const float length = 0.2f * field.scaling.spacing;
    for (std::int32_t k = 0; k < field.GetCount(); ++k)
    {
        const float c = float(k) * field.scaling.spacing + field.scaling.origin;
        if (clip && (c < lo || c > hi))
            continue;
        const qnvSurfaceElementList& nail = field.GetNail(k);
        Color(interval);
        if (nail.size() % 2 == 0)
        {
            GL::glBegin(GL::GL_LINES);
            for (const qnvSurfaceElement& e : nail)
                ProfileVertex(exchange, c, e.height + base);
            for (const qnvSurfaceElement& e : nail)
            {
                // normal[0] runs along the nail coordinate and normal[2] along the height;
                // dividing by n makes the tick length independent of the normal's length.
                const float u = e.vertexData.normal[0], w = e.vertexData.normal[2];
                const float n = std::sqrt(u * u + w * w);
                // No direction in the plane: no tick.
                if (n == 0.0f)
                    continue;
                const float h = e.height + base;
                Color(e.vertexData.flag0 != 0 ? tick : Halved(tick));
                if (exchange)
                {
                    GL::glVertex3f(h, c, 0.0f);
                    GL::glVertex3f(h + w * length / n, c + u * length / n, 0.0f);
                }
                else
                {
                    GL::glVertex3f(c, h, 0.0f);
                    GL::glVertex3f(c + u * length / n, h + w * length / n, 0.0f);
                }
            }
            GL::glEnd();
            // glPointSize is not accepted between glBegin and glEnd, so the points need a batch of
            // their own.
            GL::glPointSize(6.0f);
            GL::glBegin(GL::GL_POINTS);
            for (const qnvSurfaceElement& e : nail)
            {
                Color(kPointColor);
                ProfileVertex(exchange, c, e.height + base);
            }
            GL::glEnd();
        }
        else
        {
            // Broken intervals.
            GL::glLineWidth(5.0f);
            GL::glBegin(GL::GL_LINES);
            ProfileVertex(exchange, c, base);
            ProfileVertex(exchange, c + 1e-4f, base + 1e-4f);
            GL::glEnd();
            GL::glLineWidth(1.0f);
        }
    }
    GL::glPopAttrib();
}

// Pops what the view pushed, also when the axis is refused.
class ViewStateScope
{
public:
    ViewStateScope()
    {
        GL::glPushAttrib(kDebugAttributes);
        GL::glDisable(GL::GL_LIGHTING);
        GL::glLineWidth(1.0f);
        GL::glPushMatrix();
    }
    ~ViewStateScope()
    {
        GL::glPopMatrix();
        GL::glPopAttrib();
    }
    ViewStateScope(const ViewStateScope&) = delete;
    ViewStateScope& operator=(const ViewStateScope&) = delete;
};
} // namespace

void DrawAxialDebug(const qnvTDexelField1d& field, const qnvDebugColor& interval, const qnvDebugColor& tick)
{
    DrawField(field, interval, tick, false);
}

void DrawRadialDebug(const qnvTDexelField1d& field, const qnvDebugColor& interval, const qnvDebugColor& tick)
{
    DrawField(field, interval, tick, true);
}

void qnvRotationalFieldDebugView::Draw() const
{
    // Has to precede the transformation, so that the matrix is saved before it changes.
    const ViewStateScope scope;
    qnvTurningTransformations::GLTransform_To_TurningAxisIsXSystem(m_rotaryAxis);
    const qnvDebugColor white = {255, 255, 255, 255};
    DrawAxialDebug(*m_field->radialNails, {255, 0, 0, 255}, white);
    DrawRadialDebug(*m_field->axialNails, {0, 0, 255, 255}, white);
}
} // namespace Ardeval

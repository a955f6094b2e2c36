/*
 * Draws the underside of a workpiece as one immediate-mode quad that spans the nail grid from
 * corner to corner at the origin's height. For the four corners the visualizer computes a colour
 * from position and downward normal, and SendColor issues it when it differs from m_lastColor, a
 * member that outlives the call.
 */
#include <qnArdevalCore/rendering/qnvHeightFieldRenderer.h>

#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnNullPointer.h>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

// Unpacks red from the lowest byte, then green and blue, with alpha in the highest; 0xFF0000FF
// becomes 1, 0, 0, 1, which is opaque red.
void SendColor(std::uint32_t color)
{
    GL::glColor4f(float(color & 0xFFu) / 255.0f, float((color >> 8) & 0xFFu) / 255.0f,
                  float((color >> 16) & 0xFFu) / 255.0f, float(color >> 24) / 255.0f);
}
} // namespace

void qnvHeightFieldRenderer::RenderBottomFace(qnvWorkpiece& stock, const float (&origin)[3],
                                              const float (&spacing)[3])
{
    m_stock = &stock;
    m_visualizer = stock.GetEngineSharedData().Get();
    if (m_visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    const int countX = stock.GetNailCountX(), countY = stock.GetNailCountY();
    // The default colour goes out without touching the cache: the first
    // corner of a call sends its own colour unless the previous call's last
    // corner had the same.
    SendColor(m_visualizer->GetDefaultColorWord());
    GL::glNormal3f(0.0f, 0.0f, 1.0f);
    GL::glBegin(GL::GL_QUADS);
    // The last nail sits at count - 1, so 11 nails at spacing 2 span 20 units, not 22.
    const int corners[4][2] = {{0, 0}, {countX - 1, 0}, {countX - 1, countY - 1}, {0, countY - 1}};
    for (const auto& c : corners)
    {
        qnvVertexData data;
        data.ResetMove();
        const float position[3] = {origin[0] + float(c[0]) * spacing[0], origin[1] + float(c[1]) * spacing[1],
                                   origin[2]};
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        GL::glNormal3fv(normal);
        std::uint32_t color = 0;
        m_visualizer->ComputeVertexColor(position, normal, data, color);
        if (color != m_lastColor)
        {
            m_lastColor = color;
            SendColor(color);
        }
        GL::glVertex3fv(position);
    }
    GL::glEnd();
}
} // namespace Ardeval

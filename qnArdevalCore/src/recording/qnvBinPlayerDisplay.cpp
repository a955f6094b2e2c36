// The replay of the display settings: stock mesh, tool and sharp-edge
// colours, qualities, render mode, workpiece and target visibility, the
// deviation offset, the label colours, the draw mode, zoom steps and the
// forced redraw.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include <qnArdevalCore/engine/qnvEngine.h>

#include <moves/qnBinBasicTypes.h>

#include <boost/format.hpp>

#include <string>

namespace Ardeval
{
namespace
{
// From this version on the tool colours carry their alpha.
constexpr std::int32_t kFirstToolAlphaVersion = 427;

struct Colour
{
    float r = 0, g = 0, b = 0, a = 1.0f;
};

Colour ReadColour(misc::qnBIBasicTypes& in, bool withAlpha)
{
    Colour c;
    in.ReadFloat(c.r);
    in.ReadFloat(c.g);
    in.ReadFloat(c.b);
    if (withAlpha)
        in.ReadFloat(c.a);
    return c;
}

misc::qnstring ColourText(const char* format, const Colour& c)
{
    return misc::qnstring((boost::format(format) % c.r % c.g % c.b % c.a).str());
}

misc::qnstring IntText(const char* format, std::int32_t value)
{
    return misc::qnstring((boost::format(format) % value).str());
}
} // namespace

bool qnvBinPlayer::DispatchDisplay(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    const bool toolAlpha = GetVersion() >= kFirstToolAlphaVersion;
    switch (code)
    {
    case 14:
    {
        const Colour c = ReadColour(in, true);
        m_engine.SetMeshColor(c.r, c.g, c.b, c.a);
        m_trace = ColourText("SetMeshColor(%1.2f,%1.2f,%1.2f,%1.2f)", c);
        return true;
    }
    case 69:
    {
        const Colour c = ReadColour(in, true);
        m_engine.SetSharpEdgeColor(c.r, c.g, c.b, c.a);
        m_trace = ColourText("SetSharpEdgeColor(%1.4f,%1.4f,%1.4f,%1.4f)", c);
        return true;
    }
    case 5:
    {
        const Colour c = ReadColour(in, toolAlpha);
        m_engine.SetToolColor(c.r, c.g, c.b, c.a);
        m_trace = L"SetToolColor(float, float, float, float)";
        return true;
    }
    case 6:
    {
        double values[4][3];
        Point3f colours[4];
        for (int k = 0; k < 4; ++k)
            colours[k] = ReadPoint(values[k]);
        float alpha = 1.0f;
        if (toolAlpha)
            in.ReadFloat(alpha);
        m_engine.SetToolColor(colours[0], colours[1], colours[2], colours[3], alpha);
        m_trace = L"SetToolColor(edgeColor, ncEdgeColor, arborColor, holderColor)";
        return true;
    }
    case 37:
    {
        std::int32_t mode = 0;
        in.ReadInt(mode);
        m_engine.SetDrawMode(mode);
        m_trace = IntText("SetDrawMode(%d)", mode);
        return true;
    }
    case 54:
        m_engine.IncreaseZoom();
        m_trace = L"IncreaseZoom()";
        return true;
    case 55:
        m_engine.DecreaseZoom();
        m_trace = L"DecreaseZoom()";
        return true;
    case 102:
    {
        // The recorded target is the caller's: nothing is rendered again.
        bool rendererGiven = false;
        in.ReadBool(rendererGiven);
        m_trace = IntText("Render(%d)", rendererGiven ? 1 : 0);
        return true;
    }
    case 206:
        // Set before the call: a failed redraw still shows the step.
        m_trace = L"ForceRedraw()";
        m_engine.ForceRedraw();
        return true;
    case 17:
    case 114:
    case 155:
    {
        std::int32_t value = 0;
        in.ReadInt(value);
        if (code == 17)
        {
            m_engine.SetMeshRenderMode(value);
            m_trace = IntText("SetMeshRenderMode(%d)", value);
        }
        else if (code == 114)
        {
            m_engine.SetMeshQuality(value);
            m_trace = IntText("SetMeshQuality(%d)", value);
        }
        else
        {
            m_engine.SetMeshExportQuality(value);
            m_trace = IntText("SetMeshExportQuality(%d)", value);
        }
        return true;
    }
    case 30:
    {
        bool visible = false;
        in.ReadBool(visible);
        m_engine.SetWorkpieceVisibility(visible);
        m_trace = L"SetWorkpieceVisibility(bool)";
        return true;
    }
    case 157:
    {
        bool show = false;
        in.ReadBool(show);
        m_engine.SetShowColorEdges(show);
        m_trace = IntText("SetShowColorEdges(%d)", show ? 1 : 0);
        return true;
    }
    case 21:
    {
        bool visible = false;
        in.ReadBool(visible);
        m_engine.SetTargetVisibility(visible, -1);
        m_trace = IntText("SetTargetVisibility(%d)", visible ? 1 : 0);
        return true;
    }
    case 25:
    case 36:
    {
        float value = 0;
        in.ReadFloat(value);
        if (code == 25)
            m_engine.SetDeviationOffset(value);
        else
            m_engine.SetLabelTransparency(value);
        m_trace = misc::qnstring(
            (boost::format(code == 25 ? "SetDeviationOffset(%f)" : "SetLabelTransparency(%f)") % value).str());
        return true;
    }
    case 34:
    case 35:
    {
        double values[3];
        const Point3f colour = ReadPoint(values);
        if (code == 34)
        {
            m_engine.SetLabelBackColor(colour);
            m_trace = L"SetLabelBackColor(Point3d color)";
        }
        else
        {
            m_engine.SetLabelTextColor(colour);
            m_trace = L"SetLabelTextColor(Point3d color)";
        }
        return true;
    }
    default:
        return false;
    }
}
} // namespace Ardeval

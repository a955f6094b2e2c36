// The replay of the display settings: stock mesh, tool and sharp-edge
// colours, qualities, render mode, workpiece and target visibility, the
// deviation offset, the label colours, the draw mode, zoom steps and the
// forced redraw; drawing, zoom to a box, the section planes, selection and
// picking, the stock box query, render options, tool visibility and the
// constrain area.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalUtil/qnRenderOptions.h>

#include <misc/qnstring.h>
#include <moves/qnBinBasicTypes.h>

#include <boost/format.hpp>

#include <limits>
#include <sstream>
#include <string>

namespace Ardeval
{
namespace
{
using Point3fOfDisplay = cadcam::qnTPoint3d<float>;

// From this version on the tool colours carry their alpha.
constexpr std::int32_t kFirstToolAlphaVersion = 427;
// From this version on record 106 carries the maximum allowed distance.
constexpr std::int32_t kFirstSelectDistanceVersion = 677;
// Record 156: the layout field from this version on, layout 1's flag word
// as an int32 (not two bools) from the second.
constexpr std::int32_t kFirstRenderLayoutVersion = 499;
constexpr std::int32_t kFirstRenderFlagWordVersion = 791;

// Alpha starts at 1, so a record without an alpha field still yields a complete colour.
struct Colour
{
    float r = 0, g = 0, b = 0, a = 1.0f;
};

// withAlpha must match what the record holds. Reading a fourth float that isn't there would
// consume the start of whatever follows.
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

// The format needs exactly four placeholders, since boost::format throws when the number of values
// differs. Alpha is passed even if it was not recorded.
misc::qnstring ColourText(const char* format, const Colour& c)
{
    return misc::qnstring((boost::format(format) % c.r % c.g % c.b % c.a).str());
}

// Takes a format with one placeholder. Flags go through it as 1 or 0.
misc::qnstring IntText(const char* format, std::int32_t value)
{
    return misc::qnstring((boost::format(format) % value).str());
}

// The results a selection record says the caller wanted, in record order:
// vertex, normal, move id, deviation, part id, tool id.
struct WantedResults
{
    // The index is the position of the flag in the record, and the accessors below rely on it.
    // Reordering them would tie a flag to the wrong result.
    bool wanted[6] = {};
    Point3fOfDisplay vertex, normal;
    float moveId = 0, deviation = 0;
    std::int32_t partId = 0, toolId = 0;

    // Reads the six flags and nothing else; the values themselves are for the engine to fill.
    void Read(misc::qnBIBasicTypes& in)
    {
        for (bool& flag : wanted)
            in.ReadBool(flag);
    }
    // A null pointer tells the engine that the result was not asked for. Otherwise the pointer
    // leads into this object, which must therefore outlive the engine call.
    Point3fOfDisplay* Vertex() { return wanted[0] ? &vertex : nullptr; }
    Point3fOfDisplay* Normal() { return wanted[1] ? &normal : nullptr; }
    float* MoveId() { return wanted[2] ? &moveId : nullptr; }
    float* Deviation() { return wanted[3] ? &deviation : nullptr; }
    std::int32_t* PartId() { return wanted[4] ? &partId : nullptr; }
    std::int32_t* ToolId() { return wanted[5] ? &toolId : nullptr; }
};

void WriteBracketed(std::ostream& out, const Point3fOfDisplay& p)
{
    out << "[" << p.x << "," << p.y << "," << p.z << "]";
}

// For case 33, whose record has no matrix of its own.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
} // namespace

// Replays one display record and returns whether its code was recognised. A case has to read
// exactly the fields its record holds, in order, because the next record starts where it stops.
// Codes without a case here go on to DispatchView.
bool qnvBinPlayer::DispatchDisplay(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    // Affects codes 5 and 6 only. At version 426 no alpha is read and 1.0 is used; at 427 it comes
    // from the record.
    const bool toolAlpha = GetVersion() >= kFirstToolAlphaVersion;
    switch (code)
    {
    case 14:
    {
        // Unlike the tool colours, the mesh colour is read with its alpha whatever the log
        // version. The same goes for the sharp edges in case 69.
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
        // Four colours of three doubles each, followed in newer logs by one float alpha shared by
        // all four. The array exists because ReadPoint fills it; the trace prints no values.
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
        // Read to move past the field and to show it in the trace.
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
        // The three codes share one layout, a single int32, so the value is read once and the code
        // then picks the setter.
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
        // The record holds just the flag. The second argument is fixed at -1 and does not appear
        // in the trace.
        m_engine.SetTargetVisibility(visible, -1);
        m_trace = IntText("SetTargetVisibility(%d)", visible ? 1 : 0);
        return true;
    }
    case 25:
    case 36:
    {
        // Both codes carry one float. The setter and the format text are chosen by the same test
        // on the code, so a further code added here needs both changed.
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
        // ReadPoint needs this array to fill, but only the narrowed colour is used.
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
        // Last resort for codes not listed above. If DispatchView doesn't know the code either,
        // its false becomes the result here too.
        return DispatchView(code);
    }
}

void qnvBinPlayer::SelectSurfaceInfo3d_Deserialize()
{
    // The position is stored as floats here, not as the doubles that ReadPoint expects.
    const Point3f position = ReadFloatPoint(*m_basic);
    WantedResults results;
    results.Read(*m_basic);
    // Used when the log is older than version 677 and has no such field: version 676 passes -3e38
    // to the engine, version 677 the recorded distance. The trace prints whichever was used.
    float distance = -3e38f;
    if (GetVersion() >= kFirstSelectDistanceVersion)
        m_basic->ReadFloat(distance);
    // Unwanted results go in as null, so the replay asks for the same set as the recorded call.
    // The five fixed nulls are for arguments that have no flag in the record.
    const bool found = m_engine.SelectSurfaceInfo3d(position, results.Vertex(), results.Normal(), results.MoveId(),
                                                    results.Deviation(), results.PartId(), results.ToolId(), nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, distance);
    std::ostringstream out;
    out << "SelectSurfaceInfo3d(position=";
    WriteBracketed(out, position);
    // The text lists only what was asked for, using the values found in this replay, not recorded
    // ones. The label is streamed while the argument is evaluated, so it comes out ahead of the
    // bracketed point.
    if (results.wanted[0])
        WriteBracketed(out << ", vertex=", results.vertex);
    if (results.wanted[1])
        WriteBracketed(out << ", normal=", results.normal);
    if (results.wanted[2])
        out << ", moveID=" << results.moveId;
    if (results.wanted[3])
        out << ", deviation=" << results.deviation;
    if (results.wanted[4])
        out << ", partID=" << results.partId;
    if (results.wanted[5])
        out << ", toolID=" << results.toolId;
    out << ", maxAllowedDistance=" << distance << ") returned " << (found ? 1 : 0);
    m_trace = misc::qnstring(out.str());
}

void qnvBinPlayer::SetRenderOptions_Deserialize()
{
    misc::qnBIBasicTypes& in = *m_basic;
    RenderOptions::RenderOptions options;
    // Both fields are set first because the record may not supply them: value is never read below,
    // and renderFlags is absent in layout 0.
    options.value = 0.0f;
    options.renderFlags = 0;
    std::uint32_t layout = 0;
    // Older logs have no layout field and count as layout 0, which holds just the three bools
    // below.
    if (GetVersion() >= kFirstRenderLayoutVersion)
        in.ReadUInt(layout);
    in.ReadBool(options.meshRenderMode);
    in.ReadBool(options.showColorEdges);
    in.ReadBool(options.eliminateTVertices);
    // Layout 1 comes in two forms, told apart by the log version. At version 600 it ends in two
    // bools, and at 791 or later in an int32. Layout 2 and above use the int32 at any version, and
    // layout 0 has no flags at all.
    if (layout == 1 && GetVersion() < kFirstRenderFlagWordVersion)
    {
        bool first = false, second = false;
        in.ReadBool(first);
        in.ReadBool(second);
        // Packs the two bools into the bits of the newer flag word: first alone gives 1, second
        // alone 2, both 3.
        options.renderFlags = (first ? 1 : 0) | (second ? 2 : 0);
    }
    else if (layout >= 1)
        in.ReadInt(options.renderFlags);
    m_engine.SetRenderOptions(options);
    m_trace = misc::qnstring((boost::format("SetRenderOptions(%d, %d, %d, %d)") % (options.meshRenderMode ? 1 : 0) %
                              (options.showColorEdges ? 1 : 0) % (options.eliminateTVertices ? 1 : 0) %
                              options.renderFlags)
                                 .str());
}

// Second half of the display dispatch, reached from the default case of DispatchDisplay. A false
// return means the code is unknown to both.
bool qnvBinPlayer::DispatchView(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    switch (code)
    {
    case 116:
    {
        // The box corners are floats in this record, minimum first, which is also the order the
        // trace labels them in.
        const Point3f first = ReadFloatPoint(in);
        const Point3f second = ReadFloatPoint(in);
        m_engine.IncreaseZoomToBB(first, second);
        m_trace = misc::qnstring((boost::format("IncreaseZoomToBB(bbMin(%1.4f/%1.4f/%1.4f), bbMax(%1.4f/%1.4f/%1.4f))") %
                                  first.x % first.y % first.z % second.x % second.y % second.z)
                                     .str());
        return true;
    }
    case 31:
    case 273:
    {
        // Both section planes share one layout: a normal as three doubles, a float distance and an
        // enabled flag. The trace prints the doubles, while the engine gets the narrowed normal.
        double values[3];
        const Point3f normal = ReadPoint(values);
        float distance = 0;
        bool enabled = false;
        in.ReadFloat(distance);
        in.ReadBool(enabled);
        if (code == 31)
            m_engine.SetSectionPlane(normal, distance, enabled);
        else
            m_engine.SetSecondarySectionPlane(normal, distance, enabled);
        // The primary plane's text has no closing parenthesis.
        m_trace = misc::qnstring(
            (boost::format(code == 31 ? "SetSectionPlane([%f,%f,%f], %f, %d" : "SetSecondarySectionPlane([%f,%f,%f], %f, %d)") %
             values[0] % values[1] % values[2] % distance % (enabled ? 1 : 0))
                .str());
        return true;
    }
    case 32:
    {
        std::int32_t mode = 0;
        in.ReadInt(mode);
        m_engine.SetSelectionMode(mode);
        m_trace = IntText("SetSectionMode(%d)", mode);
        return true;
    }
    case 33:
    {
        std::int32_t x = 0, y = 0;
        in.ReadInt(x);
        in.ReadInt(y);
        double values[3];
        // The vertex and the deviation come from the record. A move id and a matrix don't, so zero
        // and kIdentity are passed for them.
        Point3f vertex = ReadPoint(values);
        float deviation = 0, moveId = 0;
        in.ReadFloat(deviation);
        m_engine.Select(x, y, vertex, deviation, moveId, kIdentity);
        m_trace = L"Select(x, y, vertex, deviation, matrix)";
        return true;
    }
    case 77:
    {
        std::int32_t x = 0, y = 0;
        in.ReadInt(x);
        in.ReadInt(y);
        // All sixteen matrix floats precede the six result flags, so the matrix has to be read
        // first.
        float matrix[16];
        for (float& value : matrix)
            in.ReadFloat(value);
        WantedResults results;
        results.Read(in);
        // The query is run for the same results as the recorded call, but what it returns is
        // dropped and the trace is a fixed text.
        m_engine.SelectSurfaceInfo(x, y, matrix, results.Vertex(), results.Normal(), results.MoveId(),
                                   results.Deviation(), results.PartId(), results.ToolId());
        m_trace = L"SelectSurfaceInfo(...)";
        return true;
    }
    case 106:
        SelectSurfaceInfo3d_Deserialize();
        return true;
    case 113:
    {
        // The record has no fields. The box is queried again from the engine, so the trace shows
        // the stock as it stands in this replay.
        Point3f low, high;
        m_engine.GetCurrentStockBoundingBox(low, high);
        m_trace = misc::qnstring(
            (boost::format("GetCurrentBoundingBox (minBB (%1.4f/%1.4f/%1.4f), maxBB (%1.4f/%1.4f/%1.4f))") % low.x %
             low.y % low.z % high.x % high.y % high.z)
                .str());
        return true;
    }
    case 156:
        SetRenderOptions_Deserialize();
        return true;
    case 18:
    {
        bool visible = false;
        in.ReadBool(visible);
        m_engine.SetToolVisibility(visible);
        m_trace = IntText("SetToolVisibility(%d)", visible ? 1 : 0);
        return true;
    }
    case 2:
    {
        bool enabled = false;
        // Four doubles follow the flag and are narrowed to float for the engine. They are read
        // even when the flag is false, since the record holds them either way.
        double corners[4];
        in.ReadBool(enabled);
        for (double& value : corners)
            in.ReadDouble(value);
        m_engine.SetConstrainArea(enabled, float(corners[0]), float(corners[1]), float(corners[2]),
                                  float(corners[3]));
        m_trace = L"SetConstrainArea(bool, min, max)";
        return true;
    }
    default:
        // Nothing has been read and m_trace is unchanged at this point, so the caller can still
        // try the code elsewhere.
        return false;
    }
}
} // namespace Ardeval

// The replay of the analysis settings and queries: engagement tracking,
// gouge and excess reports, the experimental settings, the floating-point
// switch, the colour-scheme edits, the intersection planes and the
// remaining stock height.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include "recording/qnvExperimentalSettingsRecord.h"

#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnPolyLineTreeRecords.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>

#include <moves/qnBinBasicTypes.h>
#include <misc/qnNullPointer.h>
#include <moves/qnBoostArchives.h>

#include <boost/format.hpp>

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace Ardeval
{
namespace
{
// Before this version the settings record has no layout number and is read as layout 0.
constexpr std::int32_t kFirstSettingsLayoutVersion = 499;
// From this layout on the settings are stored as one archived object instead of a list of members.
constexpr std::uint32_t kArchivedSettingsLayout = 7;

// 0 to 3 pass unchanged, anything else is 0.
std::int32_t ReportMode(std::uint32_t value)
{
    // 3 stays 3, while 4 becomes 0. As the value is unsigned, a negative number written to the log
    // arrives as a very large one and becomes 0 as well.
    return value <= 3 ? static_cast<std::int32_t>(value) : 0;
}

// Chooses the stream read from the declared type of the member. There is no general definition, so
// a member of another type fails to link instead of being misread. Changing a member's type in the
// settings also changes how old records are read.
template <typename T> void ReadMember(misc::qnBIBasicTypes& in, T& member);
template <> void ReadMember(misc::qnBIBasicTypes& in, std::int32_t& member)
{
    in.ReadInt(member);
}
template <> void ReadMember(misc::qnBIBasicTypes& in, float& member)
{
    in.ReadFloat(member);
}
template <> void ReadMember(misc::qnBIBasicTypes& in, bool& member)
{
    in.ReadBool(member);
}

// The members an older layout lists, in its order.
void ReadSettingsLayout(misc::qnBIBasicTypes& in, std::uint32_t layout, ArdevalUtil::qnvExperimentalSettings& s)
{
    // Layouts build on each other: each one has all fields of the lower ones plus its own at the
    // end. Layout 3, for example, reads six members, the last being m_targetsFinal. Members not
    // reached keep the value they had when the settings object was constructed, so the order and
    // the thresholds here must stay as they are.
    ReadMember(in, s.m_eliminateTVertices);
    ReadMember(in, s.m_subVolumeSize);
    if (layout >= 1)
        ReadMember(in, s.m_solidStampingMaxAngle5x);
    if (layout >= 2)
    {
        ReadMember(in, s.m_decimationQuality);
        ReadMember(in, s.m_solidStampingMaxError);
    }
    if (layout >= 3)
        ReadMember(in, s.m_targetsFinal);
    if (layout >= 4)
        ReadMember(in, s.m_fastMeshDecimation);
    if (layout >= 5)
    {
        ReadMember(in, s.m_correctStampingRotation);
        ReadMember(in, s.m_disable2dHoleOptimization);
        ReadMember(in, s.m_refineFactorParallelNails);
        ReadMember(in, s.m_suppressRedrawOnWorkpieceDrawModeChange);
    }
    if (layout >= 6)
    {
        ReadMember(in, s.m_disableParallelTriangulation);
        ReadMember(in, s.m_enableSharpEdges);
    }
}

// Writes the entry only if the value differs, compared exactly, with no tolerance for floats.
// Every entry ends in a separator, and SettingsText removes the last one.
template <typename T> void Changed(std::ostringstream& out, const char* name, const T& now, const T& before)
{
    if (now != before)
        out << name << ": " << now << ", ";
}

// Describes a settings change by its differences: n holds the new settings and b those in force
// before. A member without a line here can change without showing in the trace.
std::string SettingsText(const ArdevalUtil::qnvExperimentalSettings& n, const ArdevalUtil::qnvExperimentalSettings& b)
{
    std::ostringstream out;
    out << "SetExperimentalSettings(";
    // Bools as 1 or 0, floats with the stream's six significant digits.
    Changed(out, "m_contourPointsMustLieOnWorkpieceGrid", int(n.m_contourPointsMustLieOnWorkpieceGrid),
            int(b.m_contourPointsMustLieOnWorkpieceGrid));
    Changed(out, "m_correctStampingRotation", int(n.m_correctStampingRotation), int(b.m_correctStampingRotation));
    Changed(out, "m_decimationQuality", n.m_decimationQuality, b.m_decimationQuality);
    Changed(out, "m_disable2dHoleOptimization", int(n.m_disable2dHoleOptimization),
            int(b.m_disable2dHoleOptimization));
    Changed(out, "m_disableParallelTriangulation", int(n.m_disableParallelTriangulation),
            int(b.m_disableParallelTriangulation));
    Changed(out, "m_eliminateTVertices", int(n.m_eliminateTVertices), int(b.m_eliminateTVertices));
    Changed(out, "m_enableSharpEdges", int(n.m_enableSharpEdges), int(b.m_enableSharpEdges));
    Changed(out, "m_fastMeshDecimation", int(n.m_fastMeshDecimation), int(b.m_fastMeshDecimation));
    Changed(out, "m_refineFactorParallelNails", n.m_refineFactorParallelNails, b.m_refineFactorParallelNails);
    Changed(out, "m_solidStampingMaxAngle5x", n.m_solidStampingMaxAngle5x, b.m_solidStampingMaxAngle5x);
    Changed(out, "m_solidStampingMaxError", n.m_solidStampingMaxError, b.m_solidStampingMaxError);
    Changed(out, "m_subVolumeSize", n.m_subVolumeSize, b.m_subVolumeSize);
    Changed(out, "m_suppressRedrawOnWorkpieceDrawModeChange", int(n.m_suppressRedrawOnWorkpieceDrawModeChange),
            int(b.m_suppressRedrawOnWorkpieceDrawModeChange));
    Changed(out, "m_sweepDistMoveRange", n.m_sweepDistMoveRange, b.m_sweepDistMoveRange);
    Changed(out, "m_targetsFinal", int(n.m_targetsFinal), int(b.m_targetsFinal));
    Changed(out, "m_useSweepDist", int(n.m_useSweepDist), int(b.m_useSweepDist));
    Changed(out, "m_useTurningToolOctree", int(n.m_useTurningToolOctree), int(b.m_useTurningToolOctree));
    out << ")";
    std::string text = out.str();
    // Drops the separator left by the last entry: "m_subVolumeSize: 8, )" becomes
    // "m_subVolumeSize: 8)". With no differences there is nothing to find, and the text stays
    // "SetExperimentalSettings()".
    const std::size_t at = text.find(", )");
    if (at != std::string::npos)
        text.replace(at, 3, ")");
    return text;
}
template <typename... A> misc::qnstring Formatted(const char* format, const A&... values)
{
    // Feeds the values to the format one at a time. The elements of a braced list are evaluated
    // left to right, which keeps the values in placeholder order. Their number must match the
    // placeholders, or boost::format throws.
    boost::format text(format);
    (void)std::initializer_list<int>{((void)(text % values), 0)...};
    return misc::qnstring(text.str());
}
} // namespace

// Used by the cases that edit a scheme. An id for which the engine returns null ends the step with
// an exception, so these cases never work on a missing scheme.
qnDravikArdevalColorScheme& qnvBinPlayer::ColorSchemeOf(std::int32_t id)
{
    qnDravikArdevalColorScheme* scheme = m_engine.GetColorScheme(id);
    if (scheme == nullptr)
        misc::ThrowNullPointerAccess();
    return *scheme;
}

// Last in the chain that starts at DispatchQueries, so false means that neither of them knows the
// code. Every case here starts with the scheme id, read as unsigned and cast to the signed type
// the engine takes.
bool qnvBinPlayer::DispatchColorSchemes(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    std::uint32_t read = 0;
    switch (code)
    {
    case 97:
    {
        in.ReadUInt(read);
        const auto id = static_cast<std::int32_t>(read);
        // Repeats the lookup and ignores the result, so a null scheme is accepted here, unlike in
        // the editing cases.
        m_engine.GetColorScheme(id);
        m_trace = Formatted("GetColorScheme(%d)", id);
        return true;
    }
    case 181:
    {
        float value = 0, red = 0, green = 0, blue = 0;
        in.ReadUInt(read);
        in.ReadFloat(value);
        in.ReadFloat(red);
        in.ReadFloat(green);
        in.ReadFloat(blue);
        const auto id = static_cast<std::int32_t>(read);
        // The whole record is read before the scheme is looked up. If the lookup throws, the
        // stream already stands behind this record and m_trace still has its earlier text.
        ColorSchemeOf(id).Add(value, red, green, blue);
        m_trace = Formatted("GetColorScheme(%d)->Add(%f, %f, %f, %f)", id, value, red, green, blue);
        return true;
    }
    case 180:
    {
        // The index sits between the scheme id and the value in this record, which otherwise
        // matches that of case 181.
        std::int32_t index = 0;
        float value = 0, red = 0, green = 0, blue = 0;
        in.ReadUInt(read);
        in.ReadInt(index);
        in.ReadFloat(value);
        in.ReadFloat(red);
        in.ReadFloat(green);
        in.ReadFloat(blue);
        const auto id = static_cast<std::int32_t>(read);
        ColorSchemeOf(id).SetItemData(index, value, red, green, blue);
        m_trace = Formatted("GetColorScheme(%d)->SetItemData(%d, %f, %f, %f, %f)", id, index, value, red, green,
                            blue);
        return true;
    }
    case 182:
    {
        std::int32_t index = 0;
        in.ReadUInt(read);
        in.ReadInt(index);
        const auto id = static_cast<std::int32_t>(read);
        ColorSchemeOf(id).Remove(index);
        m_trace = Formatted("GetColorScheme(%d)->Remove(%d)", id, index);
        return true;
    }
    case 183:
    {
        in.ReadUInt(read);
        const auto id = static_cast<std::int32_t>(read);
        ColorSchemeOf(id).Clear();
        m_trace = Formatted("GetColorScheme(%d)->Clear()", id);
        return true;
    }
    default:
        return false;
    }
}

void qnvBinPlayer::GetEngagmentAngles_Deserialize()
{
    // Nothing is read from the log. The engine fills these three afresh, and only the volume and
    // the list sizes reach the trace.
    float volume = 0.0f;
    std::vector<qnvEngine::EngagementIntervals> heightAngles;
    std::vector<qnvEngine::EngagementIntervals> radiusAngles;
    m_engine.GetEngagmentAngles(volume, heightAngles, radiusAngles);
    const float precision = m_engine.GetEngagementPrecision();
    // Counts each entry of heightAngles as one step of the tracking precision: 20 entries at a
    // precision of 0.5 give a depth of 10. An empty list gives 0.
    const float depth = precision * float(heightAngles.size());
    m_trace = Formatted("GetEngagementAngles: volume=%f, heightAngles=%d, radiusAngles=%d, depth=%f", volume,
                        static_cast<int>(heightAngles.size()), static_cast<int>(radiusAngles.size()), depth);
}

void qnvBinPlayer::SetExperimentalSettings_Deserialize()
{
    ArdevalUtil::qnvExperimentalSettings settings;
    std::uint32_t layout = 0;
    // The layout decides between two readers: 0 to 6 go member by member through
    // ReadSettingsLayout, 7 and above through the archive. A log older than version 499 always
    // takes the first way, with layout 0.
    if (GetVersion() >= kFirstSettingsLayoutVersion)
        m_basic->ReadUInt(layout);
    if (layout >= kArchivedSettingsLayout)
    {
        // The archive is opened on m_raw, while the layout number before it was read through
        // m_basic.
        misc::qnBIBoostArchive archive(m_raw);
        archive >> settings;
    }
    else
        ReadSettingsLayout(*m_basic, layout, settings);
    ArdevalUtil::qnvExperimentalSettings before;
    // The old settings must be fetched before the new ones are set. Fetched afterwards they would
    // describe the new state, and the trace could no longer show what this step changed.
    m_engine.GetExperimentalSettings(before);
    m_engine.SetExperimentalSettings(settings);
    m_trace = misc::qnstring(SettingsText(settings, before));
}

void qnvBinPlayer::GetIntersectionPlanesStock_Deserialize()
{
    Point3f direction;
    std::vector<float> offsets;
    {
        // The direction comes before the offsets in the archive. The inner block ends the
        // archive's life before the engine is called.
        misc::qnBIBoostArchive archive(m_raw);
        archive >> direction;
        archive >> offsets;
    }
    // Only the work is repeated: the sections are dropped.
    m_engine.GetIntersectionPlanesStock(direction, offsets);
    misc::qnstring text = misc::qnstring(L"GetIntersectionPlaneStock(") + GetPointText(direction) + L", [";
    for (const float offset : offsets)
        text += misc::qnstring((boost::format("%f, ") % offset).str());
    m_trace = text + L"])";
}

void qnvBinPlayer::GetRemainingStockHeight_Deserialize()
{
    Point3f direction;
    float offset = 0;
    std::vector<ArdevalUtil::qnPolyLine3dTreeNode> roots;
    {
        // Three values from one archive, in this order: direction, offset, then the polyline
        // trees. The archive is gone by the time the query runs.
        misc::qnBIBoostArchive archive(m_raw);
        archive >> direction;
        archive >> offset;
        archive >> roots;
    }
    std::vector<cadcam::qn3dPolyLine<float>> polylines;
    // The log stores the polylines as trees, but the engine takes a flat list, so the nodes are
    // collected into one first.
    ArdevalUtil::CollectPolyLines(roots, polylines);
    Point3f position(0, 0, 0);
    // Runs before the text is built because the height is part of it. The position is handed to
    // the engine too, but does not appear in the trace.
    const float height = m_engine.GetRemainingStockHeight(direction, offset, polylines, position);
    char count[32];
    // Prints the number of root nodes in the log, not the number of polylines collected from them.
    // The buffer is large enough, as a 64-bit number has at most 20 digits.
    std::snprintf(count, sizeof count, "%" PRIu64, static_cast<std::uint64_t>(roots.size()));
    m_trace = misc::qnstring(L"GetRemainingStockHeight(") + GetPointText(direction) +
              misc::qnstring((boost::format(", %f, polylines(") % offset).str()) + misc::qnstring(std::string(count)) +
              misc::qnstring((boost::format("), ...) = %f") % height).str());
}

// Replays one query or analysis record and returns whether the code was recognised. Short records
// are read in place and longer ones in their own methods; codes without a case go on to
// DispatchColorSchemes.
bool qnvBinPlayer::DispatchQueries(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    switch (code)
    {
    case 124:
    {
        bool enable = false;
        in.ReadBool(enable);
        m_engine.EnableZGouge(enable);
        return true;
    }
    case 125:
    {
        std::int32_t size = 0;
        in.ReadInt(size);
        m_engine.SetMaxGougeExcessReportSize(size);
        return true;
    }
    case 126:
    case 127:
    {
        // The engine gets the mode after ReportMode has limited it, whereas the trace prints the
        // number as recorded. A recorded 7 is shown as 7 but sets mode 0.
        std::uint32_t value = 0;
        in.ReadUInt(value);
        if (code == 126)
            m_engine.SetGougeReportMode(ReportMode(value));
        else
            m_engine.SetExcessReportMode(ReportMode(value));
        m_trace = misc::qnstring((boost::format(code == 126 ? "SetGougeReportMode %u" : "SetExcessReportMode %u") %
                                  value)
                                     .str());
        return true;
    }
    case 154:
    {
        float value = 0;
        in.ReadFloat(value);
        // Set before the call: a refused query still shows what it asked.
        m_trace = misc::qnstring((boost::format("GetGougeList(%f)") % value).str());
        // The query is repeated for its work alone; the list is discarded when the case ends.
        qnvEngine::GougeReportList list;
        m_engine.GetGougeList(value, list);
        return true;
    }
    case 119:
    {
        bool on = false;
        in.ReadBool(on);
        m_engine.SetFloatingPointExceptionsEnabled(on);
        m_trace = on ? L"SetFloatingPointExceptionsEnabled(1)" : L"SetFloatingPointExceptionsEnabled(0)";
        return true;
    }
    case 121:
        SetExperimentalSettings_Deserialize();
        return true;
    case 88:
    {
        // All three floats are read and passed on, though the trace shows just the precision.
        float precision = 0, minimumLength = 0, minimumLengthRing0 = 0;
        in.ReadFloat(precision);
        in.ReadFloat(minimumLength);
        in.ReadFloat(minimumLengthRing0);
        m_engine.StartEngagementTracking(precision, minimumLength, minimumLengthRing0);
        m_trace = Formatted("StartEngagmentTracking: %f", precision);
        return true;
    }
    case 89:
        m_engine.StopEngagementTracking();
        m_trace = L"StopEngagmentTracking: ";
        return true;
    case 99:
        GetEngagmentAngles_Deserialize();
        return true;
    case 128:
        // The query runs while the text is being built, so if it throws, m_trace keeps its
        // previous content.
        m_trace = Formatted("GetCutterDepth: %f", m_engine.GetCutterDepth());
        return true;
    case 251:
        GetIntersectionPlanesStock_Deserialize();
        return true;
    case 252:
        GetRemainingStockHeight_Deserialize();
        return true;
    default:
        // Codes not listed above may still be colour-scheme edits, and the answer from there is
        // final.
        return DispatchColorSchemes(code);
    }
}
} // namespace Ardeval

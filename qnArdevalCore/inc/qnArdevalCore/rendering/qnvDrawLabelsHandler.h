#pragma once
// The texts and looks of the labels drawn into the 3-D view: one per gouge
// and excess entry of the comparison, one per picked surface point, one per
// measured distance. Texts are boost.format strings checked against the
// number of values they take; a built label is one wide string of lines,
// each ended by ';'.
#include <qnArdevalCore/engine/qnvLabelRecords.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ArdevalUtil
{
struct GougeReport;
}

namespace Ardeval
{
class qnvMeasurementPoint;
class qnvSimulationList;

struct qnvLabelStyle
{
    // RGBA; the alpha bytes are transparencies (0 opaque).
    std::uint8_t backgroundColor[4] = {255, 255, 255, 51};
    std::uint8_t textColor[4] = {0, 0, 0, 51};
    bool shadow = true;
    bool blend = true;
    misc::qnstring fontFace = L"Lucida Unicode";
    std::int32_t fontValue = 10;
    // In pixels.
    float leaderLength = 30.0f;
    float markerSize = 6.0f;
    float shadowWidth = 8.0f;
    float margin = 8.0f;
};

class qnvDrawLabelsHandler
{
public:
    enum Slot : int
    {
        kGougeTitle,
        kExcessTitle,
        kSurfacePointTitle,
        kPosition,
        kDeviation,
        kAbsoluteDeviation,
        kRelativeDeviation,
        kPartNumber,
        kMoveNumber,
        kToolNumber,
        kOperationNumber,
        kToolCollision,
        kDistance,
        kTargetId,
        kSlotCount
    };
    enum StyleKind : int
    {
        kGougeStyle,
        kExcessStyle,
        kSurfacePointStyle,
        kDistanceStyle,
        kUnusedStyle,
        kStyleCount
    };

    qnvDrawLabelsHandler();
    ~qnvDrawLabelsHandler();
    qnvDrawLabelsHandler(const qnvDrawLabelsHandler&) = delete;
    qnvDrawLabelsHandler& operator=(const qnvDrawLabelsHandler&) = delete;

    // All texts checked first; the first that fails throws and nothing changes.
    void SetLabelTexts(qnvLabelTexts texts);
    // True, or throws (counts 0 to 3 only).
    static bool VerifyForBoostFormat(const misc::qnstring& text, std::int32_t arguments);

    const misc::qnstring& GetText(int slot) const { return m_texts[slot]; }
    qnvLabelStyle GetStyle(int kind) const { return m_styles[kind]; }
    void SetStyle(int kind, const qnvLabelStyle& style) { m_styles[kind] = style; }

    // The builders reuse the parsed texts: one thread at a time (the engine
    // calls them under its lock).
    std::wstring BuildGougeLabel(const ArdevalUtil::GougeReport& entry, float deviationOffset) const;
    std::wstring BuildExcessLabel(const ArdevalUtil::GougeReport& entry, float deviationOffset) const;
    std::wstring BuildSurfacePointLabel(const qnvMeasurementPoint& point, qnvSimulationList* list) const;
    std::wstring BuildDistanceLabel(float distance) const;
    // Adds to both counters: the lines ended by ';' and the longest of them.
    static void CountLabelLines(const std::wstring& label, std::int32_t& lines, std::int32_t& longest);

    static std::wstring AppendLineEnd(const std::wstring& text);
    static std::wstring ConcatTexts(const std::wstring& a, const std::wstring& b);

private:
    struct Formats;
    std::wstring BuildComparisonLabel(int title, const ArdevalUtil::GougeReport& entry, float offset) const;

    misc::qnstring m_texts[kSlotCount];
    qnvLabelStyle m_styles[kStyleCount];
    // The parsed form of every text, made once per change.
    std::unique_ptr<Formats> m_formats;
};
} // namespace Ardeval

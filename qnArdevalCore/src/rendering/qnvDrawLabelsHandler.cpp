/*
 * Builds the labels for gouges, excess material, surface points and distances as lines that each
 * end in ';'. A slot holds a text and its ready-parsed format, and the builders bind values to
 * that shared format through AddLine. SetLabelTexts replaces texts once they have passed
 * VerifyForBoostFormat, and CountLabelLines measures a finished label by its ';' marks. The
 * builders are const yet write to the shared formats, so calls on one handler must not overlap.
 */
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>

#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvMeasurementElements.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>

#include <boost/format.hpp>

#include <climits>
#include <vector>

namespace Ardeval
{
namespace
{
using Format = boost::wformat;

// Indexed by handler slot. The %|15t| directive pads to column 15, which lines up the values, and
// the directives of a text must match the values its builder passes.
const wchar_t* const kHandlerDefaults[qnvDrawLabelsHandler::kSlotCount] = {
    L"Gouge in Target",
    L"Excess Material",
    L"Surface point",
    L"Position%|15t|(%0.2f/%0.2f/%0.2f)",
    L"Deviation %|15t|(%0.4f)",
    L"Deviation abs.%|15t|(%0.4f)",
    L"Deviation rel.%|15t|(%0.4f)",
    L"Part number%|15t|(%d)",
    L"Move number%|15t|(%d)",
    L"Tool number%|15t|(%d)",
    L"Operation number%|15t|(%d)",
    L"Tool collision",
    L"Distance  (%0.4f)",
    L"Target ID%|15t|(%d)",
};

// Per record slot: the handler slot it fills (-1: none) and its value count.
const int kRecordSlot[14] = {0, 1, 2, 3, 4, 5, 6, -1, 7, 8, 9, 10, 11, 12};
// Record slot 8, for example, fills handler slot 7 with one value. Handler slot 13 appears in no
// entry, so SetLabelTexts leaves its text alone.
const int kRecordArguments[14] = {0, 0, 0, 3, 1, 1, 1, -1, 1, 1, 1, 1, 0, 1};

std::wstring VerifyMessage(const char* reason, const misc::qnstring& text, std::int32_t arguments)
{
    std::wstring message = L"qnvDrawLabelsHandler::VerifyForBoostFormat failed!\n";
    message += misc::qnstring(reason).ToStdWString();
    message += L"\nText :\"";
    message += text.ToStdWString();
    message += L"\".\nNumber of arguments expected: ";
    message += std::to_wstring(arguments);
    return message;
}

Format MakeLabelFormat(const std::wstring& text)
{
    return Format(text);
}

// A line added to a label: the parsed text with its values, ended by ';'. The
// parsed text is reused, not copied (a copy costs as much as the line);
// cleared first, as a throw may have left values bound.
template <typename... Values> void AddLine(std::wstring& label, Format& parsed, const Values&... values)
{
    // The expansion below is a braced list, which is evaluated left to right, so the values bind
    // in argument order.
    parsed.clear();
    (void)std::initializer_list<int>{((void)(parsed % values), 0)...};
    label += parsed.str();
    label += L';';
}
} // namespace

struct qnvDrawLabelsHandler::Formats
{
    std::vector<Format> parsed;
};

qnvDrawLabelsHandler::qnvDrawLabelsHandler() : m_formats(new Formats())
{
    for (int k = 0; k < kSlotCount; ++k)
    {
        m_texts[k] = kHandlerDefaults[k];
        m_formats->parsed.push_back(MakeLabelFormat(m_texts[k]));
    }
}

qnvDrawLabelsHandler::~qnvDrawLabelsHandler() = default;

// Tries the text out with that many float values. Binding one too many, rendering with one too
// few, or a malformed text throws a format_error, which becomes a qnException: two directives with
// three arguments fail at the third value. The result is never false.
bool qnvDrawLabelsHandler::VerifyForBoostFormat(const misc::qnstring& text, std::int32_t arguments)
{
    if (arguments < 0 || arguments > 3)
        throw misc::qnException(0, misc::qnstring(VerifyMessage("Can't test this number of arguments!", text,
                                                                 arguments)));
    try
    {
        Format f(text);
        for (std::int32_t k = 1; k <= arguments; ++k)
            f % static_cast<float>(k);
        (void)f.str();
    }
    catch (const boost::io::format_error&)
    {
        throw misc::qnException(0, misc::qnstring(VerifyMessage("Number of arguments not suficient!", text,
                                                                 arguments)));
    }
    return true;
}

// Every text is verified and parsed before a member changes, so a rejected text leaves the handler
// as it was.
void qnvDrawLabelsHandler::SetLabelTexts(qnvLabelTexts texts)
{
    for (int r = 0; r < 14; ++r)
        if (kRecordSlot[r] >= 0)
            VerifyForBoostFormat(texts.texts[r], kRecordArguments[r]);
    // Starts from a copy so that slots without a record entry keep their current format.
    std::unique_ptr<Formats> formats(new Formats(*m_formats));
    for (int r = 0; r < 14; ++r)
        if (kRecordSlot[r] >= 0)
            formats->parsed[std::size_t(kRecordSlot[r])] = MakeLabelFormat(texts.texts[r]);
    for (int r = 0; r < 14; ++r)
        if (kRecordSlot[r] >= 0)
            m_texts[kRecordSlot[r]] = texts.texts[r];
    m_formats = std::move(formats);
}

std::wstring qnvDrawLabelsHandler::AppendLineEnd(const std::wstring& text)
{
    return (Format(L"%s;") % text).str();
}

std::wstring qnvDrawLabelsHandler::ConcatTexts(const std::wstring& a, const std::wstring& b)
{
    return (Format(L"%s%s") % a % b).str();
}

// Here entry.deviation is relative, and the offset is added for the absolute line: 0.5 with offset
// 2.0 gives 2.5 absolute and 0.5 relative. With a zero offset both are equal, so one line is
// enough. A negative operationId leaves out the tool and move lines.
std::wstring qnvDrawLabelsHandler::BuildComparisonLabel(int title, const ArdevalUtil::GougeReport& entry,
                                                        float offset) const
{
    std::vector<Format>& f = m_formats->parsed;
    std::wstring label;
    AddLine(label, f[std::size_t(title)]);
    AddLine(label, f[kPosition], entry.position[0], entry.position[1], entry.position[2]);
    if (offset == 0.0f)
        AddLine(label, f[kDeviation], entry.deviation);
    else
    {
        AddLine(label, f[kAbsoluteDeviation], entry.deviation + offset);
        AddLine(label, f[kRelativeDeviation], entry.deviation);
    }
    AddLine(label, f[kTargetId], entry.targetId);
    if (entry.operationId >= 0)
    {
        AddLine(label, f[kToolNumber], entry.operationId);
        AddLine(label, f[kMoveNumber], static_cast<std::uint32_t>(entry.moveIndex));
    }
    return label;
}

std::wstring qnvDrawLabelsHandler::BuildGougeLabel(const ArdevalUtil::GougeReport& entry, float offset) const
{
    return BuildComparisonLabel(kGougeTitle, entry, offset);
}

std::wstring qnvDrawLabelsHandler::BuildExcessLabel(const ArdevalUtil::GougeReport& entry, float offset) const
{
    return BuildComparisonLabel(kExcessTitle, entry, offset);
}

std::wstring qnvDrawLabelsHandler::BuildSurfacePointLabel(const qnvMeasurementPoint& point,
                                                          qnvSimulationList* list) const
{
    std::vector<Format>& f = m_formats->parsed;
    const std::uint32_t stamp = static_cast<std::uint32_t>(point.vertexData.stamp);
    // Each move takes four stamp values, starting at 4: stamps 4 to 7 give move 0, and 13 gives 13
    // / 4 - 1 = 2. Below 4 there is no move.
    const std::int32_t moveIndex = static_cast<std::int32_t>(stamp / 4u) - 1;
    qnvToolMove* move = nullptr;
    // Declared out here so that the page lock outlives the uses of move below.
    MoveCache::Entry lock;
    if (list != nullptr && stamp >= 4u && moveIndex < list->moveList.GetMoveCount())
    {
        lock = list->moveList.LockPagesForMoves(moveIndex, moveIndex + 1);
        move = list->moveList.GetMoveIfAvailable(lock, moveIndex);
    }
    std::wstring label;
    if (move != nullptr && (move->GetFlags() & 0x2u) != 0 && point.vertexData.flag0 != 0)
        AddLine(label, f[kToolCollision]);
    AddLine(label, f[kPosition], point.vertex.x, point.vertex.y, point.vertex.z);
    const std::int32_t packed = point.vertexData.deviation;
    if (point.vertexData.auxId != -1)
        AddLine(label, f[kPartNumber], point.vertexData.auxId);
    else if (packed != -1 && packed != INT_MAX)
    {
        if (point.deviationOffset == 0.0f)
            AddLine(label, f[kDeviation], point.deviation);
        else
        {
            // Unlike in BuildComparisonLabel, point.deviation already includes the offset, so the
            // relative line subtracts it.
            AddLine(label, f[kAbsoluteDeviation], point.deviation);
            AddLine(label, f[kRelativeDeviation], point.deviation - point.deviationOffset);
        }
    }
    // The low seven bits of packed hold the target ID, so 0x183 yields 3. The markers -1 and
    // INT_MAX carry no ID and show 127.
    AddLine(label, f[kTargetId], (packed == -1 || packed == INT_MAX) ? 127 : (packed & 0x7f));
    if (move != nullptr)
    {
        AddLine(label, f[kToolNumber], list->tools.GetToolEntryOfMove(move->GetParameters()).id);
        AddLine(label, f[kMoveNumber], move->GetParameters().moveId);
    }
    if (qnvEngineDebug::GetInstance()->m_SelectInternalMove.value)
        label += AppendLineEnd((Format(L"Internal move: %d") % (move != nullptr ? moveIndex : -1)).str());
    return label;
}

std::wstring qnvDrawLabelsHandler::BuildDistanceLabel(float distance) const
{
    std::wstring label;
    AddLine(label, m_formats->parsed[kDistance], distance);
    return label;
}

// Adds to lines and raises longest without resetting them, so the caller sets the start values.
// For "ab;cdef;" lines grows by 2 and longest becomes at least 4; text after the last ';' is not
// counted.
void qnvDrawLabelsHandler::CountLabelLines(const std::wstring& label, std::int32_t& lines, std::int32_t& longest)
{
    std::size_t start = 0;
    for (std::size_t p = label.find(L';'); p != std::wstring::npos; p = label.find(L';', start))
    {
        ++lines;
        const std::int32_t length = static_cast<std::int32_t>(p - start);
        if (length > longest)
            longest = length;
        start = p + 1;
    }
}
} // namespace Ardeval

namespace Ardeval
{
// One object per thread: a value stored by one thread is not seen by another, and the reference
// must not outlive its thread.
qnvPendingDistance& GetPendingDistance()
{
    thread_local qnvPendingDistance pending;
    return pending;
}
} // namespace Ardeval

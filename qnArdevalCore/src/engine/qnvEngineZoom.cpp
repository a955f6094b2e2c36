// The engine's zoom, measurement elements and label settings. The zoom-ins
// stop a running refinement before they lock, the zoom-out only locks; the
// element and label operations run on the caller's thread without a lock.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvZooming.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Ardeval
{
namespace
{
using Style = qnvLabelStyle;
// The styles that the general label setters change together; the four colour setters further down
// each address one of them.
const int kFourStyles[4] = {qnvDrawLabelsHandler::kGougeStyle, qnvDrawLabelsHandler::kExcessStyle,
                            qnvDrawLabelsHandler::kSurfacePointStyle, qnvDrawLabelsHandler::kDistanceStyle};

// The low byte of 255 x value truncated, the product saturated to the int32
// range first (NaN gives 0) so that no value is undefined to convert.
std::uint8_t TruncatedByte(float value)
{
    // The product is formed in double, so the comparisons with the int32 limits are exact. 1.0
    // gives 255 and 0.5 gives 127, but values outside 0..1 wrap and are not clamped: 2.0 gives
    // 510, whose low byte is 254, and -1.0 gives -255, whose low byte is 1.
    const double product = static_cast<double>(value) * 255.0;
    std::int64_t whole = 0;
    if (product >= 2147483647.0)
        whole = 2147483647;
    else if (product <= -2147483648.0)
        whole = -2147483648LL;
    else if (product == product)
        whole = static_cast<std::int64_t>(product);
    // The step through an unsigned type makes the low byte of a negative number well defined.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(whole) & 0xffu);
}

// 255 x value rounded to nearest even, clamped to 0..255.
std::uint8_t RoundedByte(float value)
{
    // 0.5 gives 127.5 and so 128, one more than TruncatedByte gives for the same input.
    const float product = std::nearbyint(value * 255.0f);
    // Written as a negation so that NaN, for which every ordered comparison fails, also ends as 0
    // and never reaches the cast.
    if (!(product > 0.0f))
        return 0;
    return product >= 255.0f ? std::uint8_t(255) : static_cast<std::uint8_t>(product);
}

// Reads each style, lets the callback alter it and writes it back, so fields the callback leaves
// alone keep their own value per style.
template <typename Change> void ChangeFourStyles(qnvDrawLabelsHandler& labels, const Change& change)
{
    for (int kind : kFourStyles)
    {
        Style style = labels.GetStyle(kind);
        change(style);
        labels.SetStyle(kind, style);
    }
}

// Sets all four channels of both colours, alpha included, and keeps the rest of the style. Both
// arguments are plain pointers despite the [4], so each must point to four readable floats.
void SetStyleColors(qnvDrawLabelsHandler& labels, int kind, const float text[4], const float background[4])
{
    Style style = labels.GetStyle(kind);
    for (int c = 0; c < 4; ++c)
    {
        style.textColor[c] = RoundedByte(text[c]);
        style.backgroundColor[c] = RoundedByte(background[c]);
    }
    labels.SetStyle(kind, style);
}

// An index of -1 empties the list, and any other index outside it is ignored. Removing index 1 of
// three elements moves the last from 2 to 1, so indices a caller has kept may be out of date
// afterwards.
template <typename Element> void RemoveElement(std::vector<Element>& list, std::int32_t index)
{
    if (index == -1)
        list.clear();
    else if (index >= 0 && static_cast<std::size_t>(index) < list.size())
        list.erase(list.begin() + index);
}
} // namespace

// Leaves the measurement points in m_points alone.
void qnvEngine::ClearMarkersAndDistances()
{
    m_markers.clear();
    m_distances.clear();
}

void qnvEngine::IncreaseZoom()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IncreaseZoom);
    QNV_DEBUG_LINE(L"qnvEngine::IncreaseZoom()");
    // The guard lives to the end of the call. Recording only at the outermost level keeps an
    // engine method called from within another from being written as a separate step.
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [](qnvBinRecorder& r) { r.IncreaseZoom(); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    CheckRefinementAllowed("Ardeval::qnvEngine::IncreaseZoom");
    // In selection mode 6 the zoom box is first fitted to the visible stock, and a false result
    // means no zoom. In other modes the short circuit skips the fitting and the box already set is
    // used.
    if (m_selectionMode != 6 || m_zooming->SetZoomBoxToVisibleStock())
        m_zooming->IncreaseZoom();
}

void qnvEngine::DecreaseZoom()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DecreaseZoom);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [](qnvBinRecorder& r) { r.DecreaseZoom(); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    m_zooming->DecreaseZoom();
}

void qnvEngine::IncreaseZoomToBB(const Point3& first, const Point3& second)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IncreaseZoomToBB);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [&](qnvBinRecorder& r) { r.IncreaseZoomToBB(first, second); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    CheckRefinementAllowed("Ardeval::qnvEngine::IncreaseZoomToBB");
    // The box is tested only for this kind of workpiece; a null workpiece pointer also casts to
    // null and skips the test. A rejected box returns without an error, after the call was
    // recorded and the refinement check was made, and leaves the former zoom box in place.
    if (dynamic_cast<qnvExtFieldWorkpiece*>(m_apWorkpiece.Get()) != nullptr && !CheckBoundingBox(first, second))
        return;
    // IncreaseZoom takes no box, so the new one must be set first.
    m_zooming->SetZoomBox(first, second);
    m_zooming->IncreaseZoom();
}

void qnvEngine::AddMeasurementPoint(const Point3& point)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::AddMeasurementPoint);
    // Only the position is filled in. The point is appended, so its index for
    // ClearMeasurementPoint is its place in the list at that time.
    qnvMeasurementPoint element;
    element.vertex = point;
    m_points.push_back(element);
}

void qnvEngine::ClearMeasurementMarker(std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ClearMeasurementMarker);
    RemoveElement(m_markers, index);
}

void qnvEngine::ClearMeasurementPoint(std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ClearMeasurementPoint);
    RemoveElement(m_points, index);
}

void qnvEngine::ClearMeasurementDistance(std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ClearMeasurementDistance);
    RemoveElement(m_distances, index);
}

// Changes three channels and leaves the alpha byte as it was; components outside 0..1 wrap as in
// TruncatedByte.
void qnvEngine::SetLabelBackColor(const Point3& color)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetLabelBackColor);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [&](qnvBinRecorder& r) { r.SetLabelBackColor(color); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    ChangeFourStyles(*m_labels, [&](Style& s)
                     {
                         for (int c = 0; c < 3; ++c)
                             s.backgroundColor[c] = TruncatedByte(color[c]);
                     });
}

void qnvEngine::SetLabelTextColor(const Point3& color)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetLabelTextColor);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [&](qnvBinRecorder& r) { r.SetLabelTextColor(color); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    ChangeFourStyles(*m_labels, [&](Style& s)
                     {
                         for (int c = 0; c < 3; ++c)
                             s.textColor[c] = TruncatedByte(color[c]);
                     });
}

// Gives text and background the same alpha in all four styles. It replaces the alpha set by the
// per-style colour setters, so call those afterwards if a style needs its own.
void qnvEngine::SetLabelTransparency(float alpha)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetLabelTransparency);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [&](qnvBinRecorder& r) { r.SetLabelTransparency(alpha); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    const std::uint8_t byte = TruncatedByte(alpha);
    ChangeFourStyles(*m_labels, [&](Style& s) { s.backgroundColor[3] = s.textColor[3] = byte; });
}

// Clamps and rounds its components, so the same float can give a different byte here than through
// SetLabelTextColor.
void qnvEngine::SetGougeLabelColors(const float text[4], const float background[4])
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetGougeLabelColors);
    SetStyleColors(*m_labels, qnvDrawLabelsHandler::kGougeStyle, text, background);
}

void qnvEngine::SetExcessLabelColors(const float text[4], const float background[4])
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetExcessLabelColors);
    SetStyleColors(*m_labels, qnvDrawLabelsHandler::kExcessStyle, text, background);
}

// Position labels use the surface point style.
void qnvEngine::SetPositionLabelColors(const float text[4], const float background[4])
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetPositionLabelColors);
    SetStyleColors(*m_labels, qnvDrawLabelsHandler::kSurfacePointStyle, text, background);
}

// Deviation labels use the distance style.
void qnvEngine::SetDeviationLabelColors(const float text[4], const float background[4])
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDeviationLabelColors);
    SetStyleColors(*m_labels, qnvDrawLabelsHandler::kDistanceStyle, text, background);
}

void qnvEngine::SetLabelTexts(const qnvLabelTexts& texts)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetLabelTexts);
    m_labels->SetLabelTexts(texts);
}

void qnvEngine::SetLabel(const qnvLabelOptions& options)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetLabel);
    // The layout values are taken by position: leader length, marker size, shadow width, margin.
    // Colours are kept.
    ChangeFourStyles(*m_labels, [&](Style& s)
                     {
                         s.shadow = options.shadow;
                         s.blend = options.blend;
                         s.leaderLength = static_cast<float>(options.layout[0]);
                         s.markerSize = static_cast<float>(options.layout[1]);
                         s.shadowWidth = static_cast<float>(options.layout[2]);
                         s.margin = static_cast<float>(options.layout[3]);
                     });
}

// The result is 0 in every case and carries no information.
std::int32_t qnvEngine::SetShowMeasurements(bool show)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetShowMeasurements);
    m_parameters->showMeasurements = show;
    return 0;
}
} // namespace Ardeval

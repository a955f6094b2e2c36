/*
 * Edits a color scale held as a list of value and color pairs in ascending order of value. The
 * static helpers of qnvColorScheme do the work on a plain entry list, and two fronts use them: the
 * scheme's own methods, which write debug lines, and qnvColorSchemeIface, whose entry edits also
 * take the refinement lock and notify the parameters. Its add, set, remove and clear calls are
 * recorded as well if a recorder is set.
 */
#include <qnArdevalCore/rendering/qnvColorScheme.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace Ardeval
{
namespace
{
[[noreturn]] void ThrowSubscript()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

std::uint8_t TruncatedByte(float component)
{
    // The negated test sends NaN to 0 as well. The conversion below cuts off the fraction: 0.5
    // gives 127.5 and so 127, where ByteFromFloat gives 128.
    if (!(component > 0.0f))
        return 0;
    return static_cast<std::uint8_t>(std::min(component, 1.0f) * 255.0f);
}

// The held lock of a view; none without a refinement object.
StockRefine::ScopedLock LockOf(StockRefine* lock)
{
    // The caller must keep the returned object in a local variable, since the lock lasts only as
    // long as that object.
    return lock != nullptr ? lock->StopAndLock() : StockRefine::ScopedLock();
}
} // namespace

std::uint8_t qnvColorData::ByteFromFloat(float component)
{
    // NaN would pass through the clamping below, and converting it to an integer is undefined.
    if (std::isnan(component))
        return 0;
    const float clamped = std::min(std::max(component, 0.0f), 1.0f);
    // The default rounding mode rounds half to even.
    return static_cast<std::uint8_t>(std::nearbyint(clamped * 255.0f));
}

qnvColorData qnvColorData::FromFloats(float r, float g, float b, float a)
{
    return qnvColorData(ByteFromFloat(r), ByteFromFloat(g), ByteFromFloat(b), ByteFromFloat(a));
}

int qnvColorScheme::AddEntry(qnvColorSchemeEntries& entries, float value, float red, float green, float blue)
{
    const qnvColorData color = qnvColorData::FromFloats(red, green, blue);
    // Finds the first entry not below the value, so a new entry goes in front of existing equal
    // ones: adding 2 to 1, 2, 3 returns index 1.
    const auto at = std::lower_bound(entries.begin(), entries.end(), value,
                                     [](const qnvColorSchemeEntry& e, float v) { return e.first < v; });
    const auto inserted = entries.insert(at, qnvColorSchemeEntry(value, color));
    return static_cast<int>(inserted - entries.begin());
}

void qnvColorScheme::CheckIndex(const qnvColorSchemeEntries& entries, int index)
{
    // As an unsigned number a negative index becomes very large, so one comparison catches both
    // ends.
    if (static_cast<unsigned>(index) >= entries.size())
        ThrowSubscript();
}

void qnvColorScheme::ReadEntry(const qnvColorSchemeEntries& entries, int index, float& value, float& red,
                               float& green, float& blue)
{
    CheckIndex(entries, index);
    const qnvColorSchemeEntry& e = entries[static_cast<std::size_t>(index)];
    value = e.first;
    red = e.second.red / 255.0f;
    green = e.second.green / 255.0f;
    blue = e.second.blue / 255.0f;
}

// The open-end marker must keep its exact value to be recognised again, so it is left out. The
// list is not sorted again: a negative factor would reverse the order that AddEntry's search
// relies on.
void qnvColorScheme::ScaleEntries(qnvColorSchemeEntries& entries, float factor)
{
    for (qnvColorSchemeEntry& e : entries)
        if (e.first != kOpenEnd)
            e.first *= factor;
}

void qnvColorScheme::ShiftEntries(qnvColorSchemeEntries& entries, float offset)
{
    // One offset for all values keeps their order; the open-end marker stays put here too.
    for (qnvColorSchemeEntry& e : entries)
        if (e.first != kOpenEnd)
            e.first += offset;
}

void qnvColorScheme::SetEntryColor(qnvColorData& color, float red, float green, float blue)
{
    color.red = TruncatedByte(red);
    color.green = TruncatedByte(green);
    color.blue = TruncatedByte(blue);
}

int qnvColorScheme::GetItemData(int index, float& value, float& red, float& green, float& blue)
{
    QNV_DEBUG_LINE(std::setprecision(8) << L"virtual int QNDV_API GetItemData(" << index << L"," << value << L","
                                        << red << L"," << green << L"," << blue << L")");
    ReadEntry(*this, index, value, red, green, blue);
    return 0;
}

int qnvColorScheme::SetItemData(int index, float value, float red, float green, float blue)
{
    QNV_DEBUG_LINE(std::setprecision(8) << L"virtual int QNDV_API SetItemData(" << index << L"," << value << L","
                                        << red << L"," << green << L"," << blue << L")");
    CheckIndex(*this, index);
    qnvColorSchemeEntry& e = (*this)[static_cast<std::size_t>(index)];
    // A changed value may belong elsewhere in the order, so the entry is taken out and added
    // again, and the returned index can differ from the one given. With values 1, 2, 3, setting
    // index 0 to 2.5 leaves 2, 3 and inserts at 1.
    if (!(e.first == value))
    {
        Remove(index);
        return Add(value, red, green, blue);
    }
    SetEntryColor(e.second, red, green, blue);
    return index;
}

void qnvColorScheme::ScaleValues(float factor)
{
    ScaleEntries(*this, factor);
}

void qnvColorScheme::ShiftValues(float offset)
{
    ShiftEntries(*this, offset);
}

int qnvColorScheme::Add(float value, float red, float green, float blue)
{
    QNV_DEBUG_LINE(std::setprecision(8) << L"virtual int QNDV_API Add(" << value << L"," << red << L"," << green
                                        << L"," << blue << L")");
    return AddEntry(*this, value, red, green, blue);
}

void qnvColorScheme::Remove(int index)
{
    CheckIndex(*this, index);
    erase(begin() + index);
}

qnvColorSchemeIface::qnvColorSchemeIface(qnvParameters* parameters, qnvColorScheme* scheme, int drawMode)
    : m_drawMode(drawMode), m_scheme(scheme), m_parameters(parameters)
{
}

void qnvColorSchemeIface::Notify()
{
    // An interface made without parameters edits its scheme without notifying anyone.
    if (m_parameters != nullptr)
        m_parameters->GetDrawModeState(2);
}

int qnvColorSchemeIface::GetItemData(int index, float& value, float& red, float& green, float& blue)
{
    qnvColorScheme::ReadEntry(m_scheme->GetEntries(), index, value, red, green, blue);
    return 0;
}

int qnvColorSchemeIface::SetItemData(int index, float value, float red, float green, float blue)
{
    // Held to the end of the method, through the notification and also when the index check
    // throws.
    StockRefine::ScopedLock held = LockOf(m_lock);
    // Recorded as given, before the clamping and the index check.
    if (m_recorder != nullptr)
        m_recorder->ColorSchemeSetItemData(m_drawMode, index, value, red, green, blue);
    qnvColorSchemeEntries& entries = m_scheme->GetEntries();
    qnvColorScheme::CheckIndex(entries, index);
    qnvColorSchemeEntry& e = entries[static_cast<std::size_t>(index)];
    // The reference e is not used past this branch's erase, which invalidates it.
    if (!(e.first == value))
    {
        // Moved in place: the public Remove and Add would record themselves.
        entries.erase(entries.begin() + index);
        const int at = qnvColorScheme::AddEntry(entries, value, red, green, blue);
        Notify();
        return at;
    }
    qnvColorScheme::SetEntryColor(e.second, red, green, blue);
    Notify();
    return index;
}

void qnvColorSchemeIface::ScaleValues(float factor)
{
    {
        // Drawing and the refinement's copy read these values on other threads.
        StockRefine::ScopedLock held = LockOf(m_lock);
        // The inner block ends the lock before Notify is called, unlike in the edits of single
        // entries.
        qnvColorScheme::ScaleEntries(m_scheme->GetEntries(), factor);
    }
    Notify();
}

void qnvColorSchemeIface::ShiftValues(float offset)
{
    {
        StockRefine::ScopedLock held = LockOf(m_lock);
        qnvColorScheme::ShiftEntries(m_scheme->GetEntries(), offset);
    }
    Notify();
}

int qnvColorSchemeIface::Add(float value, float red, float green, float blue)
{
    StockRefine::ScopedLock held = LockOf(m_lock);
    // Recorded under the lock, so the record has the edits in the order in which they took effect.
    if (m_recorder != nullptr)
        m_recorder->ColorSchemeAdd(m_drawMode, value, red, green, blue);
    const int at = qnvColorScheme::AddEntry(m_scheme->GetEntries(), value, red, green, blue);
    Notify();
    return at;
}

void qnvColorSchemeIface::Remove(int index)
{
    StockRefine::ScopedLock held = LockOf(m_lock);
    // Recorded before the index check, so a call that then throws is in the record too.
    if (m_recorder != nullptr)
        m_recorder->ColorSchemeRemove(m_drawMode, index);
    qnvColorSchemeEntries& entries = m_scheme->GetEntries();
    qnvColorScheme::CheckIndex(entries, index);
    entries.erase(entries.begin() + index);
    Notify();
}

int qnvColorSchemeIface::GetItemCount()
{
    return static_cast<int>(m_scheme->GetEntries().size());
}

void qnvColorSchemeIface::Clear()
{
    StockRefine::ScopedLock held = LockOf(m_lock);
    if (m_recorder != nullptr)
        m_recorder->ColorSchemeClear(m_drawMode);
    // Only the entries go; the low, high and offset values stay as they are.
    m_scheme->GetEntries().clear();
    Notify();
}

void qnvColorSchemeIface::SetLowValue(float value)
{
    // Passed straight to the scheme, as are the high and offset values below: no lock, record or
    // notification goes with them.
    m_scheme->SetLowValue(value);
}

float qnvColorSchemeIface::GetLowValue()
{
    return m_scheme->GetLowValueRef();
}

void qnvColorSchemeIface::SetHighValue(float value)
{
    m_scheme->SetHighValue(value);
}

float qnvColorSchemeIface::GetHighValue()
{
    return m_scheme->GetHighValueRef();
}

void qnvColorSchemeIface::SetOffsetValue(float value)
{
    m_scheme->SetOffsetValue(value);
}

float qnvColorSchemeIface::GetOffsetValue()
{
    return m_scheme->GetOffsetValueRef();
}
} // namespace Ardeval

#pragma once
// Colour schemes: ordered (value, colour) entries that map a per-vertex
// scalar to a colour, the public interface that hands them out, and the view
// through which public callers change them under the engine lock, recorded
// and with a redraw notice.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The public colour-scheme interface; its slot order is fixed.
class qnDravikArdevalColorScheme
{
public:
    virtual ~qnDravikArdevalColorScheme() = default;
    virtual int GetItemData(int index, float& value, float& red, float& green, float& blue) = 0;
    virtual int SetItemData(int index, float value, float red, float green, float blue) = 0;
    virtual void ScaleValues(float factor) = 0;
    virtual void ShiftValues(float offset) = 0;
    virtual int Add(float value, float red, float green, float blue) = 0;
    virtual void Remove(int index) = 0;
    virtual int GetItemCount() = 0;
    virtual void Clear() = 0;
    virtual void SetLowValue(float value) = 0;
    virtual float GetLowValue() = 0;
    virtual void SetHighValue(float value) = 0;
    virtual float GetHighValue() = 0;
    virtual void SetOffsetValue(float value) = 0;
    virtual float GetOffsetValue() = 0;
};

namespace Ardeval
{
class StockRefine;
class qnvBinRecorder;
class qnvParameters;

// One colour: red, green, blue, alpha bytes in this order (persisted so).
struct qnvColorData
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    constexpr qnvColorData() = default;
    constexpr qnvColorData(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a)
    {
    }

    // The library's one float-to-byte conversion: clamp to [0, 1], 255 times
    // it rounded half to even; NaN gives 0.
    static std::uint8_t ByteFromFloat(float component);
    static qnvColorData FromFloats(float r, float g, float b, float a = 1.0f);
    // Red in the lowest byte, alpha in the highest.
    constexpr std::uint32_t ToWord() const
    {
        return std::uint32_t(red) | std::uint32_t(green) << 8 | std::uint32_t(blue) << 16 | std::uint32_t(alpha) << 24;
    }
    static constexpr qnvColorData FromWord(std::uint32_t word)
    {
        return qnvColorData(std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                            std::uint8_t(word >> 24));
    }
    constexpr bool SameRgb(const qnvColorData& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
    constexpr bool operator==(const qnvColorData& other) const { return SameRgb(other) && alpha == other.alpha; }
    constexpr bool operator!=(const qnvColorData& other) const { return !(*this == other); }
};

using qnvColorSchemeEntry = std::pair<float, qnvColorData>;
using qnvColorSchemeEntries = std::vector<qnvColorSchemeEntry>;

// What the archive reads and writes of a scheme; slot order is fixed.
class qnvColorSchemeSerializationInterface
{
public:
    virtual qnvColorSchemeEntries& GetEntries() = 0;
    virtual const qnvColorSchemeEntries& GetEntries() const = 0;
    virtual bool& GetPersistentFlagRef() = 0;
    virtual bool GetPersistentFlag() const = 0;
    virtual float GetLowValue() const = 0;
    virtual float GetHighValue() const = 0;
    virtual float GetOffsetValue() const = 0;
    virtual float& GetLowValueRef() = 0;
    virtual float& GetHighValueRef() = 0;
    virtual float& GetOffsetValueRef() = 0;

protected:
    ~qnvColorSchemeSerializationInterface() = default;
};

// Final, so that the colouring's reads through the class are direct calls.
class qnvColorScheme final : public qnDravikArdevalColorScheme,
                       public qnvColorSchemeSerializationInterface,
                       public qnvColorSchemeEntries
{
public:
    // The open-ended last entry's value, left alone by scaling and shifting.
    static constexpr float kOpenEnd = 3e38f;

    qnvColorScheme() = default;
    qnvColorScheme(const qnvColorScheme&) = default;
    qnvColorScheme& operator=(const qnvColorScheme&) = default;
    ~qnvColorScheme() override = default;

    int GetItemData(int index, float& value, float& red, float& green, float& blue) override;
    int SetItemData(int index, float value, float red, float green, float blue) override;
    void ScaleValues(float factor) override;
    void ShiftValues(float offset) override;
    int Add(float value, float red, float green, float blue) override;
    void Remove(int index) override;
    int GetItemCount() override { return static_cast<int>(size()); }
    void Clear() override { clear(); }
    void SetLowValue(float value) override { m_lowValue = value; }
    float GetLowValue() override { return m_lowValue; }
    void SetHighValue(float value) override { m_highValue = value; }
    float GetHighValue() override { return m_highValue; }
    void SetOffsetValue(float value) override { m_offsetValue = value; }
    float GetOffsetValue() override { return m_offsetValue; }

    qnvColorSchemeEntries& GetEntries() override { return *this; }
    const qnvColorSchemeEntries& GetEntries() const override { return *this; }
    bool& GetPersistentFlagRef() override { return m_persistentFlag; }
    bool GetPersistentFlag() const override { return m_persistentFlag; }
    float GetLowValue() const override { return m_lowValue; }
    float GetHighValue() const override { return m_highValue; }
    float GetOffsetValue() const override { return m_offsetValue; }
    float& GetLowValueRef() override { return m_lowValue; }
    float& GetHighValueRef() override { return m_highValue; }
    float& GetOffsetValueRef() override { return m_offsetValue; }

    bool GetTransientFlag() const { return m_transientFlag; }
    void SetTransientFlag(bool on) { m_transientFlag = on; }

    // Lock-free forms shared with the view (no trace line).
    static int AddEntry(qnvColorSchemeEntries& entries, float value, float red, float green, float blue);
    static void CheckIndex(const qnvColorSchemeEntries& entries, int index);
    // Range-checked: the value and the colour as byte / 255.
    static void ReadEntry(const qnvColorSchemeEntries& entries, int index, float& value, float& red, float& green,
                          float& blue);
    static void ScaleEntries(qnvColorSchemeEntries& entries, float factor);
    static void ShiftEntries(qnvColorSchemeEntries& entries, float offset);
    // Components clamped to [0, 1], then 255 times each truncated.
    static void SetEntryColor(qnvColorData& color, float red, float green, float blue);

private:
    float m_lowValue = -0.1f;
    float m_highValue = 0.1f;
    float m_offsetValue = 0.0f;
    bool m_persistentFlag = true;
    bool m_transientFlag = false;
};

// The public face of one scheme of the parameters: changes take the engine
// lock, are recorded and make the next drawing recolour the stock.
class qnvColorSchemeIface : public qnDravikArdevalColorScheme
{
public:
    qnvColorSchemeIface(qnvParameters* parameters, qnvColorScheme* scheme, int drawMode);
    ~qnvColorSchemeIface() override = default;
    qnvColorSchemeIface(const qnvColorSchemeIface&) = delete;
    qnvColorSchemeIface& operator=(const qnvColorSchemeIface&) = delete;

    int GetItemData(int index, float& value, float& red, float& green, float& blue) override;
    int SetItemData(int index, float value, float red, float green, float blue) override;
    void ScaleValues(float factor) override;
    void ShiftValues(float offset) override;
    int Add(float value, float red, float green, float blue) override;
    void Remove(int index) override;
    int GetItemCount() override;
    void Clear() override;
    void SetLowValue(float value) override;
    float GetLowValue() override;
    void SetHighValue(float value) override;
    float GetHighValue() override;
    void SetOffsetValue(float value) override;
    float GetOffsetValue() override;

    void SetRecorder(const std::shared_ptr<qnvBinRecorder>& recorder) { m_recorder = recorder; }
    const std::shared_ptr<qnvBinRecorder>& GetRecorder() const { return m_recorder; }
    void SetLock(StockRefine* lock) { m_lock = lock; }
    StockRefine* GetLock() const { return m_lock; }
    int GetDrawMode() const { return m_drawMode; }
    qnvColorScheme* GetScheme() const { return m_scheme; }

private:
    void Notify();

    std::shared_ptr<qnvBinRecorder> m_recorder;
    StockRefine* m_lock = nullptr;
    int m_drawMode;
    qnvColorScheme* m_scheme;
    qnvParameters* m_parameters;
};
} // namespace Ardeval

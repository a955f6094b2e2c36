#pragma once
// The nail array of the 3-axis stock: one surface element per vertical nail,
// nail (i, j) at element i + j x countX, at world (originX + i spacingX,
// originY + j spacingY); its top lies at world z = base + height and a height
// at most kBottom (0, the stock's bottom) means an empty nail. Cuts lower a
// nail no further than kBottom. One contiguous array, no sentinels.
//
// Init checks the element count in 64 bits before it allocates: a negative
// count throws misc::qnException "Cannot initialize height-field with
// negative element-number!", more than 2147483647 elements "2D height-field
// is too big. Please try again with a lower precision.", a failed allocation
// "Not enough memory for the 2d height-field."; the field is then empty.
//
// Bounds of the heights kept elsewhere (the cut's block maxima) hold while
// the field's height serial stays: a serial is handed out with the bounds
// (TakeHeightBounds), and any access that may raise a height (the mutable
// element accessors, Init, assignment) takes a new one once bounds were
// handed out. A cut lowers through its own pointer and keeps them. Serials
// are unique across fields, so a copied or restored field never matches
// bounds of another state.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvHeightField2d
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    // The height of the stock's bottom, where a cut leaves an emptied nail.
    static constexpr float kBottom = 0.0f;

    // An empty field: both scalings {0, 1, 0, 0}, no element.
    qnvHeightField2d();
    qnvHeightField2d(const qnvHeightField2d& other);
    qnvHeightField2d(qnvHeightField2d&& other) noexcept;
    qnvHeightField2d& operator=(const qnvHeightField2d& other);
    qnvHeightField2d& operator=(qnvHeightField2d&& other) noexcept;

    // Lays the grid out; every element is a default surface element.
    void Init(const Scaling& x, const Scaling& y, float baseHeight);

    const Scaling& GetScalingX() const { return m_x; }
    const Scaling& GetScalingY() const { return m_y; }
    int GetCountX() const { return m_x.count; }
    int GetCountY() const { return m_y.count; }
    float GetBaseHeight() const { return m_base; }

    // No range check.
    std::size_t GetLinearIndex2d(int i, int j) const
    {
        return static_cast<std::size_t>(i) +
               static_cast<std::size_t>(j) * static_cast<std::size_t>(m_x.count);
    }
    qnvSurfaceElement& At(int i, int j)
    {
        MayRaise();
        return m_elements[GetLinearIndex2d(i, j)];
    }
    const qnvSurfaceElement& At(int i, int j) const { return m_elements[GetLinearIndex2d(i, j)]; }
    float GetHeight(int i, int j) const { return m_elements[GetLinearIndex2d(i, j)].height; }

    std::vector<qnvSurfaceElement>& GetElements()
    {
        MayRaise();
        return m_elements;
    }
    const std::vector<qnvSurfaceElement>& GetElements() const { return m_elements; }

    // The serial under which bounds of the heights hold now.
    std::uint64_t GetHeightSerial() const { return m_heightState.load(std::memory_order_acquire) >> 1; }
    // The serial the caller's bounds hold under, until an access that may
    // raise a height; safe from the threads of a parallel cut.
    std::uint64_t TakeHeightBounds() const;

private:
    // Serial << 1 | whether bounds were handed out under it.
    void MayRaise()
    {
        if ((m_heightState.load(std::memory_order_relaxed) & 1u) != 0)
            RenewHeightSerial();
    }
    void RenewHeightSerial();
    static std::uint64_t FreshHeightState();

    Scaling m_x;
    Scaling m_y;
    float m_base = 0.0f;
    std::vector<qnvSurfaceElement> m_elements;
    mutable std::atomic<std::uint64_t> m_heightState;
};
} // namespace Ardeval

#pragma once
// The two rasterisers of the 3-axis stock's nail field: grid = the stock's X
// and Y scalings, no origin subtraction (callers pass coordinates relative to
// the field origin), height origin 0, heights limited to the field box's
// height. Rasterizer<1> lowers a nail to the lowest crossing and takes the
// triangle normal, Rasterizer<2> raises it to the highest and takes the
// negated normal; either resets the nail's vertex data (trailing user value
// kept) and marks the stock changed. The cap slots do nothing.
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

namespace Ardeval
{
namespace detail
{
// What the two field rasterisers share: the stock, the height limit and the
// write of a nail that a crossing lowers (sign 1) or raises (sign -1).
class FieldRasterizerTarget
{
public:
    explicit FieldRasterizerTarget(qnvFieldWorkpiece& stock);

    qnvFieldWorkpiece& GetStock() const { return *m_stock; }
    float GetHeightLimit() const { return m_heightLimit; }
    void SetHeightLimit(float limit) { m_heightLimit = limit; }

protected:
    template <int Sign> void Write(std::int32_t i, std::int32_t j, float height, const float (&normal)[3])
    {
        qnvSurfaceElement& nail = m_stock->GetNail(i, j);
        if (Sign > 0 ? nail.height > height : height > nail.height)
            WriteNail(nail, height, normal, float(Sign));
    }

private:
    void WriteNail(qnvSurfaceElement& nail, float height, const float (&normal)[3], float sign);

    qnvFieldWorkpiece* m_stock;
    float m_heightLimit;
};
} // namespace detail

template <>
class qnvFieldWorkpiece::Rasterizer<1> final : public qnTriangleToHeightFieldRasterizer<Rasterizer<1>>,
                                               public detail::FieldRasterizerTarget
{
public:
    explicit Rasterizer(qnvFieldWorkpiece& stock);

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override
    {
        Write<1>(i, j, height, normal);
    }
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}
};

template <>
class qnvFieldWorkpiece::Rasterizer<2> final : public qnTriangleToHeightFieldRasterizer<Rasterizer<2>>,
                                               public detail::FieldRasterizerTarget
{
public:
    explicit Rasterizer(qnvFieldWorkpiece& stock);

    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override
    {
        Write<-1>(i, j, height, normal);
    }
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}
};

} // namespace Ardeval

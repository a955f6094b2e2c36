#include <qnArdevalCore/rendering/qnTriangulationFilter.h>

#include <Brenvik/CubeTrianglesBuilder.h>

namespace Ardeval
{
namespace
{
bool InRange(const RangeI& range, std::uint64_t value)
{
    return value <= static_cast<std::uint64_t>(INT32_MAX) && range.Contains(static_cast<std::int32_t>(value));
}

// Both ends of [first, first + length] in the range; a far end beyond 64 bits is out.
bool SpanInRange(const RangeI& range, std::uint64_t first, std::uint64_t length)
{
    const std::uint64_t last = first + length;
    return last >= first && InRange(range, first) && InRange(range, last);
}
} // namespace

bool qnCubeFilterNailBox::Test(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                               std::uint64_t nj, std::uint64_t nk) const
{
    return SpanInRange(m_box[0], i, ni) && SpanInRange(m_box[1], j, nj) && SpanInRange(m_box[2], k, nk);
}

CubeFilterScope::CubeFilterScope(Brenvik::CubeTrianglesBuilder& builder, const qnTriangulationFilter& filter)
    : m_builder(builder)
{
    m_builder.SetFilterSet(&filter);
}

CubeFilterScope::~CubeFilterScope()
{
    m_builder.SetFilterSet(nullptr);
}
} // namespace Ardeval

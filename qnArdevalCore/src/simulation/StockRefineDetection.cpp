/*
 * Works out how much finer parts of the stock must be sampled and what that costs in memory.
 * Helpers turn thread pitch, diameters, wires and listed moves or tools into a required spacing,
 * with kNoRequirement where nothing applies. ApplyRequiredSpacing and ApplyTipFactor turn a demand
 * into a power-of-two factor that they only ever raise, so demands can be applied in any order.
 * The memory estimates grow with the square of that factor. The remaining functions parse the
 * lists from text and filter, print or copy the grid of values.
 */
#include <qnArdevalCore/simulation/StockRefineDetection.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>
#include <misc/qnStringTokenizer.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Ardeval
{
namespace
{
constexpr float kBytesPerTriangle = 312.0f;
constexpr float kBytesPerElement = 76.0f;

misc::qnstring Trimmed(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return misc::qnstring();
    const auto last = text.find_last_not_of(L' ');
    return misc::qnstring(text.substr(first, last - first + 1).c_str());
}

// Unreadable numbers are ignored item by item.
bool ReadInt(const std::wstring& text, std::int32_t& value)
{
    try
    {
        // Read into a local first, so a failure leaves value as it was; SplitFactor relies on this
        // for its default.
        std::int32_t read = 0;
        misc::StringToInt(Trimmed(text), read);
        value = read;
        return true;
    }
    catch (const misc::qnException&)
    {
        return false;
    }
}

std::vector<misc::qnstring> SplitItems(const misc::qnstring& text)
{
    misc::qnstring separators(L",;");
    misc::qnstring quotes(L"\"");
    misc::qnStringTokenizer tokenizer(separators, quotes, 1);
    tokenizer.Tokenize(text);
    std::vector<misc::qnstring> items;
    for (std::uint64_t k = 0; k < tokenizer.GetTokenCount(); ++k)
    {
        misc::qnstring item = tokenizer.GetToken(k);
        item.erase(std::remove(item.begin(), item.end(), L'"'), item.end());
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

// Cuts an optional ":factor" off the item; factor 2 when absent or unreadable.
std::int32_t SplitFactor(misc::qnstring& item)
{
    // 12:4 becomes item 12 with factor 4, and 12:x becomes item 12 with factor 2.
    std::int32_t factor = 2;
    const auto colon = item.find(L':');
    if (colon != std::wstring::npos)
    {
        ReadInt(item.substr(colon + 1), factor);
        item.erase(colon);
    }
    return factor;
}
} // namespace

float BytesPerTriangle()
{
    return kBytesPerTriangle;
}

// Takes the larger of two needs: elements with growth, or triangles plus elements without growth,
// the latter left out under m_UseQualityDrawForSTL. With 1000 elements, growth 0.5, density 100
// and factor 2, 114000 beats 107200 and the result is 456000 bytes.
float StockRefineFeatureDetection::RefineValues::EstimateMemory() const
{
    const float f2 = float(factor) * float(factor);
    float bytes = (1.0f + surfaceElementGrowth) * kBytesPerElement * surfaceElementCount;
    if (!qnvEngineDebug::GetInstance()->m_UseQualityDrawForSTL.value)
        bytes = std::max(bytes, kBytesPerTriangle * triangleDensity + kBytesPerElement * surfaceElementCount);
    return f2 * bytes;
}

float StockRefineFeatureDetection::RefineValues::EstimateTriangleMemory() const
{
    return kBytesPerTriangle * triangleDensity * float(factor) * float(factor);
}

// Halves the precision until it reaches the required spacing: from 0.1 with 0.03 required, 0.05 is
// too coarse and 0.025 suffices, so the factor is 4. A maxFactor of 2 would stop at 2. If doubling
// jumps past a maxFactor that is no power of two, the factor stays as it was.
void StockRefineFeatureDetection::ApplyRequiredSpacing(RefineValues& values, float required, float precision)
{
    if (!(required < precision))
        return;
    std::int32_t f = 1;
    float u = precision;
    while (f < values.maxFactor)
    {
        u /= 2.0f;
        f *= 2;
        if (required >= u)
            break;
    }
    if (f <= values.maxFactor)
        values.factor = std::max(values.factor, f);
}

// Rounds t up to a power of two within maxFactor, so t = 3 asks for factor 4.
void StockRefineFeatureDetection::ApplyTipFactor(RefineValues& values, float precision, std::int32_t t)
{
    if (t < 2)
        return;
    const float target = precision / float(t);
    if (!(precision > target))
        return;
    std::int32_t f = 1;
    float u = precision;
    while (target < u && f < values.maxFactor)
    {
        u /= 2.0f;
        f *= 2;
    }
    if (f <= values.maxFactor)
        values.factor = std::max(values.factor, f);
}

// The two low bits of a stamp are ignored and the rest is the move number plus one: 4 to 7 mean
// move 0, 8 to 11 move 1. The early return for smaller stamps keeps the subtraction from wrapping.
std::int64_t StockRefineFeatureDetection::GetStampedMove(std::uint32_t stamp, std::uint64_t moveCount)
{
    if (stamp < 4u)
        return -1;
    const std::uint64_t move = std::uint64_t(stamp / 4u) - 1u;
    return move < moveCount ? std::int64_t(move) : -1;
}

// Gives the half-open range [first, end) clipped to the axis. For edge 32, s = 1, margin 2,
// reachNext set and 60 nails, 30..67 becomes 30..60. The 64-bit arithmetic avoids overflow before
// the clipping.
void StockRefineFeatureDetection::GetScanNailRange(const SubVolumeAxis& axis, std::int32_t s,
                                                   std::int32_t margin, bool reachNext, std::int32_t& first,
                                                   std::int32_t& end)
{
    const std::int64_t lo = std::int64_t(s) * axis.edge - margin;
    const std::int64_t hi = (std::int64_t(s) + 1) * axis.edge + margin + (reachNext ? 1 : 0);
    first = std::int32_t(std::max<std::int64_t>(0, lo));
    end = std::int32_t(std::min<std::int64_t>(axis.scaling.count, hi));
}

// The sign of the pitch is ignored: 1.5 at 10 nails per pitch gives 0.15.
void ThreadingTraceChecker::Visit(const qnvThreadToolTrace& trace)
{
    if (nailsPerPitch > 0.0f)
        minSpacing = std::min(minSpacing, std::fabs(trace.GetPitch()) / nailsPerPitch);
}

float StockRefineFeatureDetection::ThreadSpacing(const qnvToolTrace& trace, float nailsPerPitch)
{
    ThreadingTraceChecker checker(nailsPerPitch);
    trace.Accept(checker);
    return checker.minSpacing;
}

float StockRefineFeatureDetection::DiameterSpacing(float diameter, std::int32_t nailsPerDiameter)
{
    if (diameter > 0.0f && nailsPerDiameter > 0)
        return diameter / float(nailsPerDiameter);
    return kNoRequirement;
}

float StockRefineFeatureDetection::WireSpacing(bool infiniteWireSeen, float wireDiameter)
{
    if (infiniteWireSeen && wireDiameter > 0.0f)
        return wireDiameter / 3.0f;
    return kNoRequirement;
}

// The finer of the move's and the tool's listed spacing wins. INT_MAX is excluded because move + 1
// would overflow.
float StockRefineFeatureDetection::ListedSpacing(const RefinedMoves& moves, const RefinedTools& tools,
                                                 std::int32_t move, std::int32_t toolId)
{
    float spacing = kNoRequirement;
    // The first range that ends after the move, when it begins at or before it.
    const auto range = move == INT_MAX ? moves.end() : moves.lower_bound(RangeI(move, move + 1));
    if (range != moves.end() && range->first.begin <= move && move < range->first.end)
        spacing = std::min(spacing, range->second);
    const auto tool = tools.find(toolId);
    if (tool != tools.end())
        spacing = std::min(spacing, tool->second);
    return spacing;
}

// The 0.99 leaves room for rounding: precision 0.1 and k = 2 give about 0.0505, for which
// ApplyRequiredSpacing stops at 0.05 with factor 2 instead of halving again.
float StockRefineFeatureDetection::EdgeSpacing(float precision, float k)
{
    return precision / (k * 0.99f);
}

// At precision 0.1, 5-9:4,12 gives moves 5 to 9 a spacing of 0.025 and move 12 the default 0.05.
// Ranges end one past the last move, hence the refusal of INT_MAX. Factors of 1 or less refine
// nothing and are skipped.
StockRefineFeatureDetection::RefinedMoves
StockRefineFeatureDetection::ParseRefinedMoves(const misc::qnstring& text, float precision)
{
    RefinedMoves moves;
    for (misc::qnstring item : SplitItems(text))
    {
        const std::int32_t factor = SplitFactor(item);
        RangeI range;
        const auto dash = item.find(L'-');
        std::int32_t a = 0, b = 0;
        if (dash == std::wstring::npos)
        {
            if (ReadInt(item, a) && a < INT_MAX)
                range = RangeI(a, a + 1);
        }
        else if (ReadInt(item.substr(0, dash), a) && ReadInt(item.substr(dash + 1), b) && b < INT_MAX)
            range = RangeI(a, b + 1);
        if (range.IsEmpty() || factor <= 1)
            continue;
        // An overlapping entry keeps its range and takes the new spacing.
        moves[range] = precision / float(factor);
    }
    return moves;
}

StockRefineFeatureDetection::RefinedTools
StockRefineFeatureDetection::ParseRefinedTools(const misc::qnstring& text, float precision)
{
    RefinedTools tools;
    for (misc::qnstring item : SplitItems(text))
    {
        const std::int32_t factor = SplitFactor(item);
        std::int32_t id = -1;
        if (!ReadInt(item, id))
            id = -1;
        if (id >= 0 && factor > 1)
            tools[id] = precision / float(factor);
    }
    return tools;
}

// A negative index matches every position on its axis, so (2,-1,-1) keeps the slab x = 2. The
// other cells are overwritten whole, including their estimate inputs.
void StockRefineFeatureDetection::ApplySelectRefined(RefineValuesGrid& grid, std::int32_t sx, std::int32_t sy,
                                                     std::int32_t sz)
{
    for (std::int32_t z = 0; z < grid.GetCountZ(); ++z)
        for (std::int32_t y = 0; y < grid.GetCountY(); ++y)
            for (std::int32_t x = 0; x < grid.GetCountX(); ++x)
            {
                const bool off = (sx >= 0 && sx != x) || (sy >= 0 && sy != y) || (sz >= 0 && sz != z);
                if (off)
                    grid(x, y, z) = RefineValues{0, 1, 0.0f, 0.0f, 0.0f};
            }
}

void StockRefineFeatureDetection::ApplySelectRefined(RefineValuesGrid& grid)
{
    const auto& select = qnvEngineDebug::GetInstance()->m_SelectRefined.value;
    if (select[0] != -1 || select[1] != -1 || select[2] != -1)
        ApplySelectRefined(grid, select[0], select[1], select[2]);
}

// Only refined cells appear, as in (1,0,2)=4, so an unrefined grid gives an empty text.
misc::qnstring StockRefineFeatureDetection::GetRefineMapText(const RefineValuesGrid& grid)
{
    std::wostringstream text;
    for (std::int32_t x = 0; x < grid.GetCountX(); ++x)
        for (std::int32_t y = 0; y < grid.GetCountY(); ++y)
            for (std::int32_t z = 0; z < grid.GetCountZ(); ++z)
            {
                const std::int32_t factor = grid(x, y, z).factor;
                if (factor > 1)
                    text << L"(" << x << L"," << y << L"," << z << L")=" << factor << L" ";
            }
    return misc::qnstring(text.str().c_str());
}

void StockRefineFeatureDetection::LogRefineMap(const RefineValuesGrid& grid)
{
    if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"Refine-map: " << GetRefineMapText(grid));
}

// factor and maxFactor of the target are kept. Cells are paired by their index in elements, so
// both grids need the same layout; with different sizes just the common length is copied.
void StockRefineFeatureDetection::CopyEstimateInputs(const RefineValuesGrid& from, RefineValuesGrid& to)
{
    const std::size_t n = std::min(from.elements.size(), to.elements.size());
    for (std::size_t k = 0; k < n; ++k)
    {
        to.elements[k].triangleDensity = from.elements[k].triangleDensity;
        to.elements[k].surfaceElementCount = from.elements[k].surfaceElementCount;
        to.elements[k].surfaceElementGrowth = from.elements[k].surfaceElementGrowth;
    }
}
} // namespace Ardeval

#pragma once
// Which sub-volumes of the stock need a finer nail density, and by which
// power-of-two factor. The pieces here are the ones that work on the
// refine-value grid alone: the factor rule every detector ends in, the
// per-element rules, the listed moves and tools read from the settings, the
// SelectRefined filter and the refine-map log.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalGeom/RangeI.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <map>

namespace Ardeval
{
// Bytes a drawn triangle costs while it waits in memory.
float BytesPerTriangle();

class StockRefineFeatureDetection
{
public:
    struct RefineValues
    {
        // 0: never refine; 1: not refined; 2, 4, 8 ...: refine by that factor.
        std::int32_t factor = 1;
        std::int32_t maxFactor = 1;
        float triangleDensity = 0.0f;
        float surfaceElementCount = 0.0f;
        float surfaceElementGrowth = 0.0f;

        float EstimateMemory() const;
        float EstimateTriangleMemory() const;
    };
    using RefineValuesGrid = qnvFieldSubVolumes<RefineValues>;

    // Overlapping ranges compare equal, so a lookup by [m, m + 1) finds the
    // range holding m.
    struct RangeBefore
    {
        bool operator()(const RangeI& a, const RangeI& b) const { return a.end <= b.begin; }
    };
    using RefinedMoves = std::map<RangeI, float, RangeBefore>;
    using RefinedTools = std::map<std::int32_t, float>;

    // A spacing that asks for nothing.
    static constexpr float kNoRequirement = 3e38f;

    // Raises the factor to the smallest power of two f with precision / f <=
    // required, unless the doubling reaches maxFactor first; a result above
    // maxFactor (possible when maxFactor is no power of two) is dropped.
    static void ApplyRequiredSpacing(RefineValues& values, float required, float precision);
    // The tip detector's factor rule for the tip factor t.
    static void ApplyTipFactor(RefineValues& values, float precision, std::int32_t t);

    // The move a stamp names: (stamp div 4) - 1 when the stamp is 4 or more
    // and that index lies below moveCount; -1 otherwise.
    static std::int64_t GetStampedMove(std::uint32_t stamp, std::uint64_t moveCount);
    // Nails [first, end) a scan of sub-volume s looks at along an axis: the
    // sub-volume's own nails widened by margin on both sides, clipped to the
    // field. The detectors use margin 0 and reach one nail into the next
    // sub-volume (reachNext), so border nails belong to both.
    static void GetScanNailRange(const SubVolumeAxis& axis, std::int32_t s, std::int32_t margin,
                                 bool reachNext, std::int32_t& first, std::int32_t& end);

    // Element rules.
    static float ThreadSpacing(const qnvToolTrace& trace, float nailsPerPitch);
    static float DiameterSpacing(float diameter, std::int32_t nailsPerDiameter);
    static float WireSpacing(bool infiniteWireSeen, float wireDiameter);
    static float ListedSpacing(const RefinedMoves& moves, const RefinedTools& tools, std::int32_t move,
                               std::int32_t toolId);
    // The spacing an edge-bearing sub-volume asks for with edge factor k.
    static float EdgeSpacing(float precision, float k);

    // "RefinedMoves" and "RefinedTools": items split at ',' and ';' outside
    // quotes, each with an optional ":factor"; unreadable items add nothing.
    static RefinedMoves ParseRefinedMoves(const misc::qnstring& text, float precision);
    static RefinedTools ParseRefinedTools(const misc::qnstring& text, float precision);

    // Every sub-volume whose index differs from a non-negative component of
    // the selection is set to {0, 1, 0, 0, 0}.
    static void ApplySelectRefined(RefineValuesGrid& grid, std::int32_t sx, std::int32_t sy, std::int32_t sz);
    // Reads the setting; does nothing while it keeps its default (-1, -1, -1).
    static void ApplySelectRefined(RefineValuesGrid& grid);
    // "(x,y,z)=factor " for every refined sub-volume, x outermost.
    static misc::qnstring GetRefineMapText(const RefineValuesGrid& grid);
    static void LogRefineMap(const RefineValuesGrid& grid);

    static void CopyEstimateInputs(const RefineValuesGrid& from, RefineValuesGrid& to);
};

// Keeps the smallest spacing that a thread trace asks for; every other trace
// asks for nothing.
class ThreadingTraceChecker final : public qnvToolTraceVisitor
{
public:
    explicit ThreadingTraceChecker(float nailsPerPitch_) : nailsPerPitch(nailsPerPitch_) {}

    void Visit(const qnvGrindingThreadToolTrace&) override {}
    void Visit(const qnvSweepHelixToolTrace&) override {}
    void Visit(const qnvTwoPointHelixToolTrace&) override {}
    void Visit(const qnvThreadToolTrace& trace) override;
    void Visit(const qnvRevolvedLinearToolTrace&) override {}
    void Visit(const qnvGeneralLinearToolTrace&) override {}
    void Visit(const qnvToolTrace&) override {}

    float minSpacing = StockRefineFeatureDetection::kNoRequirement;
    float nailsPerPitch;
};
} // namespace Ardeval

#pragma once
// Which sub-volumes of the stock need a finer nail density, and by which
// power-of-two factor: the factor rule every detector ends in, the
// per-element rules, the listed moves and tools read from the settings, the
// SelectRefined filter and the refine-map log, and the detectors that walk
// the three-direction stock row of sub-volumes by row.
//
// The detectors read the stock only under the engine lock for refinement
// work, taken once per row (x, y) of sub-volumes, so an engine call waits at
// most one row; a stop request ends them with the refinement's aborting
// exception, the grid left partly updated. Stamps name moves of the
// simulation list given, the pass's snapshot.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalGeom/RangeI.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <map>

namespace Ardeval
{
class StockRefine;
class qnvExtFieldWorkpiece;
class qnvSimulationList;

// Bytes a drawn triangle costs while it waits in memory.
float BytesPerTriangle();

// What the refinement reads of one render sub-volume. Until the stock's
// render manager keeps its grid, BuildFieldRenderSubVolumes derives one from
// the nails of the field sub-volumes.
struct FieldRenderSubVolume
{
    // Cut since it was last drawn.
    bool changed = false;
    std::int32_t refineFactor = 1;
    std::uint64_t triangleCount = 0;
    std::uint64_t edgeCount = 0;
    // No stock surface passes through it.
    bool hidden = false;
};
using FieldRenderSubVolumes = qnvFieldSubVolumes<FieldRenderSubVolume>;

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

    // The edge of the render sub-volumes, in nails.
    static constexpr std::int32_t kRenderSubVolumeEdge = 16;
    // The stock's field divided into sub-volumes of `edge` nails.
    static SubVolumeLayout GetStockLayout(const qnvExtFieldWorkpiece& stock, std::int32_t edge);
    // The render record of every sub-volume of the layout from the stock's
    // nails (own nails only): an element count as the triangle count, hidden
    // without elements, one edge for every pair of neighbouring nails whose
    // element counts differ or whose matching elements' normals part by more
    // than 60 degrees. Not changed, drawn at factor 1.
    static FieldRenderSubVolumes BuildFieldRenderSubVolumes(const qnvExtFieldWorkpiece& stock,
                                                            const SubVolumeLayout& layout);
    // The layout's grid, each element initialised from the render
    // sub-volume of the same index: {1, MaxRefineFactor, triangles at factor 1, 0, 0}.
    static RefineValuesGrid CreateRefineValuesGrid(const SubVolumeLayout& layout,
                                                   const FieldRenderSubVolumes& render);

    // The detectors chosen by RefineMode, then the SelectRefined filter and
    // the refine-map log. grid has the render grid's division. The tip
    // detector takes the nail direction of the stock's turning rotary axis.
    static void DetectFeatures(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                               const qnvSimulationList& list, const FieldRenderSubVolumes& render,
                               RefineValuesGrid& grid);
    static void DetectThreads(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                              const qnvSimulationList& list, const FieldRenderSubVolumes& render,
                              RefineValuesGrid& grid);
    static void DetectToolDiameters(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                    const qnvSimulationList& list, const FieldRenderSubVolumes& render,
                                    RefineValuesGrid& grid);
    static void DetectWireTools(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                const qnvSimulationList& list, const FieldRenderSubVolumes& render,
                                RefineValuesGrid& grid);
    static void DetectListedMovesAndTools(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                          const qnvSimulationList& list, const FieldRenderSubVolumes& render,
                                          RefineValuesGrid& grid);
    // Edge factor k: an edge-bearing sub-volume asks for precision / (k 0.99).
    static void DetectEdges(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                            const FieldRenderSubVolumes& render, RefineValuesGrid& grid, float k = 2.0f);
    // TipRefineFactor in the sub-volumes around the elements of the centre
    // nail of the direction (0, 1, 2; another throws as GetSurface does).
    static void DetectTip(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                          const FieldRenderSubVolumes& render, RefineValuesGrid& grid, int direction);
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

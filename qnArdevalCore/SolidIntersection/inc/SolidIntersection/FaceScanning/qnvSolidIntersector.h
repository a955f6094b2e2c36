#pragma once
// The base of the three-axis intersectors (ball, cylinder, torus): a tool
// element with a vertical axis cutting the 3-axis height field along linear
// moves. The base runs the per-move protocol; the subclasses scan.
//
// Per move: the two tool points get the tip offset added to z (the points are
// in the field's heights, as the move intersection hands every trace to a
// nail surface). With the structure's block-maxima flag set, a move whose ten
// probe points all lie above the stock and whose lowest point is not below
// any block maximum of its widened window is skipped; the run it interrupts
// is written first, so the end cap it owes is cut. Moves that start exactly
// where the previous one ended form a chain whose joints are cut once; a
// chain is written (FlushBuffers) when it breaks, on apply-immediately
// requests, after every report-only move and at Finish. A pending chain is
// always a cutting one, so it is always written in cutting mode; a
// report-only move never continues a chain. A move is scanned swapped (x and
// y exchanged) unless |dy| > 1e-6 and |dx / dy| <= 0.01.
//
// Scanner k = swapped + 2 blockMaxima + 4 chainingOff (chainingOff: the
// request's `cut` is false); scanners 0 to 3 stamp with the stamp the base
// hands them, 4 to 7 only report. Intersect reads the trace's two positions;
// IntersectPositions takes them directly. One thread at a time; nothing
// throws here except the subclasses' writers (the move stamp limit).
#include "SolidIntersection/FaceScanning/qnvSIFieldScanner.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace Ardeval
{
class qnvFieldWorkpiece;
class qnvFieldIntersectionStructure;
class qnvPosition;
namespace SI
{
class qnvSIScanShare;
}

// One move in the scan frame (x and y exchanged when swapped), start and end
// at the element's reference as AdjustEndPoints leaves them. Divisions by
// the horizontal length are not guarded: a vertical move leaves the derived
// values infinite or NaN and the scans decide by lengthXY and delta alone.
struct qnvSIMoveLine
{
    using Point3 = cadcam::qnTPoint3d<float>;
    using Point2 = cadcam::qnTPoint2d<float>;

    qnvSIMoveLine() = default;
    qnvSIMoveLine(const qnvSIMoveLine& other) { *this = other; }
    qnvSIMoveLine& operator=(const qnvSIMoveLine& other);

    // Derives every field from start, end and radius.
    void Update();
    // The same through the move's shared set-up (null: Update): the fields
    // as the first division made them from the same start, end and radius.
    void Update(SI::qnvSIScanShare* share);

    Point3 start;
    Point3 end;
    float radius = 0.0f;
    float cornerRadius = 0.0f;
    float height = 0.0f;
    // From here to upNormal the floats Update derives, side by side, so that
    // a division reads them from the shared set-up in one copy.
    float radiusSquared = 0.0f;
    Point3 delta;
    float length = 0.0f;
    Point3 direction;
    Point2 deltaXY;
    float lengthXY = 0.0f;
    Point2 directionXY;
    float slope = 0.0f;
    float sinElevation = 0.0f;
    float cosElevation = 0.0f;
    // The unit normal of the move in its vertical plane.
    Point3 upNormal;
    // The end when the move rises or is level, else the start; lower the other.
    const Point3* upper = &end;
    const Point3* lower = &start;
    std::int32_t sign = 1;
    bool rising = true;
    NailWindow window;
};

class qnvSolidIntersector : public qnvSolidIntersectorInterface
{
public:
    using Point3 = qnvSIMoveLine::Point3;

    static constexpr int kScannerCount = 8;

    ~qnvSolidIntersector() override;

    qnvSolidIntersectResult& Intersect(qnvSolidIntersectResult& result,
                                       const qnvRevolvedLinearToolTrace& move, const MoveStampInfo& stamp,
                                       const qnvIntersectionRequest& request) override;
    bool Finish(bool& nailsChanged) override;
    void DebugDraw(qnvDebugDrawGroup&) override {}
    // The field's nails a Finish may write, where a chain is pending: X
    // indices x0..x1 of the division's Y rows in y0..y1 (the disc under the
    // chain's end, a nail wider).
    bool GetFinishNails(std::int64_t& x0, std::int64_t& x1, std::int64_t& y0, std::int64_t& y1) const;
    // Asks for those nails' lines.
    void PrefetchFinish() const;

    // For a move of the element that this intersector's division passes by
    // (no material under its box there): when the move does not start at the
    // open run's end, the run ends as Intersect would end it, its owed end
    // written with the run's stamp. Whether that changed a nail.
    bool EndRunBefore(const Point3& start, const MoveStampInfo& stamp, const qnvNailCallbackCaller& caller);
    // Intersect on the move's two tool positions (only their points are read).
    qnvSolidIntersectResult& IntersectPositions(qnvSolidIntersectResult& result, const qnvPosition& start,
                                                const qnvPosition& end, const MoveStampInfo& stamp,
                                                const qnvIntersectionRequest& request);
    // The same on the two tool points.
    qnvSolidIntersectResult& IntersectPoints(qnvSolidIntersectResult& result, const Point3& start,
                                             const Point3& end, const MoveStampInfo& stamp,
                                             const qnvIntersectionRequest& request);
    // The same for a request of these fields, all it reads: its caller,
    // whether it cuts, whether it applies at once (its own flag or its
    // options' shared buffer) and its shared row set-up.
    qnvSolidIntersectResult& IntersectPoints(qnvSolidIntersectResult& result, const Point3& start,
                                             const Point3& end, const MoveStampInfo& stamp,
                                             const qnvNailCallbackCaller& caller, bool cut, bool applyAtOnce,
                                             SI::qnvSIScanShare* scanShare);

    const FieldScanner& GetScanner(int k) const { return m_scanners[k]; }
    const qnvSIMoveLine& GetMoveLine() const { return m_moveLine; }
    const MoveStampInfo& GetPreviousStamp() const { return m_previousStamp; }
    const MoveStampInfo& GetCurrentStamp() const { return m_currentStamp; }
    bool IsPending() const { return m_pending; }
    bool IsSwapped() const { return m_swapped; }
    bool IsSkipped() const { return m_skipped; }
    int GetFlushCount() const { return m_flushCount; }
    float GetDiameter() const { return m_diameter; }
    float GetRadius() const { return m_radius; }
    float GetCornerRadius() const { return m_cornerRadius; }
    float GetHeight() const { return m_height; }
    float GetTipOffset() const { return m_tipOffset; }
    bool UsesBlockMaxima() const;

    // Whether the nail under p stands higher than p.z; nails of column or
    // row 0 and points off the grid never count.
    bool IsBelowStock(const Point3& p) const;
    // Whether IsBelowStock holds for any of e, s and their shifts by R along
    // +-x and +-y (tried in that order: the end first).
    bool IsAnyProbeBelowStock(const Point3& s, const Point3& e) const;
    // The largest block maximum over the cell window (X columns, interleaved
    // rows, inclusive), refreshing changed blocks; -max when the window is empty.
    float GetMaxStockHeight(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1);
    // Whether GetMaxStockHeight(i0, i1, j0, j1) <= z fails: the walk ends at
    // the first block above z.
    bool IsAnyBlockAbove(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1, float z);

protected:
    qnvSolidIntersector(qnvFieldWorkpiece& workpiece, const qnvSolidIntersectorStaticOptions& options,
                        float diameter, float cornerRadius, float height, float tipOffset);

    // Scans the move into the buffers with scanner swapped + 2 blockMaxima + 4 chainingOff.
    virtual void ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line) = 0;
    // Writes the buffered chain through the scanner of the last move's orientation.
    virtual void FlushBuffers(bool blockMaxima, bool chainingOff) = 0;
    virtual void ResetBuffers() = 0;
    // Before a chained move whose swap decision differs; `line` still holds the previous move.
    virtual void OnSwapChange(bool swapped, qnvSIMoveLine& line) = 0;
    // Moves the two points to the element's reference.
    virtual void AdjustEndPoints(Point3& start, Point3& end) = 0;

    void SetCurrentStamp();
    void SetPreviousStamp();
    FieldScanner& Scanner(bool swapped, bool blockMaxima, bool chainingOff)
    {
        return m_scanners[int(swapped) + 2 * int(blockMaxima) + 4 * int(chainingOff)];
    }
    qnvSIMoveLine& MoveLine() { return m_moveLine; }
    // The request's shared row set-up while its move is scanned, else null.
    SI::qnvSIScanShare* ScanShare() const { return m_scanShare; }
    // The set-up a scan along the column axis opens and the blocks it is
    // filled in: the request's share, a block a division, or where its rows
    // are made alone an empty one only this intersector reads, in one block
    // (kept from move to move). Null without a share or room for one.
    SI::qnvSIScanShare* AxisScanSetUp(std::int32_t columnStep, std::int32_t& blocks);

private:
    void Flush(bool chainingOff);
    void SetToolDimensions(float diameter, float cornerRadius, float height);
    void PrepareScan(Point3 s, Point3 e, NailWindow window, bool chainingOff);
    void SetCallbacks(const qnvNailCallbackCaller& caller);
    void ClearTouched();
    bool AnyTouched() const;
    bool IsAirMove(const Point3& s, const Point3& e);

    int m_flushCount = 0;
    qnvFieldIntersectionStructure* m_intersectionStructure;
    FieldScanner m_scanners[kScannerCount];
    bool m_pending = false;
    bool m_hasPrevious = false;
    // The last scanned move was report-only.
    bool m_lastChainingOff = false;
    Point3 m_lastEnd;
    qnvSIMoveLine m_moveLine;
    bool m_swapped = false;
    bool m_skipped = false;
    float m_diameter = 0.0f;
    float m_radius = 0.0f;
    float m_radiusSquared = 0.0f;
    float m_cornerRadius = 0.0f;
    float m_cornerRadiusSquared = 0.0f;
    float m_height = 0.0f;
    float m_tipOffset;
    MoveStampInfo m_previousStamp;
    MoveStampInfo m_currentStamp;
    SI::qnvSIScanShare* m_scanShare = nullptr;
    std::unique_ptr<SI::qnvSIScanShare> m_ownSetUp;
    // What the scanners' callers forward to since the last SetCallbacks.
    struct Callers
    {
        bool set = false;
        bool own = false; // each scanner's own do-nothing callback
        const qnvAbstractNailCallback* target = nullptr;
        const std::type_info* type = nullptr;
        float heightOffset = 0.0f;
    } m_callers;
};
} // namespace Ardeval

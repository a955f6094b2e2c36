#pragma once
// The bridge from engine tools and tool traces to the sweep-distance
// library: ToolCreator stacks the material-removing elements of an engine
// tool into a combined tool of revolved slices (cylinder, cone, sphere,
// torus, closed by discs, annuli or rims); MotionCreator turns a linear tool
// trace into a sweep-distance motion; its ToolTraceVisitor answers, per
// move of a simulation list, where the surface swept by the move's tool
// lies nearest to a point.
//
// Profiles live in the tool's profile plane: x the distance from the axis,
// y the height along it. A curve in a profile throws misc::qnException; a
// shape the library refuses throws SweepDist::Werkzeugfehler; either way
// nothing made so far is handed out or left behind.
#include <cadcam/qn2dGeometry.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace SweepDist
{
class Werkzeug;
class KombiniertesWerkzeug;
class Bewegung;
} // namespace SweepDist

namespace ArdevalUtil
{
struct qnvToolBehavior;
} // namespace ArdevalUtil

namespace cadcam
{
template <typename T> class qn2dContour;
} // namespace cadcam

namespace Ardeval
{
class qnvTool;
class qnvAdditionalToolData;
class qnvToolTrace;
class qnvMoveListView;

namespace SweepDistAdapter
{
class ToolCreator
{
public:
    // Owns its shapes until a slice takes them.
    struct ShapeRecord
    {
        std::unique_ptr<SweepDist::Werkzeug> shape;
        double zLow;
        double zHigh;
        double radiusLow;
        double radiusHigh;
    };

    class ContourToToolConverter final : public cadcam::qn2dGeometryConstVisitor<double>
    {
    public:
        ContourToToolConverter();
        ~ContourToToolConverter() override;

        std::unique_ptr<SweepDist::KombiniertesWerkzeug> Convert(const cadcam::qn2dContour<double>& contour);

        void Visit(const cadcam::qn2dCurve<double>& curve) override;
        void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override;
        void Visit(const cadcam::qn2dClosedContour<double>& closedContour) override;
        void Visit(const cadcam::qn2dContour<double>& contour) override;
        void Visit(const cadcam::qn2dArc<double>& arc) override;
        void Visit(const cadcam::qn2dLine<double>& line) override;
        void Visit(const cadcam::qn2dPoint<double>& point) override;

        const std::vector<ShapeRecord>& GetRecords() const { return m_records; }

    private:
        void AddRecord(std::unique_ptr<SweepDist::Werkzeug> shape, double zLow, double zHigh);
        void AddLine(double x0, double y0, double x1, double y1);

        std::vector<ShapeRecord> m_records;
    };

    // The elements of the types whose behaviour block removes material, in
    // type order flute, shaft, arbor, holder; an element without revolved
    // profile data fails in the additional tool data.
    static std::unique_ptr<SweepDist::KombiniertesWerkzeug>
    CreateTool(const qnvTool& tool, const qnvAdditionalToolData& data,
               const ArdevalUtil::qnvToolBehavior& behavior);
};

class MotionCreator
{
public:
    // A motion for general and revolved linear traces, none for other kinds.
    static std::unique_ptr<SweepDist::Bewegung> CreateMotion(const qnvToolTrace& trace);

    // Builds, on first need per move index, the move's motion and its
    // combined tool (with the behaviour in force at that move) and keeps
    // both for its own life. One thread at a time, except that once the
    // moves are prepared, GetPreparedNearestSweptSurface may run on several
    // threads at once (the library's queries change nothing).
    class ToolTraceVisitor
    {
    public:
        ToolTraceVisitor();
        ~ToolTraceVisitor();
        ToolTraceVisitor(const ToolTraceVisitor&) = delete;
        ToolTraceVisitor& operator=(const ToolTraceVisitor&) = delete;

        // The nearest point of the move's swept surface to `point`, when it
        // is nearer than `bound`: the motion parameter, the signed distance
        // (negative inside the swept volume), the tool's outward normal and
        // the surface point; `element` is -1 (the library does not tell).
        // False, with the outputs untouched, for an index outside the move
        // list, a move without a tool or without a motion (helix and thread
        // traces), and when nothing lies nearer than the bound. A zero
        // direction means none.
        bool GetNearestSweptSurface(qnvMoveListView& moves, std::int32_t moveIndex, const double* point,
                                    const double* direction, double bound, double& parameter,
                                    double& distance, double* normal, double* surfacePoint, int& element);

        // Builds the move's entry now; nothing for an index outside the list.
        void Prepare(qnvMoveListView& moves, std::int32_t moveIndex);
        // As GetNearestSweptSurface, for a prepared move (an unprepared one finds nothing).
        bool GetPreparedNearestSweptSurface(std::int32_t moveIndex, const double* point,
                                            const double* direction, double bound, double& parameter,
                                            double& distance, double* normal, double* surfacePoint,
                                            int& element) const;

        // Calls, and the calls that reached the library.
        std::uint64_t GetCallCount() const { return m_calls.load(std::memory_order_relaxed); }
        std::uint64_t GetQueryCount() const { return m_queries.load(std::memory_order_relaxed); }

    private:
        struct Entry
        {
            bool built = false;
            std::unique_ptr<SweepDist::Bewegung> motion;
            std::unique_ptr<SweepDist::KombiniertesWerkzeug> tool;
        };
        // Null when the move has no tool or no motion.
        const Entry* GetEntry(qnvMoveListView& moves, std::int32_t moveIndex);

        std::vector<Entry> m_entries;
        mutable std::atomic<std::uint64_t> m_calls{0};
        mutable std::atomic<std::uint64_t> m_queries{0};
    };
};
} // namespace SweepDistAdapter
} // namespace Ardeval

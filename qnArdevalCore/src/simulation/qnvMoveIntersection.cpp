#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/simulation/qnvMoveIntersectionThreading.h>
#include <qnArdevalCore/simulation/qnvMoveIntersectionTurning.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include "MoveIntersectionPieces.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/meshcut/qnvGrindingSimulation.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/qnvDivisionRendezvous.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <SolidIntersection/FaceScanning/qnvSolidIntersector.h>
#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTool.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace
{
[[noreturn]] void Throw(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

[[noreturn]] void ThrowNamed(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

Result ToolSpindleRoad(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters)
{
    return IntersectMoveWithToolSpindle(move, pieces, parameters);
}
// Division 0 checks the element's enlarged mesh at the move's start, then its
// end; the barriers keep the other divisions' earlier moves out of its way.
// Its failure is passed on only after the second barrier, so that no
// division waits for it there.
Result CollisionMeshRoad(const qnvToolTrace& move, const LinearizedMove&, const Parameters& parameters)
{
    const bool divided = parameters.interleaving.divisionCount != 1;
    if (divided)
        MeetOtherDivisions();
    Result result;
    std::exception_ptr failure;
    if (parameters.interleaving.divisionNumber == 0)
    {
        try
        {
            auto& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*parameters.workpiece);
            const std::int32_t id = stock.GetCollisionMeshId(*parameters.toolElement, parameters.offset);
            qnvMeshCollisionChecker& checker = *stock.GetMeshCollisionChecker();
            // One registration per element: the level follows the distance asked now.
            const float level = std::max(parameters.offset, 0.0f);
            const qnvMeshCollisionChecker::MovingMesh* record = checker.FindMesh(id);
            if (record != nullptr &&
                (record->safetyDistances.size() != 1 || record->safetyDistances.begin()->first != level))
                checker.SetSafetyDistances(id, {level});
            std::vector<MeshCollisionRecord> records;
            const auto collides = [&](const MATH::Frame<float>& frame)
            {
                checker.MoveMesh(id, frame);
                checker.CheckMeshes(stock, records, qnvCollisionQuery());
                return std::any_of(records.begin(), records.end(),
                                   [id](const MeshCollisionRecord& r) { return r.meshId == id; });
            };
            if (collides(move.GetStartFrame()) || collides(move.GetEndFrame()))
                result.flags |= 1u;
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }
    if (divided)
        MeetOtherDivisions();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}
Result TurningRoad(const qnvToolTrace&, const LinearizedMove& pieces, const Parameters& parameters)
{
    return IntersectTurningMove(MakeTurningParameters(pieces, parameters));
}
// The decision has made sure of the three-direction stock.
Result GrindingRoad(const qnvToolTrace& move, const LinearizedMove&, const Parameters& parameters)
{
    qnvGrindingSimulation::Context context;
    context.toolElement = parameters.toolElement;
    context.additionalToolData = parameters.additionalToolData;
    context.stamp.moveIndex = parameters.stamp.moveIndex;
    context.stamp.toolElementKind = parameters.stamp.elementKind;
    context.stamp.flag0 = parameters.stamp.stamp ? 1 : 0;
    context.stamp.flag1 = parameters.stamp.reserved ? 1 : 0;
    context.nailCallback = parameters.nailCallback;
    context.trackRenderChanges = parameters.trackRenderChanges;
    Result result;
    qnvGrindingSimulation simulation(dynamic_cast<qnvExtFieldWorkpiece&>(*parameters.workpiece));
    simulation.Simulate(result, dynamic_cast<const qnvGrindingThreadToolTrace&>(move), context);
    return result;
}
Result MeshAlgorithmRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                         const Parameters& parameters)
{
    return IntersectMove_MeshAlgorithm(piece, parameters);
}
Result ExtrudedRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                    const Parameters& parameters)
{
    return IntersectMove_ExtrudedSolid(piece, move, parameters);
}
Result PunchingRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                    const Parameters& parameters)
{
    return IntersectMove_Punching(piece, move, parameters, MeshAlgorithmRoad);
}
Result WireRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                const Parameters& parameters)
{
    return IntersectMove_Wire(piece, move, parameters);
}

class ThreeDirectionTeller final : public qnvWorkpieceConstVisitor
{
public:
    void Visit(const qnvExtFieldWorkpiece&) override { threeDirection = true; }
    void Visit(const qnvFieldWorkpiece&) override {}
    bool threeDirection = false;
};

bool IsThreeDirectionStock(const qnvWorkpiece& stock)
{
    ThreeDirectionTeller teller;
    stock.Accept(teller);
    return teller.threeDirection;
}

// The three-direction stock keeps one per interleaving in its whole-stock
// structure; the 3-axis stock keeps none.
class LastCutTrackerFinder final : public qnvWorkpieceVisitor
{
public:
    explicit LastCutTrackerFinder(const FieldInterleaving& interleaving) : m_interleaving(interleaving) {}
    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        // A stock not set up has no structures yet.
        if (stock.IsInitialized())
            tracker = &stock.GetExtFieldStructures().Get(m_interleaving).GetLastCutTracker();
    }
    void Visit(qnvFieldWorkpiece&) override {}
    LastCutTracker* tracker = nullptr;

private:
    const FieldInterleaving& m_interleaving;
};

LastCutTracker* StructureLastCutTracker(qnvWorkpiece& stock, const FieldInterleaving& interleaving)
{
    LastCutTrackerFinder finder(interleaving);
    stock.Accept(finder);
    return finder.tracker;
}

bool Differs(float a, float b)
{
    return std::fabs(a - b) > 1e-5f;
}

// Position or orientation changes by more than 1e-5 in some component.
bool ExceedsTolerance(const qnvGeneralLinearToolTrace& piece)
{
    const MATH::Frame<float> a = piece.GetStartFrame(), b = piece.GetEndFrame();
    return Differs(a.position.x, b.position.x) || Differs(a.position.y, b.position.y) ||
           Differs(a.position.z, b.position.z) || Differs(a.orientation.w, b.orientation.w) ||
           Differs(a.orientation.x, b.orientation.x) || Differs(a.orientation.y, b.orientation.y) ||
           Differs(a.orientation.z, b.orientation.z);
}

class SolidDispatcher final : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    SolidDispatcher(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                    const Parameters& parameters, const Settings& settings, const Roads& roads)
        : m_piece(piece), m_move(move), m_parameters(parameters), m_settings(settings), m_roads(roads)
    {
    }

    void Visit(const cadcam::qnWireSolidDefinition<double>&) override
    {
        result = m_roads.wire(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override
    {
        ThrowNamed("Ardeval::qnvMoveIntersection::IntersectLinearMove_DispatchSolid::SolidDispatcher::Visit",
                   L"Unsupported solid definition!");
    }
    void Visit(const cadcam::qnMeshSolidDefinition<double>&) override
    {
        if (m_settings.meshTools == 0)
            return;
        if (m_parameters.stamp.elementKind == 4 && m_settings.ignoreThreadingMeshHolder &&
            ToolTraceUtil::IsHelixThreadCut(m_move))
            return;
        result = m_roads.meshAlgorithm(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>&) override
    {
        const bool threadCut = ToolTraceUtil::IsHelixThreadCut(m_move);
        if (m_settings.enablePunching && !threadCut)
        {
            if (m_settings.skipRetractPunching && m_piece.trace->GetTranslation().z > 0.0f)
                return;
            result = m_roads.punching(m_piece, m_move, m_parameters);
        }
        else if (threadCut)
            result = m_roads.extruded(m_piece, m_move, m_parameters);
        else if (m_settings.meshTools != 0)
            result = m_roads.meshAlgorithm(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>&) override
    {
        result = m_roads.revolved(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnSolidDefinition<double>&) override
    {
        Throw(L"Unsupported solid definition in qnvMoveIntersection::IntersectMove_Solid!");
    }

    Result result;

private:
    const LinearizedToolTraceSegment& m_piece;
    const qnvToolTrace& m_move;
    const Parameters& m_parameters;
    const Settings& m_settings;
    const Roads& m_roads;
};

// How far the element reaches from the tool position (its local box's
// farthest corner and the offset it is grown by); negative when unknown.
float ElementReach(const Parameters& parameters)
{
    const qnvAdditionalToolData* data = parameters.additionalToolData;
    if (data == nullptr || parameters.toolElement == nullptr ||
        !data->HasElementData(parameters.toolElement->GetElementId()))
        return -1.0f;
    const cadcam::qn3dBoundingBox<float>& box =
        data->GetToolElementData(parameters.toolElement->GetElementId()).box;
    if (!box.IsInitialized())
        return -1.0f;
    const float x = std::max(std::fabs(box.min.x), std::fabs(box.max.x));
    const float y = std::max(std::fabs(box.min.y), std::fabs(box.max.y));
    const float z = std::max(std::fabs(box.min.z), std::fabs(box.max.z));
    return std::sqrt(x * x + y * y + z * z) + std::fabs(parameters.offset);
}

// The parts of a piece that can reach the stock, for a piece that runs far
// beyond it: float cannot follow a piece of 1e30 down to the nails. Pieces
// within a few sizes of the stock and the element are left whole, so their
// cuts do not change; the parts of a far piece change the nails as the whole
// piece does.
//
// On the three-direction stock the rest of the piece lies farther from the
// field box than the element reaches. On the 3-axis stock the element clears
// everything above its lower envelope, so a piece reaches the stock from any
// depth below it. Deeper than the element's reach below the stock's bottom,
// every position empties each nail it covers: that part is cut laid flat at
// that depth, which empties the same nails, and its skip test takes the box
// up to the top of the part above it, so that both parts are skipped or cut
// as the piece they come from. A piece whose near part lies all at that
// depth stays below the stock and is skipped, as its box would be.
class NearPart
{
public:
    struct Parts
    {
        qnvGeneralLinearToolTrace trace[2];
        // How far above the part's own box its skip test reaches.
        float boxRaise[2];
        int count;
    };

    NearPart(const qnvWorkpiece& stock, float reach, bool heightField)
    {
        const cadcam::qn3dBoundingBox<float>& field = stock.GetFieldBox();
        if (!(reach >= 0.0f) || !field.IsInitialized())
            return;
        const double size = double((field.max - field.min).GetLength()) + double(reach);
        const double near = double(reach) + 1.0 + 1e-3 * size;
        const double lo[3] = {field.min.x, field.min.y, field.min.z};
        const double hi[3] = {field.max.x, field.max.y, field.max.z};
        for (int k = 0; k < 3; ++k)
        {
            m_farLow[k] = lo[k] - 8.0 * size;
            m_farHigh[k] = hi[k] + 8.0 * size;
            m_near.low[k] = lo[k] - near;
            m_near.high[k] = hi[k] + near;
        }
        m_deep = m_near;
        m_deep.low[2] = -kUnbounded;
        m_deep.high[2] = m_near.low[2];
        m_heightField = heightField;
        m_active = true;
    }

    // False when the piece is cut whole; otherwise its parts to cut, in
    // their order along it (none when no part of it comes near).
    bool Split(const qnvGeneralLinearToolTrace& piece, Parts& parts) const
    {
        parts.count = 0;
        if (!m_active)
            return false;
        const qnvToolTrace::Point a = piece.GetStartFrame().position, b = piece.GetEndFrame().position;
        const End start{{a.x, a.y, a.z}, 0.0}, end{{b.x, b.y, b.z}, 1.0};
        if (!IsFar(start) && !IsFar(end))
            return false;
        Found near{};
        Collect(piece, m_near, start, end, near);
        if (!near.any)
            return true;
        Found deep{};
        if (m_heightField && std::min(start.p[2], end.p[2]) < m_deep.high[2])
            Collect(piece, m_deep, start, end, deep);
        if (deep.any)
        {
            const float level = static_cast<float>(m_deep.high[2]);
            deep.first.position.z = level;
            deep.last.position.z = level;
            if (deep.first.position == deep.last.position && deep.first.orientation == deep.last.orientation)
                deep.any = false;
        }
        const bool deepFirst = deep.any && end.p[2] > start.p[2];
        if (deepFirst)
            Add(deep, near, parts);
        parts.trace[parts.count] = qnvGeneralLinearToolTrace(near.first, near.last);
        parts.boxRaise[parts.count] = 0.0f;
        ++parts.count;
        if (deep.any && !deepFirst)
            Add(deep, near, parts);
        return true;
    }

private:
    // Beyond any float coordinate, and finite, so that shares stay finite.
    static constexpr double kUnbounded = 1e300;

    struct Box
    {
        double low[3];
        double high[3];
    };
    struct End
    {
        double p[3];
        double t;
    };
    // An end of the part of a span within a box as its share of the span
    // from the span's start and from its end: the one that is small keeps
    // its precision.
    struct Share
    {
        double fromStart;
        double fromEnd;
    };
    struct Found
    {
        bool any;
        qnvToolTrace::Frame first;
        qnvToolTrace::Frame last;
    };

    // The deep part, with its skip test up to the top of the near part.
    static void Add(const Found& deep, const Found& near, Parts& parts)
    {
        const float top = std::max(near.first.position.z, near.last.position.z);
        parts.trace[parts.count] = qnvGeneralLinearToolTrace(deep.first, deep.last);
        parts.boxRaise[parts.count] = std::max(top - deep.first.position.z, 0.0f);
        ++parts.count;
    }

    bool IsFar(const End& e) const
    {
        for (int k = 0; k < 3; ++k)
            if (!(e.p[k] >= m_farLow[k] && e.p[k] <= m_farHigh[k]))
                return true;
        return false;
    }

    static bool Before(const Share& a, const Share& b)
    {
        return a.fromStart < 0.5 || b.fromStart < 0.5 ? a.fromStart < b.fromStart : a.fromEnd > b.fromEnd;
    }

    // The part within the box of the span from a to b. A span between two
    // far ends is halved, which is exact, until a half has an end that is
    // not far or misses the box; the parts of the halves join in their
    // order along the span.
    void Collect(const qnvGeneralLinearToolTrace& piece, const Box& box, const End& a, const End& b,
                 Found& found) const
    {
        for (int k = 0; k < 3; ++k)
            if (std::max(a.p[k], b.p[k]) < box.low[k] || std::min(a.p[k], b.p[k]) > box.high[k])
                return;
        if (IsFar(a) && IsFar(b))
        {
            End middle{{}, 0.5 * a.t + 0.5 * b.t};
            bool halved = false;
            for (int k = 0; k < 3; ++k)
            {
                middle.p[k] = 0.5 * a.p[k] + 0.5 * b.p[k];
                halved = halved || (middle.p[k] != a.p[k] && middle.p[k] != b.p[k]);
            }
            if (!halved)
                return;
            Collect(piece, box, a, middle, found);
            Collect(piece, box, middle, b, found);
            return;
        }
        Share lower{0.0, 1.0}, upper{1.0, 0.0};
        for (int k = 0; k < 3; ++k)
        {
            const double d = b.p[k] - a.p[k];
            if (d == 0.0)
                continue;
            Share low{(box.low[k] - a.p[k]) / d, (b.p[k] - box.low[k]) / d};
            Share high{(box.high[k] - a.p[k]) / d, (b.p[k] - box.high[k]) / d};
            if (d < 0.0)
                std::swap(low, high);
            if (Before(lower, low))
                lower = low;
            if (Before(high, upper))
                upper = high;
        }
        if (!Before(lower, upper))
            return;
        if (!found.any)
            found.first = At(piece, box, a, b, lower);
        found.last = At(piece, box, a, b, upper);
        found.any = true;
    }

    // The frame at the share of the span, kept within the box.
    static qnvToolTrace::Frame At(const qnvGeneralLinearToolTrace& piece, const Box& box, const End& a,
                                  const End& b, const Share& at)
    {
        qnvToolTrace::Frame frame =
            piece.GetInterpolatedFrame(static_cast<float>(a.t + at.fromStart * (b.t - a.t)));
        float position[3];
        for (int k = 0; k < 3; ++k)
        {
            const double d = b.p[k] - a.p[k];
            const double v = at.fromStart <= 0.5 ? a.p[k] + at.fromStart * d : b.p[k] - at.fromEnd * d;
            position[k] = static_cast<float>(std::clamp(v, box.low[k], box.high[k]));
        }
        frame.position = qnvToolTrace::Point(position[0], position[1], position[2]);
        return frame;
    }

    bool m_active = false;
    bool m_heightField = false;

public:
    // Whether no end of the pieces is far for any reach: the bounds of reach 0
    // lie within those of every reach that is not negative (rounding keeps
    // the order), and a negative reach splits nothing. Then the reach need
    // not be looked up, nor a piece split.
    static bool NoneFar(const qnvWorkpiece& stock, const LinearizedMove& pieces)
    {
        return NoPieceFar(GetFarBounds(stock), pieces);
    }

private:
    double m_farLow[3] = {};
    double m_farHigh[3] = {};
    // The part that may reach the stock; on the 3-axis stock the part below it.
    Box m_near = {};
    Box m_deep = {};
};

Result LinearRoad(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters,
                  const Settings& settings, const Roads& roads)
{
    Result result;
    // The 3-axis stock keeps no last-cut tracker and never takes the
    // three-direction mesh algorithm; its revolved elements go straight to
    // its road.
    const bool threeAxis = parameters.threeAxisStock != nullptr &&
                           static_cast<qnvWorkpiece*>(parameters.threeAxisStock) == parameters.workpiece;
    LastCutTracker* tracker = threeAxis && roads.lastCutTracker == &StructureLastCutTracker
                                  ? nullptr
                                  : roads.lastCutTracker(*parameters.workpiece, parameters.interleaving);
    const bool noMeshAlgorithm = threeAxis && roads.isThreeDirection == &IsThreeDirectionStock;
    const bool straight = noMeshAlgorithm && parameters.revolvedSolid != nullptr &&
                          parameters.revolvedSolid == parameters.solid &&
                          roads.revolved == &IntersectMove_Revolved;
    const RevolvedPieceShapes* made = parameters.revolvedShapes;
    const bool shaped = made != nullptr && made->pieces == &pieces &&
                        made->shapes.size() == pieces.traces.size() &&
                        std::memcmp(&made->offset, &parameters.offset, sizeof(float)) == 0;
    const auto cut =
        [&](const qnvGeneralLinearToolTrace& trace, float boxRaise, const RevolvedPieceShape* shape)
    {
        const LinearizedToolTraceSegment piece{&trace, pieces.tolerance, boxRaise, shape};
        const bool mesh = settings.meshTools > 0 || (settings.meshTools < 0 && !noMeshAlgorithm &&
                                                     Force5axisMeshAlgorithm(parameters, pieces, roads));
        if (mesh)
            result.Merge(roads.meshAlgorithm(piece, move, parameters));
        else if (straight)
            result.Merge(IntersectMove_Revolved_3axisModel(piece, *parameters.threeAxisStock, parameters));
        else
            result.Merge(IntersectLinearMove_DispatchSolid(piece, move, parameters, settings, roads));
    };
    const auto track = [&](const qnvGeneralLinearToolTrace& trace)
    {
        if (tracker != nullptr)
            tracker->SetLastCut(parameters.toolElement->GetElementId(), parameters.offset,
                                trace.GetEndFrame());
    };
    const bool noneFar = made != nullptr && made->pieces == &pieces && made->stock == parameters.workpiece
                             ? made->noneFar
                             : NearPart::NoneFar(*parameters.workpiece, pieces);
    if (noneFar)
    {
        for (std::size_t i = 0; i < pieces.traces.size(); ++i)
        {
            cut(pieces.traces[i], 0.0f, shaped ? &made->shapes[i] : nullptr);
            track(pieces.traces[i]);
        }
        return result;
    }
    const NearPart nearPart(*parameters.workpiece, ElementReach(parameters),
                            !roads.isThreeDirection(*parameters.workpiece));
    NearPart::Parts parts;
    for (std::size_t i = 0; i < pieces.traces.size(); ++i)
    {
        const qnvGeneralLinearToolTrace& trace = pieces.traces[i];
        if (!nearPart.Split(trace, parts))
            cut(trace, 0.0f, shaped ? &made->shapes[i] : nullptr);
        for (int k = 0; k < parts.count; ++k)
            cut(parts.trace[k], parts.boxRaise[k], nullptr);
        track(trace);
    }
    return result;
}

Result ThreadingRoad(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters,
                     const Settings& settings, const Roads& roads)
{
    if (!roads.isThreeDirection(*parameters.workpiece))
        Throw(L"Threading is only supported for 5axis model!");
    if (parameters.debugLog && settings.showDebugMessages)
        QNV_LOG_LINE(L"Threading");
    if (parameters.stamp.elementKind == 4 && !pieces.traces.empty() &&
        !HolderMayReachMaterial(static_cast<const qnvThreadToolTrace&>(move), parameters, roads))
        return Result();
    return LinearRoad(move, pieces, parameters, settings, roads);
}
class RevolvedStockDispatcher final : public qnvWorkpieceVisitor
{
public:
    RevolvedStockDispatcher(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                            const Parameters& parameters)
        : m_piece(piece), m_move(move), m_parameters(parameters)
    {
    }
    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        result = NeedsMeshAlgorithm(m_piece, stock, m_parameters)
                     ? MeshAlgorithmRoad(m_piece, m_move, m_parameters)
                     : IntersectMove_Revolved_ExtField(m_piece, stock, m_parameters);
    }
    void Visit(qnvFieldWorkpiece& stock) override
    {
        result = IntersectMove_Revolved_3axisModel(m_piece, stock, m_parameters);
    }
    Result result;

private:
    const LinearizedToolTraceSegment& m_piece;
    const qnvToolTrace& m_move;
    const Parameters& m_parameters;
};

// Constant orientation and a translation along the axis, against it.
bool PlungesAlongAxis(const qnvRevolvedLinearToolTrace& trace)
{
    using Point = cadcam::qnTPoint3d<float>;
    const Point a = trace.GetStoredStartDirection(), b = trace.GetStoredEndDirection();
    if (std::fabs(a.x - b.x) > 1e-6f || std::fabs(a.y - b.y) > 1e-6f || std::fabs(a.z - b.z) > 1e-6f)
        return false;
    const Point t = trace.GetStoredEndPosition() - trace.GetStoredStartPosition();
    const Point c(a.y * t.z - a.z * t.y, a.z * t.x - a.x * t.z, a.x * t.y - a.y * t.x);
    if (std::fabs(c.x) > 1e-6f || std::fabs(c.y) > 1e-6f || std::fabs(c.z) > 1e-6f)
        return false;
    return a.x * t.x + a.y * t.y + a.z * t.z < 0.0f;
}

// Looks the element's intersector up in the map and intersects; false when
// the map yields none. The result holds no box yet (the road adds the
// piece's box after), and the intersection brings none: only flags join.
// The parameters' interleaving is not read: `divisions` is the pass's count.
template <typename Creator>
bool IntersectCached(qnvSolidIntersectorMap& map, const ToolElementUniqueId& id, const Creator& creator,
                     qnvSolidIntersectorStaticOptions options, const qnvRevolvedLinearToolTrace& trace,
                     const Parameters& parameters, std::int32_t divisions, bool unbuffered,
                     float heightOffset, Result& result)
{
    misc::qnAutoPointer<qnvSolidIntersectorInterface> intersector = map.GetIntersector(id, creator, options);
    if (!intersector)
        return false;
    qnvIntersectionRequest request = pieces::RequestOf(options, parameters, unbuffered, heightOffset);
    if (divisions > 1)
        request.scanShare = parameters.scanShare;
    qnvSolidIntersectResult r;
    intersector->Intersect(r, trace, pieces::StampOf(parameters), request);
    result.flags |= pieces::FromIntersect(r, false).flags;
    return true;
}
} // namespace

void Result::Merge(const Result& other)
{
    flags |= other.flags;
    changedBox += other.changedBox;
    profileBox.min.Set(std::min(profileBox.min.x, other.profileBox.min.x),
                       std::min(profileBox.min.y, other.profileBox.min.y));
    profileBox.max.Set(std::max(profileBox.max.x, other.profileBox.max.x),
                       std::max(profileBox.max.y, other.profileBox.max.y));
}

Settings Settings::FromEngine()
{
    const qnvEngineDebug* debug = qnvEngineDebug::GetInstance();
    Settings settings;
    settings.eccentricMode = debug->m_EccentricMode.value;
    settings.meshTools = debug->m_MeshTools.value;
    settings.enablePunching = debug->m_EnablePunching.value;
    settings.skipRetractPunching = debug->m_SkipRetractPunching.value;
    settings.ignoreThreadingMeshHolder = debug->m_IgnoreThreadingMeshHolder.value;
    settings.showDebugMessages = debug->m_ShowDebugMessages.value;
    return settings;
}

void SetSimulationOptions(Parameters& parameters, const ArdevalUtil::qnvExperimentalSettings* options,
                          std::int32_t useTurningToolOctreeSetting)
{
    parameters.correctStampingRotation = options != nullptr && options->m_correctStampingRotation;
    parameters.useTurningToolOctree = useTurningToolOctreeSetting >= 0
                                          ? useTurningToolOctreeSetting == 1
                                          : options != nullptr && options->m_useTurningToolOctree;
}

namespace
{
class RevolvedSolidTeller final : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    void Visit(const cadcam::qnWireSolidDefinition<double>&) override {}
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override {}
    void Visit(const cadcam::qnMeshSolidDefinition<double>&) override {}
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>&) override {}
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>&) override { revolved = true; }
    void Visit(const cadcam::qnSolidDefinition<double>&) override {}
    bool revolved = false;
};

class ThreeAxisStockTeller final : public qnvWorkpieceVisitor
{
public:
    void Visit(qnvExtFieldWorkpiece&) override {}
    void Visit(qnvFieldWorkpiece& stock) override { threeAxis = &stock; }
    qnvFieldWorkpiece* threeAxis = nullptr;
};
} // namespace

void SetKnownKinds(Parameters& parameters, const qnvToolTrace& move)
{
    ForgetKnownKinds(parameters);
    // Only kinds the dispatch would find the same way: a query that fails
    // leaves its kind unknown, and the dispatch meets the failure as before.
    try
    {
        if (parameters.solid != nullptr)
        {
            RevolvedSolidTeller teller;
            parameters.solid->AcceptVisitor(teller);
            if (teller.revolved)
                parameters.revolvedSolid = parameters.solid;
        }
        if (parameters.workpiece != nullptr)
        {
            ThreeAxisStockTeller teller;
            parameters.workpiece->Accept(teller);
            parameters.threeAxisStock = teller.threeAxis;
        }
        if (!ToolTraceUtil::IsHelixThreadCut(move) && !ToolTraceUtil::IsGrindingThreadCut(move))
            parameters.plainMove = &move;
    }
    catch (...)
    {
        ForgetKnownKinds(parameters);
    }
}

void ForgetKnownKinds(Parameters& parameters)
{
    parameters.revolvedSolid = nullptr;
    parameters.threeAxisStock = nullptr;
    parameters.plainMove = nullptr;
}

namespace
{
// The field only while it is in step with the milling model: the check may
// run inside a parallel pass, where no conversion may start.
const qnvRotationalField* UpToDateRotationalField(qnvWorkpiece& stock, std::int32_t& turningAxis)
{
    auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (three == nullptr)
        return nullptr;
    qnvUpdatedRenderable_RotationalFieldInstance& instance = three->GetRotationalFieldInstance();
    if (!instance.IsUpToDate(instance.GetTurningAxis()))
        return nullptr;
    turningAxis = instance.GetTurningAxis();
    return &instance.GetField();
}
} // namespace

const Roads& DefaultRoads()
{
    static const Roads roads{ToolSpindleRoad,       CollisionMeshRoad,      TurningRoad,
                             GrindingRoad,          IntersectMove_Revolved, MeshAlgorithmRoad,
                             ExtrudedRoad,          PunchingRoad,           WireRoad,
                             IsThreeDirectionStock, StructureLastCutTracker, UpToDateRotationalField};
    return roads;
}

Result IntersectMove(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters)
{
    return IntersectMove(move, pieces, parameters, Settings::FromEngine(), DefaultRoads());
}

Result IntersectMove(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters,
                     const Settings& settings, const Roads& roads)
{
    const qnvTool& tool = parameters.toolElement->GetOwningTool();
    if (tool.GetGenericTool() == nullptr)
        ThrowNamed("Ardeval::qnvMoveIntersection::IntersectMove", L"can only intersect with generic tool");
    const bool debug = parameters.debugLog && settings.showDebugMessages;
    if (debug)
    {
        const cadcam::qnTool& kind = tool.GetTool();
        QNV_LOG_LINE(L" Movetype: " << typeid(move).name() << L", tooltype: " << typeid(kind).name());
    }
    parameters.nailCallback->SetNailDirection(qnvCoordinateSelector(2));

    // Only the linear road reads the shapes and the shared scan set-up made
    // beforehand; the others may keep their parameters beyond the pass.
    const auto unshaped = [&]
    {
        Parameters p = parameters;
        p.revolvedShapes = nullptr;
        p.scanShare = nullptr;
        ForgetKnownKinds(p);
        return p;
    };
    const bool plain = parameters.plainMove == &move;
    if ((parameters.eccentric && settings.eccentricMode != 0) || settings.eccentricMode == 1)
        return roads.toolSpindle(move, pieces, unshaped());

    Result result;
    const qnvWorkpiece& stock = *parameters.workpiece;
    if (!parameters.removesMaterial && parameters.offset > 0.0f &&
        parameters.additionalToolData->IsMeshToolElement(parameters.toolElement->GetElementId()) &&
        roads.isThreeDirection(stock))
        result = roads.collisionMesh(move, pieces, unshaped());
    else if (parameters.turningMode)
    {
        if (!roads.isThreeDirection(stock))
            Throw(
                L"Turning mode (stock spindle on) is not supported for the 3x-model. Please chose 5x-model!");
        if (parameters.interleaving.divisionCount != 1)
            Throw(L"Turning simulation does not support multi-threading on nails!");
        result = roads.turning(move, pieces, unshaped());
    }
    // The holder of a thread move on a three-direction stock takes the
    // threading road too, for its reach check; only flutes are refused on
    // a 3-axis stock.
    else if ((parameters.stamp.elementKind == 1 ||
              (parameters.stamp.elementKind == 4 && roads.isThreeDirection(stock))) &&
             !plain && ToolTraceUtil::IsHelixThreadCut(move))
    {
        if (dynamic_cast<const qnvThreadToolTrace*>(&move) == nullptr)
            Throw(L"Unexpected trace-type in qnvMoveIntersection::IntersectMove!");
        result = ThreadingRoad(move, pieces, parameters, settings, roads);
    }
    else if (!plain && ToolTraceUtil::IsGrindingThreadCut(move))
    {
        if (!roads.isThreeDirection(stock))
            Throw(L"Grinding is only supported for 5axis model");
        result = roads.grinding(move, pieces, unshaped());
    }
    else if (!debug)
        return LinearRoad(move, pieces, parameters, settings, roads); // no copy of the result
    else
        result = LinearRoad(move, pieces, parameters, settings, roads);

    if (debug)
        QNV_LOG_LINE(L"Intersected: " << (result.flags & 1u) << L", buffered: "
                                      << ((result.flags >> 1) & 1u));
    return result;
}

bool IsPlainCut(const Parameters& parameters, const qnvToolTrace& move, const LinearizedMove& pieces,
                const RevolvedPieceShapes& shapes, const Settings& settings, const Roads& roads)
{
    const Parameters& p = parameters;
    // IntersectMove: its checks pass and none of its roads before the linear one is taken.
    const qnvAbstractNailCallback* callback = p.nailCallback;
    if (p.toolElement == nullptr || p.toolElement->GetOwningTool().GetGenericTool() == nullptr ||
        callback == nullptr || typeid(*callback) != typeid(qnvNailCallbackDoNothing) || p.debugLog)
        return false;
    if ((p.eccentric && settings.eccentricMode != 0) || settings.eccentricMode == 1 || !p.removesMaterial ||
        p.turningMode || p.plainMove != &move)
        return false;
    // The linear road: no tracker, no mesh algorithm, every piece whole to the 3-axis road.
    const bool threeAxis =
        p.threeAxisStock != nullptr && static_cast<qnvWorkpiece*>(p.threeAxisStock) == p.workpiece;
    if (!threeAxis || roads.lastCutTracker != &StructureLastCutTracker ||
        roads.isThreeDirection != &IsThreeDirectionStock || roads.revolved != &IntersectMove_Revolved ||
        p.revolvedSolid == nullptr || p.revolvedSolid != p.solid || settings.meshTools > 0)
        return false;
    if (shapes.pieces != &pieces || shapes.shapes.size() != pieces.traces.size() ||
        std::memcmp(&shapes.offset, &p.offset, sizeof(float)) != 0 || shapes.stock != p.workpiece ||
        !shapes.noneFar)
        return false;
    // The 3-axis road: a cut that neither checks nor adds.
    return !p.collisionCheck && !p.additive;
}

Result IntersectLinearMove_DispatchSolid(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                                         const Parameters& parameters, const Settings& settings,
                                         const Roads& roads)
{
    SolidDispatcher dispatcher(piece, move, parameters, settings, roads);
    parameters.solid->AcceptVisitor(dispatcher);
    return dispatcher.result;
}

bool Force5axisMeshAlgorithm(const Parameters& parameters, const LinearizedMove& pieces, const Roads& roads)
{
    if (!roads.isThreeDirection(*parameters.workpiece))
        return false;
    if (std::none_of(pieces.traces.begin(), pieces.traces.end(), ExceedsTolerance))
        return false;
    const std::int32_t mode =
        parameters.additionalToolData
            ->GetToolBehavior(static_cast<std::uint64_t>(std::max(parameters.stamp.moveIndex, 0)),
                              parameters.toolElement->GetToolIndex())
            .FiveAxisToleranceMode;
    if (mode == 1)
        return false;
    if (mode == 2)
        return true;
    ThrowNamed("Ardeval::qnvMoveIntersection::Force5axisMeshAlgorithm", L"unimplemented tolerance mode");
}

namespace
{
// A swept box grown by the offset and the chord tolerance, and at least by a
// hundred-thousandth of its diagonal beyond the tool.
cadcam::qn3dBoundingBox<float> Grown(cadcam::qn3dBoundingBox<float> box, float radius, float length,
                                     float offset, float chordTolerance)
{
    if (!box.IsInitialized())
        return box;
    const float diagonal = box.GetDiagonalLength();
    const float grow =
        std::max({offset + chordTolerance, 1e-5f * diagonal - radius, 1e-5f * diagonal - length / 2.0f});
    box.Inflate(grow, grow, grow);
    return box;
}
} // namespace

cadcam::qn3dBoundingBox<float> GetRevolvedSweptBox(const qnvRevolvedLinearToolTrace& trace,
                                                   const cadcam::ToolElementProfileData& profile,
                                                   float offset, float chordTolerance)
{
    return GetRevolvedSweptBox(trace, profile.GetDiameter(), profile.GetHeight(), profile.GetBottom(), offset,
                               chordTolerance);
}

cadcam::qn3dBoundingBox<float> GetRevolvedSweptBox(const qnvRevolvedLinearToolTrace& trace, float diameter,
                                                   float length, float zShift, float offset,
                                                   float chordTolerance)
{
    using Point = cadcam::qnTPoint3d<float>;
    const auto unit = [](Point a)
    {
        const float n = a.GetLength();
        return n > 0.0f ? a * (1.0f / n) : Point(0.0f, 0.0f, 1.0f);
    };
    const qnvPosition start = trace.GetStartPosition(), end = trace.GetEndPosition();
    const Point a0 = unit(start.direction), a1 = unit(end.direction);
    const float radius = diameter / 2.0f;
    cadcam::qn3dBoundingBox<float> box = qnSweepBBox::ComputeCylinderSweep(
        start.position + a0 * zShift, end.position + a1 * zShift, a0, a1, radius, length);
    return Grown(box, radius, length, offset, chordTolerance);
}

namespace
{
bool IsUp(const cadcam::qnTPoint3d<float>& a)
{
    const float up[3] = {0.0f, 0.0f, 1.0f};
    return std::memcmp(&a.x, &up[0], sizeof(float)) == 0 && std::memcmp(&a.y, &up[1], sizeof(float)) == 0 &&
           std::memcmp(&a.z, &up[2], sizeof(float)) == 0;
}

// GetRevolvedSweptBox of a trace whose axis is +Z bit for bit at both ends,
// for finite profile values: the very operations in their order, less the
// steps that leave such an axis as it is (clean-up, normalising, the axis
// tests, the disc extents' choice).
cadcam::qn3dBoundingBox<float> UprightSweptBox(const cadcam::qnTPoint3d<float>& start,
                                               const cadcam::qnTPoint3d<float>& end, float diameter,
                                               float length, float zShift, float offset, float chordTolerance)
{
    using Point = cadcam::qnTPoint3d<float>;
    const float radius = diameter / 2.0f;
    const float flat = 0.0f * zShift;
    const Point p0(start.x + flat, start.y + flat, start.z + zShift);
    const Point p1(end.x + flat, end.y + flat, end.z + zShift);
    const float across = 0.0f * length;
    const Point top(across, across, length);
    const Point t0 = p0 + top, t1 = p1 + top;
    const Point lo(std::min(std::min(p0.x, p1.x), std::min(t0.x, t1.x)),
                   std::min(std::min(p0.y, p1.y), std::min(t0.y, t1.y)),
                   std::min(std::min(p0.z, p1.z), std::min(t0.z, t1.z)));
    const Point hi(std::max(std::max(p0.x, p1.x), std::max(t0.x, t1.x)),
                   std::max(std::max(p0.y, p1.y), std::max(t0.y, t1.y)),
                   std::max(std::max(p0.z, p1.z), std::max(t0.z, t1.z)));
    const Point o(radius, radius, radius * 0.0f);
    const Point a = lo - o, b = hi + o;
    cadcam::qn3dBoundingBox<float> box;
    box.min = Point(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    box.max = Point(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return Grown(box, radius, length, offset, chordTolerance);
}
} // namespace

FarBounds GetFarBounds(const qnvWorkpiece& stock)
{
    FarBounds bounds;
    const cadcam::qn3dBoundingBox<float>& field = stock.GetFieldBox();
    if (!field.IsInitialized())
        return bounds;
    bounds.field = true;
    const double size = double((field.max - field.min).GetLength()) + double(0.0f);
    const double lo[3] = {field.min.x, field.min.y, field.min.z};
    const double hi[3] = {field.max.x, field.max.y, field.max.z};
    for (int k = 0; k < 3; ++k)
    {
        bounds.low[k] = lo[k] - 8.0 * size;
        bounds.high[k] = hi[k] + 8.0 * size;
    }
    return bounds;
}

bool NoPieceFar(const FarBounds& bounds, const LinearizedMove& pieces)
{
    if (!bounds.field)
        return true;
    const auto near = [&](const qnvToolTrace::Point& p)
    {
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
            if (!(c[k] >= bounds.low[k] && c[k] <= bounds.high[k]))
                return false;
        return true;
    };
    // The pieces are of that very type: their frames need no virtual call.
    for (const qnvGeneralLinearToolTrace& piece : pieces.traces)
        if (!near(piece.qnvGeneralLinearToolTrace::GetStartFrame().position) ||
            !near(piece.qnvGeneralLinearToolTrace::GetEndFrame().position))
            return false;
    return true;
}

bool NoPieceFar(const qnvWorkpiece& stock, const LinearizedMove& pieces)
{
    return NearPart::NoneFar(stock, pieces);
}

bool BuildRevolvedPieceShapes(const LinearizedMove& pieces, const qnvToolElement& element,
                              const qnvAdditionalToolData& data, float offset, RevolvedPieceShapes& into)
{
    return BuildRevolvedPieceShapes(pieces, data.FindToolElementProfileData(element.GetElementId()), offset,
                                    into);
}

bool BuildRevolvedPieceShapes(const LinearizedMove& pieces, const cadcam::ToolElementProfileData* found,
                              float offset, RevolvedPieceShapes& into)
{
    into.pieces = nullptr;
    into.offset = offset;
    into.shapes.clear();
    into.stock = nullptr;
    // Only the revolved roads read the shapes: for an element of another
    // solid that has the data anyway they are made for nothing, never wrong.
    if (found == nullptr)
        return false;
    // The steps of PrepareRevolvedPiece before it reads the stock.
    const cadcam::ToolElementProfileData& profile = *found;
    const float diameter = profile.GetDiameter(), length = profile.GetHeight(), zShift = profile.GetBottom();
    const bool finite = std::isfinite(diameter) && std::isfinite(length) && std::isfinite(zShift);
    into.shapes.resize(pieces.traces.size());
    qnvRevolvedLinearToolTrace trace;
    for (std::size_t i = 0; i < pieces.traces.size(); ++i)
    {
        pieces.traces[i].ToRevolvedLinearTrace(trace);
        RevolvedPieceShape& shape = into.shapes[i];
        shape.startPosition = trace.GetStoredStartPosition();
        shape.startDirection = trace.GetStoredStartDirection();
        shape.endPosition = trace.GetStoredEndPosition();
        shape.endDirection = trace.GetStoredEndDirection();
        shape.box = finite && IsUp(shape.startDirection) && IsUp(shape.endDirection)
                        ? UprightSweptBox(shape.startPosition, shape.endPosition, diameter, length, zShift,
                                          offset, pieces.tolerance)
                        : GetRevolvedSweptBox(trace, profile, offset, pieces.tolerance);
    }
    into.pieces = &pieces;
    return true;
}

void SnapPieceShapes(RevolvedPieceShapes& shapes, qnvWorkpiece& stock)
{
    // Only the very kind: a stock derived from it may answer box tests its own way.
    qnvFieldWorkpiece* const field =
        typeid(stock) == typeid(qnvFieldWorkpiece) ? static_cast<qnvFieldWorkpiece*>(&stock) : nullptr;
    for (RevolvedPieceShape& shape : shapes.shapes)
    {
        shape.nailsStock = nullptr;
        if (field != nullptr && shape.box.IsInitialized())
        {
            const qnvAlignedBox3 aligned = pieces::Aligned(shape.box);
            shape.nails = field->GetBoxNails(aligned);
            shape.nailsMeet = field->MeetsField(aligned);
            const float originZ = field->GetFieldOrigin().z;
            shape.nailsZ0 = aligned.min.z - originZ;
            shape.nailsZ1 = aligned.max.z - originZ;
            shape.nailsStock = field;
        }
        qnvRevolvedLinearToolTrace trace(shape.startPosition, shape.startDirection, shape.endPosition,
                                         shape.endDirection);
        shape.own = TraceJointMap::SnapOwnEnds(trace, shapes.stockExtent);
        const TraceJointMap::OwnSnap& o = shape.own;
        using Point = cadcam::qnTPoint3d<float>;
        const qnvRevolvedLinearToolTrace snapped(
            Point(o.start[0], o.start[1], o.start[2]), Point(o.startAxis[0], o.startAxis[1], o.startAxis[2]),
            Point(o.end[0], o.end[1], o.end[2]), Point(o.endAxis[0], o.endAxis[1], o.endAxis[2]));
        shape.ownAxisUp = GetOrientationFlags(snapped).axisUp;
        shape.ownAxial = PlungesAlongAxis(snapped);
        shape.ownExtent = shapes.stockExtent;
        shape.ownMade = true;
    }
}
} // namespace qnvMoveIntersection
} // namespace Ardeval

namespace Ardeval
{
namespace qnvMoveIntersection
{
Result IntersectMove_Revolved(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                              const Parameters& parameters)
{
    RevolvedStockDispatcher dispatcher(piece, move, parameters);
    parameters.workpiece->Accept(dispatcher);
    return dispatcher.result;
}

bool pieces::PrepareRevolvedPiece(const LinearizedToolTraceSegment& piece, qnvWorkpiece& stock,
                                  const Parameters& parameters, qnvRevolvedLinearToolTrace& trace,
                                  cadcam::qn3dBoundingBox<float>& box)
{
    if (piece.shape != nullptr)
    {
        trace.SetStart(piece.shape->startPosition, piece.shape->startDirection);
        trace.SetEnd(piece.shape->endPosition, piece.shape->endDirection);
        box = piece.shape->box;
    }
    else
    {
        piece.trace->ToRevolvedLinearTrace(trace);
        const cadcam::ToolElementProfileData& profile =
            parameters.additionalToolData->GetToolElementProfileData(parameters.toolElement->GetElementId());
        box = GetRevolvedSweptBox(trace, profile, parameters.offset, piece.chordTolerance);
    }
    if (!box.IsInitialized())
        return false;
    if (piece.boxRaise > 0.0f)
        box.max.z += piece.boxRaise;
    // The raise moves the top only: the nails made beforehand still hold.
    if (!parameters.additive && piece.shape != nullptr && piece.shape->nailsStock == &stock)
        return !piece.shape->nailsStock->IsBoxEmptyWithNails(Aligned(box), parameters.interleaving,
                                                             piece.shape->nails);
    return !(!parameters.additive ? stock.IsBoxEmpty(Aligned(box), parameters.interleaving)
                                  : MissesFieldBox(stock, box));
}

namespace
{
// What the default creators build from.
// The profile is looked up only when an intersector is made: a move whose
// intersector is cached reads none (the road has read it for the piece
// before, or the prepared shapes were made from it).
struct CreatorInputs
{
    const cadcam::qnSolidDefinition<double>* solid;
    const qnvToolElement* element;
    const qnvAdditionalToolData* data;
    qnvFieldWorkpiece* stock;

    CreatorInputs(const Parameters& parameters, qnvFieldWorkpiece& field)
        : solid(parameters.solid), element(parameters.toolElement), data(parameters.additionalToolData),
          stock(&field)
    {
    }
    misc::qnAutoPointer<qnvSolidIntersectorInterface>
    Primitive(const qnvSolidIntersectorStaticOptions& options) const
    {
        return qnvSolidIntersectorFactory::CreateThreeAxisCollection(options, *solid, element->GetZShift(),
                                                                     *stock);
    }
    misc::qnAutoPointer<qnvSolidIntersectorInterface>
    General(const qnvSolidIntersectorStaticOptions& options) const
    {
        return qnvSolidIntersectorFactory::CreateOneSidedIntersectors(
            options, data->GetToolElementProfileData(element->GetElementId()), element->GetElementIndex(),
            *stock);
    }
};
} // namespace

ThreeAxisCreators DefaultThreeAxisCreators(const Parameters& parameters, qnvFieldWorkpiece& stock)
{
    const CreatorInputs in(parameters, stock);
    ThreeAxisCreators creators;
    creators.primitive = [in](const qnvSolidIntersectorStaticOptions& options)
    { return in.Primitive(options); };
    creators.general = [in](const qnvSolidIntersectorStaticOptions& options) { return in.General(options); };
    return creators;
}

namespace
{
template <typename Primitive, typename General>
Result Revolved3Axis(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                     const Parameters& parameters, const Primitive& primitive, const General& general);
} // namespace

Result IntersectMove_Revolved_3axisModel(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                                         const Parameters& parameters)
{
    // The default creators are called directly: no std::function per piece.
    const CreatorInputs in(parameters, stock);
    return Revolved3Axis(
        piece, stock, parameters,
        [&in](const qnvSolidIntersectorStaticOptions& options) { return in.Primitive(options); },
        [&in](const qnvSolidIntersectorStaticOptions& options) { return in.General(options); });
}

Result IntersectMove_Revolved_3axisModel(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                                         const Parameters& parameters, const ThreeAxisCreators& creators)
{
    return Revolved3Axis(piece, stock, parameters, creators.primitive, creators.general);
}

namespace
{
Result Plain3AxisPiece(const RevolvedPieceShape& shape, float chordTolerance, float extent,
                       qnvFieldWorkpiece& stock, const Parameters& parameters,
                       const FieldInterleaving& interleaving);
} // namespace

Result CutPlain3Axis(const LinearizedMove& pieces, const RevolvedPieceShapes& shapes,
                     const Parameters& parameters, const FieldInterleaving& interleaving)
{
    qnvFieldWorkpiece& stock = *parameters.threeAxisStock;
    // One piece's result as it is: merged into an empty one it reaches the
    // move's result with the same bits.
    if (shapes.shapes.size() == 1)
        return Plain3AxisPiece(shapes.shapes[0], pieces.tolerance, shapes.stockExtent, stock, parameters,
                               interleaving);
    Result result;
    for (const RevolvedPieceShape& shape : shapes.shapes)
        result.Merge(
            Plain3AxisPiece(shape, pieces.tolerance, shapes.stockExtent, stock, parameters, interleaving));
    return result;
}

namespace
{
// The primitive intersection through the members of the intersector the
// last look-up found, called in turn on the move's points as the collection
// calls them, with the request's fields they read; false when the map has
// no such members (then IntersectCached).
bool IntersectPlainMembers(qnvSolidIntersectorMap& map, const ToolElementUniqueId& id,
                           qnvSolidIntersectorStaticOptions options, const cadcam::qnTPoint3d<float>& start,
                           const cadcam::qnTPoint3d<float>& end, const Parameters& parameters,
                           std::int32_t divisions, bool unbuffered, float heightOffset, Result& result)
{
    const qnvSolidIntersectorMap::PlainMembers* plain = map.FindPlain(id, options);
    if (plain == nullptr)
        return false;
    const qnvNailCallbackCaller caller(parameters.nailCallback, heightOffset);
    const bool atOnce = unbuffered || options.useSharedBuffer;
    SI::qnvSIScanShare* const share = divisions > 1 ? parameters.scanShare : nullptr;
    const MoveStampInfo stamp = pieces::StampOf(parameters);
    // The members' results ORed as the collection ORs them, read as
    // FromIntersect reads them.
    bool changed = false, pending = false;
    for (std::size_t k = 0; k < plain->count; ++k)
    {
        qnvSolidIntersectResult r;
        plain->members[k]->IntersectPoints(r, start, end, stamp, caller, parameters.removesMaterial, atOnce,
                                           share);
        changed = changed | r.nailsChanged;
        pending = pending | r.reservedPending | r.bufferPending | r.runOpen;
    }
    if (changed)
        result.flags |= Result::kIntersected;
    if (pending)
        result.flags |= Result::kBuffered;
    return true;
}

// The joint snap of the piece's revolved trace and the road's reading of
// it: the axis up at both ends, and a plunge along the axis.
inline void SnapPiece(qnvRevolvedLinearToolTrace& trace, const RevolvedPieceShape* shape, float extent,
                      qnvFieldIntersectionStructure& structure, const ToolElementUniqueId& id, bool& axisUp,
                      bool& axial)
{
    // The own snap made for every division serves where the joint leaves
    // the start as it is.
    const bool own =
        shape != nullptr && shape->ownMade && std::memcmp(&shape->ownExtent, &extent, sizeof extent) == 0;
    TraceJointMap& joints = structure.GetTraceJointMap();
    const TraceJointMap::Key key{id.first, id.second};
    bool asOwn = false;
    if (own)
        asOwn = joints.SnapAsOwn(trace, key, extent, shape->own);
    else
        joints.SnapTrace(trace, key, extent);
    if (asOwn)
    {
        axisUp = shape->ownAxisUp;
        axial = shape->ownAxial;
    }
    else
    {
        axisUp = GetOrientationFlags(trace).axisUp;
        axial = PlungesAlongAxis(trace);
    }
}

inline cadcam::qnTPoint3d<float> OwnStart(const TraceJointMap::OwnSnap& own)
{
    return cadcam::qnTPoint3d<float>(own.start[0], own.start[1], own.start[2]);
}

// The static options of the pass's intersectors.
qnvSolidIntersectorStaticOptions CutOptions(const Parameters& parameters,
                                            const FieldInterleaving& interleaving, float chordTolerance,
                                            bool axisUp)
{
    qnvSolidIntersectorStaticOptions options;
    options.interleaving = interleaving;
    options.offset = parameters.offset;
    options.radialOffset = chordTolerance;
    options.cutValue = parameters.approximationTolerance;
    options.useSharedBuffer = parameters.unbuffered;
    options.verticalAxis = axisUp;
    options.stampInterpolationFlag = parameters.correctStampingRotation;
    options.additive = false;
    return options;
}

// A piece whose box holds no material in this division (or misses the
// field) is not cut here, yet a run of its element left open here ends as
// the cut would end it: the move that breaks the run is the one credited
// with its owed end, at every division count. Without this the end waited
// for the division's next move in material, which a serial cut need not
// share. Report-only passes keep their old way.
Result EndRunOfPassedPiece(const cadcam::qnTPoint3d<float>& ownStart, bool axisUp,
                           const cadcam::qn3dBoundingBox<float>& box, float chordTolerance, float extent,
                           qnvFieldIntersectionStructure& structure, qnvFieldWorkpiece& stock,
                           const Parameters& parameters, const FieldInterleaving& interleaving)
{
    Result result;
    if (!axisUp || !parameters.removesMaterial || qnvEngineDebug::GetInstance()->m_UseNew5xSolidsOnly.value)
        return result;
    const ToolElementUniqueId id = ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId());
    qnvSolidIntersectorStaticOptions options = CutOptions(parameters, interleaving, chordTolerance, true);
    options.use3AxisIntersectors = true;
    const qnvSolidIntersectorMap::PlainMembers plain =
        structure.GetSolidIntersectorMap().PeekPlain(id, options);
    if (plain.count == 0)
        return result;
    const float originZ = stock.GetFieldOrigin().z;
    const TraceJointMap::Key key{id.first, id.second};
    cadcam::qnTPoint3d<float> start = structure.GetTraceJointMap().SnappedStart(ownStart, key, extent);
    start.z -= originZ;
    const qnvNailCallbackCaller caller(parameters.nailCallback, originZ);
    const MoveStampInfo stamp = pieces::StampOf(parameters);
    bool changed = false;
    for (std::size_t k = 0; k < plain.count; ++k)
        changed = plain.members[k]->EndRunBefore(start, stamp, caller) || changed;
    if (changed)
    {
        result.flags |= Result::kIntersected;
        result.changedBox += box;
    }
    return result;
}

// The road from the snapped trace on: the parameters' interleaving is not
// read, the pass's is given. kPlain: the primitive intersectors are reached
// through the map's plain members where it has them.
template <bool kPlain, typename Primitive, typename General>
Result Snapped3Axis(const qnvRevolvedLinearToolTrace& trace, bool axisUp, bool axial, float chordTolerance,
                    const cadcam::qn3dBoundingBox<float>& box, qnvFieldIntersectionStructure& structure,
                    const ToolElementUniqueId& id, qnvFieldWorkpiece& stock, const Parameters& parameters,
                    const FieldInterleaving& interleaving, const Primitive& primitive, const General& general)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool showDebug = settings->m_ShowDebugMessages.value;
    // The intersectors work in field heights.
    using Point = cadcam::qnTPoint3d<float>;
    const float originZ = stock.GetFieldOrigin().z;
    const Point down(0.0f, 0.0f, originZ);
    const Point start = trace.GetStoredStartPosition() - down, end = trace.GetStoredEndPosition() - down;
    const auto shifted = [&]
    {
        return qnvRevolvedLinearToolTrace(start, trace.GetStoredStartDirection(), end,
                                          trace.GetStoredEndDirection());
    };

    if (parameters.collisionCheck && (parameters.stamp.elementKind == 1 || axial))
        structure.Finish();

    const bool unbuffered =
        parameters.unbuffered || (parameters.collisionCheck && (!axisUp || parameters.flushCheck || axial)) ||
        (parameters.nailCallback != nullptr && parameters.nailCallback->needsImmediateResults);

    qnvSolidIntersectorStaticOptions options = CutOptions(parameters, interleaving, chordTolerance, axisUp);

    qnvSolidIntersectorMap& map = structure.GetSolidIntersectorMap();
    const std::int32_t divisions = interleaving.divisionCount;
    Result result;
    bool done = false;
    if (axisUp && !settings->m_UseNew5xSolidsOnly.value)
    {
        options.use3AxisIntersectors = true;
        // Only failures that mean "cannot handle this element" fall back;
        // running out of memory and anything unknown pass on.
        try
        {
            if constexpr (kPlain)
                done = IntersectPlainMembers(map, id, options, start, end, parameters, divisions, unbuffered,
                                             originZ, result);
            if (!done)
                done = IntersectCached(map, id, primitive, options, shifted(), parameters, divisions,
                                       unbuffered, originZ, result);
        }
        catch (const misc::qnException& e)
        {
            if (showDebug)
                QNV_LOG_LINE(L"Could not use old 3x-intersectors: " << e.GetFullMessage()
                                                                    << L". Using new general intersectors!");
        }
        catch (const std::bad_alloc&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            if (showDebug)
                QNV_LOG_LINE(L"Could not use old 3x-intersectors: " << e.what()
                                                                    << L". Using new general intersectors!");
        }
    }
    if (!done)
    {
        options.use3AxisIntersectors = false;
        if (!IntersectCached(map, id, general, options, shifted(), parameters, divisions, unbuffered, originZ,
                             result))
            Throw(L"Could not subtract with a general solid-intersector on a height-field!");
    }
    if (parameters.removesMaterial && (result.flags & (Result::kIntersected | Result::kBuffered)) != 0)
        result.changedBox += box;
    return result;
}

template <typename Primitive, typename General>
Result Revolved3Axis(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                     const Parameters& parameters, const Primitive& primitive, const General& general)
{
    if (parameters.debugLog && qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"MillingRevolved_3axisModel");
    qnvRevolvedLinearToolTrace trace;
    cadcam::qn3dBoundingBox<float> box;
    const RevolvedPieceShapes* made = parameters.revolvedShapes;
    const qnvWorkpiece& any = stock;
    const auto stockExtent = [&]
    { return made != nullptr && made->stock == &any ? made->stockExtent : stock.GetLargestExtent(); };
    if (!pieces::PrepareRevolvedPiece(piece, stock, parameters, trace, box))
    {
        if (!box.IsInitialized() || parameters.additive)
            return Result();
        // As the plain road passes it by.
        const float extent = stockExtent();
        const RevolvedPieceShape* shape = piece.shape;
        const bool own =
            shape != nullptr && shape->ownMade && std::memcmp(&shape->ownExtent, &extent, sizeof extent) == 0;
        const TraceJointMap::OwnSnap snap = own ? shape->own : TraceJointMap::SnapOwnEnds(trace, extent);
        bool axisUp = own && shape->ownAxisUp;
        if (!own)
        {
            using P = cadcam::qnTPoint3d<float>;
            const qnvRevolvedLinearToolTrace snapped(
                P(snap.start[0], snap.start[1], snap.start[2]),
                P(snap.startAxis[0], snap.startAxis[1], snap.startAxis[2]),
                P(snap.end[0], snap.end[1], snap.end[2]),
                P(snap.endAxis[0], snap.endAxis[1], snap.endAxis[2]));
            axisUp = GetOrientationFlags(snapped).axisUp;
        }
        return EndRunOfPassedPiece(OwnStart(snap), axisUp, box, piece.chordTolerance, extent,
                                   stock.GetFieldStructures().Get(parameters.interleaving), stock, parameters,
                                   parameters.interleaving);
    }
    const std::uint64_t elementId = parameters.toolElement->GetElementId();
    qnvFieldIntersectionStructure& structure = stock.GetFieldStructures().Get(parameters.interleaving);
    const ToolElementUniqueId id = ToolElementUniqueId::FromElementId(elementId);
    const float extent = stockExtent();
    bool axisUp = false, axial = false;
    SnapPiece(trace, piece.shape, extent, structure, id, axisUp, axial);
    return Snapped3Axis<false>(trace, axisUp, axial, piece.chordTolerance, box, structure, id, stock,
                               parameters, parameters.interleaving, primitive, general);
}

// One piece of a plain cut (IsPlainCut), as Revolved3Axis cuts it with the
// piece's prepared shape and the given interleaving.
Result Plain3AxisPiece(const RevolvedPieceShape& shape, float chordTolerance, float extent,
                       qnvFieldWorkpiece& stock, const Parameters& parameters,
                       const FieldInterleaving& interleaving)
{
    const cadcam::qn3dBoundingBox<float>& box = shape.box;
    if (!box.IsInitialized())
        return Result();
    qnvFieldIntersectionStructure* structure = nullptr;
    if (shape.nailsStock == &stock)
    {
        // The field's meeting and the box's heights made with the nails.
        if (!shape.nailsMeet || stock.IsMeetingBoxEmpty(pieces::Aligned(box), shape.nailsZ0, shape.nailsZ1,
                                                        interleaving, shape.nails, structure))
        {
            if (!shape.ownMade)
                return Result();
            if (structure == nullptr)
                structure = &stock.GetFieldStructures().Get(interleaving);
            return EndRunOfPassedPiece(OwnStart(shape.own), shape.ownAxisUp, box, chordTolerance, extent,
                                       *structure, stock, parameters, interleaving);
        }
    }
    else if (stock.IsBoxEmpty(pieces::Aligned(box), interleaving))
        return Result();
    if (structure == nullptr)
        structure = &stock.GetFieldStructures().Get(interleaving);
    qnvRevolvedLinearToolTrace trace(shape.startPosition, shape.startDirection, shape.endPosition,
                                     shape.endDirection);
    const ToolElementUniqueId id = ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId());
    bool axisUp = false, axial = false;
    SnapPiece(trace, &shape, extent, *structure, id, axisUp, axial);
    const CreatorInputs in(parameters, stock);
    return Snapped3Axis<true>(
        trace, axisUp, axial, chordTolerance, box, *structure, id, stock, parameters, interleaving,
        [&in](const qnvSolidIntersectorStaticOptions& options) { return in.Primitive(options); },
        [&in](const qnvSolidIntersectorStaticOptions& options) { return in.General(options); });
}
} // namespace
} // namespace qnvMoveIntersection
} // namespace Ardeval

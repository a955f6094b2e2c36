/*
 * Builds triangles after pulling the points onto the surfaces swept by the simulated moves.
 * BuildTriangles repairs the graph, moves the points and then calls the base class, which
 * therefore works on the moved positions. The other methods ask the same sweep for the nearest
 * swept surface: to rebuild polygons where a cut meets untouched stock, to accept or turn down a
 * feature point, and to choose the edge to flip. A move index of -1 marks an untouched vertex.
 * Without a simulation list the points stay put and these queries find nothing.
 */
#include <qnArdevalCore/triangulation/nailneighbour/qnvSweepDistDCELTriangulator.h>

#include "qnvNailNeighbourErrors.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <algorithm>
#include <exception>
#include <limits>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
namespace
{
constexpr const char* kClass = "Ardeval::NailNeighbourTriangulator::Components::qnvSweepDistDCELTriangulator";

// A cut vertex survives between cut neighbours only with a normal this different from both.
constexpr float kKeepVertexDot = 0.9f;

// One debug draw group and its colour. BuildTriangles walks the table twice, to colour the groups
// before the work and to draw them after it.
struct ColourGroup
{
    const wchar_t* name;
    float r, g, b;
};
constexpr ColourGroup kColourGroups[] = {
    {L"red", 1, 0, 0}, {L"green", 0, 1, 0}, {L"blue", 0, 0, 1}, {L"black", 0, 0, 0}, {L"white", 1, 1, 1}};

float SweepDot(const Vector3f& a, const Vector3f& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3f Minus(const Vector3f& a, const Vector3f& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vector3f SweepCross(const Vector3f& a, const Vector3f& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
} // namespace

qnvSweepDistDCELTriangulator::qnvSweepDistDCELTriangulator(
    const NailNeighbourTriangulationParameters& parameters)
    : qnvEdgeSharpeningDCELTriangulator(parameters)
{
    if (parameters.simulationList == nullptr)
        return;
    simulation = std::make_shared<qnvMoveListView>(*parameters.simulationList, qnvLocalMoveList::Region());
    if (parameters.simulationList->moveList.GetMoveCache())
        ThrowQualifiedError(kClass, "qnvSweepDistDCELTriangulator",
                            L"SweepDistDCELTriangulator does not support move caching yet.");
}

qnvSweepDistDCELTriangulator::~qnvSweepDistDCELTriangulator() = default;

bool qnvSweepDistDCELTriangulator::BuildTriangles(TriangulatorData& td)
{
    for (const ColourGroup& c : kColourGroups)
        GetDebugDrawGroup(c.name).SetColor(c.r, c.g, c.b);
    // The counters cover one call; a second run starts again from zero.
    m_snapped = 0;
    m_flips = 0;
    QNV_DEBUG_LINE(L"Repair Graph");
    RepairGraph(td);
    QNV_DEBUG_LINE(L"Move all points to sweep");
    MoveAllPointsToSweep(td);
    QNV_DEBUG_LINE(L"BuildTrianglesFromHalfEdgeGraph");
    const bool result = qnvEdgeSharpeningDCELTriangulator::BuildTriangles(td);
    QNV_DEBUG_LINE(L"Done");
    // Drawn into the selected context only; without one the groups wait for the scene.
    if (!qnvEngineDebug::GetInstance()->m_HideDebugDraw.value &&
        ArdevalUtil::qnGLFunctions::IsContextSelected())
        for (const ColourGroup& c : kColourGroups)
            DrawDebugDrawGroup(GetDebugDrawGroup(c.name));
    return result;
}

// Asks the sweep about a single move. hit is written only on success, so the overload for several
// moves can pass the same hit again and keep its last result when a later move finds nothing.
bool qnvSweepDistDCELTriangulator::FindNearestSweptSurface(std::int32_t move, const Vector3f& point,
                                                           const Vector3f& direction, double bound,
                                                           SweepHit& hit)
{
    if (!simulation)
        return false;
    const double p[3] = {point[0], point[1], point[2]};
    const double d[3] = {direction[0], direction[1], direction[2]};
    double parameter = 0.0, distance = 0.0, normal[3], surface[3];
    int element = -1;
    if (!sweep.GetNearestSweptSurface(*simulation, move, p, d, bound, parameter, distance, normal, surface,
                                      element))
        return false;
    hit.distance = distance;
    for (std::size_t k = 0; k < 3; ++k)
    {
        hit.normal[k] = float(normal[k]);
        hit.point[k] = float(surface[k]);
    }
    return true;
}

// Goes through the moves in ascending order and passes the distance of the last hit as the bound
// of the next query, so the search narrows as it goes. With an empty set the result is false and
// hit is unchanged.
bool qnvSweepDistDCELTriangulator::FindNearestSweptSurface(const std::set<std::int32_t>& moves,
                                                           const Vector3f& point, const Vector3f& direction,
                                                           double bound, SweepHit& hit)
{
    bool found = false;
    for (const std::int32_t move : moves)
        if (FindNearestSweptSurface(move, point, direction, found ? hit.distance : bound, hit))
            found = true;
    return found;
}

std::set<std::int32_t> qnvSweepDistDCELTriangulator::CollectVertexMoves(const TriangulatorData& td,
                                                                        const std::vector<VertexId>& vertices)
{
    std::set<std::int32_t> moves;
    for (const VertexId v : vertices)
        moves.insert(td.GetMoveIndex(v));
    return moves;
}

// Moves a cut vertex onto the swept surface of its own move or of one up to range places away in
// the list. A vertex for which no query succeeds keeps its position.
void qnvSweepDistDCELTriangulator::MoveAllPointsToSweep(TriangulatorData& td)
{
    // A negative setting counts as 0, which leaves just the vertex's own move.
    const std::int64_t range = std::max(0, qnvEngineDebug::GetInstance()->m_SweepDistMoveRange.value);
    const std::int64_t n = td.GetNumberOfPoints();
    if (!simulation)
        return;
    // The moves' motions and tools are built first, on this thread; the
    // queries then only read them and run over the vertices in parallel.
    const std::int64_t moveCount = simulation->GetLocal().GetMoveList().GetMoveCount();
    std::vector<bool> asked(std::size_t(moveCount), false);
    for (VertexId v = 0; v < n; ++v)
    {
        const std::int64_t m = td.GetMoveIndex(v);
        if (m == -1)
            continue;
        // The window is clipped to the list: with range 2, a vertex of move 5 and 7 moves in all,
        // k runs from 3 to 6. The flags keep a move shared by many vertices from being prepared
        // again.
        for (std::int64_t k = std::max<std::int64_t>(0, m - range); k <= m + range && k < moveCount; ++k)
            if (!asked[std::size_t(k)])
            {
                asked[std::size_t(k)] = true;
                sweep.Prepare(*simulation, std::int32_t(k));
            }
    }
    const SweepDistAdapter::MotionCreator::ToolTraceVisitor& prepared = sweep;
    std::uint64_t snapped = 0;
    // An exception must not leave an OpenMP parallel region, so the loop stores the first one here
    // and it is rethrown after all threads are done.
    std::exception_ptr failure;
#pragma omp parallel for schedule(dynamic, 256) reduction(+ : snapped) if (n > 4096)
    for (VertexId v = 0; v < n; ++v)
    {
        const std::int64_t m = td.GetMoveIndex(v);
        if (m == -1)
            continue;
        try
        {
            const Vector3f& position = td.GetPoint(v);
            const double p[3] = {position[0], position[1], position[2]};
            const double none[3] = {0.0, 0.0, 0.0};
            double bound = std::numeric_limits<double>::max(), parameter = 0.0, distance = 0.0, normal[3];
            double surface[3], best[3];
            int element = -1;
            bool found = false;
            // Indices below 0 or past the list find nothing.
            for (std::int64_t k = m - range; k <= m + range; ++k)
                if (k >= std::numeric_limits<std::int32_t>::min() &&
                    k <= std::numeric_limits<std::int32_t>::max() &&
                    prepared.GetPreparedNearestSweptSurface(std::int32_t(k), p, none, bound, parameter,
                                                            distance, normal, surface, element))
                {
                    found = true;
                    bound = distance;
                    std::copy(surface, surface + 3, best);
                }
            if (found)
            {
                // Each iteration writes its own vertex alone, so the threads need no lock here.
                td.SetPoint(v, {float(best[0]), float(best[1]), float(best[2])});
                ++snapped;
            }
        }
        catch (...)
        {
#pragma omp critical(qnSweepDistSnapFailure)
            if (!failure)
                failure = std::current_exception();
        }
    }
    m_snapped += snapped;
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<VertexId> qnvSweepDistDCELTriangulator::GetPolygonVertices(TriangulatorData& td,
                                                                       const std::vector<HalfEdgeId>& polygon)
{
    std::vector<VertexId> vertices = qnvEdgeSharpeningDCELTriangulator::GetPolygonVertices(td, polygon);
    // Mixed: untouched stock (move -1) beside a cut, that is two moves at least, one of them -1.
    bool untouched = false, cut = false;
    for (const VertexId v : vertices)
        (td.GetMoveIndex(v) == -1 ? untouched : cut) = true;
    if (!untouched || !cut)
        return vertices;
    std::vector<VertexId> augmented = AugmentMixedPolygon(td, vertices);
    // The augmented corners are used only if they form at least a triangle and still show a
    // feature; otherwise the plain corners stand.
    if (augmented.size() >= 3 && !IsFeatureFreePolygon(td, augmented) &&
        ClassifyPolygonFeature(td, augmented) != kSmooth)
        return augmented;
    return vertices;
}

// Rebuilds a mixed polygon in ring order. Take corners A and B untouched, C and D cut by move 7: A
// and B are copied, C has B before it and adds B projected onto move 7, D has A after it and adds
// A projected likewise. If both queries hit, C and D are gone and the result is A, B, projected B,
// projected A.
std::vector<VertexId> qnvSweepDistDCELTriangulator::AugmentMixedPolygon(TriangulatorData& td,
                                                                        const std::vector<VertexId>& vertices)
{
    const std::size_t n = vertices.size();
    std::vector<VertexId> out;
    out.reserve(2 * n);
    for (std::size_t b = 0; b < n; ++b)
    {
        const VertexId v = vertices[b];
        const VertexId next = vertices[(b + 1) % n];
        const VertexId prev = vertices[(b + n - 1) % n];
        const std::int32_t m = td.GetMoveIndex(v);
        if (m == -1)
        {
            out.push_back(v);
            continue;
        }
        bool added = false;
        SweepHit hit;
        // The untouched neighbour projected onto the cut along its own normal.
        const double bound = double(std::numeric_limits<float>::max());
        if (td.GetMoveIndex(next) == -1 &&
            FindNearestSweptSurface(m, td.GetPoint(next), td.GetNormal(next), bound, hit))
        {
            out.push_back(AddVertex(td, hit.point, {-hit.normal[0], -hit.normal[1], -hit.normal[2]}));
            added = true;
        }
        if (td.GetMoveIndex(prev) == -1 &&
            FindNearestSweptSurface(m, td.GetPoint(prev), td.GetNormal(prev), bound, hit))
        {
            const VertexId w = AddVertex(td, hit.point, {-hit.normal[0], -hit.normal[1], -hit.normal[2]});
            td.SetMoveIndex(w, m);
            out.push_back(w);
            added = true;
        }
        // A cut corner that gained no projection is dropped when its normal is close to that of
        // either neighbour. For unit normals 0.9 is about 26 degrees, and both angles must exceed
        // it.
        if (!added && NormalDot(td, v, next) < kKeepVertexDot && NormalDot(td, v, prev) < kKeepVertexDot)
            out.push_back(v);
    }
    return out;
}

// Returns -1 when the point fails the sweep check; the polygon has then already gone to
// TriangulateSmoothPolygon, so the caller must not triangulate it again.
VertexId qnvSweepDistDCELTriangulator::InsertFeatureVertex(TriangulatorData& td,
                                                           const std::vector<HalfEdgeId>& polygon,
                                                           const std::vector<VertexId>& vertices, int kind)
{
    const Vector3f p = ComputeFeaturePoint(td, vertices, kind, stockBox);
    if (!CheckFeaturePointAgainstSweep(td, polygon, vertices, p))
    {
        TriangulateSmoothPolygon(td, polygon, vertices);
        return -1;
    }
    return InsertFeatureVertexAt(td, polygon, p);
}

// Tells whether p may serve as the feature point, by comparing the swept normal nearest p with the
// side the polygon faces. A fan around p that folds, or a sweep without a hit, leaves nothing to
// compare, and p is accepted.
bool qnvSweepDistDCELTriangulator::CheckFeaturePointAgainstSweep(TriangulatorData& td,
                                                                 const std::vector<HalfEdgeId>& polygon,
                                                                 const std::vector<VertexId>& vertices,
                                                                 const Vector3f& p)
{
    const Vector3f c = td.CalculateMiddlePoint(vertices);
    const Vector3f average = GetAverageNormal(td, vertices);
    const Vector3f d = Minus(c, p);
    float s = 1.0f;
    for (std::size_t i = 0; i < polygon.size(); ++i)
    {
        const Vector3f& start = td.GetPoint(td.heGraph.GetHalfEdgeStart(polygon[i]));
        const Vector3f& end = td.GetPoint(td.heGraph.GetHalfEdgeEnd(polygon[i]));
        // Sign of the normal of the triangle formed by the edge and the middle point, measured
        // along d. With the middle at the origin, start (1,0,0), end (0,1,0) and p (0,0,1), the
        // cross product is (0,0,1), d is (0,0,-1) and g is -1.
        const float g = SweepDot(SweepCross(Minus(c, end), Minus(start, c)), d);
        if (i == 0)
            s = g < 0.0f ? -1.0f : 1.0f;
        else if (s * g < 0.0f)
            return true; // the fan folds over: no side to test
    }
    SweepHit hit;
    if (!FindNearestSweptSurface(CollectVertexMoves(td, vertices), p, average,
                                 std::numeric_limits<double>::max(), hit))
        return true;
    // s times d points to the side from which the loop runs counter-clockwise, whichever side p is
    // on. In the example above s is -1 and the product is (0,0,1), so a hit normal of (0,0,1)
    // rejects p and (0,0,-1) accepts it.
    return !(s * SweepDot(hit.normal, d) > 0.0f);
}

// Replaces an edge by the other diagonal of its two triangles. With h from A to B, b from B to C
// and c from A to D, the new edge joins C and D.
void qnvSweepDistDCELTriangulator::FlipChosenEdge(TriangulatorData& td,
                                                  const std::vector<HalfEdgeId>& candidates)
{
    if (candidates.empty())
        ThrowQualifiedError(kClass, "ChooseAndFlipHEPair", L"empty edge list");
    const HalfEdgeId h = ChooseFlipCandidate(td, candidates);
    if (h == -1)
        return;
    // Both must be read before the removal, which rewrites the successor links around h.
    const HalfEdgeId b = td.GetNextHalfEdge(h);
    const HalfEdgeId c = td.GetNextHalfEdge(HalfEdgeGra::GetTwinHalfEdge(h));
    td.RemoveHalfEdgePair(h);
    td.AddHalfEdgePairAsSuccessorsOf(b, c);
    ++m_flips;
}

// Picks the edge whose middle lies farthest from the swept surface of its end vertices' moves; on
// equal distances the earlier one wins. A lone candidate is taken without a query, and -1 means
// that no edge had a hit at a distance above zero.
HalfEdgeId qnvSweepDistDCELTriangulator::ChooseFlipCandidate(TriangulatorData& td,
                                                             const std::vector<HalfEdgeId>& candidates)
{
    if (candidates.size() == 1)
        return candidates.front();
    float best = std::numeric_limits<float>::min();
    HalfEdgeId chosen = -1;
    const Vector3f none{0.0f, 0.0f, 0.0f};
    for (const HalfEdgeId h : candidates)
    {
        const VertexId a = td.heGraph.GetHalfEdgeStart(h), e = td.heGraph.GetHalfEdgeEnd(h);
        const Vector3f& pa = td.GetPoint(a);
        const Vector3f& pe = td.GetPoint(e);
        const Vector3f middle{(pa[0] + pe[0]) * 0.5f, (pa[1] + pe[1]) * 0.5f, (pa[2] + pe[2]) * 0.5f};
        SweepHit hit;
        if (FindNearestSweptSurface(CollectVertexMoves(td, {a, e}), middle, none,
                                    std::numeric_limits<double>::max(), hit) &&
            float(hit.distance) > best)
        {
            chosen = h;
            best = float(hit.distance);
        }
    }
    return chosen;
}
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval

#pragma once
// Pairs the points where the stock surface crosses the border of one face
// of a cell (or one section square of the nail-point linker): each piece of
// surface inside the face joins two of them. MatchPoints first pairs by the
// wire-tool moves that cut the points (their swept sheets across the face),
// and unless that completes the pairing, by where the points' tangents meet
// in the face plane, with fall-back joins where they do not. The pairing is
// an involution (pairs[pairs[i]] = i) at every step, whatever degrades.
//
// ConnectPoints walks the border forwards (cyclically) from one point to
// another and re-pairs the points whose partners lie outside the walked
// stretch, consecutive ones becoming partners; pairs nested in the stretch
// stay. The walk ends at its target, so it always returns.
//
// NailLinks is the matching workspace of one nail-point linker or cube
// topology (one thread at a time): its cost matrix and candidate list are
// kept across calls. While a debug point is set, every matching whose face
// box holds it is recorded (points, the strips the moves swept, the final
// pairing) for the point-matching window.
//
// Errors: odd point counts throw misc::qnException; the move stage throws
// what the move list throws for a move it does not hold and
// qncadcamException 2189 for a zero helix axis.
#include <qnArdevalCore/rendering/qnvPointMatchingRecord.h>

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <vector>

namespace ArdevalUtil
{
struct qnFieldCoordinateScaling;
}

namespace Ardeval
{
class qnvMoveListView;
class qnvToolMove;
template <typename T> class qnvTDimensionalContainer3d;

// |p - q| <= tol in every coordinate.
bool IsPointWithinTolerance(const float p[3], const float q[3], float tol);

namespace PointMatcher
{
// Costs of the matcher's cost matrix.
constexpr float kUnset = 3.4028235e37f;
constexpr float kBlocked = 3.4028235e38f;

// The number of re-pairings made.
std::int32_t ConnectPoints(std::int32_t* pairs, std::int32_t n, std::int32_t from, std::int32_t to);
// As ConnectPoints, guided by the n x n row-major costs: -1 when a
// connection it needs is blocked (re-pairings already made stay).
std::int32_t ConnectPointsByCost(std::int32_t* pairs, std::int32_t n, std::int32_t from, std::int32_t to,
                                 const float* costs);
} // namespace PointMatcher

namespace qnvNailNeighbours
{
struct SectionEntry;
class NailPointSet;
struct MatchedPoint;

class NailLinks
{
public:
    struct MoveEntry
    {
        static constexpr std::uint8_t kStartSideDone = 1;
        static constexpr std::uint8_t kEndSideDone = 2;
        std::int32_t move = -1;
        std::int32_t point = -1;
        std::uint8_t flags = 0;
    };
    struct Candidate
    {
        std::int32_t kind = 0;
        float cost = 0.0f;
        std::int32_t first = 0;
        std::int32_t second = 0;
    };

    NailLinks();

    // Fills pairs for the n (even) border points of the face: its cell box
    // (minimum x, y, z, maximum x, y, z) and the axis normal to it. The
    // move list may be null.
    void MatchPoints(std::int32_t* pairs, const qnvMatchingPoint* points, std::int32_t n, const float faceBox[6],
                     std::int32_t faceAxis, qnvMoveListView* moves);

    // Pairs the border points of one marked section (normal, lower cell)
    // and links each pair in the slots of their edges: two points on two
    // edges directly, more by MatchPoints ("PrototypeMatching" on) or by the
    // minimum-cost non-crossing matching. An odd count links nothing; a
    // point missing from the set in the two-point case links nothing, and
    // a found count other than two there throws misc::qnException. With
    // exchangeNormals the first two stored normal components of X-nail
    // points are exchanged (the rotational field's normals).
    void FillNeighbours(const SectionEntry& entry, const std::int32_t cell[3], int normal, const NailPointSet& set,
                        std::vector<MatchedPoint>& scratch,
                        const qnvTDimensionalContainer3d<ArdevalUtil::qnFieldCoordinateScaling>& scalings,
                        const qnvTDimensionalContainer3d<float>& offsets, bool exchangeNormals,
                        qnvMoveListView* moveContext);

    // The stages on the stored inputs.
    void MatchByNormals();
    bool MatchByMoves();
    bool MatchLinearMove(std::int32_t entryPoint, std::int32_t move, const float start[3], const float end[3],
                         const float startAxis[3], const float endAxis[3], float reach, float radius);
    bool MatchHelixMove(std::int32_t entryPoint, std::int32_t move, const float start[3], const float end[3],
                        const float endToolAxis[3], const float centre[3], const float helixAxis[3],
                        float angleTerm, float reach, float radius);

    // Discards the records and records the matchings whose box holds the point.
    void SetDebugPoint(const float point[3]);
    void ClearDebugPoint();
    // Hands every record to the point-matching window; false (and the
    // window hidden) when there is none.
    bool ShowDebugWindow();
    const std::vector<qnvPointMatchingRecord>& GetDebugRecords() const { return debugRecords; }

    // The matching members, in this order.
    std::int32_t pointCount = 0;
    const qnvMatchingPoint* points = nullptr;
    std::int32_t* pairs = nullptr;
    float faceBox[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t faceAxis = 0;
    qnvMoveListView* moves = nullptr;
    // The cost matrix (n x n, row-major), or n visited flags in the move stage.
    std::vector<float> costs;
    boost::container::small_vector<MoveEntry, 8> moveEntries;
    std::vector<Candidate> candidates;
    std::vector<std::int32_t> closing;
    // The border points and the pairing the section linking passes in.
    std::vector<qnvMatchingPoint> borderPoints;
    std::vector<std::int32_t> pairing;
    bool debugPointSet = false;
    float debugPoint[3] = {0.0f, 0.0f, 0.0f};
    std::vector<qnvPointMatchingRecord> debugRecords;
    // The record being filled, or null.
    qnvPointMatchingRecord* recording = nullptr;

private:
    struct MoveGeometry;
    // Adds a ConnectPoints result; whether the move stage is complete.
    bool Count(std::int32_t repairs);
    bool IsCutBy(std::int32_t point, std::int32_t move) const;
    float FaceDiagonal() const;

    std::int32_t m_target = 0;
    std::int32_t m_repairs = 0;
};
} // namespace qnvNailNeighbours
} // namespace Ardeval

/*
 * Builds the chain of contour pieces that lies farthest towards larger x, followed upwards in y.
 * The contour is split into y-monotone pieces, of which the rising and horizontal ones are kept
 * and sorted by start height. The merge follows one current piece until another starts farther out
 * or the piece ends, moving finished parts into the profile. It relies on the piece list being
 * sorted, so the list is sorted again after each cut. Sideways jumps between neighbouring profile
 * pieces are closed with lines at the end.
 */
#include "cadcam/qnOuterProfile.h"

#include "cadcam/qn2dContourSplit.h"
#include "cadcam/qn2dDerivativeCalculator.h"
#include "cadcam/qn2dGeometryYMonotoneSplitter.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qnGeometryCopy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace cadcam
{
namespace
{
using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;
using PieceVector = std::vector<GeometryPointer>;
using ContourPointer = misc::qnAutoPointer<qn2dContour<double>>;

constexpr double kTolerance = 1e-12;

// A single point bounds nothing, and the line split cannot cut it.
class PointTest : public qn2dGeometryConstVisitor<double>
{
public:
    void Visit(const qn2dCurve<double>&) override {}
    void Visit(const qn2dPolyLine<double>&) override {}
    void Visit(const qn2dClosedContour<double>&) override {}
    void Visit(const qn2dContour<double>&) override {}
    void Visit(const qn2dArc<double>&) override {}
    void Visit(const qn2dLine<double>&) override {}
    void Visit(const qn2dPoint<double>&) override { isPoint = true; }
    bool isPoint = false;
};

bool IsPoint(const qn2dGeometry<double>& geometry)
{
    PointTest test;
    geometry.AcceptVisitor(test);
    return test.isPoint;
}

ContourPointer SplitIntoYMonotonePieces(const qn2dGeometry<double>& geometry)
{
    qn2dGeometryYMonotoneSplitter<double> splitter;
    return splitter.Split(geometry);
}

bool IsStartBelow(const GeometryPointer& a, const GeometryPointer& b)
{
    return a->GetStartPoint().y < b->GetStartPoint().y;
}

void SortPieces(PieceVector& pieces)
{
    // The stable sort keeps pieces that start at the same height in their previous order.
    std::stable_sort(pieces.begin(), pieces.end(), IsStartBelow);
}

void CollectRisingPieces(const qn2dContour<double>& pieces, PieceVector& rising)
{
    for (const GeometryPointer& piece : pieces)
    {
        if (IsPoint(*piece))
            continue;
        // In a counter-clockwise contour the rising pieces have the interior on their left, so
        // they form the side of larger x. The tolerance also lets horizontal pieces in, whichever
        // way they run.
        if (piece->GetStartPoint().y <= piece->GetEndPoint().y + kTolerance)
            rising.push_back(piece);
    }
    SortPieces(rising);
}

// Upper gets the part at or above h, lower the part below; a horizontal piece
// lying on h is dropped from both.
void CutAtHeight(const GeometryPointer& piece, double h, qn2dContour<double>& upper, qn2dContour<double>& lower)
{
    // Callers reuse these two contours from one cut to the next, so old parts must go first.
    upper.Clear();
    lower.Clear();
    qn2dContour<double> single;
    single.AddGeometry(piece);
    const qn2dBoundingBox<double>& box = single.GetBoundingBox();
    // The line overhangs the box by 1 on both sides, so it spans the whole piece: a box from x 2
    // to 5 gives a line from 1 to 6.
    const qn2dLine<double> splittingLine(qnTPoint2d<double>(box.min.x - 1.0, h), qnTPoint2d<double>(box.max.x + 1.0, h));
    intersect::qn2dContourSplit<double> split(&upper, &lower, splittingLine, intersect::ImpossibleSplitDrop);
    single.AcceptVisitor(split);
}

// Whether the candidate, starting at height h, lies farther out than the
// current piece's part above h.
bool IsOuterCandidate(const qn2dContour<double>& upper, double h, const GeometryPointer& candidate)
{
    // Nothing of the current piece remains above h, so there is nothing to compete with the
    // candidate.
    if (upper.empty())
        return true;
    const qnTPoint2d<double>& s = candidate->GetStartPoint();
    bool result = true;
    for (const GeometryPointer& g : upper)
    {
        const qnTPoint2d<double>& gs = g->GetStartPoint();
        // Only parts that begin at the cut itself can be compared with the candidate's start.
        if (std::fabs(gs.y - h) > kTolerance)
            continue;
        if (std::fabs(gs.x - s.x) <= kTolerance)
        {
            // Same start: the candidate must turn clockwise, outwards, from the current piece.
            const qnTPoint2d<double> d1 = GetStartDerivative(*g);
            const qnTPoint2d<double> d2 = GetStartDerivative(*candidate);
            // With the current piece heading (0, 1), a candidate heading (1, 1) gives 0*1 - 1*1 =
            // -1 and stays outer, while (-1, 1) gives 1 and is refused. Parallel starts give 0 and
            // are refused too, so the current piece goes on.
            if (d1.x * d2.y - d1.y * d2.x >= -kTolerance)
                result = false;
        }
        else if (gs.x > s.x)
            result = false;
    }
    return result;
}

void AppendPieceCopy(const GeometryPointer& piece, qn2dContour<double>& profile)
{
    profile.AddGeometry(qnGeometryCopy::Copy(*piece));
}

// Every piece but the current one keeps only its part above h.
void CutPiecesAtHeight(PieceVector& pieces, double h, std::size_t current)
{
    PieceVector cut;
    qn2dContour<double> upper;
    qn2dContour<double> lower;
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        // The current piece has already gone into the profile, so it leaves the list here.
        if (i == current)
            continue;
        CutAtHeight(pieces[i], h, upper, lower);
        for (const GeometryPointer& g : upper)
            cut.push_back(g);
    }
    SortPieces(cut);
    pieces.swap(cut);
}

// Does one step of the merge: it either hands over to a later piece that starts farther out, or
// uses up the current piece to its end and trims the rest of the list to what lies above.
void AdvanceOuterProfile(std::size_t& position, PieceVector& pieces, qn2dContour<double>& profile)
{
    const GeometryPointer current = pieces[position];
    const double endHeight = current->GetEndPoint().y;
    qn2dContour<double> upper;
    qn2dContour<double> lower;
    for (std::size_t i = position + 1; i < pieces.size(); ++i)
    {
        const GeometryPointer& candidate = pieces[i];
        const double h = candidate->GetStartPoint().y;
        // The list is sorted by start height, so no later piece can start below the end either.
        if (h >= endHeight - kTolerance)
            break;
        CutAtHeight(current, h, upper, lower);
        // If the current piece runs up x = 5 from y 0 to 10 and a candidate starts at (7, 4), the
        // part from y 0 to 4 joins the profile and the candidate takes over. The jump from (5, 4)
        // to (7, 4) is left for BridgeHorizontalGaps.
        if (IsOuterCandidate(upper, h, candidate))
        {
            for (const GeometryPointer& g : lower)
                profile.AddGeometry(g);
            // The list itself is unchanged; pieces that were passed over are cut and considered
            // again once the new current piece ends.
            position = i;
            return;
        }
    }
    AppendPieceCopy(current, profile);
    CutPiecesAtHeight(pieces, endHeight, position);
    // The list has been rebuilt and sorted, so the old position means nothing and the lowest
    // remaining start comes next.
    position = 0;
}

ContourPointer MergeOuterProfile(PieceVector& pieces)
{
    ContourPointer profile(new qn2dContour<double>());
    std::size_t position = 0;
    while (position < pieces.size())
        AdvanceOuterProfile(position, pieces, *profile);
    return profile;
}

void BridgeHorizontalGaps(qn2dContour<double>& profile)
{
    // One piece has no gap, and stepping past the beginning of an empty contour would be invalid.
    if (profile.size() < 2)
        return;
    auto next = profile.begin();
    auto previous = next++;
    while (next != profile.end())
    {
        const qnTPoint2d<double>& end = (*previous)->GetEndPoint();
        const qnTPoint2d<double>& start = (*next)->GetStartPoint();
        // Only jumps at equal height are closed; a difference in y stays as it is.
        if (std::fabs(start.y - end.y) <= kTolerance && std::fabs(start.x - end.x) > kTolerance)
            profile.InsertGeometry(next, GeometryPointer(new qn2dLine<double>(end, start)));
        // The walk needs next to stay valid across the insertion. Going on from it also skips the
        // new line.
        previous = next++;
    }
}
} // namespace

misc::qnAutoPointer<qn2dContour<double>> ExtractOuterProfile(const qn2dContour<double>& contour)
{
    if (contour.empty())
        return ContourPointer(new qn2dContour<double>());
    const ContourPointer pieces = SplitIntoYMonotonePieces(contour);
    PieceVector rising;
    CollectRisingPieces(*pieces, rising);
    ContourPointer profile = MergeOuterProfile(rising);
    BridgeHorizontalGaps(*profile);
    return profile;
}
} // namespace cadcam

/*
 * Divides a simple closed polygon into the fewest convex pieces, using only diagonals between its
 * vertices. Solve cleans and checks a copy of the polyline, Convert turns it into counterclockwise
 * vertices, Partition picks the diagonals by dynamic programming, and TracePieces walks the
 * polygon edges and diagonals to build the closed pieces. Partition relies on the vertex order
 * from Convert, and its visibility table must be ready before the chains and costs that read it.
 */
#include "cadcam/qn2dConvexDecomposition.h"

#include "cadcam/qn2dSelfIntersectionChecker.h"
#include "cadcam/qnIsIntersect.h"
#include "cadcam/qnPolyLineBuilding.h"

#include <misc/qnException.h>

#include <boost/graph/adjacency_list.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;

[[noreturn]] void Throw(const char* method, const wchar_t* text)
{
    const std::string name = std::string("cadcam::qn2dConvexDecomposition::") + method;
    throw misc::qnException(0, misc::MakeErrorMessage(name.c_str(), misc::qnstring(text)));
}

// Left turn or straight at b, going from a to c.
bool TurnsLeft(const Point& a, const Point& b, const Point& c)
{
    return (b - a).Cross(c - b) >= 0.0;
}

// A square table of bits. Each row begins on a new 64-bit word, so a row can be scanned word by
// word: n = 100 takes 2 words a row and 200 in all. Row and column must be below n; neither is
// checked.
class BitTable
{
public:
    explicit BitTable(std::size_t n) : m_words((n + 63) / 64), m_bits(n * m_words, 0) {}
    bool Get(std::size_t row, std::size_t column) const
    {
        return (m_bits[row * m_words + column / 64] >> (column % 64)) & 1u;
    }
    void Set(std::size_t row, std::size_t column)
    {
        m_bits[row * m_words + column / 64] |= std::uint64_t(1) << (column % 64);
    }
    // Calls f(column) for every set bit of the row in [from, to], ascending.
    template <typename F> void ForEachSet(std::size_t row, std::size_t from, std::size_t to, F&& f) const
    {
        const std::uint64_t* words = &m_bits[row * m_words];
        for (std::size_t w = from / 64; w <= to / 64; ++w)
        {
            std::uint64_t bits = words[w];
            // The first word loses the bits below from: for from = 3, bits 0 to 2 are cleared.
            if (w == from / 64)
                bits &= ~std::uint64_t(0) << (from % 64);
            // The last word loses the bits above to: for to = 5 the mask is (1 << 6) - 1 = 63,
            // which keeps bits 0 to 5. With to % 64 equal to 63 the whole word counts, and the
            // shift by 64 would be undefined.
            if (w == to / 64 && to % 64 != 63)
                bits &= (std::uint64_t(1) << (to % 64 + 1)) - 1;
            while (bits != 0)
            {
                // The lowest set bit gives the column, and the next line clears it. The builtin is
                // undefined for zero, which the loop condition rules out.
                f(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
                bits &= bits - 1;
            }
        }
    }

private:
    // Must stay declared ahead of m_bits, whose size is computed from it during construction.
    std::size_t m_words;
    std::vector<std::uint64_t> m_bits;
};
} // namespace

// The dynamic programme over the sub-polygons S(i, L): vertices i .. i + L,
// closed by the chord from i + L back to i.
class qn2dConvexDecomposition::Partition
{
public:
    // Keeps a reference to the vertices, so they must outlive this object. The chain tables get n
    // + 1 places at once: nested sub-polygons are strictly shorter, so the depth stays below that,
    // and references to a level stay valid because the vector never grows.
    explicit Partition(const std::vector<Point>& vertices)
        : m_p(vertices), m_n(static_cast<int>(vertices.size())), m_visible(vertices.size()),
          m_chains(vertices.size()), m_memo(vertices.size() * vertices.size()),
          m_solved(vertices.size() * vertices.size(), 0), m_tables(vertices.size() + 1)
    {
    }

    Diagonals Run()
    {
        ComputeVisibility();
        ComputeConvexChains();
        // S(0, n - 1) is the whole polygon; its closing chord is the edge from the last vertex to
        // vertex 0.
        return SolveSubPolygon(0, m_n - 1);
    }

private:
    // Chain costs W and successors S of one sub-polygon, indexed by (x - i, j).
    struct Tables
    {
        int stride = 0;
        std::vector<int> cost;
        std::vector<int> next;
    };

    const Point& P(int k) const { return m_p[static_cast<std::size_t>(Mod(k))]; }
    // Works for k >= 0 only, since the remainder of a negative number is not positive. That is why
    // the vertex before k is written as k + m_n - 1.
    int Mod(int k) const { return k % m_n; }
    bool Visible(int a, int b) const { return m_visible.Get(std::size_t(Mod(a)), std::size_t(Mod(b))); }
    bool Chain(int i, int L) const { return m_chains.Get(std::size_t(Mod(i)), std::size_t(L)); }

    // Counts the boundary as inside. The midpoint of a polygon edge lies on the boundary, and
    // neighbouring vertices have to see each other for the chains to work.
    bool IsPointInPolygon(const Point& point) const
    {
        for (int k = 0; k < m_n; ++k)
        {
            const Point& v = P(k);
            const Point& previous = P(k + m_n - 1);
            if (std::fabs((point - v).Cross(previous - v)) <= 1e-9 &&
                point.x >= std::min(v.x, previous.x) - 1e-9 && point.x <= std::max(v.x, previous.x) + 1e-9 &&
                point.y >= std::min(v.y, previous.y) - 1e-9 && point.y <= std::max(v.y, previous.y) + 1e-9)
                return true;
        }
        // Even-odd rule with a ray to the right: each edge crossed beyond the point flips the
        // answer.
        bool inside = false;
        for (int k = 0; k < m_n; ++k)
        {
            const Point& a = P(k);
            const Point& b = P(k + 1);
            // The lower end is excluded, the upper end included.
            if ((point.y > a.y) != (point.y > b.y))
            {
                // The two ends lie on different sides of the point's height, so b.y - a.y is not
                // zero. For a = (0, 0), b = (4, 2) and the point (1, 1), x is 2, which is right of
                // the point and counts.
                const double x = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x > point.x)
                    inside = !inside;
            }
        }
        return inside;
    }

    void ComputeVisibility()
    {
        for (int i = 0; i < m_n; ++i)
            for (int j = i + 1; j < m_n; ++j)
            {
                const Point& a = P(i);
                const Point& b = P(j);
                // A chord outside the polygon may cross no edge at all, so the edge test alone
                // would accept it; the midpoint settles that.
                if (!IsPointInPolygon((a + b) * 0.5))
                    continue;
                bool free = true;
                for (int k = 0; k < m_n && free; ++k)
                {
                    const int k1 = Mod(k + 1);
                    // Edges that end at i or j touch the chord there and would be reported as
                    // intersections.
                    if (k == i || k == j || k1 == i || k1 == j)
                        continue;
                    free = !qnIsIntersect::IsIntersect(a, b, P(k), P(k1));
                }
                if (free)
                {
                    m_visible.Set(std::size_t(i), std::size_t(j));
                    m_visible.Set(std::size_t(j), std::size_t(i));
                }
            }
    }

    // Bit (i, L) says that the vertices i to i + L form a chain of left turns. The turns at the
    // closing chord are not part of it; SolveSubPolygon tests those.
    void ComputeConvexChains()
    {
        for (int i = 0; i < m_n; ++i)
        {
            m_chains.Set(std::size_t(i), 1);
            if (m_n > 2 && TurnsLeft(P(i), P(i + 1), P(i + 2)))
                m_chains.Set(std::size_t(i), 2);
        }
        // L must ascend: a chain of length L is put together from the two overlapping chains of
        // length L - 1.
        for (int L = 3; L < m_n; ++L)
            for (int i = 0; i < m_n; ++i)
                if (Visible(i, i + L) && Chain(i, L - 1) && Chain(i + 1, L - 1))
                    m_chains.Set(std::size_t(i), std::size_t(L));
    }

    // Returns the fewest diagonals that divide S(i, L) and remembers them. For (0, 0), (4, 0), (1,
    // 1), (0, 4) the turn at vertex 2 goes right, so the chain test fails; the start chord 0 -> 2
    // costs 1 and the result is the single diagonal (0, 2).
    const Diagonals& SolveSubPolygon(int i, int L)
    {
        const std::size_t key = std::size_t(Mod(i)) * std::size_t(m_n) + std::size_t(L);
        if (m_solved[key])
            return m_memo[key];
        const int e = i + L;
        if (Chain(i, L) && TurnsLeft(P(e), P(i), P(i + 1)) && TurnsLeft(P(e - 1), P(e), P(i)))
        {
            // Already convex: the memo entry is still empty, which is the right answer, and no
            // chain table is used.
            m_solved[key] = 1;
            return m_memo[key];
        }

        Tables& tables = m_tables[m_depth];
        ++m_depth;
        FillChainCosts(i, L, tables);
        // The piece lying on the closing chord leaves i along some chord i -> i + k, with a left
        // turn at i. Equal costs keep the smallest k.
        int best = -1;
        for (int k = 1; k < L; ++k)
            if (Visible(i, i + k) && TurnsLeft(P(e), P(i), P(i + k)) &&
                (best < 0 || tables.cost[std::size_t(k)] < tables.cost[std::size_t(best)]))
                best = k;
        if (best < 0 || tables.cost[std::size_t(best)] >= m_n)
            Throw("MinimumConvexPartition", L"No convex partition of the sub-polygon.");
        // The depth is lowered only after the tables have been read, so a nested call cannot take
        // this level's tables meanwhile.
        m_memo[key] = CollectDiagonals(i, best, tables);
        --m_depth;
        m_solved[key] = 1;
        return m_memo[key];
    }

    // W(x, j): the fewest pieces outside a convex piece whose boundary runs
    // from x along the chord x -> x + j and then through left turns to e.
    void FillChainCosts(int i, int L, Tables& tables)
    {
        const int e = i + L;
        // Serves as infinity. A polygon with n vertices needs at most n - 3 diagonals, so no real
        // cost gets this high, and a sum that includes it never passes the test cost < best.
        const int impossible = m_n;
        tables.stride = L + 1;
        const std::size_t size = std::size_t(L + 1) * std::size_t(L + 1);
        // The tables grow but never shrink, so values of an earlier sub-polygon remain in them;
        // each row is therefore reset before use.
        if (tables.cost.size() < size)
        {
            tables.cost.resize(size);
            tables.next.resize(size);
        }
        auto at = [&](int x, int j)
        { return std::size_t(x - i) * std::size_t(tables.stride) + std::size_t(j); };

        // Rows are filled from the last vertex down, so every row read below is
        // complete; sub-polygons never wrap past the last vertex, so indices
        // need no reduction here.
        for (int x = e - 1; x >= i; --x)
        {
            const int m = e - x;
            const std::size_t row = at(x, 0);
            std::fill(tables.cost.begin() + std::ptrdiff_t(row + 1),
                      tables.cost.begin() + std::ptrdiff_t(row + std::size_t(m)), impossible);
            std::fill(tables.next.begin() + std::ptrdiff_t(row + 1),
                      tables.next.begin() + std::ptrdiff_t(row + std::size_t(m) + 1), -1);
            // The chord from x straight to e closes the chain.
            if (x > i)
            {
                int& direct = tables.cost[row + std::size_t(m)];
                direct = impossible;
                // The chain may end at e only if the turn from there towards i is also to the
                // left. A chord of length 1 is a polygon edge and costs nothing; a longer one
                // costs itself plus the diagonals behind it.
                if (m_visible.Get(std::size_t(x), std::size_t(e)) &&
                    TurnsLeft(m_p[std::size_t(x)], P(e), P(i)))
                    direct = m == 1 ? 0 : static_cast<int>(SolveSubPolygon(x, m).size()) + 1;
            }

            const Point& px = m_p[std::size_t(x)];
            for (int j = 1; j < m; ++j)
            {
                const int a = x + j;
                if (!m_visible.Get(std::size_t(x), std::size_t(a)))
                    continue;
                const Point& pa = m_p[std::size_t(a)];
                const Point u = pa - px;
                const std::size_t rowA = at(a, 0);
                // Solved at most once for each chord, and only when some next vertex d continues
                // with a left turn.
                int cutOff = -1;
                // These references survive the nested SolveSubPolygon calls, because those resize
                // only the tables of deeper levels.
                int& best = tables.cost[row + std::size_t(j)];
                int& next = tables.next[row + std::size_t(j)];
                m_visible.ForEachSet(
                    std::size_t(a), std::size_t(a + 1), std::size_t(e),
                    [&](std::size_t d)
                    {
                        if (u.Cross(m_p[d] - pa) < 0.0)
                            return;
                        // The pieces of the sub-polygon cut off by the chord x -> a.
                        if (cutOff < 0)
                            cutOff = j == 1 ? 0 : static_cast<int>(SolveSubPolygon(x, j).size()) + 1;
                        const int step = static_cast<int>(d) - a;
                        const int cost = cutOff + tables.cost[rowA + std::size_t(step)];
                        if (cost < best)
                        {
                            best = cost;
                            next = step;
                        }
                    });
            }
        }
    }

    // Follows the stored successors from chord i -> i + k until -1 marks the chord that ends at e.
    // Every chord longer than an edge adds itself and the diagonals of the part it cuts off, which
    // were solved while the costs were filled in.
    Diagonals CollectDiagonals(int i, int k, const Tables& tables)
    {
        auto at = [&](int x, int j)
        { return std::size_t(x - i) * std::size_t(tables.stride) + std::size_t(j); };
        Diagonals result;
        int x = i;
        int j = k;
        auto addChord = [&](int from, int length)
        {
            // Chords of length 1 are polygon edges.
            if (length < 2)
                return;
            result.emplace_back(Mod(from), Mod(from + length));
            const Diagonals& inner = SolveSubPolygon(from, length);
            result.insert(result.end(), inner.begin(), inner.end());
        };
        while (tables.next[at(x, j)] != -1)
        {
            const int next = tables.next[at(x, j)];
            addChord(x, j);
            x += j;
            j = next;
        }
        addChord(x, j);
        return result;
    }

    const std::vector<Point>& m_p;
    int m_n;
    BitTable m_visible;
    BitTable m_chains;
    std::vector<Diagonals> m_memo;
    std::vector<char> m_solved;
    // One set of chain tables per recursion depth, reused between sub-polygons.
    std::vector<Tables> m_tables;
    std::size_t m_depth = 0;
};

// Convex means that the turns do not have both signs. Either orientation passes, and straight
// vertices count for neither side.
bool qn2dConvexDecomposition::IsPolyLineConvex(const PolyLine& polyLine)
{
    if (polyLine.size() < 4)
        return true;
    const std::vector<Point>& points = polyLine.GetPoints();
    std::size_t n = points.size();
    // A repeated closing point would become its own neighbour in the cyclic walk, so it is left
    // out.
    if (points.front() == points.back())
        --n;
    bool positive = false;
    bool negative = false;
    for (std::size_t k = 0; k < n; ++k)
    {
        const Point& v = points[k];
        const Point& next = points[(k + 1) % n];
        const Point& previous = points[(k + n - 1) % n];
        const double cross = (next - v).Cross(previous - v);
        if (cross > 0.0)
            positive = true;
        else if (cross < 0.0)
            negative = true;
    }
    return !(positive && negative);
}

void qn2dConvexDecomposition::ValidateInput(const PolyLine& polyLine)
{
    if (HasSelfIntersections(polyLine))
        Throw("ValidateInput", L"qn2dConvexDecomposition doesn't support self-intersected polygons.");
    const std::vector<Point>& points = polyLine.GetPoints();
    const std::size_t n = points.size();
    if (n < 3)
        return;
    // Cyclic: after the last point the walk goes on with the second one.
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        const Point& p = points[k];
        const Point& m = points[k + 1];
        // In a closed polyline the last point equals the first, so the point after it is number 1.
        // With 5 points, k = 3 tests points 3, 4 and 1.
        const Point& q = points[k + 2 < n ? k + 2 : 1];
        if (std::fabs((q - m).Cross(p - m)) <= 1e-12)
            Throw("ValidateInput",
                  L"qn2dConvexDecomposition doesn't support polygons with many points on one line.");
    }
}

// Drops the repeated last point and reverses a clockwise outline, since the left-turn tests need
// counterclockwise order. A closed triangle has 4 points, the least that is accepted.
std::vector<Point> qn2dConvexDecomposition::Convert(const PolyLine& polyLine)
{
    if (polyLine.size() < 4 || !polyLine.IsClosed())
        Throw("Convert", L"Can't process open polyline");
    std::vector<Point> vertices(polyLine.begin(), polyLine.end() - 1);
    if (polyLine.GetSignedArea() < 0.0)
        std::reverse(vertices.begin(), vertices.end());
    return vertices;
}

qn2dConvexDecomposition::Diagonals
qn2dConvexDecomposition::MinimumConvexPartition(const std::vector<Point>& vertices)
{
    if (vertices.size() < 3)
        return Diagonals();
    Partition partition(vertices);
    return partition.Run();
}

// Not a cosine but a score that rises from the sharpest left turn to the sharpest right one: about
// -2 for nearly turning back on the left, -1 for a left right angle, 0 for straight on, 1 for a
// right angle to the right.
double qn2dConvexDecomposition::GetAngleCos(const Point& P, const Point& B, const Point& C)
{
    const Point v = C - B;
    if (v.GetLength2() <= 1e-24)
        Throw("GetAngleCos", L"GetAngleCos error");
    Point u = B - P;
    // Without an incoming direction, the x axis is used in its place.
    if (u.GetLength2() <= 1e-24)
        u = Point(1.0, 0.0);
    const double lengths = u.GetLength() * v.GetLength();
    const double c = u.Dot(v) / lengths;
    const double s = u.Cross(v) / lengths;
    return s >= -1e-12 ? c - 1.0 : 1.0 - c;
}

namespace
{
struct PieceEdge
{
    // How many pieces still have to run along this edge: 1 for a polygon edge, 2 for a diagonal at
    // the start.
    int passes = 1;
    std::size_t first = 0;
    // Whether a piece already ran the edge from its first vertex to its second.
    bool usedForward = false;
};
// Out-edge and edge lists keep insertion order, which decides the tracing.
using PieceGraph = boost::adjacency_list<boost::listS, boost::vecS, boost::undirectedS, boost::no_property,
                                         PieceEdge, boost::no_property, boost::listS>;
using PieceEdgeDescriptor = boost::graph_traits<PieceGraph>::edge_descriptor;

struct Step
{
    std::size_t from;
    std::size_t to;
    PieceEdgeDescriptor edge;
};
} // namespace

// Takes an edge that is left, follows it to a closed piece and uses up one pass of each edge on
// the way, until no edge remains. In the example at SolveSubPolygon with diagonal (0, 2), the
// first piece is 0, 1, 2, 0 and the second 2, 3, 0, 2. Pieces are appended to the list.
void qn2dConvexDecomposition::TracePieces(const std::vector<Point>& vertices, const Diagonals& diagonals,
                                          std::vector<PolyLine>& pieces)
{
    const std::size_t n = vertices.size();
    PieceGraph graph(n);
    for (std::size_t k = 0; k < n; ++k)
        boost::add_edge(k, (k + 1) % n, PieceEdge{1, k, false}, graph);
    // A diagonal borders two pieces.
    for (const Diagonal& d : diagonals)
        boost::add_edge(std::size_t(d.first), std::size_t(d.second),
                        PieceEdge{2, std::size_t(d.first), false}, graph);

    auto addEdgeToPiece = [&](PolyLine& piece, const Step& step)
    {
        if (piece.empty())
            piece.AddPoint(vertices[step.from]);
        piece.AddPoint(vertices[step.to]);
        if (step.from == graph[step.edge].first)
            graph[step.edge].usedForward = true;
        if (--graph[step.edge].passes == 0)
            boost::remove_edge(step.edge, graph);
    };
    auto findNextEdge = [&](const Step& step)
    {
        const auto range = boost::out_edges(step.to, graph);
        if (range.first == range.second)
            Throw("FindNextEdge", L"edgeCnt == 0");
        if (std::next(range.first) == range.second)
            return Step{step.to, boost::target(*range.first, graph), *range.first};
        bool found = false;
        double best = 0.0;
        Step choice{};
        for (auto it = range.first; it != range.second; ++it)
        {
            const std::size_t other = boost::target(*it, graph);
            if (other == step.from)
                continue;
            // The smallest score is the sharpest left turn, which keeps the walk around one piece.
            // At vertex 2 of that example, coming from 1, vertex 0 scores about -0.55 and vertex 3
            // scores 0.4, so the diagonal is taken.
            const double score = GetAngleCos(vertices[step.from], vertices[step.to], vertices[other]);
            if (!found || score < best)
            {
                best = score;
                choice = Step{step.to, other, *it};
                found = true;
            }
        }
        // Only the way back is left: nothing to continue the piece with.
        if (!found)
            Throw("FindNextEdge", L"edgeCnt == 0");
        return choice;
    };

    while (boost::num_edges(graph) > 0)
    {
        pieces.emplace_back();
        const std::size_t index = pieces.size() - 1;
        const PieceEdgeDescriptor first = *boost::edges(graph).first;
        const std::size_t a = graph[first].first;
        // The graph is undirected, so source and target may come in either order; the stored first
        // vertex fixes the way to go.
        Step step{
            a, a == boost::source(first, graph) ? boost::target(first, graph) : boost::source(first, graph),
            first};
        // A piece bounded by diagonals alone starts on a diagonal whose other
        // side is done: it must run the way that side did not, or the piece
        // would be traced clockwise around its neighbour's remains.
        if (graph[first].usedForward)
            std::swap(step.from, step.to);
        for (;;)
        {
            PolyLine& piece = pieces[index];
            addEdgeToPiece(piece, step);
            // Points are compared by coordinates, and the repeated start stays in, so each piece
            // is a closed polyline.
            if (piece.size() >= 3 && *piece.begin() == *(piece.end() - 1))
                break;
            step = findNextEdge(step);
        }
    }
}

// Works on a copy, so the caller's polyline is not changed. Everything that can reject the input
// runs before TracePieces, so pieces is untouched when a check throws.
void qn2dConvexDecomposition::Solve(const PolyLine& polyLine, std::vector<PolyLine>& pieces)
{
    PolyLine copy(polyLine);
    RebuildPolyLine(copy, 1e-12, false);
    ValidateInput(copy);
    // Keeps edges well above the length of 1e-12 at which GetAngleCos would throw.
    for (auto it = copy.GetLinesBegin(); it != copy.GetLinesEnd(); ++it)
        if (it->GetLength() < 1e-9)
            Throw("Solve", L"qn2dConvexDecomposition doesn't support polygons with segments with length less "
                           L"than 1e-9.");
    const std::vector<Point> vertices = Convert(copy);
    TracePieces(vertices, MinimumConvexPartition(vertices), pieces);
}
} // namespace cadcam

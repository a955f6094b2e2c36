/*
 * Counts, for a point, the pieces its rightward ray crosses and those within tolerance of it,
 * using horizontal strips to limit how many are looked at. The constructor gathers each piece's
 * box and facts, sizes the strips and stores every strip's items in one array, m_stripStart
 * marking where each strip begins. Count maps the query box to strips through the same StripOf and
 * applies the right-ray step to each overlapping piece once. When the boxes do not suit strips,
 * the constructor builds a tree instead and Count hands over to it.
 */
#include "intersection/RayCrossingStrips.h"

#include "cadcam/qnIsInside.h"
#include "cadcam/qnRightRayIntersection.h"
#include "intersection/RightRayStep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cadcam
{
namespace
{
using Box = qn2dBoundingBox<double>;

// Boxes whose minimum exceeds their maximum are refused too, since their bottom strip could lie
// above their top one.
bool IsFinite(const Box& box)
{
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
           std::isfinite(box.max.y) && box.min.x <= box.max.x && box.min.y <= box.max.y;
}
} // namespace

template <template <typename> class P>
RayCrossingStrips<P>::RayCrossingStrips(const Pieces& pieces) : m_pieces(pieces)
{
    const std::size_t n = pieces.size();
    std::vector<Box> boxes;
    boxes.reserve(n);
    m_facts.reserve(n);
    bool finite = n > 0;
    for (const auto& piece : pieces)
    {
        boxes.push_back(piece->GetBoundingBox());
        m_facts.push_back(Checker::FactsOf(*piece));
        finite = finite && IsFinite(boxes.back());
    }
    // The items number their pieces in 32 bits.
    if (!finite || n > std::numeric_limits<std::uint32_t>::max())
    {
        // An empty list also comes here, so the divisions by the piece count below never see zero.
        m_tree.reset(new qnBoundingBoxesTree<qn2dGeometry<double>, P>(pieces));
        return;
    }
    double top = boxes[0].max.y;
    m_bottom = boxes[0].min.y;
    double heights = 0.0;
    for (const Box& box : boxes)
    {
        m_bottom = std::min(m_bottom, box.min.y);
        top = std::max(top, box.max.y);
        heights += box.max.y - box.min.y;
    }
    const double span = top - m_bottom;
    // Strips about a quarter of the mean box height: much thinner ones would hold the same boxes
    // many times over.
    const double wanted = span / (0.25 * heights / static_cast<double>(n));
    const double most = static_cast<double>(std::min<std::size_t>(n, 4096));
    // With 1000 boxes of height 2 over a span of 50, wanted is 50 / 0.5 = 100 strips of height
    // 0.5, and a box reaches about five. If all heights are zero the quotient is infinite or NaN,
    // both comparisons fail safely and the upper limit is taken.
    m_strips =
        wanted >= 1.0 && wanted < most ? static_cast<std::size_t>(wanted) : static_cast<std::size_t>(most);
    m_strips = std::max<std::size_t>(1, m_strips);
    m_height = span / static_cast<double>(m_strips);
    // A zero span, or one that overflows, gives no usable strip height; with a single strip
    // StripOf never divides by it.
    if (!(m_height > 0.0) || !std::isfinite(m_height))
        m_strips = 1;
    std::vector<std::size_t> lowStrip(n);
    // Counts go one slot ahead so that the running sum turns them into start offsets: strips
    // holding 2, 0 and 3 items give 0, 2, 2, 5, the last being the total.
    m_stripStart.assign(m_strips + 1, 0);
    for (std::size_t k = 0; k < n; ++k)
    {
        lowStrip[k] = StripOf(boxes[k].min.y);
        for (std::size_t s = lowStrip[k], last = StripOf(boxes[k].max.y); s <= last; ++s)
            ++m_stripStart[s + 1];
    }
    for (std::size_t s = 1; s <= m_strips; ++s)
        m_stripStart[s] += m_stripStart[s - 1];
    m_stripItems.resize(m_stripStart[m_strips]);
    std::vector<std::size_t> fill(m_stripStart.begin(), m_stripStart.end() - 1);
    // This pass must visit exactly the strips counted above, or items would spill into the next
    // strip's share. Box and ordinates are copied into each item so that the scan seldom has to
    // reach the piece itself.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t s = lowStrip[k], last = StripOf(boxes[k].max.y); s <= last; ++s)
            m_stripItems[fill[s]++] = StripItem{boxes[k],
                                                m_facts[k].low.y,
                                                m_facts[k].high.y,
                                                m_facts[k].minX - 1e-12,
                                                static_cast<std::uint32_t>(lowStrip[k]),
                                                static_cast<std::uint32_t>(k)};
}

template <template <typename> class P> RayCrossingStrips<P>::~RayCrossingStrips() = default;

// Grows with y, so that a box reaches the strips between those of its bottom and top.
template <template <typename> class P> std::size_t RayCrossingStrips<P>::StripOf(double y) const
{
    if (m_strips == 1)
        return 0;
    const double s = std::floor((y - m_bottom) / m_height);
    // Written as a negation so that NaN lands in strip 0 along with everything below the bottom.
    if (!(s > 0.0))
        return 0;
    // The clamp comes before the conversion, so a huge ordinate never overflows the integer. A y
    // at the very top gives m_strips and belongs to the last strip.
    return s >= static_cast<double>(m_strips - 1) ? m_strips - 1 : static_cast<std::size_t>(s);
}

template <template <typename> class P>
void RayCrossingStrips<P>::Count(const qnTPoint2d<double>& point, double tolerance, std::uint64_t& crossings,
                                 std::uint64_t& boundary) const
{
    using Tree = qnBoundingBoxesTree<qn2dGeometry<double>, P>;
    if (m_tree)
    {
        qnIsInside<double>::CountRightRayIntersection(point, *m_tree, tolerance, crossings, boundary);
        return;
    }
    // Both counts start from zero for each call; nothing accumulates from one point to the next.
    crossings = 0;
    boundary = 0;
    Checker checker(point, tolerance, &crossings, &boundary);
    const Box& query = checker.GetQueryBox();
    if (m_pieces.empty())
        return;
    if (!IsFinite(query))
    {
        // Comparisons with a NaN let every box through; the tree walk decides.
        const Tree tree(m_pieces);
        // This tree is built for the one call, so such points cost far more than others.
        qnIsInside<double>::CountRightRayIntersection(point, tree, tolerance, crossings, boundary);
        return;
    }
    const std::size_t first = StripOf(query.min.y);
    const std::size_t last = StripOf(query.max.y);
    // The checker's own step, inline, on counts held locally.
    std::uint64_t crossed = 0;
    std::uint64_t touched = 0;
    const double margin = OutsideBoxMargin(point, tolerance);
    const auto count = [&](const StripItem& item)
    {
        // A strip is coarser than the boxes in it, so sharing one does not mean the piece meets
        // the query; without this test the counts could differ from the tree's.
        if (!Tree::Overlap(item.box, query))
            return;
        // Most pieces the ray meets lie wholly right of the point.
        if (detail::IsCrossedWhollyRight(point, margin, item.lowY, item.highY, item.box.min.x, item.minXLess))
            ++crossed;
        else
            detail::AddRightRayStep(point, tolerance, *m_pieces[item.piece], m_facts[item.piece], crossed,
                                    touched);
    };
    if (first == last)
    {
        // Mostly the query lies in one strip, which holds each piece once.
        for (std::size_t u = m_stripStart[first]; u < m_stripStart[first + 1]; ++u)
            count(m_stripItems[u]);
    }
    else
        for (std::size_t s = first; s <= last; ++s)
            for (std::size_t u = m_stripStart[s]; u < m_stripStart[s + 1]; ++u)
            {
                // A piece in strips 3 to 7 under a query over strips 5 and 6 is counted at 5, the
                // larger of 3 and 5, and skipped at 6.
                const StripItem& item = m_stripItems[u];
                // Each piece once, in the first of its strips the query reaches.
                if (std::max<std::size_t>(item.lowStrip, first) == s)
                    count(item);
            }
    crossings += crossed;
    boundary += touched;
}

template class RayCrossingStrips<boost::shared_ptr>;
template class RayCrossingStrips<misc::qnAutoPointer>;
} // namespace cadcam

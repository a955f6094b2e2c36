#pragma once
// The right-ray counts of qnIsInside over a list of pieces, for many points:
// the pieces bucketed by horizontal strips, so that a point meets only the
// pieces of the strips its thin query band reaches. Each piece whose box
// meets the query box is counted once, as the box tree's walk counts it;
// when a box or a point is not finite, the tree's own walk counts instead.
#include "cadcam/qnBoundingBoxesTree.h"
#include "cadcam/qnRightRayIntersection.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cadcam
{
template <template <typename> class P> class RayCrossingStrips
{
public:
    using Pieces = std::vector<P<qn2dGeometry<double>>>;

    // Keeps a reference to the pieces, which must outlive it unchanged.
    explicit RayCrossingStrips(const Pieces& pieces);
    ~RayCrossingStrips();

    void Count(const qnTPoint2d<double>& point, double tolerance, std::uint64_t& crossings,
               std::uint64_t& boundary) const;

private:
    std::size_t StripOf(double y) const;

    const Pieces& m_pieces;
    using Checker = RightRayIntersectionChecker<double, P>;

    // Gathered once: a reversal of a piece leaves them as they are.
    std::vector<typename Checker::PieceFacts> m_facts;
    double m_bottom = 0.0;
    double m_height = 0.0;
    std::size_t m_strips = 1;
    std::vector<std::size_t> m_stripStart;
    // A piece in a strip: its box, what tells a piece wholly right of the point
    // (its ends' lower and upper ordinate, their smaller abscissa less 1e-12),
    // the strip of its bottom and its index, read in turn by the count.
    struct StripItem
    {
        qn2dBoundingBox<double> box;
        double lowY;
        double highY;
        double minXLess;
        std::uint32_t lowStrip;
        std::uint32_t piece;
    };
    std::vector<StripItem> m_stripItems;
    // Without finite boxes.
    std::unique_ptr<qnBoundingBoxesTree<qn2dGeometry<double>, P>> m_tree;
};

extern template class RayCrossingStrips<boost::shared_ptr>;
extern template class RayCrossingStrips<misc::qnAutoPointer>;
} // namespace cadcam

#pragma once
// The vertex merge as first written: every corner, triangle by triangle,
// looked up in a red-black tree under the tolerant order (boost's intrusive
// set, whose shape decides where the order is not transitive); a corner not
// found becomes a new point.
#include <mesh/qnSTLReader.h>

#include <boost/intrusive/set.hpp>

#include <cstdint>
#include <deque>
#include <vector>

namespace meshtest
{
template <typename T> struct ReferenceJoin
{
    std::vector<cadcam::qnTPoint3d<T>> points;
    std::vector<std::uint32_t> corners; // three per triangle
};

template <typename T>
ReferenceJoin<T> ReferenceJoinVertices(const std::vector<cadcam::qnTPoint3d<T>>& soup,
                                       const std::vector<std::uint32_t>& corners, T tolerance)
{
    using P = cadcam::qnTPoint3d<T>;
    struct Node : public boost::intrusive::set_base_hook<boost::intrusive::optimize_size<true>>
    {
        P point;
        std::uint32_t index = 0;
    };
    struct Less
    {
        T tolerance;
        bool operator()(const Node& a, const Node& b) const
        {
            return cadcam::CompareWithTolerance(a.point, b.point, tolerance);
        }
        bool operator()(const P& a, const Node& b) const
        {
            return cadcam::CompareWithTolerance(a, b.point, tolerance);
        }
        bool operator()(const Node& a, const P& b) const
        {
            return cadcam::CompareWithTolerance(a.point, b, tolerance);
        }
    };
    using Set = boost::intrusive::set<Node, boost::intrusive::compare<Less>,
                                      boost::intrusive::constant_time_size<false>>;
    ReferenceJoin<T> out;
    std::deque<Node> nodes;
    Less less{tolerance};
    Set set(less);
    for (const std::uint32_t corner : corners)
    {
        const P& p = soup[corner];
        typename Set::insert_commit_data commit;
        const auto found = set.insert_check(p, less, commit);
        if (!found.second)
        {
            out.corners.push_back(found.first->index);
            continue;
        }
        nodes.emplace_back();
        Node& node = nodes.back();
        node.point = p;
        node.index = static_cast<std::uint32_t>(out.points.size());
        out.points.push_back(p);
        set.insert_commit(node, commit);
        out.corners.push_back(node.index);
    }
    set.clear();
    return out;
}
} // namespace meshtest

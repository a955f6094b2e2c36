#pragma once
// Archive records of the 3D polyline (its empty geometry base, then its
// points; the cached box is not written) and of the polyline tree node
// (class version 1: the polyline, then the children). Reading takes both
// members whatever class version is stored. A tree is read recursively, so
// reading refuses one nested deeper than kMaxPolyLineTreeNesting levels
// (std::length_error "polyline tree nested deeper than 1000 levels") before
// the reader's stack runs out; writing takes any tree.
#include "qnArdevalCore/persistence/qnGeometryRecords.h"

#include <qnArdevalUtil/qnPolyLineTree.h>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cstddef>
#include <stdexcept>

BOOST_CLASS_VERSION(ArdevalUtil::qnPolyLine3dTreeNode, 1)

namespace ArdevalUtil
{
constexpr std::size_t kMaxPolyLineTreeNesting = 1000;

// The depth of the tree nodes being read on this thread.
struct qnPolyLineTreeReadDepth
{
    qnPolyLineTreeReadDepth()
    {
        if (++Current() > kMaxPolyLineTreeNesting)
        {
            --Current();
            throw std::length_error("polyline tree nested deeper than 1000 levels");
        }
    }
    ~qnPolyLineTreeReadDepth() { --Current(); }
    qnPolyLineTreeReadDepth(const qnPolyLineTreeReadDepth&) = delete;
    qnPolyLineTreeReadDepth& operator=(const qnPolyLineTreeReadDepth&) = delete;
    static std::size_t& Current()
    {
        static thread_local std::size_t depth = 0;
        return depth;
    }
};
} // namespace ArdevalUtil

namespace boost
{
namespace serialization
{
template <class Archive> void serialize(Archive&, cadcam::qn3dGeometry<float>&, const unsigned int) {}

template <class Archive>
void serialize(Archive& archive, cadcam::qn3dPolyLine<float>& polyline, const unsigned int)
{
    archive& boost::serialization::base_object<cadcam::qn3dGeometry<float>>(polyline);
    archive& polyline.GetPoints();
}

template <class Archive>
void save(Archive& archive, const ArdevalUtil::qnPolyLine3dTreeNode& node, const unsigned int)
{
    archive << node.polyline;
    archive << node.children;
}

template <class Archive>
void load(Archive& archive, ArdevalUtil::qnPolyLine3dTreeNode& node, const unsigned int)
{
    const ArdevalUtil::qnPolyLineTreeReadDepth depth;
    archive >> node.polyline;
    archive >> node.children;
}

template <class Archive>
void serialize(Archive& archive, ArdevalUtil::qnPolyLine3dTreeNode& node, const unsigned int version)
{
    split_free(archive, node, version);
}
} // namespace serialization
} // namespace boost

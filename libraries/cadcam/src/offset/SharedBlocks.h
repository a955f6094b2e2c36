#pragma once
// Objects made in blocks of 64 and handed out as shared pointers into their
// block: one allocation a block rather than one an object, and one free. A
// block lives while any of its objects is held; blocks of 64 stay small
// enough for the allocator's ordinary bins.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "offset/GeometryMaker.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <typeinfo>
#include <utility>
#include <vector>

namespace cadcam
{
namespace detail
{
template <typename T> class SharedBlocks
{
public:
    static constexpr std::size_t kBlock = 64;

    // A T made from the arguments, as a pointer to Base.
    template <typename Base = T, typename... Args> boost::shared_ptr<Base> Make(Args&&... args)
    {
        if (!m_block || m_block->size() == kBlock)
        {
            m_block = boost::make_shared<std::vector<T>>();
            // Filled up to its reserve only, so that its objects never move.
            m_block->reserve(kBlock);
        }
        m_block->emplace_back(std::forward<Args>(args)...);
        return boost::shared_ptr<Base>(m_block, &m_block->back());
    }

private:
    boost::shared_ptr<std::vector<T>> m_block;
};

// Lines and arcs in blocks, each kind in its own.
class GeometryBlocks
{
public:
    using Pointer = boost::shared_ptr<qn2dGeometry<double>>;

    template <typename Kind, typename... Args> Pointer Make(Args&&... args)
    {
        return Kinds<Kind>().template Make<qn2dGeometry<double>>(std::forward<Args>(args)...);
    }

    // CopyGeometry's copy: the same copy constructors.
    Pointer Copy(const qn2dGeometry<double>& geometry)
    {
        if (typeid(geometry) == typeid(qn2dLine<double>))
            return Make<qn2dLine<double>>(static_cast<const qn2dLine<double>&>(geometry));
        if (typeid(geometry) == typeid(qn2dArc<double>))
            return Make<qn2dArc<double>>(static_cast<const qn2dArc<double>&>(geometry));
        return CopyGeometry<Pointer>(geometry);
    }

private:
    template <typename Kind> SharedBlocks<Kind>& Kinds();

    SharedBlocks<qn2dLine<double>> m_lines;
    SharedBlocks<qn2dArc<double>> m_arcs;
};

template <> inline SharedBlocks<qn2dLine<double>>& GeometryBlocks::Kinds<qn2dLine<double>>()
{
    return m_lines;
}
template <> inline SharedBlocks<qn2dArc<double>>& GeometryBlocks::Kinds<qn2dArc<double>>()
{
    return m_arcs;
}
} // namespace detail
} // namespace cadcam

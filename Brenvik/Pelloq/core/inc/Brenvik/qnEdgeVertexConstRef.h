#pragma once
// A by-value reference to one cached edge vertex of a cube cell: the vertex
// (its address is its identity), the cube edge it lies on (99 for a marked
// vertex on no edge) and, when the storage was made for this cell alone, a
// shared owner of that storage (atomic counts: the storage may be shared).
// Three orders: by position (a null vertex first, then x, y, z with plain
// float comparison, so 0 and -0 are one position), by edge (edge number
// unsigned, then position) and by identity (address, then edge).
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Ardeval
{
struct qnEdgeVertexConstRef
{
    using Storage = std::vector<qnvNailPoint>;

    qnEdgeVertexConstRef() = default;
    qnEdgeVertexConstRef(const qnvNailPoint* v, std::int32_t e, std::shared_ptr<const Storage> o = nullptr)
        : vertex(v), edge(e), owner(std::move(o))
    {
    }

    const qnvNailPoint* vertex = nullptr;
    std::int32_t edge = 0;
    std::shared_ptr<const Storage> owner;
};

struct qnEdgeVertexPositionLess
{
    bool operator()(const qnEdgeVertexConstRef& a, const qnEdgeVertexConstRef& b) const
    {
        if (a.vertex == nullptr || b.vertex == nullptr)
            return a.vertex == nullptr && b.vertex != nullptr;
        const float* p = a.vertex->position;
        const float* q = b.vertex->position;
        if (p[0] < q[0])
            return true;
        if (q[0] < p[0])
            return false;
        if (p[1] < q[1])
            return true;
        if (q[1] < p[1])
            return false;
        return p[2] < q[2];
    }
};

struct qnEdgeVertexEdgeLess
{
    bool operator()(const qnEdgeVertexConstRef& a, const qnEdgeVertexConstRef& b) const
    {
        const auto ea = static_cast<std::uint32_t>(a.edge), eb = static_cast<std::uint32_t>(b.edge);
        if (ea != eb)
            return ea < eb;
        return qnEdgeVertexPositionLess()(a, b);
    }
};

struct qnEdgeVertexIdentityLess
{
    bool operator()(const qnEdgeVertexConstRef& a, const qnEdgeVertexConstRef& b) const
    {
        if (a.vertex != b.vertex)
            return std::less<const qnvNailPoint*>()(a.vertex, b.vertex);
        return static_cast<std::uint32_t>(a.edge) < static_cast<std::uint32_t>(b.edge);
    }
};
} // namespace Ardeval

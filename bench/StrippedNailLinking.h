#pragma once
// A stripped read-only nail-point linking for the benches' floors: a
// window's nail points collected from the Z, Y and X views in plain loops
// (the linker's ranges and order), and, for a whole sub-volume, the points
// of every section bucketed by a counting sort over the sections they
// touch, checked for an even count and paired (two points link each other,
// more are paired nearest first). No point set, no section grid of the
// box, no heal, no border walk: the least reading and pairing a linking of
// the same points needs.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace strippedlinking
{
using namespace Ardeval;

struct ProtoPoint
{
    std::int32_t cell[3];
    std::int32_t direction;
    const qnvSurfaceElement* element;
    // The point's coordinates: its height along its nail, the grid's across.
    float u, v, w;
};

struct ProtoField
{
    qnvListSurface* surface[3];
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    float offset[3];
};

inline ProtoField MakeProtoField(qnvExtFieldWorkpiece& stock)
{
    ProtoField f;
    for (int a = 0; a < 3; ++a)
        f.surface[a] = &stock.GetSurface(a);
    stock.GetFieldScaling(f.s[0], f.s[1], f.s[2]);
    const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece> adapter(stock);
    for (int a = 0; a < 3; ++a)
        f.offset[a] = adapter.GetOffsets().Get(a);
    return f;
}

inline void ProtoCollectView(const ProtoField& f, int direction, const RangeI& ri, const RangeI& rj,
                             const RangeI& rk, std::vector<ProtoPoint>& out)
{
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    const Scaling& along = f.s[direction];
    const float base = f.offset[direction];
    const float lo = Scaling::GetSignedOffset(rk.begin, along, base) - along.spacing / 2.0f;
    const float hi = Scaling::GetSignedOffset(rk.end, along, base) + along.spacing / 2.0f;
    const float floorBase = along.origin - base;
    qnvListSurface& surface = *f.surface[direction];
    const std::int32_t countU = surface.GetCountU(), countV = surface.GetCountV();
    // A nail shared by neighbouring cells (the stock's sentinels) that gave
    // no point gives none again.
    const qnvSurfaceElementList* barren = nullptr;
    const std::int32_t j0 = std::max(rj.begin, 0);
    for (std::int32_t i = std::max(ri.begin, 0); i < ri.end; ++i)
    {
        // A row inside the grid is read in place, a cell a row apart.
        const bool inside = i < countU && j0 < rj.end && rj.end <= countV && surface.GetNail(i, rj.end - 1) != nullptr;
        const qnvListSurface::Cell* row = inside ? surface.GetNailSlot(i, j0) : nullptr;
        for (std::int32_t j = j0; j < rj.end; ++j)
        {
            const qnvSurfaceElementList* nail =
                inside ? row[std::size_t(j - j0) * std::size_t(countU)] : surface.GetNail(i, j);
            if (nail == nullptr || nail == barren || nail->empty())
                continue;
            const std::size_t before = out.size();
            auto it = std::lower_bound(nail->begin(), nail->end(), lo,
                                       [](const qnvSurfaceElement& e, float h) { return e.height < h; });
            for (; it != nail->end() && it->height <= hi; ++it)
            {
                const std::int32_t k = Scaling::GetFloorIndex(it->height, along.spacing, floorBase);
                if (k < rk.begin)
                    continue;
                if (k > rk.end - 1)
                    break;
                ProtoPoint p;
                p.cell[0] = i;
                p.cell[1] = j;
                p.cell[2] = k;
                qnvNailNeighbours::ToWorldOrder(p.cell[0], p.cell[1], p.cell[2], direction);
                p.direction = direction;
                p.element = &*it;
                p.u = direction == 0 ? it->height : f.s[0].GetCoordinate(p.cell[0]);
                p.v = direction == 1 ? it->height : f.s[1].GetCoordinate(p.cell[1]);
                p.w = direction == 2 ? it->height : f.s[2].GetCoordinate(p.cell[2]);
                out.push_back(p);
            }
            if (out.size() == before)
                barren = nail;
        }
    }
}

// The scratch of the sub-volume linking, kept between sub-volumes: the
// section counts of the box (cleared where touched), the touched sections
// and, per point and slot, its partner (-1 none).
struct SubVolumeScratch
{
    std::vector<ProtoPoint> points;
    std::vector<std::uint32_t> count;
    std::vector<std::uint32_t> touched;
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> members;
    std::vector<std::int32_t> partner;
    std::uint64_t links = 0;
    std::uint64_t oddSections = 0;
};

// Every section of the box one cell wider below than the nail ranges, by
// normal fastest, then z, y, x; a point of direction d in cell c lies on
// slot 0's section (normal (d + 2) % 3 at c), slot 1's ((d + 1) % 3 at c),
// slot 2's ((d + 2) % 3 one lower along (d + 1) % 3) and slot 3's
// ((d + 1) % 3 one lower along (d + 2) % 3).
inline void ProtoLinkSubVolume(const ProtoField& f, const qnvNailNeighbours::CellRange& r, SubVolumeScratch& s)
{
    s.points.clear();
    ProtoCollectView(f, 2, r[0], r[1], r[2], s.points);
    ProtoCollectView(f, 1, r[2], r[0], r[1], s.points);
    ProtoCollectView(f, 0, r[1], r[2], r[0], s.points);
    const std::int32_t lo[3] = {r[0].begin - 1, r[1].begin - 1, r[2].begin - 1};
    const std::uint32_t n[3] = {std::uint32_t(r[0].end - lo[0]), std::uint32_t(r[1].end - lo[1]),
                                std::uint32_t(r[2].end - lo[2])};
    const std::size_t sections = 3u * std::size_t(n[0]) * n[1] * n[2];
    if (s.count.size() < sections)
        s.count.assign(sections, 0u);
    const auto sectionOf = [&](const ProtoPoint& p, int slot) -> std::uint32_t
    {
        const int d = p.direction;
        const int normal = slot == 0 || slot == 2 ? (d + 2) % 3 : (d + 1) % 3;
        std::int32_t c[3] = {p.cell[0] - lo[0], p.cell[1] - lo[1], p.cell[2] - lo[2]};
        if (slot == 2)
            --c[(d + 1) % 3];
        else if (slot == 3)
            --c[(d + 2) % 3];
        for (int a = 0; a < 3; ++a)
            if (c[a] < 0 || std::uint32_t(c[a]) >= n[a])
                return ~0u;
        return ((std::uint32_t(c[0]) * n[1] + std::uint32_t(c[1])) * n[2] + std::uint32_t(c[2])) * 3u +
               std::uint32_t(normal);
    };
    s.touched.clear();
    for (const ProtoPoint& p : s.points)
        for (int slot = 0; slot < 4; ++slot)
        {
            const std::uint32_t x = sectionOf(p, slot);
            if (x == ~0u)
                continue;
            if (s.count[x]++ == 0u)
                s.touched.push_back(x);
        }
    // Starts in touched order; the counts become the running fill position.
    s.start.resize(s.touched.size() + 1u);
    std::uint32_t total = 0;
    for (std::size_t t = 0; t < s.touched.size(); ++t)
    {
        s.start[t] = total;
        const std::uint32_t c = s.count[s.touched[t]];
        s.count[s.touched[t]] = total;
        total += c;
    }
    s.start[s.touched.size()] = total;
    s.members.resize(total);
    s.partner.assign(4u * s.points.size(), -1);
    for (std::size_t k = 0; k < s.points.size(); ++k)
        for (int slot = 0; slot < 4; ++slot)
        {
            const std::uint32_t x = sectionOf(s.points[k], slot);
            if (x != ~0u)
                s.members[s.count[x]++] = std::uint32_t(4u * k + std::uint32_t(slot));
        }
    for (std::size_t t = 0; t < s.touched.size(); ++t)
    {
        s.count[s.touched[t]] = 0u;
        const std::uint32_t begin = s.start[t], end = s.start[t + 1u];
        if ((end - begin) % 2u != 0u)
        {
            ++s.oddSections;
            continue;
        }
        for (std::uint32_t a = begin; a < end; ++a)
        {
            const std::uint32_t ma = s.members[a];
            if (ma == ~0u)
                continue;
            const ProtoPoint& pa = s.points[ma / 4u];
            std::uint32_t best = a + 1u;
            float bestD = 3e38f;
            for (std::uint32_t b = a + 1u; b < end && end - begin > 2u; ++b)
            {
                const std::uint32_t mb = s.members[b];
                if (mb == ~0u)
                    continue;
                const ProtoPoint& pb = s.points[mb / 4u];
                const float du = pa.u - pb.u, dv = pa.v - pb.v, dw = pa.w - pb.w;
                const float d = du * du + dv * dv + dw * dw;
                if (d < bestD)
                {
                    bestD = d;
                    best = b;
                }
            }
            const std::uint32_t mb = s.members[best];
            s.partner[ma] = std::int32_t(mb / 4u);
            s.partner[mb] = std::int32_t(ma / 4u);
            s.members[best] = ~0u;
            ++s.links;
        }
    }
}
} // namespace strippedlinking

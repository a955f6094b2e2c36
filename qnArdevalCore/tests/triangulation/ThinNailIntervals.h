#pragma once
// The nail elements of the three list surfaces of a three-direction stock in
// world positions, and the places where a nail holds an interval of material
// or a gap shorter than its spacing: a sliver that a surface through the nail
// points can only wrap by touching itself along an edge.
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace thinnailintervals
{
using Position = std::array<float, 3>;

// f(element index, nail, direction, world position of the element) for every
// element of every nail of the three list surfaces.
template <typename F> void ForEachNailElement(Ardeval::qnvExtFieldWorkpiece& stock, F f)
{
    const Ardeval::qnvDexelFieldView views[3] = {Ardeval::qnvDexelFieldView::CreateForNailDir0(stock),
                                                 Ardeval::qnvDexelFieldView::CreateForNailDir1(stock),
                                                 Ardeval::qnvDexelFieldView::CreateForNailDir2(stock)};
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < views[d].first.count; ++i)
            for (int j = 0; j < views[d].second.count; ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = stock.GetSurface(d).GetNail(i, j);
                if (nail == nullptr)
                    continue;
                for (std::size_t k = 0; k < nail->size(); ++k)
                {
                    Position p;
                    // The nail's first grid axis follows its direction, the second one after.
                    p[std::size_t((d + 1) % 3)] = views[d].first.GetCoordinate(i);
                    p[std::size_t((d + 2) % 3)] = views[d].second.GetCoordinate(j);
                    p[std::size_t(d)] = (*nail)[k].height + views[d].baseOffset;
                    f(k, *nail, d, p);
                }
            }
}

// The lower ends of every interval (material or gap) of every nail that is
// shorter than the spacing along the nail.
inline std::vector<Position> ThinIntervalEnds(Ardeval::qnvExtFieldWorkpiece& stock)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    std::vector<Position> out;
    ForEachNailElement(stock,
                       [&](std::size_t k, const Ardeval::qnvSurfaceElementList& nail, int d, const Position& p)
                       {
                           if (k + 1 < nail.size() && nail[k + 1].height - nail[k].height < s[d].spacing)
                               out.push_back(p);
                       });
    return out;
}

// p lies within one and a half spacings of a thin interval's end on every axis.
inline bool NearAThinInterval(const std::vector<Position>& thin, const Position& p,
                              const ArdevalUtil::qnFieldCoordinateScaling (&grid)[3])
{
    for (const Position& t : thin)
    {
        bool near = true;
        for (std::size_t a = 0; a < 3 && near; ++a)
            near = std::fabs(t[a] - p[a]) <= 1.5f * grid[a].spacing;
        if (near)
            return true;
    }
    return false;
}
} // namespace thinnailintervals

/*
 * Keeps a set of ascending intervals, with the first two pieces in the scalar fields and further
 * ones in a heap list that exists only when needed. Operations that may yield more pieces first
 * write all of them to the list, and UpdateFromList then moves the leading two into the scalar
 * fields. Code that reads the list directly must therefore remember that it starts at the third
 * piece. Bounds of -kMax and kMax stand for open ends.
 */
#include "SolidIntersection/FaceScanning/qnvSIExtendedInterval.h"

#include <algorithm>

namespace Ardeval
{
namespace SI
{
template <typename T>
qnvSIExtendedInterval<T>& qnvSIExtendedInterval<T>::operator=(const qnvSIExtendedInterval& other)
{
    if (this == &other)
        return *this;
    Scalar::operator=(other);
    // Each object owns its list, so the contents are copied; an existing list is reused to save an
    // allocation.
    if (!other.pieces)
        pieces.reset();
    else if (pieces)
        *pieces = *other.pieces;
    else
        pieces.reset(new PieceList(*other.pieces));
    return *this;
}

template <typename T> std::size_t qnvSIExtendedInterval<T>::PieceCount() const
{
    std::size_t n = 0;
    ForEachPiece([&n](T, T) { ++n; });
    return n;
}

// Pairs ascending values into pieces, with an odd last value running up to kMax. The values 1, 2,
// 3, 4, 5 give 1 to 2, 3 to 4 and 5 to kMax, and just the last of these stays in the list.
template <typename T> void qnvSIExtendedInterval<T>::BuildFromSorted(const T* values, std::size_t count)
{
    const std::size_t n = (count + 1) / 2;
    const auto value = [&](std::size_t k) { return k < count ? values[k] : kMax; };
    if (n <= 2)
    {
        // No list for two pieces or fewer.
        if (n == 0)
            *this = Scalar::Empty();
        else if (n == 1)
            Set(value(0), value(1));
        else
        {
            pieces.reset();
            low = value(0);
            holeLow = value(1);
            holeHigh = value(2);
            high = value(3);
        }
        return;
    }
    if (pieces)
        pieces->clear();
    else
        pieces.reset(new PieceList);
    pieces->reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        pieces->push_back({value(2 * k), value(2 * k + 1)});
    UpdateFromList();
}

// Expects the list to hold all pieces, not just those from the third on; calling it on a finished
// value would overwrite the first two.
template <typename T> void qnvSIExtendedInterval<T>::UpdateFromList()
{
    if (!pieces)
        return;
    PieceList& list = *pieces;
    if (list.empty())
    {
        *this = Scalar::Empty();
        return;
    }
    if (list.size() == 1)
    {
        Set(list[0].low, list[0].high);
        return;
    }
    // The bounds are read before the list is dropped or shortened, since list refers to the same
    // storage.
    low = list[0].low;
    holeLow = list[0].high;
    holeHigh = list[1].low;
    high = list[1].high;
    if (list.size() == 2)
        pieces.reset();
    else
        list.erase(list.begin(), list.begin() + 2);
}

template <typename T> void qnvSIExtendedInterval<T>::AppendPieces(PieceList& out) const
{
    if (Scalar::HasInnerHole())
    {
        out.push_back({low, holeLow});
        out.push_back({holeHigh, high});
    }
    else
    {
        out.push_back({low, high});
    }
    if (pieces)
        out.insert(out.end(), pieces->begin(), pieces->end());
}

template <typename T> void qnvSIExtendedInterval<T>::IntersectWith(const qnvSIExtendedInterval& other)
{
    if (!pieces && !other.pieces)
    {
        // With at most one hole the scalar intersection is exact; it would
        // merge two holes into one and lose what lies between them.
        if (!Scalar::HasInnerHole() || !other.HasInnerHole())
        {
            Scalar::IntersectWith(other);
            return;
        }
        // Two pieces each meet in at most three, ascending in this order;
        // only three need the list.
        const Piece mine[2] = {{low, holeLow}, {holeHigh, high}};
        const Piece theirs[2] = {{other.low, other.holeLow}, {other.holeHigh, other.high}};
        Piece met[4];
        std::size_t n = 0;
        for (const Piece& p : mine)
        {
            for (const Piece& q : theirs)
            {
                const T a = std::max(p.low, q.low), b = std::min(p.high, q.high);
                // Pieces that touch in one point still meet there. For example, 0 to 3 and 5 to 9
                // against 2 to 6 and 8 to 10 gives 2 to 3, 5 to 6 and 8 to 9, the last going to
                // the list.
                if (a <= b)
                    met[n++] = {a, b};
            }
        }
        if (n == 0)
        {
            *this = Scalar::Empty();
            return;
        }
        if (n == 1)
        {
            Set(met[0].low, met[0].high);
            return;
        }
        low = met[0].low;
        holeLow = met[0].high;
        holeHigh = met[1].low;
        high = met[1].high;
        if (n == 3)
            pieces.reset(new PieceList{met[2]});
        return;
    }
    PieceList mine, theirs;
    // Both operands are copied out before the list is cleared, as the results are written into it.
    AppendPieces(mine);
    other.AppendPieces(theirs);
    if (pieces)
        pieces->clear();
    else
        pieces.reset(new PieceList);
    for (const Piece& p : mine)
    {
        for (const Piece& q : theirs)
        {
            const T a = std::max(p.low, q.low), b = std::min(p.high, q.high);
            if (a <= b)
                pieces->push_back({a, b});
        }
    }
    UpdateFromList();
}

template <typename T> void qnvSIExtendedInterval<T>::Complement()
{
    if (pieces)
    {
        PieceList source;
        source.reserve(pieces->size() + 2);
        AppendPieces(source);
        PieceList& out = *pieces;
        out.clear();
        bool open = false;
        T start = -kMax;
        // Collects the gaps between pieces, where start is the end of the previous piece. From 1
        // to 2, 3 to 4 and 5 to kMax come -kMax to 1, 2 to 3 and 4 to 5; nothing follows a piece
        // that reaches kMax.
        for (const Piece& p : source)
        {
            if (p.low != -kMax)
                out.push_back({open ? start : -kMax, p.low});
            open = p.high != kMax;
            start = p.high;
        }
        if (open)
            out.push_back({start, kMax});
        UpdateFromList();
        return;
    }
    // Two pieces with finite outer ends leave three gaps, one more than the scalar fields hold: 1
    // to 2 and 5 to 8 become -kMax to 1, 2 to 5 and 8 to kMax. If an outer end is at its limit,
    // two pieces suffice.
    if (Scalar::HasInnerHole() && low != -kMax && high != kMax)
    {
        const T l = low, h0 = holeLow, h1 = holeHigh, h = high;
        low = -kMax;
        holeLow = l;
        holeHigh = h0;
        high = h1;
        pieces.reset(new PieceList{{h, kMax}});
        return;
    }
    Scalar::Complement();
}

// The member definitions are in this source file, so another value type needs its own
// instantiation here.
template struct qnvSIExtendedInterval<float>;
} // namespace SI
} // namespace Ardeval

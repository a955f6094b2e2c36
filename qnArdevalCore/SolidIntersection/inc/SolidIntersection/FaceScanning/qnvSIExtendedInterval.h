#pragma once
// A column set of one grid row with any number of pieces: the four floats of
// qnvScalarInterval, then an owned list of further pieces (ascending,
// disjoint, closed). With no list the value is a plain qnvScalarInterval;
// with a list the four floats hold the first two pieces ([low, holeLow] and
// [holeHigh, high]) and the list the pieces after them, so a list exists only
// for three or more pieces. ±max stand for unbounded ends, as in the scalar
// set; every end is closed, so a boundary belongs to a set and to its
// complement.
//
// IntersectWith and Complement are exact for every form: two sets of two
// pieces each meet piece by piece (never through the scalar set's merged
// hole), and a result of three or more pieces keeps them in the list. Copies carry their own
// list; a failed allocation throws std::bad_alloc, list growth beyond the
// vector's maximum std::length_error.
#include "SolidIntersection/FaceScanning/qnvScalarInterval.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace SI
{
template <typename T> struct qnvSIExtendedInterval : qnvScalarInterval<T>
{
    using Scalar = qnvScalarInterval<T>;
    using Scalar::high;
    using Scalar::holeHigh;
    using Scalar::holeLow;
    using Scalar::kMax;
    using Scalar::low;

    struct Piece
    {
        T low;
        T high;
    };
    using PieceList = std::vector<Piece>;

    qnvSIExtendedInterval() = default;
    qnvSIExtendedInterval(const Scalar& s) : Scalar(s) {}
    qnvSIExtendedInterval(const qnvSIExtendedInterval& other) : Scalar(other)
    {
        if (other.pieces)
            pieces.reset(new PieceList(*other.pieces));
    }
    qnvSIExtendedInterval(qnvSIExtendedInterval&&) noexcept = default;
    // Reuses this set's list when both have one; releases it when other has none.
    qnvSIExtendedInterval& operator=(const qnvSIExtendedInterval& other);
    qnvSIExtendedInterval& operator=(qnvSIExtendedInterval&&) noexcept = default;
    qnvSIExtendedInterval& operator=(const Scalar& s)
    {
        Scalar::operator=(s);
        pieces.reset();
        return *this;
    }

    static qnvSIExtendedInterval Empty() { return qnvSIExtendedInterval(); }
    static qnvSIExtendedInterval Everything() { return qnvSIExtendedInterval(Scalar::Everything()); }

    // [a, b] without hole and list; empty when a > b.
    void Set(T a, T b)
    {
        Scalar::Set(a, b);
        pieces.reset();
    }
    bool HasList() const { return pieces != nullptr; }
    std::size_t PieceCount() const;

    // Pieces (v0, v1), (v2, v3), ... of ascending values; an odd last value
    // reaches to +max.
    void BuildFromSorted(const T* values, std::size_t count);
    // Folds the list back: none -> empty, one -> [a, b], two -> low/hole/high
    // (list released), more -> the first two into low/hole/high, the rest stay.
    void UpdateFromList();
    void IntersectWith(const qnvSIExtendedInterval& other);
    // The complement on [-max, +max].
    void Complement();

    // Every non-empty piece in ascending order.
    template <typename Range> void ForEachPiece(Range&& range) const
    {
        Scalar::ForEachRange(range);
        if (pieces)
            for (const Piece& p : *pieces)
                range(p.low, p.high);
    }

    std::unique_ptr<PieceList> pieces;

private:
    // The pieces of this set, in order, appended to out.
    void AppendPieces(PieceList& out) const;
};

extern template struct qnvSIExtendedInterval<float>;
using qnvSIExtInterval = qnvSIExtendedInterval<float>;
} // namespace SI
} // namespace Ardeval

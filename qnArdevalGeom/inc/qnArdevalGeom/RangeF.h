/*
 * Range2F and Range3F hold one RangeF per axis and pass Deflate and IsEqual on to it, while RangeF
 * leaves the arithmetic to the geom::detail helpers. Deflate changes the range in place and
 * returns it, so calls can be chained.
 */
#pragma once
// Float ranges [begin, end] on one, two and three axes (x first), with the
// deflation and tolerant comparison every box type shares.
#include <qnArdevalGeom/qnvBoxTolerance.h>
#include <qnArdevalMath/qnvVector.h>

namespace Ardeval
{
struct RangeF
{
    // The default is the single point 0, not an empty range as in RangeI.
    float begin = 0.0f;
    float end = 0.0f;

    constexpr RangeF() = default;
    constexpr RangeF(float begin_, float end_) : begin(begin_), end(end_) {}

    RangeF& Deflate(float d)
    {
        geom::detail::DeflateAxis(begin, end, d);
        return *this;
    }
    // Closeness does not carry over from one pair to the next, so this cannot serve as a key
    // comparison.
    bool IsEqual(const RangeF& o) const
    {
        return geom::detail::NearlyEqual(begin, o.begin) && geom::detail::NearlyEqual(end, o.end);
    }
};

struct Range2F
{
    RangeF x;
    RangeF y;

    constexpr Range2F() = default;
    // The corners are taken as given; a min above max leaves that axis reversed.
    Range2F(const math::TVector2<float>& min, const math::TVector2<float>& max)
        : x(min.x, max.x), y(min.y, max.y)
    {
    }

    Range2F& Deflate(const math::TVector2<float>& d)
    {
        x.Deflate(d.x);
        y.Deflate(d.y);
        return *this;
    }
    bool IsEqual(const Range2F& o) const { return x.IsEqual(o.x) && y.IsEqual(o.y); }
};

struct Range3F
{
    RangeF x;
    RangeF y;
    RangeF z;

    constexpr Range3F() = default;
    Range3F(const math::TVector3<float>& min, const math::TVector3<float>& max)
        : x(min.x, max.x), y(min.y, max.y), z(min.z, max.z)
    {
    }

    Range3F& Deflate(const math::TVector3<float>& d)
    {
        x.Deflate(d.x);
        y.Deflate(d.y);
        z.Deflate(d.z);
        return *this;
    }
    bool IsEqual(const Range3F& o) const { return x.IsEqual(o.x) && y.IsEqual(o.y) && z.IsEqual(o.z); }
};
} // namespace Ardeval

#include "mesh/qnTriangleBspTree.h"

#include "qnBuildThreads.h"
#include "qnFourTriangleLanes.h"
#include "qnThreadSlots.h"

#include <cadcam/qnOrientedBoxFit.h>

#include <Wm5EigenDecomposition.h>
#include <Wm5Vector3.h>

#include <misc/qnThreadParams.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include <emmintrin.h>
#include <omp.h>
#include <sys/mman.h>

namespace distTool
{
namespace
{
using qnPoint3d = cadcam::qnTPoint3d<double>;

// Squared lengths below this count as a hit on the triangle set.
constexpr float kZeroDistance = 1e-6f;
// Relative slack of the pruning tests, well above float rounding, so that
// rounding never prunes a triangle that would have won.
constexpr float kPruneSlack = 1e-5f;
constexpr float kHistorySlack = 1e-6f;
// Nodes of fewer triangle records are built by one thread.
constexpr std::size_t kParallelBuildRecords = 8192;

// All bits zero is a record not yet valid.
struct HistoryRecord
{
    qnPoint3f query;
    qnPoint3f direction;
    float squaredDistance;
    float distance;
    bool valid;
};

// Blocks of plain values. Large ones are fresh mapped memory on a huge-page
// boundary, in huge pages where it can have them: a fault per 2 MiB instead
// of per 4 KiB and fewer TLB misses. Mapped memory reads as zero and its pages
// come in only where it is first touched, so a block costs nothing for the
// parts never used. Small ones come from malloc (calloc when zeroed).
constexpr std::size_t kHugePage = std::size_t(1) << 21;
constexpr std::size_t kMappedBlockBytes = std::size_t(1) << 18;

// `mapped` holds the length of a mapped block, 0 for a malloc one.
struct FreeBlock
{
    std::size_t mapped = 0;
    void operator()(void* block) const
    {
        if (mapped != 0)
            ::munmap(block, mapped);
        else
            std::free(block);
    }
};
template <typename T> using Block = std::unique_ptr<T[], FreeBlock>;

// Values left as they are unless `zeroed`: every other use writes before it reads.
template <typename T> Block<T> MakeBlock(std::size_t count, bool zeroed, bool mappable = true)
{
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "a block holds plain values");
    if (count == 0)
        return Block<T>();
    if (count > (std::numeric_limits<std::size_t>::max() - 2 * kHugePage) / sizeof(T))
        throw std::bad_alloc();
    const std::size_t size = count * sizeof(T);
    if (size < kMappedBlockBytes || !mappable)
    {
        void* block = zeroed ? std::calloc(count, sizeof(T)) : std::malloc(size);
        if (block == nullptr)
            throw std::bad_alloc();
        return Block<T>(static_cast<T*>(block));
    }
    // Room to start on a huge-page boundary; the ends beyond it go back at once.
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* mapped =
        ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (address + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned != address)
        ::munmap(mapped, aligned - address);
    const std::size_t tail = address + rounded + kHugePage - (aligned + rounded);
    if (tail != 0)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    ::madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return Block<T>(reinterpret_cast<T*>(aligned), FreeBlock{rounded});
}

using HistoryArray = Block<HistoryRecord>;

// One zeroed block per thread; a large one costs the build no pass over it:
// each thread's queries bring in the pages of the leaves they reach.
HistoryArray MakeHistories(std::size_t count)
{
    return MakeBlock<HistoryRecord>(count, true);
}

// What PrepareTriangle computes, in double, for the search beyond the float bound.
struct qnBspPreparedWide
{
    qnPoint3d n;
    double n2;
    double invN2;
    double invE01;
    double invE02;
    double invE12;
};

template <typename Real> struct PreparedOf;
template <> struct PreparedOf<float>
{
    using type = qnBspPrepared;
};
template <> struct PreparedOf<double>
{
    using type = qnBspPreparedWide;
};

template <typename Real> using Point = cadcam::qnTPoint3d<Real>;

template <typename Real> inline Real Dot(const Point<Real>& a, const Point<Real>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// One template serves both precisions: the float instance is the search's
// own arithmetic, the double one the same steps beyond the float bound.
template <typename Real>
typename PreparedOf<Real>::type Prepare(const Point<Real>& c0, const Point<Real>& c1, const Point<Real>& c2)
{
    typename PreparedOf<Real>::type p;
    const Point<Real> e01 = c1 - c0;
    const Point<Real> e02 = c2 - c0;
    const Point<Real> e12 = c2 - c1;
    p.n = e01.Cross(e02);
    p.n2 = Dot(p.n, p.n);
    p.invN2 = Real(1) / p.n2;
    p.invE01 = Real(1) / Dot(e01, e01);
    p.invE02 = Real(1) / Dot(e02, e02);
    p.invE12 = Real(1) / Dot(e12, e12);
    return p;
}

// A point on the edge from a to b (e = b - a) at the parameter k measured
// from a. The float search takes the point as the parameter gives it. In
// double an edge may span from 1 to 1e38: the point is then measured from the
// end nearer to it, so that its rounding is that of the nearer end.
inline qnPoint3f Along(const qnPoint3f& a, const qnPoint3f& e, float k, const qnPoint3f&, const qnPoint3f&,
                       float)
{
    return a + e * k;
}
inline qnPoint3d Along(const qnPoint3d& a, const qnPoint3d& e, double k, const qnPoint3d& b,
                       const qnPoint3d& p, double invLength2)
{
    if (k <= 0.5)
        return a + e * k;
    const double back = Dot(a - b, p - b) * invLength2;
    return b - e * back;
}

template <typename Real>
inline Point<Real> EdgePoint(const Point<Real>& a, const Point<Real>& b, Real k, const Point<Real>& p,
                             Real invLength2)
{
    if (k <= Real(0))
        return a;
    if (k >= Real(1))
        return b;
    return Along(a, b - a, k, b, p, invLength2);
}

template <typename Real, typename Prepared>
inline Real ClosestPoint(const Point<Real>& p, const Point<Real>& c0, const Point<Real>& c1,
                         const Point<Real>& c2, const Prepared& prepared, Point<Real>& nearest)
{
    const Point<Real> e01 = c1 - c0;
    const Point<Real> e02 = c2 - c0;
    const Point<Real> w = p - c0;
    const Point<Real> x = w.Cross(prepared.n);
    const Real s = -Dot(e02, x) * prepared.invN2;
    const Real t = Dot(e01, x) * prepared.invN2;
    if (s < Real(0))
    {
        const Real k = Dot(e02, w) * prepared.invE02;
        if (k < Real(0))
            nearest = EdgePoint(c0, c1, Dot(e01, w) * prepared.invE01, p, prepared.invE01);
        else if (k > Real(1))
            nearest = EdgePoint(c1, c2, Dot(c2 - c1, p - c1) * prepared.invE12, p, prepared.invE12);
        else
            nearest = Along(c0, e02, k, c2, p, prepared.invE02);
    }
    else if (t < Real(0))
    {
        const Real o = Dot(e01, w) * prepared.invE01;
        if (o < Real(0))
            nearest = EdgePoint(c0, c2, Dot(e02, w) * prepared.invE02, p, prepared.invE02);
        else if (o > Real(1))
            nearest = EdgePoint(c1, c2, Dot(c2 - c1, p - c1) * prepared.invE12, p, prepared.invE12);
        else
            nearest = Along(c0, e01, o, c1, p, prepared.invE01);
    }
    else if (s + t > Real(1))
    {
        const Real j = Dot(c2 - c1, p - c1) * prepared.invE12;
        if (j >= Real(1))
            nearest = EdgePoint(c0, c2, Dot(e02, w) * prepared.invE02, p, prepared.invE02);
        else if (j <= Real(0))
            nearest = EdgePoint(c0, c1, Dot(e01, w) * prepared.invE01, p, prepared.invE01);
        else
            nearest = Along(c1, c2 - c1, j, c2, p, prepared.invE12);
    }
    else
    {
        nearest = p - prepared.n * (Dot(w, prepared.n) * prepared.invN2);
    }
    const Point<Real> d = nearest - p;
    return Dot(d, d);
}

// The same in double, the corners turned (keeping their orientation) so that
// the steps measure from the corner nearest to p: a triangle spanning from 1
// to 1e38 then rounds as one of the size of its distance from p. Also gives
// the face normal (c1 - c0) x (c2 - c0) of the corners as passed.
inline double ClosestPointWide(const qnPoint3d& p, const qnPoint3d& c0, const qnPoint3d& c1,
                               const qnPoint3d& c2, qnPoint3d& nearest, qnPoint3d& normal)
{
    const double d0 = Dot(c0 - p, c0 - p);
    const double d1 = Dot(c1 - p, c1 - p);
    const double d2 = Dot(c2 - p, c2 - p);
    const qnPoint3d* corners[3] = {&c0, &c1, &c2};
    const int first = d0 <= d1 && d0 <= d2 ? 0 : (d1 <= d2 ? 1 : 2);
    const qnPoint3d& a = *corners[first];
    const qnPoint3d& b = *corners[(first + 1) % 3];
    const qnPoint3d& c = *corners[(first + 2) % 3];
    const qnBspPreparedWide prepared = Prepare<double>(a, b, c);
    normal = first == 0 ? prepared.n : (c1 - c0).Cross(c2 - c0);
    return ClosestPoint<double>(p, a, b, c, prepared, nearest);
}

template <typename Real> inline Point<Real> Widen(const qnPoint3f& p)
{
    return Point<Real>(p.x, p.y, p.z);
}

inline qnPoint3d Scaled(const qnPoint3f& p, double scale)
{
    return qnPoint3d(static_cast<double>(p.x) * scale, static_cast<double>(p.y) * scale,
                     static_cast<double>(p.z) * scale);
}

// Beyond the float range the value is an infinity of its sign.
inline float ToFloat(double v)
{
    if (v > static_cast<double>(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(FLT_MAX))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

inline qnPoint3f ToFloat(const qnPoint3d& p, double scale)
{
    return qnPoint3f(ToFloat(p.x * scale), ToFloat(p.y * scale), ToFloat(p.z * scale));
}

inline bool WithinFloatBound(const qnPoint3f& p)
{
    return std::fabs(p.x) <= kFloatSearchBound && std::fabs(p.y) <= kFloatSearchBound &&
           std::fabs(p.z) <= kFloatSearchBound;
}

template <typename Real> Real BoxDistance2(const qnOrientedBox3f& box, const Point<Real>& p)
{
    const Point<Real> delta = p - Widen<Real>(box.centre);
    Real result = Real(0);
    for (int i = 0; i < 3; ++i)
    {
        const Real s = Dot(delta, Widen<Real>(box.axis[i]));
        const Real h = box.halfExtent[i];
        const Real excess = s > h ? s - h : (s < -h ? -h - s : Real(0));
        result += excess * excess;
    }
    return result;
}
} // namespace

struct qnTriangleBspTree::Node
{
    float split = 0.0f;
    std::uint8_t axis = 0;
    std::vector<std::int32_t> tags;
    Node* parent = nullptr;
    Node* left = nullptr;
    Node* right = nullptr;
    qnOrientedBox3f box;
    // Leaves only: the triangles' spheres in tag order, read in one sweep,
    // and where the leaf's records start in each thread's history.
    std::vector<Sphere> spheres;
    std::size_t historyOffset = 0;

    bool IsLeaf() const { return left == nullptr; }
};

namespace
{
// Floats left as they are when it grows: every use writes before it reads.
// From the heap rather than mapped: each thread's buffers shrink down its
// subtree, and the heap hands memory freed by the last build to the next
// without new faults, where a mapped block would zero a huge page for each.
class FloatBuffer
{
public:
    float* Reserve(std::size_t count)
    {
        if (count > m_capacity)
        {
            m_data.reset(new float[count]);
            m_capacity = count;
        }
        return m_data.get();
    }
    float* Data() const { return m_data.get(); }

private:
    std::unique_ptr<float[]> m_data;
    std::size_t m_capacity = 0;
};

// Arrays of at least this many values select through buckets.
constexpr std::size_t kBucketValues = 256;
constexpr std::size_t kMaxBuckets = 1024;
// From this many values on, a count of every eighth value places the median first.
constexpr std::size_t kSampledValues = 65536;
constexpr std::size_t kSampleStride = 8;
// Counts kept four ways, by place modulo 4: neighbouring values (the corners
// of one triangle, the shared corners of the next) fall in one bucket often,
// and one array would make each count wait for the last.
constexpr std::size_t kCountWays = 4;

// The counts of SelectByBuckets, one set per thread.
struct BucketCounts
{
    std::uint32_t counts[kCountWays * kMaxBuckets];
};

// The value of the given rank in ascending order among n values within
// [low, high], high - low positive and finite: the values are counted into
// buckets by (x - low) * scale, which rounding keeps monotone, and only those
// of the bucket holding the rank (of a window of buckets around it, for large
// arrays) are copied out and selected among. Of equal values any one may come
// back (+0 or -0). The values are left as they were.
float SelectByBuckets(const float* values, std::size_t n, std::size_t rank, float low, float high,
                      BucketCounts& counts, FloatBuffer& kept)
{
    std::size_t buckets = 64;
    while (buckets < kMaxBuckets && buckets * 16 < n)
        buckets *= 2;
    const float scale = static_cast<float>(buckets) / (high - low);
    const float last = static_cast<float>(buckets - 1);
    // Four lanes and the scalar tail round alike: one IEEE operation each.
    const __m128 low4 = _mm_set1_ps(low);
    const __m128 scale4 = _mm_set1_ps(scale);
    const __m128 last4 = _mm_set1_ps(last);
    const auto bucketsOf = [&](const float* x)
    { return _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(x), low4), scale4), last4)); };
    const auto bucketOf = [low, scale, last](float x)
    { return static_cast<std::int32_t>(std::min((x - low) * scale, last)); };
    const std::size_t whole = n & ~std::size_t(3);
    // The bucket of a value never falls as the value rises (each step rounds
    // monotonely): the values of bucket b and above are those at or above the
    // least value in [low, high] of bucket b, found by bisection over the
    // floats in their order. Beyond the last bucket: above every value.
    const auto orderOf = [](float x)
    {
        std::uint32_t u;
        std::memcpy(&u, &x, sizeof(u));
        return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
    };
    const auto valueOf = [](std::uint32_t k)
    {
        const std::uint32_t u = (k & 0x80000000u) != 0 ? k & 0x7FFFFFFFu : ~k;
        float x;
        std::memcpy(&x, &u, sizeof(x));
        return x;
    };
    const auto firstOfBucket = [&](std::uint32_t b)
    {
        if (b == 0)
            return -std::numeric_limits<float>::infinity();
        if (b >= buckets)
            return std::numeric_limits<float>::infinity();
        const std::int32_t wanted = static_cast<std::int32_t>(b);
        std::uint32_t below = orderOf(low);
        std::uint32_t at = orderOf(high);
        if (bucketOf(high) < wanted)
            return std::numeric_limits<float>::infinity();
        // bucketOf(valueOf(below)) < b <= bucketOf(valueOf(at)), unless low is already in b.
        if (bucketOf(low) >= wanted)
            return low;
        // Bracketed first from the bucket's nominal start, in steps that double.
        const std::uint32_t guess = orderOf(std::min(std::max(low + static_cast<float>(b) / scale, low), high));
        if (guess != below && guess != at)
        {
            if (bucketOf(valueOf(guess)) >= wanted)
            {
                at = guess;
                for (std::uint64_t step = 1; at - below > step; step *= 2)
                {
                    const std::uint32_t probe = at - static_cast<std::uint32_t>(step);
                    if (bucketOf(valueOf(probe)) < wanted)
                    {
                        below = probe;
                        break;
                    }
                    at = probe;
                }
            }
            else
            {
                below = guess;
                for (std::uint64_t step = 1; at - below > step; step *= 2)
                {
                    const std::uint32_t probe = below + static_cast<std::uint32_t>(step);
                    if (bucketOf(valueOf(probe)) >= wanted)
                    {
                        at = probe;
                        break;
                    }
                    below = probe;
                }
            }
        }
        while (at - below > 1)
        {
            const std::uint32_t middle = below + (at - below) / 2;
            if (bucketOf(valueOf(middle)) >= wanted)
                at = middle;
            else
                below = middle;
        }
        return valueOf(at);
    };
    // The values in buckets first to last copied out, and the count of those below.
    float* out = kept.Reserve(n);
    const auto collect = [&](std::uint32_t first, std::uint32_t last, std::size_t& below)
    {
        const float from = firstOfBucket(first);
        const float beyond = firstOfBucket(last + 1);
        const __m128 from4 = _mm_set1_ps(from);
        const __m128 beyond4 = _mm_set1_ps(beyond);
        __m128i under4 = _mm_setzero_si128();
        std::size_t m = 0;
        for (std::size_t i = 0; i < whole; i += 4)
        {
            const __m128 x = _mm_loadu_ps(values + i);
            const __m128 under = _mm_cmplt_ps(x, from4);
            const __m128 outside = _mm_or_ps(under, _mm_cmpge_ps(x, beyond4));
            // A lane counts at most n / 4 < 2^31.
            under4 = _mm_sub_epi32(under4, _mm_castps_si128(under));
            int hits = ~_mm_movemask_ps(outside) & 15;
            while (hits != 0)
            {
                const int at = __builtin_ctz(static_cast<unsigned>(hits));
                out[m++] = values[i + static_cast<std::size_t>(at)];
                hits &= hits - 1;
            }
        }
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), under4);
        below = std::size_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
        for (std::size_t i = whole; i < n; ++i)
        {
            const float x = values[i];
            below += x < from ? 1 : 0;
            out[m] = x;
            m += x >= from && x < beyond ? 1 : 0;
        }
        return m;
    };
    // The value at rank r among the m copied out: a bucket of equal values
    // (common where coordinates repeat) needs no selection.
    const auto selectKept = [out](std::size_t r, std::size_t m)
    {
        std::size_t same = 1;
        while (same < m && out[same] == out[0])
            ++same;
        if (same == m)
            return out[0];
        std::nth_element(out, out + r, out + m);
        return out[r];
    };
    // The bucket at the given rank of counts summed over the four ways.
    std::uint32_t* c = counts.counts;
    const auto bucketAt = [&](std::size_t r, std::size_t& below)
    {
        below = 0;
        std::uint32_t target = 0;
        // Four buckets at a time while the rank lies beyond them (counts below 2^32 each).
        for (; target + 4 < buckets; target += 4)
        {
            const __m128i* at = reinterpret_cast<const __m128i*>(c + target);
            const std::size_t stride = buckets / 4;
            const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_loadu_si128(at), _mm_loadu_si128(at + stride)),
                                              _mm_add_epi32(_mm_loadu_si128(at + 2 * stride), _mm_loadu_si128(at + 3 * stride)));
            alignas(16) std::uint32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
            const std::size_t inside = std::size_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
            if (r < below + inside)
                break;
            below += inside;
        }
        for (;; ++target)
        {
            std::size_t inside = 0;
            for (std::size_t w = 0; w < kCountWays; ++w)
                inside += c[w * buckets + target];
            if (r < below + inside || target + 1 == buckets)
                return target;
            below += inside;
        }
    };

    // Large arrays: the buckets of a window around the rank from a count of
    // every eighth value; the whole count only when the window misses it.
    if (n >= kSampledValues)
    {
        std::memset(c, 0, kCountWays * buckets * sizeof(std::uint32_t));
        std::size_t sampled = 0;
        for (std::size_t i = 0; i < n; i += kSampleStride)
            ++c[(sampled++ & 3) * buckets + static_cast<std::uint32_t>(bucketOf(values[i]))];
        const std::size_t at = rank * sampled / n;
        const std::size_t margin = 2 * static_cast<std::size_t>(std::sqrt(static_cast<double>(sampled))) + 8;
        std::size_t skipped = 0;
        const std::uint32_t first = bucketAt(at > margin ? at - margin : 0, skipped);
        const std::uint32_t last = bucketAt(std::min(at + margin, sampled - 1), skipped);
        std::size_t below = 0;
        const std::size_t m = collect(first, last, below);
        if (rank >= below && rank < below + m)
            return selectKept(rank - below, m);
    }

    std::memset(c, 0, kCountWays * buckets * sizeof(std::uint32_t));
    // Each lane's way added to its bucket in the lanes (all of them at least
    // 0), taken out two at a time.
    const std::int32_t b = static_cast<std::int32_t>(buckets);
    const __m128i ways = _mm_setr_epi32(0, b, 2 * b, 3 * b);
    for (std::size_t i = 0; i < whole; i += 4)
    {
        const __m128i place = _mm_add_epi32(bucketsOf(values + i), ways);
        const std::uint64_t first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(place));
        const std::uint64_t second = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(place, place)));
        ++c[static_cast<std::uint32_t>(first)];
        ++c[first >> 32];
        ++c[static_cast<std::uint32_t>(second)];
        ++c[second >> 32];
    }
    for (std::size_t i = whole; i < n; ++i)
        ++c[bucketOf(values[i])];
    std::size_t below = 0;
    const std::uint32_t target = bucketAt(rank, below);
    std::size_t unused = 0;
    const std::size_t m = collect(target, target, unused);
    return selectKept(rank - below, m);
}

// Every node from the root, each before its subtrees, left before right.
template <typename NodeT, typename Visit> void VisitDepthFirst(NodeT* root, Visit&& visit)
{
    std::vector<NodeT*> stack;
    if (root != nullptr)
        stack.push_back(root);
    while (!stack.empty())
    {
        NodeT* node = stack.back();
        stack.pop_back();
        visit(node);
        if (!node->IsLeaf())
        {
            stack.push_back(node->right);
            stack.push_back(node->left);
        }
    }
}
} // namespace

// A triangle as Split reads it; a node lists its triangles by their places here.
struct qnTriangleBspTree::BuildRecord
{
    qnPoint3f corner[3];
    std::int32_t tag;
};

// Buffers of one thread, reused by every node it splits.
struct qnTriangleBspTree::BuildScratch
{
    FloatBuffer values[3];
    // Per triangle of the node, its lowest and highest corner on each axis.
    FloatBuffer lo[3];
    FloatBuffer hi[3];
    FloatBuffer kept;
    std::unique_ptr<BucketCounts> counts{new BucketCounts};
    std::vector<qnPoint3f> corners;
    // A leaf's corners as the box fit reads them, one more past the last.
    std::vector<Wm5::Vector3<float>> cloud;
    std::unique_ptr<Wm5::EigenDecomposition<float>> system{new Wm5::EigenDecomposition<float>(3)};
};

// A node's items (places of its build records), left as they are when
// allocated: every use writes them before it reads.
class qnTriangleBspTree::ItemList
{
public:
    explicit ItemList(std::size_t count = 0) : m_data(count != 0 ? new std::uint32_t[count] : nullptr), m_count(count)
    {
    }
    std::size_t size() const { return m_count; }
    std::uint32_t* data() { return m_data.get(); }
    std::uint32_t& operator[](std::size_t i) { return m_data[i]; }
    std::uint32_t operator[](std::size_t i) const { return m_data[i]; }
    const std::uint32_t* begin() const { return m_data.get(); }
    const std::uint32_t* end() const { return m_data.get() + m_count; }
    // Fewer than allocated, the rest never read.
    void Shorten(std::size_t count) { m_count = count; }
    void Release()
    {
        m_data.reset();
        m_count = 0;
    }

private:
    std::unique_ptr<std::uint32_t[]> m_data;
    std::size_t m_count = 0;
};

// A subtree still to build.
struct qnTriangleBspTree::BuildJob
{
    Node* node = nullptr;
    ItemList items;
    std::int32_t budget = 0;
};

// What the threads of one build share.
struct qnTriangleBspTree::BuildContext
{
    const BuildRecord* records = nullptr;
    const Sphere* spheres = nullptr;
    std::int32_t maxHandles = 0;
    // Subtrees of large nodes are handed to the build's team; none without one.
    detail::qnJobTeam<BuildJob>* team = nullptr;
    // One per thread of the team.
    std::vector<BuildScratch> scratch;
};

// One cache line for the last result: each thread writes only its own.
struct alignas(64) qnTriangleBspTree::ThreadSlot
{
    qnPoint3f nearest;
    qnPoint3f normal;
    std::int32_t tag = kNoTriangleTag;
    bool firstQuery = true;
    // Every leaf's records, at the leaf's history offset; null without.
    HistoryArray histories;
};

struct qnTriangleBspTree::ThreadSlots : detail::qnThreadSlots<ThreadSlot>
{
};

// Positions, bounds and the result in tree units: the query scaled by
// `scale` (2^-shift of the tree in the double search, 1 in the float one).
template <typename Real> struct qnTriangleBspTree::Search
{
    Point<Real> point;
    Real best2 = std::numeric_limits<Real>::max();
    Real best = Real(0);
    std::int32_t tag = kNoTriangleTag;
    Point<Real> nearest;
    Point<Real> normal;
    Real scale = Real(1);
    Real zero = kZeroDistance;
    HistoryRecord* history = nullptr;
    const qnBspTriangleStore* store = nullptr;
};

qnBspPrepared PrepareTriangle(const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2)
{
    return Prepare<float>(c0, c1, c2);
}

float ClosestPointOnTriangle(const qnPoint3f& p, const qnPoint3f& c0, const qnPoint3f& c1,
                             const qnPoint3f& c2, const qnBspPrepared& prepared, qnPoint3f& nearest)
{
    return ClosestPoint<float>(p, c0, c1, c2, prepared, nearest);
}

float DistanceToTriangle(const qnPoint3f& p, const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2,
                         qnPoint3f& nearest, qnPoint3f& normal)
{
    if (WithinFloatBound(p) && WithinFloatBound(c0) && WithinFloatBound(c1) && WithinFloatBound(c2))
    {
        const qnBspPrepared prepared = PrepareTriangle(c0, c1, c2);
        const float d2 = ClosestPointOnTriangle(p, c0, c1, c2, prepared, nearest);
        normal = prepared.n;
        return std::sqrt(d2);
    }
    // Every float coordinate's fourth power is finite in double.
    qnPoint3d q;
    qnPoint3d n;
    const double d2 =
        ClosestPointWide(Widen<double>(p), Widen<double>(c0), Widen<double>(c1), Widen<double>(c2), q, n);
    nearest = ToFloat(q, 1.0);
    normal = ToFloat(n, 1.0);
    return ToFloat(std::sqrt(d2));
}

float SquaredDistanceToOrientedBox(const qnOrientedBox3f& box, const qnPoint3f& p)
{
    return BoxDistance2<float>(box, p);
}
namespace
{
// The power of two that brings the magnitude within the float bound.
int ShiftWithinBound(float largest)
{
    if (!(largest > kFloatSearchBound))
        return 0;
    int exponent = 0;
    std::frexp(largest, &exponent);
    return exponent - std::ilogb(kFloatSearchBound);
}

float LargestMagnitude(const qnPoint3f* points, std::size_t count)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t a = 0; a < 3; ++a)
        {
            const float value = points[i][a];
            if (!std::isfinite(value))
                throw std::invalid_argument("distTool: a point is not finite");
            largest = std::max(largest, std::fabs(value));
        }
    return largest;
}

// Wild Magic's float eigen-solver can loop for ever on a covariance whose
// squares leave the normal floats: beyond the float bound, for a tiny cloud
// (largest entry below 2^-36) and for one thin across two axes (two variances
// below 2^-40 of the largest). These limits held over two million random
// clouds; such clouds are fitted in double, where no float cloud comes near
// the limits.
template <typename PointT> bool FloatFitMayNotEnd(const PointT* points, std::size_t count)
{
    double mx = 0.0;
    double my = 0.0;
    double mz = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        mx += points[i][0];
        my += points[i][1];
        mz += points[i][2];
    }
    const double n = static_cast<double>(count);
    mx /= n;
    my /= n;
    mz /= n;
    // The covariance is symmetric to the bit (a product is the same either
    // way round): its six distinct sums.
    double xx = 0.0;
    double xy = 0.0;
    double xz = 0.0;
    double yy = 0.0;
    double yz = 0.0;
    double zz = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double dx = points[i][0] - mx;
        const double dy = points[i][1] - my;
        const double dz = points[i][2] - mz;
        xx += dx * dx;
        xy += dx * dy;
        xz += dx * dz;
        yy += dy * dy;
        yz += dy * dz;
        zz += dz * dz;
    }
    xx /= n;
    xy /= n;
    xz /= n;
    yy /= n;
    yz /= n;
    zz /= n;
    const double largest =
        std::max({std::fabs(xx), std::fabs(xy), std::fabs(xz), std::fabs(yy), std::fabs(yz), std::fabs(zz)});
    if (largest < std::ldexp(1.0, -36))
        return true;
    const double thinBelow = largest * std::ldexp(1.0, -40);
    const int thin = (xx < thinBelow ? 1 : 0) + (yy < thinBelow ? 1 : 0) + (zz < thinBelow ? 1 : 0);
    return thin >= 2;
}

// What the eigen-solver's limits above come to for a cloud, read from its
// extents alone where they tell: a variance lies between range^2 / (2 n) and
// range^2 / 4 and no covariance entry exceeds the largest variance; the
// margins cover the rounding of the double sums and of their mean. False
// where the extents do not tell.
bool FloatFitSurelyEnds(const float low[3], const float high[3], std::size_t count)
{
    const double n = static_cast<double>(count);
    double reach = 0.0;
    double widest = 0.0;
    double least[3];
    for (int a = 0; a < 3; ++a)
    {
        const double range = static_cast<double>(high[a]) - static_cast<double>(low[a]);
        reach = std::max({reach, std::fabs(static_cast<double>(low[a])), std::fabs(static_cast<double>(high[a]))});
        widest = std::max(widest, range * range);
        least[a] = range * range / (2.0 * n) * (1.0 - std::ldexp(1.0, -20));
    }
    const double meanError = n * std::ldexp(1.0, -50) * reach;
    const double most = widest / 4.0 + meanError * meanError;
    if (!(std::max({least[0], least[1], least[2]}) >= std::ldexp(1.0, -35)))
        return false;
    const double thinBelow = most * std::ldexp(1.0, -39);
    const int wide = (least[0] > thinBelow ? 1 : 0) + (least[1] > thinBelow ? 1 : 0) + (least[2] > thinBelow ? 1 : 0);
    return wide >= 2;
}

// The box as the search uses it: axes that are not finite become the
// coordinate axes, and the extents are widened past float rounding, since the
// box is a lower bound in float.
qnOrientedBox3f MakeBox(const qnPoint3f& centre, const qnPoint3f axes[3], const float extent[3])
{
    qnOrientedBox3f box;
    box.centre = centre;
    float scale = std::max({std::fabs(centre.x), std::fabs(centre.y), std::fabs(centre.z)});
    for (int a = 0; a < 3; ++a)
        scale = std::max(scale, extent[a]);
    const float slack = 4e-6f * scale + 1e-30f;
    for (int a = 0; a < 3; ++a)
    {
        const qnPoint3f& axis = axes[a];
        const bool finite = std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z);
        box.axis[a] =
            finite ? axis : qnPoint3f(a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f);
        box.halfExtent[a] = extent[a] + slack;
    }
    return box;
}

// Gaussian fit (mean and covariance eigenvectors), centre moved to the middle
// of the extreme projections.
qnOrientedBox3f FitInFloat(const std::vector<qnPoint3f>& points)
{
    using V = mathdef::qnTVector3<float>;
    geoDef::qnTBoxBase<float> extents(0.0f, 0.0f, 0.0f);
    geoDef::qnTijkCoordSystem3d<float> frame{V(), V(), V(), V()};
    cadcam::FitOrientedBox(points, extents, frame);
    const float extent[3] = {extents.GetFirstExtent(), extents.GetSecondExtent(), extents.GetThirdExtent()};
    const V axes[3] = {frame.GetI(), frame.GetJ(), frame.GetK()};
    const qnPoint3f axis[3] = {qnPoint3f(axes[0].x, axes[0].y, axes[0].z),
                               qnPoint3f(axes[1].x, axes[1].y, axes[1].z),
                               qnPoint3f(axes[2].x, axes[2].y, axes[2].z)};
    const V& centre = frame.GetOrigin();
    return MakeBox(qnPoint3f(centre.x, centre.y, centre.z), axis, extent);
}

// Wild Magic's ContOrientedBox in float as it computes it, operation for
// operation, a point's coordinates in the lanes of one register: its Gaussian
// fit (the mean summed from the first point on, times 1 / n; the covariance's
// six sums, each times 1 / n; its eigen-decomposition, eigenvalues
// increasing), then each point's projections onto the three axes, the centre
// moved to the middle of their extremes and the half-extents half their
// ranges. `points` holds one more point, of any finite value, past `count`;
// `sum` is the points' sum from the first on, a point's coordinates in the
// first three lanes.
void FitGaussianBox(const Wm5::Vector3<float>* points, std::size_t count, __m128 sum,
                    Wm5::EigenDecomposition<float>& system, qnPoint3f& centre, qnPoint3f axes[3], float extent[3])
{
    const auto load = [points](std::size_t i) { return _mm_loadu_ps(&points[i][0]); };
    const float inverse = 1.0f / static_cast<float>(static_cast<int>(count));
    const __m128 inverse4 = _mm_set1_ps(inverse);
    const __m128 mean = _mm_mul_ps(sum, inverse4);
    // Lanes xx, xy, xz, yy and yz, zz.
    __m128 first = _mm_setzero_ps();
    __m128 second = _mm_setzero_ps();
    for (std::size_t i = 0; i < count; ++i)
    {
        const __m128 d = _mm_sub_ps(load(i), mean);
        first = _mm_add_ps(first, _mm_mul_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 0, 0, 0)),
                                             _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 2, 1, 0))));
        second = _mm_add_ps(second, _mm_mul_ps(_mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 1)),
                                               _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2))));
    }
    alignas(16) float sums[8];
    _mm_store_ps(sums, _mm_mul_ps(first, inverse4));
    _mm_store_ps(sums + 4, _mm_mul_ps(second, inverse4));
    const float xx = sums[0];
    const float xy = sums[1];
    const float xz = sums[2];
    const float yy = sums[3];
    const float yz = sums[4];
    const float zz = sums[5];
    // Every entry set anew: a decomposition of the same size serves fit after fit.
    system(0, 0) = xx;
    system(0, 1) = xy;
    system(0, 2) = xz;
    system(1, 0) = xy;
    system(1, 1) = yy;
    system(1, 2) = yz;
    system(2, 0) = xz;
    system(2, 1) = yz;
    system(2, 2) = zz;
    system.Solve(true);
    Wm5::Vector3<float> axis[3];
    for (int j = 0; j < 3; ++j)
        axis[j] = system.GetEigenvector3(j);
    alignas(16) float middle[4];
    _mm_store_ps(middle, mean);

    // Lane j: the j-th axis's x, y or z; dot = (dx * ax + dy * ay) + dz * az.
    const __m128 ax = _mm_setr_ps(axis[0][0], axis[1][0], axis[2][0], 0.0f);
    const __m128 ay = _mm_setr_ps(axis[0][1], axis[1][1], axis[2][1], 0.0f);
    const __m128 az = _mm_setr_ps(axis[0][2], axis[1][2], axis[2][2], 0.0f);
    const __m128 c = _mm_setr_ps(middle[0], middle[1], middle[2], 0.0f);
    const auto project = [&](std::size_t i)
    {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(&points[i][0]), c);
        const __m128 dx = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 dy = _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 dz = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, ax), _mm_mul_ps(dy, ay)), _mm_mul_ps(dz, az));
    };
    __m128 low = project(0);
    __m128 high = low;
    for (std::size_t i = 1; i < count; ++i)
    {
        const __m128 dot = project(i);
        // A tie keeps the extreme held, as Wild Magic's strict tests do (+0 or -0).
        low = _mm_min_ps(dot, low);
        high = _mm_max_ps(dot, high);
    }
    alignas(16) float pmin[4];
    alignas(16) float pmax[4];
    _mm_store_ps(pmin, low);
    _mm_store_ps(pmax, high);
    float half[3];
    for (int j = 0; j < 3; ++j)
        half[j] = 0.5f * (pmin[j] + pmax[j]);
    for (int i = 0; i < 3; ++i)
    {
        const float shift = (half[0] * axis[0][i] + half[1] * axis[1][i]) + half[2] * axis[2][i];
        centre[static_cast<std::size_t>(i)] = middle[i] + shift;
    }
    for (int j = 0; j < 3; ++j)
    {
        axes[j] = qnPoint3f(axis[j][0], axis[j][1], axis[j][2]);
        extent[j] = 0.5f * (pmax[j] - pmin[j]);
    }
}

// The same fit in double, the box given in units of 1 / scale; an extent
// beyond the float range becomes infinite.
qnOrientedBox3f FitInDouble(const qnPoint3f* points, std::size_t count, double scale)
{
    using V = mathdef::qnTVector3<double>;
    std::vector<qnPoint3d> wide;
    wide.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        wide.push_back(Widen<double>(points[i]));
    geoDef::qnTBoxBase<double> extents(0.0, 0.0, 0.0);
    geoDef::qnTijkCoordSystem3d<double> frame{V(), V(), V(), V()};
    cadcam::FitOrientedBox(wide, extents, frame);
    const float extent[3] = {ToFloat(extents.GetFirstExtent() * scale),
                             ToFloat(extents.GetSecondExtent() * scale),
                             ToFloat(extents.GetThirdExtent() * scale)};
    const V axes[3] = {frame.GetI(), frame.GetJ(), frame.GetK()};
    qnPoint3f axis[3];
    for (int a = 0; a < 3; ++a)
        axis[a] = ToFloat(qnPoint3d(axes[a].x, axes[a].y, axes[a].z), 1.0);
    const V& centre = frame.GetOrigin();
    return MakeBox(ToFloat(qnPoint3d(centre.x, centre.y, centre.z), scale), axis, extent);
}
} // namespace

qnOrientedBox3f FitOrientedBox(const qnPoint3f* points, std::size_t count)
{
    if (LargestMagnitude(points, count) <= kFloatSearchBound && !FloatFitMayNotEnd(points, count))
        return FitInFloat(std::vector<qnPoint3f>(points, points + count));
    return FitInDouble(points, count, 1.0);
}

qnOrientedBox3f FitGaussianBoxInFloat(const qnPoint3f* points, std::size_t count)
{
    std::vector<Wm5::Vector3<float>> cloud;
    cloud.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i)
        cloud.emplace_back(points[i].x, points[i].y, points[i].z);
    cloud.emplace_back(0.0f, 0.0f, 0.0f);
    __m128 sum = _mm_loadu_ps(&cloud[0][0]);
    for (std::size_t i = 1; i < count; ++i)
        sum = _mm_add_ps(sum, _mm_loadu_ps(&cloud[i][0]));
    qnOrientedBox3f box;
    // One decomposition per thread, as a build thread keeps one for all its leaves.
    static thread_local Wm5::EigenDecomposition<float> system(3);
    FitGaussianBox(cloud.data(), count, sum, system, box.centre, box.axis, box.halfExtent);
    return box;
}

bool FloatBoxFitMayNotEnd(const qnPoint3f* points, std::size_t count)
{
    return FloatFitMayNotEnd(points, count);
}

bool FloatBoxFitSurelyEnds(const qnPoint3f* points, std::size_t count)
{
    float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t a = 0; a < 3; ++a)
        {
            low[a] = std::min(low[a], points[i][a]);
            high[a] = std::max(high[a], points[i][a]);
        }
    return FloatFitSurelyEnds(low, high, count);
}

qnTriangleBspTree::qnTriangleBspTree(qnBspTriangleStore* store) : m_threads(new ThreadSlots()), m_store(store)
{
}

qnTriangleBspTree::~qnTriangleBspTree()
{
    DeleteTree();
}

void qnTriangleBspTree::DeleteTree()
{
    // Depth-first without recursion: left subtree, right subtree, then the node.
    std::vector<Node*> stack;
    if (m_root != nullptr)
        stack.push_back(m_root);
    while (!stack.empty())
    {
        Node* node = stack.back();
        if (node->left != nullptr)
        {
            stack.push_back(node->left);
            node->left = nullptr;
            continue;
        }
        if (node->right != nullptr)
        {
            stack.push_back(node->right);
            node->right = nullptr;
            continue;
        }
        stack.pop_back();
        delete node;
    }
    m_root = nullptr;
}

void qnTriangleBspTree::Build(std::int32_t maxHandles, std::int32_t maxDepth, bool perThreadLeafHistories)
{
    DeleteTree();
    m_wide = false;
    m_shift = 0;
    m_historyRecords = 0;
    m_perThreadHistories = perThreadLeafHistories;
    const std::size_t slots =
        static_cast<std::size_t>(std::max<std::int32_t>(1, misc::qnOpenMPParams::GetPerThreadSlotCount()));
    const auto makeSlot = [this](std::size_t index)
    {
        ThreadSlot slot;
        if (m_perThreadHistories || index == 0)
            slot.histories = MakeHistories(m_historyRecords);
        return slot;
    };
    std::vector<qnBspTriangle>& triangles = m_store->triangles;
    const std::vector<qnPoint3f>& points = m_store->points;

    // The configured thread count, within the processors at hand.
    const int team = detail::BuildTeamSize(misc::qnOpenMPParams::GetThreadCount());
    const std::size_t count = m_pendingTags.size();
    if (count == 0)
    {
        m_threads->Reset(slots, makeSlot);
        return;
    }
    const auto corners = [&](std::size_t i, const qnPoint3f* c[3])
    {
        const qnBspTriangle& t = triangles[static_cast<std::size_t>(m_pendingTags[i] & kTagPositionMask)];
        c[0] = &points[t.v0];
        c[1] = &points[t.v1];
        c[2] = &points[t.v2];
    };
    // The magnitudes' bits: for finite values their order is the magnitudes'
    // order, and infinities and NaNs lie above every finite value.
    const auto bits = [](float value)
    {
        std::uint32_t b;
        std::memcpy(&b, &value, sizeof(b));
        return b & 0x7FFFFFFFu;
    };
    const auto throwIfNotFinite = [&]
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const qnPoint3f* c[3];
            corners(i, c);
            for (std::size_t j = 0; j < 3; ++j)
                if (bits(c[j]->x) >= 0x7F800000u || bits(c[j]->y) >= 0x7F800000u || bits(c[j]->z) >= 0x7F800000u)
                {
                    m_threads->Reset(slots, makeSlot);
                    throw std::invalid_argument("distTool: a point is not finite");
                }
        }
    };
    // From the heap, not mapped: what the last build freed serves the next
    // without new faults.
    Block<BuildRecord> records;
    Block<qnBspPrepared> prepared;
    // In record order: a leaf takes its triangles' spheres by record.
    Block<Sphere> spheres;
    try
    {
        records = MakeBlock<BuildRecord>(count, false, false);
        prepared = MakeBlock<qnBspPrepared>(count, false, false);
        spheres = MakeBlock<Sphere>(count, false, false);
    }
    catch (const std::bad_alloc&)
    {
        // A corner that is not finite is told first, as a look before any block would.
        throwIfNotFinite();
        throw;
    }

    // In one pass, by many threads, in place of the pending list: the
    // records, the preparations (put at the triangles' positions afterwards
    // by one thread: a tag listed twice writes twice alike), the spheres as
    // the float search takes them, and per piece the largest magnitude and
    // whether every coordinate is finite. Four triangles at a time, in the
    // lanes of one register, with the single triangle's operations.
    const std::size_t pieces = (count + kParallelBuildRecords - 1) / kParallelBuildRecords;
    std::vector<float> pieceLargest(pieces, 0.0f);
    std::vector<std::uint8_t> pieceFinite(pieces, 1);
    const auto prepareOne = [&](std::size_t i, std::uint32_t& most)
    {
        const qnPoint3f* c[3];
        corners(i, c);
        const qnPoint3f& c0 = *c[0];
        const qnPoint3f& c1 = *c[1];
        const qnPoint3f& c2 = *c[2];
        for (std::size_t j = 0; j < 3; ++j)
            most = std::max({most, bits(c[j]->x), bits(c[j]->y), bits(c[j]->z)});
        prepared[i] = PrepareTriangle(c0, c1, c2);
        Sphere& sphere = spheres[i];
        sphere.centre = (c0 + c1 + c2) * (1.0f / 3.0f);
        const float r2 = std::max({Dot(c0 - sphere.centre, c0 - sphere.centre),
                                   Dot(c1 - sphere.centre, c1 - sphere.centre),
                                   Dot(c2 - sphere.centre, c2 - sphere.centre)});
        // Widened past rounding: it only ever rules triangles out.
        sphere.radius = std::sqrt(r2) * (1.0f + 1e-5f) + 1e-30f;
        BuildRecord& r = records[i];
        r.tag = m_pendingTags[i];
        r.corner[0] = c0;
        r.corner[1] = c1;
        r.corner[2] = c2;
    };
    const auto prepareFour = [&](std::size_t i, __m128& largest4, __m128i& notFinite4)
    {
        const qnPoint3f* c[4][3];
        for (std::size_t l = 0; l < 4; ++l)
            corners(i + l, c[l]);
        detail::FourTriangleLanes t;
        t.Load(c,
               [&](std::size_t l, const qnPoint3f* const* own)
               {
                   BuildRecord& r = records[i + l];
                   r.tag = m_pendingTags[i + l];
                   r.corner[0] = *own[0];
                   r.corner[1] = *own[1];
                   r.corner[2] = *own[2];
               });
        const __m128* v = t.v;
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128i finiteTop = _mm_set1_epi32(0x7F7FFFFF);
        for (std::size_t a = 0; a < 9; ++a)
        {
            const __m128 m = _mm_and_ps(v[a], magnitude);
            largest4 = _mm_max_ps(largest4, m);
            notFinite4 = _mm_or_si128(notFinite4, _mm_cmpgt_epi32(_mm_castps_si128(m), finiteTop));
        }
        const auto dot = [](__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz)
        { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz)); };
        const __m128 e01x = t.e01[0], e01y = t.e01[1], e01z = t.e01[2];
        const __m128 e02x = t.e02[0], e02y = t.e02[1], e02z = t.e02[2];
        const __m128 e12x = t.e12[0], e12y = t.e12[1], e12z = t.e12[2];
        const __m128 nx = t.n[0], ny = t.n[1], nz = t.n[2];
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 n2 = dot(nx, ny, nz, nx, ny, nz);
        alignas(16) float out[12][4];
        _mm_store_ps(out[0], nx);
        _mm_store_ps(out[1], ny);
        _mm_store_ps(out[2], nz);
        _mm_store_ps(out[3], n2);
        _mm_store_ps(out[4], _mm_div_ps(one, n2));
        _mm_store_ps(out[5], _mm_div_ps(one, dot(e01x, e01y, e01z, e01x, e01y, e01z)));
        _mm_store_ps(out[6], _mm_div_ps(one, dot(e02x, e02y, e02z, e02x, e02y, e02z)));
        _mm_store_ps(out[7], _mm_div_ps(one, dot(e12x, e12y, e12z, e12x, e12y, e12z)));
        const __m128 third = _mm_set1_ps(1.0f / 3.0f);
        const __m128 cx = _mm_mul_ps(_mm_add_ps(_mm_add_ps(v[0], v[3]), v[6]), third);
        const __m128 cy = _mm_mul_ps(_mm_add_ps(_mm_add_ps(v[1], v[4]), v[7]), third);
        const __m128 cz = _mm_mul_ps(_mm_add_ps(_mm_add_ps(v[2], v[5]), v[8]), third);
        __m128 r2 = _mm_setzero_ps();
        for (std::size_t j = 0; j < 3; ++j)
        {
            const __m128 dx = _mm_sub_ps(v[3 * j], cx);
            const __m128 dy = _mm_sub_ps(v[3 * j + 1], cy);
            const __m128 dz = _mm_sub_ps(v[3 * j + 2], cz);
            const __m128 d2 = dot(dx, dy, dz, dx, dy, dz);
            r2 = j == 0 ? d2 : _mm_max_ps(r2, d2);
        }
        _mm_store_ps(out[8], cx);
        _mm_store_ps(out[9], cy);
        _mm_store_ps(out[10], cz);
        _mm_store_ps(out[11], _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(r2), _mm_set1_ps(1.0f + 1e-5f)), _mm_set1_ps(1e-30f)));
        for (std::size_t l = 0; l < 4; ++l)
        {
            qnBspPrepared& p = prepared[i + l];
            p.n = qnPoint3f(out[0][l], out[1][l], out[2][l]);
            p.n2 = out[3][l];
            p.invN2 = out[4][l];
            p.invE01 = out[5][l];
            p.invE02 = out[6][l];
            p.invE12 = out[7][l];
            Sphere& sphere = spheres[i + l];
            sphere.centre = qnPoint3f(out[8][l], out[9][l], out[10][l]);
            sphere.radius = out[11][l];
        }
    };
    detail::RunInPieces(count, count >= kParallelBuildRecords && !omp_in_parallel() ? team : 1,
                        kParallelBuildRecords,
                        [&](std::size_t begin, std::size_t end)
                        {
                            __m128 largest4 = _mm_setzero_ps();
                            __m128i notFinite4 = _mm_setzero_si128();
                            std::size_t i = begin;
                            for (; i + 4 <= end; i += 4)
                                prepareFour(i, largest4, notFinite4);
                            std::uint32_t most = 0;
                            for (; i < end; ++i)
                                prepareOne(i, most);
                            alignas(16) float lanes[4];
                            _mm_store_ps(lanes, largest4);
                            const bool finite = most < 0x7F800000u && _mm_movemask_epi8(notFinite4) == 0;
                            float largest = 0.0f;
                            if (finite)
                            {
                                std::memcpy(&largest, &most, sizeof(largest));
                                largest = std::max({largest, lanes[0], lanes[1], lanes[2], lanes[3]});
                            }
                            // One thread runs everything as one piece.
                            const std::size_t at = begin / kParallelBuildRecords;
                            pieceLargest[at] = std::max(pieceLargest[at], largest);
                            pieceFinite[at] = pieceFinite[at] && finite;
                        });
    float largest = 0.0f;
    bool finite = true;
    for (std::size_t p = 0; p < pieces; ++p)
    {
        largest = std::max(largest, pieceLargest[p]);
        finite = finite && pieceFinite[p] != 0;
    }
    if (!finite)
    {
        m_threads->Reset(slots, makeSlot);
        throw std::invalid_argument("distTool: a point is not finite");
    }
    // The largest magnitude chooses between the float search and the scaled double one.
    m_shift = ShiftWithinBound(largest);
    m_wide = m_shift != 0;
    if (m_wide)
    {
        // In tree units, measured from the centre as stored.
        const double scale = std::ldexp(1.0, -m_shift);
        for (std::size_t i = 0; i < count; ++i)
        {
            const qnPoint3f* c[3];
            corners(i, c);
            const qnPoint3d a = Scaled(*c[0], scale);
            const qnPoint3d b = Scaled(*c[1], scale);
            const qnPoint3d e = Scaled(*c[2], scale);
            Sphere& sphere = spheres[i];
            const qnPoint3d centre = (a + b + e) * (1.0 / 3.0);
            sphere.centre = ToFloat(centre, 1.0);
            const qnPoint3d stored = Widen<double>(sphere.centre);
            const double r2 =
                std::max({Dot(a - stored, a - stored), Dot(b - stored, b - stored), Dot(e - stored, e - stored)});
            sphere.radius = static_cast<float>(std::sqrt(r2) * (1.0 + 1e-5)) + 1e-30f;
        }
    }

    Node* root = new Node();
    m_root = root;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t position = static_cast<std::size_t>(m_pendingTags[i] & kTagPositionMask);
        triangles[position].prepared = prepared[i];
    }
    prepared.reset();
    std::vector<std::int32_t>().swap(m_pendingTags);
    ItemList items(count);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = static_cast<std::uint32_t>(i);

    // The subtrees of large nodes are jobs of a team of the configured count
    // (one thread inside an OpenMP region).
    std::exception_ptr failure;
    try
    {
        BuildContext context;
        context.records = records.get();
        context.spheres = spheres.get();
        context.maxHandles = maxHandles;
        const bool parallel = count >= kParallelBuildRecords && team > 1 && !omp_in_parallel();
        context.scratch.resize(parallel ? static_cast<std::size_t>(team) : 1);
        if (parallel)
        {
            detail::qnJobTeam<BuildJob> jobs;
            context.team = &jobs;
            BuildJob first;
            first.node = root;
            first.items = std::move(items);
            first.budget = maxDepth;
            jobs.RunAll(team, std::move(first),
                        [this, &context](BuildJob& job, int worker)
                        { Split(job.node, job.items, job.budget, context, static_cast<std::size_t>(worker)); });
        }
        else
            Split(root, items, maxDepth, context, 0);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    records.reset();
    spheres.reset();
    if (failure)
    {
        DeleteTree();
        m_threads->Reset(slots, makeSlot);
        std::rethrow_exception(failure);
    }
    NumberLeafHistories();
    // Mapped, not written: each thread's queries bring in what they touch.
    std::vector<HistoryArray> histories(slots);
    try
    {
        for (std::size_t i = 0; i < slots; ++i)
            if (m_perThreadHistories || i == 0)
                histories[i] = MakeHistories(m_historyRecords);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    if (failure)
    {
        DeleteTree();
        m_threads->Reset(slots, makeSlot);
        std::rethrow_exception(failure);
    }
    m_threads->Reset(slots,
                     [&histories](std::size_t index)
                     {
                         ThreadSlot slot;
                         slot.histories = std::move(histories[index]);
                         return slot;
                     });
}

void qnTriangleBspTree::Split(Node* node, ItemList& items, std::int32_t budget, BuildContext& context,
                              std::size_t worker)
{
    const BuildRecord* records = context.records;
    const std::int32_t maxHandles = context.maxHandles;
    BuildScratch& scratch = context.scratch[worker];
    const std::size_t k = items.size();
    bool leaf = budget <= 0 || k <= static_cast<std::size_t>(std::max<std::int32_t>(maxHandles, 0));
    std::size_t leftCount = 0;
    std::size_t rightCount = 0;
    if (!leaf)
    {
        float candidate[3];
        SelectCornerMedians(records, items, candidate, scratch);
        std::size_t straddle[3] = {0, 0, 0};
        std::size_t lefts[3] = {0, 0, 0};
        std::size_t rights[3] = {0, 0, 0};
        for (int axis = 0; axis < 3; ++axis)
        {
            // Some corner below the cut: the lowest is; some at or above: the highest is.
            const float cut = candidate[axis];
            const float* lo = scratch.lo[axis].Data();
            const float* hi = scratch.hi[axis].Data();
            // Four triangles at a time, each lane counting by subtracting its
            // all-ones masks (a lane counts at most k / 4 < 2^31).
            const __m128 cut4 = _mm_set1_ps(cut);
            __m128i l4 = _mm_setzero_si128();
            __m128i r4 = _mm_setzero_si128();
            __m128i both4 = _mm_setzero_si128();
            const std::size_t whole = k & ~std::size_t(3);
            for (std::size_t i = 0; i < whole; i += 4)
            {
                const __m128i goesLeft = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(lo + i), cut4));
                const __m128i goesRight = _mm_castps_si128(_mm_cmpge_ps(_mm_loadu_ps(hi + i), cut4));
                l4 = _mm_sub_epi32(l4, goesLeft);
                r4 = _mm_sub_epi32(r4, goesRight);
                both4 = _mm_sub_epi32(both4, _mm_and_si128(goesLeft, goesRight));
            }
            alignas(16) std::uint32_t lanes[3][4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), l4);
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), r4);
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), both4);
            std::size_t l = 0;
            std::size_t r = 0;
            std::size_t both = 0;
            for (std::size_t w = 0; w < 4; ++w)
            {
                l += lanes[0][w];
                r += lanes[1][w];
                both += lanes[2][w];
            }
            for (std::size_t i = whole; i < k; ++i)
            {
                const bool goesLeft = lo[i] < cut;
                const bool goesRight = hi[i] >= cut;
                l += goesLeft ? 1 : 0;
                r += goesRight ? 1 : 0;
                both += (goesLeft && goesRight) ? 1 : 0;
            }
            lefts[axis] = l;
            rights[axis] = r;
            straddle[axis] = both;
        }
        int chosen = 0;
        for (int axis = 1; axis < 3; ++axis)
            if (straddle[axis] < straddle[chosen])
                chosen = axis;
        node->axis = static_cast<std::uint8_t>(chosen);
        node->split = candidate[chosen];
        leftCount = lefts[chosen];
        rightCount = rights[chosen];
        const double kd = static_cast<double>(k);
        leaf = static_cast<double>(leftCount) / kd > m_splitBalanceLimit ||
               static_cast<double>(rightCount) / kd > m_splitBalanceLimit;
    }

    if (leaf)
    {
        MakeLeaf(node, items, context, scratch);
        items.Release();
        return;
    }

    Node* left = new Node();
    left->parent = node;
    node->left = left;
    Node* right = new Node();
    right->parent = node;
    node->right = right;
    // One place beyond the counts: the partition writes every item before it knows.
    ItemList leftItems(leftCount + 1);
    ItemList rightItems(rightCount + 1);
    {
        const float cut = node->split;
        const float* lo = scratch.lo[node->axis].Data();
        const float* hi = scratch.hi[node->axis].Data();
        std::uint32_t* l = leftItems.data();
        std::uint32_t* r = rightItems.data();
        for (std::size_t i = 0; i < k; ++i)
        {
            const std::uint32_t item = items[i];
            *l = item;
            l += lo[i] < cut ? 1 : 0;
            *r = item;
            r += hi[i] >= cut ? 1 : 0;
        }
    }
    items.Release();
    leftItems.Shorten(leftCount);
    rightItems.Shorten(rightCount);
    if (context.team != nullptr && leftCount + rightCount >= kParallelBuildRecords)
    {
        BuildJob job;
        job.node = left;
        job.items = std::move(leftItems);
        job.budget = budget - 1;
        context.team->Hand(std::move(job));
        Split(right, rightItems, budget - 1, context, worker);
        return;
    }
    Split(left, leftItems, budget - 1, context, worker);
    Split(right, rightItems, budget - 1, context, worker);
}

void qnTriangleBspTree::SelectCornerMedians(const BuildRecord* records, const ItemList& items, float medians[3],
                                            BuildScratch& scratch)
{
    // Per axis the corners in three blocks of k: first corners, second
    // corners, third corners, each in tag order; each triangle's extent then
    // four triangles at a time.
    const std::size_t k = items.size();
    const std::size_t median = (3 * k) / 2;
    for (int a = 0; a < 3; ++a)
    {
        scratch.values[a].Reserve(3 * k);
        scratch.lo[a].Reserve(k);
        scratch.hi[a].Reserve(k);
    }
    // One read of each record for all three axes.
    float* v[3] = {scratch.values[0].Data(), scratch.values[1].Data(), scratch.values[2].Data()};
    float* lo[3] = {scratch.lo[0].Data(), scratch.lo[1].Data(), scratch.lo[2].Data()};
    float* hi[3] = {scratch.hi[0].Data(), scratch.hi[1].Data(), scratch.hi[2].Data()};
    float* const x = v[0];
    float* const y = v[1];
    float* const z = v[2];
    // Four records at a time turned into the nine blocks' next four values:
    // their first, second and last four floats (the last four end on the tag)
    // transposed as four by four; each triangle's extent on each axis is taken
    // from the same registers, its corners in the tail's order.
    static_assert(sizeof(BuildRecord) == 10 * sizeof(float), "nine coordinates and a tag");
    float* const blocks[9] = {x, y, z, x + k, y + k, z + k, x + 2 * k, y + 2 * k, z + 2 * k};
    const std::size_t whole = k & ~std::size_t(3);
    // Of +0 and -0 either may be kept as an extent or a bound: they compare alike.
    __m128 low4[3] = {_mm_set1_ps(FLT_MAX), _mm_set1_ps(FLT_MAX), _mm_set1_ps(FLT_MAX)};
    __m128 high4[3] = {_mm_set1_ps(-FLT_MAX), _mm_set1_ps(-FLT_MAX), _mm_set1_ps(-FLT_MAX)};
    const auto extents = [&](std::size_t a, std::size_t i, __m128 p0, __m128 p1, __m128 p2)
    {
        const __m128 l = _mm_min_ps(_mm_min_ps(p0, p1), p2);
        const __m128 h = _mm_max_ps(_mm_max_ps(p0, p1), p2);
        _mm_storeu_ps(lo[a] + i, l);
        _mm_storeu_ps(hi[a] + i, h);
        low4[a] = _mm_min_ps(low4[a], l);
        high4[a] = _mm_max_ps(high4[a], h);
    };
    for (std::size_t i = 0; i < whole; i += 4)
    {
        const float* r[4];
        for (std::size_t l = 0; l < 4; ++l)
            r[l] = &records[items[i + l]].corner[0].x;
        __m128 a0 = _mm_loadu_ps(r[0]);
        __m128 a1 = _mm_loadu_ps(r[1]);
        __m128 a2 = _mm_loadu_ps(r[2]);
        __m128 a3 = _mm_loadu_ps(r[3]);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        __m128 b0 = _mm_loadu_ps(r[0] + 4);
        __m128 b1 = _mm_loadu_ps(r[1] + 4);
        __m128 b2 = _mm_loadu_ps(r[2] + 4);
        __m128 b3 = _mm_loadu_ps(r[3] + 4);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        const __m128 low = _mm_unpackhi_ps(_mm_loadu_ps(r[0] + 6), _mm_loadu_ps(r[1] + 6));
        const __m128 high = _mm_unpackhi_ps(_mm_loadu_ps(r[2] + 6), _mm_loadu_ps(r[3] + 6));
        const __m128 c8 = _mm_movelh_ps(low, high);
        _mm_storeu_ps(blocks[0] + i, a0);
        _mm_storeu_ps(blocks[1] + i, a1);
        _mm_storeu_ps(blocks[2] + i, a2);
        _mm_storeu_ps(blocks[3] + i, a3);
        _mm_storeu_ps(blocks[4] + i, b0);
        _mm_storeu_ps(blocks[5] + i, b1);
        _mm_storeu_ps(blocks[6] + i, b2);
        _mm_storeu_ps(blocks[7] + i, b3);
        _mm_storeu_ps(blocks[8] + i, c8);
        extents(0, i, a0, a3, b2);
        extents(1, i, a1, b0, b3);
        extents(2, i, a2, b1, c8);
    }
    for (std::size_t i = whole; i < k; ++i)
    {
        const qnPoint3f* c = records[items[i]].corner;
        x[i] = c[0].x;
        y[i] = c[0].y;
        z[i] = c[0].z;
        x[k + i] = c[1].x;
        y[k + i] = c[1].y;
        z[k + i] = c[1].z;
        x[2 * k + i] = c[2].x;
        y[2 * k + i] = c[2].y;
        z[2 * k + i] = c[2].z;
    }
    float low[3];
    float high[3];
    for (std::size_t a = 0; a < 3; ++a)
    {
        const float* c0 = v[a];
        const float* c1 = v[a] + k;
        const float* c2 = v[a] + 2 * k;
        alignas(16) float lanes[2][4];
        _mm_store_ps(lanes[0], low4[a]);
        _mm_store_ps(lanes[1], high4[a]);
        low[a] = std::min({lanes[0][0], lanes[0][1], lanes[0][2], lanes[0][3]});
        high[a] = std::max({lanes[1][0], lanes[1][1], lanes[1][2], lanes[1][3]});
        for (std::size_t i = whole; i < k; ++i)
        {
            lo[a][i] = std::min(std::min(c0[i], c1[i]), c2[i]);
            hi[a][i] = std::max(std::max(c0[i], c1[i]), c2[i]);
            low[a] = std::min(low[a], lo[a][i]);
            high[a] = std::max(high[a], hi[a][i]);
        }
    }
    const auto select = [&](int a)
    {
        const float* values = v[a];
        const float range = high[a] - low[a];
        if (3 * k >= kBucketValues && range > 0.0f && range <= FLT_MAX &&
            static_cast<float>(kMaxBuckets) / range <= FLT_MAX)
        {
            const float value =
                SelectByBuckets(values, 3 * k, median, low[a], high[a], *scratch.counts, scratch.kept);
            if (value != 0.0f)
            {
                medians[a] = value;
                return;
            }
        }
        // A zero median: which of +0 and -0 is kept is std::nth_element's
        // choice over the corners in tag order, corner by corner, as they
        // always came.
        float* sequence = scratch.kept.Reserve(3 * k);
        for (std::size_t i = 0; i < k; ++i)
        {
            sequence[3 * i] = values[i];
            sequence[3 * i + 1] = values[k + i];
            sequence[3 * i + 2] = values[2 * k + i];
        }
        std::nth_element(sequence, sequence + median, sequence + 3 * k);
        medians[a] = sequence[median];
    };
    for (int a = 0; a < 3; ++a)
        select(a);
}

void qnTriangleBspTree::MakeLeaf(Node* node, const ItemList& items, const BuildContext& context,
                                 BuildScratch& scratch)
{
    const std::size_t k = items.size();
    node->tags.resize(k);
    node->spheres.resize(k);
    for (std::size_t i = 0; i < k; ++i)
    {
        node->tags[i] = context.records[items[i]].tag;
        node->spheres[i] = context.spheres[items[i]];
    }
    std::vector<qnPoint3f>& corners = scratch.corners;
    const auto gatherCorners = [&]
    {
        corners.clear();
        for (const std::uint32_t item : items)
            corners.insert(corners.end(), context.records[item].corner, context.records[item].corner + 3);
    };
    // Beyond the float bound: fitted in double, kept in tree units.
    if (m_wide)
    {
        gatherCorners();
        node->box = FitInDouble(corners.data(), corners.size(), std::ldexp(1.0, -m_shift));
        return;
    }
    // Within the bound every corner is finite: FitOrientedBox without its check.
    const std::size_t n = 3 * k;
    std::vector<Wm5::Vector3<float>>& cloud = scratch.cloud;
    // Corners copied four floats at a time (a corner and the next value of its
    // record, written over by the next corner), with their extremes and their
    // sum from the first corner on.
    cloud.resize(n + 1);
    static_assert(sizeof(Wm5::Vector3<float>) == 3 * sizeof(float), "corners follow one another");
    const auto copy = [&](std::size_t i, std::size_t j)
    {
        const __m128 p = _mm_loadu_ps(&context.records[items[i]].corner[j].x);
        _mm_storeu_ps(&cloud[3 * i + j][0], p);
        return p;
    };
    __m128 sum = copy(0, 0);
    __m128 low4 = sum;
    __m128 high4 = sum;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = i == 0 ? 1 : 0; j < 3; ++j)
        {
            const __m128 p = copy(i, j);
            low4 = _mm_min_ps(low4, p);
            high4 = _mm_max_ps(high4, p);
            sum = _mm_add_ps(sum, p);
        }
    cloud[n] = Wm5::Vector3<float>(0.0f, 0.0f, 0.0f);
    alignas(16) float low[4];
    alignas(16) float high[4];
    _mm_store_ps(low, low4);
    _mm_store_ps(high, high4);
    if (!FloatFitSurelyEnds(low, high, n) && FloatFitMayNotEnd(cloud.data(), n))
    {
        gatherCorners();
        node->box = FitInDouble(corners.data(), corners.size(), 1.0);
        return;
    }
    qnPoint3f centre;
    qnPoint3f axes[3];
    float extent[3];
    FitGaussianBox(cloud.data(), n, sum, *scratch.system, centre, axes, extent);
    node->box = MakeBox(centre, axes, extent);
}

void qnTriangleBspTree::NumberLeafHistories()
{
    // The leaves' records follow one another from left to right.
    m_historyRecords = 0;
    VisitDepthFirst(m_root,
                    [this](Node* node)
                    {
                        if (node->IsLeaf())
                        {
                            node->historyOffset = m_historyRecords;
                            m_historyRecords += node->tags.size();
                        }
                    });
}

std::vector<qnTriangleBspTree::NodeView> qnTriangleBspTree::ViewNodes() const
{
    std::vector<NodeView> views;
    VisitDepthFirst(static_cast<const Node*>(m_root),
                    [&views](const Node* node)
                    {
                        NodeView view;
                        view.leaf = node->IsLeaf();
                        if (view.leaf)
                        {
                            view.tags = node->tags;
                            view.box = node->box;
                            view.historyOffset = node->historyOffset;
                            for (const Sphere& sphere : node->spheres)
                            {
                                view.sphereCentres.push_back(sphere.centre);
                                view.sphereRadii.push_back(sphere.radius);
                            }
                        }
                        else
                        {
                            view.axis = node->axis;
                            view.split = node->split;
                        }
                        views.push_back(std::move(view));
                    });
    return views;
}

std::size_t qnTriangleBspTree::GetThreadSlotCount() const
{
    return m_threads->GetPremadeCount();
}

std::size_t qnTriangleBspTree::GetExtraThreadSlotCount() const
{
    return m_threads->GetExtraCount();
}

qnTriangleBspTree::ThreadSlot& qnTriangleBspTree::CallingThreadSlot()
{
    return m_threads->Get(
        [this](std::size_t)
        {
            ThreadSlot slot;
            if (m_perThreadHistories)
                slot.histories = MakeHistories(m_historyRecords);
            return slot;
        });
}

qnBspNearestResult qnTriangleBspTree::FindNearestTriangle(const qnPoint3f& point)
{
    if (m_root == nullptr)
    {
        qnBspNearestResult result;
        result.distance = std::sqrt(FLT_MAX);
        result.nearest = point;
        return result;
    }
    ThreadSlot& slot = CallingThreadSlot();
    if (!m_wide && WithinFloatBound(point))
        return FindInFloat(point, slot);
    return FindInDouble(point, slot);
}

qnBspNearestResult qnTriangleBspTree::FindInFloat(const qnPoint3f& point, ThreadSlot& slot)
{
    Search<float> search;
    search.point = point;
    search.best2 = FLT_MAX;
    search.best = std::sqrt(FLT_MAX);
    search.nearest = point;
    search.store = m_store;
    if (slot.firstQuery)
        slot.firstQuery = false;
    else if (slot.tag != kNoTriangleTag)
    {
        // Warm start: the last triangle measured exactly from the new point,
        // so the bound and the answer do not depend on what the thread asked before.
        const qnBspTriangle& t = m_store->triangles[static_cast<std::size_t>(slot.tag & kTagPositionMask)];
        const std::vector<qnPoint3f>& pts = m_store->points;
        qnPoint3f q;
        float d2 = ClosestPoint<float>(point, pts[t.v0], pts[t.v1], pts[t.v2], t.prepared, q);
        if (std::sqrt(d2) <= kZeroDistance)
            d2 = 0.0f;
        search.best2 = d2;
        search.best = std::sqrt(d2);
        search.tag = slot.tag;
        search.nearest = q;
        search.normal = t.prepared.n;
    }
    search.history = slot.histories.get();
    SearchNode(m_root, search);
    search.best = std::sqrt(search.best2);
    slot.nearest = search.nearest;
    slot.normal = search.normal;
    slot.tag = search.tag;
    qnBspNearestResult result;
    result.tag = search.tag;
    result.distance = search.best;
    result.nearest = search.nearest;
    result.normal = search.normal;
    return result;
}

qnBspNearestResult qnTriangleBspTree::FindInDouble(const qnPoint3f& point, ThreadSlot& slot)
{
    Search<double> search;
    search.scale = std::ldexp(1.0, -m_shift);
    search.point = Scaled(point, search.scale);
    search.best2 = DBL_MAX;
    search.best = std::sqrt(DBL_MAX);
    search.nearest = search.point;
    search.zero = static_cast<double>(kZeroDistance) * search.scale;
    search.store = m_store;
    const std::vector<qnPoint3f>& pts = m_store->points;
    if (slot.firstQuery)
        slot.firstQuery = false;
    else if (slot.tag != kNoTriangleTag)
    {
        const qnBspTriangle& t = m_store->triangles[static_cast<std::size_t>(slot.tag & kTagPositionMask)];
        qnPoint3d q;
        qnPoint3d normal;
        double d2 =
            ClosestPointWide(search.point, Scaled(pts[t.v0], search.scale), Scaled(pts[t.v1], search.scale),
                             Scaled(pts[t.v2], search.scale), q, normal);
        if (std::sqrt(d2) <= search.zero)
            d2 = 0.0;
        search.best2 = d2;
        search.best = std::sqrt(d2);
        search.tag = slot.tag;
        search.nearest = q;
        search.normal = normal;
    }
    SearchNode(m_root, search);

    qnBspNearestResult result;
    result.tag = search.tag;
    if (search.tag == kNoTriangleTag)
    {
        // Only a query that is not a number finds nothing.
        result.distance = std::sqrt(FLT_MAX);
        result.nearest = point;
        return result;
    }
    const double unscale = std::ldexp(1.0, m_shift);
    result.distance = ToFloat(std::sqrt(search.best2) * unscale);
    result.nearest = ToFloat(search.nearest, unscale);
    result.normal = ToFloat(search.normal, unscale * unscale);
    slot.nearest = result.nearest;
    slot.normal = result.normal;
    slot.tag = search.tag;
    return result;
}

template <typename Real> void qnTriangleBspTree::SearchNode(const Node* node, Search<Real>& search) const
{
    while (!node->IsLeaf())
    {
        Real split = node->split;
        if constexpr (std::is_same<Real, double>::value)
            split *= search.scale;
        const Real d = split - search.point[node->axis];
        const Node* nearChild = d > Real(0) ? node->left : node->right;
        const Node* farChild = d > Real(0) ? node->right : node->left;
        SearchNode(nearChild, search);
        if (!(d * d < search.best2))
            return;
        node = farChild;
    }
    SearchLeaf(node, search);
}

template <typename Real> void qnTriangleBspTree::SearchLeaf(const Node* leaf, Search<Real>& search) const
{
    constexpr bool kFloat = std::is_same<Real, float>::value;
    const Real boxDistance2 = BoxDistance2<Real>(leaf->box, search.point);
    if (boxDistance2 > search.best2 + search.best2 * Real(kPruneSlack))
        return;
    // The thread's own histories (the float search only); without them the
    // search runs the same, only slower.
    HistoryRecord* history = search.history != nullptr ? search.history + leaf->historyOffset : nullptr;
    const std::vector<qnBspTriangle>& triangles = search.store->triangles;
    const std::vector<qnPoint3f>& points = search.store->points;
    const Point<Real>& p = search.point;
    const std::size_t count = leaf->tags.size();
    for (std::size_t j = 0; j < count; ++j)
    {
        const std::int32_t tag = leaf->tags[j];
        const std::size_t position = static_cast<std::size_t>(tag & kTagPositionMask);
        // Farther from the triangle's sphere than the best: cannot win.
        const Sphere& sphere = leaf->spheres[j];
        const Point<Real> toCentre = p - Widen<Real>(sphere.centre);
        const Real reach = search.best + Real(sphere.radius);
        if (Dot(toCentre, toCentre) > reach * reach * (Real(1) + Real(kPruneSlack)))
            continue;
        HistoryRecord* h = nullptr;
        if constexpr (kFloat)
        {
            h = history != nullptr ? &history[j] : nullptr;
            if (h != nullptr && h->valid)
            {
                const qnPoint3f delta = p - h->query;
                if (h->squaredDistance > Dot(delta, delta))
                {
                    const float bound = h->distance * (1.0f - kHistorySlack) - Dot(delta, h->direction);
                    if (bound > 0.0f && bound * bound > search.best2)
                        continue;
                }
            }
        }
        const qnBspTriangle& t = triangles[position];
        Point<Real> q;
        Real d2;
        // The double search prepares each triangle afresh: its stored data is float.
        Point<Real> wideNormal;
        if constexpr (kFloat)
        {
            d2 = ClosestPoint<float>(p, points[t.v0], points[t.v1], points[t.v2], t.prepared, q);
        }
        else
        {
            d2 = ClosestPointWide(p, Scaled(points[t.v0], search.scale), Scaled(points[t.v1], search.scale),
                                  Scaled(points[t.v2], search.scale), q, wideNormal);
        }
        Real d = std::sqrt(d2);
        if constexpr (kFloat)
        {
            if (h != nullptr)
            {
                h->query = p;
                h->squaredDistance = d2;
                h->distance = d;
                h->direction = d <= kZeroDistance ? qnPoint3f() : (q - p) * (1.0f / d);
                h->valid = true;
            }
        }
        if (d <= search.zero)
        {
            d2 = Real(0);
            d = Real(0);
        }
        if (d2 < search.best2)
        {
            search.best2 = d2;
            search.best = d;
            search.tag = tag;
            search.nearest = q;
            if constexpr (kFloat)
                search.normal = t.prepared.n;
            else
                search.normal = wideNormal;
            if (d2 == Real(0))
                break;
        }
    }
}

std::size_t qnTriangleBspTree::CountLeaves() const
{
    std::size_t leaves = 0;
    VisitDepthFirst(static_cast<const Node*>(m_root),
                    [&leaves](const Node* node) { leaves += node->IsLeaf() ? 1 : 0; });
    return leaves;
}

std::size_t qnTriangleBspTree::GetDepth() const
{
    std::size_t depth = 0;
    std::vector<std::pair<const Node*, std::size_t>> stack;
    if (m_root != nullptr)
        stack.emplace_back(m_root, 0);
    while (!stack.empty())
    {
        const auto [node, level] = stack.back();
        stack.pop_back();
        depth = std::max(depth, level);
        if (!node->IsLeaf())
        {
            stack.emplace_back(node->left, level + 1);
            stack.emplace_back(node->right, level + 1);
        }
    }
    return depth;
}
} // namespace distTool

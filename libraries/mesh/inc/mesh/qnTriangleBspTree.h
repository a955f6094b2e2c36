#pragma once
// Nearest-triangle search over a triangle set: a binary space partition by
// axis-aligned planes with an oriented box around each leaf. Every thread that
// queries keeps its own last result (the starting bound of its next query) and
// its own distance history per leaf triangle, so queries take no locks.
//
// The float routines are exact up to rounding while every coordinate lies
// within kFloatSearchBound. A tree whose corners reach beyond it fits its
// leaf boxes in double, keeps boxes and spheres scaled by a power of two (so
// that they stay finite in float) and searches in double; so does every query
// of a point beyond the bound. Either way the answer is the nearest triangle,
// for every finite coordinate.
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace distTool
{
using qnPoint3f = cadcam::qnTPoint3d<float>;

// What PrepareTriangle computes once per triangle.
struct qnBspPrepared
{
    qnPoint3f n;  // (c1 - c0) x (c2 - c0)
    float n2;     // |n|^2
    float invN2;  // 1 / |n|^2
    float invE01; // 1 / |c1 - c0|^2
    float invE02; // 1 / |c2 - c0|^2
    float invE12; // 1 / |c2 - c1|^2
};

struct qnBspTriangle
{
    std::uint32_t v0 = 0;
    std::uint32_t v1 = 0;
    std::uint32_t v2 = 0;
    qnBspPrepared prepared{};
};

// The triangle store the tree searches; owned by the calculator.
struct qnBspTriangleStore
{
    std::vector<qnPoint3f> points;
    std::vector<qnBspTriangle> triangles;
};

// Tag: bits 0-24 the position in the store, bits 25-30 the mesh key; -1 is none.
constexpr std::int32_t kNoTriangleTag = -1;
constexpr std::int32_t kTagPositionMask = 0x81FFFFFF;
constexpr std::uint32_t kMaxStoreTriangles = 1u << 25;

// 2^28: within it no float square, product or covariance sum of the leaf
// search and of the box fit can overflow (the largest, |n|^2 and (c2 - c0) . X
// of ClosestPointOnTriangle, stay below 192 x 2^112; the covariance's squares
// below 3 x 2^112), and the box fit's eigen-solver ends.
constexpr float kFloatSearchBound = 268435456.0f;

struct qnBspNearestResult
{
    std::int32_t tag = kNoTriangleTag;
    float distance = 0.0f;
    qnPoint3f nearest;
    qnPoint3f normal; // face normal of the nearest triangle, not normalised
};

// An oriented box: centre, three unit axes and the half-extents along them.
struct qnOrientedBox3f
{
    qnPoint3f centre;
    qnPoint3f axis[3];
    float halfExtent[3] = {0.0f, 0.0f, 0.0f};
};

qnBspPrepared PrepareTriangle(const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2);
// The exact nearest point of the closed triangle; returns the squared distance.
// Float: coordinates within kFloatSearchBound.
float ClosestPointOnTriangle(const qnPoint3f& p, const qnPoint3f& c0, const qnPoint3f& c1,
                             const qnPoint3f& c2, const qnBspPrepared& prepared, qnPoint3f& nearest);
// The distance to the closed triangle, with its nearest point and face normal:
// the float routines above within kFloatSearchBound, the same steps in double
// for any other finite coordinates.
float DistanceToTriangle(const qnPoint3f& p, const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2,
                         qnPoint3f& nearest, qnPoint3f& normal);
// 0 inside the box.
float SquaredDistanceToOrientedBox(const qnOrientedBox3f& box, const qnPoint3f& p);
// The Gaussian-fit box of the points: axes from the covariance, centre and
// extents from the extreme projections. Needs at least one point. Fitted in
// float, or in double where the float eigen-solver might not end (points
// beyond kFloatSearchBound, tiny or needle-thin clouds). A point that is not
// finite throws std::invalid_argument.
qnOrientedBox3f FitOrientedBox(const qnPoint3f* points, std::size_t count);
// For tests, the pieces of the leaf box fit. The float Gaussian fit before
// the box is widened for the search (finite points within kFloatSearchBound
// that the float fit ends for), computed as the geometry library computes it.
qnOrientedBox3f FitGaussianBoxInFloat(const qnPoint3f* points, std::size_t count);
// Whether the float fit might not end, and the shortcut from the points'
// extents: true only where the former is false.
bool FloatBoxFitMayNotEnd(const qnPoint3f* points, std::size_t count);
bool FloatBoxFitSurelyEnds(const qnPoint3f* points, std::size_t count);

class qnTriangleBspTree
{
public:
    struct Node;

    explicit qnTriangleBspTree(qnBspTriangleStore* store);
    ~qnTriangleBspTree();
    qnTriangleBspTree(const qnTriangleBspTree&) = delete;
    qnTriangleBspTree& operator=(const qnTriangleBspTree&) = delete;

    // Tags of the triangles the next Build takes.
    std::vector<std::int32_t>& GetPendingTags() { return m_pendingTags; }

    // Replaces a previous tree and makes per-thread state for
    // max(configured thread count, omp_get_max_threads()) threads. A corner
    // that is not finite throws std::invalid_argument and leaves no tree, as
    // does any other failure. Large trees are built by up to the configured
    // thread count of threads at once (none from inside an OpenMP region);
    // the tree is the one a single thread builds.
    void Build(std::int32_t maxHandles, std::int32_t maxDepth, bool perThreadLeafHistories);

    // Safe on any number of threads at once, whatever made them. A thread
    // beyond the slots made at Build gets its own at its first query. Without
    // per-thread histories only the thread with index 0 keeps one; the others
    // search without, with the same result. Without triangles the answer is
    // tag -1 at distance sqrt(FLT_MAX) with the query point as nearest point.
    qnBspNearestResult FindNearestTriangle(const qnPoint3f& point);

    bool IsEmpty() const { return m_root == nullptr; }
    // Slots made at Build, and those made since by threads beyond them.
    std::size_t GetThreadSlotCount() const;
    std::size_t GetExtraThreadSlotCount() const;
    // Whether the corners reach beyond kFloatSearchBound, and the power of two
    // by which the leaf boxes are scaled down then (0 otherwise).
    bool SearchesInDouble() const { return m_wide; }
    int GetScaleExponent() const { return m_shift; }
    // For tests and statistics: number of leaves and the deepest level.
    std::size_t CountLeaves() const;
    std::size_t GetDepth() const;
    // For tests: every node in depth-first order, left before right.
    struct NodeView
    {
        bool leaf = false;
        std::uint8_t axis = 0;
        float split = 0.0f;
        std::vector<std::int32_t> tags; // leaves only
        qnOrientedBox3f box;            // leaves only
        std::size_t historyOffset = 0;  // leaves only
        // Leaves only: per tag the sphere of the float search's lower bound.
        std::vector<qnPoint3f> sphereCentres;
        std::vector<float> sphereRadii;
    };
    std::vector<NodeView> ViewNodes() const;

private:
    struct ThreadSlot;
    struct ThreadSlots;
    template <typename Real> struct Search;
    // A sphere around each stored triangle: a one-test lower bound in the leaf scan.
    struct Sphere
    {
        qnPoint3f centre;
        float radius = 0.0f;
    };
    // Per triangle of a node during Build: its tag, extent and corners.
    struct BuildRecord;
    struct BuildScratch;
    struct BuildContext;
    struct BuildJob;
    class ItemList;

    void DeleteTree();
    void Split(Node* node, ItemList& items, std::int32_t budget, BuildContext& context, std::size_t worker);
    void MakeLeaf(Node* node, const ItemList& items, const BuildContext& context, BuildScratch& scratch);
    // The median corner coordinate on each axis: of the 3 k values the one
    // at place 3 k / 2 in ascending order.
    static void SelectCornerMedians(const BuildRecord* records, const ItemList& items, float medians[3],
                                    BuildScratch& scratch);
    void NumberLeafHistories();
    ThreadSlot& CallingThreadSlot();
    qnBspNearestResult FindInFloat(const qnPoint3f& point, ThreadSlot& slot);
    qnBspNearestResult FindInDouble(const qnPoint3f& point, ThreadSlot& slot);
    template <typename Real> void SearchNode(const Node* node, Search<Real>& search) const;
    template <typename Real> void SearchLeaf(const Node* leaf, Search<Real>& search) const;

    std::unique_ptr<ThreadSlots> m_threads;
    double m_splitBalanceLimit = 0.9;
    qnBspTriangleStore* m_store;
    std::vector<std::int32_t> m_pendingTags;
    Node* m_root = nullptr;
    // Leaf boxes and spheres are kept in units of 2^m_shift.
    bool m_wide = false;
    int m_shift = 0;
    bool m_perThreadHistories = true;
    std::size_t m_historyRecords = 0;
};
} // namespace distTool

#pragma once
// Nearest-triangle search over a triangle set: a binary space partition by
// axis-aligned planes with an oriented box around each leaf. Every OpenMP
// thread keeps its own last result (the starting bound of its next query) and
// its own distance history per leaf triangle, so queries take no locks.
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace distTool
{
using qnPoint3f = cadcam::qnTPoint3d<float>;

// What PrepareTriangle computes once per triangle.
struct qnBspPrepared
{
    qnPoint3f n;      // (c1 - c0) x (c2 - c0)
    float n2;         // |n|^2
    float invN2;      // 1 / |n|^2
    float invE01;     // 1 / |c1 - c0|^2
    float invE02;     // 1 / |c2 - c0|^2
    float invE12;     // 1 / |c2 - c1|^2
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
float ClosestPointOnTriangle(const qnPoint3f& p, const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2,
                             const qnBspPrepared& prepared, qnPoint3f& nearest);
// 0 inside the box.
float SquaredDistanceToOrientedBox(const qnOrientedBox3f& box, const qnPoint3f& p);
// The Gaussian-fit box of the points: axes from the covariance, centre and
// extents from the extreme projections. Needs at least one point.
qnOrientedBox3f FitOrientedBox(const qnPoint3f* points, std::size_t count);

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

    // Replaces a previous tree. Per-thread state is sized for
    // max(configured thread count, omp_get_max_threads()) threads.
    void Build(std::int32_t maxHandles, std::int32_t maxDepth, bool perThreadLeafHistories);

    // Safe on any number of OpenMP threads at once. A thread without a slot of
    // its own (a team larger than at Build time) searches without warm start
    // and histories, with the same result. Without triangles the answer is tag
    // -1 at distance sqrt(FLT_MAX) with the query point as nearest point.
    qnBspNearestResult FindNearestTriangle(const qnPoint3f& point);

    bool IsEmpty() const { return m_root == nullptr; }
    std::size_t GetThreadSlotCount() const { return m_lastResults.size(); }
    // For tests and statistics: number of leaves and the deepest level.
    std::size_t CountLeaves() const;
    std::size_t GetDepth() const;

private:
    // One cache line per thread: each thread writes only its own.
    struct alignas(64) LastResult
    {
        qnPoint3f nearest;
        qnPoint3f normal;
        std::int32_t tag = kNoTriangleTag;
        bool firstQuery = true;
    };
    struct Search;
    // A sphere around each stored triangle: a one-test lower bound in the leaf scan.
    struct Sphere
    {
        qnPoint3f centre;
        float radius = 0.0f;
    };
    // Per stored triangle during Build: its extent on each axis.
    struct Extent
    {
        float lo[3];
        float hi[3];
    };

    void DeleteTree();
    void Split(Node* node, std::int32_t maxHandles, std::int32_t budget, bool perThread, std::size_t slots);
    void SearchNode(Node* node, Search& search);
    void SearchLeaf(Node* leaf, Search& search);

    std::vector<LastResult> m_lastResults;
    double m_splitBalanceLimit = 0.9;
    qnBspTriangleStore* m_store;
    std::vector<std::int32_t> m_pendingTags;
    Node* m_root = nullptr;
    std::vector<Sphere> m_spheres;
    std::vector<Extent> m_extents;
};
} // namespace distTool

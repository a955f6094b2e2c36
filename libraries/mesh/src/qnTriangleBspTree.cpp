#include "mesh/qnTriangleBspTree.h"

#include <cadcam/qnOrientedBoxFit.h>

#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

namespace distTool
{
namespace
{
inline float Dot(const qnPoint3f& a, const qnPoint3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline qnPoint3f OnEdge(const qnPoint3f& a, const qnPoint3f& b, float param)
{
    if (param <= 0.0f)
        return a;
    if (param >= 1.0f)
        return b;
    return a + (b - a) * param;
}

// Squared lengths below this count as a hit on the triangle set.
constexpr float kZeroDistance = 1e-6f;
// Relative slack of the pruning tests, well above float rounding, so that
// rounding never prunes a triangle that would have won.
constexpr float kPruneSlack = 1e-5f;
constexpr float kHistorySlack = 1e-6f;

struct HistoryRecord
{
    qnPoint3f query;
    qnPoint3f direction;
    float squaredDistance = 0.0f;
    float distance = 0.0f;
    bool valid = false;
};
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
    // Leaves only: the triangles' spheres in tag order, read in one sweep.
    std::vector<Sphere> spheres;
    std::vector<std::vector<HistoryRecord>> histories;

    bool IsLeaf() const { return left == nullptr; }
};

struct qnTriangleBspTree::Search
{
    qnPoint3f point;
    float best2 = FLT_MAX;
    float best = 0.0f;
    std::int32_t tag = kNoTriangleTag;
    qnPoint3f nearest;
    qnPoint3f normal;
    std::int32_t history = -1;
    const qnBspTriangleStore* store = nullptr;
};

qnBspPrepared PrepareTriangle(const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2)
{
    qnBspPrepared p;
    const qnPoint3f e01 = c1 - c0;
    const qnPoint3f e02 = c2 - c0;
    const qnPoint3f e12 = c2 - c1;
    p.n = e01.Cross(e02);
    p.n2 = Dot(p.n, p.n);
    p.invN2 = 1.0f / p.n2;
    p.invE01 = 1.0f / Dot(e01, e01);
    p.invE02 = 1.0f / Dot(e02, e02);
    p.invE12 = 1.0f / Dot(e12, e12);
    return p;
}

namespace
{
// The search's own copy, inlined into the leaf scan.
inline float ClosestPoint(const qnPoint3f& p, const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2,
                          const qnBspPrepared& prepared, qnPoint3f& nearest)
{
    const qnPoint3f e01 = c1 - c0;
    const qnPoint3f e02 = c2 - c0;
    const qnPoint3f w = p - c0;
    const qnPoint3f x = w.Cross(prepared.n);
    const float s = -Dot(e02, x) * prepared.invN2;
    const float t = Dot(e01, x) * prepared.invN2;
    if (s < 0.0f)
    {
        const float k = Dot(e02, w) * prepared.invE02;
        if (k < 0.0f)
            nearest = OnEdge(c0, c1, Dot(e01, w) * prepared.invE01);
        else if (k > 1.0f)
            nearest = OnEdge(c1, c2, Dot(c2 - c1, p - c1) * prepared.invE12);
        else
            nearest = c0 + e02 * k;
    }
    else if (t < 0.0f)
    {
        const float o = Dot(e01, w) * prepared.invE01;
        if (o < 0.0f)
            nearest = OnEdge(c0, c2, Dot(e02, w) * prepared.invE02);
        else if (o > 1.0f)
            nearest = OnEdge(c1, c2, Dot(c2 - c1, p - c1) * prepared.invE12);
        else
            nearest = c0 + e01 * o;
    }
    else if (s + t > 1.0f)
    {
        const float j = Dot(c2 - c1, p - c1) * prepared.invE12;
        if (j >= 1.0f)
            nearest = OnEdge(c0, c2, Dot(e02, w) * prepared.invE02);
        else if (j <= 0.0f)
            nearest = OnEdge(c0, c1, Dot(e01, w) * prepared.invE01);
        else
            nearest = c1 + (c2 - c1) * j;
    }
    else
    {
        nearest = p - prepared.n * (Dot(w, prepared.n) * prepared.invN2);
    }
    const qnPoint3f d = nearest - p;
    return Dot(d, d);
}
} // namespace

float ClosestPointOnTriangle(const qnPoint3f& p, const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2,
                             const qnBspPrepared& prepared, qnPoint3f& nearest)
{
    return ClosestPoint(p, c0, c1, c2, prepared, nearest);
}

float SquaredDistanceToOrientedBox(const qnOrientedBox3f& box, const qnPoint3f& p)
{
    const qnPoint3f delta = p - box.centre;
    float result = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float s = Dot(delta, box.axis[i]);
        const float h = box.halfExtent[i];
        const float excess = s > h ? s - h : (s < -h ? -h - s : 0.0f);
        result += excess * excess;
    }
    return result;
}

qnOrientedBox3f FitOrientedBox(const qnPoint3f* points, std::size_t count)
{
    // Gaussian fit (mean and covariance eigenvectors), centre moved to the middle
    // of the extreme projections.
    using V = mathdef::qnTVector3<float>;
    geoDef::qnTBoxBase<float> extents(0.0f, 0.0f, 0.0f);
    geoDef::qnTijkCoordSystem3d<float> frame{V(), V(), V(), V()};
    cadcam::FitOrientedBox(std::vector<qnPoint3f>(points, points + count), extents, frame);
    const float extent[3] = {extents.GetFirstExtent(), extents.GetSecondExtent(), extents.GetThirdExtent()};
    const V axes[3] = {frame.GetI(), frame.GetJ(), frame.GetK()};
    const V& centre = frame.GetOrigin();

    qnOrientedBox3f box;
    box.centre = qnPoint3f(centre.x, centre.y, centre.z);
    float scale = std::max({std::fabs(centre.x), std::fabs(centre.y), std::fabs(centre.z)});
    for (int a = 0; a < 3; ++a)
        scale = std::max(scale, extent[a]);
    // The box is used as a lower bound in float: widen it past float rounding.
    const float slack = 4e-6f * scale + 1e-30f;
    for (int a = 0; a < 3; ++a)
    {
        const V& axis = axes[a];
        const bool finite = std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z);
        box.axis[a] = finite ? qnPoint3f(axis.x, axis.y, axis.z)
                             : qnPoint3f(a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f);
        box.halfExtent[a] = extent[a] + slack;
    }
    return box;
}

qnTriangleBspTree::qnTriangleBspTree(qnBspTriangleStore* store) : m_store(store) {}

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
    const std::size_t slots =
        static_cast<std::size_t>(std::max<std::int32_t>(1, misc::qnOpenMPParams::GetPerThreadSlotCount()));
    m_lastResults.assign(slots, LastResult());
    if (m_pendingTags.empty())
        return;

    Node* root = new Node();
    m_root = root;
    root->tags.swap(m_pendingTags);
    m_pendingTags.clear();
    std::vector<qnBspTriangle>& triangles = m_store->triangles;
    const std::vector<qnPoint3f>& points = m_store->points;
    m_spheres.assign(triangles.size(), Sphere());
    m_extents.assign(triangles.size(), Extent());
    for (const std::int32_t tag : root->tags)
    {
        const std::size_t position = static_cast<std::size_t>(tag & kTagPositionMask);
        qnBspTriangle& t = triangles[position];
        const qnPoint3f& c0 = points[t.v0];
        const qnPoint3f& c1 = points[t.v1];
        const qnPoint3f& c2 = points[t.v2];
        t.prepared = PrepareTriangle(c0, c1, c2);
        Sphere& sphere = m_spheres[position];
        sphere.centre = (c0 + c1 + c2) * (1.0f / 3.0f);
        const float r2 = std::max({Dot(c0 - sphere.centre, c0 - sphere.centre), Dot(c1 - sphere.centre, c1 - sphere.centre),
                                   Dot(c2 - sphere.centre, c2 - sphere.centre)});
        // Widened past rounding: it only ever rules triangles out.
        sphere.radius = std::sqrt(r2) * (1.0f + 1e-5f) + 1e-30f;
        Extent& e = m_extents[position];
        for (std::size_t a = 0; a < 3; ++a)
        {
            e.lo[a] = std::min({c0[a], c1[a], c2[a]});
            e.hi[a] = std::max({c0[a], c1[a], c2[a]});
        }
    }
    Split(root, maxHandles, maxDepth, perThreadLeafHistories, slots);
    std::vector<Extent>().swap(m_extents);
    std::vector<Sphere>().swap(m_spheres);
}

void qnTriangleBspTree::Split(Node* node, std::int32_t maxHandles, std::int32_t budget, bool perThread,
                              std::size_t slots)
{
    const std::vector<qnBspTriangle>& triangles = m_store->triangles;
    const std::vector<qnPoint3f>& points = m_store->points;
    const std::size_t k = node->tags.size();
    auto corner = [&](std::int32_t tag, int c) -> const qnPoint3f& {
        const qnBspTriangle& t = triangles[static_cast<std::size_t>(tag & kTagPositionMask)];
        return points[c == 0 ? t.v0 : (c == 1 ? t.v1 : t.v2)];
    };

    bool leaf = budget <= 0 || k <= static_cast<std::size_t>(std::max<std::int32_t>(maxHandles, 0));
    std::size_t leftCount = 0;
    std::size_t rightCount = 0;
    if (!leaf)
    {
        std::vector<float> values(3 * k);
        float candidate[3];
        std::size_t straddle[3];
        std::size_t lefts[3];
        std::size_t rights[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            std::size_t n = 0;
            for (const std::int32_t tag : node->tags)
                for (int c = 0; c < 3; ++c)
                    values[n++] = corner(tag, c)[static_cast<std::size_t>(axis)];
            const std::size_t median = (3 * k) / 2;
            std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(median), values.end());
            const float cut = values[median];
            candidate[axis] = cut;
            straddle[axis] = lefts[axis] = rights[axis] = 0;
            for (const std::int32_t tag : node->tags)
            {
                // Some corner below the cut: the lowest is; some at or above: the highest is.
                const Extent& e = m_extents[static_cast<std::size_t>(tag & kTagPositionMask)];
                const bool goesLeft = e.lo[axis] < cut;
                const bool goesRight = e.hi[axis] >= cut;
                lefts[axis] += goesLeft ? 1 : 0;
                rights[axis] += goesRight ? 1 : 0;
                straddle[axis] += (goesLeft && goesRight) ? 1 : 0;
            }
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
        std::vector<qnPoint3f> corners;
        corners.reserve(3 * k);
        for (const std::int32_t tag : node->tags)
            for (int c = 0; c < 3; ++c)
                corners.push_back(corner(tag, c));
        node->box = FitOrientedBox(corners.data(), corners.size());
        node->spheres.reserve(k);
        for (const std::int32_t tag : node->tags)
            node->spheres.push_back(m_spheres[static_cast<std::size_t>(tag & kTagPositionMask)]);
        node->histories.assign(perThread ? slots : 1, std::vector<HistoryRecord>(k));
        return;
    }

    Node* left = new Node();
    left->parent = node;
    node->left = left;
    Node* right = new Node();
    right->parent = node;
    node->right = right;
    left->tags.reserve(leftCount);
    right->tags.reserve(rightCount);
    const std::size_t axis = node->axis;
    const float cut = node->split;
    for (const std::int32_t tag : node->tags)
    {
        const Extent& e = m_extents[static_cast<std::size_t>(tag & kTagPositionMask)];
        if (e.lo[axis] < cut)
            left->tags.push_back(tag);
        if (e.hi[axis] >= cut)
            right->tags.push_back(tag);
    }
    std::vector<std::int32_t>().swap(node->tags);
    Split(left, maxHandles, budget - 1, perThread, slots);
    Split(right, maxHandles, budget - 1, perThread, slots);
}

qnBspNearestResult qnTriangleBspTree::FindNearestTriangle(const qnPoint3f& point)
{
    Search search;
    search.point = point;
    search.best2 = FLT_MAX;
    search.best = std::sqrt(FLT_MAX);
    search.nearest = point;
    search.store = m_store;

    const int thread = omp_get_thread_num();
    LastResult* last = thread >= 0 && static_cast<std::size_t>(thread) < m_lastResults.size()
                           ? &m_lastResults[static_cast<std::size_t>(thread)]
                           : nullptr;
    if (m_root != nullptr)
    {
        if (last != nullptr)
        {
            if (last->firstQuery)
                last->firstQuery = false;
            else if (last->tag != kNoTriangleTag)
            {
                // Warm start: the last triangle measured exactly from the new
                // point, so the bound and the answer do not depend on what the
                // thread asked before.
                const qnBspTriangle& t = m_store->triangles[static_cast<std::size_t>(last->tag & kTagPositionMask)];
                const std::vector<qnPoint3f>& pts = m_store->points;
                qnPoint3f q;
                float d2 = ClosestPoint(point, pts[t.v0], pts[t.v1], pts[t.v2], t.prepared, q);
                if (std::sqrt(d2) <= kZeroDistance)
                    d2 = 0.0f;
                search.best2 = d2;
                search.best = std::sqrt(d2);
                search.tag = last->tag;
                search.nearest = q;
                search.normal = t.prepared.n;
            }
        }
        search.history = thread >= 0 ? thread : -1;
        SearchNode(m_root, search);
    }
    search.best = std::sqrt(search.best2);
    if (last != nullptr && m_root != nullptr)
    {
        last->nearest = search.nearest;
        last->normal = search.normal;
        last->tag = search.tag;
    }
    qnBspNearestResult result;
    result.tag = search.tag;
    result.distance = search.best;
    result.nearest = search.nearest;
    result.normal = search.normal;
    return result;
}

void qnTriangleBspTree::SearchNode(Node* node, Search& search)
{
    while (!node->IsLeaf())
    {
        const float d = node->split - search.point[node->axis];
        Node* nearChild = d > 0.0f ? node->left : node->right;
        Node* farChild = d > 0.0f ? node->right : node->left;
        SearchNode(nearChild, search);
        if (!(d * d < search.best2))
            return;
        node = farChild;
    }
    SearchLeaf(node, search);
}

void qnTriangleBspTree::SearchLeaf(Node* leaf, Search& search)
{
    const float boxDistance2 = SquaredDistanceToOrientedBox(leaf->box, search.point);
    if (boxDistance2 > search.best2 + search.best2 * kPruneSlack)
        return;
    // The thread's own histories; a thread without a slot searches without them.
    std::vector<HistoryRecord>* history = nullptr;
    if (search.history >= 0 && static_cast<std::size_t>(search.history) < leaf->histories.size())
        history = &leaf->histories[static_cast<std::size_t>(search.history)];
    const std::vector<qnBspTriangle>& triangles = search.store->triangles;
    const std::vector<qnPoint3f>& points = search.store->points;
    const qnPoint3f& p = search.point;
    const std::size_t count = leaf->tags.size();
    for (std::size_t j = 0; j < count; ++j)
    {
        const std::int32_t tag = leaf->tags[j];
        const std::size_t position = static_cast<std::size_t>(tag & kTagPositionMask);
        // Farther from the triangle's sphere than the best: cannot win.
        const Sphere& sphere = leaf->spheres[j];
        const qnPoint3f toCentre = p - sphere.centre;
        const float reach = search.best + sphere.radius;
        if (Dot(toCentre, toCentre) > reach * reach * (1.0f + kPruneSlack))
            continue;
        HistoryRecord* h = history != nullptr ? &(*history)[j] : nullptr;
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
        const qnBspTriangle& t = triangles[position];
        qnPoint3f q;
        float d2 = ClosestPoint(p, points[t.v0], points[t.v1], points[t.v2], t.prepared, q);
        float d = std::sqrt(d2);
        if (h != nullptr)
        {
            h->query = p;
            h->squaredDistance = d2;
            h->distance = d;
            h->direction = d <= kZeroDistance ? qnPoint3f() : (q - p) * (1.0f / d);
            h->valid = true;
        }
        if (d <= kZeroDistance)
        {
            d2 = 0.0f;
            d = 0.0f;
        }
        if (d2 < search.best2)
        {
            search.best2 = d2;
            search.best = d;
            search.tag = tag;
            search.nearest = q;
            search.normal = t.prepared.n;
            if (d2 == 0.0f)
                break;
        }
    }
}

std::size_t qnTriangleBspTree::CountLeaves() const
{
    std::size_t leaves = 0;
    std::vector<const Node*> stack;
    if (m_root != nullptr)
        stack.push_back(m_root);
    while (!stack.empty())
    {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->IsLeaf())
            ++leaves;
        else
        {
            stack.push_back(node->left);
            stack.push_back(node->right);
        }
    }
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

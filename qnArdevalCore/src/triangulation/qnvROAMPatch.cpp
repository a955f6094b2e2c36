/*
 * Derives the grid sizes, builds the node templates that all patches share, and runs the pair of
 * binary triangle trees that makes up each patch. A patch goes through Init, the linking of its
 * roots to the neighbours, ComputeVariance, Tessellate and CollectTriangles before its output
 * methods have current triangles to give. Variances are stored by heap index, where node i has the
 * children 2i + 1 and 2i + 2, while the tree nodes themselves come from the common pool. Split and
 * MergeDiamonds keep the neighbour links matched on both sides, also across patch borders.
 */
#include <qnArdevalCore/triangulation/qnvROAMLandscape.h>
#include <qnArdevalCore/triangulation/qnvROAMPatch.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Ardeval
{
namespace
{
// Set on both children of a template or on neither, so testing the left one is enough.
constexpr std::int32_t kNoChild = 0xFFFF;
// Used as a variance that reaches any finite threshold. Through the maximum over the children it
// rises to the root and so forces the whole path down to the node to be split.
constexpr float kLargest = std::numeric_limits<float>::max();

// Walks the tree of one root triangle. With both output pointers null it merely counts the nodes.
struct TemplateWalk
{
    const qnvROAMGeometry& geometry;
    std::int32_t limit;
    std::vector<qnvROAMNodeTemplate>* nodes;
    std::vector<std::int32_t>* postOrder;
    std::int32_t count = 0;

    // A triangle is cut at the midpoint C of its long side L-R, and C becomes the apex of both
    // children. With L (0,4), R (4,0) and A (0,0), C is (2,2); the left child gets L (0,0) and R
    // (0,4), the right one L (4,0) and R (0,0). Split links the pool nodes by the same
    // orientation, so the two must change together.
    void Walk(std::int32_t i, std::int32_t depth, std::int32_t lx, std::int32_t ly, std::int32_t rx, std::int32_t ry,
              std::int32_t ax, std::int32_t ay)
    {
        ++count;
        // Triangles of one depth have equal spans, so a whole level gets children or none does,
        // and the indices have no gaps. With 4 cells, minLegCells 4 and no depth reduction, the
        // spans by depth are 4, 4 and 2, which ends the tree at 7 nodes.
        const bool children = depth < geometry.varianceLevels - 1 &&
                              (std::abs(lx - rx) >= geometry.minLegCells || std::abs(ly - ry) >= geometry.minLegCells) &&
                              2 * i + 2 < limit;
        const std::int32_t cx = (lx + rx) >> 1, cy = (ly + ry) >> 1;
        if (children)
        {
            Walk(2 * i + 1, depth + 1, ax, ay, lx, ly, cx, cy);
            Walk(2 * i + 2, depth + 1, rx, ry, ax, ay, cx, cy);
        }
        // Pushed after both children, which gives the order ComputeVariance depends on.
        if (postOrder != nullptr)
            postOrder->push_back(i);
        if (nodes != nullptr)
            (*nodes)[static_cast<std::size_t>(i)] = {lx,
                                                     ly,
                                                     rx,
                                                     ry,
                                                     ax,
                                                     ay,
                                                     children ? 2 * i + 1 : kNoChild,
                                                     children ? 2 * i + 2 : kNoChild};
    }
};
} // namespace

std::int32_t Log2OfPowerOfTwo(std::int32_t n)
{
    const std::uint32_t u = static_cast<std::uint32_t>(n);
    // The expression u & (u - 1) clears the lowest set bit, so a power of two leaves zero. 12
    // leaves 8 and gives -1.
    if (u == 0 || (u & (u - 1)) != 0)
        return -1;
    std::int32_t k = 0;
    while ((u >> k) != 1u)
        ++k;
    return k;
}

// Valid sizes are a power of two plus one: 2, 3, 5, 9, 17 and so on. This lets the cells be halved
// down to one.
bool IsValidPatchSize(std::int32_t p) { return p >= 2 && Log2OfPowerOfTwo(p - 1) >= 0; }

// Neighbouring patches share their border vertices, so for p = 5 the valid sizes are 5, 9, 13 and
// so on.
bool IsValidFieldSize(std::int32_t n, std::int32_t p) { return IsValidPatchSize(p) && n >= p && (n - 1) % (p - 1) == 0; }

// Gives the smallest valid field size that holds n vertices; p must itself be a valid patch size.
// For p = 5, n = 9 stays 9, n = 10 gives 8 + 5 = 13, and n = 3 gives 5.
std::int32_t RoundUpToPatchGrid(std::int32_t n, std::int32_t p)
{
    if (p == 2)
        return std::max(n, 2);
    const std::int32_t q = n / (p - 1);
    if (q == 0)
        return p;
    const std::int32_t r = (p - 1) * q;
    return r + 1 < n ? r + p : r + 1;
}

// patchVertices has to pass IsValidPatchSize first, because the shifts below need a logarithm that
// is not negative.
qnvROAMGeometry DeriveGeometry(std::int32_t nailCountX, std::int32_t nailCountY, std::int32_t patchVertices,
                               std::int32_t fieldSizeX, std::int32_t fieldSizeY, std::int32_t minLegCells,
                               std::int32_t varianceDepthReduction)
{
    qnvROAMGeometry g;
    g.patchVertices = patchVertices;
    g.patchCells = patchVertices - 1;
    g.patchVertexCount = patchVertices * patchVertices;
    g.log2PatchCells = Log2OfPowerOfTwo(g.patchCells);
    // It takes two cuts to halve the cell span once. A patch of 5 vertices has 4 cells, so the
    // depth is 4, with 5 levels and 31 nodes in the full tree of each root.
    g.maxDepth = 2 * g.log2PatchCells;
    g.levels = g.maxDepth + 1;
    g.fullNodeCountLess1 = (1 << g.levels) - 2;
    g.fullNodeCount = (1 << g.levels) - 1;
    g.minLegCells = minLegCells;
    g.varianceDepth = std::max(0, g.maxDepth - varianceDepthReduction);
    g.varianceLevels = g.varianceDepth + 1;
    // A dry run, limited by the full tree of the variance levels, finds how many nodes the
    // templates need, as minLegCells may end the tree earlier.
    TemplateWalk count{g, (1 << g.varianceLevels) - 1, nullptr, nullptr};
    count.Walk(0, 0, 0, g.patchCells, g.patchCells, 0, 0, 0);
    g.varianceNodeCount = count.count;
    g.nailCountX = nailCountX;
    g.nailCountY = nailCountY;
    g.nailCountXLess1 = nailCountX - 1;
    g.nailCountYLess1 = nailCountY - 1;
    const std::int32_t cells = std::max(g.patchCells, 1);
    // Rounded up: 10 nails with 4 cells per patch span 9 cells and use 3 patches. The field can
    // have more patches than that.
    g.usedPatchesX = (nailCountX - 1) / cells + ((nailCountX - 1) % cells != 0 ? 1 : 0);
    g.usedPatchesY = (nailCountY - 1) / cells + ((nailCountY - 1) % cells != 0 ? 1 : 0);
    g.fieldSizeX = fieldSizeX;
    g.fieldSizeY = fieldSizeY;
    g.fieldSizeXLess1 = fieldSizeX - 1;
    g.fieldSizeYLess1 = fieldSizeY - 1;
    g.fieldVertexCount = fieldSizeX * fieldSizeY;
    g.patchesX = (fieldSizeX - 1) / cells;
    g.patchesY = (fieldSizeY - 1) / cells;
    g.patchCount = g.patchesX * g.patchesY;
    return g;
}

qnvROAMNodeTemplates BuildNodeTemplates(const qnvROAMGeometry& geometry)
{
    qnvROAMNodeTemplates t;
    // Only the address is kept, so the geometry must outlive the templates.
    t.geometry = &geometry;
    const std::size_t n = static_cast<std::size_t>(geometry.varianceNodeCount);
    t.left.resize(n);
    t.right.resize(n);
    t.postOrder.reserve(n);
    const std::int32_t c = geometry.patchCells;
    TemplateWalk left{geometry, geometry.varianceNodeCount, &t.left, &t.postOrder};
    left.Walk(0, 0, 0, c, c, 0, 0, 0);
    // The right root is the left one turned by half a turn. Both trees have the same shape and
    // indices, so the post-order recorded by the first walk serves both.
    TemplateWalk right{geometry, geometry.varianceNodeCount, &t.right, nullptr};
    right.Walk(0, 0, c, 0, 0, c, c, c);
    return t;
}

namespace Roam
{
qnvROAMPatchBase::qnvROAMPatchBase(qnvROAMLandscape& landscape, bool isTop)
    : m_terrain(&landscape.GetTerrain()), m_geometry(&landscape.GetGeometry()), m_landscape(&landscape),
      m_parameters(&landscape.GetParameters()), m_changedMarkers(landscape.GetChangedMarkers()),
      m_holeMarkers(landscape.GetHoleMarkers()), m_treeEvents(landscape.GetTreeEvents()), m_leftRoot(), m_rightRoot(), m_isTop(isTop),
      m_templates(&landscape.GetTemplates()), m_lookup(&landscape.GetLookup())
{
}

qnvROAMPatchBase::~qnvROAMPatchBase()
{
    // The variance arrays and walls; the vertex map belongs to the derived class.
    delete[] m_leftVariance;
    delete[] m_rightVariance;
    for (qnvROAMBorderWall*& wall : m_walls)
    {
        delete wall;
        wall = nullptr;
    }
}

void qnvROAMPatchBase::Init(qnvROAMTreeNodePool* pool, std::int32_t column, std::int32_t row, std::int32_t index)
{
    // Makes a repeated Init possible without leaking the buffers of the previous one.
    Release();
    m_column = column;
    m_row = row;
    m_index = index;
    m_xOffset = m_geometry->patchCells * column;
    m_yOffset = m_geometry->patchCells * row;
    m_pool = pool;
    // The values stay undefined until ComputeVariance has run, which must therefore come before
    // Tessellate.
    m_leftVariance = new float[static_cast<std::size_t>(m_geometry->varianceNodeCount)];
    m_rightVariance = new float[static_cast<std::size_t>(m_geometry->varianceNodeCount)];
    if (m_isTop && (m_parameters->sideWalls || m_parameters->bottomFans))
    {
        const float centre[3] = {float(m_geometry->nailCountX) * 0.5f, float(m_geometry->nailCountY) * 0.5f, 0.0f};
        const std::int32_t p = m_geometry->patchVertices;
        const bool walls = m_parameters->sideWalls, fans = m_parameters->bottomFans;
        if (row == 0)
            m_walls[kFront] = new qnvROAMBorderWall(this, centre, p, 0, true, walls, fans);
        if (column == 0)
            m_walls[kLeft] = new qnvROAMBorderWall(this, centre, p, 0, false, walls, fans);
        // The back and right walls stand on the last nail line, which can fall inside a patch.
        // With 10 nails and 4 cells, the third column starts at 8 and its wall is at 10 - 8 - 1 =
        // 1. Patches beyond the used ones get no wall.
        if (row + 1 == m_geometry->usedPatchesY)
            m_walls[kBack] =
                new qnvROAMBorderWall(this, centre, p, m_geometry->nailCountY - m_yOffset - 1, true, walls, fans);
        if (column + 1 == m_geometry->usedPatchesX)
            m_walls[kRight] =
                new qnvROAMBorderWall(this, centre, p, m_geometry->nailCountX - m_xOffset - 1, false, walls, fans);
    }
    AllocateVertexMap();
    Reset();
}

void qnvROAMPatchBase::Release()
{
    // The left array doubles as the sign that Init has run, so a second call does nothing.
    if (m_leftVariance == nullptr)
        return;
    ReleaseVertexMap();
    delete[] m_leftVariance;
    delete[] m_rightVariance;
    m_leftVariance = m_rightVariance = nullptr;
    m_currentVariance = nullptr;
    for (qnvROAMBorderWall*& wall : m_walls)
    {
        delete wall;
        wall = nullptr;
    }
}

// Returns both roots to single leaves facing each other along the patch diagonal. The old children
// are dropped, not freed, so the pool must be reset along with this or the trees freed before. The
// links to other patches are cleared and need LinkRoots again.
qnvROAMTreeNode* qnvROAMPatchBase::Reset()
{
    for (qnvROAMTreeNode* root : {&m_leftRoot, &m_rightRoot})
    {
        root->leftChild = root->rightChild = nullptr;
        root->left = root->right = nullptr;
        root->levelAndIndex = 0;
    }
    // Two codes per patch, 6 and 7 for patch 3. Children inherit the code, and half of it gives
    // back the patch index, by which Split finds the right marker even in a neighbour's tree.
    m_leftRoot.patchCode = 2u * static_cast<std::uint32_t>(m_index);
    m_rightRoot.patchCode = 2u * static_cast<std::uint32_t>(m_index) + 1u;
    m_leftRoot.base = &m_rightRoot;
    m_rightRoot.base = &m_leftRoot;
    Unsettle();
    return &m_leftRoot;
}

// Gives the error of leaving this triangle whole, or the largest error below it if that is
// greater. The values of the children must already be in the array.
float qnvROAMPatchBase::NodeVariance(const qnvROAMNodeTemplate& t, const float* values) const
{
    const std::int32_t lx = t.leftX + m_xOffset, ly = t.leftY + m_yOffset;
    const std::int32_t rx = t.rightX + m_xOffset, ry = t.rightY + m_yOffset;
    const std::int32_t ax = t.apexX + m_xOffset, ay = t.apexY + m_yOffset;
    const std::int32_t cx = ((t.leftX + t.rightX) >> 1) + m_xOffset, cy = ((t.leftY + t.rightY) >> 1) + m_yOffset;
    const bool inL = m_lookup->IsInside(lx, ly), inR = m_lookup->IsInside(rx, ry), inC = m_lookup->IsInside(cx, cy);
    // When the three points lie partly inside and partly outside the nails, the triangle crosses
    // their edge and is always to be split.
    const bool uniform = (inL && inR && inC) || (!inL && !inR && !inC);
    float value;
    if (!uniform)
        value = kLargest;
    else if (m_isTop)
    {
        const float hl = m_lookup->Height(lx, ly), hr = m_lookup->Height(rx, ry), hc = m_lookup->Height(cx, cy);
        // The error is the vertical gap at the midpoint: with ends at 2 and 4 and a centre at 5 it
        // is 2.
        if (m_midpointVariance)
            value = std::fabs(hc - (hl + hr) * 0.5f);
        else
        {
            // The distance of C from the plane through A, L and R.
            const double sx = m_parameters->cellScale[0], sy = m_parameters->cellScale[1],
                         sz = m_parameters->cellScale[2];
            const double ha = m_lookup->Height(ax, ay);
            const double C[3] = {cx * sx, cy * sy, hc * sz};
            const double L[3] = {lx * sx, ly * sy, hl * sz}, R[3] = {rx * sx, ry * sy, hr * sz},
                         A[3] = {ax * sx, ay * sy, ha * sz};
            const double u[3] = {R[0] - C[0], R[1] - C[1], R[2] - C[2]};
            const double v[3] = {L[0] - C[0], L[1] - C[1], L[2] - C[2]};
            const double w[3] = {A[0] - C[0], A[1] - C[1], A[2] - C[2]};
            const double det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                               u[2] * (v[0] * w[1] - v[1] * w[0]);
            const double p[3] = {R[0] - A[0], R[1] - A[1], R[2] - A[2]};
            const double q[3] = {L[0] - A[0], L[1] - A[1], L[2] - A[2]};
            const double k[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
            const double area = 0.5 * std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
            // det is six times the volume of the tetrahedron CRLA, and height is three volumes
            // over the base area. For L (0,2,0), R (2,0,0), A (0,0,0) and C (1,1,3), |det| is 12
            // and the area 2, so the distance is 6 / 2 = 3.
            value = static_cast<float>((3.0 * std::fabs(det) / 6.0) / area);
        }
    }
    else
    {
        // The bottom asks only whether the heights are above zero. A triangle on which this
        // differs is split, and any other counts as flat.
        const bool el = m_lookup->Height(lx, ly) <= 0.0f, er = m_lookup->Height(rx, ry) <= 0.0f,
                   ec = m_lookup->Height(cx, cy) <= 0.0f;
        value = er != el || er != ec ? kLargest : 0.0f;
    }
    // With this a parent is never below its children, so Refine can stop at a node without missing
    // an error deeper down.
    if (t.leftChild != kNoChild)
        value = std::max(value, std::max(values[t.leftChild], values[t.rightChild]));
    return value;
}

void qnvROAMPatchBase::ComputeVariance()
{
    for (const std::int32_t a : m_templates->postOrder)
    {
        const std::size_t k = static_cast<std::size_t>(a);
        m_leftVariance[k] = NodeVariance(m_templates->left[k], m_leftVariance);
        m_rightVariance[k] = NodeVariance(m_templates->right[k], m_rightVariance);
    }
}

void qnvROAMPatchBase::Refine(qnvROAMTreeNode* node, std::int32_t index, std::int32_t depth)
{
    const std::int32_t count = m_geometry->varianceNodeCount, maxDepth = m_geometry->maxDepth;
    for (;;)
    {
        // Nodes past the stored variances are split down to maxDepth without a test. With 7 stored
        // nodes and maxDepth 4, splitting node 3 at depth 2 leads to nodes 7 and 8, which are then
        // split as well.
        if (index < count)
        {
            const float v = m_currentVariance[index];
            if (m_parameters->mergeDuringTessellation && v < m_varianceThreshold)
                MergeDiamonds(node);
            // A NaN stops as well.
            if (!(v >= m_varianceThreshold))
                return;
        }
        if (depth >= maxDepth)
            return;
        Split(node);
        // Still a leaf means the pool refused a pair; the branch stays coarse. A node already
        // split by a neighbour passes here, and its children are examined as usual.
        if (node->leftChild == nullptr)
            return;
        Refine(node->leftChild, 2 * index + 1, depth + 1);
        // The right child is handled by the loop, so only left children add to the recursion.
        node = node->rightChild;
        index = 2 * index + 2;
        ++depth;
    }
}

void qnvROAMPatchBase::Tessellate()
{
    // Refine reads its variances through this pointer, so it has to be switched together with the
    // root.
    m_currentVariance = m_leftVariance;
    Refine(&m_leftRoot, 0, 0);
    m_currentVariance = m_rightVariance;
    Refine(&m_rightRoot, 0, 0);
}

// Splits n and the triangle across its long side as a pair, so that no vertex ends up in the
// middle of a neighbour's edge. If the pool gives no nodes, n remains a leaf.
void qnvROAMPatchBase::Split(qnvROAMTreeNode* n)
{
    if (n->leftChild != nullptr)
        return;
    // The base neighbour is coarser than n. Splitting it first puts one of its children across n's
    // long side, and the link updates in that call set n->base to it.
    if (n->base != nullptr && n->base->base != n)
        Split(n->base);
    if (!m_pool->AllocatePair(*n))
        return;
    m_changedMarkers[n->patchCode / 2] = 1;
    m_treeEvents[n->patchCode / 2] |= kSplitSinceCollection;
    qnvROAMTreeNode* l = n->leftChild;
    qnvROAMTreeNode* r = n->rightChild;
    const int depth = n->GetDepth() + 1, index = n->GetIndex();
    l->leftChild = l->rightChild = nullptr;
    // The long side of a child is a leg of its parent, so the parent's leg neighbours become the
    // base neighbours of the children.
    l->base = n->left;
    l->left = r;
    l->right = nullptr;
    l->SetLevelAndIndex(depth, 2 * index + 1);
    l->patchCode = n->patchCode;
    r->leftChild = r->rightChild = nullptr;
    r->base = n->right;
    r->left = nullptr;
    r->right = l;
    r->SetLevelAndIndex(depth, 2 * index + 2);
    r->patchCode = n->patchCode;
    // The neighbour may see n through any of its three links, depending on their relative size.
    // The one that names n is turned to the child which now holds that edge.
    if (qnvROAMTreeNode* nl = n->left)
    {
        if (nl->base == n)
            nl->base = l;
        else if (nl->left == n)
            nl->left = l;
        else
            nl->right = l;
    }
    if (qnvROAMTreeNode* nr = n->right)
    {
        if (nr->base == n)
            nr->base = r;
        else if (nr->right == n)
            nr->right = r;
        else
            nr->left = r;
    }
    qnvROAMTreeNode* b = n->base;
    // No neighbour at the edge of the field, so the outer half edges of the children keep their
    // null links.
    if (b == nullptr)
        return;
    // Triangle b faces n the other way round, so n's left child meets b's right one. If b is still
    // whole, Split(b) comes back to n, finds its children already set, and joins all four from
    // that side, which ends the recursion.
    if (b->leftChild != nullptr)
    {
        b->leftChild->right = r;
        b->rightChild->left = l;
        l->right = b->rightChild;
        r->left = b->leftChild;
    }
    else
        Split(b);
}

namespace
{
void Repoint(qnvROAMTreeNode* neighbour, const qnvROAMTreeNode* from, qnvROAMTreeNode* to)
{
    if (neighbour == nullptr)
        return;
    if (neighbour->left == from)
        neighbour->left = to;
    if (neighbour->right == from)
        neighbour->right = to;
    if (neighbour->base == from)
        neighbour->base = to;
}

// Children are created and removed in pairs, so testing the left one covers both.
bool HasLeafChildren(const qnvROAMTreeNode* n)
{
    return n->leftChild != nullptr && n->leftChild->IsLeaf() && n->rightChild->IsLeaf();
}
} // namespace

// Undoes splits from the bottom up. Two triangles sharing a long side are merged together or not
// at all, since merging one alone would leave the other's midpoint on an uncut edge. A node
// without a base neighbour keeps its children.
void qnvROAMPatchBase::MergeDiamonds(qnvROAMTreeNode* n)
{
    if (n == nullptr || n->leftChild == nullptr)
        return;
    MergeDiamonds(n->leftChild);
    MergeDiamonds(n->rightChild);
    qnvROAMTreeNode* b = n->base;
    if (b == nullptr || b->base != n || !HasLeafChildren(n) || !HasLeafChildren(b))
        return;
    qnvROAMTreeNode* children[4] = {n->leftChild, n->rightChild, b->leftChild, b->rightChild};
    qnvROAMTreeNode* parents[4] = {n, n, b, b};
    for (int k = 0; k < 4; ++k)
    {
        qnvROAMTreeNode* c = children[k];
        // Outside neighbours are turned to the parents before the children go back to the pool,
        // otherwise they would keep pointers to freed nodes.
        Repoint(c->left, c, parents[k]);
        Repoint(c->right, c, parents[k]);
        Repoint(c->base, c, parents[k]);
    }
    for (qnvROAMTreeNode* p : {n, b})
    {
        // The legs' neighbours see the parent again; the parents face each other.
        Repoint(p->left, p->leftChild, p);
        Repoint(p->left, p->rightChild, p);
        Repoint(p->right, p->leftChild, p);
        Repoint(p->right, p->rightChild, p);
    }
    n->base = b;
    b->base = n;
    // Triangle b can belong to another patch, so both patches are told that their trees have
    // changed.
    m_treeEvents[n->patchCode / 2] |= kAllTreeEvents;
    m_treeEvents[b->patchCode / 2] |= kAllTreeEvents;
    for (qnvROAMTreeNode* c : children)
        m_pool->Free(c);
    n->leftChild = n->rightChild = nullptr;
    b->leftChild = b->rightChild = nullptr;
}

// Frees everything below node but not node itself, as the roots are members of the patch and not
// pool nodes. Unlike MergeDiamonds it leaves the links of neighbouring trees alone, so these must
// be reset or freed as well before anything is split again.
void qnvROAMPatchBase::FreeSubtree(qnvROAMTreeNode* node)
{
    if (node->leftChild == nullptr)
        return;
    qnvROAMTreeNode* l = node->leftChild;
    qnvROAMTreeNode* r = node->rightChild;
    FreeSubtree(l);
    FreeSubtree(r);
    node->leftChild = node->rightChild = nullptr;
    m_pool->Free(l);
    m_pool->Free(r);
}

void qnvROAMPatchBase::FreeTrees()
{
    Unsettle();
    FreeSubtree(&m_leftRoot);
    FreeSubtree(&m_rightRoot);
}

void qnvROAMPatchBase::CollectTriangles()
{
    for (qnvROAMBorderWall* wall : m_walls)
    {
        if (wall != nullptr)
            wall->SetResetPending();
    }
    CollectIndices();
}

// Patches away from the border have empty wall slots. The colour is passed on at each call, so a
// change to the terrain's colour shows in the next output.
template <typename F> void qnvROAMPatchBase::ForEachWall(F&& f)
{
    for (qnvROAMBorderWall* wall : m_walls)
    {
        if (wall == nullptr)
            continue;
        wall->SetColour(m_terrain->GetColour());
        f(*wall);
    }
}

void qnvROAMPatchBase::AddToMesh(qnvROAMMeshCollector& collector)
{
    AddSurfaceToMesh(collector);
    ForEachWall([&](qnvROAMBorderWall& wall) { wall.AddToMesh(collector); });
}

void qnvROAMPatchBase::FillBuffers(qnvLightMesh& mesh)
{
    FillSurfaceBuffers(mesh);
    ForEachWall([&](qnvROAMBorderWall& wall) { wall.FillBuffers(mesh); });
}

void qnvROAMPatchBase::WriteTriangles(qnvSTLExport& writer)
{
    WriteSurfaceTriangles(writer);
    ForEachWall([&](qnvROAMBorderWall& wall) { wall.WriteTriangles(writer); });
}
} // namespace Roam
} // namespace Ardeval

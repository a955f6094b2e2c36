#include "mesh/qnOctree.h"

#include <misc/qnException.h>

namespace cadcam
{
namespace
{
// The qualified names as the messages spell them, per element type.
template <typename E> struct OctreeNames;
template <> struct OctreeNames<qnSharedIndex>
{
    static constexpr const char* tree = "cadcam::qnSimpleOctree<class misc::qnAutoPointer<unsigned __int64> >";
};
template <> struct OctreeNames<std::uint64_t>
{
    static constexpr const char* tree = "cadcam::qnSimpleOctree<unsigned __int64>";
};

template <typename T, typename E> struct PointOctreeName;
template <> struct PointOctreeName<float, qnSharedIndex>
{
    static constexpr const char* value =
        "cadcam::qnPoint3dOctree<float,class misc::qnAutoPointer<unsigned __int64> >::qnPoint3dOctree";
};
template <> struct PointOctreeName<float, std::uint64_t>
{
    static constexpr const char* value = "cadcam::qnPoint3dOctree<float,unsigned __int64>::qnPoint3dOctree";
};
template <> struct PointOctreeName<double, qnSharedIndex>
{
    static constexpr const char* value =
        "cadcam::qnPoint3dOctree<double,class misc::qnAutoPointer<unsigned __int64> >::qnPoint3dOctree";
};
template <> struct PointOctreeName<double, std::uint64_t>
{
    static constexpr const char* value = "cadcam::qnPoint3dOctree<double,unsigned __int64>::qnPoint3dOctree";
};

template <typename E> [[noreturn]] void ThrowTree(const char* method, const wchar_t* text)
{
    const std::string name = std::string(OctreeNames<E>::tree) + "::" + method;
    throw misc::qnException(0, misc::MakeErrorMessage(name.c_str(), misc::qnstring(text)));
}
} // namespace

template <typename E> qnSimpleOctree<E>::qnOctreeNode::~qnOctreeNode()
{
    for (qnOctreeNode*& child : m_children)
    {
        delete child;
        child = nullptr;
    }
}

template <typename E> void qnSimpleOctree<E>::qnOctreeNode::AddNextNode(qnOctreeNode* child, std::uint64_t index)
{
    if (index > 7)
        ThrowTree<E>("qnOctreeNode::AddNextNode", L"Incorrect Node Index");
    m_children[index] = child;
}

template <typename E>
typename qnSimpleOctree<E>::qnOctreeNode* qnSimpleOctree<E>::qnOctreeNode::GetNextNode(std::uint64_t index) const
{
    if (index > 7)
        ThrowTree<E>("qnOctreeNode::GetNextNode", L"Incorrect Node Index");
    return m_children[index];
}

template <typename E> qnSimpleOctree<E>::qnSimpleOctree(std::uint64_t depth) : m_root(nullptr), m_depth(depth), m_size(0)
{
    if (depth == 0 || depth > 31)
        ThrowTree<E>("qnSimpleOctree", L"Cannot create Octree with Deep = 0  or Deep > 31 !!!");
    m_size = std::uint64_t(1) << depth;
    m_root = new qnOctreeNode();
}

template <typename E> qnSimpleOctree<E>::~qnSimpleOctree()
{
    delete m_root;
}

template <typename E>
bool qnSimpleOctree<E>::AddElementToLevel(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint64_t level,
                                          const E& element)
{
    if (level >= m_depth)
        ThrowTree<E>("AddElementToLevel", L"Incorrect depth used");
    if (x >= m_size || y >= m_size || z >= m_size)
        return false;
    qnOctreeNode* node = m_root;
    for (std::uint64_t s = 0; s < level; ++s)
    {
        const std::uint64_t bit = std::uint64_t(1) << (m_depth - s - 1);
        const std::uint64_t index = ((x & bit) ? 1u : 0u) + ((y & bit) ? 2u : 0u) + ((z & bit) ? 4u : 0u);
        qnOctreeNode* child = node->GetNextNode(index);
        if (child == nullptr)
        {
            child = new qnOctreeNode();
            node->AddNextNode(child, index);
        }
        node = child;
    }
    node->GetElements().push_back(element);
    return true;
}

template <typename T, typename E>
qnPoint3dOctree<T, E>::qnPoint3dOctree(const qn3dBoundingBox<T>& box, std::uint64_t depth)
    : qnSimpleOctree<E>(depth), m_max(box.max), m_min(box.min)
{
    const T size = static_cast<T>(this->GetSize());
    m_cellSize.Set((m_max.x - m_min.x) / size, (m_max.y - m_min.y) / size, (m_max.z - m_min.z) / size);
    // Exact test: a flat box is refused, a NaN size passes.
    if (m_cellSize.x == T(0) || m_cellSize.y == T(0) || m_cellSize.z == T(0))
        throw misc::qnException(0, misc::MakeErrorMessage(PointOctreeName<T, E>::value,
                                                          misc::qnstring(L"Cannot create octree with zero dimension")));
}

template class qnSimpleOctree<qnSharedIndex>;
template class qnSimpleOctree<std::uint64_t>;
template class qnPoint3dOctree<float, qnSharedIndex>;
template class qnPoint3dOctree<float, std::uint64_t>;
template class qnPoint3dOctree<double, qnSharedIndex>;
template class qnPoint3dOctree<double, std::uint64_t>;
} // namespace cadcam

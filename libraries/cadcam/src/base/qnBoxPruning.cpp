#include "cadcam/qnBoxPruning.h"

namespace cadcam
{
namespace
{
// At most a few searchers per thread: nested searches are rare.
constexpr std::size_t kKeptSearchers = 4;
thread_local std::vector<std::unique_ptr<qnOverlappingPairs>> gSearchers;
} // namespace

std::unique_ptr<qnOverlappingPairs> qnOverlappingPairs::Acquire()
{
    if (gSearchers.empty())
        return std::make_unique<qnOverlappingPairs>();
    std::unique_ptr<qnOverlappingPairs> pairs = std::move(gSearchers.back());
    gSearchers.pop_back();
    return pairs;
}

void qnOverlappingPairs::Release(std::unique_ptr<qnOverlappingPairs> pairs)
{
    if (pairs && gSearchers.size() < kKeptSearchers)
        gSearchers.push_back(std::move(pairs));
}

void qnOverlappingPairs::Find(const std::vector<qn2dBoundingBox<double>>& boxes, double inflation)
{
    using Box = qn2dBoundingBox<double>;
    const std::size_t n = boxes.size();
    m_start.assign(n + 1, 0);
    m_partners.clear();
    if (n < 2)
        return;
    bool finite = std::isfinite(inflation) && inflation >= 0.0;
    for (std::size_t i = 0; i < n && finite; ++i)
    {
        const Box& box = boxes[i];
        finite = std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
                 std::isfinite(box.max.y) && box.min.x <= box.max.x && box.min.y <= box.max.y;
    }
    if (!finite)
    {
        auto add = [this](std::size_t i, std::size_t j)
        {
            ++m_start[i + 1];
            m_partners.push_back(j);
        };
        detail::WalkBoxHeap(boxes, inflation, add);
        for (std::size_t i = 1; i <= n; ++i)
            m_start[i] += m_start[i - 1];
        return;
    }
    std::vector<Box>& queries = m_queries;
    queries.assign(boxes.begin(), boxes.end());
    for (Box& query : queries)
        query.Inflate(inflation, inflation);
    m_order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        m_order[i] = i;
    std::sort(m_order.begin(), m_order.end(),
              [&queries](std::size_t a, std::size_t b)
              {
                  if (queries[a].min.x != queries[b].min.x)
                      return queries[a].min.x < queries[b].min.x;
                  return a < b;
              });
    m_minX.resize(n);
    m_maxX.resize(n);
    m_minY.resize(n);
    m_maxY.resize(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const Box& query = queries[m_order[k]];
        m_minX[k] = query.min.x;
        m_maxX[k] = query.max.x;
        m_minY[k] = query.min.y;
        m_maxY[k] = query.max.y;
    }
    // Query boxes hold their own boxes, so a pair the test accepts overlaps here in x and y.
    m_found.clear();
    for (std::size_t a = 0; a < n; ++a)
    {
        const double right = m_maxX[a];
        const double bottom = m_minY[a];
        const double top = m_maxY[a];
        for (std::size_t b = a + 1; b < n && m_minX[b] <= right; ++b)
        {
            if (m_minY[b] > top || bottom > m_maxY[b])
                continue;
            const std::size_t i = std::min(m_order[a], m_order[b]);
            const std::size_t j = std::max(m_order[a], m_order[b]);
            if (detail::BoxesTouch(boxes[j], queries[i]))
                m_found.emplace_back(i, j);
        }
    }
    // Radix sort: by partner, then stably by i.
    m_fill.assign(n + 1, 0);
    for (const auto& pair : m_found)
        ++m_fill[pair.second + 1];
    for (std::size_t k = 1; k <= n; ++k)
        m_fill[k] += m_fill[k - 1];
    m_byPartner.resize(m_found.size());
    for (const auto& pair : m_found)
        m_byPartner[m_fill[pair.second]++] = pair;
    for (const auto& pair : m_byPartner)
        ++m_start[pair.first + 1];
    for (std::size_t i = 1; i <= n; ++i)
        m_start[i] += m_start[i - 1];
    m_fill.assign(m_start.begin(), m_start.end() - 1);
    m_partners.resize(m_byPartner.size());
    for (const auto& pair : m_byPartner)
        m_partners[m_fill[pair.first]++] = pair.second;
}

void qnOverlappingPairs::SelectTouching(const qnOverlappingPairs& from,
                                        const std::vector<qn2dBoundingBox<double>>& boxes, std::size_t count)
{
    m_start.assign(count + 1, 0);
    m_partners.clear();
    if (count < 2)
        return;
    for (std::size_t i = 0; i < count && i < from.GetCount(); ++i)
    {
        for (const std::size_t* j = from.PartnersBegin(i); j != from.PartnersEnd(i) && *j < count; ++j)
            if (detail::BoxesTouch(boxes[*j], boxes[i]))
            {
                ++m_start[i + 1];
                m_partners.push_back(*j);
            }
    }
    for (std::size_t i = 1; i <= count; ++i)
        m_start[i] += m_start[i - 1];
}
} // namespace cadcam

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
    if (n < 2)
    {
        m_partners.clear();
        return;
    }
    bool finite = std::isfinite(inflation) && inflation >= 0.0;
    for (std::size_t i = 0; i < n && finite; ++i)
    {
        const Box& box = boxes[i];
        finite = std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
                 std::isfinite(box.max.y) && box.min.x <= box.max.x && box.min.y <= box.max.y;
    }
    if (!finite)
    {
        m_partners.clear();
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
    // By left side, ties by index: the pair order, without reaching into the boxes.
    m_byLeft.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        m_byLeft[i] = {queries[i].min.x, i};
    std::sort(m_byLeft.begin(), m_byLeft.end());
    m_order.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        m_order[k] = m_byLeft[k].second;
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
    // Horizontal strips about as high as the average box; a pair is tested in
    // every strip both boxes reach and taken in the strip of the higher bottom.
    double bottom = m_minY[0];
    double top = m_maxY[0];
    double height = 0.0;
    for (std::size_t k = 0; k < n; ++k)
    {
        bottom = std::min(bottom, m_minY[k]);
        top = std::max(top, m_maxY[k]);
        height += m_maxY[k] - m_minY[k];
    }
    height /= static_cast<double>(n);
    const double span = top - bottom;
    constexpr double kMaxStrips = 4096.0;
    double strip = std::max(height, span / kMaxStrips);
    std::size_t strips = 1;
    if (strip > 0.0 && std::isfinite(strip) && std::isfinite(span))
        strips = static_cast<std::size_t>(std::min(span / strip, kMaxStrips - 1.0)) + 1;
    auto stripOf = [&](double y)
    {
        if (strips == 1)
            return std::size_t(0);
        const double s = std::floor((y - bottom) / strip);
        if (!(s > 0.0))
            return std::size_t(0);
        return s >= static_cast<double>(strips - 1) ? strips - 1 : static_cast<std::size_t>(s);
    };
    // Each strip lists first the boxes whose bottom lies in it, then those coming
    // from below, both in left-side order.
    m_stripStart.assign(strips + 1, 0);
    m_stripRest.assign(strips, 0);
    m_lowStrip.resize(n);
    m_highStrip.resize(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        m_lowStrip[k] = stripOf(m_minY[k]);
        m_highStrip[k] = stripOf(m_maxY[k]);
        ++m_stripRest[m_lowStrip[k]];
        for (std::size_t s = m_lowStrip[k]; s <= m_highStrip[k]; ++s)
            ++m_stripStart[s + 1];
    }
    for (std::size_t s = 1; s <= strips; ++s)
        m_stripStart[s] += m_stripStart[s - 1];
    for (std::size_t s = 0; s < strips; ++s)
        m_stripRest[s] += m_stripStart[s];
    m_stripItems.resize(m_stripStart[strips]);
    // The next place in each strip of a box from its bottom (first half) and of one from below.
    m_fill.resize(2 * strips);
    for (std::size_t s = 0; s < strips; ++s)
    {
        m_fill[s] = m_stripStart[s];
        m_fill[strips + s] = m_stripRest[s];
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t low = m_lowStrip[k];
        const StripItem item{m_minX[k], m_maxX[k], m_minY[k], m_maxY[k], k, m_order[k]};
        m_stripItems[m_fill[low]++] = item;
        for (std::size_t s = low + 1; s <= m_highStrip[k]; ++s)
            m_stripItems[m_fill[strips + s]++] = item;
    }
    // A pair is taken in the strip of the higher bottom, the strip of a bottom growing with
    // it: there one of the two boxes has its bottom, and two boxes from below never pair.
    // Within a strip the boxes keep the order by left side. Query boxes hold their own
    // boxes, so a pair the test accepts overlaps here in x and y.
    m_found.clear();
    // The counts of the radix sort below, by partner and by i, taken as the pairs are found.
    m_fill.assign(n + 1, 0);
    const auto test = [&](const StripItem& a, const StripItem& b)
    {
        if (b.minY > a.maxY || a.minY > b.maxY)
            return;
        // Which of the two comes first in the list follows no pattern: selects, not a branch.
        const bool aFirst = a.box < b.box;
        const std::size_t i = aFirst ? a.box : b.box;
        const std::size_t j = aFirst ? b.box : a.box;
        if (detail::BoxesTouch(boxes[j], queries[i]))
        {
            m_found.emplace_back(i, j);
            ++m_fill[j + 1];
            ++m_start[i + 1];
        }
    };
    for (std::size_t s = 0; s < strips; ++s)
    {
        // Own boxes [0, own), boxes from below [own, count).
        const StripItem* items = m_stripItems.data() + m_stripStart[s];
        const std::size_t own = m_stripRest[s] - m_stripStart[s];
        const std::size_t count = m_stripStart[s + 1] - m_stripStart[s];
        // The first box from below after the own box in left-side order, and the reverse.
        std::size_t firstBelow = own;
        for (std::size_t u = 0; u < own; ++u)
        {
            const StripItem& a = items[u];
            const double right = a.maxX;
            for (std::size_t v = u + 1; v < own && items[v].minX <= right; ++v)
                test(a, items[v]);
            while (firstBelow < count && items[firstBelow].rank < a.rank)
                ++firstBelow;
            for (std::size_t v = firstBelow; v < count && items[v].minX <= right; ++v)
                test(a, items[v]);
        }
        std::size_t firstOwn = 0;
        for (std::size_t u = own; u < count; ++u)
        {
            const StripItem& a = items[u];
            const double right = a.maxX;
            while (firstOwn < own && items[firstOwn].rank < a.rank)
                ++firstOwn;
            for (std::size_t v = firstOwn; v < own && items[v].minX <= right; ++v)
                test(a, items[v]);
        }
    }
    // Radix sort: by partner, then stably by i.
    for (std::size_t k = 1; k <= n; ++k)
        m_fill[k] += m_fill[k - 1];
    // Both lists keep their lengths between searches and only grow; the starts tell where the pairs end.
    const std::size_t found = m_found.size();
    if (m_byPartner.size() < found)
        m_byPartner.resize(found);
    for (const auto& pair : m_found)
        m_byPartner[m_fill[pair.second]++] = pair;
    for (std::size_t i = 1; i <= n; ++i)
        m_start[i] += m_start[i - 1];
    m_fill.assign(m_start.begin(), m_start.end() - 1);
    if (m_partners.size() < found)
        m_partners.resize(found);
    for (std::size_t k = 0; k < found; ++k)
        m_partners[m_fill[m_byPartner[k].first]++] = m_byPartner[k].second;
}

void qnOverlappingPairs::SelectTouching(const qnOverlappingPairs& from,
                                        const std::vector<qn2dBoundingBox<double>>& boxes, std::size_t count)
{
    SelectOverlapping(from, boxes, count, 0.0);
}

void qnOverlappingPairs::SelectOverlapping(const qnOverlappingPairs& from,
                                           const std::vector<qn2dBoundingBox<double>>& boxes,
                                           std::size_t count, double inflation)
{
    m_start.assign(count + 1, 0);
    if (count < 2)
    {
        m_partners.clear();
        return;
    }
    // At most the partners of `from`: each is written in turn and kept when its box touches.
    // The list keeps its length between selections; the starts tell where the pairs end.
    if (m_partners.size() < from.m_partners.size())
        m_partners.resize(from.m_partners.size());
    std::size_t* out = m_partners.data();
    for (std::size_t i = 0; i < count && i < from.GetCount(); ++i)
    {
        // The query box as Find inflates it.
        qn2dBoundingBox<double> query = boxes[i];
        query.min.x -= inflation;
        query.min.y -= inflation;
        query.max.x += inflation;
        query.max.y += inflation;
        const std::size_t* const first = out;
        for (const std::size_t *j = from.PartnersBegin(i), *end = from.PartnersEnd(i); j != end && *j < count; ++j)
        {
            *out = *j;
            out += detail::BoxesTouch(boxes[*j], query) ? 1 : 0;
        }
        m_start[i + 1] = static_cast<std::size_t>(out - first);
    }
    for (std::size_t i = 1; i <= count; ++i)
        m_start[i] += m_start[i - 1];
}
} // namespace cadcam

// The repair of nails filled by a mesh import: raster crossings arrive
// unordered, doubled where triangles meet, with poor normals and unpaired
// where the mesh is open.
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include <omp.h>

namespace Ardeval
{
namespace
{
constexpr float kDuplicate = 1e-4f;
// Cells per run of the parallel repair: enough to keep the hand-out rare.
constexpr int kRepairRun = 2048;
// How many cells ahead the repair asks for a nail, and for its elements.
constexpr std::int64_t kPrefetchNail = 16;
constexpr std::int64_t kPrefetchElements = 8;
constexpr float kFlatNormal = 1e-4f;

// A zero normal counts as an exit, so the order stays a strict weak one.
bool IsEntry(const qnvSurfaceElement& e)
{
    return e.vertexData.normal[2] < 0.0f;
}

bool ElementOrder(const qnvSurfaceElement& a, const qnvSurfaceElement& b)
{
    if (a.height != b.height)
        return a.height < b.height;
    return IsEntry(a) && !IsEntry(b);
}

qnvSurfaceElement Boundary(float height, bool entry)
{
    return MakePlainSurfaceElement(height, entry ? -1.0f : 1.0f);
}

void RemoveDuplicates(qnvSurfaceElementList& nail)
{
    std::size_t kept = 0;
    for (std::size_t k = 1; k < nail.size(); ++k)
    {
        const qnvSurfaceElement& before = nail[kept];
        if (std::fabs(nail[k].height - before.height) <= kDuplicate && IsEntry(nail[k]) == IsEntry(before))
            continue;
        nail[++kept] = nail[k];
    }
    nail.resize(kept + 1);
}

void AlternateOrientation(qnvSurfaceElementList& nail)
{
    for (std::size_t k = 0; k < nail.size(); ++k)
    {
        if (IsEntry(nail[k]) != (k % 2 == 0))
            FlipNormal(nail[k]);
    }
}

void CloseEnds(qnvSurfaceElementList& nail, float maximumHeight, int mode)
{
    if (nail.empty())
        return;
    if (mode == 1)
    {
        if (!IsEntry(nail.front()))
            nail.insert(nail.begin(), Boundary(0.0f, true));
        if (IsEntry(nail.back()))
            nail.push_back(Boundary(maximumHeight, false));
        AlternateOrientation(nail);
    }
    else if (mode == 0 && nail.size() % 2 == 1 && nail.front().height > 0.0f)
    {
        nail.insert(nail.begin(), Boundary(0.0f, true));
        AlternateOrientation(nail);
    }
}

void FixNormalSigns(qnvSurfaceElementList& nail)
{
    for (std::size_t k = 0; k < nail.size(); ++k)
    {
        const float expected = k % 2 == 0 ? -1.0f : 1.0f;
        if (nail[k].vertexData.normal[2] * expected < -1e-6f)
            FlipNormal(nail[k]);
    }
}

void Normalize(float (&n)[3])
{
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f)
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    for (float& c : n)
        c /= length;
}

// Gives the element the kind its position asks for: an entry when wantEntry.
void PairElement(qnvSurfaceElement& e, bool wantEntry)
{
    const bool wasEntry = IsEntry(e);
    float(&n)[3] = e.vertexData.normal;
    Normalize(n);
    if (std::fabs(n[2]) <= kFlatNormal)
        n[2] = wantEntry ? -kFlatNormal : kFlatNormal;
    else if (wasEntry != wantEntry)
        FlipNormal(e);
}

qnvSurfaceElement Closing(const qnvSurfaceElement& end, float height)
{
    qnvSurfaceElement e = MakePlainSurfaceElement(height, -end.vertexData.normal[2]);
    e.vertexData.normal[0] = -end.vertexData.normal[0];
    e.vertexData.normal[1] = -end.vertexData.normal[1];
    return e;
}

float ClosingGap(float a)
{
    return std::max(std::fabs(a) * 1e-6f, FLT_MIN);
}

void PairElements(qnvSurfaceElementList& nail)
{
    const std::size_t n = nail.size();
    if (IsEntry(nail.front()))
    {
        for (std::size_t k = 0; k < n; ++k)
            PairElement(nail[k], k % 2 == 0);
        const float a = nail.back().height;
        if (n % 2 == 1 && a < 3e38f)
            nail.push_back(Closing(nail.back(), a + ClosingGap(a)));
        return;
    }
    for (std::size_t k = n; k-- > 0;)
        PairElement(nail[k], (n - 1 - k) % 2 == 1);
    const float a = nail.front().height;
    if (n % 2 == 1 && a > -3e38f)
        nail.insert(nail.begin(), Closing(nail.front(), a - ClosingGap(a)));
}
} // namespace

void qnvSurfaceElementList::Repair(float maximumHeight, int mode)
{
    if (empty())
        return;
    // Through a lambda, so that the comparison is inlined into the sort.
    std::sort(begin(), end(),
              [](const qnvSurfaceElement& a, const qnvSurfaceElement& b) { return ElementOrder(a, b); });
    RemoveDuplicates(*this);
    if (mode == 2)
    {
        PairElements(*this);
        return;
    }
    if (mode == 1)
    {
        const auto above = std::remove_if(begin(), end(), [&](const qnvSurfaceElement& e)
                                          { return e.height > maximumHeight; });
        if (above != end())
        {
            erase(above, end());
            CloseEnds(*this, maximumHeight, 1);
        }
    }
    erase(std::remove_if(begin(), end(), [](const qnvSurfaceElement& e) { return e.height < 0.0f; }), end());
    CloseEnds(*this, maximumHeight, mode);
    FixNormalSigns(*this);
}

void qnvListSurface::RepairNails(int mode, int threads)
{
    const float maximumHeight = GetRange();
    qnvSurfaceElementList* const sentinels[4] = {m_empty, m_default, m_min, m_max};
    const std::int64_t cells = static_cast<std::int64_t>(m_cells.size());
    if (threads <= 0)
        threads = GetNumberOfProcessors();
    // Below a few thousand cells the team costs more than it saves.
    const int n = omp_in_parallel() || cells < 8192 ? 1 : std::max(1, threads);
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    // Per thread: the first cell pointing at each shared nail, and its first failure.
    struct Run
    {
        std::int64_t firstShared[4] = {kNone, kNone, kNone, kNone};
        std::int64_t failedAt = kNone;
        std::exception_ptr failure;
    };
    std::vector<Run> runs(static_cast<std::size_t>(n));
    const auto repair = [&](Run& run, std::int64_t k)
    {
        // The nails lie scattered over the heap: ask for the nail a few
        // cells ahead and for the elements of one nearer, so that the
        // misses overlap instead of coming one after the other.
        if (k + kPrefetchNail < cells)
            __builtin_prefetch(m_cells[static_cast<std::size_t>(k + kPrefetchNail)]);
        if (k + kPrefetchElements < cells)
        {
            Cell const ahead = m_cells[static_cast<std::size_t>(k + kPrefetchElements)];
            if (ahead != nullptr)
                __builtin_prefetch(ahead->data());
        }
        Cell const cell = m_cells[static_cast<std::size_t>(k)];
        if (cell == nullptr || run.failedAt != kNone)
            return;
        const auto shared = std::find(std::begin(sentinels), std::end(sentinels), cell) - std::begin(sentinels);
        if (shared < 4)
        {
            run.firstShared[shared] = std::min(run.firstShared[shared], k);
            return;
        }
        try
        {
            cell->Repair(maximumHeight, mode);
        }
        catch (...)
        {
            run.failedAt = k;
            run.failure = std::current_exception();
        }
    };
    if (n == 1)
    {
        for (std::int64_t k = 0; k < cells; ++k)
            repair(runs[0], k);
    }
    else
    {
        // The filled nails gather in a few bands of the grid (the rows a
        // mesh's side crosses), so equal shares of cells are unequal work:
        // runs go to whichever thread is free. A thread's runs come in cell
        // order, so its first failure still ends only its later cells.
#pragma omp parallel num_threads(n)
        {
            Run& run = runs[static_cast<std::size_t>(omp_get_thread_num())];
#pragma omp for schedule(dynamic, kRepairRun)
            for (std::int64_t k = 0; k < cells; ++k)
                repair(run, k);
        }
    }
    // The shared nails after the private ones: each is one nail, repaired once.
    std::int64_t failedAt = kNone;
    std::exception_ptr failure;
    for (const Run& run : runs)
    {
        if (run.failedAt < failedAt)
        {
            failedAt = run.failedAt;
            failure = run.failure;
        }
    }
    std::pair<std::int64_t, int> order[4];
    for (int shared = 0; shared < 4; ++shared)
    {
        order[shared] = {kNone, shared};
        for (const Run& run : runs)
            order[shared].first = std::min(order[shared].first, run.firstShared[shared]);
    }
    std::sort(std::begin(order), std::end(order));
    for (const auto& [first, shared] : order)
    {
        if (first >= failedAt)
            break;
        try
        {
            sentinels[shared]->Repair(maximumHeight, mode);
        }
        catch (...)
        {
            failedAt = first;
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool qnvListSurface::HasOpenBottom() const
{
    const auto single = [this](int i, int j)
    {
        const qnvSurfaceElementList* nail = GetNail(i, j);
        return nail != nullptr && nail->size() == 1;
    };
    for (int i = 0; i + 1 < GetCountU(); ++i)
    {
        for (int j = 0; j + 1 < GetCountV(); ++j)
        {
            if (single(i, j) && single(i + 1, j) && single(i, j + 1) && single(i + 1, j + 1))
                return true;
        }
    }
    return false;
}

void qnvListSurface::CloseOpenBottom(float z)
{
    const float b = z - GetBaseOffset();
    for (int j = 0; j < GetCountV(); ++j)
    {
        for (int i = 0; i < GetCountU(); ++i)
        {
            const qnvSurfaceElementList* shared = GetNail(i, j);
            if (shared == nullptr || shared->size() != 1)
                continue;
            qnvSurfaceElementList& nail = *GetNailForWrite(i, j);
            qnvSurfaceElement& e = nail.front();
            float(&n)[3] = e.vertexData.normal;
            Normalize(n);
            if (std::fabs(n[2]) <= kFlatNormal)
                n[2] = kFlatNormal;
            else if (n[2] < 0.0f)
                FlipNormal(e);
            if (b >= e.height)
                nail.clear();
            else
                nail.insert(nail.begin(), Boundary(b, true));
        }
    }
}
} // namespace Ardeval

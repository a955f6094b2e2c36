/*
 * Collects the stretches that moves remove from the nails of one direction and subtracts them from
 * the stock in one go. For each step, AddNailPoint gathers surface points, ProcessTouchedNails
 * sorts and checks them, ResolveConflictNails settles doubtful nails with the help of the other
 * two directions, and FinishStep merges the result into the intervals already held. Flush then
 * writes to the stock and empties the buffer. Each record sits in one of three linked lists,
 * active, conflict or settled, and generation numbers tell which records belong to the running
 * step.
 */
#include <qnArdevalCore/stock/IntermediateNailBuffer.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Ardeval
{
namespace
{
using Nail = IntermediateNailBuffer::BufferedNail;

// The cell marker of an empty stock nail: an address no record has.
Nail g_emptyNailMarker;
// Only compared, never dereferenced. It lets a cell remember that the stock has nothing there, so
// the stock is not asked again before the next flush.
Nail* const kEmptyMarker = &g_emptyNailMarker;

// While buffered, the deviation word holds the orientation code as a float.
float Code(const qnvSurfaceElement& e)
{
    float code;
    std::memcpy(&code, &e.vertexData.deviation, sizeof code);
    return code;
}

void SetCode(qnvSurfaceElement& e, float code)
{
    std::memcpy(&e.vertexData.deviation, &code, sizeof code);
}

void PushFront(Nail*& head, Nail* record)
{
    record->previous = nullptr;
    record->next = head;
    if (head != nullptr)
        head->previous = record;
    head = record;
}

void Unlink(Nail*& head, Nail* record)
{
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        head = record->next;
    if (record->next != nullptr)
        record->next->previous = record->previous;
    record->next = record->previous = nullptr;
}

// Puts list `front` before list `back`; `front` becomes empty.
void SpliceInFront(Nail*& front, Nail*& back)
{
    // An empty front list leaves back untouched. Otherwise the walk to the tail costs time in
    // proportion to the front list, not the back one.
    if (front == nullptr)
        return;
    Nail* tail = front;
    while (tail->next != nullptr)
        tail = tail->next;
    tail->next = back;
    if (back != nullptr)
        back->previous = tail;
    back = front;
    front = nullptr;
}

int PointSide(float h, const Nail& record)
{
    // The stock's end heights count as inside: for a span of 0 to 10, height 10 gives 0 and 10.5
    // gives 1.
    return h < record.stockMin ? -1 : (h > record.stockMax ? 1 : 0);
}

void AppendNail(Nail& record, float h, const float (&normal)[3], float orientation)
{
    record.points.emplace_back();
    qnvSurfaceElement& e = record.points.back();
    e.height = h;
    e.vertexData.normal[0] = normal[0];
    e.vertexData.normal[1] = normal[1];
    e.vertexData.normal[2] = normal[2];
    // The orientation is reduced to its sign: -1 enters the removed volume, 1 leaves it and 0
    // marks a tangent point. Later sums and comparisons rely on these exact values.
    SetCode(e, orientation > 0.0f ? 1.0f : (orientation < 0.0f ? -1.0f : 0.0f));
}

// Short lists without the general sort; equal heights keep no defined order.
void SortByHeight(qnvSurfaceElement* p, std::int32_t n)
{
    if (n < 2)
        return;
    if (n == 2)
    {
        if (p[0].height > p[1].height)
            std::swap(p[0], p[1]);
        return;
    }
    if (n <= 6)
    {
        // Stable, as adjacent swaps of strictly greater pairs are, with one
        // move per step instead of a swap's three.
        for (std::int32_t a = 1; a < n; ++a)
        {
            if (!(p[a - 1].height > p[a].height))
                continue;
            const qnvSurfaceElement held = p[a];
            std::int32_t b = a;
            for (; b > 0 && p[b - 1].height > held.height; --b)
                p[b] = p[b - 1];
            p[b] = held;
        }
        return;
    }
    std::sort(p, p + n,
              [](const qnvSurfaceElement& a, const qnvSurfaceElement& b) { return a.height < b.height; });
}

// The end of the cluster starting at k: the last index of the run in which
// every gap to the next point is below the tolerance.
std::int32_t ClusterEnd(const qnvSurfaceElement* p, std::int32_t k, std::int32_t n, float tolerance)
{
    // Gaps are measured from neighbour to neighbour, so a cluster can be wider than the tolerance:
    // with 0.1, heights 1.00, 1.05 and 1.12 form one cluster. With tolerance 0 even equal heights
    // stay apart.
    std::int32_t e = k;
    while (e + 1 < n && p[e + 1].height - p[e].height < tolerance)
        ++e;
    return e;
}

// Returns 0 for no points, 1 for plain entry and exit pairs, 2 for points that Unite can tidy, and
// 3 for a conflict. The points must be sorted. The running sum of codes is the negated nesting
// depth: -1, -1, 1, 1 at separate heights runs through -1, -2, -1, 0 and gives 2.
int Classify(const qnvSurfaceElement* p, std::int32_t n, float tolerance)
{
    if (n == 0)
        return 0;
    float depth = 0.0f;
    bool cleanup = false;
    for (std::int32_t k = 0; k < n;)
    {
        const std::int32_t e = ClusterEnd(p, k, n, tolerance);
        for (std::int32_t m = k; m <= e; ++m)
        {
            const float code = Code(p[m]);
            // A tangent point does not tell which side is removed, so the nail is a conflict.
            if (code == 0.0f)
                return 3;
            depth += code;
        }
        // A positive sum means more exits than entries so far, which no set of closed intervals
        // can give.
        if (depth > 0.0f)
            return 3;
        if (e > k || depth < -1.0f)
            cleanup = true;
        k = e + 1;
    }
    if (depth != 0.0f)
        return 3;
    return cleanup ? 2 : 1;
}

// Keeps the outline of the union of nested and overlapping intervals.
std::int32_t Unite(qnvSurfaceElement* p, std::int32_t n, float tolerance)
{
    // Expects points that Classify rated 2, so there are no tangent points and the sum ends at 0.
    // A point is kept where the depth leaves or returns to zero: codes -1, -1, 1, 1 keep the first
    // and the last. Writing in place works because w never passes the point being read.
    float depth = 0.0f;
    std::int32_t w = 0;
    for (std::int32_t k = 0; k < n;)
    {
        const std::int32_t e = ClusterEnd(p, k, n, tolerance);
        const float before = depth;
        if (e == k)
        {
            depth += Code(p[k]);
            if (before == 0.0f || depth == 0.0f)
                p[w++] = p[k];
        }
        else
        {
            // A cluster acts as one point with the sum of its codes. An exit at 2.00 and an entry
            // at 2.01 within tolerance cancel, so intervals from 1 to 2 and 2.01 to 3 become one
            // from 1 to 3.
            float sum = 0.0f;
            for (std::int32_t m = k; m <= e; ++m)
                sum += Code(p[m]);
            depth += sum;
            if (before == 0.0f || depth == 0.0f)
            {
                std::int32_t keep = -1;
                // The outermost fitting point is taken, the first entry or the last exit, so the
                // union does not shrink.
                if (sum < 0.0f)
                {
                    for (std::int32_t m = k; m <= e && keep < 0; ++m)
                        if (Code(p[m]) < 0.0f)
                            keep = m;
                }
                else if (sum > 0.0f)
                {
                    for (std::int32_t m = e; m >= k && keep < 0; --m)
                        if (Code(p[m]) >= 0.0f)
                            keep = m;
                }
                if (keep >= 0)
                    p[w++] = p[keep];
            }
        }
        k = e + 1;
    }
    return w;
}

// Singles stay; inside a cluster points cancel like signed units, and a
// tangent point alone stands for its whole cluster.
std::int32_t Reduce(qnvSurfaceElement* p, std::int32_t n, float tolerance)
{
    std::int32_t w = 0;
    for (std::int32_t k = 0; k < n;)
    {
        const std::int32_t e = ClusterEnd(p, k, n, tolerance);
        if (e == k)
            p[w++] = p[k];
        else
        {
            const std::int32_t base = w;
            float sum = 0.0f;
            for (std::int32_t m = k; m <= e; ++m)
            {
                const float code = Code(p[m]);
                if (code == 0.0f)
                {
                    w = base;
                    p[w++] = p[m];
                    break;
                }
                // A code that moves the sum away from zero is kept, and one that moves it back
                // removes the last kept point. Codes -1, -1, 1 leave the first entry; -1, 1 leave
                // nothing.
                if (std::fabs(sum + code) > std::fabs(sum))
                    p[w++] = p[m];
                else if (w > base)
                    --w;
                sum += code;
            }
        }
        k = e + 1;
    }
    return w;
}

int Sign(float x)
{
    return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
}

std::int32_t CeilIndex(double x)
{
    const double c = std::ceil(x);
    // The negated comparison also catches NaN. Both limits are needed because converting an
    // out-of-range double to an integer is undefined.
    if (!(c > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (!(c < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<std::int32_t>(c);
}

float Axis(const qnvWorkpiece::Point& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}
} // namespace

// ---------------------------------------------------------------- pool

const std::shared_ptr<IntermediateNailBuffer::CommonNailPool>&
IntermediateNailBuffer::CommonNailPool::GetInstance()
{
    // Thread-safe lazy creation; buffers hold it, so it outlives them.
    static const std::shared_ptr<CommonNailPool> instance = std::make_shared<CommonNailPool>();
    return instance;
}

IntermediateNailBuffer::CommonNailPool::~CommonNailPool()
{
    for (NailBlock* block : m_blocks)
        delete block;
}

IntermediateNailBuffer::NailBlock* IntermediateNailBuffer::CommonNailPool::AcquireBlock()
{
    {
        // The lock covers just the list access; a new block is allocated after it is released.
        // Reused blocks still carry old records, so AddNailPoint sets their fields again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_blocks.empty())
        {
            NailBlock* block = m_blocks.back();
            m_blocks.pop_back();
            return block;
        }
    }
    return new NailBlock();
}

void IntermediateNailBuffer::CommonNailPool::ReleaseBlocks(std::vector<NailBlock*>& blocks)
{
    if (blocks.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pool takes the blocks over, and the caller's list is emptied so that they are not handed
    // back twice.
    m_blocks.insert(m_blocks.end(), blocks.begin(), blocks.end());
    blocks.clear();
}

void IntermediateNailBuffer::CommonNailPool::FreeBlocks()
{
    std::vector<NailBlock*> blocks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is swapped out under the lock and deleted outside it, so other threads are not
        // held up by the deletions. Blocks held by buffers are not in the list and stay valid.
        blocks.swap(m_blocks);
    }
    for (NailBlock* block : blocks)
        delete block;
}

std::size_t IntermediateNailBuffer::CommonNailPool::GetPooledBlockCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
}

void ReleaseCommonNailPoolMemory()
{
    IntermediateNailBuffer::CommonNailPool::GetInstance()->FreeBlocks();
}

// ---------------------------------------------------------------- buffer

IntermediateNailBuffer::IntermediateNailBuffer(qnvExtFieldWorkpiece& workpiece, int nailDirection,
                                               const FieldInterleaving& interleaving)
    : m_workpiece(workpiece), m_nailDirection(nailDirection), m_interleaving(interleaving),
      m_surface(nullptr), m_pool(CommonNailPool::GetInstance()), m_blockUsed(INT_MAX)
{
    // Checked before the direction is used to pick a surface.
    if (nailDirection < 0 || nailDirection > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
    m_surface = &workpiece.GetSurface(nailDirection);
    // The second axis is interleaved: this buffer covers just the rows of its own division, and
    // m_rows counts those, not the rows of the whole field. GetFieldRow turns a buffer row into a
    // field row.
    m_grid2d = decltype(m_grid2d)(m_surface->GetScalingU(),
                                  qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
                                      m_surface->GetScalingV(), interleaving));
    m_width = m_surface->GetCountU();
    m_rows = m_grid2d.yScaling.divisionScaling.count;
    m_nailOrigin = Axis(workpiece.GetFieldOrigin(), nailDirection);
    m_mergeTolerance = workpiece.GetNailPointMergeTolerance();
    const std::int32_t draw = qnvEngineDebug::GetInstance()->m_DebugIntermediateNailBuffer.value;
    m_drawNails = draw == 1;
    m_drawDetails = draw > 1;
    m_cells.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(std::max(m_rows, 0)),
                   nullptr);
    ReleaseBlocks();
}

IntermediateNailBuffer::~IntermediateNailBuffer()
{
    ReleaseBlocks();
}

void IntermediateNailBuffer::ReleaseBlocks()
{
    m_pool->ReleaseBlocks(m_blocks);
    // INT_MAX marks the current block as full, so the next TakeRecord fetches one before touching
    // m_blocks.back().
    m_blockUsed = INT_MAX;
}

IntermediateNailBuffer::BufferedNail* IntermediateNailBuffer::TakeRecord()
{
    if (m_blockUsed >= kBlockSize)
    {
        // Room is made before the block is acquired, so push_back cannot throw and lose it. Record
        // addresses stay valid when m_blocks grows, since the records live inside the blocks.
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(m_pool->AcquireBlock());
        m_blockUsed = 0;
    }
    return &m_blocks.back()->records[static_cast<std::size_t>(m_blockUsed++)];
}

const IntermediateNailBuffer::BufferedNail* IntermediateNailBuffer::GetBufferedNail(std::int32_t i,
                                                                                    std::int32_t row) const
{
    // Null covers three cases: a position outside the grid, a cell not touched since the last
    // flush, and one whose stock nail is empty. IsEmptyNailCell tells the last one apart.
    if (i < 0 || row < 0 || i >= m_width || row >= m_rows)
        return nullptr;
    const Nail* cell = m_cells[static_cast<std::size_t>(i) + static_cast<std::size_t>(row) * m_width];
    return cell == kEmptyMarker ? nullptr : cell;
}

bool IntermediateNailBuffer::IsEmptyNailCell(std::int32_t i, std::int32_t row) const
{
    return i >= 0 && row >= 0 && i < m_width && row < m_rows &&
           m_cells[static_cast<std::size_t>(i) + static_cast<std::size_t>(row) * m_width] == kEmptyMarker;
}

// Returns 0 when the stock has no nail there, 1 for a point outside the stock's height span and 2
// for one within it. All points of a step must arrive before ProcessTouchedNails, because a record
// moved to the conflict list is no longer in the list this method would unlink it from.
int IntermediateNailBuffer::AddNailPoint(std::int32_t i, std::int32_t row, float height,
                                         const float (&normal)[3], float orientation)
{
    // The unsigned casts let one comparison catch negative indices as well as too large ones.
    if (static_cast<std::uint32_t>(i) >= static_cast<std::uint32_t>(m_width) ||
        static_cast<std::uint32_t>(row) >= static_cast<std::uint32_t>(m_rows))
        throw misc::qnException(0, L"Nail cell out of range in IntermediateNailBuffer::AddNailPoint!");
    // Width 10, i 3 and row 2 give cell 23; the remainder and quotient by the width give 3 and 2
    // back.
    const std::int32_t c = i + row * m_width;
    Nail*& cell = m_cells[static_cast<std::size_t>(c)];
    if (cell == kEmptyMarker)
        return 0;
    if (cell == nullptr)
    {
        const qnvSurfaceElementList* stockNail = m_surface->GetNail(i, m_grid2d.yScaling.GetFieldRow(row));
        if (stockNail == nullptr || stockNail->empty())
        {
            cell = kEmptyMarker;
            return 0;
        }
        Nail* record = TakeRecord();
        record->generation = m_generation;
        record->stepStart = 0;
        record->cell = c;
        // The span is read once, at the first touch, and serves all steps until the flush.
        record->stockMin = stockNail->front().height;
        record->stockMax = stockNail->back().height;
        record->points.clear();
        record->points.reserve(4);
        AppendNail(*record, height, normal, orientation);
        record->side = PointSide(height, *record);
        PushFront(m_active, record);
        cell = record;
        return record->side == 0 ? 2 : 1;
    }
    Nail& record = *cell;
    const int side = PointSide(height, record);
    if (record.generation == m_generation)
    {
        AppendNail(record, height, normal, orientation);
        // The side stays nonzero only while all points of the step lie beyond the same end. One
        // point below and one above give -1 * 1 = -1 and thus 0, since the stretch between them
        // spans the stock.
        if (record.side * side < 1)
            record.side = 0;
    }
    else
    {
        record.generation = m_generation;
        // Points before stepStart are finished interval pairs, and those from it on belong to the
        // running step. This split holds until MergeStep joins the two parts.
        record.stepStart = static_cast<std::int32_t>(record.points.size());
        record.points.reserve(record.points.size() + 2);
        AppendNail(record, height, normal, orientation);
        record.side = side;
        Unlink(m_settled, &record);
        PushFront(m_active, &record);
    }
    return side == 0 ? 2 : 1;
}

void IntermediateNailBuffer::SetNailPointNormal(std::int32_t i, std::int32_t row, const float (&normal)[3])
{
    Nail* record = const_cast<Nail*>(GetBufferedNail(i, row));
    if (record == nullptr || record->points.empty())
        return;
    // Changes the point added last, so the call must follow its AddNailPoint directly, before
    // another point or the sorting in ProcessTouchedNails takes that place.
    float* n = record->points.back().vertexData.normal;
    n[0] = normal[0];
    n[1] = normal[1];
    n[2] = normal[2];
}

void IntermediateNailBuffer::ProcessTouchedNails()
{
    Nail* record = m_active;
    while (record != nullptr)
    {
        // Saved first, because the record may move to another list and get a new successor there.
        Nail* next = record->next;
        // Each record's points lie apart on the heap: the next ones are fetched while this one is worked.
        if (next != nullptr)
            __builtin_prefetch(next->points.data());
        // All points lie beyond one end of the stock, so the step removes nothing here. Its points
        // are dropped, and the older generation number keeps the nail from serving as a witness in
        // ProbeCrossing.
        if (record->side != 0)
        {
            record->points.resize(static_cast<std::size_t>(record->stepStart));
            --record->generation;
            Unlink(m_active, record);
            PushFront(m_settled, record);
        }
        else
            ClassifyStep(*record);
        record = next;
    }
}

void IntermediateNailBuffer::ClassifyStep(BufferedNail& record)
{
    qnvSurfaceElement* p = record.points.data() + record.stepStart;
    const std::int32_t n = static_cast<std::int32_t>(record.points.size()) - record.stepStart;
    SortByHeight(p, n);
    // Most nails see one entry and one exit apart: Classify's 1, nothing to do.
    if (n == 2 && !(p[1].height - p[0].height < m_mergeTolerance) && Code(p[0]) == -1.0f && Code(p[1]) == 1.0f)
        return;
    // Kinds 0 and 1 need no work. Kind 2 is tidied and stays active, while kind 3 is thinned out
    // and waits in the conflict list for the other directions.
    const int kind = Classify(p, n, m_mergeTolerance);
    if (kind == 2)
        record.points.resize(static_cast<std::size_t>(record.stepStart + Unite(p, n, m_mergeTolerance)));
    else if (kind == 3)
    {
        record.points.resize(static_cast<std::size_t>(record.stepStart + Reduce(p, n, m_mergeTolerance)));
        // Never a witness for the other directions.
        --record.generation;
        Unlink(m_active, &record);
        PushFront(m_conflict, &record);
    }
}

// Returns 1 inside a removed stretch, -1 outside and 0 when the neighbouring codes do not tell.
// With entry 1, exit 4, entry 6 and exit 9, height 5 gives -1 and height 7 gives 1.
int IntermediateNailBuffer::FindPointState(const qnvSurfaceElement* points, std::int32_t count, float height)
{
    // A single point ends here too, as any height is either below it or not. The search therefore
    // has at least two points.
    if (count <= 0 || height < points[0].height || !(height < points[count - 1].height))
        return -1;
    // Throughout the search the point at lo is not above the height and the one at hi is above it,
    // so lo + 1 is a valid index at the end.
    std::int32_t lo = 0, hi = count - 1;
    while (hi - lo > 1)
    {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (points[mid].height <= height)
            lo = mid;
        else
            hi = mid;
    }
    const float c0 = Code(points[lo]), c1 = Code(points[lo + 1]);
    // Two codes of the same sign, or a tangent point, leave the stretch between them undecided.
    if (c0 * c1 >= 0.0f)
        return 0;
    return c0 < 0.0f ? 1 : -1;
}

// The state at `coordinate` along the crossing nail of grid position (a, b)
// in the other direction's buffers, 0 when that nail cannot tell.
int IntermediateNailBuffer::ProbeCrossing(const std::vector<IntermediateNailBuffer*>& buffers, std::int32_t a,
                                          std::int32_t b, float coordinate) const
{
    if (buffers.empty() || buffers.front() == nullptr)
        return 0;
    const std::int32_t count = buffers.front()->m_interleaving.divisionCount;
    if (b < 0)
        return 0;
    // The buffers are expected in the order of their division numbers: with 4 divisions, position
    // 10 is row 2 of buffer 2.
    const std::size_t number = static_cast<std::size_t>(b % count);
    if (number >= buffers.size() || buffers[number] == nullptr)
        return 0;
    const IntermediateNailBuffer& other = *buffers[number];
    const Nail* record = other.GetBufferedNail(a, b / count);
    // Only nails settled in this very step may testify. The numbers are compared across buffers,
    // so all buffers must have finished the same number of steps since their last flush.
    if (record == nullptr || record->generation != m_generation)
        return 0;
    const std::int32_t m = static_cast<std::int32_t>(record->points.size()) - record->stepStart;
    if (m <= 0)
        return 0;
    // Heights in a buffer are relative to its own nail origin, so the field coordinate is shifted
    // first.
    return FindPointState(record->points.data() + record->stepStart, m, coordinate - other.m_nailOrigin);
}

void IntermediateNailBuffer::ResolveConflictNails(const std::vector<IntermediateNailBuffer*>& next,
                                                  const std::vector<IntermediateNailBuffer*>& afterNext)
{
    // This buffer's first axis, the first axis of direction d + 1, that of d + 2.
    qnvTDimensionalContainer3d<ArdevalUtil::qnFieldCoordinateScaling> axes;
    // Runs after ProcessTouchedNails of all directions and before FinishStep of any of them, since
    // FinishStep raises the generation and merges the points. Conflict nails carry an older
    // generation, so the buffers do not read each other's codes while these are being rewritten.
    axes.Get(0) = m_surface->GetScalingU();
    axes.Get(1) = m_surface->GetScalingV();
    ArdevalUtil::qnFieldCoordinateScaling field[3];
    m_workpiece.GetFieldScaling(field[0], field[1], field[2]);
    axes.Get(2) = field[m_nailDirection];
    for (Nail* record = m_conflict; record != nullptr; record = record->next)
        ResolveNail(*record, axes, next, afterNext);
}

void IntermediateNailBuffer::ResolveNail(
    BufferedNail& record, const qnvTDimensionalContainer3d<ArdevalUtil::qnFieldCoordinateScaling>& axes,
    const std::vector<IntermediateNailBuffer*>& next, const std::vector<IntermediateNailBuffer*>& afterNext)
{
    const ArdevalUtil::qnFieldCoordinateScaling& s0 = axes.Get(0);
    const ArdevalUtil::qnFieldCoordinateScaling& s1 = axes.Get(1);
    const ArdevalUtil::qnFieldCoordinateScaling& s3 = axes.Get(2);

    const std::int32_t i = record.cell % m_width;
    const std::int32_t j = m_grid2d.yScaling.GetFieldRow(record.cell / m_width);
    const float coordinateNext = s0.origin + static_cast<float>(i) * s0.spacing;
    const float coordinateAfterNext = s1.origin + static_cast<float>(j) * s1.spacing;
    qnvSurfaceElement* p = record.points.data() + record.stepStart;
    const std::int32_t m = static_cast<std::int32_t>(record.points.size()) - record.stepStart;
    // u is the state below the current point and v the state above it. Below the first point and
    // above the last one nothing is removed, hence -1 at both ends.
    int u = -1;
    for (std::int32_t k = 0; k < m; ++k)
    {
        int v = -1;
        if (k + 1 < m)
        {
            v = 0;
            const double origin = static_cast<double>(s3.origin), spacing = static_cast<double>(s3.spacing);
            // lo to hi - 1 are the grid positions between the two points. With origin 0, spacing 1
            // and points at 2.3 and 6.1 these are 3 to 6.
            const std::int32_t lo =
                std::max(0, CeilIndex((static_cast<double>(m_nailOrigin + p[k].height) - origin) / spacing));
            const std::int32_t hi =
                std::min(CeilIndex((static_cast<double>(m_nailOrigin + p[k + 1].height) - origin) / spacing),
                         s3.count);
            const std::int32_t mid = lo + (hi - lo) / 2;
            for (std::int32_t step = 0;; ++step)
            {
                // The search starts in the middle, farthest from the doubtful points, and
                // alternates outwards: for 3 to 6 it visits 5, 4, 6, 3. It ends at the first
                // crossing nail that can tell, or with v still 0.
                const std::int32_t g = mid + ((step & 1) != 0 ? -(step + 1) / 2 : step / 2);
                if (g < lo || g >= hi)
                    break;
                v = ProbeCrossing(next, j, g, coordinateNext);
                if (v == 0)
                    v = ProbeCrossing(afterNext, g, i, coordinateAfterNext);
                if (v != 0)
                    break;
            }
        }
        const int code = Sign(Code(p[k]));
        int rewritten = code;
        // Different known states make the point a true border, and the state below gives its code:
        // outside below and removed above yields -1, an entry. Equal states mean no border, and
        // code 0 makes PairConflictPoints skip the point.
        if (u * v < 0)
            rewritten = u;
        else if (u * v > 0)
            rewritten = 0;
        else if (u == 0 && v != 0)
            rewritten = code * v < 0 ? code : 0;
        else if (v == 0 && u != 0)
            rewritten = code * u >= 1 ? code : 0;
        SetCode(p[k], static_cast<float>(rewritten));
        u = v;
    }
}

void IntermediateNailBuffer::PairConflictPoints(BufferedNail& record)
{
    qnvSurfaceElement* p = record.points.data() + record.stepStart;
    const std::int32_t m = static_cast<std::int32_t>(record.points.size()) - record.stepStart;
    // Pairs the first open entry with the last exit before the next entry: codes -1, -1, 1, 1, -1,
    // 1 give the pairs 0 and 3, then 4 and 5. An exit without an entry and an entry without an
    // exit are dropped, so the result has an even number of points.
    std::int32_t w = 0, entry = -1, exit = -1;
    const auto emit = [&]
    {
        // The pair goes to the front of the same array, which works because w + 1 never passes the
        // exit being copied.
        const qnvSurfaceElement a = p[entry], b = p[exit];
        p[w] = a;
        SetCode(p[w], -1.0f);
        p[w + 1] = b;
        SetCode(p[w + 1], 1.0f);
        w += 2;
    };
    for (std::int32_t k = 0; k < m; ++k)
    {
        const float code = Code(p[k]);
        if (code < 0.0f)
        {
            if (entry < 0)
                entry = k;
            else if (exit >= 0)
            {
                emit();
                entry = k;
                exit = -1;
            }
        }
        else if (code > 0.0f && entry >= 0)
            exit = k;
    }
    if (entry >= 0 && exit >= 0)
        emit();
    record.points.resize(static_cast<std::size_t>(record.stepStart + w));
}

void IntermediateNailBuffer::Stamp(qnvSurfaceElement& element) const
{
    qnvVertexData& data = element.vertexData;
    data.SetMoveStamp(m_stamp.moveIndex, m_stamp.toolElementKind, m_stamp.flag0);
    data.flag1 = m_stamp.flag1;
    data.flag2 = m_stamp.flag2;
}

void IntermediateNailBuffer::MergeStep(BufferedNail& record)
{
    std::vector<qnvSurfaceElement>& points = record.points;
    const std::int32_t settled = record.stepStart;
    std::int32_t first = settled, last = static_cast<std::int32_t>(points.size());
    // Drops leading pairs that end at or below the stock and, in the next loop, trailing pairs
    // that begin at or above it. For a stock from 0 to 10, the pairs -5 to -2, 1 to 3 and 12 to 14
    // leave 1 to 3. Pairs that overlap an end are kept whole.
    while (first + 1 < last && !(points[static_cast<std::size_t>(first + 1)].height > record.stockMin))
        first += 2;
    while (last - 2 >= first && !(points[static_cast<std::size_t>(last - 2)].height < record.stockMax))
        last -= 2;
    if (last - first < 2)
    {
        points.resize(static_cast<std::size_t>(settled));
        return;
    }
    // Without earlier intervals there is nothing to merge, so the remaining pairs just move to the
    // front and get the stamp of this move.
    if (settled == 0)
    {
        std::int32_t w = 0;
        for (std::int32_t k = first; k < last; ++k, ++w)
        {
            points[static_cast<std::size_t>(w)] = points[static_cast<std::size_t>(k)];
            Stamp(points[static_cast<std::size_t>(w)]);
        }
        points.resize(static_cast<std::size_t>(w));
        return;
    }
    // The old points move to the scratch vector and are read there while the merged list is
    // written. Swapping reuses the memory of both vectors.
    m_scratch.swap(points);
    points.clear();
    const qnvSurfaceElement* s = m_scratch.data();
    std::int32_t a = 0, b = first;
    // Both parts are sorted and alternate entry and exit, so each point read toggles its flag. A
    // point survives only outside the other part: 2 to 5 merged with 4 to 8 gives 2 to 8.
    bool inSettled = false, inStep = false;
    while (a < settled || b < last)
    {
        if (a < settled && (b >= last || s[a].height <= s[b].height))
        {
            if (!inStep)
                points.push_back(s[a]);
            inSettled = !inSettled;
            ++a;
        }
        else
        {
            if (!inSettled)
            {
                // Only new borders get the current stamp; settled ones keep that of the move that
                // made them. From here on the position gives the role: even indices are entries
                // and odd ones exits.
                points.emplace_back();
                qnvSurfaceElement& e = points.back();
                e.height = s[b].height;
                std::memcpy(e.vertexData.normal, s[b].vertexData.normal, sizeof e.vertexData.normal);
                Stamp(e);
            }
            inStep = !inStep;
            ++b;
        }
    }
}

void IntermediateNailBuffer::FinishStep()
{
    // Checked before anything is changed, as each stamp below has to hold this move index.
    if (m_stamp.moveIndex > qnvVertexData::kMaxMoveIndex)
        detail::ThrowTooManyMoves();
    for (Nail* record = m_conflict; record != nullptr; record = record->next)
        PairConflictPoints(*record);
    // Paired conflict nails join the active ones so that one loop merges both; then all records go
    // to the settled list, ready for the next step.
    SpliceInFront(m_conflict, m_active);
    for (Nail* record = m_active; record != nullptr; record = record->next)
    {
        if (record->next != nullptr)
            __builtin_prefetch(record->next->points.data());
        MergeStep(*record);
    }
    SpliceInFront(m_active, m_settled);
    ++m_generation;
}

void IntermediateNailBuffer::FlushNails(qnvIntervalContext& context, ChangedNailSink* changedNails,
                                        std::int32_t& iMin, std::int32_t& iMax, std::int32_t& rowMin,
                                        std::int32_t& rowMax, float& hMin, float& hMax)
{
    for (Nail* record = m_settled; record != nullptr; record = record->next)
    {
        if (record->next != nullptr)
            __builtin_prefetch(record->next->points.data());
        // Cleared even for records that write nothing, because the records go back to the pool
        // after the flush and the next touch must read the stock again.
        m_cells[static_cast<std::size_t>(record->cell)] = nullptr;
        std::vector<qnvSurfaceElement>& points = record->points;
        if (points.size() < 2)
            continue;
        const std::int32_t i = record->cell % m_width;
        const std::int32_t row = record->cell / m_width;
        const std::int32_t j = m_grid2d.yScaling.GetFieldRow(row);
        qnvSurfaceElementList* nail = m_surface->GetNailForWrite(i, j);
        if (nail == nullptr)
            continue;
        // The nail is named before the subtraction, so that the callback and the render proxy know
        // which one is being changed.
        context.nailCallback.nailA = context.renderProxy.nailA = i;
        context.nailCallback.nailB = context.renderProxy.nailB = j;
        bool changed = false;
        for (std::size_t k = 0; k + 1 < points.size(); k += 2)
        {
            qnvVertexData& a = points[k].vertexData;
            qnvVertexData& b = points[k + 1].vertexData;
            // The stock's surface faces up at a, below the removed stretch, and down at b.
            if (a.normal[2] <= 0.0f)
                a.normal[0] = -a.normal[0], a.normal[1] = -a.normal[1], a.normal[2] = -a.normal[2];
            else if (a.normal[2] < 0.1f)
                a.normal[0] = -a.normal[0], a.normal[1] = -a.normal[1];
            // The mirror image of the rule for a. A normal with z 0.4 is turned round completely,
            // while one with z -0.05 already points down and only has its sideways part reversed.
            if (b.normal[2] >= 0.0f)
                b.normal[0] = -b.normal[0], b.normal[1] = -b.normal[1], b.normal[2] = -b.normal[2];
            else if (b.normal[2] > -0.1f)
                b.normal[0] = -b.normal[0], b.normal[1] = -b.normal[1];
            // Replaces the orientation code, which shared this word while the point was buffered
            // and must not reach the stock as a deviation.
            a.deviation = -1;
            b.deviation = -1;
            if (nail->SubtractInterval(points[k].height, points[k + 1].height, a, b, context))
            {
                changed = true;
                // The reported range is clipped to the stock: removing -2 to 3 from a stock that
                // starts at 0 counts from 0.
                hMin = std::min(hMin, std::max(points[k].height, record->stockMin));
                hMax = std::max(hMax, std::min(points[k + 1].height, record->stockMax));
            }
        }
        if (changed)
        {
            if (changedNails != nullptr)
                changedNails->NailChanged(i, j);
            iMin = std::min(iMin, i);
            // The upper limits are one past the last changed index, so ranges that were never
            // widened stay recognisable as empty.
            iMax = std::max(iMax, i + 1);
            rowMin = std::min(rowMin, row);
            rowMax = std::max(rowMax, row + 1);
        }
    }
}

IntermediateNailBuffer::FlushResult
IntermediateNailBuffer::Flush(const qnvExtFieldRenderUpdateProxy& renderProxy, ChangedNailSink* changedNails)
{
    // A step left unfinished keeps only its settled intervals.
    for (Nail* head : {m_active, m_conflict})
        for (Nail* record = head; record != nullptr; record = record->next)
            record->points.resize(static_cast<std::size_t>(record->stepStart));
    // All records must end up in the settled list, or their cells would go on pointing at records
    // whose blocks are released below.
    SpliceInFront(m_conflict, m_settled);
    SpliceInFront(m_active, m_settled);

    qnvIntervalContext context(m_mergeTolerance, m_mergeTolerance);
    context.nailCallback = qnvNailCallbackCaller(m_nailCallback, m_nailOrigin);
    context.renderProxy = renderProxy;
    // The buffers of a parallel run flush side by side: the render manager
    // gets this flush's boxes in one call, not a lock per changed interval.
    m_renderBoxes.clear();
    qnvExtFieldRenderManager* const renderManager = renderProxy.IsEmpty() ? nullptr : renderProxy.renderManager;
    // Boxes are gathered here only if the proxy brings no collection of its own.
    if (renderManager != nullptr && renderProxy.pendingBoxes == nullptr)
        context.renderProxy.pendingBoxes = &m_renderBoxes;
    if (m_nailCallback != nullptr)
        m_nailCallback->SetNailDirection(qnvCoordinateSelector(static_cast<std::uint32_t>(m_nailDirection)));

    std::int32_t iMin = INT_MAX, iMax = INT_MIN, rowMin = INT_MAX, rowMax = INT_MIN;
    float hMin = 3.4028235e38f, hMax = -3.4028235e38f;
    try
    {
        FlushNails(context, changedNails, iMin, iMax, rowMin, rowMax, hMin, hMax);
    }
    catch (...)
    {
        // What was written is marked for the renderer all the same.
        if (renderManager != nullptr)
            renderManager->InvalidateNailBoxes(m_renderBoxes);
        m_renderBoxes.clear();
        throw;
    }
    if (renderManager != nullptr)
        renderManager->InvalidateNailBoxes(m_renderBoxes);
    m_renderBoxes.clear();
    // The cells are clear by now, so counting can start at 0 again, and the blocks may go back to
    // the pool.
    m_generation = 0;
    m_settled = nullptr;
    ReleaseBlocks();

    FlushResult result;
    // The start values are still in place when no nail changed, and the default result is
    // returned.
    if (iMin >= iMax || rowMin >= rowMax)
        return result;
    const bool world = m_workpiece.HasWorldBox();
    // Shifted by the nail origin, because hMin and hMax are relative to it.
    const float boxMin =
        Axis(world ? m_workpiece.GetWorldBoxMin() : m_workpiece.GetFieldBox().min, m_nailDirection) -
        m_nailOrigin;
    const float boxMax =
        Axis(world ? m_workpiece.GetWorldBoxMax() : m_workpiece.GetFieldBox().max, m_nailDirection) -
        m_nailOrigin;
    const ArdevalUtil::qnFieldCoordinateScaling& u = m_surface->GetScalingU();
    const ArdevalUtil::qnFieldCoordinateScaling& v = m_surface->GetScalingV();
    result.changed = true;
    // The upper index limits are exclusive, so the last changed nail is one less. Rows are turned
    // into field rows first, as v's spacing belongs to the whole field.
    result.min[0] = static_cast<float>(iMin) * u.spacing + u.origin;
    result.min[1] = static_cast<float>(m_grid2d.yScaling.GetFieldRow(rowMin)) * v.spacing + v.origin;
    result.min[2] = std::max(hMin, boxMin);
    result.max[0] = static_cast<float>(iMax - 1) * u.spacing + u.origin;
    result.max[1] = static_cast<float>(m_grid2d.yScaling.GetFieldRow(rowMax - 1)) * v.spacing + v.origin;
    result.max[2] = std::min(hMax, boxMax);
    return result;
}
} // namespace Ardeval

/*
 * Turns a depth image into boxes with refinement factors, finer where a pixel covers less of the
 * world. ComputeVisibleRefineBoxes cuts the image into tiles and the tiles into depth slabs, and
 * BuildRefineLayout arranges those boxes into numbered stages as the requests' flags ask.
 * ViewUpdater decides when: its thread asks for a redraw once the view has rested for the delay,
 * and a ComputeLayout call then does the GL work on the drawing thread and clears the pending
 * change. One recursive mutex guards the view and layout.
 */
#include <qnArdevalUtil/qnRefineHelpers.h>

#include "qnRefineHelpersDetail.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace ArdevalUtil
{
namespace qnRefineHelpers
{
namespace
{
using Box = cadcam::qn3dBoundingBox<float>;

// With min above max, the first point or united box replaces both corners.
Box EmptyBox()
{
    Box box;
    box.min.Set(FLT_MAX, FLT_MAX, FLT_MAX);
    box.max.Set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    return box;
}

// BoxOf reads the corners back in this order, min before max; the stage is stored in group.
Ardeval::StockRefinedBox Entry(const Box& box, std::int32_t factor, std::int32_t stage)
{
    Ardeval::StockRefinedBox e;
    e.box[0] = box.min.x;
    e.box[1] = box.min.y;
    e.box[2] = box.min.z;
    e.box[3] = box.max.x;
    e.box[4] = box.max.y;
    e.box[5] = box.max.z;
    e.factor = factor;
    e.group = stage;
    return e;
}

Box BoxOf(const Ardeval::StockRefinedBox& e)
{
    Box box;
    box.min.Set(e.box[0], e.box[1], e.box[2]);
    box.max.Set(e.box[3], e.box[4], e.box[5]);
    return box;
}

bool Solid(const Box& box)
{
    return box.max.x - box.min.x > 1e-6f && box.max.y - box.min.y > 1e-6f && box.max.z - box.min.z > 1e-6f;
}

void Unite(Box& into, const Box& box)
{
    into.min.Set(std::min(into.min.x, box.min.x), std::min(into.min.y, box.min.y), std::min(into.min.z, box.min.z));
    into.max.Set(std::max(into.max.x, box.max.x), std::max(into.max.y, box.max.y), std::max(into.max.z, box.max.z));
}

float Distance2(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

Layout MakeWholeStockLayout()
{
    Box all;
    all.min.Set(-3e38f, -3e38f, -3e38f);
    all.max.Set(3e38f, 3e38f, 3e38f);
    return Layout{Entry(all, 0, 0)};
}

Layout MakeBoxLayout(const Box& box, std::int32_t factor)
{
    // A factor of 1 or less gives an empty layout.
    return factor > 1 ? Layout{Entry(box, factor, 0)} : Layout();
}

void ComputeVisibleRefineBoxes(Layout& out, const DepthBufferContent& content, float scale, std::int32_t maxFactor,
                               std::int32_t stage)
{
    if (maxFactor < 2)
        return;
    out.reserve(out.size() + 8192);
    const std::int32_t w = content.width, h = content.height;
    if (w <= 0 || h <= 0 || content.depthBuffer.size() < std::size_t(w) * std::size_t(h))
        return;
    const Ardeval::qnvMatrix4 e = content.projection.Inverse();
    const Ardeval::qnvMatrix4 inverse = (content.projection * content.modelView).Inverse();
    const float tolerance = detail::DepthTolerance(content.depthBits);
    // Distance in front of the eye for a normalised depth. x and y are left out, which holds for
    // projections whose eye depth does not depend on them.
    auto eye = [&](float z) { return -(e(2, 2) * z + e(2, 3)) / (e(3, 2) * z + e(3, 3)); };
    // Rounded up so that 32 tiles span the image. For w = 100 a tile is 4 wide, 25 tiles cover it,
    // and the other 7 in the row start at or past the edge and are skipped.
    const std::int32_t tw = (w - 1) / 32 + 1, th = (h - 1) / 32 + 1;
#pragma omp parallel for schedule(dynamic, 2)
    for (std::int32_t t = 0; t < 1024; ++t)
    {
        const std::int32_t c0 = (t % 32) * tw, r0 = (t / 32) * th;
        const std::int32_t c1 = std::min(c0 + tw, w), r1 = std::min(r0 + th, h);
        if (c0 >= c1 || r0 >= r1)
            continue;
        std::vector<float> depths;
        for (std::int32_t r = r0; r < r1; ++r)
            for (std::int32_t c = c0; c < c1; ++c)
            {
                const float d = content.depthBuffer[std::size_t(r) * std::size_t(w) + std::size_t(c)];
                if (d < 1.0f)
                    depths.push_back(d);
            }
        if (depths.empty())
            continue;
        std::sort(depths.begin(), depths.end());
        // The farthest hundredth of the pixels is dropped, so a few distant ones do not stretch
        // the slabs: of 200 depths 198 are kept. The max keeps one in a tile with a single depth.
        const std::size_t kept = std::max<std::size_t>(1, depths.size() * 99 / 100);
        const float nearDepth = depths.front(), farDepth = depths[kept - 1];
        const float nearEye = eye(2.0f * nearDepth - 1.0f - tolerance);
        const float farEye = eye(2.0f * farDepth - 1.0f - tolerance);
        const float zNear = 2.0f * nearDepth - 1.0f - tolerance;
        const float diagonal = std::sqrt(Distance2(detail::Unproject(inverse, float(c0), float(r0), zNear, w, h),
                                                   detail::Unproject(inverse, float(c1), float(r1), zNear, w, h)));
        // A slab is about as deep as a square tile is wide at its near depth, but at least a 32nd
        // of the depth range, so 32 bins reach the far end. With nearEye 100, farEye 164 and
        // diagonal 1, slab is 2 and a pixel at 131 falls in bin 15.
        float slab = diagonal / std::sqrt(2.0f);
        if (!(slab > (farEye - nearEye) / 32.0f))
            slab = (farEye - nearEye) / 32.0f;
        Box bins[32];
        float smallest[32];
        for (int b = 0; b < 32; ++b)
        {
            bins[b] = EmptyBox();
            smallest[b] = 1e30f;
        }
        for (std::int32_t r = r0; r < r1; ++r)
            for (std::int32_t c = c0; c < c1; ++c)
            {
                const float d = content.depthBuffer[std::size_t(r) * std::size_t(w) + std::size_t(c)];
                if (!(d <= farDepth))
                    continue;
                const float zA = 2.0f * d - 1.0f - tolerance, zB = 2.0f * d - 1.0f + tolerance;
                const cadcam::qnTPoint3d<float> p[4] = {
                    detail::Unproject(inverse, float(c), float(r), zA, w, h),
                    detail::Unproject(inverse, float(c), float(r), zB, w, h),
                    detail::Unproject(inverse, float(c + 1), float(r + 1), zB, w, h),
                    detail::Unproject(inverse, float(c + 1), float(r + 1), zA, w, h)};
                const float binValue = slab > 0.0f ? std::floor((eye(zA) - nearEye) / slab) : 0.0f;
                // The farthest kept pixel can land on 32, one past the last bin.
                const int bin = static_cast<int>(std::clamp(binValue, 0.0f, 31.0f));
                for (const auto& q : p)
                    bins[bin].AddPoint(q);
                // p[0] and p[3] share a depth, so this is the squared pixel diagonal; the finest
                // pixel of the bin sets its factor.
                smallest[bin] = std::min(smallest[bin], Distance2(p[0], p[3]));
            }
#pragma omp critical
        {
            // Tiles are added one at a time because out is shared. A tile's entries stay together,
            // but the order of tiles varies with the thread schedule.
            Box united = EmptyBox();
            for (int b = 0; b < 32; ++b)
            {
                if (!Solid(bins[b]))
                    continue;
                const float s = std::sqrt(smallest[b]);
                // s over the root of two is the side of a square pixel. A side of 0.03 at scale 5
                // gives 1 / 0.15, rounded up to 7, and so factor 8.
                const float n = std::ceil(1.0f / (s * (1.0f / std::sqrt(2.0f)) * scale));
                std::int32_t factor = 1;
                while (static_cast<float>(factor) < n && factor < maxFactor)
                    factor *= 2;
                // With maxFactor 6 the doubling ends at 8, and this brings it back to 6.
                factor = std::min(factor, maxFactor);
                if (factor > 1)
                    out.push_back(Entry(bins[b], factor, stage));
                Unite(united, bins[b]);
            }
            out.push_back(Entry(united, 1, stage));
        }
    }
}

Layout BuildRefineLayout(const DepthBufferContent& content, float scale, const std::vector<RefineLayoutRequest>& requests)
{
    std::int32_t flags = 0, largest = 0;
    for (const RefineLayoutRequest& r : requests)
    {
        flags |= r.flags;
        largest = std::max(largest, r.maxFactor);
    }
    Layout pieces;
    std::int32_t piecesLargest = 0;
    Box visible = EmptyBox();
    if ((flags & 1) != 0)
    {
        // Computed once with the largest factor requested; the stages below limit it to their own.
        // The union of the pieces also serves as the visible box, which saves a second pass over
        // the image.
        ComputeVisibleRefineBoxes(pieces, content, scale, largest, 0);
        for (const auto& e : pieces)
        {
            piecesLargest = std::max(piecesLargest, e.factor);
            Unite(visible, BoxOf(e));
        }
    }
    else if ((flags & 2) != 0)
        visible = ComputeVisibleSurfaceAABB(content);
    Box all;
    all.min.Set(-1e30f, -1e30f, -1e30f);
    all.max.Set(1e30f, 1e30f, 1e30f);
    Layout result;
    for (const RefineLayoutRequest& r : requests)
    {
        const std::int32_t cap = std::min(r.maxFactor, 1024);
        if (cap <= 1)
            continue;
        // Flag 8 walks the factors 2, 4, 8 up to cap, one stage each; without it there is a single
        // stage at cap. Numbering goes on from the last entry stored, so steps that add nothing
        // leave no gap before the next request.
        std::int32_t stage = result.empty() ? 0 : result.back().group + 1;
        for (std::int32_t f = (r.flags & 8) != 0 ? 2 : cap; f <= cap; f *= 2, ++stage)
        {
            if ((r.flags & 1) != 0 && (r.flags & 8) == 0)
                for (const auto& e : pieces)
                    result.push_back(Entry(BoxOf(e), std::min(e.factor, f), stage));
            if ((r.flags & 1) != 0 && (r.flags & 8) != 0 && piecesLargest >= f)
                for (const auto& e : pieces)
                    if (e.factor >= f)
                        result.push_back(Entry(BoxOf(e), f, stage));
            // The entries for flags 2 and 4 carry the factor negated, unlike those made from the
            // pieces.
            if ((r.flags & 2) != 0)
                result.push_back(Entry(visible, -f, stage));
            if ((r.flags & 4) != 0)
                result.push_back(Entry(all, -f, stage));
        }
    }
    return result;
}

Layout ComputeRefineLayout(const DepthBufferContent& content, float x)
{
    // As scale is 5 / x, x over the chosen factor is at most about five pixel sides, unless the
    // limit of 32 cuts in. If the pieces reach factor 8, stages 0 to 2 hold factors 2, 4 and 8,
    // stage 3 the visible box and stage 4 the all-covering one, both at -32.
    return BuildRefineLayout(content, 5.0f / x, {{9, 32}, {2, 32}, {4, 32}});
}

// --- view updater ---

class ViewUpdater::Impl
{
public:
    using Clock = std::chrono::system_clock;

    std::int32_t delay = 0;
    misc::qnAutoPointer<RedrawNotifier> notifier;
    ViewState view;
    Clock::time_point lastViewChange = Clock::now();
    Layout layout;
    float lastScale = 0.0f;
    std::thread thread;
    std::recursive_mutex lock;
    // Atomic because the pause in Run reads it without the lock.
    std::atomic<bool> stopRequested{false};
    bool running = false;
    bool viewChanged = false;
    bool inCompute = false;

    bool DelayPassed() const
    {
        // Call with the lock held. Whole milliseconds are compared with >, so a delay of 200
        // passes at 201.
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastViewChange).count() > delay;
    }

    void Run()
    {
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            misc::qnAutoPointer<RedrawNotifier> due;
            {
                const std::lock_guard<std::recursive_mutex> hold(lock);
                if (stopRequested)
                    return;
                if (!notifier.IsNull() && viewChanged && DelayPassed())
                    due = notifier;
            }
            // Called and slept without the lock: a notifier that waits for
            // the drawing thread's ComputeLayout must not find it held.
            if (!due.IsNull())
            {
                due->OnRedrawNeeded();
                // Waits about 100 ms between notices, in short steps so that Stop is not held up.
                // viewChanged stays set until a layout is computed, so an unanswered notice is
                // repeated.
                for (int k = 0; k < 10 && !stopRequested; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
};

ViewUpdater::ViewUpdater() : m_impl(new Impl()) {}

ViewUpdater::~ViewUpdater()
{
    Stop();
}

void ViewUpdater::Start(std::int32_t delayMilliseconds)
{
    // Assigning to a std::thread that is still joinable would end the process, so an earlier run
    // is joined first.
    Stop();
    Impl& impl = *m_impl;
    const std::lock_guard<std::recursive_mutex> hold(impl.lock);
    impl.delay = delayMilliseconds;
    impl.stopRequested = false;
    impl.running = true;
    // Starting counts as a change, so a layout falls due after the delay even if the view stays
    // still.
    impl.viewChanged = true;
    impl.lastViewChange = Impl::Clock::now();
    impl.thread = std::thread([&impl] { impl.Run(); });
}

void ViewUpdater::Stop()
{
    Impl& impl = *m_impl;
    {
        const std::lock_guard<std::recursive_mutex> hold(impl.lock);
        if (impl.running)
            impl.stopRequested = true;
    }
    // Joined without the lock, because Run needs it to see the request and holding it would
    // deadlock. OnRedrawNeeded must not call Stop, as a thread cannot join itself.
    if (impl.thread.joinable())
        impl.thread.join();
    const std::lock_guard<std::recursive_mutex> hold(impl.lock);
    impl.running = false;
}

bool ViewUpdater::IsRunning() const
{
    const std::lock_guard<std::recursive_mutex> hold(m_impl->lock);
    return m_impl->running;
}

void ViewUpdater::SetRedrawNotifier(const misc::qnAutoPointer<RedrawNotifier>& notifier)
{
    const std::lock_guard<std::recursive_mutex> hold(m_impl->lock);
    m_impl->notifier = notifier;
}

// The reference is to the stored layout, which a later call can replace; until the delay has
// passed it is the previous result.
const Layout& ViewUpdater::ComputeLayout(DrawCallback& callback, float x)
{
    Impl& impl = *m_impl;
    const std::lock_guard<std::recursive_mutex> hold(impl.lock);
    // Reached when the callback's drawing calls back in on the same thread, which the recursive
    // mutex lets through; the old layout ends the recursion.
    if (impl.inCompute)
        return impl.layout;
    struct Nested
    {
        bool& flag;
        explicit Nested(bool& f) : flag(f) { flag = true; }
        ~Nested() { flag = false; }
    } nested(impl.inCompute);
    ViewState now;
    CaptureViewState(now);
    bool differs = false;
    for (int k = 0; k < 16; ++k)
        differs = differs || !(now.projection[k] == impl.view.projection[k]) ||
                  !(now.modelView[k] == impl.view.modelView[k]);
    for (int k = 0; k < 4; ++k)
        differs = differs || now.viewport[k] != impl.view.viewport[k];
    // Each view change restarts the delay: with 200 ms and moves at 0 and 150, nothing is computed
    // before 351. A new x alone does not restart it.
    if (differs)
    {
        impl.view = now;
        impl.viewChanged = true;
        impl.lastViewChange = Impl::Clock::now();
    }
    if ((impl.viewChanged || !(x == impl.lastScale)) && impl.DelayPassed())
    {
        DepthBufferContent content;
        GetDepthBufferFromOpenGLStack(content, callback);
        impl.layout = ComputeRefineLayout(content, x);
        impl.lastScale = x;
        // Cleared last, so a callback that throws leaves the change pending.
        impl.viewChanged = false;
    }
    return impl.layout;
}
} // namespace qnRefineHelpers
} // namespace ArdevalUtil

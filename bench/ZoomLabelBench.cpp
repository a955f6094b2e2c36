// The dynamic zoom and the labels. Zoom: the cut 1001 x 1001 pocket stock of
// bench/PocketEngine.h zoomed into (40, 40, 0)-(60, 60, 20) (0.02 mm) and back,
// beside a fresh engine given the same constrain box and precision and the
// same 1,000 moves buffered (goal: zoom-in at most 1.15 x that, zoom-out
// under 1 ms; the zoomed stock's nails are freed behind it, timed apart); the
// three-direction stock of the same job at 0.5 mm beside it.
// Labels: 1,000 gouge labels built and drawn with the scene output in a
// 1024 x 768 OSMesa context, beside the same lines composed by swprintf, by
// boost.format alone (the floor: the label texts are boost.format texts), and
// the same texts and quads drawn in one immediate-mode pass (goals: 3 x).
#include "PocketEngine.h"

#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvZooming.h>
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnGLText.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <benchmark/benchmark.h>
#include <boost/format.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint3d<float>;
using GL = ArdevalUtil::qnGLFunctions;

// The ratios and times that the cases leave for the report printed at exit. The key is the printed
// text: a case that runs again overwrites its figures, and the map prints them in alphabetical
// order.
std::map<std::string, double>& Figures()
{
    // Never destroyed: the report at exit reads it.
    static auto* figures = new std::map<std::string, double>();
    return *figures;
}

// Runs the callable once and returns its wall time in seconds. The steady clock does not jump when
// the system time is set.
template <typename F> double Seconds(const F& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration zooms in, notes the zoomed precision and box, zooms out, waits for the old stock
// to be freed and then times a fresh engine on the same job. The order matters, because the fresh
// engine needs values that exist only while zoomed.
void Zoom(benchmark::State& state, std::int32_t model, float spacing, const char* name)
{
    std::unique_ptr<Ardeval::qnvEngine> engine = pocketengine::CutPocket("ZoomLabelBench", model);
    // An exact comparison is enough, because the three-axis case passes this very constant.
    // Another spacing replaces the engine with one that is set up and cut here.
    if (spacing != pocketjob::kSpacing)
    {
        engine = std::make_unique<Ardeval::qnvEngine>();
        engine->ForceDataModel(model);
        engine->SetPrecision(spacing);
        engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop),
                             Point(3e38f, 3e38f, 3e38f), Point(-3e38f, -3e38f, -3e38f));
        engine->SetTool(enginetooltest::ToolPointer(
                            roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                        1);
        for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
            engine->Cut(pocketengine::At(m.start), pocketengine::At(m.end));
    }
    // Sums in seconds over all iterations; they are turned into milliseconds per iteration at the
    // end.
    double in = 0, out = 0, outCpu = 0, freed = 0, yard = 0;
    for (auto _ : state)
    {
        in += Seconds([&] { engine->IncreaseZoomToBB(Point(40, 40, 0), Point(60, 60, 20)); });
        // Must be read before DecreaseZoom, as must the box below.
        const float precision = engine->GetPrecision();
        // Copies the six floats out of the engine. The first three are passed on as one corner of
        // the constrain box and the last three as the other.
        const std::vector<float> box(engine->GetConstrainArea(), engine->GetConstrainArea() + 6);
        // The caller's thread time beside the wall time: on a loaded machine
        // the thread may wait off the processor.
        timespec c0, c1;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        const double once = Seconds([&] { engine->DecreaseZoom(); });
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s gives 1 - 0.8
        // = 0.2.
        outCpu += double(c1.tv_sec - c0.tv_sec) + 1e-9 * double(c1.tv_nsec - c0.tv_nsec);
        out += once;
        // The zoomed stock's pages, returned behind the caller's back.
        freed += Seconds([] { Ardeval::qnvBackgroundRelease::WaitUntilReleased(); });
        // The engine is local to the timed function, so its construction and destruction both
        // count in the yardstick. The wait above keeps the release of the zoomed stock out of this
        // time.
        yard += Seconds(
            [&]
            {
                Ardeval::qnvEngine fresh;
                fresh.ForceDataModel(model);
                fresh.SetPrecision(precision);
                fresh.SetConstrainBox(true, box.data(), box.data() + 3);
                fresh.SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop),
                                   Point(3e38f, 3e38f, 3e38f), Point(-3e38f, -3e38f, -3e38f));
                fresh.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(
                                  enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                              1);
                // The moves are only queued here and run together by the single call below.
                for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
                    fresh.BufferedCut(pocketengine::At(m.start), pocketengine::At(m.end));
                std::vector<Ardeval::qnvMoveReport> reports;
                fresh.SimulateBufferedCuts(reports);
            });
    }
    const double n = double(state.iterations());
    state.counters["zoom_in_ms"] = 1e3 * in / n;
    state.counters["zoom_out_ms"] = 1e3 * out / n;
    state.counters["zoom_out_cpu_ms"] = 1e3 * outCpu / n;
    state.counters["then_freed_ms"] = 1e3 * freed / n;
    state.counters["yardstick_ms"] = 1e3 * yard / n;
    // A ratio of two sums over the same iterations, so the iteration count cancels out. Zoom-out
    // has no yardstick and is kept in milliseconds.
    Figures()[std::string(name) + " zoom-in / yardstick"] = in / yard;
    Figures()[std::string(name) + " zoom-out ms"] = 1e3 * out / n;
    Figures()[std::string(name) + " zoom-out thread ms"] = 1e3 * outCpu / n;
}

void BM_Zoom3Axis(benchmark::State& state)
{
    Zoom(state, 1, pocketjob::kSpacing, "3-axis 0.1 mm");
}
void BM_ZoomThreeDirection(benchmark::State& state)
{
    Zoom(state, 3, 0.5f, "three-direction 0.5 mm");
}
// The count is fixed because every iteration also cuts a complete stock for the yardstick.
BENCHMARK(BM_Zoom3Axis)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZoomThreeDirection)->Unit(benchmark::kMillisecond)->Iterations(5);

// A grid of 32 columns, 3 apart: entry 33 lies at (5.5, 5.5), and the last row and column end at
// 95.5, inside the view that BM_DrawLabels sets up. The deviations run from 0 down to -0.16.
std::vector<ArdevalUtil::GougeReport> Entries()
{
    std::vector<ArdevalUtil::GougeReport> entries;
    for (int k = 0; k < 1000; ++k)
    {
        ArdevalUtil::GougeReport e;
        e.position[0] = 2.5f + 3.0f * float(k % 32);
        e.position[1] = 2.5f + 3.0f * float(k / 32);
        e.position[2] = 18.0f;
        e.deviation = -0.01f * float(k % 17);
        e.targetId = k % 5;
        // Never negative, so every label gets its tool and move lines too.
        e.operationId = k % 3;
        e.moveIndex = k;
        entries.push_back(e);
    }
    return entries;
}

// The same lines with the tab stops padded by hand.
__attribute__((noinline)) std::wstring PrintfLabel(const ArdevalUtil::GougeReport& e)
{
    // The size given to swprintf counts wide characters, not bytes, and includes the terminating
    // null.
    wchar_t buffer[512];
    std::swprintf(buffer, 512,
                  L"Gouge in Target;Position       : %0.2f/%0.2f/%0.2f;Deviation      : %0.4f;Target ID      (%d);"
                  L"Tool number    : %d;Move number    : %u;",
                  double(e.position[0]), double(e.position[1]), double(e.position[2]), double(e.deviation),
                  e.targetId, e.operationId, unsigned(e.moveIndex));
    return buffer;
}

// The floor under the same lines: the engine's texts parsed once by
// boost.format (the label texts are caller-given boost.format texts), each
// line's values fed to the parsed text and its line end appended.
class StrippedLabels
{
public:
    StrippedLabels()
    {
        // The mark with 15t pads up to column 15, whatever the length of the name: "Deviation "
        // has ten characters and gets five blanks, "Target ID" has nine and gets six. Build picks
        // the lines by their position in this list.
        for (const wchar_t* text : {L"Gouge in Target", L"Position%|15t|: %0.2f/%0.2f/%0.2f", L"Deviation %|15t|: %0.4f",
                                    L"Target ID%|15t|(%d)", L"Tool number%|15t|: %d", L"Move number%|15t|: %d"})
            m_formats.emplace_back(text);
    }
    // Must give the engine's gouge label character for character, which BM_BuildLabels checks. It
    // feeds the stored formats and so changes them, which means one object cannot serve two
    // threads at once.
    std::wstring Build(const ArdevalUtil::GougeReport& e)
    {
        std::wstring label;
        Append(label, m_formats[0]);
        Append(label, m_formats[1] % e.position[0] % e.position[1] % e.position[2]);
        Append(label, m_formats[2] % e.deviation);
        Append(label, m_formats[3] % e.targetId);
        // A negative operation id drops both the tool line and the move line.
        if (e.operationId >= 0)
        {
            Append(label, m_formats[4] % e.operationId);
            // Printed as unsigned, so a move index of -1 would read 4294967295.
            Append(label, m_formats[5] % static_cast<std::uint32_t>(e.moveIndex));
        }
        return label;
    }

private:
    static void Append(std::wstring& label, boost::wformat& line)
    {
        label += line.str();
        label += L';';
        // Forgets the values that were fed but keeps the parsed text, so the next label needs no
        // parsing.
        line.clear();
    }
    std::vector<boost::wformat> m_formats;
};

void BM_BuildLabels(benchmark::State& state)
{
    std::unique_ptr<Ardeval::qnvEngine> engine = std::make_unique<Ardeval::qnvEngine>();
    const std::vector<ArdevalUtil::GougeReport> entries = Entries();
    StrippedLabels stripped;
    // Compares all labels before anything is timed, since the ratio to the floor means something
    // only for equal texts. The swprintf lines are not compared.
    for (const auto& e : entries)
        if (stripped.Build(e) != engine->GetLabelsHandler().BuildGougeLabel(e, 0.0f))
        {
            state.SkipWithError("the stripped labels differ from the engine's");
            return;
        }
    double built = 0, printed = 0, floor = 0;
    // Adds up the lengths of all the strings, so that the compiler cannot leave out building them.
    std::size_t size = 0;
    for (auto _ : state)
    {
        // The three variants take turns within each iteration, so a change in machine load tends
        // to affect them all.
        floor += Seconds(
            [&]
            {
                for (const auto& e : entries)
                    size += stripped.Build(e).size();
            });
        built += Seconds(
            [&]
            {
                for (const auto& e : entries)
                    size += engine->GetLabelsHandler().BuildGougeLabel(e, 0.0f).size();
            });
        printed += Seconds(
            [&]
            {
                for (const auto& e : entries)
                    size += PrintfLabel(e).size();
            });
    }
    benchmark::DoNotOptimize(size);
    state.counters["build_ms"] = 1e3 * built / double(state.iterations());
    state.counters["swprintf_ms"] = 1e3 * printed / double(state.iterations());
    state.counters["floor_ms"] = 1e3 * floor / double(state.iterations());
    Figures()["labels build / swprintf"] = built / printed;
    // The three ratios are linked: build over swprintf is this one times floor over swprintf, so
    // 1.5 and 4 would give 6.
    Figures()["labels build / boost.format floor"] = built / floor;
    Figures()["labels floor / swprintf"] = floor / printed;
}
BENCHMARK(BM_BuildLabels)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DrawLabels(benchmark::State& state)
{
    // Declared first and so destroyed last: the lock, the resource manager and the output all go
    // while the context still exists.
    ArdevalUtil::qnOffscreenGLContext context(1024, 768);
    if (!context.MakeCurrent())
    {
        state.SkipWithError("no OSMesa context");
        return;
    }
    GL::ScopedLock lock;
    ArdevalUtil::qnGLResourceManager manager;
    Ardeval::qnvOpenGLOutput output(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(
                                                 new Ardeval::qnvDeferredRenderOperations()));
    // The output gets only the address of the manager, which is declared before it and therefore
    // outlives it.
    output.SetResourceManager(&manager);
    Ardeval::qnvDrawLabelsHandler labels;
    const std::vector<ArdevalUtil::GougeReport> entries = Entries();
    // The texts are composed ahead, so the timed part holds drawing only.
    std::vector<std::wstring> texts;
    for (const auto& e : entries)
        texts.push_back(labels.BuildGougeLabel(e, 0.0f));
    GL::glViewport(0, 0, 1024, 768);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(-5, 105, -5, 105, -100, 100);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    // Taken after the viewport and both matrices are set, so that it holds the view in which the
    // labels are drawn.
    output.CaptureViewState();
    const Ardeval::qnvLabelStyle style = labels.GetStyle(0);
    double drawn = 0, yard = 0;
    for (auto _ : state)
    {
        drawn += Seconds(
            [&]
            {
                for (std::size_t k = 0; k < entries.size(); ++k)
                {
                    const auto& p = entries[k].position;
                    output.DrawLabel(Point(p[0], p[1], p[2]), Point(0, 0, 1), style, texts[k]);
                }
                // Waits until the drawing is really finished. Without it, work still pending would
                // be charged to the immediate-mode pass that follows.
                GL::glFinish();
            });
        yard += Seconds(
            [&]
            {
                ArdevalUtil::qnGLText printer(&manager, 12);
                // The factors are swapped from the common order, so alpha acts as transparency: at
                // 0.2 the white quad counts for 80 percent and the background for 20.
                GL::glBlendFunc(GL::GL_ONE_MINUS_SRC_ALPHA, GL::GL_SRC_ALPHA);
                GL::glEnable(GL::GL_BLEND);
                for (std::size_t k = 0; k < entries.size(); ++k)
                {
                    const auto& p = entries[k].position;
                    GL::glColor4f(1, 1, 1, 0.2f);
                    GL::glBegin(GL::GL_QUADS);
                    GL::glVertex3f(p[0], p[1], p[2]);
                    GL::glVertex3f(p[0] + 2, p[1], p[2]);
                    GL::glVertex3f(p[0] + 2, p[1] + 1, p[2]);
                    GL::glVertex3f(p[0], p[1] + 1, p[2]);
                    GL::glEnd();
                    std::size_t start = 0;
                    // Cuts the text at each semicolon: "A;B;" gives "A" and "B". Every line ends
                    // with one, so nothing is left over after the last.
                    for (std::size_t e = texts[k].find(L';'); e != std::wstring::npos;
                         e = texts[k].find(L';', start))
                    {
                        printer.Draw(Point(p[0], p[1], p[2]), 0, 0, 0, 0.2f, texts[k].substr(start, e - start));
                        start = e + 1;
                    }
                }
                // Blending is switched off again so that the next iteration's label pass does not
                // start with it on.
                GL::glDisable(GL::GL_BLEND);
                GL::glFinish();
            });
    }
    state.counters["slot5_ms"] = 1e3 * drawn / double(state.iterations());
    state.counters["yardstick_ms"] = 1e3 * yard / double(state.iterations());
    Figures()["labels draw / immediate pass"] = drawn / yard;
}
BENCHMARK(BM_DrawLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

// Its one global object prints the collected figures from its destructor when the program ends
// normally. If no case stored a figure, only the heading appears. The goals are printed for
// reading and are not checked.
struct Report
{
    ~Report()
    {
        std::printf("\nZoom and labels (goals: zoom-in <= 1.15 x, zoom-out < 1 ms, labels <= 3 x):\n");
        for (const auto& f : Figures())
            std::printf("  %-40s %8.3f\n", f.first.c_str(), f.second);
    }
} g_report;
} // namespace

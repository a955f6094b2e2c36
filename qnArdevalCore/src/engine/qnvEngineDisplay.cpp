// What the scene drawing shows and how it colours the stock: the tool
// colours and display tools, the mesh colour and render mode, the workpiece
// visibility, the visualiser's edge settings, the colour schemes and their
// extent, the texture and the vertical synchronisation.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalUtil/qnGLContextWrapper.h>

#include <tools/qnGenericTool.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
// Passed as the kind of each display tool, whether it was converted or is null.
constexpr std::int32_t kGenericToolKind = 20;

// The drawing meshes every element from its solid, which only a generic
// tool has for its flute and shaft: the display tools are converted.
misc::qnAutoPointer<qnvTool> MakeDisplayTool(const qnDravikArdeval::ToolPointer& tool, std::int32_t index,
                                             float tolerance)
{
    // A null tool cannot be dereferenced for the conversion, so it goes straight to the qnvTool
    // constructor. SetDisplayTool counts on that throwing before it replaces anything.
    if (tool.IsNull())
        return misc::qnAutoPointer<qnvTool>(new qnvTool(tool, index, kGenericToolKind));
    const misc::qnAutoPointer<cadcam::qnGenericTool> generic =
        qnGenericToolHelper::ConvertToGenericTool(*tool, tolerance);
    return misc::qnAutoPointer<qnvTool>(
        new qnvTool(qnDravikArdeval::ToolPointer(generic), index, kGenericToolKind));
}

void WriteColour(std::wostream& out, const cadcam::qnTPoint3d<float>& c)
{
    out << L" (" << c.x << L", " << c.y << L", " << c.z << L")";
}

// Turns the stored channels back into floats by dividing by 255: 255 gives 1.0 and 128 gives about
// 0.502. A colour read back can therefore differ slightly from the floats that were set.
void ReadBytes(const qnvColorData& c, float& r, float& g, float& b, float& a)
{
    r = float(c.red) / 255.0f;
    g = float(c.green) / 255.0f;
    b = float(c.blue) / 255.0f;
    a = float(c.alpha) / 255.0f;
}

// Rounding can push a cosine just past 1; acos would give NaN.
float ClampedAcos(float x)
{
    return std::acos(std::max(-1.0f, std::min(1.0f, x)));
}

// The tool axis is the frame's local +Z turned by its orientation. It is normalised so that the
// dot product of two axes is the cosine of the angle between them, as the orientation mode of
// GetColorSchemeExtent needs.
cadcam::qnTPoint3d<float> ToolAxis(const MATH::Frame<float>& frame)
{
    cadcam::qnTPoint3d<float> axis = MATH::Quaternion<float>::Rotate(frame.orientation, {0.0f, 0.0f, 1.0f});
    axis.Normalize();
    return axis;
}
} // namespace

// The four tool parts have their own colours but share one alpha, which is packed into each of
// them.
void qnvEngine::SetToolColor(const Point3f& flute, const Point3f& shaft, const Point3f& arbor,
                             const Point3f& holder, float alpha)
{
    // The lambdas here and in the methods below capture by reference. They are declared before the
    // call frame, so they and the values they refer to are still alive when the frame is
    // destroyed.
    const auto arguments = [&](std::wostream& out)
    {
        WriteColour(out, flute);
        WriteColour(out, shaft);
        WriteColour(out, arbor);
        WriteColour(out, holder);
        out << L" alpha=" << alpha;
    };
    const auto record = [&](qnvBinRecorder& r) { r.SetToolPartColors(flute, shaft, arbor, holder, alpha); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetToolPartColors, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    qnvParameters& p = *m_parameters;
    p.cuttingEdgeColor = qnvColorData::FromFloats(flute.x, flute.y, flute.z, alpha);
    p.nonCuttingEdgeColor = qnvColorData::FromFloats(shaft.x, shaft.y, shaft.z, alpha);
    p.arborColor = qnvColorData::FromFloats(arbor.x, arbor.y, arbor.z, alpha);
    p.holderColor = qnvColorData::FromFloats(holder.x, holder.y, holder.z, alpha);
}

// This overload changes the cutting edge colour alone; shaft, arbor and holder keep what the other
// overload last gave them.
void qnvEngine::SetToolColor(float red, float green, float blue, float alpha)
{
    const auto arguments = [&](std::wostream& out)
    { out << L" r=" << red << L" g=" << green << L" b=" << blue << L" a=" << alpha; };
    const auto record = [&](qnvBinRecorder& r) { r.SetToolColor(red, green, blue, alpha); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetToolColor, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_parameters->cuttingEdgeColor = qnvColorData::FromFloats(red, green, blue, alpha);
}

void qnvEngine::SetToolVisibility(bool visible)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetToolVisibility);
    m_parameters->toolShown = visible;
}

void qnvEngine::SetDisplayToolFrame(const MATH::Frame<float>& placement)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDisplayToolFrame);
    m_parameters->toolDisplayFrame = placement;
}

// The switch is kept as an integer draw option, 1 for on and 0 for off.
void qnvEngine::EnableCustomToolDraw(bool on)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::EnableCustomToolDraw);
    m_parameters->drawOption = on ? 1 : 0;
}

void qnvEngine::SetDisplayTool(ToolPointer tool)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDisplayTool);
    // Built first: a null tool throws before the old one is released.
    const misc::qnAutoPointer<qnvTool> made = MakeDisplayTool(tool, 0, m_parameters->cuttingTolerance);
    m_parameters->SetDisplayTool(made);
}

void qnvEngine::SetDisplayTools(const std::vector<DisplayToolEntry>& tools)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDisplayTools);
    // The new list is built completely before it is handed over, so a tool that throws during
    // conversion leaves the current display tools as they were.
    std::vector<qnvDisplayToolEntry> entries;
    entries.reserve(tools.size());
    for (const DisplayToolEntry& entry : tools)
    {
        qnvDisplayToolEntry made;
        // The caller's number is used twice, as the index inside the made tool and as the index of
        // its entry, so the two agree.
        made.tool = MakeDisplayTool(entry.tool, entry.number, m_parameters->cuttingTolerance);
        made.index = entry.number;
        made.position = entry.frame;
        entries.push_back(made);
    }
    m_parameters->SetDisplayTools(entries);
}

// Only mode 1 turns mesh rendering on; any other value turns it off. For modes 0 and 1 the result
// is the mode in force before the call: switching from 0 to 1 returns 1 - 1 = 0, and asking for
// the current mode returns that mode.
std::int32_t qnvEngine::SetMeshRenderMode(std::int32_t mode)
{
    const auto arguments = [&](std::wostream& out) { out << L" mode=" << mode; };
    const auto record = [&](qnvBinRecorder& r) { r.SetMeshRenderMode(mode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMeshRenderMode, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const bool on = mode == 1;
    // An unchanged mode returns before the refine lock is taken, so a repeated call neither waits
    // for the refinement nor asks for a redraw.
    if (on == m_meshRenderMode)
        return mode;
    StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
    m_meshRenderMode = on;
    RequestRedraw();
    // The mode is held twice, in the engine for the comparison above and in the render options.
    // Both have to change together under the lock.
    m_parameters->renderOptions.meshRenderMode = on;
    return 1 - mode;
}

// The result is 0 for either value, so it tells the caller nothing about the earlier visibility.
std::int32_t qnvEngine::SetWorkpieceVisibility(bool visible)
{
    const auto arguments = [&](std::wostream& out) { out << L" visible=" << visible; };
    const auto record = [&](qnvBinRecorder& r) { r.SetWorkpieceVisibility(visible); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetWorkpieceVisibility, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_parameters->workpieceShown = visible;
    return 0;
}

void qnvEngine::SetMeshColor(float r, float g, float b, float a)
{
    const auto arguments = [&](std::wostream& out)
    { out << L" r=" << r << L" g=" << g << L" b=" << b << L" a=" << a; };
    const auto record = [&](qnvBinRecorder& rec) { rec.SetMeshColor(r, g, b, a); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMeshColor, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const std::uint32_t colour = qnvColorData::FromFloats(r, g, b, a).ToWord();
    // The comparison uses the packed word, not the floats. Colours that pack to the same word
    // count as equal, and the call then returns without stopping the refinement or redrawing.
    if (colour == m_meshColor)
        return;
    // A real colour change stops the refinement as well as locking it, whereas SetMeshRenderMode
    // and SetShowColorEdges take LockForEngineCall.
    StockRefine::ScopedLock lock = m_refine->StopAndLock();
    m_meshColor = colour;
    RequestRedraw();
}

// Unpacks the same word that SetMeshColor stores, so the values come back in steps of 1/255.
void qnvEngine::GetMeshColor(float& r, float& g, float& b, float& a)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetMeshColor);
    ReadBytes(qnvColorData::FromWord(m_meshColor), r, g, b, a);
}

// The call is recorded although it only looks up a scheme. The returned pointer is not const, so
// the caller can alter the scheme through it.
qnDravikArdevalColorScheme* qnvEngine::GetColorScheme(std::int32_t drawMode)
{
    const auto arguments = [&](std::wostream& out) { out << L" mode=" << drawMode; };
    const auto record = [&](qnvBinRecorder& r) { r.GetColorScheme(drawMode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetColorScheme, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    return m_parameters->GetColorScheme(drawMode);
}

// A shortcut to the deviation scheme. It opens no call frame, so unlike GetColorScheme it passes
// no arguments or record writer on.
qnDravikArdevalColorScheme* qnvEngine::GetPrimaryColorScheme()
{
    return m_parameters->GetColorScheme(WorkpieceDrawModes::WDM_DEVIATION);
}

// The default scheme is the one for colouring by tool; like the primary one it is fetched without
// a call frame.
qnDravikArdevalColorScheme* qnvEngine::GetDefaultColorScheme()
{
    return m_parameters->GetColorScheme(WorkpieceDrawModes::WDM_TOOL);
}

// The deviation modes take their range from the comparison with the targets, and three tool path
// modes take it from a scan over the moves. The units depend on the mode: a length, degrees for
// the height change, and radians per unit of length for the orientation change.
void qnvEngine::GetColorSchemeExtent(std::int32_t drawMode, float& min, float& max)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetColorSchemeExtent);
    QNV_DEBUG_LINE(L" void qnvEngine::GetColorSchemeExtent(WorkpieceDrawModes mode, float& min, float& max)");
    // Set first because several paths below return early. An unsupported mode, a missing workpiece
    // or a target without a mesh all leave the range at 0 to 0.
    min = 0.0f;
    max = 0.0f;
    using namespace WorkpieceDrawModes;
    if (drawMode == WDM_DEVIATION || drawMode == WDM_DEVIATION_OFFSETED)
    {
        if (!m_apWorkpiece)
            return;
        if (!m_targetComparisonHandler)
            misc::ThrowNullPointerAccess();
        // One target without a usable mesh is enough to give up on the whole range, even if the
        // others are ready. With no targets at all the loop does nothing and the calculation goes
        // ahead.
        for (const auto& entry : m_targetComparisonHandler->GetTargets())
        {
            bool hasMesh = false;
            if (!entry.second.target.IsNull())
            {
                const auto resource = entry.second.target->GetTargetResourcePointer();
                hasMesh = resource.Get() != nullptr && !resource->IsNull();
            }
            if (!hasMesh)
            {
                QNV_DEBUG_LINE(L"WDM_DEVIATION (no target yet)");
                return;
            }
        }
        // The deviations have to be calculated first, because the extent is then read from the
        // workpiece they were calculated for.
        m_targetComparisonHandler->CalculateDeviations(*m_apWorkpiece, *m_simulationList, m_progressHandler);
        m_apWorkpiece->GetDeviationExtent(min, max);
        QNV_DEBUG_LINE(L"WDM_DEVIATION (" << min << L" <=" << max << L")");
        return;
    }
    if (drawMode != WDM_TOOL_PATH_SEGMENT_LENGTH && drawMode != WDM_HEIGHT_CHANGE &&
        drawMode != WDM_ORIENTATION_CHANGE)
        return;
    // The limits start inverted so that the first value replaces both: a single move of length 5
    // gives 5 to 5. If no move contributes a value, they are returned in this inverted form.
    float low = 3e38f, high = -3e38f;
    qnvMoveList& moves = m_simulationList->moveList;
    qnvLocalMoveList reader(moves);
    const std::int32_t count = moves.GetMoveCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        qnvToolMove& move = reader.GetMoveCached(i);
        // Moves with the lowest flag bit clear, or without a trace, do not count towards the
        // range. The trace test must stay ahead of the frame reads below, which dereference it.
        if ((move.GetFlags() & 1u) == 0 || move.GetTrace() == nullptr)
            continue;
        const MATH::Frame<float> start = move.GetTrace()->GetStartFrame();
        const MATH::Frame<float> end = move.GetTrace()->GetEndFrame();
        // The straight displacement from the start frame to the end frame. For a curved trace its
        // length is the chord, not the distance travelled.
        Point3f d(end.position.x - start.position.x, end.position.y - start.position.y,
                  end.position.z - start.position.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float value = 0.0f;
        if (drawMode == WDM_TOOL_PATH_SEGMENT_LENGTH)
            value = length;
        else if (drawMode == WDM_HEIGHT_CHANGE)
        {
            // Without displacement there is no direction to measure, and normalising would divide
            // by zero. Such a move is skipped, so a pure rotation does not pull the range towards
            // 0.
            if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
                continue;
            d.Normalize();
            value =
                float(double(ClampedAcos(d.x * d.x + d.y * d.y + 0.0f * d.z)) / 3.141592653589793 * 180.0);
            // acos never returns a negative angle, so the direction comes from the sign of z:
            // straight up gives 90 and straight down gives -90.
            if (d.z < 0.0f)
                value = -value;
        }
        else
        {
            const Point3f a = ToolAxis(start), b = ToolAxis(end);
            // A move that only turns the tool has length 0, so a small distance stands in to avoid
            // dividing by zero. Turning 0.2 rad over a length of 4 gives 0.05, while 0.1 rad on
            // the spot gives 1000, so such moves can dominate the upper limit.
            const float distance = length == 0.0f ? 1e-4f : length;
            value = ClampedAcos(a.x * b.x + a.y * b.y + a.z * b.z) / distance;
        }
        low = std::min(low, value);
        high = std::max(high, value);
    }
    min = low;
    max = high;
    const wchar_t* name = drawMode == WDM_TOOL_PATH_SEGMENT_LENGTH ? L"WDM_TOOL_PATH_SEGMENT_LENGTH ("
                          : drawMode == WDM_HEIGHT_CHANGE          ? L"WDM_HEIGHT_CHANGE ("
                                                                   : L"WDM_ORIENTATION_CHANGE (";
    QNV_DEBUG_LINE(name << min << L" <=" << max << L") ");
}

void qnvEngine::SetSharpEdgeColor(float r, float g, float b, float a)
{
    const auto arguments = [&](std::wostream& out)
    { out << L" r=" << r << L" g=" << g << L" b=" << b << L" a=" << a; };
    const auto record = [&](qnvBinRecorder& rec) { rec.SetSharpEdgeColor(r, g, b, a); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSharpEdgeColor, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The visualizer's getter returns a reference, and assigning through it is what stores the
    // colour.
    m_parameters->GetVertexDataVisualizer()->GetSharpEdgeColor() = qnvColorData::FromFloats(r, g, b, a);
}

void qnvEngine::GetSharpEdgeColor(float& r, float& g, float& b, float& a)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetSharpEdgeColor);
    ReadBytes(m_parameters->GetVertexDataVisualizer()->GetSharpEdgeColor(), r, g, b, a);
}

void qnvEngine::SetShowColorEdges(bool show)
{
    const auto arguments = [&](std::wostream& out) { out << L" show=" << show; };
    const auto record = [&](qnvBinRecorder& r) { r.SetShowColorEdges(show); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetShowColorEdges, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    // The lock is taken before the comparison, so the test and the change see the same state. An
    // unchanged setting returns without a redraw, and the lock is released on either path.
    StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
    if (visualizer->GetShowColorEdges() == show)
        return;
    visualizer->SetShowColorEdges(show);
    RequestRedraw();
}

void qnvEngine::GetShowColorEdges(bool& show)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetShowColorEdges);
    show = m_parameters->GetVertexDataVisualizer()->GetShowColorEdges();
}

// The answer is a constant; no context or driver is queried.
bool qnvEngine::IsOpenGLOutputAvailable()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IsOpenGLOutputAvailable);
    return true;
}

void qnvEngine::SetVerticalSync(bool on)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetVerticalSync);
    ApplyGLErrorPolicies();
    // The swap interval belongs to the current OpenGL context, so the wrapper has to be alive
    // while it is set. GetVerticalSync holds one for the same reason while reading.
    const ArdevalUtil::qnGLContextWrapper context;
    SetSwapIntervalOn(on);
}

void qnvEngine::GetVerticalSync(bool& on)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetVerticalSync);
    ApplyGLErrorPolicies();
    const ArdevalUtil::qnGLContextWrapper context;
    on = IsSwapIntervalOn();
}

// A null argument removes the texture: nothing is built, the old one is released, and the output
// is given a null pointer.
void qnvEngine::SetTexture(const qnvTextureParameters* texture)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTexture);
    // The new texture is built before the old one is touched, so a constructor that throws leaves
    // the current texture in use.
    std::unique_ptr<qnvWorkpieceTexture> made;
    if (texture != nullptr)
        made.reset(new qnvWorkpieceTexture(*texture, m_glResources.get()));
    // Release must come before the assignment below, which destroys the old object.
    if (m_texture)
        m_texture->Release();
    m_texture = std::move(made);
    // The output gets a raw pointer while the engine keeps ownership, so it has to be told after
    // each replacement or it would keep the address of the destroyed texture. If the scene output
    // is null or of another type, the cast gives null and only the engine's own copy changes.
    if (auto* output = dynamic_cast<qnvOpenGLOutput*>(m_sceneOutput.Get()))
        output->SetTexture(m_texture.get());
}
} // namespace Ardeval

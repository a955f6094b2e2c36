// Collision tolerances, safety distances and the collision colouring
// options. Setters store unchecked values into the parameters; getters
// return the parameters' effective values, never the stored ones.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <misc/qnNullPointer.h>

#include <cmath>
#include <sstream>

namespace Ardeval
{
namespace
{
void WriteTolerance(std::wostream& out, float value)
{
    out << L" tol=" << value;
}
} // namespace

// Records the call, then writes "<text><value>" as a line of the engine log.
#define QNV_TOLERANCE_SETTER_FRAME(operation, logText, value)                                                \
    auto arguments = [&](std::wostream& out) { WriteTolerance(out, value); };                                \
    auto record = [&](qnvBinRecorder& r) { r.operation(value); };                                            \
    qnvEngineCallFrame frame(*this, qnvEngineOperation::operation, MakeCallArguments(arguments),             \
                             MakeRecordWriter(record));                                                      \
    {                                                                                                        \
        std::wostringstream line;                                                                            \
        line.precision(8);                                                                                   \
        line << logText << value;                                                                            \
        misc::qnTxtOutputStreamPtr& log = GetLog();                                                          \
        log.WriteString(line.str());                                                                         \
        log.WriteString(misc::TxtLineEnd());                                                                 \
    }

// Overwrites the overall tolerance and the four per-part ones, so order matters. A flute tolerance
// of 0.2 followed by this call with 0.1 leaves the flute at 0.1, while the opposite order keeps
// 0.2. The two rapid tolerances are not touched.
void qnvEngine::SetCollisionTolerance(float tolerance)
{
    // The macro expands to plain declarations in this scope, so the frame lives until the function
    // returns and the stores below happen inside it. The two lambdas are named locals declared
    // before the frame and are therefore destroyed after it. They capture by reference, and the
    // value is named several times in the expansion, so pass a plain variable and not an
    // expression with side effects.
    QNV_TOLERANCE_SETTER_FRAME(SetCollisionTolerance, L"qnvEngine::SetCollisionTolerance tol=", tolerance);
    qnvParameters& p = *m_parameters;
    p.collisionTolerance = tolerance;
    p.fluteCollisionTolerance = tolerance;
    p.shaftCollisionTolerance = tolerance;
    p.arborCollisionTolerance = tolerance;
    p.holderCollisionTolerance = tolerance;
}

// Narrows the setting to the flute; the overall value and the other parts keep theirs until the
// next SetCollisionTolerance, which overwrites this one too.
void qnvEngine::SetFluteCollisionTolerance(float tolerance)
{
    QNV_TOLERANCE_SETTER_FRAME(SetFluteCollisionTolerance, L"qnvEngine::SetFluteCollisionTolerance tol=",
                               tolerance);
    m_parameters->fluteCollisionTolerance = tolerance;
}

void qnvEngine::SetShaftCollisionTolerance(float tolerance)
{
    QNV_TOLERANCE_SETTER_FRAME(SetShaftCollisionTolerance, L"qnvEngine::SetShaftCollisionTolerance tol=",
                               tolerance);
    m_parameters->shaftCollisionTolerance = tolerance;
}

void qnvEngine::SetArborCollisionTolerance(float tolerance)
{
    QNV_TOLERANCE_SETTER_FRAME(SetArborCollisionTolerance, L"qnvEngine::SetArborCollisionTolerance tol=",
                               tolerance);
    m_parameters->arborCollisionTolerance = tolerance;
}

void qnvEngine::SetHolderCollisionTolerance(float tolerance)
{
    QNV_TOLERANCE_SETTER_FRAME(SetHolderCollisionTolerance, L"qnvEngine::SetHolderCollisionTolerance tol=",
                               tolerance);
    m_parameters->holderCollisionTolerance = tolerance;
}

// Independent of SetCollisionTolerance, which leaves this field alone, so the two can be called in
// either order.
void qnvEngine::SetRapidCollisionTolerance(float tolerance)
{
    QNV_TOLERANCE_SETTER_FRAME(SetRapidCollisionTolerance, L"qnvEngine::SetRapidTolerance tol=", tolerance);
    m_parameters->rapidCollisionTolerance = tolerance;
}

// Also outside the group that SetCollisionTolerance writes; only this setter changes the field
// here.
void qnvEngine::SetRapidAccelerationTolerance(float tolerance)
{
    QNV_TOLERANCE_SETTER_FRAME(SetRapidAccelerationTolerance,
                               L"qnvEngine::SetRapidAccelerationTolerance tol=", tolerance);
    m_parameters->rapidAccelerationTolerance = tolerance;
}

#undef QNV_TOLERANCE_SETTER_FRAME

// Builds the same frame as the tolerance macro but writes no line to the engine log. The last
// statement has no semicolon because the call site supplies it. It must not be wrapped in its own
// block, or the frame would end before the value is stored.
#define QNV_SAFETY_SETTER_FRAME(operation, value)                                                            \
    auto arguments = [&](std::wostream& out) { out << L" dist=" << value; };                                 \
    auto record = [&](qnvBinRecorder& r) { r.operation(value); };                                            \
    qnvEngineCallFrame frame(*this, qnvEngineOperation::operation, MakeCallArguments(arguments),             \
                             MakeRecordWriter(record))

// Works like SetCollisionTolerance for distances: one value replaces the overall and all four part
// distances. Part-specific distances have to be set after this call to survive. With 2.0 here and
// then 5.0 for the holder, the holder ends at 5.0 and the rest at 2.0.
void qnvEngine::SetSafetyDistance(float distance)
{
    // As with the tolerances, the frame is built before the first store, so it covers all five
    // assignments.
    QNV_SAFETY_SETTER_FRAME(SetSafetyDistance, distance);
    qnvParameters& p = *m_parameters;
    p.safetyDistance = distance;
    p.fluteSafetyDistance = distance;
    p.shaftSafetyDistance = distance;
    p.arborSafetyDistance = distance;
    p.holderSafetyDistance = distance;
}

// Changes the flute distance alone; a later SetSafetyDistance replaces it.
void qnvEngine::SetFluteSafetyDistance(float distance)
{
    QNV_SAFETY_SETTER_FRAME(SetFluteSafetyDistance, distance);
    m_parameters->fluteSafetyDistance = distance;
}

void qnvEngine::SetShaftSafetyDistance(float distance)
{
    QNV_SAFETY_SETTER_FRAME(SetShaftSafetyDistance, distance);
    m_parameters->shaftSafetyDistance = distance;
}

void qnvEngine::SetArborSafetyDistance(float distance)
{
    QNV_SAFETY_SETTER_FRAME(SetArborSafetyDistance, distance);
    m_parameters->arborSafetyDistance = distance;
}

// The stored holder distance is not compared with the overall one, so it may be smaller or larger.
void qnvEngine::SetHolderSafetyDistance(float distance)
{
    QNV_SAFETY_SETTER_FRAME(SetHolderSafetyDistance, distance);
    m_parameters->holderSafetyDistance = distance;
}

#undef QNV_SAFETY_SETTER_FRAME

// The getters below share one operation value, including those for safety distances, so the frame
// does not tell which of them ran. No argument or record writer is passed, unlike in the setters.
#define QNV_GETTER_FRAME qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCollisionToleranceValue)

// The current workpiece goes along as a raw pointer, because the parameters work out the effective
// tolerance with it. Do not expect the number last given to SetCollisionTolerance to come back
// unchanged.
float qnvEngine::GetCollisionTolerance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetCollisionTolerance(m_apWorkpiece.Get());
}

float qnvEngine::GetFluteCollisionTolerance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetFluteCollisionTolerance(m_apWorkpiece.Get());
}

float qnvEngine::GetShaftCollisionTolerance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetShaftCollisionTolerance(m_apWorkpiece.Get());
}

float qnvEngine::GetArborCollisionTolerance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetArborCollisionTolerance(m_apWorkpiece.Get());
}

float qnvEngine::GetHolderCollisionTolerance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetHolderCollisionTolerance(m_apWorkpiece.Get());
}

// The rapid tolerances are resolved in the same way as the part tolerances, with the workpiece as
// input.
float qnvEngine::GetRapidCollisionTolerance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetRapidCollisionTolerance(m_apWorkpiece.Get());
}

float qnvEngine::GetRapidAccelerationTolerance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetRapidAccelerationTolerance(m_apWorkpiece.Get());
}

// Safety distances are asked for without the workpiece, unlike the tolerances, so they depend on
// the parameters object alone.
float qnvEngine::GetSafetyDistance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetSafetyDistance();
}

float qnvEngine::GetFluteSafetyDistance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetFluteSafetyDistance();
}

float qnvEngine::GetShaftSafetyDistance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetShaftSafetyDistance();
}

float qnvEngine::GetArborSafetyDistance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetArborSafetyDistance();
}

float qnvEngine::GetHolderSafetyDistance()
{
    QNV_GETTER_FRAME;
    return m_parameters->GetHolderSafetyDistance();
}

#undef QNV_GETTER_FRAME

// Passes the colour straight to the visualiser; unlike the other colouring options here, it is not
// stored in collisionColorMode.
void qnvEngine::SetCollisionColor(float r, float g, float b, float a)
{
    auto arguments = [&](std::wostream& out)
    { out << L" r=" << r << L" g=" << g << L" b=" << b << L" a=" << a; };
    // The recorder is called rec here because a lambda parameter named r would hide the red
    // component.
    auto record = [&](qnvBinRecorder& rec) { rec.SetCollisionColor(r, g, b, a); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCollisionColor, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Binds to the parameters' own pointer and takes no extra share of ownership; the visualiser
    // is used only within this call.
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    // Without a visualiser the call throws and no colour is set. The frame already exists at that
    // point, so it is unwound by the exception.
    if (!visualizer)
        misc::ThrowNullPointerAccess();
    visualizer->SetCollisionColor(qnvColorData::FromFloats(r, g, b, a));
}

void qnvEngine::SetProjectedCollisionColor(bool on)
{
    auto arguments = [&](std::wostream& out) { out << L" on=" << on; };
    auto record = [&](qnvBinRecorder& r) { r.SetProjectedCollisionColor(on); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetProjectedCollisionColor, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Writes one flag of the mode directly, without the comparison and the GetDrawModeState call
    // that SetCollisionColorMode makes.
    m_parameters->collisionColorMode.projectedCollisionColor = on;
}

void qnvEngine::GetProjectedCollisionColor(bool& on)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetProjectedCollisionColor);
    // Gives back the stored flag as it is; there is no effective value to derive, in contrast to
    // the tolerances.
    on = m_parameters->collisionColorMode.projectedCollisionColor;
}

void qnvEngine::SetMarkCollidingElementsOnly(bool on)
{
    auto arguments = [&](std::wostream& out) { out << L" on=" << on; };
    auto record = [&](qnvBinRecorder& r) { r.SetMarkCollidingElementsOnly(on); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMarkCollidingElementsOnly, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Leaves the other two flags of the mode as they are, so it can be combined freely with
    // SetProjectedCollisionColor.
    m_parameters->collisionColorMode.markCollidingElementsOnly = on;
}

void qnvEngine::GetMarkCollidingElementsOnly(bool& on)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetMarkCollidingElementsOnly);
    on = m_parameters->collisionColorMode.markCollidingElementsOnly;
}

// Replaces all three colouring flags at once, including collisionColoring, which has no setter of
// its own among these methods.
void qnvEngine::SetCollisionColorMode(const ArdevalUtil::qnvCollisionColorMode& mode)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" coloring=" << mode.collisionColoring << L" projected=" << mode.projectedCollisionColor
            << L" markOnly=" << mode.markCollidingElementsOnly;
    };
    auto record = [&](qnvBinRecorder& r) { r.SetCollisionColorMode(mode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCollisionColorMode, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    ArdevalUtil::qnvCollisionColorMode& stored = m_parameters->collisionColorMode;
    // An unchanged mode returns before the store and the GetDrawModeState call. The frame with its
    // record writer has been built by then, so such a call still passes through it. A new field in
    // the mode must be added to this comparison, or a change to it alone would be dropped.
    if (stored.collisionColoring == mode.collisionColoring &&
        stored.projectedCollisionColor == mode.projectedCollisionColor &&
        stored.markCollidingElementsOnly == mode.markCollidingElementsOnly)
        return;
    // The new mode has to be in place before the parameters are called on the next line.
    stored = mode;
    m_parameters->GetDrawModeState(2);
}

void qnvEngine::GetCollisionColorMode(ArdevalUtil::qnvCollisionColorMode& mode)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCollisionColorMode);
    // Copies the whole mode out, so later changes to the engine do not show in the caller's
    // object.
    mode = m_parameters->collisionColorMode;
}
} // namespace Ardeval

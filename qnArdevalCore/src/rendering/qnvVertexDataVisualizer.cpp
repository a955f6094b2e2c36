/*
 * Turns what is stored at a stock vertex (move index, packed deviation word, chunk id, collision
 * flag) into a display colour by the rule of the current colouring mode. The compute methods first
 * let FillDeviation ask the active distance proxy for a missing deviation and then run Colour; the
 * get methods run Colour on the data as it stands. Outside the raw operation mode, Colour starts
 * from the default colour, lets the rule replace it, then applies the collision colour, the
 * highlight and the default alpha in that order. Schemes, tool map and chunk lookup are read here,
 * so they must be set beforehand.
 */
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

constexpr double kDegreesPerRadian = 57.29577951308232;

float DotProduct(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length(const Point& a)
{
    return std::sqrt(DotProduct(a, a));
}

// Rounding can push the dot product of two unit vectors slightly past 1, for example to 1.0000001,
// and acos or asin would then return NaN.
float ClampUnit(float v)
{
    return std::min(1.0f, std::max(-1.0f, v));
}

Point ToolAxis(const MATH::Frame<float>& frame)
{
    return MATH::Quaternion<float>::Rotate(frame.orientation, Point(0.0f, 0.0f, 1.0f));
}

// The low seven bits of the word hold a target id, which Colour reads with word & 0x7F. The shift
// drops them and keeps the sign of the compact float above them.
float Decode(std::int32_t word)
{
    return UnpackCompactFloat(word >> 7);
}

// The colouring modes whose rule reads the vertex's move.
constexpr bool ModeReadsMove(std::int32_t mode)
{
    // The numbers have to match the modes whose case in Colour tests move. A mode missing here
    // gets a null move there and is coloured as if the vertex had none.
    return mode == 1 || mode == 3 || mode == 4 || mode == 7 || mode == 9 || mode == 17 || mode == 9999;
}

// The step scan's item, null for an empty scheme; returning the entry keeps
// the caller's colour out of memory.
[[gnu::always_inline]] inline const qnvColorData* StepColour(const qnvColorSchemeEntries& scheme, float value)
{
    const std::size_t n = scheme.size();
    if (n == 0)
        return nullptr;
    const qnvColorSchemeEntry* e = scheme.data();
    // With a single entry the value does not matter. Otherwise everything up to and including the
    // first bound takes the first colour.
    if (n == 1 || value <= e[0].first)
        return &e[0].second;
    // An entry covers the range above the previous bound up to and including its own. With bounds
    // 0, 1 and 2, the value 1 gives the second entry and 1.5 the third; 7 matches no range and
    // falls through to the last entry, as does a NaN.
    for (std::size_t i = 1; i < n; ++i)
        if (e[i - 1].first < value && value <= e[i].first)
            return &e[i].second;
    return &e[n - 1].second;
}

// Leaves color as it was when the scheme is empty, so the caller's default colour survives.
[[gnu::always_inline]] inline void Step(const qnvColorSchemeEntries& scheme, float value, qnvColorData& color)
{
    if (const qnvColorData* c = StepColour(scheme, value))
        color = *c;
}

// Picks by position instead of by value. A scheme too short for the index leaves color untouched
// and returns false.
bool ItemAt(const qnvColorSchemeEntries& scheme, std::size_t index, qnvColorData& color)
{
    if (index >= scheme.size())
        return false;
    color = scheme[index].second;
    return true;
}

// Wraps around instead of saturating: 255 raised by 1 becomes 0. The result therefore differs from
// the input for any step that is not a multiple of 256.
std::uint8_t StepByte(std::uint8_t byte, int by)
{
    return static_cast<std::uint8_t>((byte + by) & 0xFF);
}

qnvColorData Raised(const qnvColorData& c, int by)
{
    return qnvColorData(StepByte(c.red, by), StepByte(c.green, by), StepByte(c.blue, by), c.alpha);
}

// The rules that read a move's trace frames, out of line: their frame copies
// would otherwise widen every vertex's call.
[[gnu::noinline]] void ToolPathLengthRule(const qnvToolTrace& trace, const qnvColorSchemeEntries& scheme,
                                          qnvColorData& result)
{
    // Measures the straight distance between the two end positions, so an arc counts with its
    // chord and a full circle with zero.
    const Point t = trace.GetEndFrame().position - trace.GetStartFrame().position;
    Step(scheme, Length(t), result);
}

[[gnu::noinline]] void OrientationChangeRule(const qnvToolTrace& trace, const qnvColorSchemeEntries& scheme,
                                             qnvColorData& result)
{
    const MATH::Frame<float> start = trace.GetStartFrame();
    const MATH::Frame<float> end = trace.GetEndFrame();
    float distance = Length(end.position - start.position);
    // A move that turns on the spot would divide by zero. With the small substitute, a 90 degree
    // turn gives a large but finite 900000 degrees per unit length, and a move that neither turns
    // nor travels gives 0.
    if (distance == 0.0f)
        distance = 1e-4f;
    const double angle = std::acos(ClampUnit(DotProduct(ToolAxis(start), ToolAxis(end)))) * kDegreesPerRadian;
    Step(scheme, static_cast<float>(angle / distance), result);
}

[[gnu::noinline]] void HeightChangeRule(const qnvToolTrace& trace, const qnvColorSchemeEntries& scheme,
                                        qnvColorData& result)
{
    const MATH::Frame<float> start = trace.GetStartFrame();
    const MATH::Frame<float> end = trace.GetEndFrame();
    const Point t = end.position - start.position;
    const float tLength = Length(t);
    if (tLength == 0.0f)
    {
        // Without travel there is no climb angle, so the first item is taken directly instead of
        // by value.
        ItemAt(scheme, 0, result);
        return;
    }
    // The sum of the two unit axes points along their bisector, which serves as the mean tool axis
    // of the move.
    const Point s = ToolAxis(start) + ToolAxis(end);
    const float sLength = Length(s);
    // Opposite axes leave no direction to measure the climb against.
    if (sLength == 0.0f)
        return;
    // The cosine between the travel and the mean axis equals the sine of the climb above the plane
    // across that axis. For travel (1, 0, 1) and both axes (0, 0, 1), the dot product 2 over 1.414
    // * 2 gives 0.707, hence 45 degrees; a plunge straight against the axis gives -90.
    const float sine = ClampUnit(DotProduct(t, s) / (tLength * sLength));
    Step(scheme, static_cast<float>(std::asin(sine) * kDegreesPerRadian), result);
}
} // namespace

qnvVertexDataVisualizer::qnvVertexDataVisualizer()
    : m_defaultProxy(new qnvGEDistanceProxy_NotImplemented()), m_activeProxy(m_defaultProxy)
{
    // The default proxy is active from the start, so FillDeviation has an object to call before
    // SetDistanceProxy has run.
    m_activeProxyObject = m_activeProxy.Get();
    UpdateTextureColors();
}

std::int32_t qnvVertexDataVisualizer::ColoringModeOfDrawMode(std::int32_t drawMode)
{
    using namespace WorkpieceDrawModes;
    switch (drawMode)
    {
    case WDM_TOOL:
        return kTool;
    case WDM_DEVIATION:
        return kDeviation;
    case WDM_TOOL_PATH_SEGMENT_LENGTH:
        return kToolPathLength;
    case WDM_ORIENTATION_CHANGE:
        return kOrientationChange;
    case WDM_HEIGHT_CHANGE:
        return kHeightChange;
    case WDM_OPERATION:
        return kOperation;
    case WDM_CHUNKS:
        return kChunks;
    case WDM_TEXTURE:
        return kTexture;
    case WDM_WDM_TEXTURE_PLUS_COLLISIONS:
        return kTextureCollisions;
    case WDM_TARGET_COLOR:
        return kTargetColor;
    case WDM_TOLERANCE:
        return kTolerance;
    case WDM_CUT_MARKER:
        return kCutMarker;
    case WDM_DEVIATION_OFFSETED:
        return kDeviationOffset;
    case WDM_MOVE_FLAGS:
        return kMoveFlags;
    // The raw operation mode has no draw mode of its own name: its colouring mode number is
    // accepted as the draw mode and passed through.
    case kRawOperation:
        return kRawOperation;
    default:
        return kSolid;
    }
}

// Returns false and leaves color alone when the scheme is empty; otherwise some entry applies,
// because values beyond either end take the outermost one.
bool qnvVertexDataVisualizer::LookupStep(const qnvColorSchemeEntries& scheme, float value, qnvColorData& color)
{
    const qnvColorData* c = StepColour(scheme, value);
    if (c == nullptr)
        return false;
    color = *c;
    return true;
}

qnvColorScheme& qnvVertexDataVisualizer::GetSchemeForDrawMode(std::int32_t drawMode)
{
    // Casting the const away is valid here because this overload runs on a non-const object; the
    // selection stays in one place, the const overload.
    return const_cast<qnvColorScheme&>(static_cast<const qnvVertexDataVisualizer&>(*this).GetSchemeForDrawMode(drawMode));
}

const qnvColorScheme& qnvVertexDataVisualizer::GetSchemeForDrawMode(std::int32_t drawMode) const
{
    using namespace WorkpieceDrawModes;
    switch (drawMode)
    {
    case WDM_DEVIATION:
        return m_deviationScheme;
    case WDM_OPERATION:
        return m_operationScheme;
    case WDM_TOOL_PATH_SEGMENT_LENGTH:
        return m_toolPathScheme;
    case WDM_HEIGHT_CHANGE:
        return m_heightChangeScheme;
    case WDM_ORIENTATION_CHANGE:
        return m_orientationChangeScheme;
    case WDM_CHUNKS:
        return m_chunksScheme;
    case WDM_TOLERANCE:
        return m_toleranceScheme;
    case WDM_CUT_MARKER:
        return m_cutMarkerScheme;
    case WDM_DEVIATION_OFFSETED:
        return m_offsetDeviationScheme;
    case WDM_MOVE_FLAGS:
        return m_moveFlagScheme;
    // Draw modes without a scheme of their own, such as the texture modes, share the tool scheme,
    // so a change made through the returned reference for one of them alters tool colours.
    default:
        return m_toolScheme;
    }
}

// With the debug setting on, a vertex without a move never reads as lying below the offset: its
// deviation is mirrored about the offset value. For an offset of 0.5, a deviation of 0.2 becomes
// 0.8, while 0.9 stays as it is.
float qnvVertexDataVisualizer::ApplyUntouchedRule(float d, bool movePresent, const qnvColorScheme& scheme) const
{
    if (movePresent || !qnvEngineDebug::GetInstance()->m_GEUntouchedAreasAllwaysExcess.value)
        return d;
    const float o = scheme.GetOffsetValue();
    return o > d ? 2.0f * o - d : d;
}

// Inlined into both colouring operations: it runs once per vertex. Fixed is
// the colouring mode when the caller knows it (the rule's branch is then
// chosen at compile time), else kAnyColoringMode.
template <std::int32_t Fixed, typename MoveOf, typename ToolIndexOf>
[[gnu::always_inline]] inline void qnvVertexDataVisualizer::Colour(const qnvVertexData& data, std::int32_t moveCount,
                                                                   std::int32_t drawMove, const MoveOf& moveOf,
                                                                   const ToolIndexOf& toolIndexOf,
                                                                   qnvColorData& color) const
{
    const std::int32_t mode = Fixed == kAnyColoringMode ? m_coloringMode : Fixed;
    // Rules that find nothing to show simply leave this default in place. An alpha coming from a
    // scheme entry is lost, since the final word takes its alpha from m_defaultColor.
    qnvColorData result = m_defaultColor;
    const std::int32_t index = data.GetMoveIndex();
    // Guards each use of moveOf. The callers pass a count of 0 when there is no simulation list,
    // so their lambdas never dereference a null list.
    const bool present = index >= 0 && index < moveCount;
    // Only the rules that read the move fetch it (the collision override
    // below once the vertex itself asks for it): a fetch goes through the
    // move cache and costs more than most rules.
    const qnvToolMove* move = present && ModeReadsMove(mode) ? &moveOf(index) : nullptr;
    bool collisionOverride = false;
    // Renderers of neighbouring sub-volumes fill one nail's word at once.
    const std::int32_t word = __atomic_load_n(&data.deviation, __ATOMIC_RELAXED);
    switch (mode)
    {
    case kSolid:
        collisionOverride = true;
        break;
    case kTool:
        collisionOverride = true;
        // An index at or beyond the move count has no move to ask for its tool; the index itself
        // is then looked up in the tool scheme as a value.
        if (move != nullptr)
        {
            if (!m_toolScheme.empty())
            {
                // The position comes from m_toolMap, which was built from the scheme as it stood
                // at the last UpdateToolColorMap. Clamping keeps it inside a scheme that has
                // become shorter since.
                const std::int32_t i = toolIndexOf(*move);
                const std::int32_t last = static_cast<std::int32_t>(m_toolScheme.size()) - 1;
                result = m_toolScheme[static_cast<std::size_t>(std::min(std::max(i, 0), last))].second;
            }
        }
        else if (index >= 0)
            Step(m_toolScheme, static_cast<float>(index), result);
        break;
    case kDeviation:
    case kDeviationOffset:
    {
        if (word == -1)
        {
            QNV_DEBUG_LINE(L"!vData.IsSetAdditionalValue()");
            break;
        }
        // Like -1, INT_MAX is not a packed deviation and must not reach Decode; the vertex keeps
        // the default colour.
        if (word == INT_MAX)
            break;
        const qnvColorScheme& scheme = mode == kDeviation ? m_deviationScheme : m_offsetDeviationScheme;
        float d = Decode(word);
        if (!present)
            d = ApplyUntouchedRule(d, present, scheme);
        // The offset comes off after the mirroring, which works on the unshifted value. With
        // offset 0.5 and deviation 0.2 on an untouched vertex, mirroring gives 0.8 and the scheme
        // sees 0.3; without mirroring it sees -0.3.
        if (mode == kDeviationOffset)
            d -= scheme.GetOffsetValue();
        Step(scheme, d, result);
        break;
    }
    case kToolPathLength:
        if (move != nullptr && move->GetTrace() != nullptr)
            ToolPathLengthRule(*move->GetTrace(), m_toolPathScheme, result);
        break;
    case kOrientationChange:
        if (move != nullptr && move->GetTrace() != nullptr)
            OrientationChangeRule(*move->GetTrace(), m_orientationChangeScheme, result);
        break;
    case kHeightChange:
        if (move != nullptr && move->GetTrace() != nullptr)
            HeightChangeRule(*move->GetTrace(), m_heightChangeScheme, result);
        break;
    case kOperation:
        collisionOverride = true;
        if (move != nullptr)
            Step(m_operationScheme, static_cast<float>(move->GetParameters().operationId), result);
        break;
    case kChunks:
        if (data.chunkId != -1)
        {
            // Chunk ids are stored local to the lookup and become global before a colour is
            // chosen. Global ids beyond the scheme start over: with 8 entries, id 10 takes entry
            // 2. A negative global id keeps the default colour.
            const std::int32_t g = TranslateLocalChunkIdToGlobal(m_chunkLookup.localToGlobal,
                                                                 m_chunkLookup.defaultGlobalId, data.chunkId);
            if (g >= 0 && !m_chunksScheme.empty())
                result = m_chunksScheme[static_cast<std::size_t>(g) % m_chunksScheme.size()].second;
        }
        break;
    case kTextureCollisions:
        collisionOverride = true;
        result = present ? m_cutTextureColor : m_uncutTextureColor;
        break;
    case kTexture:
        result = present ? m_cutTextureColor : m_uncutTextureColor;
        break;
    case kTargetColor:
        if (word != -1 && word != INT_MAX)
        {
            const auto target = m_targets.find(word & 0x7F);
            if (target != m_targets.end())
                result = target->second.color;
        }
        break;
    case kTolerance:
        if (word != -1 && word != INT_MAX)
        {
            // The thresholds belong to the target named in the low seven bits. Without an entry
            // for that id there is nothing to compare with, and the default colour stays.
            const auto target = m_targets.find(word & 0x7F);
            if (target == m_targets.end())
                break;
            float d = Decode(word);
            // The mirroring uses the offset of the deviation scheme, not one of the tolerance
            // scheme, so changing the former also affects this mode.
            if (!present)
                d = ApplyUntouchedRule(d, present, m_deviationScheme);
            // Reduces the deviation to -1 below the gouge threshold, 1 from the excess threshold
            // upwards and 0 between them. With thresholds -0.1 and 0.2, the deviation -0.1 gives 0
            // and 0.2 gives 1. The tolerance scheme needs bounds that separate these three values.
            const float value = d < target->second.gougeThreshold ? -1.0f
                                : d < target->second.excessThreshold ? 0.0f
                                                                      : 1.0f;
            Step(m_toleranceScheme, value, result);
        }
        break;
    case kCutMarker:
        collisionOverride = true;
        // Tests the stored index and not present, so a vertex is marked even when its move is not
        // in the current list.
        if (index != -1)
            ItemAt(m_cutMarkerScheme, 0, result);
        break;
    case kMoveFlags:
        if (move != nullptr)
        {
            const std::uint32_t flags = move->GetFlags();
            // A move may carry several of these flags, and the first one tested wins. For flags
            // 0x20100 the test of 0x100 comes before that of 0x20000, so item 3 is taken and not
            // item 2.
            const std::size_t item = (flags & 0x40000u) ? 5
                                     : (flags & 0x200u)  ? 4
                                     : (flags & 0x100u)  ? 3
                                     : (flags & 0x20000u) ? 2
                                     : (flags & 0x10000u) ? 1
                                                          : 0;
            ItemAt(m_moveFlagScheme, item, result);
        }
        break;
    case kRawOperation:
        // The word carries an id, not a colour. Returning here keeps the collision colour, the
        // highlight and the alpha replacement from altering its bits; all bits set stands for no
        // move.
        color = qnvColorData::FromWord(move != nullptr ? static_cast<std::uint32_t>(move->GetParameters().operationId)
                                                       : 0xFFFFFFFFu);
        return;
    default:
        QNV_DEBUG_LINE(L"WARNING: Unknown color-scheme! Using default-color!");
        break;
    }
    // The vertex flag is tested first because it is cheap. The collision colour also needs the 0x2
    // flag on the move itself, which may have to be fetched just for this.
    if (collisionOverride && present && data.flag0 != 0 && m_showCollisions)
    {
        if (move == nullptr)
            move = &moveOf(index);
        if ((move->GetFlags() & 0x2u) != 0)
            result = m_collisionColor;
    }
    // The highlight comes last and so covers a collision colour. A setting of -1 highlights the
    // vertices whose index is -1; anything below -1 switches the highlight off.
    if (drawMove >= -1 && drawMove == index)
        result = kHighlightColor;
    // Alpha joined as a word: a byte store into result read back as a word
    // stalls the store buffer on every vertex.
    color = qnvColorData::FromWord((result.ToWord() & 0x00FFFFFFu) | std::uint32_t(m_defaultColor.alpha) << 24);
}

// Colours from the data as it stands and fills nothing in: a vertex whose deviation is still -1
// gets the default colour in the deviation modes.
void qnvVertexDataVisualizer::GetVertexColor(const qnvVertexData& data, qnvColorData& color) const
{
    const std::int32_t count = m_simulationList != nullptr ? m_simulationList->moveList.GetMoveCount() : 0;
    Colour<kAnyColoringMode>(
        data, count, qnvEngineDebug::GetInstance()->m_DrawMove.value,
        [this](std::int32_t i) -> const qnvToolMove& { return m_simulationList->moveList.GetMoveUnsafe(i); },
        [this](const qnvToolMove& move) { return GetToolColorIndex(move); }, color);
}

// Works through parallel arrays: vertices, data and colors must each hold count elements.
// Deviations computed on the way are stored in data, so a later run over the same data finds them
// there.
void qnvVertexDataVisualizer::ComputeVertexColors(const ArdevalUtil::qnvTriangleVertex* vertices, qnvVertexData* data,
                                                  std::size_t count, std::uint32_t* colors) const
{
    const std::int32_t moveCount = m_simulationList != nullptr ? m_simulationList->moveList.GetMoveCount() : 0;
    // The debug setting is read once for the run, not once per vertex.
    const std::int32_t drawMove = qnvEngineDebug::GetInstance()->m_DrawMove.value;
    const auto moveOf = [this](std::int32_t i) -> const qnvToolMove& {
        return m_simulationList->moveList.GetMoveUnsafe(i);
    };
    const auto toolIndexOf = [this](const qnvToolMove& move) { return GetToolColorIndex(move); };
    // The mode arrives as a type, so each call below instantiates its own loop, with the switch in
    // Colour already decided for a fixed mode.
    const auto run = [&](auto fixed) {
        for (std::size_t i = 0; i < count; ++i)
        {
            if (data[i].deviation == -1)
                FillDeviation(vertices[i].position, vertices[i].normal, data[i]);
            qnvColorData c;
            Colour<decltype(fixed)::value>(data[i], moveCount, drawMove, moveOf, toolIndexOf, c);
            colors[i] = c.ToWord();
        }
    };
    // The stock's usual modes get a loop of their own rule.
    switch (m_coloringMode)
    {
    case kDeviation:
        run(std::integral_constant<std::int32_t, kDeviation>());
        break;
    case kSolid:
        run(std::integral_constant<std::int32_t, kSolid>());
        break;
    default:
        run(std::integral_constant<std::int32_t, kAnyColoringMode>());
        break;
    }
}

// Moves and the tool list come from context instead of m_simulationList, which may be null here.
// The tool map is still this object's, so it has to fit the tools of that context.
void qnvVertexDataVisualizer::GetVertexColorCached(const qnvVertexData& data, qnvMoveListView& context,
                                                   qnvColorData& color) const
{
    const std::int32_t count = context.GetLocal().GetMoveList().GetMoveCount();
    Colour<kAnyColoringMode>(
        data, count, qnvEngineDebug::GetInstance()->m_DrawMove.value,
        [&context](std::int32_t i) -> const qnvToolMove& { return context.GetMoveCached(i); },
        [this, &context](const qnvToolMove& move) { return GetToolColorIndex(move, context); }, color);
}

void qnvVertexDataVisualizer::FillDeviation(const float position[3], const float normal[3],
                                            qnvVertexData& data) const
{
    // A filled word is kept, even after another proxy has become active. It must be set back to -1
    // before a new value can be computed.
    if (data.deviation != -1)
        return;
    // These are the modes whose rule in Colour reads the deviation word. A new mode that reads it
    // has to be added here, or its vertices keep -1.
    if (m_coloringMode != kDeviation && m_coloringMode != kTargetColor && m_coloringMode != kTolerance &&
        m_coloringMode != kDeviationOffset)
        return;
    std::int32_t targetId = 0;
    const float v = m_activeProxyObject->GetDeviation(Point(position[0], position[1], position[2]),
                                                      Point(normal[0], normal[1], normal[2]), data.GetMoveIndex(),
                                                      targetId);
    // Packs the deviation and the target id into the one word that Colour later splits again with
    // Decode and the seven-bit mask.
    EncodeGougeExcessValue(data.deviation, v, targetId);
}

void qnvVertexDataVisualizer::ComputeVertexColor(const float position[3], const float normal[3],
                                                 qnvVertexData& data, qnvColorData& color) const
{
    // Filling has to come first, because GetVertexColor takes a const vertex and cannot make up a
    // missing deviation.
    FillDeviation(position, normal, data);
    GetVertexColor(data, color);
}

void qnvVertexDataVisualizer::ComputeVertexColor(const float position[3], const float normal[3],
                                                 qnvVertexData& data, std::uint32_t& color) const
{
    qnvColorData c;
    ComputeVertexColor(position, normal, data, c);
    color = c.ToWord();
}

void qnvVertexDataVisualizer::ComputeVertexColorCached(const float position[3], const float normal[3],
                                                       qnvMoveListView& context, qnvVertexData& data,
                                                       qnvColorData& color) const
{
    FillDeviation(position, normal, data);
    GetVertexColorCached(data, context, color);
}

// Copies both tables so that the caller's vectors may change or go away afterwards. A null table
// becomes an empty one.
void qnvVertexDataVisualizer::HoldChunkLookup(const std::vector<std::int32_t>* localToGlobal,
                                              const std::vector<std::int32_t>* marks, std::int32_t defaultGlobalId)
{
    auto held = std::make_shared<HeldChunkLookup>();
    if (localToGlobal != nullptr)
        held->localToGlobal = *localToGlobal;
    if (marks != nullptr)
        held->marks = *marks;
    // The addresses are taken while held still owns the object. Moving the shared pointer
    // afterwards leaves the object where it is, so they stay valid as long as m_heldLookup keeps
    // it.
    m_chunkLookup = {&held->localToGlobal, &held->marks, defaultGlobalId};
    m_heldLookup = std::move(held);
}

void qnvVertexDataVisualizer::SetDefaultColor(const qnvColorData& color)
{
    m_defaultColor = color;
    UpdateTextureColors();
}

void qnvVertexDataVisualizer::SetCollisionColor(const qnvColorData& color)
{
    m_collisionColor = color;
    UpdateTextureColors();
}

// Keeps the uncut, cut and collision colours different from one another in RGB. If default and
// collision are both (100, 100, 100), uncut becomes 101 and cut 102 in each channel. If the
// collision colour is 101 instead, uncut stays 100 and cut skips to 102. Must run after any change
// to either source colour.
void qnvVertexDataVisualizer::UpdateTextureColors()
{
    m_uncutTextureColor = m_defaultColor;
    if (m_uncutTextureColor.SameRgb(m_collisionColor))
        m_uncutTextureColor = Raised(m_uncutTextureColor, 1);
    m_cutTextureColor = Raised(m_uncutTextureColor, 1);
    if (m_cutTextureColor.SameRgb(m_collisionColor))
        m_cutTextureColor = Raised(m_uncutTextureColor, 2);
}

void qnvVertexDataVisualizer::GetTextureColors(qnvColorData& uncut, qnvColorData& cut,
                                               qnvColorData& collision) const
{
    uncut = m_uncutTextureColor;
    cut = m_cutTextureColor;
    collision = m_collisionColor;
}

// Maps each tool id to its position in the tool scheme, saving a search per vertex. It reflects
// the scheme and tool list at the time of the call, so a change to either needs another call.
void qnvVertexDataVisualizer::UpdateToolColorMap(const qnvToolList& tools)
{
    m_toolMap.clear();
    for (const qnvToolPointer& tool : tools.GetEntries())
    {
        const std::int32_t id = tool->id;
        if (m_toolMap.count(id) != 0)
            continue;
        std::int32_t index = 0;
        for (std::size_t k = 0; k < m_toolScheme.size(); ++k)
            if (static_cast<std::int32_t>(m_toolScheme[k].first) == id)
            {
                index = static_cast<std::int32_t>(k);
                break;
            }
        m_toolMap.emplace(id, index);
    }
}

std::int32_t qnvVertexDataVisualizer::GetToolColorIndex(const qnvToolMove& move) const
{
    if (m_simulationList == nullptr)
        return 0;
    const auto found = m_toolMap.find(m_simulationList->tools.GetToolEntryOfMove(move.GetParameters()).id);
    return found != m_toolMap.end() ? found->second : 0;
}

std::int32_t qnvVertexDataVisualizer::GetToolColorIndex(const qnvToolMove& move, const qnvMoveListView& context) const
{
    // The entry read in place when the index names one (once per vertex);
    // GetToolEntryOfMove gives the failure otherwise.
    const qnvToolList& tools = context.GetSimulationList().tools;
    // As an unsigned number a negative tool index becomes huge, so the single comparison with the
    // size rejects it as well.
    const std::uint64_t index = static_cast<std::uint64_t>(move.GetParameters().toolIdx);
    const std::vector<qnvToolPointer>& entries = tools.GetEntries();
    const std::int32_t id = index < entries.size() && !entries[index].IsNull()
                                ? entries[index].Get()->id
                                : tools.GetToolEntryOfMove(move.GetParameters()).id;
    const auto found = m_toolMap.find(id);
    return found != m_toolMap.end() ? found->second : 0;
}

// Returns -1 when there is no simulation list or the index lies outside it; the range check has to
// precede GetMoveUnsafe.
std::int32_t qnvVertexDataVisualizer::GetToolIdOfMove(std::int32_t moveIndex) const
{
    if (m_simulationList == nullptr || moveIndex < 0 || moveIndex >= m_simulationList->moveList.GetMoveCount())
        return -1;
    const qnvToolMove& move = m_simulationList->moveList.GetMoveUnsafe(moveIndex);
    return m_simulationList->tools.GetToolEntryOfMove(move.GetParameters()).id;
}

void qnvVertexDataVisualizer::SetDistanceProxy(qnvWorkpiece& stock, const qnvSimulationList& list,
                                               qnvWorkpieceComparer* comparer)
{
    SetActiveDistanceProxy(qnvGEDistanceProxyCreator::CreateFromComparer(stock, list, comparer));
}

void qnvVertexDataVisualizer::ResetDistanceProxy()
{
    SetActiveDistanceProxy(m_defaultProxy);
}

void qnvVertexDataVisualizer::SetActiveDistanceProxy(const misc::qnAutoPointer<qnvGEDistanceProxy>& proxy)
{
    // m_activeProxy holds the object that the raw pointer refers to, so the two must change
    // together. The raw pointer spares FillDeviation the access through the holder.
    m_activeProxy = proxy;
    m_activeProxyObject = m_activeProxy.Get();
}
} // namespace Ardeval

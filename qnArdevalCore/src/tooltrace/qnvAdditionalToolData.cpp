/*
 * Works out and stores data per tool and per element, such as bounding boxes, radii, profiles and
 * tolerances, and keeps which tool behavior is in force from which move on. PrecomputeNewTool
 * sends each element's solid through SolidDispatcher into staged tables, derives the tool-wide
 * values from them and merges them into m_tables, which the getters read by element key or tool
 * index. Behaviors live apart in one ordered map per tool, keyed by the move where each starts.
 * Changes to either store take a new serial through Changed.
 */
#include "qnArdevalCore/tooltrace/qnvAdditionalToolData.h"

#include "qnArdevalCore/diagnostics/qnvEngineDebug.h"
#include "qnArdevalCore/meshcut/IntersectBoxInPlace.h"
#include "qnArdevalCore/tooltrace/ToolElementProfileData.h"
#include "qnArdevalCore/tooltrace/qnvTool.h"

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <cadcam/qnCadcamRhinoDump.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <utility>

namespace Ardeval
{
namespace
{
using FloatBox = cadcam::qn3dBoundingBox<float>;
using DoubleBox = cadcam::qn3dBoundingBox<double>;
using ElementData = qnvAdditionalToolData::ToolElementData;

[[noreturn]] void Fail(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

[[noreturn]] void FailPlain(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// SetToolBehavior can drop a behavior that compares equal to the one in force, so a field left out
// here cannot start a new entry by its own change. Positions and directions are compared exactly.
bool SameBehavior(const ArdevalUtil::qnvToolBehavior& a, const ArdevalUtil::qnvToolBehavior& b)
{
    const auto sameBlock =
        [](const ArdevalUtil::qnvToolElementBehavior& x, const ArdevalUtil::qnvToolElementBehavior& y)
    {
        return x.RemovesMaterial == y.RemovesMaterial && x.IsCollisionChecked == y.IsCollisionChecked &&
               x.RapidCollisionReportSuppressed == y.RapidCollisionReportSuppressed &&
               x.SimulateHoles == y.SimulateHoles &&
               x.SimulateThicknessInTurning == y.SimulateThicknessInTurning &&
               x.IsSafetyDistanceChecked == y.IsSafetyDistanceChecked && x.AddsMaterial == y.AddsMaterial;
    };
    if (!sameBlock(a.Flute, b.Flute) || !sameBlock(a.Shaft, b.Shaft) || !sameBlock(a.Arbor, b.Arbor) ||
        !sameBlock(a.Holder, b.Holder) || a.EccentricMode != b.EccentricMode ||
        a.FiveAxisToleranceMode != b.FiveAxisToleranceMode)
        return false;
    for (int i = 0; i < 3; ++i)
        if (a.EccentricPosition[i] != b.EccentricPosition[i] ||
            a.EccentricDirection[i] != b.EccentricDirection[i])
            return false;
    return true;
}

FloatBox ToFloat(const DoubleBox& box)
{
    FloatBox result;
    // An empty box stays empty instead of being given corners, so later IsInitialized tests still
    // see it as empty.
    if (!box.IsInitialized())
        return result;
    result.min.Set(static_cast<float>(box.min.x), static_cast<float>(box.min.y),
                   static_cast<float>(box.min.z));
    result.max.Set(static_cast<float>(box.max.x), static_cast<float>(box.max.y),
                   static_cast<float>(box.max.z));
    return result;
}

void Shift(FloatBox& box, double z)
{
    if (!box.IsInitialized())
        return;
    const float dz = static_cast<float>(z);
    box.min.z += dz;
    box.max.z += dz;
    if (box.min.x > box.max.x)
        std::swap(box.min.x, box.max.x);
    if (box.min.y > box.max.y)
        std::swap(box.min.y, box.max.y);
    if (box.min.z > box.max.z)
        std::swap(box.min.z, box.max.z);
}

// Distance from the origin to the farthest corner, with the three bits of corner choosing min or
// max per axis. Corner 5 is binary 101 and gives max x, min y and max z. Squared lengths are
// compared, so one square root at the end is enough.
float Radius(const FloatBox& box)
{
    if (!box.IsInitialized())
        return 0.0f;
    float largest = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const float x = (corner & 1) ? box.max.x : box.min.x;
        const float y = (corner & 2) ? box.max.y : box.min.y;
        const float z = (corner & 4) ? box.max.z : box.min.z;
        largest = std::max(largest, x * x + y * y + z * z);
    }
    return std::sqrt(largest);
}

float Volume(const FloatBox& box)
{
    box.CheckInitialized();
    return (box.max.x - box.min.x) * (box.max.y - box.min.y) * (box.max.z - box.min.z);
}

ElementData MakeElementData(FloatBox box, double z)
{
    // The shift comes first because the radius is taken from the origin: a box with x from -3 to
    // 3, y from -4 to 4 and z from 0 to 2, shifted by 10, has its farthest corners at height 12
    // and a radius of sqrt(9 + 16 + 144) = 13.
    Shift(box, z);
    ElementData data;
    data.box = box;
    data.radius = Radius(box);
    return data;
}

// Fills the records of one element into the staged tables.
class SolidDispatcher final : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    SolidDispatcher(qnvAdditionalToolData::Tables& tables, const qnvToolElement& element, double zShift)
        : m_tables(tables), m_element(element), m_key(element.GetElementId()), m_z(zShift)
    {
    }

    void Visit(const cadcam::qnWireSolidDefinition<double>& solid) override
    {
        // The diameter is stored per tool and not per element, so a later wire element of the same
        // tool replaces it. The empty record makes HasElementData true, while its box takes no
        // part in the overlap test in z.
        m_tables.wireDiameters[m_element.GetToolIndex()] = static_cast<float>(solid.GetDiameter());
        m_tables.elementData[m_key] = ElementData();
    }
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override
    {
        Fail("Ardeval::qnvAdditionalToolData::PrecomputeNewTool::SolidDispatcher::Visit",
             L"Unsupported solid definition!");
    }
    void Visit(const cadcam::qnMeshSolidDefinition<double>& solid) override
    {
        m_tables.meshElements.insert(m_key);
        m_tables.elementData[m_key] = MakeElementData(ToFloat(solid.GetMesh()->GetBoundingBox()), m_z);
    }
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>& solid) override
    {
        const cadcam::qnPlanarProfile& profile = solid.GetPlanarProfile();
        const cadcam::qnTPoint3d<double>& normal = profile.normal.GetPosition();
        // The comparison is exact, so a normal that is off by rounding is refused too.
        if (normal.x != 0.0 || normal.y != 1.0 || normal.z != 0.0)
            Fail("Ardeval::qnvAdditionalToolData::PrecomputeNewTool::SolidDispatcher::Visit",
                 L"Unsupported solid definition! Cannot simulate an extruded tool element with non - default "
                 L"plane "
                 L"yet. Please use XZ plane!");
        const cadcam::qn2dBoundingBox<double> planar = profile.GetBoundingBox();
        DoubleBox box;
        if (planar.IsInitialized())
        {
            const double d = profile.offset;
            const cadcam::qnTPoint3d<double>& v = solid.GetExtrusionData().GetPosition();
            // Two opposite corners of the flat box, at the profile's offset and again moved by the
            // extrusion vector, are enough to bound the body. A 4 by 2 profile at offset 0,
            // extruded by (0, 0, 10), gives a 4 by 2 by 10 box.
            box.AddPoint(cadcam::qnTPoint3d<double>(planar.min.x, planar.min.y, d));
            box.AddPoint(cadcam::qnTPoint3d<double>(planar.max.x, planar.max.y, d));
            box.AddPoint(cadcam::qnTPoint3d<double>(planar.min.x + v.x, planar.min.y + v.y, d + v.z));
            box.AddPoint(cadcam::qnTPoint3d<double>(planar.max.x + v.x, planar.max.y + v.y, d + v.z));
        }
        m_tables.elementData[m_key] = MakeElementData(ToFloat(box), m_z);
        m_tables.extrudedData[m_key] =
            qnvAdditionalToolData::ExtrudedPointer(new cadcam::qnExtrudedSolidDefinition<double>(solid));
    }
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>& solid) override
    {
        const cadcam::qn2dContour<double>& contour = solid.GetProfile();
        m_tables.profileData[m_key] = qnvAdditionalToolData::ProfilePointer(
            new cadcam::ToolElementProfileData(contour, m_element.GetElementType(), m_z));
        m_tables.elementData[m_key] = qnvAdditionalToolData::RevolvedElementData(contour, m_z);
    }
    void Visit(const cadcam::qnSolidDefinition<double>&) override
    {
        FailPlain(L"Unsupported solid definition in qnvAdditionalToolData::PrecomputeNewTool!");
    }

private:
    qnvAdditionalToolData::Tables& m_tables;
    const qnvToolElement& m_element;
    std::uint64_t m_key;
    double m_z;
};

const ElementData* FindElementData(const qnvAdditionalToolData::Tables& tables, const qnvToolElement& element)
{
    const auto it = tables.elementData.find(element.GetElementId());
    return it == tables.elementData.end() ? nullptr : &it->second;
}

bool ElementsOverlapInZ(const ElementData* a, const ElementData* b)
{
    if (a == nullptr || b == nullptr || !a->box.IsInitialized() || !b->box.IsInitialized())
        return false;
    const FloatBox& p = a->box;
    const FloatBox& q = b->box;
    // The ranges are half open, so elements that only touch do not overlap: 0 to 10 and 10 to 20
    // give false, 0 to 10 and 9 to 20 give true.
    return (p.min.z >= q.min.z && p.min.z < q.max.z) || (q.min.z >= p.min.z && q.min.z < p.max.z);
}

bool ComputeZOverlap(const qnvAdditionalToolData::Tables& tables, const qnvTool& tool)
{
    const qnvToolElementRange elements = tool.GetElements();
    bool overlap = false;
    for (std::uint64_t i = 0; i < elements.size(); ++i)
        for (std::uint64_t j = i + 1; j < elements.size(); ++j)
            overlap = ElementsOverlapInZ(FindElementData(tables, elements[i]),
                                         FindElementData(tables, elements[j])) ||
                      overlap;
    return overlap;
}

// Adjusts the tolerance by how one element overlaps the common box of the flutes. An element
// narrower than the flutes can raise it to the overlapping share of the element's volume; a wider
// one can lower it below zero, to minus the overlapping share of the flutes' volume.
void UpdateDownwardsTolerance(const FloatBox& flutes, const FloatBox& element, float& tolerance)
{
    FloatBox overlap = flutes;
    IntersectBoxInPlace(overlap, element);
    if (overlap.min == overlap.max)
        return;
    // Lying strictly inside on one of x and y is enough. Take centered flutes of 10 by 10 by 20
    // and a centered shaft of 6 by 6 by 30 that share 5 in height: the overlap is 6 * 6 * 5 = 180
    // of the shaft's 1080, so about 0.167.
    const bool insideFlutes = (overlap.min.x > flutes.min.x && overlap.max.x < flutes.max.x) ||
                              (overlap.min.y > flutes.min.y && overlap.max.y < flutes.max.y);
    if (insideFlutes)
    {
        tolerance = std::max(tolerance, Volume(overlap) / Volume(element));
        return;
    }
    // With the same flutes and a centered holder of 20 by 20 that shares 5 in height, the overlap
    // is 10 * 10 * 5 = 500 of the flutes' 2000, which gives -0.25.
    const bool insideElement = (overlap.min.x > element.min.x && overlap.max.x < element.max.x) ||
                               (overlap.min.y > element.min.y && overlap.max.y < element.max.y);
    if (insideElement)
        tolerance = std::min(tolerance, -(Volume(overlap) / Volume(flutes)));
}

float ComputeDownwardsTolerance(const qnvAdditionalToolData::Tables& tables, const qnvTool& tool)
{
    FloatBox flutes;
    for (const qnvToolElementPointer& flute : tool.GetFluteElements())
        if (const ElementData* data = FindElementData(tables, *flute))
            flutes += data->box;
    // Without a flute box there is nothing to compare with, and the result is exactly zero.
    // Otherwise the value starts at 1e-6, which remains when no element changes it.
    if (!flutes.IsInitialized())
        return 0.0f;
    float tolerance = 1e-6f;
    for (const qnvToolElementPointer& element : tool.GetElements())
    {
        if (element->GetElementType() == 1)
            continue;
        if (const ElementData* data = FindElementData(tables, *element))
            UpdateDownwardsTolerance(flutes, data->box, tolerance);
    }
    return tolerance;
}

void DumpToolProfiles(const qnvAdditionalToolData::Tables& tables, const qnvTool& tool)
{
    if (!qnvEngineDebug::GetInstance()->m_ExportToolProfiles.value)
        return;
    for (const qnvToolElementPointer& element : tool.GetElements())
    {
        const auto it = tables.profileData.find(element->GetElementId());
        if (it == tables.profileData.end() || it->second.IsNull())
            continue;
        const misc::qnstring name =
            ToolProfileDumpFileName(tool.uniqueId, element->GetElementId(), element->GetElementType());
        std::ofstream out(misc::WideToAnsi(name), std::ios::out | std::ios::trunc);
        // A file that cannot be opened is skipped, so a failed dump does not stop the tool from
        // being prepared.
        if (!out)
            continue;
        cadcam::qn2dContour<double> contour;
        it->second->GetContour(contour);
        cadcam::qnCadcamRhinoDump<double>::DumpContour(contour, out);
    }
}

// The mapped value of the key, null when the map has none.
template <typename Map, typename Key> const typename Map::mapped_type* FindIn(const Map& map, const Key& key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Entries under the same key are replaced, others in the target stay. The source values are moved
// out and should not be read afterwards.
template <typename Map> void MoveEntries(Map& from, Map& into)
{
    for (auto& entry : from)
        into[entry.first] = std::move(entry.second);
}

// One count for all objects, so that a serial names one state of one object.
std::uint64_t NextSerial()
{
    // The first serial is 1. Each fetch_add is atomic, so two threads cannot get the same number;
    // relaxed order is enough because only the uniqueness of the number counts.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

qnvAdditionalToolData::qnvAdditionalToolData() : m_serial(NextSerial()) {}
qnvAdditionalToolData::~qnvAdditionalToolData() = default;

void qnvAdditionalToolData::Changed()
{
    m_serial = NextSerial();
}

void qnvAdditionalToolData::Clear()
{
    Changed();
    m_tables = Tables();
    m_behaviors.clear();
}

// Each element must have a solid. The serial is renewed at the start, so it changes even when a
// later step throws and the stored tables stay as they were.
void qnvAdditionalToolData::PrecomputeNewTool(const qnvTool& tool)
{
    Changed();
    // Everything is computed into staged tables first, so that a tool that
    // fails halfway leaves nothing a later tool of the same index could find.
    Tables staged;
    for (const qnvToolElementPointer& element : tool.GetElements())
    {
        const double zShift = element->GetZShift();
        SolidDispatcher dispatcher(staged, *element, zShift);
        const cadcam::qnSolidDefinition<double>* solid = element->GetSolid();
        if (solid == nullptr)
            misc::ThrowNullPointerAccess();
        solid->AcceptVisitor(dispatcher);
    }
    ToolData& toolData = staged.toolData[tool.uniqueId];
    // Both values read the staged element data, so they can be computed only after the loop over
    // the elements.
    toolData.zOverlap = ComputeZOverlap(staged, tool);
    toolData.downwardsTolerance = ComputeDownwardsTolerance(staged, tool);
    DumpToolProfiles(staged, tool);

    // An element keeps one kind of data: a kind it had before is dropped.
    for (const auto& entry : staged.elementData)
    {
        // For example, an element that was revolved and is now a mesh has no staged profile, so
        // its old profile goes. Keys that this tool did not stage are left alone.
        const std::uint64_t key = entry.first;
        if (staged.profileData.count(key) == 0)
            m_tables.profileData.erase(key);
        if (staged.extrudedData.count(key) == 0)
            m_tables.extrudedData.erase(key);
        if (staged.meshElements.count(key) == 0)
            m_tables.meshElements.erase(key);
    }
    MoveEntries(staged.toolData, m_tables.toolData);
    MoveEntries(staged.elementData, m_tables.elementData);
    MoveEntries(staged.profileData, m_tables.profileData);
    MoveEntries(staged.extrudedData, m_tables.extrudedData);
    MoveEntries(staged.wireDiameters, m_tables.wireDiameters);
    m_tables.meshElements.insert(staged.meshElements.begin(), staged.meshElements.end());
}

// The contour holds the radius in x and the height in y. The larger absolute x becomes the half
// width of a square box: x from 0 to 5 and y from 0 to 20 with a shift of 30 give -5 to 5 in x and
// y, and 30 to 50 in z. An empty contour gives an empty box and a radius of zero.
qnvAdditionalToolData::ToolElementData
qnvAdditionalToolData::RevolvedElementData(const cadcam::qn2dContour<double>& profile, double zShift)
{
    FloatBox box;
    const cadcam::qn2dBoundingBox<double>& planar = profile.GetBoundingBox();
    if (planar.IsInitialized())
    {
        const float r = static_cast<float>(std::max(std::fabs(planar.min.x), std::fabs(planar.max.x)));
        box.min.Set(-r, -r, static_cast<float>(planar.min.y));
        box.max.Set(r, r, static_cast<float>(planar.max.y));
    }
    return MakeElementData(box, zShift);
}

// A behavior holds from its move until the next entry of the same tool. With A at 0 and B at 10,
// setting A at 5 stores nothing, and setting C at 5 puts C in force for moves 5 to 9.
void qnvAdditionalToolData::SetToolBehavior(std::uint64_t moveIndex, std::int32_t toolIndex,
                                            const Behavior& behavior)
{
    Changed();
    BehaviorMap& map = m_behaviors[toolIndex];
    auto it = map.lower_bound(moveIndex);
    if (it == map.end())
    {
        map.emplace(moveIndex, behavior);
        return;
    }
    // lower_bound gives the first entry at or after the move, so one step back gives the entry in
    // force. At the beginning of the map there is no earlier one, and the new entry goes in front.
    if (it != map.begin() && it->first > moveIndex)
        --it;
    if (it->first == moveIndex)
        it->second = behavior;
    else if (it->first > moveIndex)
        map.emplace(moveIndex, behavior);
    else if (!SameBehavior(it->second, behavior))
        map.emplace(moveIndex, behavior);
}

// Makes one behavior per tool the only one and lets it start at move 0. With A at 0, B at 10 and C
// at 20, a reset to move 15 leaves B at 0. When the move lies before the first entry, that first
// entry is kept.
void qnvAdditionalToolData::ResetBehaviorsToMove(std::uint64_t moveIndex)
{
    Changed();
    for (auto& tool : m_behaviors)
    {
        BehaviorMap& map = tool.second;
        if (map.empty())
            continue;
        auto it = map.upper_bound(moveIndex);
        if (it != map.begin())
            --it;
        // This has to be a copy, because clear destroys the entry that the iterator points to.
        const Behavior inForce = it->second;
        map.clear();
        map.emplace(0, inForce);
    }
}

// The entry in force is the last one that starts at or before the move; a tool without one raises
// an exception. The reference points into the map, so Clear and ResetBehaviorsToMove make it
// invalid.
const qnvAdditionalToolData::Behavior& qnvAdditionalToolData::GetToolBehavior(std::uint64_t moveIndex,
                                                                              std::int32_t toolIndex) const
{
    const auto tool = m_behaviors.find(toolIndex);
    if (tool != m_behaviors.end() && !tool->second.empty())
    {
        const BehaviorMap& map = tool->second;
        auto it = map.upper_bound(moveIndex);
        if (it != map.begin())
            return (--it)->second;
    }
    FailPlain(L"Could not find behavior in qnvAdditionalToolData::GetToolBehavior!");
}

// Also reports the range of moves for which the result holds, with from inclusive and until
// exclusive. With entries at 0 and 10, move 5 gives 0 and 10, and move 12 gives 10 and the largest
// 64-bit value. Both outputs stay untouched on failure.
const qnvAdditionalToolData::Behavior& qnvAdditionalToolData::GetToolBehavior(std::uint64_t moveIndex,
                                                                              std::int32_t toolIndex,
                                                                              std::uint64_t& from,
                                                                              std::uint64_t& until) const
{
    const auto tool = m_behaviors.find(toolIndex);
    if (tool != m_behaviors.end() && !tool->second.empty())
    {
        const BehaviorMap& map = tool->second;
        auto it = map.upper_bound(moveIndex);
        if (it != map.begin())
        {
            until = it == map.end() ? ~std::uint64_t(0) : it->first;
            --it;
            from = it->first;
            return it->second;
        }
    }
    FailPlain(L"Could not find behavior in qnvAdditionalToolData::GetToolBehavior!");
}

const qnvAdditionalToolData::ToolData& qnvAdditionalToolData::GetToolData(std::int32_t toolIndex) const
{
    if (const auto* found = FindIn(m_tables.toolData, toolIndex))
        return (*found);
    Fail("Ardeval::qnvAdditionalToolData::GetToolData", L"ToolData does not exist!");
}

bool qnvAdditionalToolData::HasZOverlappingElements(std::int32_t toolIndex) const
{
    if (const auto* found = FindIn(m_tables.toolData, toolIndex))
        return (*found).zOverlap;
    Fail("Ardeval::qnvAdditionalToolData::HasZOverlappingElements", L"Info about overlapping is missing!");
}

float qnvAdditionalToolData::GetDownwardsTolerance(std::int32_t toolIndex) const
{
    if (const auto* found = FindIn(m_tables.toolData, toolIndex))
        return (*found).downwardsTolerance;
    Fail("Ardeval::qnvAdditionalToolData::GetDownwardsTolerance",
         L"Info about downwards move tolerance is missing!");
}

bool qnvAdditionalToolData::HasElementData(std::uint64_t elementKey) const
{
    return m_tables.elementData.count(elementKey) != 0;
}

const qnvAdditionalToolData::ToolElementData&
qnvAdditionalToolData::GetToolElementData(std::uint64_t elementKey) const
{
    if (const auto* found = FindIn(m_tables.elementData, elementKey))
        return (*found);
    Fail("Ardeval::qnvAdditionalToolData::GetToolElementData", L"ToolElementData does not exist!");
}

const qnvAdditionalToolData::ToolElementData*
qnvAdditionalToolData::FindToolElementData(std::uint64_t elementKey) const
{
    return FindIn(m_tables.elementData, elementKey);
}

bool qnvAdditionalToolData::HasToolElementProfileData(std::uint64_t elementKey) const
{
    return m_tables.profileData.count(elementKey) != 0;
}

const cadcam::ToolElementProfileData&
qnvAdditionalToolData::GetToolElementProfileData(std::uint64_t elementKey) const
{
    if (const auto* found = FindIn(m_tables.profileData, elementKey))
        return **found;
    FailPlain(L"Additional revolved data missing in qnvAdditionalToolData::GetToolElementProfileData!");
}

// Null stands both for a missing entry and for an entry that holds a null pointer.
const cadcam::ToolElementProfileData*
qnvAdditionalToolData::FindToolElementProfileData(std::uint64_t elementKey) const
{
    const auto* found = FindIn(m_tables.profileData, elementKey);
    return found != nullptr ? found->Get() : nullptr;
}

bool qnvAdditionalToolData::HasExtrudedToolElementData(std::uint64_t elementKey) const
{
    return m_tables.extrudedData.count(elementKey) != 0;
}

const qnvAdditionalToolData::ExtrudedPointer&
qnvAdditionalToolData::GetExtrudedToolElementData(std::uint64_t elementKey) const
{
    if (const auto* found = FindIn(m_tables.extrudedData, elementKey))
        return (*found);
    Fail("Ardeval::qnvAdditionalToolData::GetExtrudedToolElementData", L"Additional extruded data missing!");
}

bool qnvAdditionalToolData::IsMeshToolElement(std::uint64_t elementKey) const
{
    return m_tables.meshElements.count(elementKey) != 0;
}

float qnvAdditionalToolData::GetWireDiameter(std::int32_t toolIndex) const
{
    const auto it = m_tables.wireDiameters.find(toolIndex);
    return it == m_tables.wireDiameters.end() ? 0.0f : it->second;
}

// Compares which kinds of data the two objects hold for the key, not the values. Elements with
// different profiles still count as the same, and so does a key that neither object knows.
bool qnvAdditionalToolData::HasSameElementData(std::uint64_t elementKey,
                                               const qnvAdditionalToolData& other) const
{
    return HasElementData(elementKey) == other.HasElementData(elementKey) &&
           IsMeshToolElement(elementKey) == other.IsMeshToolElement(elementKey) &&
           HasExtrudedToolElementData(elementKey) == other.HasExtrudedToolElementData(elementKey) &&
           HasToolElementProfileData(elementKey) == other.HasToolElementProfileData(elementKey);
}

// The log directory is put in front as it is, with no separator added. Tool index 3, an element
// key with tool id 3 and element index 1, and type 2 give tool3_element3-1_type2.txt.
misc::qnstring ToolProfileDumpFileName(std::int32_t toolIndex, std::uint64_t elementKey,
                                       std::int32_t elementType)
{
    return qnvEngineDebug::GetInstance()->GetLogDirectory() + L"tool" + misc::IntToString(toolIndex) +
           L"_element" + misc::IntToString(ToolIdOfElementId(elementKey)) + L"-" +
           misc::IntToString(ElementIndexOfElementId(elementKey)) + L"_type" +
           misc::IntToString(elementType) + L".txt";
}
} // namespace Ardeval

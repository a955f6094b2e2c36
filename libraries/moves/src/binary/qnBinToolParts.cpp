// The reader's frame (version gate, type ids, units) and its solid
// definition, tool part, arbor and holder records.
#include "moves/qnBinTools.h"

#include "moves/qnBinFileVersions.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qncadcamException.h>
#include <mesh/qnSTLReader.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <platform/DebugSink.h>
#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolPartProfileValidation.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireSolidDefinition.h>
#include <tools/qnWireTool.h>

#include <cmath>
#include <memory>

namespace cadcam
{
namespace
{
// Largest difference at which two profile coordinates count as equal during the repair.
constexpr double kPartRepairTolerance = 1e-12;

using Units = measures::qnUnitsFactory::Units;

Units PartUnits(std::int32_t units)
{
    return static_cast<Units>(units);
}

bool IsArc(const qn2dContour<double>::GeometryPointer& element)
{
    return dynamic_cast<const qn2dArc<double>*>(element.Get()) != nullptr;
}

bool IsHorizontal(const qn2dGeometry<double>& element)
{
    // Compares just the y values, so a segment of no length passes as well; the caller's x tests
    // then leave such a segment alone.
    return std::fabs(element.GetStartPoint().y - element.GetEndPoint().y) <= kPartRepairTolerance;
}

// Leading segments that run towards smaller x and trailing ones that run
// towards larger x, which the part profile checks of today refuse.
void RepairOldRevolvedProfile(qn2dContour<double>& contour)
{
    // Each turn that goes on has removed at least one segment, so the loop ends, at the latest
    // when fewer than two are left.
    while (contour.size() >= 2)
    {
        // Copies of the pointers are held, because the contour changes below while last is still
        // tested and compared.
        const qn2dContour<double>::GeometryPointer first = contour.GetGeometries().front();
        const qn2dContour<double>::GeometryPointer last = contour.GetGeometries().back();
        if (IsArc(first) || IsArc(last))
            return;
        const qnTPoint2d<double>& start = first->GetStartPoint();
        const qnTPoint2d<double>& end = last->GetEndPoint();
        // A profile that starts and ends on the axis x = 0 is left as it is.
        if (std::fabs(start.x) <= kPartRepairTolerance && std::fabs(end.x) <= kPartRepairTolerance)
            return;
        // Start and end coincide, so the contour is closed and has no loose ends to trim.
        if (std::fabs(start.x - end.x) <= kPartRepairTolerance &&
            std::fabs(start.y - end.y) <= kPartRepairTolerance)
            return;
        bool removedFirst = false;
        // A first segment from (10, 0) to (6, 0) gives 10 - 6 = 4 and is removed; one from (0, 0)
        // to (6, 0) gives -6 and stays.
        if (IsHorizontal(*first) && first->GetStartPoint().x - first->GetEndPoint().x > kPartRepairTolerance)
        {
            contour.RemoveGeometry(contour.begin());
            removedFirst = true;
        }
        // The mirrored test for the end: a last segment from (6, 50) to (10, 50) gives 4 and is
        // removed. The comparison with back() makes sure that, after the first removal, the
        // contour still ends in the element that was tested.
        if (IsHorizontal(*last) && last->GetEndPoint().x - last->GetStartPoint().x > kPartRepairTolerance &&
            !contour.empty() && contour.GetGeometries().back() == last)
        {
            contour.RemoveGeometry(std::prev(contour.end()));
            continue;
        }
        // Neither end was trimmed in this turn, so another turn would find the same contour.
        if (!removedFirst)
            return;
    }
}

// Hands the profile of a revolved solid to a part validation; other kinds pass.
template <typename Validation> class qnPartProfileValidator : public qnSolidDefinitionVisitorGetter<double>
{
public:
    void Visit(const qnWireSolidDefinition<double>&) override {}
    void Visit(const qnTurningSolidDefinition<double>&) override {}
    void Visit(const qnMeshSolidDefinition<double>&) override {}
    void Visit(const qnExtrudedSolidDefinition<double>&) override {}
    void Visit(const qnRevolvedSolidDefinition<double>& solid) override
    {
        // A refusal leaves as an exception, which ReadPartRecord catches and judges by its code.
        Validation().Validate(solid.GetProfile());
    }
    void Visit(const qnSolidDefinition<double>&) override {}
};

// Separate statements fix the order x, y, z; as arguments of one constructor call the three reads
// could run in another order.
qnTPoint3d<double> ReadToolPartPoint(misc::qnBIBasicTypes& basic)
{
    qnTPoint3d<double> p;
    basic.ReadDouble(p.x);
    basic.ReadDouble(p.y);
    basic.ReadDouble(p.z);
    return p;
}
} // namespace

class qnBITools::ArborValidator : public qnPartProfileValidator<qnArborValidation>
{
};

class qnBITools::HolderValidator : public qnPartProfileValidator<qnHolderValidation>
{
};

// The basic and the helper reader work on the same stream, so reads through either one advance a
// common position. Both get the same compact, character and size settings, as they have to agree
// on field widths. A defaultUnits of 0 means that none was given, and lostData may be null.
qnBITools::qnBITools(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                     std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64,
                     std::int32_t defaultUnits)
    : m_stream(stream), m_basic(stream, compact, wideChars, sizes64),
      m_helper(stream, fileVersion, compact, wideChars, sizes64), m_fileVersion(fileVersion),
      m_defaultUnits(defaultUnits), m_lostData(lostData)
{
// Fills the map from old type ids to current ones. A negative old id marks a class that has none
// and is left out; if two classes named the same old id, the first would stand.
#define QN_BIN_TOOL_OLD_ID(id, oldId, Class)                                                                 \
    if (oldId >= 0)                                                                                          \
        m_oldIds.emplace(oldId, id);
    // The same class list drives this map and the switch in ReadTool, so a class added to the list
    // enters both.
    QN_BIN_TOOL_TYPES(QN_BIN_TOOL_OLD_ID)
#undef QN_BIN_TOOL_OLD_ID
    binversion::CheckFileVersion(m_fileVersion, GetSupportedVersion());
}

qnBITools::~qnBITools() = default;

std::uint32_t qnBITools::GetSupportedVersion()
{
    return binversion::kCurrentVersion;
}

misc::qnBinInputStream& qnBITools::ReadTool(qnTool*& tool)
{
    std::int32_t id = ReadIntValue();
    if (!binversion::ToolHasCurrentTypeId(m_fileVersion))
    {
        // The caller's pointer is left untouched here, so callers should set it to null beforehand
        // to recognise a record without a tool.
        if (id == bintool::kNoToolOldId)
            return *m_stream;
        const auto found = m_oldIds.find(id);
        // An old id that the map lacks becomes 0 and then goes through the switch like a current
        // id.
        id = found == m_oldIds.end() ? 0 : found->second;
    }
    switch (id)
    {
// The overload of Read is picked by the class named in the list. The unique_ptr owns the tool
// until its record is read completely; if that throws, the tool is freed and the caller's pointer
// keeps its value.
#define QN_BIN_TOOL_CASE(typeId, oldId, Class)                                                               \
    case typeId:                                                                                             \
    {                                                                                                        \
        auto read = std::make_unique<Class>();                                                               \
        Read(*read);                                                                                         \
        tool = read.release();                                                                               \
        return *m_stream;                                                                                    \
    }
        QN_BIN_TOOL_TYPES(QN_BIN_TOOL_CASE)
#undef QN_BIN_TOOL_CASE
    default:
        // The record carries no length in front of it, so an unknown type cannot be skipped and
        // reading has to stop.
        throw qncadcamException(kUnknownToolType);
    }
}

// Takes the units from the stream where the version stores them. Otherwise it consumes nothing and
// gives the default passed to the constructor.
misc::qnBinInputStream& qnBITools::ReadUnits(std::int32_t& units)
{
    if (binversion::ToolHasUnits(m_fileVersion))
        return m_basic.ReadInt(units);
    units = CheckedDefaultUnits();
    return *m_stream;
}

std::int32_t qnBITools::CheckedDefaultUnits() const
{
    // Refuses to go on without units, as 0 means that no default was set. It matters just for file
    // versions that leave units out somewhere.
    if (m_defaultUnits == 0)
        throw qncadcamException(kDefaultUnitsShouldBeDefined);
    return m_defaultUnits;
}

void qnBITools::AppendNote(std::int32_t code)
{
    // Without a list the notes are dropped and reading goes on in the same way.
    if (m_lostData == nullptr)
        return;
    qnLostDataNote note;
    note.Code = code;
    m_lostData->push_back(note);
}

// Returning the value lets a field be read inside a conditional expression, as the tool records do
// for fields that depend on the version.
double qnBITools::ReadDoubleValue()
{
    double value = 0;
    m_basic.ReadDouble(value);
    return value;
}

std::int32_t qnBITools::ReadIntValue()
{
    std::int32_t value = 0;
    m_basic.ReadInt(value);
    return value;
}

// From here on each arbor and holder record is replaced by a mesh from this folder if its file
// exists there. An empty folder makes the lookup use the bare file name.
void qnBITools::EnablePartMeshOverride(const misc::qnstring& folder)
{
    m_partMeshOverride = true;
    m_partMeshFolder = folder;
}

void qnBITools::DisablePartMeshOverride()
{
    m_partMeshOverride = false;
    m_partMeshFolder.clear();
}

// Reads a kind number and then the fields of that kind. The units come from the enclosing part, as
// the solid stores none of its own. On return solid has been set, since an unknown kind throws.
misc::qnBinInputStream& qnBITools::ReadSolidDefinition(SolidPointer& solid, std::int32_t units)
{
    const std::int32_t kind = ReadIntValue();
    const Units u = PartUnits(units);
    switch (kind)
    {
    case bintool::kRevolvedSolid:
    {
        qn2dContour<double> profile;
        m_helper.ReadContour(profile);
        // The repair has to come before the solid is built, because the solid takes the profile in
        // its constructor.
        if (binversion::RevolvedProfileNeedsRepair(m_fileVersion))
            RepairOldRevolvedProfile(profile);
        solid = SolidPointer(new qnRevolvedSolidDefinition<double>(profile, u));
        break;
    }
    case bintool::kExtrudedSolid:
    {
        const std::uint64_t count = m_basic.ReadSizeValue();
        // One flag picks both the form in which the profiles are read and the constructor used
        // further down, so the profiles of a record are all polylines or all contours.
        const bool polyLines = binversion::ExtrudedProfilesArePolyLines(m_fileVersion);
        qnPlanarPolyLineProfile oldProfile;
        qnPlanarProfile profile;
        for (std::uint64_t i = 0; i < count; ++i)
        {
            if (polyLines)
            {
                qn2dPolyLine<double> polyLine;
                m_helper.ReadPolyLine(polyLine);
                oldProfile.polyLines.push_back(polyLine);
            }
            else
            {
                qn2dContour<double> contour;
                m_helper.ReadContour(contour);
                profile.contours.push_back(contour);
            }
        }
        const double offset = ReadDoubleValue();
        // The normal kept when the file stores none. Where it is stored it comes before the
        // extrusion, so 7 doubles follow the profiles (offset, normal, extrusion) instead of 4.
        qn3dPoint<double> normal(qnTPoint3d<double>(0.0, 1.0, 0.0));
        if (binversion::ExtrudedHasDirection(m_fileVersion))
            normal = qn3dPoint<double>(ReadToolPartPoint(m_basic));
        const qn3dPoint<double> extrusion(ReadToolPartPoint(m_basic));
        if (polyLines)
        {
            oldProfile.offset = offset;
            oldProfile.normal = normal;
            solid = SolidPointer(new qnExtrudedSolidDefinition<double>(oldProfile, extrusion, u));
        }
        else
        {
            profile.offset = offset;
            profile.normal = normal;
            solid = SolidPointer(new qnExtrudedSolidDefinition<double>(profile, extrusion, u));
        }
        break;
    }
    case bintool::kMeshSolid:
    {
        misc::qnAutoPointer<qnTMesh<double>> mesh;
        m_helper.ReadMesh(mesh);
        auto definition = std::make_unique<qnMeshSolidDefinition<double>>(u);
        // A record may yield no mesh; the definition then carries just its units.
        if (mesh)
            definition->SetMesh(mesh);
        solid = SolidPointer(definition.release());
        break;
    }
    case bintool::kTurningSolid:
    {
        // Older files store nothing after the kind number, so nothing more may be read.
        if (!binversion::TurningSolidHasData(m_fileVersion))
        {
            solid = SolidPointer(new qnTurningSolidDefinition<double>(u));
            break;
        }
        qnTurningSolidRecord record;
        // The order in these two lists is the order in the stream, four integers and then ten
        // doubles; moving an entry would put values into the wrong fields.
        for (int* value : {&record.insertType, &record.type, &record.shank, &record.hand})
            *value = ReadIntValue();
        for (double* value : {&record.height, &record.a, &record.b, &record.c, &record.d, &record.e,
                              &record.f, &record.g, &record.h, &record.i})
            *value = ReadDoubleValue();
        record.units = units;
        solid = SolidPointer(new qnTurningSolidDefinition<double>(record));
        break;
    }
    case bintool::kWireSolid:
    {
        if (!binversion::WireSolidHasData(m_fileVersion))
        {
            // Without stored data the wire gets diameter and length 0 and the same last argument,
            // 1, that a stored infinite flag yields below.
            solid = SolidPointer(new qnWireSolidDefinition<double>(0.0, 0.0, units, 1));
            break;
        }
        const double diameter = ReadDoubleValue();
        const double length = ReadDoubleValue();
        bool infinite = false;
        m_basic.ReadBool(infinite);
        solid = SolidPointer(new qnWireSolidDefinition<double>(diameter, length, units, infinite ? 1 : 0));
        break;
    }
    default:
        throw qncadcamException(kUnknownSolidDefinition);
    }
    return *m_stream;
}

template <typename Part>
misc::qnBinInputStream& qnBITools::ReadPartContents(PartPointer& part, std::int32_t units)
{
    SolidPointer solid;
    ReadSolidDefinition(solid, units);
    // ReadSolidDefinition either sets the solid or throws, so it can be dereferenced without a
    // null test.
    part = PartPointer(new Part(*solid));
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::ReadShaftPart(PartPointer& part)
{
    const std::int32_t kind = ReadIntValue();
    // The kind comes before the units in the stream and is checked first, so an unknown part is
    // refused before anything else is read.
    if (kind != bintool::kCuttingPart && kind != bintool::kNonCuttingPart)
        throw qncadcamException(kUnknownToolPartDefinition);
    std::int32_t units = 0;
    ReadUnits(units);
    if (kind == bintool::kCuttingPart)
        return ReadPartContents<qnCuttingPartDefinition<double>>(part, units);
    return ReadPartContents<qnNonCuttingPartDefinition<double>>(part, units);
}

misc::qnBinInputStream& qnBITools::ReadCuttingPart(PartPointer& part)
{
    // No kind number is stored here: the place in the tool record tells that the part is a cutting
    // one. ReadNonCuttingPart works alike.
    std::int32_t units = 0;
    ReadUnits(units);
    return ReadPartContents<qnCuttingPartDefinition<double>>(part, units);
}

misc::qnBinInputStream& qnBITools::ReadNonCuttingPart(PartPointer& part)
{
    std::int32_t units = 0;
    ReadUnits(units);
    return ReadPartContents<qnNonCuttingPartDefinition<double>>(part, units);
}

// Shared reader for arbors and holders. The part passes through reading by version, validation and
// the mesh override in that order, and the caller's pointer is set at the end, so an exception
// leaves it unchanged.
template <typename Part, typename Validator>
misc::qnBinInputStream& qnBITools::ReadPartRecord(misc::qnAutoPointer<Part>& part, std::int32_t droppedCode,
                                                  std::int32_t replacedCode, const wchar_t* meshFile)
{
    std::int32_t units = 0;
    ReadUnits(units);
    const Units u = PartUnits(units);
    misc::qnAutoPointer<Part> read;
    // After the units come three layouts by version: a bare polyline, a bare contour, or a full
    // solid definition with its kind number. The first two are taken as revolved profiles.
    if (binversion::PartIsPolyLineProfile(m_fileVersion))
    {
        qn2dPolyLine<double> profile;
        m_helper.ReadPolyLine(profile);
        read = misc::qnAutoPointer<Part>(new Part(qnRevolvedSolidDefinition<double>(profile, u)));
    }
    else if (binversion::PartIsContourProfile(m_fileVersion))
    {
        qn2dContour<double> profile;
        m_helper.ReadContour(profile);
        read = misc::qnAutoPointer<Part>(new Part(qnRevolvedSolidDefinition<double>(profile, u)));
    }
    else
    {
        SolidPointer solid;
        ReadSolidDefinition(solid, units);
        read = misc::qnAutoPointer<Part>(new Part(*solid));
    }
    if (binversion::PartNeedsValidation(m_fileVersion))
    {
        try
        {
            Validator validator;
            read->GetSolidDefinition().AcceptVisitor(validator);
        }
        catch (const qncadcamException& e)
        {
            // Profiles that old files accepted and today's checks refuse are
            // dropped; other refusals keep the part as read.
            if (e.GetCode() == kToolPartContourNotValid)
            {
                // An empty part in the same units takes the place of the refused one, so that the
                // pointer stays set for the tool readers, which dereference it.
                read = misc::qnAutoPointer<Part>(new Part(u));
                AppendNote(droppedCode);
            }
        }
    }
    // Runs after the record has been read in full, so the stream stands at the next field whether
    // or not the part is replaced. A part dropped above can still be replaced here, which leaves
    // two notes.
    if (m_partMeshOverride)
    {
        misc::qnstring path = m_partMeshFolder;
        // Both "parts" and "parts/" lead to "parts/arborMesh.stl" for an arbor.
        if (!path.empty() && path.back() != L'/')
            path += L"/";
        path += meshFile;
        // If the file is missing, the part stays as read and no note is added.
        if (misc::qnFileSystem::FileExists(path))
        {
            // STL files carry no units, so the mesh is set up with those of the replaced part.
            qnTMesh<double> mesh(u);
            STLHeaderColor color;
            ReadMeshFromSTLFile(qnFileName(path), mesh, color, false, true);
            read = misc::qnAutoPointer<Part>(new Part(qnMeshSolidDefinition<double>(mesh)));
            AppendNote(replacedCode);
            platform::DebugOutput(L"Tool part record replaced by the mesh of " + path + L"\n");
        }
    }
    part = read;
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::ReadArborDefinition(ArborPointer& arbor)
{
    // Arbor and holder differ in part type, validation rules, note codes and mesh file name, and
    // share the rest.
    return ReadPartRecord<qnArborDefinition<double>, ArborValidator>(
        arbor, bintool::kArborProfileDropped, bintool::kArborReplacedByMesh, L"arborMesh.stl");
}

misc::qnBinInputStream& qnBITools::ReadHolderDefinition(HolderPointer& holder)
{
    return ReadPartRecord<qnHolderDefinition<double>, HolderValidator>(
        holder, bintool::kHolderProfileDropped, bintool::kHolderReplacedByMesh, L"holderMesh.stl");
}
} // namespace cadcam

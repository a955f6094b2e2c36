#pragma once
// The tool records of the versioned binary format. A tool record is its type
// id (current ids from version 698, old ids before, where 9999 means no tool)
// followed by the fields of its class; arbors, holders and shaft parts embed
// solid definition records (units, kind 0 revolved, 1 extruded, 2 mesh,
// 3 turning, 4 wire, data). The writer always writes version 882 and 8-byte
// counts; the reader is made for one file version, refuses any outside 3 to
// 882 with qncadcamException 2335 at construction and rebuilds old records.
//
// Every record is read into a new object that replaces its target only when
// it was read and built whole, so a failed read leaves the target as it was.
// A repair of an old record appends a lost-data note to the caller's list,
// which must outlive the reader.
//
// Arbor and holder records may be replaced by a mesh from an STL file
// ("arborMesh.stl", "holderMesh.stl") only when the owner of the reader turns
// this on with the folder to look in; the working directory is never looked
// at by itself. Each replacement appends a note (codes 30 and 31) and goes to
// the debug output.
#include "moves/qnBinBasicTypes.h"
#include "moves/qnBinHelpers.h"

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>
#include <tools/qnToolVisitor.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cadcam
{
class qnTool;
template <typename T> class qnSolidDefinition;
template <typename T> class qnToolPartDefinition;
template <typename T> class qnArborDefinition;
template <typename T> class qnHolderDefinition;

// Current id, old id (files up to version 697; -1 for none) and class of every tool kind.
#define QN_BIN_TOOL_TYPES(X)                                                                                 \
    X(1, 5, qnCtrDrill)                                                                                      \
    X(2, 15, qnSpotDrill)                                                                                    \
    X(3, 7, qnDrill)                                                                                         \
    X(4, 18, qnTapRH)                                                                                        \
    X(5, 17, qnTapLH)                                                                                        \
    X(6, 12, qnReamer)                                                                                       \
    X(7, 0, qnBoreBar)                                                                                       \
    X(8, 3, qnCntrBore)                                                                                      \
    X(9, 4, qnCSink)                                                                                         \
    X(10, 8, qnEndMill)                                                                                      \
    X(11, 14, qnSpherMill)                                                                                   \
    X(12, 2, qnChamferMill)                                                                                  \
    X(13, 9, qnFaceMill)                                                                                     \
    X(14, 13, qnSlotMill)                                                                                    \
    X(15, 11, qnRadMill)                                                                                     \
    X(16, 6, qnDoveMill)                                                                                     \
    X(17, 16, qnTaperMill)                                                                                   \
    X(18, 10, qnLolMill)                                                                                     \
    X(19, 1, qnBullMill)                                                                                     \
    X(20, 20, qnBarrelMill)                                                                                  \
    X(21, 21, qnConvexTipMill)                                                                               \
    X(22, 26, qnTriangleTurningTool)                                                                         \
    X(23, 27, qnDiamondTurningTool)                                                                          \
    X(24, 28, qnParallelogramTurningTool)                                                                    \
    X(25, 29, qnSquareTurningTool)                                                                           \
    X(26, 30, qnPentagonalTurningTool)                                                                       \
    X(27, 31, qnRoundTurningTool)                                                                            \
    X(28, 32, qnOctagonalTurningTool)                                                                        \
    X(29, 33, qnHexagonalTurningTool)                                                                        \
    X(30, 22, qnGenericRevolvedTool)                                                                         \
    X(31, 34, qnGrooveTurningTool)                                                                           \
    X(40, 19, qnGenericExtrudedTool)                                                                         \
    X(41, 23, qnWireTool)                                                                                    \
    X(42, 24, qnGenericSawingTool)                                                                           \
    X(43, 25, qnChainSawTool)                                                                                \
    X(45, -1, qnGenericTool)                                                                                 \
    X(46, 35, qnBarrelAdvancedMill)                                                                          \
    X(47, -1, qnOpticDiamondTool)

namespace bintool
{
#define QN_BIN_TOOL_ID(id, oldId, Class) k##Class = id,
enum TypeId : std::int32_t
{
    QN_BIN_TOOL_TYPES(QN_BIN_TOOL_ID)
};
#undef QN_BIN_TOOL_ID
// The old id of a record that holds no tool.
constexpr std::int32_t kNoToolOldId = 9999;

enum SolidKind : std::int32_t
{
    kRevolvedSolid = 0,
    kExtrudedSolid = 1,
    kMeshSolid = 2,
    kTurningSolid = 3,
    kWireSolid = 4
};

enum PartKind : std::int32_t
{
    kCuttingPart = 0,
    kNonCuttingPart = 1,
    kArborPart = 2,
    kHolderPart = 3
};

// Codes of the lost-data notes.
enum LostDataCode : std::int32_t
{
    kTaperDiameterRepaired = 4,
    kLollipopShoulderWidened = 19,
    kLollipopFluteLengthened = 20,
    kLollipopOutsideDiameterTaken = 21,
    kArborProfileDropped = 28,
    kHolderProfileDropped = 29,
    kArborReplacedByMesh = 30,
    kHolderReplacedByMesh = 31
};
} // namespace bintool

// One repair of an old record: key "BinLostData", an empty text and the repair's code.
struct qnLostDataNote
{
    misc::qnstring Key = L"BinLostData";
    std::string Text;
    std::int32_t Code = 0;
};

class qnBOTools
{
public:
    class qnBinTool;
    class qnBinSolidDefinition;
    class qnBinToolPartDefinition;

    // Meshes of tool solids take their ids from `meshIds` (not owned) when given.
    qnBOTools(misc::qnBinOutputStream* stream, std::int32_t compactMode, qnMeshIdCounters* meshIds = nullptr);
    qnBOTools(const qnBOTools&) = delete;
    qnBOTools& operator=(const qnBOTools&) = delete;

    // An abstract tool throws qncadcamException 2339.
    misc::qnBinOutputStream& WriteTool(const qnTool& tool);
    // Units, kind and data; a definition of no known kind throws 2183.
    misc::qnBinOutputStream& WriteSolidDefinition(const qnSolidDefinition<double>& solid);
    // The part kind, then the solid definition record; an unknown part throws 2184.
    misc::qnBinOutputStream& WriteToolPart(const qnToolPartDefinition<double>& part);

    qnBOHelper& GetHelper() { return m_helper; }
    misc::qnBOBasicTypes& GetBasicWriter() { return m_basic; }

private:
    misc::qnBinOutputStream* m_stream;
    misc::qnBOBasicTypes m_basic;
    qnBOHelper m_helper;
};

class qnBITools
{
public:
    // Solid visitors that hand a revolved profile to the arbor or holder
    // validation; every other kind passes unchecked.
    class ArborValidator;
    class HolderValidator;

    using SolidPointer = misc::qnAutoPointer<qnSolidDefinition<double>>;
    using PartPointer = misc::qnAutoPointer<qnToolPartDefinition<double>>;
    using ArborPointer = misc::qnAutoPointer<qnArborDefinition<double>>;
    using HolderPointer = misc::qnAutoPointer<qnHolderDefinition<double>>;

    qnBITools(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
              std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64, std::int32_t defaultUnits);
    qnBITools(const qnBITools&) = delete;
    qnBITools& operator=(const qnBITools&) = delete;

    // The newest file version it reads: 882.
    virtual std::uint32_t GetSupportedVersion();
    // On success `tool` receives a new tool that the caller owns; an old
    // record with the no-tool id leaves it as it was. Unknown ids throw 2339.
    virtual misc::qnBinInputStream& ReadTool(qnTool*& tool);
    virtual ~qnBITools();

    // An int above version 24, else the default units (2139 when they are 0).
    misc::qnBinInputStream& ReadUnits(std::int32_t& units);
    // Kind and data of a solid definition in the given units; unknown kinds throw 2183.
    misc::qnBinInputStream& ReadSolidDefinition(SolidPointer& solid, std::int32_t units);
    // Part kind, units and solid: a cutting or non-cutting part, else 2184.
    misc::qnBinInputStream& ReadShaftPart(PartPointer& part);
    // Units and solid.
    misc::qnBinInputStream& ReadCuttingPart(PartPointer& part);
    misc::qnBinInputStream& ReadNonCuttingPart(PartPointer& part);
    misc::qnBinInputStream& ReadArborDefinition(ArborPointer& arbor);
    misc::qnBinInputStream& ReadHolderDefinition(HolderPointer& holder);

    // One read per tool class: the record after its type id, built with the
    // class's validating constructor and assigned to `tool`.
#define QN_BIN_TOOL_READ(id, oldId, Class) misc::qnBinInputStream& Read(Class& tool);
    QN_BIN_TOOL_TYPES(QN_BIN_TOOL_READ)
#undef QN_BIN_TOOL_READ

    // Used by records of files that store no units.
    void SetDefaultUnits(std::int32_t units)
    {
        m_defaultUnits = units;
    }
    std::int32_t GetDefaultUnits() const
    {
        return m_defaultUnits;
    }
    void SetLostDataList(std::vector<qnLostDataNote>* lostData)
    {
        m_lostData = lostData;
    }
    std::vector<qnLostDataNote>* GetLostDataList() const
    {
        return m_lostData;
    }
    std::uint32_t GetFileVersion() const
    {
        return m_fileVersion;
    }
    qnBIHelper& GetHelper()
    {
        return m_helper;
    }

    // Off by default. When on, every arbor or holder record read is replaced
    // by the mesh of "arborMesh.stl" or "holderMesh.stl" in `folder`, if that
    // file exists; an unreadable file throws the STL reader's error.
    void EnablePartMeshOverride(const misc::qnstring& folder);
    void DisablePartMeshOverride();
    bool IsPartMeshOverrideEnabled() const
    {
        return m_partMeshOverride;
    }

private:
    struct TypedRevolvedBase;
    struct TurningToolBase;
    misc::qnBinInputStream& ReadTypedRevolvedBase(TypedRevolvedBase& base);
    // Units, the type fields that `fields` reads, then the base.
    template <typename Fields> void ReadTypedRecord(TypedRevolvedBase& base, Fields&& fields);
    // Kinds without type fields, with one double, and the two taps.
    template <typename Tool> misc::qnBinInputStream& ReadPlainTypedRecord(Tool& tool);
    template <typename Tool> misc::qnBinInputStream& ReadOneValueTypedRecord(Tool& tool);
    template <typename Tool> misc::qnBinInputStream& ReadTapRecord(Tool& tool);
    // The old forms of arbor and holder records, their validation and the mesh override.
    template <typename Part, typename Validator>
    misc::qnBinInputStream& ReadPartRecord(misc::qnAutoPointer<Part>& part, std::int32_t droppedCode,
                                           std::int32_t replacedCode, const wchar_t* meshFile);
    // Thickness, dropped values and holder; the insert type makes the legacy holder.
    misc::qnBinInputStream& ReadTurningToolBase(TurningToolBase& base, std::int32_t insertType);
    // Base and N double type fields; nothing at all before the kind's first version.
    template <typename Tool, std::size_t N>
    misc::qnBinInputStream& ReadInsertRecord(Tool& tool, std::int32_t insertType, bool exists);
    template <typename Part> misc::qnBinInputStream& ReadPartContents(PartPointer& part, std::int32_t units);
    std::int32_t CheckedDefaultUnits() const;
    void AppendNote(std::int32_t code);
    double ReadDoubleValue();
    std::int32_t ReadIntValue();

    misc::qnBinInputStream* m_stream;
    misc::qnBIBasicTypes m_basic;
    qnBIHelper m_helper;
    std::uint32_t m_fileVersion;
    std::int32_t m_defaultUnits;
    std::vector<qnLostDataNote>* m_lostData;
    std::map<std::int32_t, std::int32_t> m_oldIds;
    bool m_partMeshOverride = false;
    misc::qnstring m_partMeshFolder;
};
} // namespace cadcam

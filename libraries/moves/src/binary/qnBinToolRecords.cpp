// The reader's per-class tool records with the rebuilding of old versions.
#include "moves/qnBinTools.h"

#include "moves/qnBinFileVersions.h"

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <cmath>
#include <memory>
#include <utility>

namespace cadcam
{
namespace
{
// Differences up to this size count as equal in the repair of lollipop mills.
constexpr double kRepairTolerance = 1e-12;
// The corner-radius check that old taper mill records could fail.
constexpr double kTaperCornerTolerance = 1e-6;

using Units = measures::qnUnitsFactory::Units;
using Extender = qnTypedRevolvedTool::qnShoulderDefinitionExtender;

Units AsUnits(std::int32_t units)
{
    return static_cast<Units>(units);
}

// The shoulder a compatibility constructor derived, set through the checked setters.
void TakeShoulder(Extender& shoulder, const qnTypedRevolvedTool& derived)
{
    // Copies the two values and not the whole extender, so the target keeps the units it was built
    // with.
    shoulder.SetShoulderDiameter(derived.GetShoulderDefinitionExtender().GetShoulderDiameter());
    shoulder.SetShoulderBaseLength(derived.GetShoulderDefinitionExtender().GetShoulderBaseLength());
}

// Type 1 with a radius within the tolerance leaves a tool that reports no
// corner yet keeps the radius. A record of no corner with such a radius is
// built with type 1, so that it reads back to the tool that wrote it; should
// that build be refused, the record's own type stands.
template <typename Build> void BuildKeepingCorner(double radius, std::int32_t type, Build&& build)
{
    using Typed = qnTypedRevolvedTool;
    // A radius of 0, another corner type, or a radius that still counts as a corner under type
    // CornerRadius goes straight to the single build at the end.
    if (type == Typed::NoCornerRadius && radius != 0.0 &&
        Typed::NormalizeCornerRadiusType(Typed::CornerRadius, radius) == Typed::NoCornerRadius)
    {
        // The callback may run twice, so it must give the same result when repeated with another
        // type. The callers assign the tool as their last step, so a refused first build leaves it
        // unchanged.
        try
        {
            build(Typed::CornerRadius);
            return;
        }
        catch (const misc::qnException&)
        {
        }
    }
    build(type);
}
} // namespace

// Holds the fields shared by the typed revolved tools while a record is read. Arbor, holder and
// shoulder are null until ReadTypedRevolvedBase returns, and the tool constructors dereference
// them, so that call has to come before any build.
struct qnBITools::TypedRevolvedBase
{
    std::int32_t units = 0;
    double diameter = 0;
    double fluteLength = 0;
    double shoulderLength = 0;
    ArborPointer arbor;
    HolderPointer holder;
    std::unique_ptr<Extender> shoulder;

    Units GetUnits() const { return AsUnits(units); }
};

// The counterpart for turning tools; its holder is set once ReadTurningToolBase returns.
struct qnBITools::TurningToolBase
{
    double thickness = 0;
    HolderPointer holder;
};

// Reads the shared block in its fixed stream order: three lengths, arbor, holder, shoulder. Arbor,
// holder and shoulder each have their own version test, so old and new forms can meet in one
// record.
misc::qnBinInputStream& qnBITools::ReadTypedRevolvedBase(TypedRevolvedBase& base)
{
    base.diameter = ReadDoubleValue();
    base.fluteLength = ReadDoubleValue();
    base.shoulderLength = ReadDoubleValue();
    if (binversion::ArborIsCylinderPair(m_fileVersion))
    {
        // Named constants fix the order of the two reads, which call arguments would not.
        const double diameter = ReadDoubleValue();
        const double top = ReadDoubleValue();
        const std::int32_t units = CheckedDefaultUnits();
        base.arbor = ArborPointer(new qnArborDefinition<double>(AsUnits(units)));
        // The stored top counts from the same origin as the shoulder length, so the shoulder
        // length is taken off: top 80 and shoulder length 50 give an arbor of 30. The shoulder
        // length must therefore have been read already.
        MakeCylinderArbor(*base.arbor, diameter, top - base.shoulderLength, units);
    }
    else
    {
        ReadArborDefinition(base.arbor);
    }
    if (binversion::HolderIsCylinderPair(m_fileVersion))
    {
        const double diameter = ReadDoubleValue();
        const double height = ReadDoubleValue();
        // These old records store no units with the cylinder, so a default must have been given to
        // the reader; CheckedDefaultUnits throws if not.
        const std::int32_t units = CheckedDefaultUnits();
        base.holder = HolderPointer(new qnHolderDefinition<double>(AsUnits(units)));
        MakeCylinderHolder(*base.holder, diameter, height, units);
    }
    else
    {
        ReadHolderDefinition(base.holder);
    }
    if (binversion::ShoulderIsAbsent(m_fileVersion))
    {
        // Without a stored shoulder it takes the cutter's own size: diameter 10 and flute length
        // 25 give a shoulder of diameter 10 and base length 25. The units come from the holder,
        // which must be read before this point.
        base.shoulder = std::make_unique<Extender>(base.diameter, base.fluteLength, base.holder->GetUnits());
        return *m_stream;
    }
    std::int32_t units = 0;
    // The shoulder has a version test of its own, apart from the one in ReadUnits, so that method
    // cannot take its place here.
    if (binversion::ShoulderHasUnits(m_fileVersion))
        m_basic.ReadInt(units);
    else
        units = CheckedDefaultUnits();
    const double shoulderDiameter = ReadDoubleValue();
    const double shoulderBaseLength = ReadDoubleValue();
    base.shoulder = std::make_unique<Extender>(shoulderDiameter, shoulderBaseLength, AsUnits(units));
    return *m_stream;
}

// Typed revolved records: units, type fields, base; built with (diameter,
// holder, shoulder length, flute length, arbor, type fields, shoulder, units).
#define QN_TYPED_ARGS(b) b.diameter, *b.holder, b.shoulderLength, b.fluteLength, *b.arbor

// The callback must consume exactly the fields that the class stores between units and base; one
// read too few or too many shifts all that follows.
template <typename Fields> void qnBITools::ReadTypedRecord(TypedRevolvedBase& base, Fields&& fields)
{
    ReadUnits(base.units);
    fields();
    ReadTypedRevolvedBase(base);
}

// For classes without fields of their own. The tool is assigned after the whole record is read, so
// an exception while reading leaves it as it was.
template <typename Tool> misc::qnBinInputStream& qnBITools::ReadPlainTypedRecord(Tool& tool)
{
    TypedRevolvedBase b;
    ReadTypedRecord(b, [] {});
    tool = Tool(QN_TYPED_ARGS(b), *b.shoulder, b.GetUnits());
    return *m_stream;
}

// For classes with a single double of their own, which stands before the base in the stream but
// after the common arguments in the constructor.
template <typename Tool> misc::qnBinInputStream& qnBITools::ReadOneValueTypedRecord(Tool& tool)
{
    TypedRevolvedBase b;
    double value = 0;
    ReadTypedRecord(b, [&] { value = ReadDoubleValue(); });
    tool = Tool(QN_TYPED_ARGS(b), value, *b.shoulder, b.GetUnits());
    return *m_stream;
}

template <typename Tool> misc::qnBinInputStream& qnBITools::ReadTapRecord(Tool& tool)
{
    TypedRevolvedBase b;
    double cornerRadius = 0;
    std::int32_t cornerRadiusType = 0;
    double tipAngle = 0;
    std::int32_t threads = 0;
    // The four fields are captured by reference and filled in stream order; the build below runs
    // when they and the base are complete.
    ReadTypedRecord(b,
                    [&]
                    {
                        cornerRadius = ReadDoubleValue();
                        cornerRadiusType = ReadIntValue();
                        tipAngle = ReadDoubleValue();
                        threads = ReadIntValue();
                    });
    BuildKeepingCorner(
        cornerRadius, cornerRadiusType,
        [&](std::int32_t type)
        { tool = Tool(QN_TYPED_ARGS(b), cornerRadius, type, tipAngle, threads, *b.shoulder, b.GetUnits()); });
    return *m_stream;
}

// Defines the Read overload that the switch in ReadTool selects for the class and forwards it to
// one of the shared readers, whose template type follows from the argument.
#define QN_TYPED_READ_BY(Class, read)                                                                        \
    misc::qnBinInputStream& qnBITools::Read(Class& tool)                                                     \
    {                                                                                                        \
        return read(tool);                                                                                   \
    }
QN_TYPED_READ_BY(qnSpotDrill, ReadOneValueTypedRecord)
QN_TYPED_READ_BY(qnDrill, ReadOneValueTypedRecord)
QN_TYPED_READ_BY(qnTapRH, ReadTapRecord)
QN_TYPED_READ_BY(qnTapLH, ReadTapRecord)
QN_TYPED_READ_BY(qnCntrBore, ReadPlainTypedRecord)
QN_TYPED_READ_BY(qnEndMill, ReadPlainTypedRecord)
QN_TYPED_READ_BY(qnSpherMill, ReadPlainTypedRecord)
QN_TYPED_READ_BY(qnRadMill, ReadOneValueTypedRecord)
QN_TYPED_READ_BY(qnBullMill, ReadOneValueTypedRecord)
#undef QN_TYPED_READ_BY

misc::qnBinInputStream& qnBITools::Read(qnCtrDrill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const double tipAngle = ReadDoubleValue();
    const double shoulderAngle = ReadDoubleValue();
    const bool hasPilotDiameter = binversion::CenterDrillHasPilotDiameter(m_fileVersion);
    const bool hasPilotLength = binversion::CenterDrillHasPilotLength(m_fileVersion);
    // The fallback values depend on the diameter, which comes later in the stream, so 0 is put in
    // here and replaced once the base is read.
    double pilotDiameter = hasPilotDiameter ? ReadDoubleValue() : 0.0;
    double pilotLength = hasPilotLength ? ReadDoubleValue() : 0.0;
    ReadTypedRevolvedBase(b);
    // A diameter of 12 gives a pilot diameter of 12 * 2 / 3 = 8.
    if (!hasPilotDiameter)
        pilotDiameter = b.diameter * 2.0 / 3.0;
    // The same diameter of 12 gives a pilot length of 6.
    if (!hasPilotLength)
        pilotLength = b.diameter / 2.0;
    tool = qnCtrDrill(QN_TYPED_ARGS(b), tipAngle, shoulderAngle, pilotDiameter, pilotLength, *b.shoulder,
                      b.GetUnits());
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnReamer& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    ReadTypedRevolvedBase(b);
    // The ratio follows the base in the stream, unlike the own fields of the other typed tools, so
    // the reamer cannot use ReadOneValueTypedRecord. Files without it get 0.
    const double ratio = binversion::ReamerHasRatio(m_fileVersion) ? ReadDoubleValue() : 0.0;
    tool = qnReamer(QN_TYPED_ARGS(b), *b.shoulder, b.GetUnits(), ratio);
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnBoreBar& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    // Stored as radius, angle, type, while qnCSink stores radius, type, angle. Two of the fields
    // are doubles, so the compiler would not notice a swap of those.
    const double cornerRadius = ReadDoubleValue();
    const double taperAngle = ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    ReadTypedRevolvedBase(b);
    BuildKeepingCorner(
        cornerRadius, cornerRadiusType,
        [&](std::int32_t type)
        { tool = qnBoreBar(QN_TYPED_ARGS(b), cornerRadius, taperAngle, type, *b.shoulder, b.GetUnits()); });
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnCSink& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const double cornerRadius = ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    const double tipAngle = ReadDoubleValue();
    ReadTypedRevolvedBase(b);
    BuildKeepingCorner(
        cornerRadius, cornerRadiusType,
        [&](std::int32_t type)
        { tool = qnCSink(QN_TYPED_ARGS(b), cornerRadius, type, tipAngle, *b.shoulder, b.GetUnits()); });
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnChamferMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    // The stream order is radius, type, angle, outside diameter, but the constructor takes the
    // type last.
    const double cornerRadius = ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    const double taperAngle = ReadDoubleValue();
    const double outsideDiameter = ReadDoubleValue();
    ReadTypedRevolvedBase(b);
    BuildKeepingCorner(cornerRadius, cornerRadiusType,
                       [&](std::int32_t type)
                       {
                           // For these versions the shoulder is derived by a temporary tool from
                           // the constructor that takes none, and it overwrites what the base
                           // reader set. This stays inside the callback because the derived
                           // shoulder may depend on the corner type; a second run sets both values
                           // again.
                           if (binversion::ShoulderFromCompatibility(m_fileVersion))
                               TakeShoulder(*b.shoulder,
                                            qnChamferMill(QN_TYPED_ARGS(b), cornerRadius, taperAngle,
                                                          outsideDiameter, type, b.GetUnits()));
                           tool = qnChamferMill(QN_TYPED_ARGS(b), cornerRadius, taperAngle, outsideDiameter,
                                                type, *b.shoulder, b.GetUnits());
                       });
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnFaceMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    // Here the outside diameter comes before the taper angle, the reverse of the chamfer mill, in
    // the stream and in the constructor alike.
    const double cornerRadius = ReadDoubleValue();
    const double outsideDiameter = ReadDoubleValue();
    const double taperAngle = ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    ReadTypedRevolvedBase(b);
    BuildKeepingCorner(cornerRadius, cornerRadiusType,
                       [&](std::int32_t type)
                       {
                           tool = qnFaceMill(QN_TYPED_ARGS(b), cornerRadius, outsideDiameter, taperAngle,
                                             type, *b.shoulder, b.GetUnits());
                       });
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnSlotMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const double cornerRadius = ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    ReadTypedRevolvedBase(b);
    // The compatible constructor takes neither shoulder length nor shoulder. Both have still been
    // read with the base, which keeps the stream in step, and are not passed on.
    if (binversion::SlotMillIsCompatible(m_fileVersion))
        tool = qnSlotMill(b.diameter, *b.holder, b.fluteLength, *b.arbor, cornerRadius, cornerRadiusType,
                          b.GetUnits());
    else
        tool = qnSlotMill(b.diameter, *b.holder, b.fluteLength, *b.arbor, cornerRadius, cornerRadiusType,
                          b.shoulderLength, *b.shoulder, b.GetUnits());
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnDoveMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const double cornerRadius = ReadDoubleValue();
    const double taperAngle = ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    ReadTypedRevolvedBase(b);
    // Replaces the shoulder from the base by the one that the constructor without a shoulder
    // derives, before the final tool is built with it. The corner type is used as stored, with no
    // attempt at another one.
    if (binversion::ShoulderFromCompatibility(m_fileVersion))
        TakeShoulder(*b.shoulder,
                     qnDoveMill(QN_TYPED_ARGS(b), cornerRadius, taperAngle, cornerRadiusType, b.GetUnits()));
    tool =
        qnDoveMill(QN_TYPED_ARGS(b), cornerRadius, taperAngle, cornerRadiusType, *b.shoulder, b.GetUnits());
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnTaperMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const double cornerRadius = ReadDoubleValue();
    const double taperAngle = ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    ReadTypedRevolvedBase(b);
    // A corner of radius 6 needs a diameter of 12. With a diameter of 10, 12 - 0.000001 > 10 holds
    // and the diameter is raised to 12; with 12 the test fails and nothing changes.
    if (binversion::TaperMillNeedsDiameterRepair(m_fileVersion) &&
        2.0 * cornerRadius - kTaperCornerTolerance > b.diameter)
    {
        // Has to come before the build below, as both the derived shoulder and the tool use this
        // diameter.
        b.diameter = 2.0 * cornerRadius;
        AppendNote(bintool::kTaperDiameterRepaired);
    }
    BuildKeepingCorner(
        cornerRadius, cornerRadiusType,
        [&](std::int32_t type)
        {
            if (binversion::ShoulderFromCompatibility(m_fileVersion))
                TakeShoulder(*b.shoulder,
                             qnTaperMill(QN_TYPED_ARGS(b), cornerRadius, taperAngle, type, b.GetUnits()));
            tool = qnTaperMill(QN_TYPED_ARGS(b), cornerRadius, taperAngle, type, *b.shoulder, b.GetUnits());
        });
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnLolMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const bool stored = binversion::LollipopHasOutsideDiameter(m_fileVersion);
    double outside = stored ? ReadDoubleValue() : 0.0;
    ReadTypedRevolvedBase(b);
    // The outside diameter that the file lacks is taken from a temporary tool, which needs the
    // base; hence it cannot be filled in earlier.
    if (!stored)
        outside = qnLolMill(QN_TYPED_ARGS(b), b.GetUnits()).GetOutsideDiameter();
    if (binversion::LollipopNeedsRepair(m_fileVersion))
    {
        const double shoulder = b.shoulder->GetShoulderDiameter();
        // Shoulder and flute are looked at just when outside and shoulder diameter differ; if they
        // agree, even a short flute length stays as it is.
        if (std::fabs(outside - shoulder) > kRepairTolerance)
        {
            // A shoulder of 8 under an outside diameter of 12 is widened to 12, while one of 14
            // stays.
            if (shoulder < outside - kRepairTolerance)
            {
                b.shoulder->SetShoulderDiameter(outside);
                AppendNote(bintool::kLollipopShoulderWidened);
            }
            // Raises the flute length to at least half the diameter: with diameter 20, a length of
            // 6 becomes 10.
            if (b.fluteLength < b.diameter / 2.0 - kRepairTolerance)
            {
                b.fluteLength = b.diameter / 2.0;
                AppendNote(bintool::kLollipopFluteLengthened);
            }
        }
        // An outside diameter of 0 with a shoulder of 8 becomes 8. The widening above leaves the
        // shoulder alone in that case, as 8 is not below 0.
        if (std::fabs(outside) <= kRepairTolerance)
        {
            outside = b.shoulder->GetShoulderDiameter();
            AppendNote(bintool::kLollipopOutsideDiameterTaken);
        }
    }
    // Comes after the repairs, so the derived shoulder rests on the repaired flute length and
    // outside diameter.
    if (binversion::ShoulderFromCompatibility(m_fileVersion))
        TakeShoulder(*b.shoulder, qnLolMill(QN_TYPED_ARGS(b), outside, b.GetUnits()));
    tool = qnLolMill(QN_TYPED_ARGS(b), outside, *b.shoulder, b.GetUnits());
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnBarrelMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const double upperDiameter = ReadDoubleValue();
    const double cornerRadius = ReadDoubleValue();
    const double profileRadius = ReadDoubleValue();
    // Versions within this range store seven more values that the tool does not take. They are
    // read and dropped in their exact order of types, three doubles and four integers in all, so
    // that the base starts at the right place.
    if (binversion::BarrelHasExtraValuesFrom(m_fileVersion) &&
        binversion::BarrelHasExtraValuesUpTo(m_fileVersion))
    {
        ReadDoubleValue();
        ReadIntValue();
        ReadIntValue();
        ReadIntValue();
        ReadDoubleValue();
        ReadIntValue();
        ReadDoubleValue();
    }
    ReadTypedRevolvedBase(b);
    // The shoulder is derived as for the dove mill; note that the upper diameter stands before the
    // common arguments.
    if (binversion::ShoulderFromCompatibility(m_fileVersion))
        TakeShoulder(*b.shoulder, qnBarrelMill(upperDiameter, QN_TYPED_ARGS(b), cornerRadius, profileRadius,
                                               b.GetUnits()));
    tool =
        qnBarrelMill(upperDiameter, QN_TYPED_ARGS(b), cornerRadius, profileRadius, *b.shoulder, b.GetUnits());
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnConvexTipMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    const double cornerRadius = ReadDoubleValue();
    const double convexTipRadius = ReadDoubleValue();
    // Files without the flatness radius get 0, and the base then follows the tip radius directly.
    const double flatnessRadius = binversion::ConvexTipHasFlatness(m_fileVersion) ? ReadDoubleValue() : 0.0;
    ReadTypedRevolvedBase(b);
    tool = qnConvexTipMill(QN_TYPED_ARGS(b), cornerRadius, convexTipRadius, flatnessRadius, *b.shoulder,
                           b.GetUnits());
    return *m_stream;
}

namespace
{
// Units (converting the default definition), kind and value through the checked setters.
template <typename Definition, typename ReadUnitsFn, typename ReadIntFn, typename ReadDoubleFn>
Definition ReadBarrelDefinition(ReadUnitsFn readUnits, ReadIntFn readInt, ReadDoubleFn readDouble)
{
    Definition definition;
    // The units are set before kind and value, so the number read from the file is taken in those
    // units and is not itself converted.
    definition.ChangeUnits(AsUnits(readUnits()), false);
    definition.SetType(readInt());
    definition.SetValue(readDouble());
    return definition;
}
} // namespace

misc::qnBinInputStream& qnBITools::Read(qnBarrelAdvancedMill& tool)
{
    TypedRevolvedBase b;
    ReadUnits(b.units);
    // The profile radius comes first in this record, whereas qnBarrelMill stores the corner radius
    // first; the constructor below takes the corner radius first too.
    const double profileRadius = ReadDoubleValue();
    const double cornerRadius = ReadDoubleValue();
    ReadDoubleValue(); // reference diameter, upper diameter: derived from the definitions
    ReadDoubleValue();
    const std::int32_t cornerRadiusType = ReadIntValue();
    ReadDoubleValue(); // axial and radial distance: derived as well
    ReadDoubleValue();
    // Each of the three definitions has its own units, read through ReadUnits, so they may differ
    // from those of the tool.
    const auto units = [this]
    {
        std::int32_t u = 0;
        ReadUnits(u);
        return u;
    };
    const auto integer = [this] { return ReadIntValue(); };
    const auto real = [this] { return ReadDoubleValue(); };
    using Mill = qnBarrelAdvancedMill;
    // Three separate statements fix the stream order of flute height, axial and radial position;
    // as arguments of the constructor call the reads could run in any order.
    const Mill::FluteHeightDefinition fluteHeight =
        ReadBarrelDefinition<Mill::FluteHeightDefinition>(units, integer, real);
    const Mill::AxialPositionDefinition axialPosition =
        ReadBarrelDefinition<Mill::AxialPositionDefinition>(units, integer, real);
    const Mill::RadialPositionDefinition radialPosition =
        ReadBarrelDefinition<Mill::RadialPositionDefinition>(units, integer, real);
    ReadTypedRevolvedBase(b);
    // Diameter and flute length of the base are not passed on: this constructor works from the
    // three definitions instead.
    tool = Mill(fluteHeight, axialPosition, radialPosition, cornerRadiusType, cornerRadius, b.shoulderLength,
                profileRadius, *b.holder, *b.arbor, *b.shoulder, b.GetUnits());
    return *m_stream;
}

#undef QN_TYPED_ARGS

misc::qnBinInputStream& qnBITools::Read(qnGenericRevolvedTool& tool)
{
    std::int32_t units = 0;
    ReadUnits(units);
    qnToolShaft::PartList parts;
    PartPointer cutting;
    PartPointer nonCutting;
    // One flag decides both how the parts are read and which constructor is called. With a part
    // list the two single pointers stay null and must not be dereferenced.
    const bool counted = binversion::GenericRevolvedHasPartList(m_fileVersion);
    if (counted)
    {
        const std::uint64_t count = m_basic.ReadSizeValue();
        for (std::uint64_t i = 0; i < count; ++i)
        {
            PartPointer part;
            // Each listed part starts with its own kind number, so cutting and non-cutting parts
            // may be mixed; the list keeps the file order.
            ReadShaftPart(part);
            parts.push_back(part);
        }
    }
    else
    {
        // Older files hold exactly one cutting part followed by one non-cutting part, without a
        // count or kinds. The constructor takes them the other way round.
        ReadCuttingPart(cutting);
        ReadNonCuttingPart(nonCutting);
    }
    ArborPointer arbor;
    HolderPointer holder;
    ReadArborDefinition(arbor);
    ReadHolderDefinition(holder);
    if (counted)
        tool = qnGenericRevolvedTool(*holder, *arbor, parts, AsUnits(units));
    else
        tool = qnGenericRevolvedTool(*holder, *arbor, *nonCutting, *cutting, AsUnits(units));
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::ReadTurningToolBase(TurningToolBase& base, std::int32_t insertType)
{
    if (binversion::TurningToolHasUnits(m_fileVersion))
        ReadIntValue(); // the tool takes its holder's units
    base.thickness = ReadDoubleValue();
    // Versions within this range store four values that no longer have a place in the tool; they
    // are read to move past them.
    if (binversion::TurningToolHasDroppedValuesFrom(m_fileVersion) &&
        binversion::TurningToolHasDroppedValuesUpTo(m_fileVersion))
    {
        bool dropped = false;
        ReadDoubleValue();
        m_basic.ReadBool(dropped);
        ReadIntValue();
        ReadIntValue();
    }
    // Older files store no holder, so one is made to suit the insert type, in the default units.
    // Reading such a file without a default throws.
    if (binversion::TurningToolHasHolder(m_fileVersion))
        ReadHolderDefinition(base.holder);
    else
        base.holder = HolderPointer(
            new qnHolderDefinition<double>(MakeTurningHolder(insertType, AsUnits(CheckedDefaultUnits()))));
    return *m_stream;
}

namespace
{
// Insert types of the turning solid, by tool class.
enum InsertType : std::int32_t
{
    // These numbers go to MakeTurningHolder and are written out so that moving a line does not
    // change them. Octagonal comes before pentagonal, so the order does not follow the number of
    // corners.
    kTriangleInsert = 0,
    kDiamondInsert = 1,
    kParallelogramInsert = 2,
    kSquareInsert = 3,
    kOctagonalInsert = 4,
    kPentagonalInsert = 5,
    kRoundInsert = 6,
    kHexagonalInsert = 7,
    kGrooveInsert = 8
};
} // namespace

namespace
{
// Turns the array into separate constructor arguments in index order: with three values the call
// is Tool(holder, thickness, values[0], values[1], values[2]).
template <typename Tool, std::size_t... I>
Tool MakeInsert(const qnHolderDefinition<double>& holder, double thickness,
                const double (&values)[sizeof...(I)], std::index_sequence<I...>)
{
    return Tool(holder, thickness, values[I]...);
}
} // namespace

template <typename Tool, std::size_t N>
misc::qnBinInputStream& qnBITools::ReadInsertRecord(Tool& tool, std::int32_t insertType, bool exists)
{
    // A version from before the class stored any data has nothing to read, so the stream stays
    // where it is and the tool keeps its default state.
    if (!exists)
        return *m_stream;
    TurningToolBase b;
    ReadTurningToolBase(b, insertType);
    // The values are read in a loop before the constructor call, so their order in the stream does
    // not depend on how arguments are evaluated.
    double values[N];
    for (double& value : values)
        value = ReadDoubleValue();
    tool = MakeInsert<Tool>(*b.holder, b.thickness, values, std::make_index_sequence<N>());
    return *m_stream;
}

// Inserts whose type fields are doubles: class, insert type, field count, first version.
#define QN_INSERT_READ(Class, insertType, fields, exists)                                                    \
    misc::qnBinInputStream& qnBITools::Read(Class& tool)                                                     \
    {                                                                                                        \
        return ReadInsertRecord<Class, fields>(tool, insertType, binversion::exists(m_fileVersion));         \
    }
// The field count says how many doubles are read and also how many are passed on, so it must match
// both the record and the constructor. The triangle has a version test of its own; the other
// inserts share one.
QN_INSERT_READ(qnTriangleTurningTool, kTriangleInsert, 3, TriangleTurningToolExists)
QN_INSERT_READ(qnDiamondTurningTool, kDiamondInsert, 4, TurningToolExists)
QN_INSERT_READ(qnParallelogramTurningTool, kParallelogramInsert, 5, TurningToolExists)
QN_INSERT_READ(qnSquareTurningTool, kSquareInsert, 3, TurningToolExists)
QN_INSERT_READ(qnPentagonalTurningTool, kPentagonalInsert, 3, TurningToolExists)
QN_INSERT_READ(qnOctagonalTurningTool, kOctagonalInsert, 3, TurningToolExists)
QN_INSERT_READ(qnHexagonalTurningTool, kHexagonalInsert, 3, TurningToolExists)
QN_INSERT_READ(qnRoundTurningTool, kRoundInsert, 2, TurningToolExists)
#undef QN_INSERT_READ

misc::qnBinInputStream& qnBITools::Read(qnGrooveTurningTool& tool)
{
    if (!binversion::TurningToolExists(m_fileVersion))
        return *m_stream;
    TurningToolBase b;
    ReadTurningToolBase(b, kGrooveInsert);
    // The integer in front of the doubles keeps this record out of ReadInsertRecord, which reads
    // doubles alone after the base.
    const std::int32_t grooveType = ReadIntValue();
    double v[6];
    for (double& value : v)
        value = ReadDoubleValue();
    tool = qnGrooveTurningTool(*b.holder, b.thickness, grooveType, v[0], v[1], v[2], v[3], v[4], v[5]);
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnGenericExtrudedTool& tool)
{
    std::int32_t units = 0;
    ReadUnits(units);
    PartPointer cutting;
    ReadCuttingPart(cutting);
    ArborPointer arbor;
    // The arbor stands between cutting part and holder in the stream, and the same flag picks the
    // matching constructor. Without an arbor its pointer stays null.
    const bool hasArbor = binversion::GenericExtrudedHasArbor(m_fileVersion);
    if (hasArbor)
        ReadArborDefinition(arbor);
    HolderPointer holder;
    ReadHolderDefinition(holder);
    if (hasArbor)
        tool = qnGenericExtrudedTool(*cutting, *arbor, *holder, AsUnits(units));
    else
        tool = qnGenericExtrudedTool(*cutting, *holder, AsUnits(units));
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnWireTool& tool)
{
    std::int32_t units = 0;
    ReadUnits(units);
    // These two fields are stored as floats, unlike the lengths of the other tools; reading them
    // as doubles would take too many bytes and shift the rest.
    float diameter = 0;
    float length = 0;
    m_basic.ReadFloat(diameter);
    m_basic.ReadFloat(length);
    // Files without the flag count as true.
    bool isWire = true;
    if (binversion::WireToolHasEndFlag(m_fileVersion))
        m_basic.ReadBool(isWire);
    tool = qnWireTool(diameter, length, AsUnits(units), isWire);
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnGenericSawingTool& tool)
{
    // The test stands before the units because older files store nothing at all for this tool.
    if (!binversion::GenericSawingHasRecord(m_fileVersion))
        return *m_stream;
    std::int32_t units = 0;
    ReadUnits(units);
    const double thickness = ReadDoubleValue();
    HolderPointer holder;
    ReadHolderDefinition(holder);
    tool = qnGenericSawingTool(*holder, thickness, AsUnits(units));
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnChainSawTool& tool)
{
    std::int32_t units = 0;
    ReadUnits(units);
    // Here the units have been read first: older files do store them, and just the blade data is
    // absent. Moving this test up would leave those units unread in the stream.
    if (!binversion::ChainSawHasBlade(m_fileVersion))
        return *m_stream;
    const double cornerRadius = ReadDoubleValue();
    // The two modes sit between the corner radius and the five lengths, and the constructor takes
    // all of them in the same order.
    const std::int32_t tipMode = ReadIntValue();
    const std::int32_t lengthMode = ReadIntValue();
    double v[5];
    for (double& value : v)
        value = ReadDoubleValue();
    HolderPointer holder;
    ReadHolderDefinition(holder);
    tool = qnChainSawTool(*holder, cornerRadius, tipMode, lengthMode, v[0], v[1], v[2], v[3], v[4],
                          AsUnits(units));
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnGenericTool& tool)
{
    std::int32_t units = 0;
    ReadUnits(units);
    // All four counts stand in front of the first part, so they have to be read before any list is
    // filled.
    std::uint64_t counts[4];
    for (std::uint64_t& count : counts)
        count = m_basic.ReadSizeValue();
    qnGenericTool::PartsList lists[4];
    // The index follows the file order. With counts 1, 1, 2, 0 it reads an arbor, a holder and two
    // cutting parts, and the last list stays empty.
    for (int list = 0; list < 4; ++list)
        for (std::uint64_t i = 0; i < counts[list]; ++i)
        {
            PartPointer part;
            if (list == 0)
            {
                ArborPointer arbor;
                ReadArborDefinition(arbor);
                part = arbor;
            }
            else if (list == 1)
            {
                HolderPointer holder;
                ReadHolderDefinition(holder);
                part = holder;
            }
            else if (list == 2)
                ReadCuttingPart(part);
            else
                ReadNonCuttingPart(part);
            // A matrix follows each part directly in the stream. It gets its own object for each
            // part, since the list entry keeps the pointer.
            qnGenericTool::MatrixPointer matrix(new qnHomogeneousMatrix<double>());
            m_helper.ReadMatrix4x4(*matrix);
            lists[list].emplace_back(part, matrix);
        }
    // File order arbors, holders, cutting, non-cutting; the constructor's holders, arbors, non-cutting,
    // cutting.
    tool = qnGenericTool(lists[1], lists[0], lists[3], lists[2], AsUnits(units));
    return *m_stream;
}

misc::qnBinInputStream& qnBITools::Read(qnOpticDiamondTool& tool)
{
    // As with the generic sawing tool, older files store nothing here, not even units.
    if (!binversion::OpticDiamondHasRecord(m_fileVersion))
        return *m_stream;
    std::int32_t units = 0;
    ReadUnits(units);
    const double noseRadius = ReadDoubleValue();
    const double noseHalfAngle = ReadDoubleValue();
    const std::int32_t frameMode = ReadIntValue();
    const double clearance = ReadDoubleValue();
    const double rake = ReadDoubleValue();
    const std::int32_t secondaryMode = ReadIntValue();
    const double height = ReadDoubleValue();
    const double width = ReadDoubleValue();
    const double depth = ReadDoubleValue();
    // The holder comes before the arbor in this record, the reverse of the generic revolved tool,
    // so the two reads must not be swapped to match it.
    HolderPointer holder;
    ReadHolderDefinition(holder);
    ArborPointer arbor;
    ReadArborDefinition(arbor);
    tool = qnOpticDiamondTool(*holder, *arbor, noseRadius, noseHalfAngle, frameMode, clearance, rake,
                              secondaryMode, height, width, depth, AsUnits(units));
    return *m_stream;
}
} // namespace cadcam

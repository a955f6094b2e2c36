/*
 * Models a tool shaft as an ordered stack of cutting and non-cutting parts, the first at the
 * bottom. Construction validates the parts, and visitors then do the work that depends on the kind
 * of part: checking, cloning, extracting and measuring. Positions and lengths come from walking
 * the stack in order, where each part moves the top up by its height plus the lowest y of its
 * profile. No measurement is cached, so each getter walks the parts again. Heights are added
 * without conversion, so the parts need a common unit.
 */
#include "tools/qnToolShaft.h"

#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnSolidDefinitionCloner.h"
#include "tools/qnToolPartProfileValidation.h"

#include <cadcam/qncadcamException.h>

#include <misc/qnException.h>

#include <algorithm>

namespace cadcam
{
namespace
{
constexpr double kShaftEps = 1e-12;
// Marks a value not yet set; it is larger than any real height, so the first std::min replaces it.
constexpr double kUnset = 1e308;

[[noreturn]] void ThrowIllegalConversion(const char* from)
{
    throw misc::qnException(0, misc::qnstring(std::string("Illegal conversion of ") + from +
                                              "& to qnRevolvedSolidDefinition& type object"));
}

// Min y of the part's profile box, 0 for a part without profile.
double ProfileStart(const qnToolPartDefinition<double>& part)
{
    // A profile that starts at y = 5 with height 20 therefore moves the next part up by 25.
    const qn2dBoundingBox<double> box = part.GetPlanarBoundingBox();
    return box.IsInitialized() ? box.min.y : 0.0;
}

// Keeps the part's units even where they differ from its solid's.
template <typename Part> Part MakePart(const qnToolPartDefinition<double>& source)
{
    // The constructor takes the solid alone, so the units are copied afterwards by assigning just
    // the qnMeasurable base, which leaves the new solid untouched.
    Part part(source.GetSolidDefinition());
    static_cast<measures::qnMeasurable&>(part) = source;
    return part;
}
} // namespace

template <typename T> void qnCasting2SolidDefinitionChecker<T>::Visit(const qnWireSolidDefinition<T>&)
{
    ThrowIllegalConversion("qnWireSolidDefinition");
}

template <typename T> void qnCasting2SolidDefinitionChecker<T>::Visit(const qnTurningSolidDefinition<T>&)
{
    ThrowIllegalConversion("qnTurningSolidDefinition");
}

template <typename T> void qnCasting2SolidDefinitionChecker<T>::Visit(const qnMeshSolidDefinition<T>&)
{
    ThrowIllegalConversion("qnMeshSolidDefinition");
}

template <typename T> void qnCasting2SolidDefinitionChecker<T>::Visit(const qnExtrudedSolidDefinition<T>&)
{
    ThrowIllegalConversion("qnExtrudedSolidDefinition");
}

// The one accepted type: returning without an exception is what signals success.
template <typename T> void qnCasting2SolidDefinitionChecker<T>::Visit(const qnRevolvedSolidDefinition<T>&) {}

template <typename T> void qnCasting2SolidDefinitionChecker<T>::Visit(const qnSolidDefinition<T>&)
{
    ThrowIllegalConversion("qnSolidDefinition");
}

template class qnCasting2SolidDefinitionChecker<double>;

// Throws misc::qnException for a solid that is not revolved. The visitor runs first because
// static_cast makes no check of its own.
const qnRevolvedSolidDefinition<double>& CastToRevolvedSolidDefinition(const qnSolidDefinition<double>& solid)
{
    qnCasting2SolidDefinitionChecker<double> checker;
    solid.AcceptVisitor(checker);
    return static_cast<const qnRevolvedSolidDefinition<double>&>(solid);
}

// Pulls the revolved profile out of the part's solid and runs the cutting part rules on it; a
// broken rule surfaces as an exception.
void ValidateCuttingPart(const qnToolPartDefinition<double>& part)
{
    qnRevolvedSolidExtractor<double> extractor;
    part.GetSolidDefinition().AcceptVisitor(extractor);
    qnCuttingPartValidation().Validate(extractor.GetResult().GetProfile());
}

void ValidateNonCuttingPart(const qnToolPartDefinition<double>& part)
{
    qnRevolvedSolidExtractor<double> extractor;
    part.GetSolidDefinition().AcceptVisitor(extractor);
    qnNonCuttingPartValidation().Validate(extractor.GetResult().GetProfile());
}

// ---- validator ----
void qnToolShaft::qnToolShaftPartsValidator::Visit(const qnHolderDefinition<double>&)
{
    throw qncadcamException(kInvalidHolderDefinitionAsToolShaftPart);
}

void qnToolShaft::qnToolShaftPartsValidator::Visit(const qnArborDefinition<double>&)
{
    throw qncadcamException(kInvalidArborDefinitionAsToolShaftPart);
}

// A shaft takes just the two kinds whose overloads do not throw, and each is checked by its own
// rules.
void qnToolShaft::qnToolShaftPartsValidator::Visit(const qnNonCuttingPartDefinition<double>& part)
{
    ValidateNonCuttingPart(part);
}

void qnToolShaft::qnToolShaftPartsValidator::Visit(const qnCuttingPartDefinition<double>& part)
{
    ValidateCuttingPart(part);
}

void qnToolShaft::qnToolShaftPartsValidator::Visit(const qnToolPartDefinition<double>&)
{
    throw qncadcamException(kUnknownToolPartDefinition);
}

// ---- cloner ----
void qnToolShaft::qnToolShaftPartsCloner::Visit(const qnHolderDefinition<double>&)
{
    throw qncadcamException(kInvalidHolderDefinitionAsToolShaftPart);
}

void qnToolShaft::qnToolShaftPartsCloner::Visit(const qnArborDefinition<double>&)
{
    throw qncadcamException(kInvalidArborDefinitionAsToolShaftPart);
}

// Copies with the concrete type, which a copy through the base class would lose, and appends, so
// the order of the source list is kept.
void qnToolShaft::qnToolShaftPartsCloner::Visit(const qnNonCuttingPartDefinition<double>& part)
{
    m_target->push_back(PartPointer(new qnNonCuttingPartDefinition<double>(part)));
}

void qnToolShaft::qnToolShaftPartsCloner::Visit(const qnCuttingPartDefinition<double>& part)
{
    m_target->push_back(PartPointer(new qnCuttingPartDefinition<double>(part)));
}

void qnToolShaft::qnToolShaftPartsCloner::Visit(const qnToolPartDefinition<double>&)
{
    throw qncadcamException(kUnknownToolPartDefinition);
}

// ---- extractor ----
void qnToolShaft::qnToolShaftPartsExtractor::Visit(const qnHolderDefinition<double>&)
{
    throw qncadcamException(kInvalidHolderDefinitionAsToolShaftPart);
}

void qnToolShaft::qnToolShaftPartsExtractor::Visit(const qnArborDefinition<double>&)
{
    throw qncadcamException(kInvalidArborDefinitionAsToolShaftPart);
}

// In mode 0 this stores the typed part itself; in other modes it only records the kind, and
// Extract stores the pointer.
void qnToolShaft::qnToolShaftPartsExtractor::Visit(const qnNonCuttingPartDefinition<double>& part)
{
    if (m_mode == 0 && (m_kindMask & NonCuttingKind) != 0)
        m_nonCuttingParts.emplace_back(part, m_position);
    m_lastKind = NonCuttingKind;
}

void qnToolShaft::qnToolShaftPartsExtractor::Visit(const qnCuttingPartDefinition<double>& part)
{
    if (m_mode == 0 && (m_kindMask & CuttingKind) != 0)
        m_cuttingParts.emplace_back(part, m_position);
    m_lastKind = CuttingKind;
}

void qnToolShaft::qnToolShaftPartsExtractor::Visit(const qnToolPartDefinition<double>&)
{
    throw qncadcamException(kUnknownToolPartDefinition);
}

// Collects the parts whose kind is in m_kindMask, each with its position in the whole shaft.
void qnToolShaft::qnToolShaftPartsExtractor::Extract(const PartList& parts)
{
    for (const PartPointer& part : parts)
    {
        // Cleared so that the kind of the previous part cannot match the mask for this one.
        m_lastKind = 0;
        part->AcceptVisitor(*this);
        if (m_mode != 0 && (m_lastKind & m_kindMask) != 0)
            m_parts.emplace_back(part, m_position);
        // Parts that were filtered out advance the position too: a non-cutting part above a
        // cutting part of height 20 starting at y = 0 is reported at 20. The position carries on
        // into a further Extract on the same object.
        m_position += part->GetHeight() + ProfileStart(*part);
    }
}

// ---- analyser ----
qnToolShaft::qnBasicToolShaftAnalyser::qnBasicToolShaftAnalyser(bool hasParts)
    : m_bottom(hasParts ? kUnset : 0.0), m_cuttingStart(kUnset)
{
}

void qnToolShaft::qnBasicToolShaftAnalyser::Visit(const qnHolderDefinition<double>&)
{
    throw qncadcamException(kInvalidHolderDefinitionAsToolShaftPart);
}

void qnToolShaft::qnBasicToolShaftAnalyser::Visit(const qnArborDefinition<double>&)
{
    throw qncadcamException(kInvalidArborDefinitionAsToolShaftPart);
}

void qnToolShaft::qnBasicToolShaftAnalyser::Visit(const qnToolPartDefinition<double>&)
{
    throw qncadcamException(kUnknownToolPartDefinition);
}

// Puts one part on top of the stack. Returns false and changes nothing when the part has no
// profile.
bool qnToolShaft::qnBasicToolShaftAnalyser::Stack(const qnToolPartDefinition<double>& part)
{
    const qn2dBoundingBox<double> box = part.GetPlanarBoundingBox();
    if (!box.IsInitialized())
        return false;
    // This is the lowest y in any part's own coordinates, not a stacked position.
    m_bottom = std::min(m_bottom, box.min.y);
    m_top += part.GetHeight() + box.min.y;
    m_stacked = true;
    return true;
}

void qnToolShaft::qnBasicToolShaftAnalyser::Visit(const qnNonCuttingPartDefinition<double>& part)
{
    if (!Stack(part))
        return;
    m_totalLength = m_top - m_bottom;
}

void qnToolShaft::qnBasicToolShaftAnalyser::Visit(const qnCuttingPartDefinition<double>& part)
{
    // Leaves before m_cuttingStart is touched, so a part without a profile cannot mark the start
    // of the cutting zone.
    if (!part.GetPlanarBoundingBox().IsInitialized())
        return;
    // Must be read before Stack raises m_top, and only the first cutting part sets it.
    if (m_cuttingStart == kUnset)
        m_cuttingStart = m_top;
    Stack(part);
    // Measures from the first cutting part to the top of this one, including anything between.
    // Cutting 20, non-cutting 5 and cutting 10, all from y = 0, give 35.
    m_cuttingLength = m_top - m_bottom - m_cuttingStart;
    const double diameter = 2.0 * CastToRevolvedSolidDefinition(part.GetSolidDefinition()).GetMaxRadius();
    // Keeps the widest cutting part; differences within the tolerance do not replace it.
    if (diameter > m_cuttingDiameter + kShaftEps)
        m_cuttingDiameter = diameter;
    m_totalLength = m_top - m_bottom;
}

// ---- shaft ----
qnToolShaft::qnToolShaft(const PartList& parts)
{
    // Every part is validated before the list is stored. The pointers are taken as given, without
    // the cloner that the copy constructor uses.
    qnToolShaftPartsValidator validator;
    for (const PartPointer& part : parts)
        part->AcceptVisitor(validator);
    m_parts = parts;
    CheckCuttingDiameter();
}

qnToolShaft::qnToolShaft(const qnToolPartDefinition<double>& cuttingPart,
                         const qnToolPartDefinition<double>& nonCuttingPart)
{
    ValidateCuttingPart(cuttingPart);
    ValidateNonCuttingPart(nonCuttingPart);
    // The cutting part goes in first, which puts it at the bottom of the shaft. MakePart rebuilds
    // it as the required type whatever type was passed in.
    m_parts.push_back(PartPointer(
        new qnCuttingPartDefinition<double>(MakePart<qnCuttingPartDefinition<double>>(cuttingPart))));
    m_parts.push_back(PartPointer(new qnNonCuttingPartDefinition<double>(
        MakePart<qnNonCuttingPartDefinition<double>>(nonCuttingPart))));
    // Has to follow both insertions, because it measures m_parts.
    CheckCuttingDiameter();
}

// Each part's profile may be valid while none reaches a radius: a negative
// one is cut away by the profile's set-up, a zero or tiny one stays on the
// axis. Such a tool cuts nothing, as a typed mill of that diameter would.
void qnToolShaft::CheckCuttingDiameter() const
{
    // A shaft with no cutting part at all is accepted; the diameter counts only when there is one.
    if (!GetCuttingParts().empty() && !(GetCuttingDiameter() > kShaftEps))
        qnCuttingPartValidation().OnInvalidRadius();
}

qnToolShaft::qnToolShaft(const qnToolShaft& other)
{
    qnToolShaftPartsCloner cloner(m_parts);
    for (const PartPointer& part : other.m_parts)
        part->AcceptVisitor(cloner);
}

qnToolShaft& qnToolShaft::operator=(const qnToolShaft& other)
{
    if (this != &other)
    {
        // Copying first and swapping afterwards leaves this shaft unchanged if cloning throws; the
        // old parts go away with the local copy.
        qnToolShaft copy(other);
        m_parts.swap(copy.m_parts);
    }
    return *this;
}

qnToolShaft::~qnToolShaft() = default;

qnToolShaft::qnBasicToolShaftAnalyser qnToolShaft::Analyse() const
{
    // An empty shaft starts with its bottom at 0, since no part would replace the unset mark.
    qnBasicToolShaftAnalyser analyser(!m_parts.empty());
    for (const PartPointer& part : m_parts)
        part->AcceptVisitor(analyser);
    return analyser;
}

double qnToolShaft::GetCuttingDiameter() const
{
    return Analyse().GetCuttingDiameter();
}
double qnToolShaft::GetCuttingLength() const
{
    return Analyse().GetCuttingLength();
}
double qnToolShaft::GetTotalLength() const
{
    return Analyse().GetTotalLength();
}
double qnToolShaft::GetBottom() const
{
    return Analyse().GetBottom();
}

qnToolShaft::PartsWithPositions qnToolShaft::GetCuttingParts() const
{
    // Mode 1 makes the extractor collect the stored pointers instead of typed parts.
    qnToolShaftPartsExtractor extractor(qnToolShaftPartsExtractor::CuttingKind, 1);
    extractor.Extract(m_parts);
    return extractor.GetPartsWithPositions();
}

qnToolShaft::PartsWithPositions qnToolShaft::GetNonCuttingParts() const
{
    qnToolShaftPartsExtractor extractor(qnToolShaftPartsExtractor::NonCuttingKind, 1);
    extractor.Extract(m_parts);
    return extractor.GetPartsWithPositions();
}

qnToolShaft::PartsWithPositions qnToolShaft::GetPartsWithPositions() const
{
    PartsWithPositions result;
    double position = 0.0;
    for (const PartPointer& part : m_parts)
    {
        result.emplace_back(part, position);
        // Advances by the same step as Extract, so both report the same position for a part;
        // change the two together.
        position += part->GetHeight() + ProfileStart(*part);
    }
    return result;
}

// Converts all parts together, as the sums over the stack rely on one unit.
void qnToolShaft::ChangeUnits(Units newUnits)
{
    for (const PartPointer& part : m_parts)
        part->ChangeUnits(newUnits, false);
}
} // namespace cadcam

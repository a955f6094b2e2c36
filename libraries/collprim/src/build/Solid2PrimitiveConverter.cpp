/*
 * Turns a revolved solid definition into a new list of collision primitives, chosen by the solid's
 * visitor call. The solid's profile goes to qnContour2PrimitiveConversion, as a contour when it
 * has arcs and as a polyline when it has none, and that conversion appends to m_list. The other
 * solid kinds end in an exception.
 */
#include "collprim/build/Solid2PrimitiveConverter.h"

#include "collprim/build/qnCollPrimitiveList.h"
#include "collprim/build/qnContour2PrimitiveConversion.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnException.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnSolidDefinitionCloner.h>

namespace cc
{
namespace
{
[[noreturn]] void Refuse(const wchar_t* why)
{
    throw misc::qnException(0, misc::qnstring(L"cc::Solid2PrimitiveConverter::Visit") + L": " + why);
}

bool HasArc(const cadcam::qn2dContour<double>& contour)
{
    // Looks at the direct elements only; an arc inside a nested contour does not count.
    for (const auto& g : contour)
        if (dynamic_cast<const cadcam::qn2dArc<double>*>(g.Get()) != nullptr)
            return true;
    return false;
}
} // namespace

Solid2PrimitiveConverter::Solid2PrimitiveConverter(
    const qnTolerance& tolerance, double offset,
    misc::qnAutoPointer<collision::qnCollObject<double>>& partner)
    : m_tolerance(tolerance), m_offset(offset), m_partner(partner)
{
}

Solid2PrimitiveConverter::~Solid2PrimitiveConverter() = default;

void Solid2PrimitiveConverter::Visit(const cadcam::qnWireSolidDefinition<double>&)
{
    Refuse(L"Not implemented");
}

void Solid2PrimitiveConverter::Visit(const cadcam::qnTurningSolidDefinition<double>&)
{
    Refuse(L"Not implemented");
}

void Solid2PrimitiveConverter::Visit(const cadcam::qnMeshSolidDefinition<double>&)
{
    // The list is replaced before the throw, so a caller that catches it finds an empty list and
    // not the result of an earlier solid.
    m_list = misc::qnAutoPointer<qnCollPrimitiveList>(new qnCollPrimitiveList(m_tolerance));
    throw misc::qnException(0, L"cc::Solid2PrimitiveConverter::Visit: mesh solids are not converted yet");
}

void Solid2PrimitiveConverter::Visit(const cadcam::qnExtrudedSolidDefinition<double>&)
{
    Refuse(L"Not implemented");
}

void Solid2PrimitiveConverter::Visit(const cadcam::qnRevolvedSolidDefinition<double>& solid)
{
    // Without a new list, the primitives of a second solid would pile onto those of the first.
    m_list = misc::qnAutoPointer<qnCollPrimitiveList>(new qnCollPrimitiveList(m_tolerance));
    cadcam::qnRevolvedSolidExtractor<double> extractor;
    solid.AcceptVisitor(extractor);
    const cadcam::qnRevolvedSolidDefinition<double>& revolved = extractor.GetResult();
    const cadcam::qn2dContour<double>& profile = revolved.GetProfile();
    // A contour with arcs is kept as it is, since its arcs can become tori directly; the polyline
    // route fits arcs to points within the same tolerance. On both routes the last argument makes
    // an arc of more than half a turn throw.
    if (HasArc(profile))
        qnContour2PrimitiveConversion::ConvertContour(profile, m_offset, 0, *m_list, m_tolerance.GetValue(),
                                                      true);
    else
        qnContour2PrimitiveConversion::ConvertPolyLine(
            revolved.GetPolyline(cadcam::qnRevolvedSolidDefinition<double>::kDefaultTolerance), m_offset, 0,
            *m_list, m_tolerance.GetValue(), true);
}

void Solid2PrimitiveConverter::Visit(const cadcam::qnSolidDefinition<double>&)
{
    Refuse(L"Visit called for base class");
}
} // namespace cc

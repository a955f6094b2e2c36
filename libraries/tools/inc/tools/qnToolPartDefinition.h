/*
 * Wraps one polymorphic solid as a part of a tool and forwards size queries to it, so no dimension
 * is stored twice. The derived part kinds add no data; their type alone tells a holder from an
 * arbor or a shaft part. Code that knows only the base reaches the kind by double dispatch:
 * AcceptVisitor passes the part to the Visit overload for its class. Part and solid are both
 * measurable and carry units of their own, which is why Scale is overridden here.
 */
#pragma once
// Tool parts (holder, arbor, shaft parts). Each part owns its own copy of one
// solid definition: building or copying a part clones the solid, so a part
// never shares its body with the caller or with another part.
#include "tools/qnSolidDefinition.h"

#include <cadcam/qnBoundingBox.h>
#include <measures/qnMeasurable.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnToolPartDefinition;
template <typename T> class qnHolderDefinition;
template <typename T> class qnArborDefinition;
template <typename T> class qnNonCuttingPartDefinition;
template <typename T> class qnCuttingPartDefinition;

// The overloads are pure, so adding a part kind here forces a decision in each concrete visitor.
template <typename T> class qnToolPartDefinitionVisitor
{
public:
    qnToolPartDefinitionVisitor() = default;
    virtual ~qnToolPartDefinitionVisitor() = default;

    virtual void Visit(const qnHolderDefinition<T>& part) = 0;
    virtual void Visit(const qnArborDefinition<T>& part) = 0;
    virtual void Visit(const qnNonCuttingPartDefinition<T>& part) = 0;
    virtual void Visit(const qnCuttingPartDefinition<T>& part) = 0;
    // A part of no known kind.
    virtual void Visit(const qnToolPartDefinition<T>& part) = 0;
};

template <typename T> class qnToolPartDefinition : public measures::qnMeasurable
{
public:
    using Units = measures::qnUnitsFactory::Units;
    using SolidPointer = misc::qnAutoPointer<qnSolidDefinition<T>>;

    // Takes the solid's units and a clone of it.
    explicit qnToolPartDefinition(const qnSolidDefinition<T>& solid);
    // An empty revolved solid in these units.
    explicit qnToolPartDefinition(Units units);
    // Clones the source's solid; a source without solid throws the null-pointer error.
    qnToolPartDefinition(const qnToolPartDefinition& other);
    // Written out like the copy constructor because the solid is known only through its abstract
    // base, so copying it means cloning through the visitor, not member by member.
    qnToolPartDefinition& operator=(const qnToolPartDefinition& other);
    ~qnToolPartDefinition() override;

    // Converts or relabels the solid from its own units.
    void Scale(const Units& newUnits, const double& factor) override;
    virtual void AcceptVisitor(qnToolPartDefinitionVisitor<T>& visitor) const = 0;

    // The reference points into this part's own solid and must not outlive it;
    // CloneSolidDefinition gives a copy that does. The pointer is dereferenced untested, here and
    // in the two queries below.
    const qnSolidDefinition<T>& GetSolidDefinition() const { return *m_solid; }
    T GetHeight() const { return m_solid->GetHeight(); }
    qn2dBoundingBox<T> GetPlanarBoundingBox() const { return m_solid->GetPlanarBoundingBox(); }

private:
    // Held by pointer because the concrete kind is known only at run time. A constructor must
    // leave an object in it, as the getters rely on that.
    SolidPointer m_solid;
};

template <typename T> class qnHolderDefinition : public qnToolPartDefinition<T>
{
public:
    using typename qnToolPartDefinition<T>::Units;
    // Explicit, so a bare solid passed where a tool expects a holder does not compile.
    explicit qnHolderDefinition(const qnSolidDefinition<T>& solid) : qnToolPartDefinition<T>(solid) {}
    explicit qnHolderDefinition(Units units) : qnToolPartDefinition<T>(units) {}
    qnHolderDefinition(const qnHolderDefinition& other) = default;
    qnHolderDefinition& operator=(const qnHolderDefinition& other) = default;
    ~qnHolderDefinition() override = default;

    // Here *this has the holder type, so the holder overload is chosen over the one for the base;
    // this is why each kind repeats the same body.
    void AcceptVisitor(qnToolPartDefinitionVisitor<T>& visitor) const override { visitor.Visit(*this); }
};

// Unrelated to the holder type by conversion, so swapping the two arguments of the qnRevolvedTool
// constructor is a compile error.
template <typename T> class qnArborDefinition : public qnToolPartDefinition<T>
{
public:
    using typename qnToolPartDefinition<T>::Units;
    explicit qnArborDefinition(const qnSolidDefinition<T>& solid) : qnToolPartDefinition<T>(solid) {}
    explicit qnArborDefinition(Units units) : qnToolPartDefinition<T>(units) {}
    qnArborDefinition(const qnArborDefinition& other) = default;
    qnArborDefinition& operator=(const qnArborDefinition& other) = default;
    ~qnArborDefinition() override = default;

    void AcceptVisitor(qnToolPartDefinitionVisitor<T>& visitor) const override { visitor.Visit(*this); }
};

template <typename T> class qnNonCuttingPartDefinition : public qnToolPartDefinition<T>
{
public:
    using typename qnToolPartDefinition<T>::Units;
    explicit qnNonCuttingPartDefinition(const qnSolidDefinition<T>& solid) : qnToolPartDefinition<T>(solid) {}
    explicit qnNonCuttingPartDefinition(Units units) : qnToolPartDefinition<T>(units) {}
    // The defaulted copy goes through the base copy constructor, so the solid is still cloned.
    qnNonCuttingPartDefinition(const qnNonCuttingPartDefinition& other) = default;
    qnNonCuttingPartDefinition& operator=(const qnNonCuttingPartDefinition& other) = default;
    ~qnNonCuttingPartDefinition() override = default;

    void AcceptVisitor(qnToolPartDefinitionVisitor<T>& visitor) const override { visitor.Visit(*this); }
};

// Nothing stored marks a part as cutting, so the right class must be picked when the part is made.
template <typename T> class qnCuttingPartDefinition : public qnToolPartDefinition<T>
{
public:
    using typename qnToolPartDefinition<T>::Units;
    explicit qnCuttingPartDefinition(const qnSolidDefinition<T>& solid) : qnToolPartDefinition<T>(solid) {}
    explicit qnCuttingPartDefinition(Units units) : qnToolPartDefinition<T>(units) {}
    qnCuttingPartDefinition(const qnCuttingPartDefinition& other) = default;
    qnCuttingPartDefinition& operator=(const qnCuttingPartDefinition& other) = default;
    ~qnCuttingPartDefinition() override = default;

    void AcceptVisitor(qnToolPartDefinitionVisitor<T>& visitor) const override { visitor.Visit(*this); }
};

// Constructors and Scale are only declared in this header; a T other than double needs its own
// instantiation to link.
extern template class qnToolPartDefinition<double>;
} // namespace cadcam

/*
 * Answers point and triangle checks by handing the current placement to a function the test
 * supplies, and counts what it is asked on the way. Placement belongs to each instance, while the
 * script with its answer function, records and counters is held by shared pointer, so a test keeps
 * its own pointer and reads there what happened on clones it never sees. The answer function has
 * to be set before the first such check, since calling an empty std::function throws.
 */
#pragma once
// A primitive whose answers come from a script, for the operations that only
// drive other primitives (sub-motion checks, stepwise checks, type info): it
// records every placement it gets, and its clones share the script and the
// record. Its visitors see a primitive of no known kind.
#include <collprim/core/qnDynamicPosVector.h>
#include <collprim/model/qnCollPrimitiveGeo.h>
#include <collprim/model/qnCollPrimitiveGeoVisitor.h>

#include <functional>
#include <memory>
#include <vector>

namespace testprim
{
struct Script
{
    // The answer for a point or triangle check at the current placement.
    std::function<cc::qnCheckRes(const cc::qnCollMotion& motion, bool moving,
                                 const cc::qnCollPosition& position)>
        answer;
    // Placements of the original and its clones mix here in call order; an entry does not tell
    // which instance got it.
    std::vector<cc::qnCollMotion> motions;
    std::vector<cc::qnCollPosition> positions;
    int checks = 0;
    int clones = 0;
};

class ScriptedPrimitive : public cc::qnCollPrimitiveGeo
{
public:
    explicit ScriptedPrimitive(std::shared_ptr<Script> script)
        : m_script(std::move(script)), m_tolerance(measures::qnUnitsFactory::Millimeters, 0.04),
          m_tolerances(m_tolerance)
    {
    }

    void AcceptVisitor(cc::qnCollPrimitiveGeoConstVisitor& v) const override
    {
        v.Visit(static_cast<const cc::qnCollPrimitiveGeo&>(*this));
    }
    void AcceptVisitor(cc::qnCollPrimitiveGeoVisitor& v) override
    {
        v.Visit(static_cast<cc::qnCollPrimitiveGeo&>(*this));
    }
    void SetMotion(const cc::qnCollMotion& m) override
    {
        m_motion = m;
        m_moving = true;
        m_script->motions.push_back(m);
    }
    void SetPosition(const cc::qnCollPosition& p) override
    {
        // m_motion keeps its old value, so an answer function has to look at the moving flag to
        // know which placement counts.
        m_position = p;
        m_moving = false;
        m_script->positions.push_back(p);
    }
    std::unique_ptr<cc::qnCollPrimitiveGeo> Clone() const override
    {
        // The copy constructor is private, so std::make_unique could not reach it. The copy takes
        // the current placement along without adding an entry to the records.
        ++m_script->clones;
        return std::unique_ptr<cc::qnCollPrimitiveGeo>(new ScriptedPrimitive(*this));
    }
    double GetBoundingRadius() const override { return 1; }
    double GetOffset() const override { return 0; }
    double GetHeight() const override { return 1; }
    const cc::qnCollMotion& GetMotion() const override { return m_motion; }
    const cc::qnCollPosition& GetPosition() const override { return m_position; }
    bool IsMoving() const override { return m_moving; }
    const cc::qnCollTolerances& GetTolerances() const override { return m_tolerances; }
    const cc::qnTolerance& GetTolerance() const override { return m_tolerance; }
    bool UpdatePreCalc(int) override { return false; }
    const cc::qnDynamicPosVector& GetPreCalc() override { return m_none; }
    cc::qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>&) override { return Answer(); }
    // Line checks get a default result; they neither reach the script nor raise its count.
    cc::qnCheckRes CheckMain(const cadcam::qn3dLine<double>&) override { return cc::qnCheckRes(); }
    cc::qnCheckRes CheckMain(const cc::CollTriangle&) override { return Answer(); }

private:
    ScriptedPrimitive(const ScriptedPrimitive& o)
        : cc::qnCollPrimitiveGeo(o), m_script(o.m_script), m_tolerance(o.m_tolerance),
          m_tolerances(o.m_tolerances), m_motion(o.m_motion), m_position(o.m_position), m_moving(o.m_moving)
    {
    }
    cc::qnCheckRes Answer()
    {
        // Counted before the answer runs, so an answer function that reads the script sees 1
        // during the first check.
        ++m_script->checks;
        return m_script->answer(m_motion, m_moving, m_position);
    }

    std::shared_ptr<Script> m_script;
    cc::qnTolerance m_tolerance;
    // Built from m_tolerance and therefore declared after it: members are initialised in the order
    // of declaration.
    cc::qnCollTolerances m_tolerances;
    cc::qnCollMotion m_motion;
    cc::qnCollPosition m_position;
    bool m_moving = false;
    cc::qnDynamicPosVector m_none;
};
} // namespace testprim

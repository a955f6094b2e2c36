#pragma once
// A cylinder whose triangle kernel answers from a script and counts its
// calls, for the decision flow of the robust check. Offset copies made by
// the offset factory are failing kernels too, carrying the distance they
// were grown by (negative: shrunk), so the script answers per copy. Other
// visitors see the plain cylinder.
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/offset/qnToolPrimitiveOffsetFactory.h>

#include <functional>
#include <memory>
#include <vector>

namespace testrobust
{
class FailingKernel;

struct KernelScript
{
    std::function<cc::qnCheckRes(const FailingKernel&)> answer;
    int calls = 0;
    std::vector<cc::qnCollMotion> motions;
    std::vector<double> grownBy;
    // How many pieces an offset copy is made of.
    int pieces = 1;
};

inline cc::qnCheckRes Failed(int code = 7000)
{
    cc::qnCheckRes r;
    r.exception =
        misc::qnAutoPointer<cc::CollCoreException>(new cc::CollCoreException(code, L"scripted failure"));
    return r;
}

class FailingKernel : public cc::qnCollCylinder
{
public:
    FailingKernel(std::shared_ptr<KernelScript> script, double grownBy, const cc::qnTolerance& tolerance)
        : cc::qnCollCylinder(0, 2, 5, 0, tolerance), m_script(std::move(script)), m_grownBy(grownBy)
    {
    }
    FailingKernel(const FailingKernel& other) = default;

    std::unique_ptr<cc::qnCollPrimitiveGeo> Clone() const override
    {
        return std::make_unique<FailingKernel>(*this);
    }
    void AcceptVisitor(cc::qnCollPrimitiveGeoVisitor& visitor) override
    {
        if (auto* factory = dynamic_cast<cc::qnToolPrimitiveOffsetFactory*>(&visitor))
        {
            for (int i = 0; i < m_script->pieces; ++i)
                factory->GetTargetList().AddPrimitive(std::make_unique<FailingKernel>(
                    m_script, m_grownBy + factory->GetUpperOffset(), GetTolerance()));
            return;
        }
        cc::qnCollCylinder::AcceptVisitor(visitor);
    }
    using cc::qnCollCylinder::CheckMain;
    cc::qnCheckRes CheckMain(const cc::CollTriangle&) override
    {
        ++m_script->calls;
        if (IsMoving())
        {
            m_script->motions.push_back(GetMotion());
            m_script->grownBy.push_back(m_grownBy);
        }
        return m_script->answer(*this);
    }

    double GrownBy() const { return m_grownBy; }

private:
    std::shared_ptr<KernelScript> m_script;
    double m_grownBy;
};
} // namespace testrobust

#pragma once
// The part of a primitive kind that its parameter object answers: placing it
// at a position or along a motion, and reading back the offset, the
// placements, the moving state and the tolerances. A kind derives from it
// with its own parameter class and adds its dimensions and checks.
#include "collprim/model/qnCollPrimitiveGeo.h"

#include <utility>

namespace cc
{
template <class Params> class qnCollPrimitiveWithParams : public qnCollPrimitiveGeo
{
public:
    void SetMotion(const qnCollMotion& motion) override { m_params.SetMotion(motion); }
    void SetPosition(const qnCollPosition& position) override { m_params.SetPosition(position); }
    double GetOffset() const override { return m_params.GetOffset(); }
    const qnCollMotion& GetMotion() const override { return m_params.GetMotion(); }
    const qnCollPosition& GetPosition() const override { return m_params.GetPosition(); }
    bool IsMoving() const override { return m_params.IsMoving(); }
    const qnCollTolerances& GetTolerances() const override { return m_params.GetTolerances(); }
    const qnTolerance& GetTolerance() const override { return m_params.GetTolerance(); }

    const Params& GetParams() const { return m_params; }

protected:
    // The parameters made from the arguments.
    template <class... Args>
    explicit qnCollPrimitiveWithParams(std::in_place_t, Args&&... args)
        : m_params(std::forward<Args>(args)...)
    {
    }
    qnCollPrimitiveWithParams(const qnCollPrimitiveWithParams& other)
        : qnCollPrimitiveGeo(other), m_params(other.m_params)
    {
    }

    Params m_params;
};
} // namespace cc

#pragma once
// The parameters of the kinds that the swept-profile library checks (torus,
// barrels, lens): the base parameters, the kind's swept-profile shape (its
// bottom at height 0 of its own frame, owned) and, as caches, the shape's
// motion and its placement at rest, both taken at the primitive's offset
// along the axis. The caches follow the changed flags of the base: the first
// read after SetMotion or SetPosition rebuilds them and clears the flag.
#include "collprim/model/qnCollPrimitiveGeoParams.h"

#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Lage.h>

#include <memory>

namespace prof
{
class Werkzeug;
}

namespace cc
{
class qnCollSweptParams : public qnCollPrimitiveGeoParams
{
public:
    qnCollSweptParams& operator=(const qnCollSweptParams&) = delete;
    ~qnCollSweptParams() override;

    const prof::Werkzeug& GetProfTool() const { return *m_tool; }
    const prof::Bewegung& GetProfMotion();
    const prof::Lage& GetProfPlacement();

protected:
    qnCollSweptParams(double offset, const qnTolerance& tolerance, std::unique_ptr<prof::Werkzeug> tool);
    // Every field of other with a shape of its own.
    qnCollSweptParams(const qnCollSweptParams& other, std::unique_ptr<prof::Werkzeug> tool);

private:
    std::unique_ptr<prof::Werkzeug> m_tool;
    prof::Bewegung m_motion;
    prof::Lage m_placement;
};

// The swept-profile motion of a tool whose frame sits `lift` along the axis
// above the motion's points.
prof::Bewegung MakeLiftedProfMotion(const qnCollMotion& motion, double lift);
// The placement of that frame at rest.
prof::Lage MakeLiftedProfPlacement(const qnCollPosition& position, double lift);
} // namespace cc

#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <qnArdevalCore/engine/qnvEngineStandIns.h>

namespace Ardeval
{
misc::qnAutoPointer<std::list<cadcam::qn2dPolyLine<float>>>
qnvRotationalProfileExtraction::ExtractLinearizedProfile(const qnvRotationalField&, const std::int32_t (&)[4], float,
                                                         float, bool)
{
    ThrowNotBuilt("ExtractLinearizedProfile");
}
} // namespace Ardeval

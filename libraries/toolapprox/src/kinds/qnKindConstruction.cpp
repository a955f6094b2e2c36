// Every kind is built the same way: the frame with the tool and the two
// tolerances (which builds the arbor and holder contours), then the kind's own
// builder, once the object is of the kind's class.
#include "toolapprox/qnToolApproximations.h"
#include "toolapprox/qnTypedToolKinds.h"

namespace cadcam
{
#define QN_DEFINE_KIND_CONSTRUCTION(Tool, Approximation)                                                     \
    Approximation<double>::Approximation(const Tool& tool, double chordTolerance, double profileTolerance)   \
        : qnKindApproximation<Tool>(tool, chordTolerance, profileTolerance)                                  \
    {                                                                                                        \
        BuildProfile();                                                                                      \
    }                                                                                                        \
    Approximation<double>::~Approximation() = default;
QN_TYPED_REVOLVED_TOOL_KINDS(QN_DEFINE_KIND_CONSTRUCTION)
QN_DEFINE_KIND_CONSTRUCTION(qnGenericRevolvedTool, qnGenericRevolvedApproximation)
#undef QN_DEFINE_KIND_CONSTRUCTION
} // namespace cadcam

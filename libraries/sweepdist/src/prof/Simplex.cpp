/*
 * Evaluates a simplex's distance from a tool at one motion parameter, using the pose the motion
 * gives there.
 */
#include "sweepdist/prof/Simplex.h"

#include "sweepdist/prof/Lage.h"

namespace prof
{
Simplex::~Simplex() = default;
Motion::~Motion() = default;
HohlWerkzeugTeil::~HohlWerkzeugTeil() = default;

double abstand_bei(const Motion& motion, double lambda, const Werkzeug& werkzeug, Simplex& simplex,
                   double* dir)
{
    Lage pose;
    motion.lage(lambda, pose);
    // Takes the direction when the caller passes null for dir.
    double verworfen[3];
    return simplex.abstand(pose, werkzeug, dir ? dir : verworfen);
}
} // namespace prof

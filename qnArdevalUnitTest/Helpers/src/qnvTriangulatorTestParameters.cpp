/*
 * Prints a triangulator parameter set as its full file path, its tolerance and a phrase picked by
 * mode; a mode other than 0 or 1 reads as no triangulator.
 */
#include <qnvTriangulatorTestParameters.h>

namespace ArdevalTriangulatorTesting
{
std::ostream& operator<<(std::ostream& stream, const qnvTriangulatorParameters& parameters)
{
    stream << parameters.fileName.GetFullPath().ToStdString() << " with tolerance " << parameters.tolerance;
    switch (parameters.mode)
    {
    case 0:
        return stream << " old triangulator";
    case 1:
        return stream << " new triangulator";
    default:
        return stream << " no triangulator";
    }
}
} // namespace ArdevalTriangulatorTesting

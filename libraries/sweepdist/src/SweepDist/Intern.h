#pragma once
// Small pieces the sweep-distance sources share: the library's
// misc::qnException (code 0, no previous error, "<qualified operation>:
// <sentence>") and filling a 3-vector.
namespace SweepDist
{
namespace intern
{
[[noreturn]] void ausnahme(const char* operation, const char* satz);

inline void setzen(double* v, double x, double y, double z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}
} // namespace intern
} // namespace SweepDist

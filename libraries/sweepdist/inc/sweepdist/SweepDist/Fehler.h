#pragma once
// The empty error structs of the sweep-distance library, thrown by value:
// Werkzeugfehler by the constructor checks of shapes, boundaries and slices,
// Tippunktfehler by a pose that is used while it is not valid.
namespace SweepDist
{
struct Werkzeugfehler
{
};
struct Tippunktfehler
{
};
} // namespace SweepDist

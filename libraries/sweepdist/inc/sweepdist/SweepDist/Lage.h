#pragma once
// The pose of a sweep-distance tool: the fields and meaning of prof::Lage
// (`matrix` world to tool frame, `translation` = -matrix * ursprung,
// `matrix_inv` its transpose). Every conversion of a record that is not
// `gueltig` throws SweepDist::Tippunktfehler and leaves its output untouched.
namespace SweepDist
{
struct Lage
{
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double translation[3] = {};
    double matrix_inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double ursprung[3] = {};
    bool gueltig = false;

    void nach_lokal(const double* P, double* out) const;
    void nach_welt(const double* Q, double* out) const;
    void richtung_nach_welt(const double* d, double* out) const;
    void richtung_nach_lokal(const double* d, double* out) const;
};
} // namespace SweepDist

#pragma once
// The pose of a tool: `matrix` turns world directions into the tool frame
// (its third row is the tool axis), `translation` = -matrix * ursprung, so a
// world point P sits at matrix * P + translation in the tool frame, and
// `matrix_inv` (the transpose) with `ursprung` maps back. A default record is
// not `gueltig`; every transform of a record that is not throws
// prof::TippunktFehler and leaves its output untouched.
namespace prof
{
struct Lage
{
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double translation[3] = {};
    double matrix_inv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double ursprung[3] = {};
    bool gueltig = false;

    Lage() = default;
    // A tool with reference point `ursprung` and unit axis `achse`.
    Lage(const double* ursprung, const double* achse);
};

void nach_lokal(const Lage& lage, const double* P, double* out);
void nach_welt(const Lage& lage, const double* Q, double* out);
void richtung_nach_lokal(const Lage& lage, const double* d, double* out);
void richtung_nach_welt(const Lage& lage, const double* d, double* out);

// The rotation whose third row is the unit axis: rows (a.y/h, -a.x/h, 0),
// (a.x*a.z/h, a.y*a.z/h, -h), a with h = |a.xy|; for h < 1e-9 the identity,
// turned half about x when a.z < 0.
void achsen_matrix(const double* achse, double* M);

// M = M2 * achsen_matrix(a0), where the turn M2 about z brings the end axis
// a1 into the y-z plane with y <= 0: the frame of a motion that turns its
// axis about the frame's x axis from a0 to a1.
void bewegungs_matrix(const double* a0, const double* a1, double* M);
} // namespace prof

/*
 * Builds the rotations and the placement that carry points and directions between world and a
 * local frame whose z axis is the given axis. The axes must be unit vectors.
 */
#include "sweepdist/prof/Lage.h"

#include "Abbildung.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Vektor.h"

namespace prof
{
// The rows are two unit vectors across a and then a itself, so M takes a to (0, 0, 1). For an axis
// along -z a half turn about x keeps M a rotation.
void achsen_matrix(const double* a, double* M)
{
    const double h = laenge_xy(a);
    if (h < 1e-9)
    {
        const double s = a[2] < 0 ? -1.0 : 1.0;
        const double I[9] = {1, 0, 0, 0, s, 0, 0, 0, s};
        for (int k = 0; k < 9; ++k)
            M[k] = I[k];
        return;
    }
    M[0] = a[1] / h;
    M[1] = -a[0] / h;
    M[2] = 0;
    M[3] = a[0] * a[2] / h;
    M[4] = a[1] * a[2] / h;
    M[5] = -h;
    M[6] = a[0];
    M[7] = a[1];
    M[8] = a[2];
}

void bewegungs_matrix(const double* a0, const double* a1, double* M)
{
    double M1[9];
    achsen_matrix(a0, M1);
    double v[3];
    matrix_mal_vektor(M1, a1, v);
    double M2[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (std::fabs(v[0]) < 1e-9)
    {
        if (v[1] > 0)
        {
            M2[0] = -1;
            M2[4] = -1;
        }
    }
    else
    {
        // Turns about z until the image of a1 has x = 0 and y = -b; a0 stays on z.
        const double b = laenge_xy(v);
        M2[0] = -v[1] / b;
        M2[1] = v[0] / b;
        M2[3] = -v[0] / b;
        M2[4] = -v[1] / b;
    }
    matrix_produkt(M2, M1, M);
}

Lage::Lage(const double* o, const double* achse)
{
    achsen_matrix(achse, matrix);
    // The transpose inverts a rotation, so no matrix inversion is needed.
    transponieren(matrix, matrix_inv);
    for (int k = 0; k < 3; ++k)
        ursprung[k] = o[k];
    matrix_mal_vektor(matrix, o, translation);
    for (double& t : translation)
        t = -t;
    gueltig = true;
}

void nach_lokal(const Lage& lage, const double* P, double* out)
{
    intern::abbilden<TippunktFehler>(lage.gueltig, lage.matrix, lage.translation, P, out);
}

void nach_welt(const Lage& lage, const double* Q, double* out)
{
    intern::abbilden<TippunktFehler>(lage.gueltig, lage.matrix_inv, lage.ursprung, Q, out);
}

void richtung_nach_lokal(const Lage& lage, const double* d, double* out)
{
    // Directions are only rotated, hence no offset.
    intern::abbilden<TippunktFehler>(lage.gueltig, lage.matrix, nullptr, d, out);
}

void richtung_nach_welt(const Lage& lage, const double* d, double* out)
{
    intern::abbilden<TippunktFehler>(lage.gueltig, lage.matrix_inv, nullptr, d, out);
}
} // namespace prof

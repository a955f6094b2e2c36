#include "sweepdist/prof/Werkzeug.h"

#include "sweepdist/prof/Vektor.h"

namespace prof
{
Werkzeug::~Werkzeug() = default;

namespace
{
int zeichen(const double* dir, const double* n, double toleranz)
{
    const double v = skalarprodukt(dir, n);
    if (v > toleranz)
        return 1;
    if (v < -toleranz)
        return -1;
    return 0;
}
} // namespace

bool richtung_im_bereich(const double* dir, const double* na, int* sa, const double* nb, int* sb,
                         double toleranz)
{
    if (na)
        *sa = zeichen(dir, na, toleranz);
    if (nb)
        *sb = zeichen(dir, nb, toleranz);
    if (na && nb)
        return *sa <= 0 && *sb >= 0;
    if (na)
        return *sa != 1;
    if (nb)
        return *sb != -1;
    return true;
}
} // namespace prof

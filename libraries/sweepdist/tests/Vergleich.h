#pragma once
// Component-wise comparison of 3-vectors for the table tests.
#include <gtest/gtest.h>

#include <array>

namespace pruefen
{
inline void erwarte_vektor(const double* ist, const double* soll, double tol = 1e-15)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(ist[k], soll[k], tol) << "component " << k;
}

inline void erwarte_vektor(const double* ist, const std::array<double, 3>& soll, double tol = 1e-15)
{
    erwarte_vektor(ist, soll.data(), tol);
}
} // namespace pruefen

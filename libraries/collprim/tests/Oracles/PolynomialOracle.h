#pragma once
// Polynomials built from known roots, for the root finders: the coefficients
// of a * prod (t - r_i) * prod (t^2 - 2 Re z t + |z|^2), highest power first,
// so that every real root is known exactly before the finder runs.
#include <complex>
#include <vector>

namespace oracle
{
class PolynomialFromRoots
{
public:
    explicit PolynomialFromRoots(double leading) : m_coefficients{leading} {}

    PolynomialFromRoots& Real(double root)
    {
        MultiplyBy({1.0, -root});
        m_real.push_back(root);
        return *this;
    }
    // The pair z and its conjugate.
    PolynomialFromRoots& Complex(std::complex<double> z)
    {
        MultiplyBy({1.0, -2.0 * z.real(), std::norm(z)});
        return *this;
    }

    // Highest power first.
    const std::vector<double>& Coefficients() const { return m_coefficients; }
    // The real roots of the polynomial as its rounded coefficients have them:
    // each placed root settled by Newton in extended precision.
    std::vector<double> SettledRealRoots() const
    {
        std::vector<double> settled;
        for (double r : m_real)
        {
            long double x = r;
            for (int round = 0; round < 30; ++round)
            {
                long double p = m_coefficients[0], d = 0;
                for (std::size_t i = 1; i < m_coefficients.size(); ++i)
                {
                    d = d * x + p;
                    p = p * x + m_coefficients[i];
                }
                if (d == 0)
                    break;
                x -= p / d;
            }
            settled.push_back(static_cast<double>(x));
        }
        return settled;
    }
    const std::vector<double>& RealRoots() const { return m_real; }
    int Degree() const { return static_cast<int>(m_coefficients.size()) - 1; }

private:
    void MultiplyBy(const std::vector<double>& factor)
    {
        std::vector<double> product(m_coefficients.size() + factor.size() - 1, 0.0);
        for (std::size_t i = 0; i < m_coefficients.size(); ++i)
            for (std::size_t j = 0; j < factor.size(); ++j)
                product[i + j] += m_coefficients[i] * factor[j];
        m_coefficients = product;
    }

    std::vector<double> m_coefficients;
    std::vector<double> m_real;
};
} // namespace oracle

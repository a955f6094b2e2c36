/*
 * Keeps up to four points and finds the part of their simplex nearest to the origin, from
 * determinants cached for each subset. AddVertex puts a point in a free slot and extends the
 * cache, then Closest picks the subset to keep and the rest of the slots become free. m_bits marks
 * the kept points, m_allBits those plus the newest.
 */
#include "collision/queries/SimplexSolver.h"

#include <cfloat>

namespace
{
// The subset must not be 0, or the loop finds no bit to stop at.
int LowestSlot(int subset)
{
    int k = 0;
    while (!(subset & (1 << k)))
        ++k;
    return k;
}
} // namespace

// Needs a free slot, so at most three points may be kept beforehand.
void DT_SimplexSolver::AddVertex(const DT_Vec3& w)
{
    m_last = 0;
    while (m_bits & (1 << m_last))
        ++m_last;
    m_lastBit = 1 << m_last;
    m_allBits = m_bits | m_lastBit;
    m_y[m_last] = w;
    m_ylen2[m_last] = Length2(w);
    for (int i = 0; i < 4; ++i)
    {
        if (m_bits & (1 << i))
        {
            m_edge[i][m_last] = m_y[i] - w;
            m_edge[m_last][i] = w - m_y[i];
        }
    }
    m_det[m_lastBit][m_last] = 1.0;
    // A proper subset is numerically smaller than its superset, so ascending
    // order computes every subset after the ones it is made from.
    for (int set = m_lastBit + 1; set < 16; ++set)
    {
        if ((set & m_lastBit) == 0 || (set & ~m_allBits) != 0)
            continue;
        for (int j = 0; j < 4; ++j)
        {
            const int jBit = 1 << j;
            if (!(set & jBit))
                continue;
            const int rest = set & ~jBit;
            const int k = LowestSlot(rest);
            double sum = 0.0;
            for (int i = 0; i < 4; ++i)
                if (rest & (1 << i))
                    sum += m_det[rest][i] * Dot(m_y[i], m_edge[k][j]);
            // For (2,1,0) in slot 0 and a new (-1,1,0) in slot 1, the pair gets weights 3 and 6,
            // so the nearest point is (3 * y0 + 6 * y1) / 9 = (0,1,0).
            m_det[set][j] = sum;
        }
    }
}

bool DT_SimplexSolver::HasVertex(const DT_Vec3& w) const
{
    for (int i = 0; i < 4; ++i)
        if ((m_allBits & (1 << i)) && m_y[i] == w)
            return true;
    return false;
}

// Zero, up to rounding, when the points are dependent, as with a duplicate.
double DT_SimplexSolver::DeterminantSum() const
{
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        if (m_allBits & (1 << i))
            sum += m_det[m_allBits][i];
    return sum;
}

// The nearest point lies inside this subset if its own weights are positive and no other point
// would gain a positive one by joining.
bool DT_SimplexSolver::IsValid(int subset) const
{
    for (int i = 0; i < 4; ++i)
    {
        const int bit = 1 << i;
        if (m_allBits & bit)
        {
            if (subset & bit)
            {
                if (m_det[subset][i] <= 0.0)
                    return false;
            }
            else if (m_det[subset | bit][i] > 0.0)
                return false;
        }
    }
    return true;
}

// Tries subsets containing the newest point; for m_bits 5 they come from 5, 4 and 1, then the
// point alone. On false, which rounding can cause, m_bits and v are unchanged.
bool DT_SimplexSolver::Closest(DT_Vec3& v)
{
    for (int s = m_bits; s != 0; s = (s - 1) & m_bits)
    {
        const int set = s | m_lastBit;
        if (IsValid(set))
        {
            m_bits = set;
            v = ComputeVector(set);
            return true;
        }
    }
    if (IsValid(m_lastBit))
    {
        m_bits = m_lastBit;
        m_maxLength2 = m_ylen2[m_last];
        v = m_y[m_last];
        return true;
    }
    return false;
}

// Goes by length instead of the validity test and also considers subsets without the newest point.
void DT_SimplexSolver::Backup(DT_Vec3& v)
{
    double best = DBL_MAX;
    for (int s = m_allBits; s != 0; s = (s - 1) & m_allBits)
    {
        bool positive = true;
        for (int i = 0; i < 4; ++i)
            if ((s & (1 << i)) && m_det[s][i] <= 0.0)
                positive = false;
        if (!positive)
            continue;
        const DT_Vec3 u = ComputeVector(s);
        const double d = Length2(u);
        if (d < best)
        {
            best = d;
            m_bits = s;
            v = u;
        }
    }
}

// Also sets m_maxLength2 to the largest squared length in this subset.
DT_Vec3 DT_SimplexSolver::ComputeVector(int subset)
{
    double sum = 0.0;
    DT_Vec3 v;
    m_maxLength2 = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        if (subset & (1 << i))
        {
            sum += m_det[subset][i];
            v += m_y[i] * m_det[subset][i];
            if (m_ylen2[i] > m_maxLength2)
                m_maxLength2 = m_ylen2[i];
        }
    }
    return v / sum;
}

// Uses the weights of the kept subset, so Closest or Backup must have chosen it.
void DT_SimplexSolver::ComputePoints(DT_Vec3& pa, DT_Vec3& pb) const
{
    double sum = 0.0;
    DT_Vec3 a;
    DT_Vec3 b;
    for (int i = 0; i < 4; ++i)
    {
        if (m_bits & (1 << i))
        {
            sum += m_det[m_bits][i];
            a += m_p[i] * m_det[m_bits][i];
            b += m_q[i] * m_det[m_bits][i];
        }
    }
    pa = a / sum;
    pb = b / sum;
}

#pragma once
// The GJK simplex solver: up to four points y = p - q of a Minkowski
// difference, with the sub-determinants of Johnson's distance sub-algorithm.
// AddVertex updates only the subsets that contain the new vertex; Closest
// finds the smallest subset containing it whose affine hull holds the point
// nearest to the origin, Backup the best of all subsets with positive
// determinants when Closest's answer did not improve. A fixed block of
// doubles: a query keeps its solver on its own stack.
#include "collision/shapes/Basics.h"

class DT_SimplexSolver
{
public:
    void Reset()
    {
        m_bits = 0;
        m_allBits = 0;
    }
    void AddVertex(const DT_Vec3& w);
    void SetWitness(const DT_Vec3& p, const DT_Vec3& q)
    {
        m_p[m_last] = p;
        m_q[m_last] = q;
    }
    // Exactly equal to a stored vertex of the full set.
    bool HasVertex(const DT_Vec3& w) const;
    double DeterminantSum() const;
    bool Closest(DT_Vec3& v);
    void Backup(DT_Vec3& v);
    // The point of the subset's affine hull nearest to the origin; sets the
    // largest squared vertex length of the subset.
    DT_Vec3 ComputeVector(int subset);
    void ComputePoints(DT_Vec3& pa, DT_Vec3& pb) const;
    double MaxLength2() const { return m_maxLength2; }
    bool IsFull() const { return m_bits == 15; }

    int GetBits() const { return m_bits; }
    const DT_Vec3& GetVertex(int slot) const { return m_y[slot]; }
    const DT_Vec3& GetP(int slot) const { return m_p[slot]; }
    const DT_Vec3& GetQ(int slot) const { return m_q[slot]; }

private:
    bool IsValid(int subset) const;

    double m_det[16][4];
    DT_Vec3 m_edge[4][4];
    DT_Vec3 m_p[4];
    DT_Vec3 m_q[4];
    DT_Vec3 m_y[4];
    double m_ylen2[4];
    double m_maxLength2 = 0.0;
    int m_bits = 0;
    int m_last = 0;
    int m_lastBit = 0;
    int m_allBits = 0;
};

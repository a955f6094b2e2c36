#pragma once
// The rotational field a turning cut works on, as the turning intersector
// reaches it: whether it is up to date for a turning axis, the field itself
// (created when missing, or also brought up to date with the stock it
// follows) and the two changed-nail bit vectors, one bit per nail of
// radialNails (ortho nails) and of axialNails (parallel nails), which cuts
// set and the owner consumes. The kinds of field differ in what they follow:
// a field without a milling model is always up to date.
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvRotationalField;

class qnvUpdatebleTurningField
{
public:
    virtual ~qnvUpdatebleTurningField() = default;
    // A field exists, nothing is due from the stock it follows, and it was
    // built for the axis.
    virtual bool IsUpToDate(std::int32_t turningAxis) = 0;
    virtual qnvRotationalField& GetOrCreateField() = 0;
    // 0 X, 1 Y, 2 Z.
    virtual std::int32_t GetTurningAxis() const = 0;
    virtual qnvRotationalField& GetUpdatedField() = 0;
    virtual std::vector<bool>& GetChangedOrthoNails() = 0;
    virtual std::vector<bool>& GetChangedParallelNails() = 0;

protected:
    qnvUpdatebleTurningField() = default;
    qnvUpdatebleTurningField(const qnvUpdatebleTurningField&) = default;
    qnvUpdatebleTurningField& operator=(const qnvUpdatebleTurningField&) = default;
};
} // namespace Ardeval

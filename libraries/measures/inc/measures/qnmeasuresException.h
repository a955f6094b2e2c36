#pragma once
// The units module's catalogue exception; measures::qnmeasuresCode names
// its codes.
#include "measures/qnmeasuresCodes.h"

#include <misc/qnException.h>
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

class qnmeasuresException : public misc::qnException
{
public:
    explicit qnmeasuresException(std::int32_t code, const misc::qnException* previous = nullptr);
    ~qnmeasuresException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnmeasuresException)

    // A heap copy of the same class, handed to the caller's auto pointer.
    void Clone(misc::qnAutoPointer<misc::qnException>& target) const;

    static const misc::qnMessageCatalogue& Catalogue();
};

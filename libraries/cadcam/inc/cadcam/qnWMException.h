#pragma once
// The catalogue exception of the Wild Magic adapter layer; cadcam::qnWMCode
// names its codes.
#include "cadcam/qnWMCodes.h"

#include <misc/qnException.h>
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

class qnWMException : public misc::qnException
{
public:
    // A code without a catalogue row gives an empty message.
    explicit qnWMException(std::int32_t code, const misc::qnException* previous = nullptr);
    ~qnWMException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnWMException)

    static const misc::qnMessageCatalogue& Catalogue();
};

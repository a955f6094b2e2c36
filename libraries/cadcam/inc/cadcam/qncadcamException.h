#pragma once
// The geometry library's catalogue exception: a numeric code turned into a
// fixed text. Other libraries throw it with these codes, so codes and texts
// are part of the interface; cadcam::qncadcamCode names them.
#include "cadcam/qncadcamCodes.h"

#include <misc/qnException.h>
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

class qncadcamException : public misc::qnException
{
public:
    explicit qncadcamException(std::int32_t code, const misc::qnException* previous = nullptr);
    // A code whose failure composes its own text in place of the catalogue's.
    qncadcamException(std::int32_t code, const misc::qnstring& message, const misc::qnException* previous = nullptr);
    ~qncadcamException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qncadcamException)

    static const misc::qnMessageCatalogue& Catalogue();
};

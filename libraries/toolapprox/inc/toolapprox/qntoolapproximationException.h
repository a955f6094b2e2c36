#pragma once
// The tool approximation's catalogue exception: a numeric code turned into a
// fixed text (2145 "Invalid Arbor Profile", 2176 "Couldn't handle
// qnGenericExtrudedTool object", any other code "Unknown error.").
#include <misc/qnException.h>
#include <misc/qnMessageCatalogue.h>

#include <cstdint>

class qntoolapproximationException : public misc::qnException
{
public:
    explicit qntoolapproximationException(std::int32_t code, const misc::qnException* previous = nullptr);
    // Copies the base part of any library exception.
    explicit qntoolapproximationException(const misc::qnException& other) : misc::qnException(other) {}
    qntoolapproximationException(const qntoolapproximationException& other) = default;
    ~qntoolapproximationException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qntoolapproximationException)

    // A heap copy of the same class, handed to the caller's auto pointer.
    void Clone(misc::qnAutoPointer<misc::qnException>& target) const;

    static const misc::qnMessageCatalogue& Catalogue();
};

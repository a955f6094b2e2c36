#pragma once
// The engine's archives: the library archives under their own names, which
// the simulation-list file uses. They add nothing but their own refusal of
// InitTypeRegistration (classes register through the type registry before
// main). The stream stays the caller's; destroying an archive leaves it open.
#include <moves/qnBoostArchives.h>

namespace Ardeval
{
class qnArdevalBOBoostArchive : public misc::qnBOBoostArchive
{
public:
    // Writes the archive header.
    explicit qnArdevalBOBoostArchive(misc::qnBinOutputStream* stream) : misc::qnBOBoostArchive(stream) {}
    [[noreturn]] void InitTypeRegistration() override;
};

class qnArdevalBIBoostArchive : public misc::qnBIBoostArchive
{
public:
    // Reads the archive header.
    explicit qnArdevalBIBoostArchive(misc::qnBinInputStream* stream) : misc::qnBIBoostArchive(stream) {}
    [[noreturn]] void InitTypeRegistration() override;
};
} // namespace Ardeval

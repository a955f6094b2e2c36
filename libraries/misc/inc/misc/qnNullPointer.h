#pragma once

namespace misc
{
// Throws misc::qnException, code 0, "Accessing QN_NULL pointer".
[[noreturn]] void ThrowNullPointerAccess();
} // namespace misc

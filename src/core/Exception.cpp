#include "core/Exception.h"

namespace core {

// Out of line so the vtable has one home.
Exception::~Exception() = default;

const char* Exception::what() const noexcept { return mMessage.c_str(); }

} // namespace core

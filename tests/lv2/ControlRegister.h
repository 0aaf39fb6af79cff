// The calling thread's floating-point control register, read and written directly rather
// than through the engine's guard (core/FloatingPointMode.h), which the tests check.
// ONDREL_TEST_CONTROL_REGISTER is defined where the tests know the register.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#    include <xmmintrin.h>
#endif

namespace lv2_testing {

#if defined(__x86_64__)
#    define ONDREL_TEST_CONTROL_REGISTER 1
// MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6); bits 0 to 5 are the sticky
// exception flags.
using ControlRegister = uint32_t;
inline constexpr ControlRegister kFlushBits = 0x8040u;
inline constexpr ControlRegister kStatusBits = 0x3Fu;
inline ControlRegister readControlRegister()
{
    return _mm_getcsr();
}
inline void writeControlRegister(ControlRegister inValue)
{
    _mm_setcsr(inValue);
}
#elif defined(__aarch64__)
#    define ONDREL_TEST_CONTROL_REGISTER 1
// FPCR: FZ (bit 24) flushes denormal inputs and results alike; the exception flags live in
// FPSR, so every bit here is control.
using ControlRegister = uint64_t;
inline constexpr ControlRegister kFlushBits = uint64_t{1} << 24;
inline constexpr ControlRegister kStatusBits = 0;
inline ControlRegister readControlRegister()
{
    uint64_t value;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
    return value;
}
inline void writeControlRegister(ControlRegister inValue)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(inValue));
}
#endif

} // namespace lv2_testing

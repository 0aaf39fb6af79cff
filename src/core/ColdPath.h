// Marks a function that runs only once something has gone wrong (a failed check's
// report): kept out of line and, where the compiler knows the hint, laid out away from
// the code it is called from, so that a valid call costs only its comparisons.
#pragma once

#if defined(__GNUC__)
#    define ONDREL_COLD __attribute__((cold, noinline))
#else
#    define ONDREL_COLD __declspec(noinline)
#endif

// Keeps a kernel out of its caller. A block kernel inlined into its processor's entry
// shares one register allocation with the block's set-up code (targets, libm calls,
// relocking), and the measured kernels ran slower that way; a call per block costs
// nothing beside them.
#pragma once

#if defined(__GNUC__)
#    define ONDREL_NOINLINE __attribute__((noinline))
#else
#    define ONDREL_NOINLINE __declspec(noinline)
#endif

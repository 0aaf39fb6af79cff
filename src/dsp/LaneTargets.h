// Which vector instruction sets the compiler targets, for the lane types (ChannelPair.h,
// FourLanes.h), which pick their backend from this and nothing else, and for their tests,
// which run every backend the target compiles:
//   ONDREL_LANES_SSE2   x86-64 (every such processor has SSE2)
//   ONDREL_LANES_NEON   AArch64 (NEON is part of the base instruction set)
// ONDREL_PLAIN_VECTORS (the build's ONDREL_VECTOR_BACKEND=plain) makes the lane types take
// their plain backends all the same; the native ones stay compilable for the tests.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#    define ONDREL_LANES_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#    define ONDREL_LANES_NEON 1
#endif

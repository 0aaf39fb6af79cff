# Fails if the library's code holds a fused multiply-add or multiply-subtract. Compilers
# for AArch64 contract a * b + c into one such instruction unless built with
# -ffp-contract=off, and the single rounding changes output bits against x86-64.
#   cmake -DOBJDUMP=<objdump for the target> -DLIBRARY=<shared library> -P CheckNoFusedArithmetic.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn -C ${LIBRARY} OUTPUT_VARIABLE code RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*\t(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\t[^\n]*" fused "${code}")
list(LENGTH fused count)
if(count GREATER 0)
  list(SUBLIST fused 0 5 shown)
  list(JOIN shown "\n" shown)
  message(FATAL_ERROR "${count} fused multiply-add instructions in ${LIBRARY}, e.g.\n${shown}")
endif()
message(STATUS "no fused multiply-add in ${LIBRARY}")

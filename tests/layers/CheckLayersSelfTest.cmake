# Tests CheckLayers.cmake itself on two small trees planted in WORK_DIR: one where every
# include points down, which must pass, and one with one include per way of pointing up
# (and per way of writing an include), each of which must be named in the failure.
#   cmake -DWORK_DIR=<scratch folder> -DCHECK=<CheckLayers.cmake> -P CheckLayersSelfTest.cmake
foreach(var WORK_DIR CHECK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(plant inRoot inFile inText)
  file(WRITE "${inRoot}/${inFile}" "// planted\n${inText}\nint planted();\n")
endfunction()

function(run_check inRoot outResult outOutput)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${inRoot}" -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${outResult} "${result}" PARENT_SCOPE)
  set(${outOutput} "${output}" PARENT_SCOPE)
endfunction()

# Every include points down, including those the rules allow across folders.
set(good "${WORK_DIR}/good")
file(REMOVE_RECURSE "${good}")
plant("${good}" core/Other.h "")
plant("${good}" core/Fine.h "#include \"core/Other.h\"\n#include <cstdint>")
plant("${good}" dsp/Fine.h "#include \"core/Fine.h\"")
plant("${good}" models/common/Shared.h "#include \"dsp/Fine.h\"")
plant("${good}" models/alpha/Local.h "")
plant("${good}" models/alpha/Alpha.h
      "#include \"dsp/Fine.h\"\n#include \"models/common/Shared.h\"\n#include \"models/alpha/Local.h\"\n#include \"Local.h\"")
plant("${good}" processors/Fine.cpp "#include \"dsp/Fine.h\"\n#include \"models/common/Shared.h\"")
plant("${good}" engine/Engine.cpp "#include \"models/alpha/Alpha.h\"\n#include \"processors/Fine.cpp\"")
run_check("${good}" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The check refused a tree whose includes all point down:\n${output}")
endif()

# One planted fault per line; each must appear in the report.
set(bad "${WORK_DIR}/bad")
file(REMOVE_RECURSE "${bad}")
plant("${bad}" engine/Factory.h "")
plant("${bad}" models/beta/Beta.h "")
set(faults
  "core/ToDsp.cpp|#include \"dsp/BiquadFilter.h\""
  "core/ToEngine.h|#include \"engine/EngineState.h\""
  "dsp/Angled.cpp|#include <engine/EngineConstants.h>"
  "processors/Spaced.h|#  include \"engine/OndrelEngine.h\""
  "models/alpha/Relative.cpp|#include \"../../engine/Factory.h\""
  "models/alpha/Alpha.h|#include \"models/beta/Beta.h\""
  "models/common/Shared.h|#include \"models/beta/Beta.h\"")
foreach(fault IN LISTS faults)
  string(REPLACE "|" ";" parts "${fault}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  plant("${bad}" "${file}" "${line}")
endforeach()
run_check("${bad}" result output)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with includes that point up:\n${output}")
endif()
set(missed)
foreach(fault IN LISTS faults)
  string(REPLACE "|" ";" parts "${fault}")
  list(GET parts 0 file)
  string(FIND "${output}" "${file}:" at)
  if(at EQUAL -1)
    list(APPEND missed "${file}")
  endif()
endforeach()
if(missed)
  message(FATAL_ERROR "The check failed but did not name: ${missed}\n${output}")
endif()
string(REGEX MATCHALL "must not include" named "${output}")
list(LENGTH named namedCount)
list(LENGTH faults faultCount)
if(NOT namedCount EQUAL faultCount)
  message(FATAL_ERROR "Expected ${faultCount} findings, got ${namedCount}:\n${output}")
endif()
message(STATUS "the check passes the good tree and names all ${faultCount} planted faults")

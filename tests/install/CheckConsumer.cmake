# `cmake --install` of this build into a scratch prefix, then the package from there as a
# new user meets it: the command-line tools run from bin/, and a consumer project configured
# with only that prefix to search finds ondrel 1.0, builds against ondrel::ondrel-engine and
# ondrel::host, and runs.
#   cmake -DBUILD=<build tree> -DWORK=<scratch folder> -DCONSUMER=<consumer source>
#         -DGENERATOR=<generator> -DCXX=<compiler> -DCONFIG=<configuration> [-DSANITIZE=<list>]
#         [-DTOOLS=<tools expected in bin/, separated by commas>] -P CheckConsumer.cmake
if(NOT CONFIG)
  set(CONFIG Release)
endif()
string(REPLACE "," ";" TOOLS "${TOOLS}")
set(prefix ${WORK}/prefix)
set(consumer_build ${WORK}/consumer)
file(REMOVE_RECURSE ${prefix})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} --config ${CONFIG})

# The tools run from the prefix alone: ondrel-render finds the engine library beside bin/.
foreach(tool IN LISTS TOOLS)
  if(NOT EXISTS ${prefix}/bin/${tool})
    message(FATAL_ERROR "cmake --install put no ${tool} into ${prefix}/bin")
  endif()
  run("the installed ${tool} --help" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/${tool} --help)
endforeach()

# The consumer, built with this build's compiler (and its sanitizers, which the installed
# libraries need at link time).
set(flags "")
if(SANITIZE)
  set(flags -DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE} -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE})
endif()
file(REMOVE_RECURSE ${consumer_build})
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix} ${flags})
file(STRINGS ${consumer_build}/CMakeCache.txt found REGEX "^ondrel_DIR:")
string(REGEX REPLACE "^[^=]*=" "" found "${found}")
file(REAL_PATH ${found} found)
file(REAL_PATH ${prefix} real_prefix)
string(FIND "${found}" "${real_prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the consumer found the package in ${found}, not in ${prefix}")
endif()
run("building the consumer" ${CMAKE_COMMAND} --build ${consumer_build} --config ${CONFIG})

file(GLOB_RECURSE program ${consumer_build}/ondrel-consumer ${consumer_build}/ondrel-consumer.exe)
run("running the consumer" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program})
message(STATUS "${output}")
file(REMOVE_RECURSE ${WORK})

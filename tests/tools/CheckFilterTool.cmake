# Runs ondrel-filter (TOOL) for one CHECK and fails with a message when it misbehaves.
cmake_minimum_required(VERSION 3.20)

# EMULATOR, when not empty, is the command line that runs a cross-built TOOL.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

# Runs the tool with the arguments given after the call; sets rc, out and err.
function(run_tool)
  execute_process(COMMAND ${emulator} ${TOOL} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)
  set(rc "${result}" PARENT_SCOPE)
  set(out "${output}" PARENT_SCOPE)
  set(err "${error}" PARENT_SCOPE)
endfunction()

# Fails unless the condition (if() syntax, as one string) holds.
function(expect condition message)
  cmake_language(EVAL CODE "if(${condition})\n set(holds TRUE)\nelse()\n set(holds FALSE)\nendif()")
  if(NOT holds)
    message(FATAL_ERROR "${message}\n--- stdout:\n${out}\n--- stderr:\n${err}")
  endif()
endfunction()

# A decimal number in dB, with or without an exponent, as an integer number of micro-dB
# (truncated).
function(to_micro_db text result)
  if(NOT text MATCHES "^(-?)([0-9]+)(\\.([0-9]*))?([eE]([-+]?[0-9]+))?$")
    message(FATAL_ERROR "'${text}' is not a decimal number")
  endif()
  set(sign "${CMAKE_MATCH_1}")
  set(whole "${CMAKE_MATCH_2}")
  set(mantissa "${CMAKE_MATCH_2}${CMAKE_MATCH_4}")
  set(exponent 0)
  if(NOT CMAKE_MATCH_6 STREQUAL "")
    string(REGEX REPLACE "^\\+" "" exponent "${CMAKE_MATCH_6}")
  endif()
  # How many digits of the mantissa come before the micro-dB point.
  string(LENGTH "${whole}" kept)
  math(EXPR kept "${kept} + ${exponent} + 6")
  if(kept LESS_EQUAL 0)
    set(${result} 0 PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "${mantissa}" length)
  while(length LESS kept)
    string(APPEND mantissa 0)
    math(EXPR length "${length} + 1")
  endwhile()
  string(SUBSTRING "${mantissa}" 0 ${kept} digits)
  string(REGEX REPLACE "^0+([0-9])" "\\1" digits "${digits}")
  set(${result} "${sign}${digits}" PARENT_SCOPE)
endfunction()

# The digital magnitude equals the prototype's within 2 micro-dB at every --at frequency.
function(expect_matching_response json count)
  string(JSON entries LENGTH "${json}" response)
  expect("entries EQUAL ${count}" "expected ${count} response entries, got ${entries}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON frequency GET "${json}" response ${i} frequency)
    string(JSON digital GET "${json}" response ${i} digitalDb)
    string(JSON analog GET "${json}" response ${i} analogDb)
    to_micro_db("${digital}" d)
    to_micro_db("${analog}" a)
    math(EXPR difference "${d} - ${a}")
    expect("difference LESS_EQUAL 2 AND difference GREATER_EQUAL -2"
           "at ${frequency} Hz the digital section (${digital} dB) misses the prototype (${analog} dB)")
  endforeach()
endfunction()

if(CHECK STREQUAL "json")
  # The low-pass matches its prototype at 0.4535·fs and at 10000, 5000 and 2500 Hz.
  run_tool(lowpass --fs 48000 --freq 10000 --q 0.5 --at 2500,5000,10000,21768)
  expect("rc EQUAL 0" "exit status ${rc}")
  expect("err STREQUAL \"\"" "unexpected output on standard error")
  string(JSON designer GET "${out}" designer)
  expect("designer STREQUAL lowpass" "designer '${designer}'")
  string(JSON fs GET "${out}" parameters inSampleRate)
  string(JSON q GET "${out}" parameters mQ)
  expect("fs EQUAL 48000 AND q STREQUAL 0.5" "parameters ${fs}, ${q}")
  string(JSON b LENGTH "${out}" digital b)
  string(JSON a0 GET "${out}" digital a 0)
  string(JSON d2 GET "${out}" analog d 0)
  expect("b EQUAL 3 AND a0 EQUAL 1 AND d2 EQUAL 1" "coefficient sets")
  # Full precision: 17 significant digits.
  string(JSON b0 GET "${out}" digital b 0)
  string(LENGTH "${b0}" length)
  expect("b0 MATCHES \"^0\\\\.[0-9]+$\" AND length EQUAL 19" "b0 '${b0}' is not printed with 17 significant digits")
  expect_matching_response("${out}" 4)

elseif(CHECK STREQUAL "floors")
  # Floors that put a prototype's fitting point on its corner: 0.99 in the low-pass, 0.999 in
  # the high-pass (and a neighbouring double of each). Each gives a finite set, no report.
  set(ENV{ZINTAR_AUDIO_LOGS} ON)
  foreach(case "lowpass;0.99" "lowpass;0.98999999999999988" "highpass;0.999" "highpass;0.99899999999999989")
    list(GET case 0 designer)
    list(GET case 1 floor)
    if(designer STREQUAL "lowpass")
      set(at 250,500,1000,21768)
    else()
      set(at 0,250,500,1000)
    endif()
    run_tool(${designer} --fs 48000 --freq 1000 --q 0.707 --floor ${floor} --at ${at})
    expect("rc EQUAL 0" "${designer} at floor ${floor}: exit status ${rc}")
    expect("err STREQUAL \"\"" "${designer} at floor ${floor}: a report on standard error")
    foreach(set "digital;b" "digital;a" "analog;n" "analog;d")
      foreach(i 0 1 2)
        string(JSON type TYPE "${out}" ${set} ${i})
        expect("type STREQUAL NUMBER" "${designer} at floor ${floor}: ${set} ${i} is ${type}")
      endforeach()
    endforeach()
    if(designer STREQUAL "lowpass")
      # Matched at 0.4535·fs and at 1000, 500 and 250 Hz.
      expect_matching_response("${out}" 4)
    else()
      # Its prototype through the bilinear transform: the floor at DC (−8.7 milli-dB), and
      # within it at the corner, where the classic filter is 3 dB down.
      string(JSON dc GET "${out}" response 0 digitalDb)
      string(JSON dcAnalog GET "${out}" response 0 analogDb)
      string(JSON corner GET "${out}" response 3 digitalDb)
      to_micro_db("${dc}" d)
      to_micro_db("${dcAnalog}" a)
      to_micro_db("${corner}" c)
      math(EXPR difference "${d} - ${a}")
      expect("difference LESS_EQUAL 2 AND difference GREATER_EQUAL -2 AND d LESS -8000 AND d GREATER -9000"
             "${designer} at floor ${floor}: ${dc} dB at DC, the prototype ${dcAnalog} dB")
      expect("c LESS 0 AND c GREATER -9000" "${designer} at floor ${floor}: ${corner} dB at 1000 Hz")
    endif()
  endforeach()

elseif(CHECK STREQUAL "first-order")
  # A first-order high-pass has its zero at DC: −∞ dB, which JSON spells null.
  run_tool(fo-highpass --fs=44100 --freq=80 --at=0,80,22050)
  expect("rc EQUAL 0 AND err STREQUAL \"\"" "exit status ${rc}")
  string(JSON b LENGTH "${out}" digital b)
  expect("b EQUAL 2" "first-order set")
  string(JSON type TYPE "${out}" response 0 digitalDb)
  expect("type STREQUAL NULL" "magnitude at DC is '${type}', not null")
  string(JSON gain GET "${out}" parameters mGainDb)
  expect("gain EQUAL 0" "default gain ${gain}")

elseif(CHECK STREQUAL "report")
  # An unknown shelf mode is reported on standard error; the design still comes out.
  set(ENV{ZINTAR_AUDIO_LOGS} ON)
  run_tool(high-shelf --fs 48000 --freq 1000 --gain-db 6 --shelf-mode 7)
  expect("rc EQUAL 0" "exit status ${rc}")
  expect("err MATCHES \"^Serious error\\n.*Unknown shelf mode 7\"" "no report on standard error")
  string(JSON mode GET "${out}" parameters mShelfMode)
  expect("mode EQUAL 7" "shelf mode ${mode}")

elseif(CHECK STREQUAL "help")
  run_tool(--help)
  expect("rc EQUAL 0 AND err STREQUAL \"\"" "exit status ${rc}")
  expect("out MATCHES \"^Usage: ondrel-filter <designer>\"" "no usage text")
  run_tool(peak --fs 48000 --help)
  expect("rc EQUAL 0 AND out MATCHES \"^Usage:\"" "--help after other arguments")

elseif(CHECK STREQUAL "bad-arguments")
  # Each case: the arguments (| between them) and the text the error line must name.
  set(cases
    "|missing designer"
    "bandpass|'bandpass'"
    "--fs|48000|missing designer before '--fs'"
    "lowpass|--freq|1000|--q|0.7|needs --fs"
    "peak|--fs|48000|--freq|1000|--q|1|needs --gain-db"
    "lowpass|--fs|48k|--freq|1000|--q|0.7|--fs: '48k'"
    "lowpass|--fs|48000|--freq|1000|--q|0.7|--gain-db|3|--gain-db does not apply to lowpass"
    "fo-lowpass|--fs|48000|--freq|1000|--q|0.7|--q does not apply to fo-lowpass"
    "lowpass|--fs|48000|--fs|44100|--freq|1000|--q|0.7|--fs given twice"
    "lowpass|--fs|48000|--freq|1000|--q|--q needs a value"
    "lowpass|--fs|48000|--freq|1000|--q|0.7|--at|100,,200|--at: ''"
    "lowpass|--fs|48000|--freq|1000|--q|0.7|--at|-5|--at: '-5'"
    "high-shelf|--fs|48000|--freq|1000|--gain-db|3|--shelf-mode|two|--shelf-mode: 'two'"
    "lowpass|--fs|48000|--freq|1000|--q|nan|--q: 'nan'"
    "lowpass|--fs|48000|--freq|1000|--q|0.7|--slope|2|'--slope'"
    "lowpass|--fs|48000|--freq|1000|--q|0.7|stray|'stray'")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(POP_BACK parts expected)
    run_tool(${parts})
    expect("rc EQUAL 2" "[${case}]: exit status ${rc}, expected 2")
    expect("out STREQUAL \"\"" "[${case}]: output on standard output")
    string(FIND "${err}" "${expected}" at)
    expect("NOT at EQUAL -1" "[${case}]: the error does not name '${expected}'")
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines lineCount)
    expect("lineCount EQUAL 1 AND err MATCHES \"\\n$\"" "[${case}]: the error is not one line")
  endforeach()

else()
  message(FATAL_ERROR "unknown check '${CHECK}'")
endif()

# Makes every strong global definition of a relocatable object local except the public namespace's,
# so that nothing of ours in the static library can meet a program's own symbol of the same name.
# Weak definitions stay as they are: they are the C++ library's inline templates, each the key of
# a group the linker folds with the program's own copy.
#   cmake -DNM=nm -DOBJCOPY=objcopy -DIN=merged.o.tmp -DOUT=merged.o -P LocalizeSymbols.cmake
execute_process(COMMAND ${NM} --defined-only --extern-only ${IN}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${IN}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(local)
foreach(line ${lines})
  if(line MATCHES "^[0-9a-f]+ [TDBRSG] (.+)$")
    set(symbol ${CMAKE_MATCH_1})
    if(NOT symbol MATCHES "^_ZN?K?9texture2d")
      string(APPEND local "${symbol}\n")
    endif()
  endif()
endforeach()
file(WRITE ${OUT}.local "${local}")
execute_process(COMMAND ${OBJCOPY} --localize-symbols=${OUT}.local ${IN} ${OUT}
                RESULT_VARIABLE status)
file(REMOVE ${OUT}.local)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJCOPY} failed on ${IN}")
endif()

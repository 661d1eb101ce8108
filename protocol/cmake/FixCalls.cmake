# Run as: cmake -DSOURCE=<ombrelClient.cpp> -P FixCalls.cmake
#
# The generated calls read a fault with our rules (ReadingRules.h: its code
# told by namespace, whatever prefix the server gave it), and a call that
# fails after its response record was begun leaves the record at its
# defaults, as its scalar results are. Any change in the generator's output
# fails the build here.

cmake_policy(SET CMP0007 NEW)

if(NOT SOURCE OR NOT EXISTS "${SOURCE}")
    message(FATAL_ERROR "FixCalls: '${SOURCE}' not found")
endif()
file(READ "${SOURCE}" text)

set(operations 32)
set(records 14)

function(replace_counted from to expected)
    string(REPLACE "${from}" "" rest "${text}")
    string(LENGTH "${text}" all)
    string(LENGTH "${rest}" left)
    string(LENGTH "${from}" one)
    math(EXPR found "(${all} - ${left}) / ${one}")
    if(NOT found EQUAL expected)
        message(FATAL_ERROR "FixCalls: '${from}' found ${found} times, expected ${expected}")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    set(text "${text}" PARENT_SCOPE)
endfunction()

replace_counted("#include \"ombrelH.h\"" "#include \"ombrelH.h\"\n#include \"ReadingRules.h\"" 1)
# The calls whose result is the response record itself: read into it.
replace_counted("\tif (soap->error)\n\t\treturn soap_recv_fault(soap, 0);\n\tif (soap_body_end_in(soap)\n\t || soap_envelope_end_in(soap)\n\t || soap_end_recv(soap))\n\t\treturn soap_closesock(soap);\n"
    "\tif (soap->error)\n\t\treturn ::vornex_failed(soap, result, ::vornex_recv_fault(soap, 0));\n\tif (soap_body_end_in(soap)\n\t || soap_envelope_end_in(soap)\n\t || soap_end_recv(soap))\n\t\treturn ::vornex_failed(soap, result, soap_closesock(soap));\n"
    ${records})
math(EXPR others "${operations} - ${records}")
replace_counted("return soap_recv_fault(soap, 0);" "return ::vornex_recv_fault(soap, 0);" ${others})
string(FIND "${text}" "soap_recv_fault(" left)
if(NOT left EQUAL -1)
    message(FATAL_ERROR "FixCalls: a fault is still read without our rules")
endif()
file(WRITE "${SOURCE}" "${text}")

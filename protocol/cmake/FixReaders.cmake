# Run as: cmake -DSOURCE=<ombrelC.cpp or envC.cpp> -DHEADER=<ombrelH.h or envH.h> -P FixReaders.cmake
#
# Puts our reading rules (ReadingRules.h) into the generated readers: every
# element they take up, themselves or through a reader of the toolkit's,
# is matched by its local name and refused when it carries a reference;
# in the service's own readers, numbers and booleans read an empty element
# as 0 or false and text keeps every character. Any change in the
# generator's output fails the build here.

cmake_policy(SET CMP0007 NEW)

if(NOT SOURCE OR NOT EXISTS "${SOURCE}" OR NOT HEADER)
    message(FATAL_ERROR "FixReaders: '${SOURCE}' not found")
endif()
file(READ "${SOURCE}" text)

function(count_of from result)
    # Counted as plain text: the patterns hold regex characters.
    string(REPLACE "${from}" "" rest "${text}")
    string(LENGTH "${text}" all)
    string(LENGTH "${rest}" left)
    string(LENGTH "${from}" one)
    math(EXPR found "(${all} - ${left}) / ${one}")
    set(${result} ${found} PARENT_SCOPE)
endfunction()

function(replace_counted from to expected)
    count_of("${from}" found)
    if(NOT found EQUAL expected)
        message(FATAL_ERROR "FixReaders: '${from}' found ${found} times, expected ${expected}")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    set(text "${text}" PARENT_SCOPE)
endfunction()

replace_counted("#include \"${HEADER}\"" "#include \"${HEADER}\"\n#include \"ReadingRules.h\"" 1)

get_filename_component(name "${SOURCE}" NAME)
if(name STREQUAL "ombrelC.cpp")
    replace_counted("= soap_inint(soap, tag, a, type," "= ::vornex_inint(soap, tag, a, type," 2)
    replace_counted("= soap_inLONG64(soap, tag, a, type," "= ::vornex_inLONG64(soap, tag, a, type," 2)
    replace_counted("soap_s2bool(soap, soap_value(soap), a)"
        "::vornex_s2bool(soap, soap_value(soap), a, soap_s2bool)" 1)
    replace_counted("soap_s2xsd__bool(soap, soap_value(soap), a)"
        "::vornex_s2bool(soap, soap_value(soap), a, soap_s2xsd__bool)" 1)
    # Text is read with every character reference whole, straight into
    # its string.
    replace_counted("{\tif (!(t = soap_wstring_in(soap, 1, 0, -1, NULL)))\n\t\t\t\treturn NULL;\n\t\t\ts->assign(t);"
        "{\tif (!::vornex_wstring_read(soap, *s))\n\t\t\t\treturn NULL;" 1)
endif()

# Text of the toolkit's 8-bit strings (a fault's) keeps every character.
string(REGEX MATCHALL "soap_instring\\(" strings "${text}")
list(LENGTH strings string_count)
if(NOT string_count EQUAL 2)
    message(FATAL_ERROR "FixReaders: ${string_count} string reads found in ${name}, expected 2")
endif()
string(REPLACE "soap_instring(" "::vornex_instring(" text "${text}")

# A list item moved into its container: the toolkit would then sweep its
# whole table of ids for references into the item, and no entry can point
# there, the reading rules dropping every id and refusing every reference
# before a reader takes an element.
if(name STREQUAL "ombrelC.cpp")
    count_of("soap_update_pointers(" moves)
    if(moves EQUAL 0)
        message(FATAL_ERROR "FixReaders: no list item moves found in ${name}")
    endif()
    replace_counted("soap_update_pointers(" "::vornex_update_pointers(" ${moves})
endif()

# An unknown element is read as an object only when an earlier reference
# asked for its id, and none is ever taken: the toolkit would otherwise
# read one whose name is a type's, and fail the reply on what nobody needs.
replace_counted("if (!*soap->id || !soap_getelement(soap, NULL, &t))"
    "if (!*soap->id || !soap_lookup_type(soap, soap->id) || !soap_getelement(soap, NULL, &t))" 1)

# Every other element taken up, by the generated readers and the toolkit's
# own readers they call, whatever their arguments are called: each call is
# counted before and after.
set(begin "soap_element_begin_in[ \t]*\\(")
set(reader "soap_in[A-Za-z][A-Za-z0-9]*[ \t]*\\(")
set(not_readers "^soap_in(it[A-Za-z0-9]*|t2s|stantiate)$")
function(readers_in result)
    string(REGEX MATCHALL "${reader}" calls "${text}")
    set(found "")
    foreach(call IN LISTS calls)
        string(REGEX REPLACE "[ \t]*\\($" "" call "${call}")
        if(NOT call MATCHES "${not_readers}")
            list(APPEND found ${call})
        endif()
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

string(REGEX MATCHALL "${begin}" begins "${text}")
list(LENGTH begins begin_count)
readers_in(readers)
list(LENGTH readers reader_count)
if(begin_count EQUAL 0)
    message(FATAL_ERROR "FixReaders: no element reads found in ${name}")
endif()
string(REGEX REPLACE "${begin}" "::vornex_element_begin_in(" text "${text}")
list(REMOVE_DUPLICATES readers)
foreach(call IN LISTS readers)
    string(REGEX REPLACE "${call}[ \t]*\\(" "::vornex_checked(${call}, " text "${text}")
endforeach()

# Nothing of the toolkit's reads an element behind our back.
string(REGEX MATCHALL "::vornex_element_begin_in\\(" wrapped "${text}")
list(LENGTH wrapped wrapped_begins)
string(REGEX MATCHALL "::vornex_checked\\(soap_in" wrapped "${text}")
list(LENGTH wrapped wrapped_readers)
string(REGEX MATCHALL "${begin}" left_begins "${text}")
readers_in(left_readers)
if(left_begins OR left_readers OR NOT wrapped_begins EQUAL begin_count OR NOT wrapped_readers EQUAL reader_count)
    message(FATAL_ERROR "FixReaders: ${begin_count} element reads and ${reader_count} reader calls in ${name}, "
        "${wrapped_begins} and ${wrapped_readers} wrapped; left: ${left_begins} ${left_readers}")
endif()
file(WRITE "${SOURCE}" "${text}")

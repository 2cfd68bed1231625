# Drives the build's payload steps for ctest (cmake -P), as a maker would run them.
#   MODE=embed: building TARGET of the build in BUILD_DIR must fail on its payload's check.
#   MODE=steps: the payload steps of tests/MakerSteps, configured and built in WORK_DIR around PACK_TOOL and
#               CHECK_TOOL: both variables at once, a broken payload with and without the option, and a
#               product folder packed, re-packed on every change and packed the same way twice.

function (fail)
    string (JOIN "" text ${ARGN})
    message (FATAL_ERROR "${text}")
endfunction()

# Runs a command; checks its exit (0 or not) and that its output holds every expected text.
function (run expectSuccess)
    cmake_parse_arguments (arg "" "" "COMMAND;EXPECT;REJECT" ${ARGN})
    execute_process (COMMAND ${arg_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)

    if (expectSuccess AND NOT result EQUAL 0)
        fail ("expected success: ${arg_COMMAND}\n${out}")
    elseif (NOT expectSuccess AND result EQUAL 0)
        fail ("expected failure: ${arg_COMMAND}\n${out}")
    endif()

    foreach (text IN LISTS arg_EXPECT)
        string (FIND "${out}" "${text}" at)

        if (at EQUAL -1)
            fail ("expected \"${text}\" in the output of ${arg_COMMAND}:\n${out}")
        endif()
    endforeach()

    foreach (text IN LISTS arg_REJECT)
        string (FIND "${out}" "${text}" at)

        if (NOT at EQUAL -1)
            fail ("did not expect \"${text}\" in the output of ${arg_COMMAND}:\n${out}")
        endif()
    endforeach()
endfunction()

set (missingVersion "error: metaData/version.txt: missing: the installer shows \"missing version\" and ends with exit code 2002")

if (MODE STREQUAL "embed")
    run (FALSE COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target ${TARGET}
               EXPECT "${missingVersion}" "the build stops")
    return()
endif()

if (NOT MODE STREQUAL "steps")
    fail ("MODE must be embed or steps")
endif()

set (project "${CMAKE_CURRENT_LIST_DIR}/MakerSteps")
file (REMOVE_RECURSE "${WORK_DIR}")
file (MAKE_DIRECTORY "${WORK_DIR}")
set (tools -DPACK_TOOL=${PACK_TOOL} -DCHECK_TOOL=${CHECK_TOOL})

function (configure dir expectSuccess)
    run (${expectSuccess} COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${WORK_DIR}/${dir}" ${tools} ${ARGN})
endfunction()

function (build dir expectSuccess)
    run (${expectSuccess} COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/${dir}" ${ARGN})
endfunction()

# A complete product folder: the sample, with an empty folder inside its library.
set (product "${WORK_DIR}/Brivance")
run (TRUE COMMAND "${PACK_TOOL}" make-sample "${SAMPLE_DIR}" "${product}" 1)
file (MAKE_DIRECTORY "${product}/ContentLibrary/Empty")

# Both variables at once is a configure error that names them.
run (FALSE COMMAND ${CMAKE_COMMAND} -S "${project}" -B "${WORK_DIR}/both" ${tools}
                   -DPLUGSTALL_PAYLOAD=${BROKEN_PAYLOAD} -DPLUGSTALL_PRODUCT_DIR=${product}
           EXPECT "Give either PLUGSTALL_PAYLOAD (a ready ZIP) or PLUGSTALL_PRODUCT_DIR" "not both")

# A broken payload stops the build; the option lets it through, still reporting what is wrong.
configure (broken TRUE -DPLUGSTALL_PAYLOAD=${BROKEN_PAYLOAD})
build (broken FALSE EXPECT "${missingVersion}" "the build stops")
configure (broken TRUE -DPLUGSTALL_ALLOW_BROKEN_PAYLOAD=ON)
build (broken TRUE EXPECT "${missingVersion}" "the build goes on")
configure (broken TRUE -DPLUGSTALL_ALLOW_BROKEN_PAYLOAD=OFF)
build (broken FALSE EXPECT "${missingVersion}")

# A product folder is packed and checked; nothing is done again until something in it changes.
configure (folder TRUE -DPLUGSTALL_PRODUCT_DIR=${product})
set (zip "${WORK_DIR}/folder/product/Brivance.zip")
build (folder TRUE EXPECT "Packing the product folder" "Checking payload")
file (SHA256 "${zip}" first)
build (folder TRUE REJECT "Packing the product folder" "Checking payload")

file (APPEND "${product}/ReadMe.txt" "One more line.\n")
build (folder TRUE EXPECT "Packing the product folder" "Checking payload")
file (SHA256 "${zip}" changed)

if (changed STREQUAL first)
    fail ("a changed file gave the same payload")
endif()

file (MAKE_DIRECTORY "${product}/ContentLibrary/Also Empty")
build (folder TRUE EXPECT "Packing the product folder")
file (STRINGS "${zip}" newFolder REGEX "ContentLibrary/Also Empty/")

if (NOT newFolder)
    fail ("a new empty folder is not in the payload")
endif()

file (REMOVE "${product}/metaData/logo.svg")
build (folder FALSE EXPECT "error: metaData/logo.svg: missing: the installer shows \"missing logo\" and ends with exit code 2004")

# The same folder in another build gives the same bytes.
file (WRITE "${product}/metaData/logo.svg" "<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
build (folder TRUE)
configure (again TRUE -DPLUGSTALL_PRODUCT_DIR=${product})
build (again TRUE)
file (SHA256 "${zip}" one)
file (SHA256 "${WORK_DIR}/again/product/Brivance.zip" other)

if (NOT one STREQUAL other)
    fail ("the same folder packed twice gave different bytes")
endif()

file (REMOVE_RECURSE "${WORK_DIR}")

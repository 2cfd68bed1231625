# Configures the project against a PLUGSTALL_JUCE_DIR of a maker's own: Debian 13's JUCE 8 package, unpacked
# without installing it, stops the configuration with one line; a JUCE 7.0.5 tree is taken.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -DJUCE7_TREE=<a JUCE 7.0.5 tree> -P JuceDirSteps.cmake
include ("${SOURCE_DIR}/cmake/DebianPinned.cmake")

file (REMOVE_RECURSE "${WORK_DIR}/juce8" "${WORK_DIR}/build")
plugstall_fetch_debian_files ("${WORK_DIR}/downloads" "Debian 13's JUCE 8 for the test" ""
    pool/main/j/juce/juce-modules-source-data_8.0.6+ds-2_all.deb
    ecc4a578b6927a59b7805839a955697242a4848a66fbe9ac99c9405cb7df3b91)
execute_process (COMMAND dpkg-deb -x "${WORK_DIR}/downloads/juce-modules-source-data_8.0.6+ds-2_all.deb" "${WORK_DIR}/juce8"
                 RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "dpkg-deb could not unpack Debian 13's JUCE 8")
endif()

# configure_with (<JUCE dir> <result var> <output var>)
function (configure_with juceDir resultVar outputVar)
    file (REMOVE_RECURSE "${WORK_DIR}/build")
    execute_process (COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -DPLUGSTALL_BUILD_TESTS=OFF
                             "-DPLUGSTALL_JUCE_DIR=${juceDir}"
                     RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string (REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
    set (${resultVar} "${result}" PARENT_SCOPE)
    set (${outputVar} "${output}" PARENT_SCOPE)
endfunction()

configure_with ("${WORK_DIR}/juce8" result output)

if (result EQUAL 0)
    message (FATAL_ERROR "Configuring with Debian 13's JUCE 8 as PLUGSTALL_JUCE_DIR went on:\n${output}")
endif()

set (expected "PLUGSTALL_JUCE_DIR \"${WORK_DIR}/juce8\" holds JUCE 8.0.6, not 7.0.5, the version this build's patches are written for: point it at JUCE 7.0.5, or leave it empty for the build's own")
string (FIND "${output}" "${expected}" at)

if (at EQUAL -1)
    message (FATAL_ERROR "Configuring with JUCE 8 stopped, but without the line \"${expected}\":\n${output}")
endif()

configure_with ("${JUCE7_TREE}" result output)

if (NOT result EQUAL 0 OR NOT output MATCHES "JUCE 7.0.5 from PLUGSTALL_JUCE_DIR: ")
    message (FATAL_ERROR "Configuring with the JUCE 7.0.5 tree ${JUCE7_TREE} failed:\n${output}")
endif()

file (REMOVE_RECURSE "${WORK_DIR}/juce8" "${WORK_DIR}/build")
message (STATUS "JUCE 8 refused in one line; JUCE 7.0.5 from PLUGSTALL_JUCE_DIR taken")

# Programs for the end-to-end test under Wine (tests/wine/run.sh), built beside Plugstall.exe in wine-test/.

set (plugstallWineTestDir "${CMAKE_BINARY_DIR}/wine-test")
set (plugstallSampleDir "${PROJECT_SOURCE_DIR}/payload/sample")
file (GLOB_RECURSE plugstallSampleFiles CONFIGURE_DEPENDS "${plugstallSampleDir}/*")

# The sample product without its version: the installer must refuse it with exit code 2002.
set (noVersionTree "${plugstallWineTestDir}/no-version")
set (noVersionZip "${plugstallWineTestDir}/no-version.zip")
add_custom_command (
    OUTPUT "${noVersionZip}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${noVersionTree}"
    COMMAND plugstall_pack make-sample "${plugstallSampleDir}" "${noVersionTree}" 1
    COMMAND ${CMAKE_COMMAND} -E rm "${noVersionTree}/metaData/version.txt"
    COMMAND plugstall_pack pack "${noVersionTree}" "${noVersionZip}"
    DEPENDS plugstall_pack ${plugstallSampleFiles}
    COMMENT "Making the payload without a version"
    VERBATIM)

plugstall_add_installer (PlugstallNoVersion "${noVersionZip}" ALLOW_BROKEN)
set_target_properties (PlugstallNoVersion PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}"
                                                     OUTPUT_NAME "PlugstallNoVersion")

# Checks JUCE's File::createSymbolicLink as the Windows build has it.
add_executable (plugstall_symlink_check "${PROJECT_SOURCE_DIR}/tests/wine/SymlinkCheck.cpp")
target_link_libraries (plugstall_symlink_check PRIVATE plugstall_juce plugstall_warnings)
set_target_properties (plugstall_symlink_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}")

# Runs the removal of the content library and of a package through links under Wine (tests/wine/link-removal.sh).
add_executable (plugstall_link_removal_check "${PROJECT_SOURCE_DIR}/tests/wine/LinkRemovalCheck.cpp")
target_link_libraries (plugstall_link_removal_check PRIVATE Plugstall_payload plugstall_core plugstall_warnings)
set_target_properties (plugstall_link_removal_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}")

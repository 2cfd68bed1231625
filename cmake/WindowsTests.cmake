# Programs for the end-to-end test under Wine (tests/wine/run.sh), built beside Plugstall.exe in wine-test/.

set (plugstallWineTestDir "${CMAKE_BINARY_DIR}/wine-test")
set (plugstallSampleDir "${PROJECT_SOURCE_DIR}/payload/sample")
file (GLOB_RECURSE plugstallSampleFiles CONFIGURE_DEPENDS "${plugstallSampleDir}/*")

# plugstall_add_broken_sample (<target> <folder name> <path to remove> <comment>): an installer of the sample
# product with one part of its payload removed, in wine-test/<target>.exe.
function (plugstall_add_broken_sample target name removed comment)
    set (tree "${plugstallWineTestDir}/${name}")
    set (zip "${plugstallWineTestDir}/${name}.zip")
    add_custom_command (
        OUTPUT "${zip}"
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${tree}"
        COMMAND plugstall_pack make-sample "${plugstallSampleDir}" "${tree}" 1
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${tree}/${removed}"
        COMMAND plugstall_pack pack "${tree}" "${zip}"
        DEPENDS plugstall_pack ${plugstallSampleFiles}
        COMMENT "${comment}"
        VERBATIM)
    plugstall_own_generated_files (${target}_zip "${zip}")

    plugstall_add_installer (${target} "${zip}" ALLOW_BROKEN)
    set_target_properties (${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}" OUTPUT_NAME "${target}")
endfunction()

# Without its version the installer must refuse the payload with exit code 2002; without the AAX plug-in,
# which every installer must carry, it shows "Internal Error" and ends with 3000.
plugstall_add_broken_sample (PlugstallNoVersion no-version metaData/version.txt "Making the payload without a version")
plugstall_add_broken_sample (PlugstallNoAax no-aax AAX "Making the payload without the AAX plug-in")

# The sample product as today's plug-in builds make it: VST3 bundles for both bitnesses and a CLAP plug-in.
plugstall_make_sample_product (plugstallModernZip NAME BrivanceModern SCALE 1
                               CHANGES "${PROJECT_SOURCE_DIR}/tests/fixtures/modern-product.txt")
plugstall_add_installer (PlugstallModern "${plugstallModernZip}")
set_target_properties (PlugstallModern PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}" OUTPUT_NAME PlugstallModern)

# The sample product's next version with one library file changed: an update while a host holds the plug-in.
plugstall_make_sample_product (plugstallLibraryUpdateZip NAME BrivanceLibraryUpdate SCALE 1
                               CHANGES "${PROJECT_SOURCE_DIR}/tests/fixtures/library-update.txt")
plugstall_add_installer (PlugstallLibraryUpdate "${plugstallLibraryUpdateZip}")
set_target_properties (PlugstallLibraryUpdate PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}"
                                                         OUTPUT_NAME PlugstallLibraryUpdate)

# The sample product with two library files whose names differ only in letter case: the check refuses it,
# so it is built regardless, for the case in which Windows takes them for one.
plugstall_make_sample_product (plugstallLetterCaseZip NAME BrivanceLetterCase SCALE 1
                               CHANGES "${PROJECT_SOURCE_DIR}/tests/fixtures/letter-case-library.txt")
plugstall_add_installer (PlugstallLetterCase "${plugstallLetterCaseZip}" ALLOW_BROKEN)
set_target_properties (PlugstallLetterCase PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}"
                                                      OUTPUT_NAME PlugstallLetterCase)

# Checks JUCE's File::createSymbolicLink as the Windows build has it.
add_executable (plugstall_symlink_check "${PROJECT_SOURCE_DIR}/tests/wine/SymlinkCheck.cpp")
target_link_libraries (plugstall_symlink_check PRIVATE plugstall_juce plugstall_warnings)
set_target_properties (plugstall_symlink_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}")

# Removes the content library and a package through links (tests/wine/link-removal.sh, a manual check).
add_executable (plugstall_link_removal_check "${PROJECT_SOURCE_DIR}/tests/wine/LinkRemovalCheck.cpp")
target_link_libraries (plugstall_link_removal_check PRIVATE Plugstall_payload plugstall_core plugstall_warnings)
set_target_properties (plugstall_link_removal_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}")

# JUCE in these two calls delay-loaded DLLs too: they need the installer's delay-load hook, which makes each
# slot writable before the helper fills it (their own entry points stay the C runtime's).
foreach (check plugstall_symlink_check plugstall_link_removal_check)
    target_sources (${check} PRIVATE "${PROJECT_SOURCE_DIR}/platform/WindowsEntryPoint.cpp")
endforeach()

# Holds a file open as a host holds a loaded plug-in (the held-plug-in case of tests/wine/cases.sh).
add_executable (plugstall_hold_file "${PROJECT_SOURCE_DIR}/tests/wine/HoldFile.cpp")
target_link_libraries (plugstall_hold_file PRIVATE plugstall_warnings)
set_target_properties (plugstall_hold_file PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}")

# The sample product with a content library of 200 MB, for the case in which the window must keep answering
# while it installs. Not built by default (its installer is 200 MB): tests/wine/run.sh builds it.
plugstall_make_sample_product (plugstallBigLibraryZip NAME BrivanceBigLibrary SCALE 1
                               CHANGES "${PROJECT_SOURCE_DIR}/tests/fixtures/big-library.txt")
plugstall_add_installer (PlugstallBigLibrary "${plugstallBigLibraryZip}")
set_target_properties (PlugstallBigLibrary PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${plugstallWineTestDir}"
                                                      OUTPUT_NAME PlugstallBigLibrary EXCLUDE_FROM_ALL ON)
set_target_properties (PlugstallBigLibrary_payload PROPERTIES EXCLUDE_FROM_ALL ON)

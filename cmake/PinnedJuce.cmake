# The one JUCE of every target: 7.0.5, the version the MinGW patches (juce-patches/) are written for, whatever
# JUCE the machine itself has installed (a maker's machine may hold JUCE 8 for their own plug-ins; it is never
# touched). By default Debian 12's packages juce-modules-source and juce-modules-source-data 7.0.5+ds-1,
# fetched by version, checked against their hashes and unpacked (not installed) into the build's cache under a
# lock, as the Windows libraries are. PLUGSTALL_JUCE_DIR names a JUCE 7.0.5 of the maker's own instead: a
# checkout of JUCE, or a folder holding its CMake package (an install prefix, or Debian's packages unpacked).
#
# Sets PLUGSTALL_JUCE_MODULES_DIR and PLUGSTALL_JUCE_ORIGIN; plugstall_load_juce_package() then makes the
# juce:: targets of the native build.
include_guard (GLOBAL)
include (${CMAKE_CURRENT_LIST_DIR}/DebianPinned.cmake)

set (PLUGSTALL_JUCE_VERSION 7.0.5)
set (plugstallJuceDebianVersion 7.0.5+ds-1)
set (PLUGSTALL_JUCE_DIR "" CACHE PATH
     "A JUCE 7.0.5 of your own (a checkout, or a folder with its CMake package); empty: Debian 12's, fetched into the cache")
set (PLUGSTALL_JUCE_CACHE "${plugstallUserCache}/plugstall/juce" CACHE PATH
     "Where the build's own JUCE is unpacked once and kept between builds")

# The version a modules folder declares for juce_core, or "" when it has none.
function (plugstall_juce_version_of modulesDir outVar)
    set (version "")

    if (EXISTS "${modulesDir}/juce_core/juce_core.h")
        file (STRINGS "${modulesDir}/juce_core/juce_core.h" lines REGEX "^[ \t]*version:")

        if (lines)
            list (GET lines 0 line)
            string (REGEX REPLACE "^[ \t]*version:[ \t]*([^ \t]+).*" "\\1" version "${line}")
        endif()
    endif()

    set (${outVar} "${version}" PARENT_SCOPE)
endfunction()

# Debian's CMake files name absolute paths under /usr: an unpacked copy must name its own place instead. The
# package's folder is copied to <into> with those paths rewritten; sets outVar to the copy's JUCEConfig.cmake.
function (plugstall_relocate_juce_package configFile root into outVar)
    get_filename_component (configDir "${configFile}" DIRECTORY)
    file (REMOVE_RECURSE "${into}")
    file (COPY "${configDir}/" DESTINATION "${into}")
    file (GLOB cmakeFiles "${into}/*.cmake")

    foreach (cmakeFile ${cmakeFiles})
        file (READ "${cmakeFile}" text)
        string (REPLACE "\"/usr/" "\"${root}/usr/" relocated "${text}")

        if (NOT relocated STREQUAL text)
            file (WRITE "${cmakeFile}" "${relocated}")
        endif()
    endforeach()

    set (${outVar} "${into}/JUCEConfig.cmake" PARENT_SCOPE)
endfunction()

function (plugstall_unpack_debian_juce outVar)
    set (root "${PLUGSTALL_JUCE_CACHE}/${plugstallJuceDebianVersion}")
    set (${outVar} "${root}" PARENT_SCOPE)

    if (EXISTS "${root}/complete.txt")
        return()
    endif()

    execute_process (COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

    if (NOT arch STREQUAL "amd64")
        message (FATAL_ERROR "The build's own JUCE is Debian 12's amd64 package, and this machine is \"${arch}\": "
                             "build against a JUCE ${PLUGSTALL_JUCE_VERSION} of your own with -DPLUGSTALL_JUCE_DIR=<folder>")
    endif()

    find_program (PLUGSTALL_DPKG_DEB dpkg-deb)

    if (NOT PLUGSTALL_DPKG_DEB)
        message (FATAL_ERROR "Unpacking the build's own JUCE needs dpkg-deb (Debian's package dpkg)")
    endif()

    plugstall_lock_cache_entry ("${PLUGSTALL_JUCE_CACHE}/${plugstallJuceDebianVersion}.lock" "unpacking JUCE")

    # Unpacked by the build that held the lock before.
    if (EXISTS "${root}/complete.txt")
        return()
    endif()

    set (debs juce-modules-source_${plugstallJuceDebianVersion}_amd64.deb juce-modules-source-data_${plugstallJuceDebianVersion}_all.deb)
    plugstall_fetch_debian_files ("${PLUGSTALL_JUCE_CACHE}/downloads" "JUCE ${PLUGSTALL_JUCE_VERSION} for the build"
        ", or build against a JUCE ${PLUGSTALL_JUCE_VERSION} of your own with -DPLUGSTALL_JUCE_DIR=<folder>"
        pool/main/j/juce/juce-modules-source_${plugstallJuceDebianVersion}_amd64.deb
        41e7434520f93f82c628c6e40ba30168a37181d0d45b2a541573b2669040f725
        pool/main/j/juce/juce-modules-source-data_${plugstallJuceDebianVersion}_all.deb
        f507ffa6c64ce1a15b2ac98296396a590ad109aaf8ba20275a5c9d2071edccd2)

    string (RANDOM LENGTH 8 suffix)
    set (building "${PLUGSTALL_JUCE_CACHE}/unpacking-${suffix}")
    file (GLOB leftovers LIST_DIRECTORIES true "${PLUGSTALL_JUCE_CACHE}/unpacking-*")
    file (REMOVE_RECURSE ${leftovers} "${root}")
    file (MAKE_DIRECTORY "${building}")

    foreach (deb ${debs})
        execute_process (COMMAND "${PLUGSTALL_DPKG_DEB}" -x "${PLUGSTALL_JUCE_CACHE}/downloads/${deb}" "${building}"
                         RESULT_VARIABLE result ERROR_VARIABLE errors)

        if (NOT result EQUAL 0)
            file (REMOVE_RECURSE "${building}")
            message (FATAL_ERROR "dpkg-deb could not unpack ${PLUGSTALL_JUCE_CACHE}/downloads/${deb}: ${errors}")
        endif()
    endforeach()

    file (WRITE "${building}/complete.txt" "Debian ${plugstallJuceDebianVersion}: ${debs}\n")
    file (RENAME "${building}" "${root}")
endfunction()

set (plugstallJuceConfig "")
set (plugstallJuceCheckout "")
set (plugstallJuceRelocateTo "")

if (PLUGSTALL_JUCE_DIR)
    get_filename_component (plugstallJuceDir "${PLUGSTALL_JUCE_DIR}" ABSOLUTE)

    if (EXISTS "${plugstallJuceDir}/CMakeLists.txt" AND EXISTS "${plugstallJuceDir}/modules/juce_core/juce_core.h")
        set (plugstallJuceCheckout "${plugstallJuceDir}")
        set (PLUGSTALL_JUCE_MODULES_DIR "${plugstallJuceDir}/modules")
    else()
        file (GLOB_RECURSE plugstallJuceCoreHeaders "${plugstallJuceDir}/juce_core.h")
        list (FILTER plugstallJuceCoreHeaders INCLUDE REGEX "/juce_core/juce_core\\.h$")

        if (NOT plugstallJuceCoreHeaders)
            message (FATAL_ERROR "PLUGSTALL_JUCE_DIR \"${plugstallJuceDir}\" holds no JUCE: neither a checkout (CMakeLists.txt "
                                 "and modules/) nor JUCE's modules (juce_core/juce_core.h) with its CMake package")
        endif()

        list (GET plugstallJuceCoreHeaders 0 plugstallJuceCoreHeader)
        get_filename_component (PLUGSTALL_JUCE_MODULES_DIR "${plugstallJuceCoreHeader}/../.." ABSOLUTE)
    endif()

    plugstall_juce_version_of ("${PLUGSTALL_JUCE_MODULES_DIR}" plugstallFoundJuceVersion)

    if (NOT plugstallFoundJuceVersion STREQUAL PLUGSTALL_JUCE_VERSION)
        if (NOT plugstallFoundJuceVersion)
            set (plugstallFoundJuceVersion "of no stated version")
        endif()

        message (FATAL_ERROR "PLUGSTALL_JUCE_DIR \"${plugstallJuceDir}\" holds JUCE ${plugstallFoundJuceVersion}, not "
                             "${PLUGSTALL_JUCE_VERSION}, the version this build's patches are written for: point it at JUCE "
                             "${PLUGSTALL_JUCE_VERSION}, or leave it empty for the build's own")
    endif()

    # The cross build compiles the modules alone; the native build takes JUCE's CMake package too.
    if (NOT plugstallJuceCheckout AND NOT WIN32)
        file (GLOB_RECURSE plugstallJuceConfigs "${plugstallJuceDir}/JUCEConfig.cmake")

        if (NOT plugstallJuceConfigs)
            message (FATAL_ERROR "PLUGSTALL_JUCE_DIR \"${plugstallJuceDir}\" holds JUCE's modules without its CMake package "
                                 "(JUCEConfig.cmake): give a checkout of JUCE, or a folder where JUCE is installed")
        endif()

        list (GET plugstallJuceConfigs 0 plugstallJuceConfig)
        file (READ "${plugstallJuceConfig}" plugstallJuceConfigText)

        # Debian's packages unpacked there, rather than JUCE's own relocatable install.
        if (plugstallJuceConfigText MATCHES "\"/usr/" AND IS_DIRECTORY "${plugstallJuceDir}/usr")
            set (plugstallJuceRelocateTo "${plugstallJuceDir}")
        endif()
    endif()

    set (PLUGSTALL_JUCE_ORIGIN "a JUCE ${PLUGSTALL_JUCE_VERSION} of the maker's own")
    message (STATUS "JUCE ${PLUGSTALL_JUCE_VERSION} from PLUGSTALL_JUCE_DIR: ${PLUGSTALL_JUCE_MODULES_DIR}")
else()
    plugstall_unpack_debian_juce (plugstallJuceRoot)
    set (PLUGSTALL_JUCE_MODULES_DIR "${plugstallJuceRoot}/usr/share/juce/modules")
    set (plugstallJuceConfig "${plugstallJuceRoot}/usr/lib/x86_64-linux-gnu/cmake/JUCE-${PLUGSTALL_JUCE_VERSION}/JUCEConfig.cmake")
    set (plugstallJuceRelocateTo "${plugstallJuceRoot}")
    plugstall_juce_version_of ("${PLUGSTALL_JUCE_MODULES_DIR}" plugstallFoundJuceVersion)

    if (NOT plugstallFoundJuceVersion STREQUAL PLUGSTALL_JUCE_VERSION OR NOT EXISTS "${plugstallJuceConfig}")
        message (FATAL_ERROR "The JUCE in ${plugstallJuceRoot} is damaged (juce_core says \"${plugstallFoundJuceVersion}\"): "
                             "delete that folder to unpack it again")
    endif()

    set (PLUGSTALL_JUCE_ORIGIN "Debian ${plugstallJuceDebianVersion}")
    message (STATUS "JUCE ${PLUGSTALL_JUCE_VERSION}, Debian ${plugstallJuceDebianVersion}, the build's own: ${PLUGSTALL_JUCE_MODULES_DIR}")
endif()

# The juce:: targets of the native build, from the chosen JUCE alone: never a package found elsewhere on the
# machine. A macro, as JUCE's files define what later calls rely on in the scope that loads them.
macro (plugstall_load_juce_package)
    if (plugstallJuceCheckout)
        add_subdirectory ("${plugstallJuceCheckout}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    elseif (plugstallJuceRelocateTo)
        plugstall_relocate_juce_package ("${plugstallJuceConfig}" "${plugstallJuceRelocateTo}"
                                         "${CMAKE_BINARY_DIR}/juce-package" plugstallRelocatedJuceConfig)
        include ("${plugstallRelocatedJuceConfig}")
    else()
        include ("${plugstallJuceConfig}")
    endif()
endmacro()

# How the Windows installers are compiled and linked so that they are small and can be rebuilt byte for byte.
# Included before any target exists: the options apply to JUCE and to our own code alike.

# Small: no unused code. Each function and datum gets its own section so the linker can drop what nothing
# reaches; -Os trades a little speed, which an installer does not need, for size. The release flags replace
# CMake's default -O3.
set (CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")
set (CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")
add_compile_options ("$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>")
add_link_options (-Wl,--gc-sections)

# MinGW's linker keeps every function that has an unwinding entry (.eh_frame is kept whole), which defeats
# the above for most C++ code. Without asynchronous tables, functions that cannot throw get no entry, so the
# linker can drop them when unused; exceptions unwind exactly as before.
add_compile_options ("$<$<COMPILE_LANGUAGE:C,CXX>:-fno-asynchronous-unwind-tables>")

# Symbols and line tables, so that a crash address can be read; they are moved out of the executable into a
# file of their own beside it once it is linked (cmake/FinishInstaller.sh). -g1 changes no generated code.
add_compile_options ("$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-g1>")

# Reproducible: no path of the build machine in the objects or the symbols. The build folder sits inside
# the source folder by default, so its mapping comes last and wins.
add_compile_options (
    "$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${PLUGSTALL_WINDOWS_DEPS_CACHE}=plugstall-deps>"
    "$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=plugstall>"
    "$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=plugstall-build>")

# Nor the time of the build: the linker writes no time stamp into the header, objcopy the build's moment
# (cmake/SourceDate.cmake: the last commit's time) in plugstall_finish_windows_installer, and juce_core's
# __DATE__ and __TIME__ (Time::getCompilationDate) stand for that moment too. Anything else that reads the
# clock at compile time gets the fixed fallback, which never changes, so a new commit does not recompile
# everything. ccache must not rewrite source paths to relative ones (CCACHE_BASEDIR): the symbols would then
# name the sources differently from an uncached build, and the executable records their checksum.
add_link_options (-Wl,--no-insert-timestamp)

foreach (lang C CXX)
    set (CMAKE_${lang}_COMPILER_LAUNCHER env SOURCE_DATE_EPOCH=${PLUGSTALL_FALLBACK_EPOCH} CCACHE_BASEDIR= ${CMAKE_${lang}_COMPILER_LAUNCHER})
endforeach()

# Large-address-aware: on 64-bit Windows the 32-bit process gets 4 GB of address space instead of 2 GB, so a
# product of a gigabyte and more fits beside the program's own memory. Neither our code nor the parts of JUCE
# it uses keep pointer differences or sizes in an int.
add_link_options (-Wl,--large-address-aware)

# Code signing (tools/SignInstaller.sh). The password never goes into CMake: CMakeCache.txt would keep it in
# the clear. It comes from a file or from the environment when the build runs.
set (PLUGSTALL_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and its key; empty builds an unsigned installer")
set (PLUGSTALL_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the password of PLUGSTALL_SIGN_PKCS12 (else the environment variable PLUGSTALL_SIGN_PASSWORD)")
set (PLUGSTALL_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signature (needs network access); empty: none")

if (DEFINED PLUGSTALL_SIGN_PASSWORD OR DEFINED CACHE{PLUGSTALL_SIGN_PASSWORD})
    unset (PLUGSTALL_SIGN_PASSWORD CACHE)
    unset (PLUGSTALL_SIGN_PASSWORD)
    message (FATAL_ERROR "PLUGSTALL_SIGN_PASSWORD is not taken as a CMake variable (CMakeCache.txt would keep it in the "
                         "clear): put the password in a file named by PLUGSTALL_SIGN_PASSWORD_FILE, or set the "
                         "environment variable PLUGSTALL_SIGN_PASSWORD when building")
endif()

if (PLUGSTALL_SIGN_TIMESTAMP_URL AND NOT PLUGSTALL_SIGN_PKCS12)
    message (FATAL_ERROR "PLUGSTALL_SIGN_TIMESTAMP_URL is set but PLUGSTALL_SIGN_PKCS12 is not: there is nothing to timestamp")
endif()

# The settings, as a file that every installer's link depends on: changing them signs again.
set (plugstallSigningStamp "${CMAKE_BINARY_DIR}/signing-settings.txt")
file (CONFIGURE OUTPUT "${plugstallSigningStamp}"
      CONTENT "${PLUGSTALL_SIGN_PKCS12}\n${PLUGSTALL_SIGN_PASSWORD_FILE}\n${PLUGSTALL_SIGN_TIMESTAMP_URL}\n")

# Makes an installer target a release: symbols beside it, stripped, marked to run from the page file, signed
# when a certificate is given, and its size over the payload printed.
function (plugstall_finish_windows_installer target zip)
    set (signArgs "")
    set (inputs "${plugstallSigningStamp}")

    if (PLUGSTALL_SIGN_PKCS12)
        list (APPEND signArgs --pkcs12 "${PLUGSTALL_SIGN_PKCS12}")

        if (PLUGSTALL_SIGN_PASSWORD_FILE)
            list (APPEND signArgs --password-file "${PLUGSTALL_SIGN_PASSWORD_FILE}")
        endif()

        if (PLUGSTALL_SIGN_TIMESTAMP_URL)
            list (APPEND signArgs --timestamp-url "${PLUGSTALL_SIGN_TIMESTAMP_URL}")
        endif()

        # A missing file is the signing step's to report, in one line, not make's.
        foreach (file "${PLUGSTALL_SIGN_PKCS12}" "${PLUGSTALL_SIGN_PASSWORD_FILE}")
            if (file AND EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
                list (APPEND inputs "${file}")
            endif()
        endforeach()
    endif()

    # objcopy stamps the header with the clock, unless SOURCE_DATE_EPOCH names the moment.
    set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${inputs})
    add_custom_command (TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${PLUGSTALL_BUILD_EPOCH}
                bash "${PROJECT_SOURCE_DIR}/cmake/FinishInstaller.sh" "${CMAKE_OBJCOPY}" "$<TARGET_FILE:plugstall_run_from_swap>"
                     "$<TARGET_FILE:${target}>" "${zip}" ${signArgs}
        VERBATIM)
endfunction()

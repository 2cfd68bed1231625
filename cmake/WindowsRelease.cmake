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

# Code signing (tools/SignInstaller.sh), of Plugstall.exe alone: the test installers of the same build are never
# sent to a token or a signing service, where each signature may be a billed or rate-limited call. Secrets never
# go into CMake: CMakeCache.txt would keep them in the clear. Passwords and PINs come from a file or from the
# environment when the build runs, and so does the signing command (PLUGSTALL_SIGN_COMMAND), which often
# carries an access token.
set (PLUGSTALL_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the code-signing certificate and its key (private CAs and tests); empty: see the other ways")
set (PLUGSTALL_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the password of PLUGSTALL_SIGN_PKCS12 (else the environment variable PLUGSTALL_SIGN_PASSWORD)")
set (PLUGSTALL_SIGN_PKCS11_MODULE "" CACHE FILEPATH "PKCS#11 module of the token, HSM or cloud KMS that holds the code-signing key")
set (PLUGSTALL_SIGN_KEY "" CACHE STRING "PKCS#11 URI of the key, pkcs11:token=...;object=... (no PIN in it)")
set (PLUGSTALL_SIGN_CERTS "" CACHE FILEPATH "The code-signing certificate and its chain as PEM, the certificate first; empty: read from the token")
set (PLUGSTALL_SIGN_PIN_FILE "" CACHE FILEPATH "File whose first line is the token's PIN (else the environment variable PLUGSTALL_SIGN_PIN)")
set (PLUGSTALL_SIGN_CAFILE "" CACHE FILEPATH "Root certificates (PEM) that the signature must chain to; empty: the chain is not checked")
set (PLUGSTALL_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signature (needs network access); empty: none")

foreach (secret PLUGSTALL_SIGN_PASSWORD PLUGSTALL_SIGN_PIN PLUGSTALL_SIGN_COMMAND)
    if (DEFINED ${secret} OR DEFINED CACHE{${secret}})
        unset (${secret} CACHE)
        unset (${secret})
        if (secret STREQUAL "PLUGSTALL_SIGN_COMMAND")
            message (FATAL_ERROR "PLUGSTALL_SIGN_COMMAND is not taken as a CMake variable (CMakeCache.txt would keep it, and "
                                 "any secret in it, in the clear): set the environment variable PLUGSTALL_SIGN_COMMAND when building")
        elseif (secret STREQUAL "PLUGSTALL_SIGN_PIN")
            message (FATAL_ERROR "PLUGSTALL_SIGN_PIN is not taken as a CMake variable (CMakeCache.txt would keep it in the "
                                 "clear): put the PIN in a file named by PLUGSTALL_SIGN_PIN_FILE, or set the environment "
                                 "variable PLUGSTALL_SIGN_PIN when building")
        else()
            message (FATAL_ERROR "PLUGSTALL_SIGN_PASSWORD is not taken as a CMake variable (CMakeCache.txt would keep it in the "
                                 "clear): put the password in a file named by PLUGSTALL_SIGN_PASSWORD_FILE, or set the "
                                 "environment variable PLUGSTALL_SIGN_PASSWORD when building")
        endif()
    endif()
endforeach()

if (PLUGSTALL_SIGN_KEY MATCHES "[;?][Pp][Ii][Nn]-([Vv][Aa][Ll][Uu][Ee]|[Ss][Oo][Uu][Rr][Cc][Ee])=")
    unset (PLUGSTALL_SIGN_KEY CACHE)
    message (FATAL_ERROR "PLUGSTALL_SIGN_KEY carries a PIN, which CMakeCache.txt would keep in the clear: take it out of "
                         "the URI and put it in a file named by PLUGSTALL_SIGN_PIN_FILE, or set the environment variable "
                         "PLUGSTALL_SIGN_PIN when building")
endif()

if (PLUGSTALL_SIGN_PKCS12 AND (PLUGSTALL_SIGN_PKCS11_MODULE OR PLUGSTALL_SIGN_KEY))
    message (FATAL_ERROR "PLUGSTALL_SIGN_PKCS12 and PLUGSTALL_SIGN_PKCS11_MODULE/PLUGSTALL_SIGN_KEY are both set: sign one way")
endif()

if ((PLUGSTALL_SIGN_PKCS11_MODULE OR PLUGSTALL_SIGN_KEY OR PLUGSTALL_SIGN_CERTS OR PLUGSTALL_SIGN_PIN_FILE)
    AND NOT (PLUGSTALL_SIGN_PKCS11_MODULE AND PLUGSTALL_SIGN_KEY))
    message (FATAL_ERROR "signing with a PKCS#11 key needs both PLUGSTALL_SIGN_PKCS11_MODULE (the module) and PLUGSTALL_SIGN_KEY "
                         "(a pkcs11: URI of the key)")
endif()

if (PLUGSTALL_SIGN_TIMESTAMP_URL AND NOT PLUGSTALL_SIGN_PKCS12 AND NOT PLUGSTALL_SIGN_PKCS11_MODULE)
    message (FATAL_ERROR "PLUGSTALL_SIGN_TIMESTAMP_URL is set but neither PLUGSTALL_SIGN_PKCS12 nor PLUGSTALL_SIGN_PKCS11_MODULE "
                         "is: there is nothing to timestamp (a signing command timestamps by its own options)")
endif()

# The settings, as a file that Plugstall.exe's link depends on: changing them signs again. Whether a signing
# command is set is only known when the build runs; a stamp rewritten then, only when that changes, does the
# same for it (the command itself is never written down).
set (plugstallSigningStamp "${CMAKE_BINARY_DIR}/signing-settings.txt")
file (CONFIGURE OUTPUT "${plugstallSigningStamp}"
      CONTENT "${PLUGSTALL_SIGN_PKCS12}\n${PLUGSTALL_SIGN_PASSWORD_FILE}\n${PLUGSTALL_SIGN_PKCS11_MODULE}\n${PLUGSTALL_SIGN_KEY}\n${PLUGSTALL_SIGN_CERTS}\n${PLUGSTALL_SIGN_PIN_FILE}\n${PLUGSTALL_SIGN_CAFILE}\n${PLUGSTALL_SIGN_TIMESTAMP_URL}\n")
set (plugstallSigningCommandStamp "${CMAKE_BINARY_DIR}/signing-command.txt")
add_custom_target (plugstall_signing_command_stamp
    COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/FinishInstaller.sh" --command-stamp "${plugstallSigningCommandStamp}"
    BYPRODUCTS "${plugstallSigningCommandStamp}"
    VERBATIM)

# Makes an installer target a release: symbols beside it, stripped, marked to run from the page file, signed
# when it is Plugstall.exe and a way of signing is given, and its size over the payload printed.
function (plugstall_finish_windows_installer target zip)
    set (signArgs "")
    set (inputs "")

    if (target STREQUAL "Plugstall")
        list (APPEND signArgs --shipped)
        list (APPEND inputs "${plugstallSigningStamp}" "${plugstallSigningCommandStamp}")
        add_dependencies (${target} plugstall_signing_command_stamp)

        if (PLUGSTALL_SIGN_PKCS12)
            list (APPEND signArgs --pkcs12 "${PLUGSTALL_SIGN_PKCS12}")

            if (PLUGSTALL_SIGN_PASSWORD_FILE)
                list (APPEND signArgs --password-file "${PLUGSTALL_SIGN_PASSWORD_FILE}")
            endif()
        elseif (PLUGSTALL_SIGN_PKCS11_MODULE)
            # The URI's own semicolons must not split it into list elements.
            string (REPLACE ";" "$<SEMICOLON>" key "${PLUGSTALL_SIGN_KEY}")
            list (APPEND signArgs --pkcs11-module "${PLUGSTALL_SIGN_PKCS11_MODULE}" --key "${key}")

            if (PLUGSTALL_SIGN_CERTS)
                list (APPEND signArgs --certs "${PLUGSTALL_SIGN_CERTS}")
            endif()

            if (PLUGSTALL_SIGN_PIN_FILE)
                list (APPEND signArgs --pin-file "${PLUGSTALL_SIGN_PIN_FILE}")
            endif()
        endif()

        if (PLUGSTALL_SIGN_TIMESTAMP_URL)
            list (APPEND signArgs --timestamp-url "${PLUGSTALL_SIGN_TIMESTAMP_URL}")
        endif()

        if (PLUGSTALL_SIGN_CAFILE)
            list (APPEND signArgs --cafile "${PLUGSTALL_SIGN_CAFILE}")
        endif()

        # A missing file is the signing step's to report, in one line, not make's.
        foreach (file "${PLUGSTALL_SIGN_PKCS12}" "${PLUGSTALL_SIGN_PASSWORD_FILE}" "${PLUGSTALL_SIGN_CERTS}"
                      "${PLUGSTALL_SIGN_PIN_FILE}" "${PLUGSTALL_SIGN_CAFILE}")
            if (file AND EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
                list (APPEND inputs "${file}")
            endif()
        endforeach()
    endif()

    # objcopy stamps the header with the clock, unless SOURCE_DATE_EPOCH names the moment.
    if (inputs)
        set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${inputs})
    endif()
    add_custom_command (TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${PLUGSTALL_BUILD_EPOCH}
                bash "${PROJECT_SOURCE_DIR}/cmake/FinishInstaller.sh" "${CMAKE_OBJCOPY}" "$<TARGET_FILE:plugstall_run_from_swap>"
                     "$<TARGET_FILE:${target}>" "${zip}" ${signArgs}
        VERBATIM)
endfunction()

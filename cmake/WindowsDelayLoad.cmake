# Delay-load import libraries for the Windows DLLs that are not among Windows' known DLLs.
#
# The installer runs elevated from wherever it was downloaded, and Windows resolves a program's ordinary
# imports at start-up, searching the program's own folder first. A DLL imported through one of these
# libraries is loaded only when one of its functions is first called, by the delay-load helper, from the
# system folder (platform/WindowsEntryPoint.cpp), so none is ever looked for beside the program.
#
# plugstall_delay_load_library (<name>) defines the imported target plugstall::<name>_delayed, made with
# dlltool from the function list of MinGW's own import library lib<name>.a.

find_program (PLUGSTALL_DLLTOOL ${PLUGSTALL_MINGW_TRIPLE}-dlltool REQUIRED)
find_program (PLUGSTALL_NM ${PLUGSTALL_MINGW_TRIPLE}-nm REQUIRED)

function (plugstall_delay_load_library name)
    set (target plugstall::${name}_delayed)

    if (TARGET ${target})
        return()
    endif()

    execute_process (COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${name}.a
                     OUTPUT_VARIABLE importLibrary OUTPUT_STRIP_TRAILING_WHITESPACE)

    if (NOT IS_ABSOLUTE "${importLibrary}" OR NOT EXISTS "${importLibrary}")
        message (FATAL_ERROR "MinGW's import library lib${name}.a was not found (mingw-w64-i686-dev)")
    endif()

    set (dir "${CMAKE_BINARY_DIR}/delay-load")
    set (def "${dir}/${name}.def")
    set (library "${dir}/lib${name}_delayed.a")
    file (MAKE_DIRECTORY "${dir}")

    # The functions the import library offers, by their decorated names (_Name@bytes for __stdcall).
    execute_process (COMMAND ${PLUGSTALL_NM} --defined-only "${importLibrary}"
                     OUTPUT_VARIABLE symbols RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "${PLUGSTALL_NM} cannot read ${importLibrary}")
    endif()

    string (REGEX MATCHALL "[0-9a-f]+ T _[A-Za-z0-9_@]+" functions "${symbols}")
    list (TRANSFORM functions REPLACE "^[0-9a-f]+ T _" "")
    list (REMOVE_DUPLICATES functions)
    list (SORT functions)

    if (NOT functions)
        message (FATAL_ERROR "${importLibrary} names no function")
    endif()

    list (JOIN functions "\n" exports)
    file (CONFIGURE OUTPUT "${def}" CONTENT "LIBRARY \"${name}.dll\"\nEXPORTS\n${exports}\n")

    # -k: the DLL exports the undecorated names, as Windows' own DLLs do.
    if (NOT EXISTS "${library}" OR "${def}" IS_NEWER_THAN "${library}")
        execute_process (COMMAND ${PLUGSTALL_DLLTOOL} -k --input-def "${def}" --output-delaylib "${library}"
                         WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result ERROR_VARIABLE errors)

        if (NOT result EQUAL 0)
            file (REMOVE "${library}")
            message (FATAL_ERROR "dlltool could not make the delay-load library of ${name}.dll:\n${errors}")
        endif()
    endif()

    add_library (${target} STATIC IMPORTED GLOBAL)
    set_target_properties (${target} PROPERTIES IMPORTED_LOCATION "${library}")
endfunction()

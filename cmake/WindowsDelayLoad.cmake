# Delay-load import libraries for the Windows DLLs that are not among Windows' known DLLs.
#
# The installer runs elevated from wherever it was downloaded, and Windows resolves a program's ordinary
# imports at start-up, searching the program's own folder first. A DLL imported through one of these
# libraries is loaded only when one of its functions is first called, by MinGW's delay-load helper, from the
# system folder (the hook in platform/WindowsEntryPoint.cpp), so none is ever looked for beside the program.
#
# plugstall_delay_load_library (<dll> <function>...) defines the imported target plugstall::<dll>_delayed,
# made with dlltool, for exactly the functions given by their decorated names (Name@bytes, as __stdcall
# has them). A function that JUCE calls but that is not listed fails to link, so no new import slips in.

find_program (PLUGSTALL_DLLTOOL ${PLUGSTALL_MINGW_TRIPLE}-dlltool REQUIRED)

function (plugstall_delay_load_library dll)
    set (target plugstall::${dll}_delayed)

    if (TARGET ${target})
        return()
    endif()

    set (dir "${CMAKE_BINARY_DIR}/delay-load")
    set (library "lib${dll}_delayed.a")
    file (MAKE_DIRECTORY "${dir}")

    list (JOIN ARGN "\n" exports)
    file (CONFIGURE OUTPUT "${dir}/${dll}.def" CONTENT "LIBRARY \"${dll}.dll\"\nEXPORTS\n${exports}\n")

    # Made in its own folder under a relative name: dlltool names its symbols after the output path, and
    # the executable must hold no path of the build machine. -k: the DLL's exports are the undecorated names.
    if (NOT EXISTS "${dir}/${library}" OR "${dir}/${dll}.def" IS_NEWER_THAN "${dir}/${library}")
        execute_process (COMMAND ${PLUGSTALL_DLLTOOL} -k --input-def "${dll}.def" --output-delaylib "${library}"
                         WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result ERROR_VARIABLE errors)

        if (NOT result EQUAL 0)
            file (REMOVE "${dir}/${library}")
            message (FATAL_ERROR "dlltool could not make the delay-load library of ${dll}.dll:\n${errors}")
        endif()
    endif()

    # JUCE calls these functions through their import pointers; only a call by name would keep the stub that
    # loads the DLL, so --gc-sections would drop it and leave the pointer null. -u keeps each stub.
    set (keep "")
    foreach (function ${ARGN})
        list (APPEND keep "-Wl,-u,_${function}")
    endforeach()

    add_library (${target} STATIC IMPORTED GLOBAL)
    set_target_properties (${target} PROPERTIES IMPORTED_LOCATION "${dir}/${library}" INTERFACE_LINK_OPTIONS "${keep}")
endfunction()

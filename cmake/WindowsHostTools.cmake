# A cross build cannot run what it compiles, so the tools that prepare the payload and the icons and finish
# the executable at build time come from a native build of this same project (scripts/build-windows.sh
# makes it first).

set (PLUGSTALL_HOST_TOOLS "" CACHE PATH "Build folder of a native build that holds plugstall_pack and plugstall_icon")

foreach (tool plugstall_pack plugstall_icon plugstall_run_from_swap)
    if (NOT PLUGSTALL_HOST_TOOLS OR NOT EXISTS "${PLUGSTALL_HOST_TOOLS}/${tool}")
        message (FATAL_ERROR "A cross build needs the host tool ${tool}: build it natively "
                             "(cmake --build <native build> --target ${tool}) and pass that folder as "
                             "-DPLUGSTALL_HOST_TOOLS=<native build>, or use scripts/build-windows.sh")
    endif()

    add_executable (${tool} IMPORTED)
    set_target_properties (${tool} PROPERTIES IMPORTED_LOCATION "${PLUGSTALL_HOST_TOOLS}/${tool}")
endforeach()

# The payload check, where the native build has one.
if (EXISTS "${PLUGSTALL_HOST_TOOLS}/plugstall_check")
    add_executable (plugstall_check IMPORTED)
    set_target_properties (plugstall_check PROPERTIES IMPORTED_LOCATION "${PLUGSTALL_HOST_TOOLS}/plugstall_check")
endif()

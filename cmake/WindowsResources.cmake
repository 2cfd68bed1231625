# The Windows resources of an installer executable: manifest, version information and the two icon groups.
# The icons are rendered at build time from app/resources/Icon.svg by the host tool plugstall_icon.

set (plugstallResourceDir "${PROJECT_SOURCE_DIR}/app/resources")
set (plugstallIconFile "${CMAKE_BINARY_DIR}/resources/Plugstall.ico")

if (NOT TARGET plugstall_icons)
    add_custom_command (
        OUTPUT "${plugstallIconFile}"
        COMMAND plugstall_icon "${plugstallResourceDir}/Icon.svg" "${plugstallIconFile}" 16 32 48 256
        DEPENDS plugstall_icon "${plugstallResourceDir}/Icon.svg"
        COMMENT "Rendering the program icon"
        VERBATIM)
    add_custom_target (plugstall_icons DEPENDS "${plugstallIconFile}")
endif()

function (plugstall_add_windows_resources target)
    set (rc "${plugstallResourceDir}/Plugstall.rc")
    target_sources (${target} PRIVATE "${rc}")
    add_dependencies (${target} plugstall_icons)

    # windres finds the manifest beside the .rc and the generated icon through the include path.
    set_property (SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS
                  "${plugstallIconFile}" "${plugstallResourceDir}/Plugstall.manifest")
    target_include_directories (${target} PRIVATE "$<$<COMPILE_LANGUAGE:RC>:${CMAKE_BINARY_DIR}/resources;${plugstallResourceDir}>")
endfunction()

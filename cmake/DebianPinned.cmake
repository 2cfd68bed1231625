# Files of Debian 12 (bookworm) taken by exact version and checked against the hashes written here, so that
# every machine, whatever its own Debian, builds with the same JUCE, libpng and libjpeg. They come from the
# pool of the machine's own Debian mirror (every release's mirror keeps oldstable's pool), or of
# PLUGSTALL_DEBIAN_MIRROR, and are kept in the build's cache between builds.
include_guard (GLOBAL)

# Outside the work tree by default, so that every build folder and every clone shares one copy.
if (DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set (plugstallUserCache "$ENV{XDG_CACHE_HOME}")
else()
    set (plugstallUserCache "$ENV{HOME}/.cache")
endif()

set (PLUGSTALL_DEBIAN_MIRROR "" CACHE STRING
     "Debian mirror to take the pinned JUCE, libpng and libjpeg from (default: the mirrors of apt's sources, then deb.debian.org)")

# The mirrors of apt's sources, in their order, then deb.debian.org; security mirrors serve no point release.
function (plugstall_debian_mirrors outVar)
    set (mirrors "")

    if (PLUGSTALL_DEBIAN_MIRROR)
        list (APPEND mirrors "${PLUGSTALL_DEBIAN_MIRROR}")
    endif()

    file (GLOB sourceFiles /etc/apt/sources.list.d/*.sources)

    foreach (sourceFile ${sourceFiles})
        file (STRINGS "${sourceFile}" lines REGEX "^URIs:")

        foreach (line ${lines})
            string (REGEX REPLACE "^URIs:[ \t]*" "" uris "${line}")
            string (REGEX REPLACE "[ \t]+" ";" uris "${uris}")
            list (APPEND mirrors ${uris})
        endforeach()
    endforeach()

    file (GLOB listFiles /etc/apt/sources.list /etc/apt/sources.list.d/*.list)

    foreach (listFile ${listFiles})
        file (STRINGS "${listFile}" lines REGEX "^deb[ \t]")

        foreach (line ${lines})
            if (line MATCHES "^deb[ \t]+(\\[[^]]*\\][ \t]+)?([^ \t]+)")
                list (APPEND mirrors "${CMAKE_MATCH_2}")
            endif()
        endforeach()
    endforeach()

    list (APPEND mirrors "http://deb.debian.org/debian")
    list (FILTER mirrors EXCLUDE REGEX "security")
    list (TRANSFORM mirrors REPLACE "/+$" "")
    list (REMOVE_DUPLICATES mirrors)
    set (${outVar} "${mirrors}" PARENT_SCOPE)
endfunction()

# plugstall_fetch_debian_files (<folder> <what> <other way> <pool path> <sha256> [<pool path> <sha256>...]):
# puts each file into <folder>, checked, from the first mirror that serves it. A file already there with the
# right hash is not fetched again. <what> and <other way> make the one line that stops the build when no
# mirror has a file.
function (plugstall_fetch_debian_files folder what otherWay)
    plugstall_debian_mirrors (mirrors)
    set (pairs ${ARGN})
    file (MAKE_DIRECTORY "${folder}")
    set (needed "")

    foreach (item ${ARGN})
        get_filename_component (item "${item}" NAME)
        string (APPEND needed "${item} ")
    endforeach()

    while (pairs)
        list (POP_FRONT pairs poolPath hash)
        get_filename_component (name "${poolPath}" NAME)
        set (target "${folder}/${name}")

        if (EXISTS "${target}")
            file (SHA256 "${target}" have)

            if (have STREQUAL hash)
                continue()
            endif()

            file (REMOVE "${target}")
        endif()

        set (fetched OFF)

        foreach (mirror ${mirrors})
            file (DOWNLOAD "${mirror}/${poolPath}" "${target}.part" STATUS status TIMEOUT 600 INACTIVITY_TIMEOUT 60)
            list (GET status 0 code)

            if (code EQUAL 0)
                file (SHA256 "${target}.part" have)

                if (have STREQUAL hash)
                    file (RENAME "${target}.part" "${target}")
                    set (fetched ON)
                    break()
                endif()

                message (STATUS "${mirror}/${poolPath} has other bytes than Debian 12's (SHA-256 ${have}); not used")
            endif()

            file (REMOVE "${target}.part")
        endforeach()

        if (NOT fetched)
            string (STRIP "${needed}" needed)
            message (FATAL_ERROR "${what}: no Debian mirror serves ${name} any more (tried: ${mirrors}); it needs these "
                                 "files and SHA-256 hashes: ${needed}; put them into ${folder}, or set PLUGSTALL_DEBIAN_MIRROR to a mirror or snapshot "
                                 "that has it${otherWay}")
        endif()
    endwhile()
endfunction()

# plugstall_lock_cache_entry (<lock file> <what>): takes the lock that guards one entry of a cache shared by
# every build folder and clone, for the rest of the calling function (a macro, so that the lock is the
# caller's), or until the process ends, however it ends. <what> names the work in the line for a lock held
# too long.
macro (plugstall_lock_cache_entry lockFile what)
    get_filename_component (plugstallLockFolder "${lockFile}" DIRECTORY)
    file (MAKE_DIRECTORY "${plugstallLockFolder}")
    file (LOCK "${lockFile}" GUARD FUNCTION TIMEOUT 3600 RESULT_VARIABLE plugstallLocked)

    if (NOT plugstallLocked EQUAL 0)
        message (FATAL_ERROR "Another build has been ${what} in ${plugstallLockFolder} for an hour (${plugstallLocked})")
    endif()
endmacro()

# libpng and libjpeg for the Windows target. Debian ships neither for MinGW, so they are built as static
# libraries from Debian's own source packages the first time, into a cache shared by all build folders:
#   <cache>/<triple>/<package>/{include,lib,version.txt}   one folder per package, there only once complete.
# Two builds at once (two products, or two clones) share the cache safely: a package is built under a lock of
# its own, in a folder of the build's own, and renamed into place when done; a build that waited for the lock
# finds it there. Defines the imported targets plugstall::png and plugstall::jpeg, and plugstall::zlib from
# libz-mingw-w64-dev.

# Outside the work tree by default, so that every build folder and every clone shares one copy.
if (DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set (plugstallUserCache "$ENV{XDG_CACHE_HOME}")
else()
    set (plugstallUserCache "$ENV{HOME}/.cache")
endif()

set (PLUGSTALL_WINDOWS_DEPS_CACHE "${plugstallUserCache}/plugstall/windows-deps" CACHE PATH
     "Where libpng and libjpeg for Windows are built once and kept between builds")

set (plugstallDepsPrefix "${PLUGSTALL_WINDOWS_DEPS_CACHE}/${PLUGSTALL_MINGW_TRIPLE}")
set (plugstallMingwRoot "/usr/${PLUGSTALL_MINGW_TRIPLE}")

function (plugstall_build_source_package package)
    cmake_parse_arguments (arg "" "" "CMAKE_OPTIONS;EXTRA_HEADERS" ${ARGN})
    set (done "${plugstallDepsPrefix}/${package}")

    if (EXISTS "${done}/version.txt")
        return()
    endif()

    # Held until this function returns, or until the process ends, however it ends.
    file (MAKE_DIRECTORY "${plugstallDepsPrefix}")
    file (LOCK "${plugstallDepsPrefix}/${package}.lock" GUARD FUNCTION TIMEOUT 3600 RESULT_VARIABLE locked)

    if (NOT locked EQUAL 0)
        message (FATAL_ERROR "Another build has been building ${package} in ${plugstallDepsPrefix} for an hour (${locked})")
    endif()

    # Built by the build that held the lock before.
    if (EXISTS "${done}/version.txt")
        return()
    endif()

    string (RANDOM LENGTH 8 suffix)
    set (building "${plugstallDepsPrefix}/building-${package}-${suffix}")
    set (work "${building}/source")
    set (prefix "${building}/prefix")
    set (log "${plugstallDepsPrefix}/${package}.log")
    # What a build cut off half-way left behind, and an earlier copy that lacks its version file.
    file (GLOB leftovers LIST_DIRECTORIES true "${plugstallDepsPrefix}/building-${package}-*")
    file (REMOVE_RECURSE ${leftovers} "${done}")
    file (MAKE_DIRECTORY "${work}" "${prefix}")
    message (STATUS "Building ${package} for ${PLUGSTALL_MINGW_TRIPLE} from Debian's source package (log: ${log})")

    execute_process (COMMAND apt-get source --quiet ${package}
                     WORKING_DIRECTORY "${work}" OUTPUT_FILE "${log}" ERROR_FILE "${log}.err"
                     RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        file (READ "${log}.err" errors)
        file (REMOVE_RECURSE "${building}")
        message (FATAL_ERROR "apt-get source ${package} failed (a deb-src list is needed: scripts/install-deps.sh windows "
                            "adds one):\n${errors}")
    endif()

    file (GLOB sourceDirs LIST_DIRECTORIES true "${work}/*")
    list (FILTER sourceDirs EXCLUDE REGEX "\\.(dsc|tar\\..*|diff\\..*)$")

    if (NOT sourceDirs)
        file (REMOVE_RECURSE "${building}")
        message (FATAL_ERROR "apt-get source ${package} unpacked nothing in ${work}")
    endif()

    list (GET sourceDirs 0 sourceDir)
    get_filename_component (version "${sourceDir}" NAME)

    execute_process (
        COMMAND ${CMAKE_COMMAND} -S "${sourceDir}" -B "${work}/build" -G "${CMAKE_GENERATOR}"
                "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
                -DCMAKE_BUILD_TYPE=Release
                "-DCMAKE_INSTALL_PREFIX=${prefix}"
                ${arg_CMAKE_OPTIONS}
        OUTPUT_FILE "${log}" ERROR_FILE "${log}.err" RESULT_VARIABLE result)

    if (result EQUAL 0)
        execute_process (COMMAND ${CMAKE_COMMAND} --build "${work}/build" --target install -j 2
                         OUTPUT_FILE "${log}" ERROR_FILE "${log}.err" RESULT_VARIABLE result)
    endif()

    if (NOT result EQUAL 0)
        file (REMOVE_RECURSE "${building}")
        message (FATAL_ERROR "Building ${package} for Windows failed; see ${log} and ${log}.err")
    endif()

    # Headers that Debian's -dev package installs beyond upstream's list (JUCE includes jpegint.h).
    foreach (header ${arg_EXTRA_HEADERS})
        file (COPY "${sourceDir}/${header}" DESTINATION "${prefix}/include")
    endforeach()

    file (WRITE "${prefix}/version.txt" "${version}\n")
    file (RENAME "${prefix}" "${done}")
    file (REMOVE_RECURSE "${building}")
endfunction()

plugstall_build_source_package (libpng1.6 CMAKE_OPTIONS
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    "-DZLIB_INCLUDE_DIR=${plugstallMingwRoot}/include" "-DZLIB_LIBRARY=${plugstallMingwRoot}/lib/libz.a")

# Without SIMD, so that no nasm is needed; JUCE decodes few and small JPEGs, if any.
plugstall_build_source_package (libjpeg-turbo
    CMAKE_OPTIONS -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    EXTRA_HEADERS jpegint.h)

function (plugstall_import_static name library)
    if (NOT EXISTS "${library}")
        message (FATAL_ERROR "${library} is missing; delete ${PLUGSTALL_WINDOWS_DEPS_CACHE} to build it again")
    endif()

    add_library (${name} STATIC IMPORTED GLOBAL)
    set_target_properties (${name} PROPERTIES IMPORTED_LOCATION "${library}")
endfunction()

plugstall_import_static (plugstall::zlib "${plugstallMingwRoot}/lib/libz.a")
set_target_properties (plugstall::zlib PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${plugstallMingwRoot}/include")

plugstall_import_static (plugstall::png "${plugstallDepsPrefix}/libpng1.6/lib/libpng16.a")
set_target_properties (plugstall::png PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${plugstallDepsPrefix}/libpng1.6/include"
    INTERFACE_LINK_LIBRARIES plugstall::zlib)

plugstall_import_static (plugstall::jpeg "${plugstallDepsPrefix}/libjpeg-turbo/lib/libjpeg.a")
set_target_properties (plugstall::jpeg PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${plugstallDepsPrefix}/libjpeg-turbo/include")

# libpng and libjpeg for the Windows target. Debian ships neither for MinGW, so they are built as static
# libraries from Debian's own source packages the first time, into a cache shared by all build folders:
#   <cache>/<triple>/{include,lib}   and one <cache>/<triple>/<package>.done per package, naming its source version.
# Defines the imported targets plugstall::png and plugstall::jpeg, and plugstall::zlib from libz-mingw-w64-dev.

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
    set (stamp "${plugstallDepsPrefix}/${package}.done")

    if (EXISTS "${stamp}")
        return()
    endif()

    set (work "${PLUGSTALL_WINDOWS_DEPS_CACHE}/src-${PLUGSTALL_MINGW_TRIPLE}/${package}")
    set (log "${plugstallDepsPrefix}/${package}.log")
    file (REMOVE_RECURSE "${work}")
    file (MAKE_DIRECTORY "${work}" "${plugstallDepsPrefix}")
    message (STATUS "Building ${package} for ${PLUGSTALL_MINGW_TRIPLE} from Debian's source package (log: ${log})")

    execute_process (COMMAND apt-get source --quiet ${package}
                     WORKING_DIRECTORY "${work}" OUTPUT_FILE "${log}" ERROR_FILE "${log}.err"
                     RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        file (READ "${log}.err" errors)
        message (FATAL_ERROR "apt-get source ${package} failed (a deb-src list is needed: scripts/install-deps.sh windows "
                            "adds one):\n${errors}")
    endif()

    file (GLOB sourceDirs LIST_DIRECTORIES true "${work}/*")
    list (FILTER sourceDirs EXCLUDE REGEX "\\.(dsc|tar\\..*|diff\\..*)$")

    if (NOT sourceDirs)
        message (FATAL_ERROR "apt-get source ${package} unpacked nothing in ${work}")
    endif()

    list (GET sourceDirs 0 sourceDir)
    get_filename_component (version "${sourceDir}" NAME)

    execute_process (
        COMMAND ${CMAKE_COMMAND} -S "${sourceDir}" -B "${work}/build" -G "${CMAKE_GENERATOR}"
                "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
                -DCMAKE_BUILD_TYPE=Release
                "-DCMAKE_INSTALL_PREFIX=${plugstallDepsPrefix}"
                ${arg_CMAKE_OPTIONS}
        OUTPUT_FILE "${log}" ERROR_FILE "${log}.err" RESULT_VARIABLE result)

    if (result EQUAL 0)
        execute_process (COMMAND ${CMAKE_COMMAND} --build "${work}/build" --target install -j 2
                         OUTPUT_FILE "${log}" ERROR_FILE "${log}.err" RESULT_VARIABLE result)
    endif()

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "Building ${package} for Windows failed; see ${log} and ${log}.err")
    endif()

    # Headers that Debian's -dev package installs beyond upstream's list (JUCE includes jpegint.h).
    foreach (header ${arg_EXTRA_HEADERS})
        file (COPY "${sourceDir}/${header}" DESTINATION "${plugstallDepsPrefix}/include")
    endforeach()

    file (REMOVE_RECURSE "${PLUGSTALL_WINDOWS_DEPS_CACHE}/src-${PLUGSTALL_MINGW_TRIPLE}")
    file (WRITE "${stamp}" "${version}\n")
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

plugstall_import_static (plugstall::png "${plugstallDepsPrefix}/lib/libpng16.a")
set_target_properties (plugstall::png PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${plugstallDepsPrefix}/include"
    INTERFACE_LINK_LIBRARIES plugstall::zlib)

plugstall_import_static (plugstall::jpeg "${plugstallDepsPrefix}/lib/libjpeg.a")
set_target_properties (plugstall::jpeg PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${plugstallDepsPrefix}/include")

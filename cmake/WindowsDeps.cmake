# libpng and libjpeg for the Windows target. Debian ships neither for MinGW, so they are built as static
# libraries the first time, into a cache shared by all build folders, from Debian 12's source packages by
# version (DebianPinned.cmake: their hashes checked), so that every release of Debian builds the same ones:
#   <cache>/<triple>/<package>_<version>/{include,lib,version.txt}   there only once complete.
# Two builds at once (two products, or two clones) share the cache safely: a package is built under a lock of
# its own, in a folder of the build's own, and renamed into place when done; a build that waited for the lock
# finds it there. Defines the imported targets plugstall::png and plugstall::jpeg, and plugstall::zlib from
# libz-mingw-w64-dev.

include (${CMAKE_CURRENT_LIST_DIR}/DebianPinned.cmake)

set (PLUGSTALL_WINDOWS_DEPS_CACHE "${plugstallUserCache}/plugstall/windows-deps" CACHE PATH
     "Where libpng and libjpeg for Windows are built once and kept between builds")

set (plugstallDepsPrefix "${PLUGSTALL_WINDOWS_DEPS_CACHE}/${PLUGSTALL_MINGW_TRIPLE}")
set (plugstallMingwRoot "/usr/${PLUGSTALL_MINGW_TRIPLE}")

# plugstall_build_source_package (<package> <version> <library> SOURCES <pool path> <sha256>... [...]): the
# first of SOURCES is the .dsc. Sets plugstall_<library>_dir to the finished folder.
function (plugstall_build_source_package package version library)
    cmake_parse_arguments (arg "" "" "SOURCES;CMAKE_OPTIONS;EXTRA_HEADERS" ${ARGN})
    string (REGEX REPLACE "^[0-9]+:" "" fileVersion "${version}")
    set (done "${plugstallDepsPrefix}/${package}_${fileVersion}")
    set (plugstall_${library}_dir "${done}" PARENT_SCOPE)

    if (EXISTS "${done}/version.txt")
        return()
    endif()

    plugstall_lock_cache_entry ("${plugstallDepsPrefix}/${package}.lock" "building ${package}")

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
    message (STATUS "Building ${package} ${version} for ${PLUGSTALL_MINGW_TRIPLE} from Debian 12's source package (log: ${log})")

    set (downloads "${PLUGSTALL_WINDOWS_DEPS_CACHE}/sources")
    plugstall_fetch_debian_files ("${downloads}" "The Windows build's ${package} ${version}" "" ${arg_SOURCES})
    list (GET arg_SOURCES 0 dsc)
    get_filename_component (dsc "${dsc}" NAME)
    find_program (PLUGSTALL_DPKG_SOURCE dpkg-source)

    if (NOT PLUGSTALL_DPKG_SOURCE)
        file (REMOVE_RECURSE "${building}")
        message (FATAL_ERROR "Unpacking ${package} needs dpkg-source (Debian's package dpkg-dev)")
    endif()

    # The hashes above vouch for the files; dpkg-source checks the .dsc's own list against them too.
    execute_process (COMMAND "${PLUGSTALL_DPKG_SOURCE}" --no-copy -x "${downloads}/${dsc}" "${work}/${package}"
                     WORKING_DIRECTORY "${work}" OUTPUT_FILE "${log}" ERROR_FILE "${log}.err"
                     RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        file (READ "${log}.err" errors)
        file (REMOVE_RECURSE "${building}")
        message (FATAL_ERROR "dpkg-source could not unpack ${downloads}/${dsc}:\n${errors}")
    endif()

    set (sourceDir "${work}/${package}")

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

    file (WRITE "${prefix}/version.txt" "${package} ${version}, Debian 12's source package\n")
    file (RENAME "${prefix}" "${done}")
    file (REMOVE_RECURSE "${building}")
endfunction()

plugstall_build_source_package (libpng1.6 1.6.39-2+deb12u5 png
    SOURCES
        pool/main/libp/libpng1.6/libpng1.6_1.6.39-2+deb12u5.dsc
        7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188
        pool/main/libp/libpng1.6/libpng1.6_1.6.39.orig.tar.gz
        a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
        pool/main/libp/libpng1.6/libpng1.6_1.6.39-2+deb12u5.debian.tar.xz
        ab14906eda9fddf14cbb1e589b9ba7439c22e233dc3c5e3cf9356c9625565a82
    CMAKE_OPTIONS
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    "-DZLIB_INCLUDE_DIR=${plugstallMingwRoot}/include" "-DZLIB_LIBRARY=${plugstallMingwRoot}/lib/libz.a")

# Without SIMD, so that no nasm is needed; JUCE decodes few and small JPEGs, if any.
plugstall_build_source_package (libjpeg-turbo 1:2.1.5-2 jpeg
    SOURCES
        pool/main/libj/libjpeg-turbo/libjpeg-turbo_2.1.5-2.dsc
        d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d
        pool/main/libj/libjpeg-turbo/libjpeg-turbo_2.1.5.orig.tar.gz
        254f3642b04e309fee775123133c6464181addc150499561020312ec61c1bf7c
        pool/main/libj/libjpeg-turbo/libjpeg-turbo_2.1.5-2.debian.tar.xz
        cdb2433c2f7101345c1ffa14efb943787c675b86354691a32490845fe4bc9237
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

plugstall_import_static (plugstall::png "${plugstall_png_dir}/lib/libpng16.a")
set_target_properties (plugstall::png PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${plugstall_png_dir}/include"
    INTERFACE_LINK_LIBRARIES plugstall::zlib)

plugstall_import_static (plugstall::jpeg "${plugstall_jpeg_dir}/lib/libjpeg.a")
set_target_properties (plugstall::jpeg PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${plugstall_jpeg_dir}/include")

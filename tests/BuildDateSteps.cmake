# The compilation date follows the commits (cmake -P, for ctest): a scratch project that takes its moment from
# cmake/SourceDate.cmake is configured in clones of a scratch repository, then two commits are made, each
# followed by a plain build, which must configure again and take the new commit's moment. The clones differ in
# where git keeps what a commit changes: reflogs on or off, the branch's ref loose or packed, a detached HEAD,
# a second worktree.
#   SOURCE_DIR: the sources, WORK_DIR: a scratch folder, GENERATOR: the build's CMake generator.

function (fail)
    string (JOIN "" text ${ARGN})
    message (FATAL_ERROR "${text}")
endfunction()

function (run)
    execute_process (COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)

    if (NOT result EQUAL 0)
        fail ("failed: ${ARGN}\n${out}")
    endif()
endfunction()

# git with a fixed author and commit moment, in a folder.
function (git dir)
    run (${CMAKE_COMMAND} -E chdir "${dir}" ${CMAKE_COMMAND} -E env GIT_COMMITTER_DATE=${gitMoment}
         GIT_AUTHOR_DATE=${gitMoment} "${gitProgram}" -c user.name=Tester -c user.email=tester@example.com -c commit.gpgsign=false ${ARGN})
endfunction()

find_program (gitProgram git)

if (NOT gitProgram)
    fail ("this test needs the program \"git\", which is not on the PATH: install the Debian package git "
          "(scripts/install-deps.sh installs it)")
endif()

set (moment 1700000000)
set (gitMoment "${moment} +0000")

file (REMOVE_RECURSE "${WORK_DIR}")
file (MAKE_DIRECTORY "${WORK_DIR}/origin")
file (WRITE "${WORK_DIR}/origin/CMakeLists.txt"
      "cmake_minimum_required (VERSION 3.22)\n"
      "project (BuildDate NONE)\n"
      "include (\"${SOURCE_DIR}/cmake/SourceDate.cmake\")\n"
      "file (WRITE \"\${CMAKE_BINARY_DIR}/moment.txt\" \"\${PLUGSTALL_BUILD_EPOCH}\")\n"
      "add_custom_target (nothing ALL)\n")
git ("${WORK_DIR}/origin" init -q -b main)
git ("${WORK_DIR}/origin" add CMakeLists.txt)
git ("${WORK_DIR}/origin" commit -q -m first)

set (failures "")

# <case>: a clone set up as the case says; its sources in checkout, where the commits are made.
foreach (case reflogs no-reflogs packed-refs detached worktree)
    set (clone "${WORK_DIR}/${case}")
    set (checkout "${clone}")
    git ("${WORK_DIR}" clone -q origin "${case}")

    if (case STREQUAL "packed-refs")
        git ("${clone}" pack-refs --all)
    elseif (case STREQUAL "detached")
        git ("${clone}" checkout -q --detach)
    elseif (case STREQUAL "worktree")
        set (checkout "${WORK_DIR}/${case}-side")
        git ("${clone}" worktree add -q -b side "${checkout}")
    endif()

    # Reflogs off as many set them (and as a shared repository often has them): no log is written at all.
    if (NOT case STREQUAL "reflogs")
        git ("${clone}" config core.logAllRefUpdates false)
        file (GLOB logs LIST_DIRECTORIES true "${clone}/.git/logs" "${clone}/.git/worktrees/*/logs")
        file (REMOVE_RECURSE ${logs} "${clone}/.git/logs")
    endif()

    set (build "${WORK_DIR}/${case}-build")
    run (${CMAKE_COMMAND} -S "${checkout}" -B "${build}" -G "${GENERATOR}")

    foreach (commit second third)
        math (EXPR moment "${moment} + 86400")
        set (gitMoment "${moment} +0000")
        git ("${checkout}" commit -q --allow-empty -m ${commit})
        run (${CMAKE_COMMAND} --build "${build}")
        file (READ "${build}/moment.txt" built)

        if (NOT built STREQUAL moment)
            string (APPEND failures "${case}: after the ${commit} commit (${moment}) the build still has ${built}\n")
            break()
        endif()
    endforeach()
endforeach()

if (failures)
    fail ("The compilation date did not follow the commits:\n${failures}")
endif()

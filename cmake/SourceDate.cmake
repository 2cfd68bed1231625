# The moment a build stands for, so that two builds of the same sources are byte-identical and the Setup Log
# still shows a real date: SOURCE_DATE_EPOCH when the environment gives one (a build from an exported copy of
# the sources), else the time of the last commit, else a fixed moment. Sets PLUGSTALL_BUILD_EPOCH (seconds
# since 1970) and PLUGSTALL_BUILD_EPOCH_ORIGIN, and gives juce_core (Time::getCompilationDate, the only user of
# __DATE__ and __TIME__) that moment in UTC instead of the clock.
#
#   plugstall_stamp_compilation_date (<juce_core.cpp> [TARGET_DIRECTORY <target>])
#
# Only that one file takes the moment: after a new commit the JUCE library is compiled again (juce_core for real,
# the other modules from ccache), but none of our own code or the tests.

set (PLUGSTALL_FALLBACK_EPOCH 1704067200) # 2024-01-01, for sources without git history

if (DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set (PLUGSTALL_BUILD_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    set (PLUGSTALL_BUILD_EPOCH_ORIGIN "SOURCE_DATE_EPOCH")
else()
    set (PLUGSTALL_BUILD_EPOCH "")
    find_package (Git QUIET)

    if (GIT_FOUND)
        execute_process (COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                         OUTPUT_VARIABLE PLUGSTALL_BUILD_EPOCH ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE
                         RESULT_VARIABLE gitResult)
        execute_process (COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir
                         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                         OUTPUT_VARIABLE gitDir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process (COMMAND "${GIT_EXECUTABLE}" rev-parse --git-common-dir
                         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                         OUTPUT_VARIABLE commonDir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process (COMMAND "${GIT_EXECUTABLE}" symbolic-ref -q HEAD
                         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                         OUTPUT_VARIABLE headRef ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)

        if (NOT gitResult EQUAL 0)
            set (PLUGSTALL_BUILD_EPOCH "")
        endif()

        # Configure again for the new moment whenever the last commit may have changed. A checkout or a commit
        # on a detached HEAD rewrites HEAD; a commit on a branch rewrites only the branch's ref, in the common
        # git folder that all worktrees share (and HEAD's log, unless reflogs are off). A branch whose ref
        # lives only in packed-refs gets a loose ref file at its next commit: its folder changes then.
        set (watched "${gitDir}/HEAD" "${gitDir}/logs/HEAD")

        if (commonDir AND headRef)
            get_filename_component (commonDir "${commonDir}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")

            if (EXISTS "${commonDir}/${headRef}")
                list (APPEND watched "${commonDir}/${headRef}")
            else()
                # The nearest folder that exists: git removes a branch's emptied folders ("feature/" of
                # "feature/x") when it packs the refs.
                get_filename_component (refFolder "${commonDir}/${headRef}" DIRECTORY)

                while (NOT EXISTS "${refFolder}" AND NOT refFolder STREQUAL commonDir)
                    get_filename_component (refFolder "${refFolder}" DIRECTORY)
                endwhile()

                list (APPEND watched "${commonDir}/packed-refs" "${refFolder}")
            endif()
        endif()

        foreach (file IN LISTS watched)
            if (gitDir AND EXISTS "${file}")
                set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
            endif()
        endforeach()
    endif()

    if (PLUGSTALL_BUILD_EPOCH STREQUAL "")
        set (PLUGSTALL_BUILD_EPOCH ${PLUGSTALL_FALLBACK_EPOCH})
        set (PLUGSTALL_BUILD_EPOCH_ORIGIN "no git history: the fixed fallback")
    else()
        set (PLUGSTALL_BUILD_EPOCH_ORIGIN "the last commit")
    endif()
endif()

if (NOT PLUGSTALL_BUILD_EPOCH MATCHES "^[0-9]+$")
    message (FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds since 1970, not \"${PLUGSTALL_BUILD_EPOCH}\"")
endif()

# string (TIMESTAMP) formats the moment SOURCE_DATE_EPOCH names: set it for the moment of these calls alone.
set (savedEpoch "$ENV{SOURCE_DATE_EPOCH}")
set (ENV{SOURCE_DATE_EPOCH} "${PLUGSTALL_BUILD_EPOCH}")
string (TIMESTAMP buildMonth "%b" UTC)
string (TIMESTAMP buildDay "%d" UTC)
string (TIMESTAMP buildYear "%Y" UTC)
string (TIMESTAMP PLUGSTALL_BUILD_TIME "%H:%M:%S" UTC)
string (TIMESTAMP buildIsoDate "%Y-%m-%d" UTC)
set (ENV{SOURCE_DATE_EPOCH} "${savedEpoch}")

# As the compiler writes __DATE__: the day padded with a blank, not a zero.
string (REGEX REPLACE "^0" " " buildDay "${buildDay}")
set (PLUGSTALL_BUILD_DATE "${buildMonth} ${buildDay} ${buildYear}")

message (STATUS "Compilation date: ${buildIsoDate} ${PLUGSTALL_BUILD_TIME} UTC (${PLUGSTALL_BUILD_EPOCH}, from ${PLUGSTALL_BUILD_EPOCH_ORIGIN})")

function (plugstall_stamp_compilation_date source)
    set_property (SOURCE "${source}" ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS
                  "__DATE__=\"${PLUGSTALL_BUILD_DATE}\"" "__TIME__=\"${PLUGSTALL_BUILD_TIME}\"")
    set_property (SOURCE "${source}" ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-builtin-macro-redefined)
endfunction()

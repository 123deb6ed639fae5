# The version of a build: the project's version, and when the sources are a
# git checkout, how far the checked-out commit is from that release.
#
#   0.1.0                          the commit tagged v0.1.0, or no checkout
#   0.1.0+git42.g1a2b3c4d5e6f      42 commits after v0.1.0 (or 42 commits in
#                                  all while no such tag exists)
#   0.1.0+git42.g1a2b3c4d5e6f.dirty  the same with uncommitted changes
#
# Every part sorts as Debian versions do, so packages built from later
# commits upgrade earlier ones.
#
# Included by the project for the package version; run as a script
# (cmake -P) on every build to write the one source file that holds the
# version, so that a new commit rebuilds that file only:
#   cmake -DBURNBOX_SOURCE_DIR=... -DBURNBOX_BASE_VERSION=... \
#         -DBURNBOX_VERSION_IN=... -DBURNBOX_VERSION_OUT=... -P Version.cmake

function(burnbox_version source_dir base_version out_var)
  set(version ${base_version})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --is-inside-work-tree
                    WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE not_a_checkout
                    OUTPUT_QUIET ERROR_QUIET)
  else()
    set(not_a_checkout 1)
  endif()
  if(NOT not_a_checkout)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --abbrev=12 --match "v${base_version}"
                    WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE no_tag
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT no_tag AND described MATCHES "-([0-9]+)-g([0-9a-f]+)$")
      set(count ${CMAKE_MATCH_1})
      set(commit ${CMAKE_MATCH_2})
    else()
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                      WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE count
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
                      WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE commit
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                    WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE changes ERROR_QUIET)
    if(NOT count STREQUAL "" AND NOT commit STREQUAL "" AND (count GREATER 0 OR NOT changes STREQUAL ""))
      string(APPEND version "+git${count}.g${commit}")
      if(NOT changes STREQUAL "")
        string(APPEND version ".dirty")
      endif()
    endif()
  endif()
  set(${out_var} ${version} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  burnbox_version(${BURNBOX_SOURCE_DIR} ${BURNBOX_BASE_VERSION} BURNBOX_VERSION)
  # configure_file leaves an unchanged file alone: nothing is rebuilt then.
  configure_file(${BURNBOX_VERSION_IN} ${BURNBOX_VERSION_OUT} @ONLY)
endif()

# What Debian asks of a package besides its files: the version a snapshot carries, and the
# copyright and changelog in the package's documentation folder.
#   qv_debian_version(<version> <source dir> <out>) sets <out> to <version> for a release, the
#   commit tagged v<version> (or a tree that is no git checkout, as a release's sources), and
#   otherwise to <version>+git<YYYYMMDD>.<hash> of the commit (its date in UTC), which sorts after
#   the release it follows and apart from every other snapshot; the program's version record stays
#   <version>. A build configures again after each commit, so the version follows it.
#   qv_debian_docs(<version> <doc dir>) installs copyright and changelog.gz there, a snapshot's
#   changelog with an entry of its own on top.

function(qv_debian_version version source out)
  set(${out} ${version} PARENT_SCOPE)
  find_package(Git QUIET)
  if(NOT Git_FOUND)
    return()
  endif()
  # Only the source's own checkout counts, not one of a folder above it.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                  WORKING_DIRECTORY ${source} RESULT_VARIABLE notGit
                  OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(source ${source} REALPATH)
  if(notGit OR NOT top STREQUAL source)
    return()
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                  WORKING_DIRECTORY ${source} RESULT_VARIABLE notGit
                  OUTPUT_VARIABLE gitDir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(notGit)
    return()
  endif()
  # The commit and the branch's ref: a new commit, a checkout or a tag configures again.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD --symbolic-full-name HEAD
                  WORKING_DIRECTORY ${source} OUTPUT_VARIABLE heads
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" heads "${heads}")
  list(GET heads 0 headFile)
  set(watched ${headFile})
  list(LENGTH heads count)
  if(count GREATER 1)
    list(GET heads 1 ref)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${ref}
                    WORKING_DIRECTORY ${source} OUTPUT_VARIABLE refFile
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND watched ${refFile})
  endif()
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    foreach(file IN LISTS watched ITEMS ${gitDir}/packed-refs)
      get_filename_component(file ${file} ABSOLUTE BASE_DIR ${source})
      if(EXISTS ${file})
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
      endif()
    endforeach()
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} tag --points-at HEAD --list v${version}
                  WORKING_DIRECTORY ${source} OUTPUT_VARIABLE tag
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(tag STREQUAL "v${version}")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
                          ${GIT_EXECUTABLE} log -1 --date=format-local:%Y%m%d --format=%cd.%h
                  WORKING_DIRECTORY ${source} RESULT_VARIABLE noCommit
                  OUTPUT_VARIABLE snapshot ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(noCommit OR snapshot STREQUAL "")
    return()
  endif()
  set(${out} ${version}+git${snapshot} PARENT_SCOPE)
endfunction()

function(qv_debian_docs version docDir)
  install(FILES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/copyright DESTINATION ${docDir})
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/changelog changelog)
  if(NOT changelog MATCHES "^[a-z-]+ \\(${version}\\)")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
                            ${GIT_EXECUTABLE} log -1 "--date=format-local:%a, %d %b %Y %H:%M:%S +0000"
                            --format=%h%n%cd
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" commit "${commit}")
    list(GET commit 0 hash)
    list(GET commit 1 date)
    set(changelog "quorvellin (${version}) UNRELEASED; urgency=medium

  * Snapshot of commit ${hash}, not a release.

 -- Quorvellin developers <quorvellin@users.noreply.github.com>  ${date}

${changelog}")
  endif()
  # Compressed as Debian keeps changelogs: the same bytes from the same text.
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  file(WRITE ${plain}.new "${changelog}")
  file(COPY_FILE ${plain}.new ${plain} ONLY_IF_DIFFERENT)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${compressed} COMMAND gzip -9 -n -c ${plain} > ${compressed}
                     DEPENDS ${plain})
  add_custom_target(qv_debian_changelog ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${docDir})
endfunction()

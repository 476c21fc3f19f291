# Run through a package's recipe (see bc_add_msi), which sets WIXL, WXS, ARCH, SOURCE_DIR, FILES,
# SIGN_FILES, UPGRADE_CODE, SOURCE_TREE, OUTPUT, STAGE and SIGN_TOOL.
# Builds one package from copies of its files in STAGE, signing the listed ones first and the
# package last when SIGN_TOOL is given, and moves it to OUTPUT only when all of that succeeded.
# The same files give the same package bytes: the files' dates, the package's summary dates and the
# cabinet's dates are the commit's time, and the package code is a hash of the content.
cmake_policy(VERSION 3.25)

function(bc_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "${shown}: exit ${result}")
  endif()
endfunction()

# The time every date in the package takes: SOURCE_DATE_EPOCH as reproducible builds set it, else
# the commit's time.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C ${SOURCE_TREE} log -1 --format=%ct OUTPUT_VARIABLE epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  # Cabinet dates start in 1980.
  set(epoch 315532800)
endif()
execute_process(COMMAND date -u -d @${epoch} "+%Y-%m-%d %H:%M:%S" OUTPUT_VARIABLE when
                OUTPUT_STRIP_TRAILING_WHITESPACE)

file(REMOVE_RECURSE ${STAGE})
set(staged)
foreach(file IN LISTS FILES)
  if(IS_ABSOLUTE ${file})
    get_filename_component(name ${file} NAME)
  else()
    set(name ${file})
    set(file ${SOURCE_DIR}/${file})
  endif()
  get_filename_component(folder ${STAGE}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${file} ${STAGE}/${name})
  list(APPEND staged ${STAGE}/${name})
endforeach()
if(SIGN_TOOL)
  foreach(name IN LISTS SIGN_FILES)
    bc_run(bash ${SIGN_TOOL} ${STAGE}/${name})
  endforeach()
endif()
bc_run(touch -d @${epoch} ${staged})

# wixl exits with 0 even when it could not write the package: the package's presence is the result.
get_filename_component(name ${OUTPUT} NAME)
set(package ${STAGE}/${name})
execute_process(COMMAND env TZ=UTC faketime -f "${when}" ${WIXL} -a ${ARCH} -o ${package} ${WXS}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${package})
  message(FATAL_ERROR "wixl could not build ${OUTPUT}")
endif()
bc_run(python3 ${CMAKE_CURRENT_LIST_DIR}/msi-package-code.py ${package} ${UPGRADE_CODE})
if(SIGN_TOOL)
  bc_run(bash ${SIGN_TOOL} ${package})
endif()

get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${OUTPUT})
file(RENAME ${package} ${OUTPUT})

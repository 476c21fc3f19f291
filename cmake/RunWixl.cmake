# cmake -DWIXL=<wixl> -DWXS=<file.wxs> -DOUTPUT=<file.msi> -P RunWixl.cmake
# wixl exits with 0 even when it could not write the package: the package's presence is the result.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${WIXL} -a x64 -o ${OUTPUT} ${WXS} RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "wixl could not build ${OUTPUT}")
endif()

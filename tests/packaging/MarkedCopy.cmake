# cmake -DIN=<file> -DOUT=<file> -P MarkedCopy.cmake
# A copy that differs from IN by trailing bytes, which a module's loader ignores.
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(COPY_FILE ${IN} ${OUT})
file(APPEND ${OUT} "next package")

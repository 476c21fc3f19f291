# Paths the compiler writes (debug information, __FILE__ in assertions and test failures) are
# named relative to the source tree, and to "build/" in the build tree, so an object does not
# depend on the folder that holds the clone: Windows modules are reproducible, and every tree's
# objects can be shared through the compiler cache. The later map wins, and the build tree
# usually lies inside the source tree. The resource compiler takes no such options and writes no
# paths.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/>")

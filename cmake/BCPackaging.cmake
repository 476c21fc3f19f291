# Windows Installer packages built with wixl from a configured .wxs template.

find_program(BC_WIXL wixl)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(BC_MSI_ARCH x64)
else()
  set(BC_MSI_ARCH x86)
endif()
# With BC_SIGN_TOOL (scripts/sign.sh), each package signs its listed files before it takes them in,
# and then itself; scripts/package.sh sets it when it is given a certificate.
set(BC_SIGN_TOOL "" CACHE FILEPATH "Signing script run on each file to sign; empty: unsigned")

# bc_add_msi(<target> TEMPLATE <file.wxs.in> OUTPUT <file.msi> VERSION <x.y.z> UPGRADE_CODE <guid>
#            SOURCE_DIR <folder> FILES <file>... [SIGN <file>...] [DEPENDS <file or target>...])
# The template sees @BC_MSI_VERSION@, @BC_MSI_UPGRADE_CODE@, @BC_MSI_PRODUCT_CODE@ and the caller's
# variables. FILES, relative to SOURCE_DIR, are what the package holds: wixl takes a File's Source
# only relative to its working folder, a copy of them. SIGN names those signed before packing.
function(bc_add_msi target)
  cmake_parse_arguments(ARG "" "TEMPLATE;OUTPUT;VERSION;UPGRADE_CODE;SOURCE_DIR" "FILES;SIGN;DEPENDS" ${ARGN})
  set(BC_MSI_VERSION ${ARG_VERSION})
  set(BC_MSI_UPGRADE_CODE ${ARG_UPGRADE_CODE})
  # One product code per version: a rebuilt package of the same version is the same product,
  # so it never lands beside the installed one as a second registration.
  string(UUID BC_MSI_PRODUCT_CODE NAMESPACE ${ARG_UPGRADE_CODE} NAME ${ARG_VERSION} TYPE SHA1 UPPER)
  get_filename_component(name ${ARG_OUTPUT} NAME_WLE)
  set(wxs ${CMAKE_CURRENT_BINARY_DIR}/${name}.wxs)
  configure_file(${ARG_TEMPLATE} ${wxs} @ONLY)
  set(inputs)
  foreach(file IN LISTS ARG_FILES)
    list(APPEND inputs ${ARG_SOURCE_DIR}/${file})
  endforeach()
  list(JOIN ARG_FILES "," files)
  list(JOIN ARG_SIGN "," sign_files)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DWIXL=${BC_WIXL} -DWXS=${wxs} -DARCH=${BC_MSI_ARCH} -DOUTPUT=${ARG_OUTPUT}
            -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/${name}.stage -DSOURCE_DIR=${ARG_SOURCE_DIR} -DFILES=${files}
            -DSIGN_FILES=${sign_files} -DSIGN_TOOL=${BC_SIGN_TOOL} -DUPGRADE_CODE=${ARG_UPGRADE_CODE}
            -DSOURCE_TREE=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/RunWixl.cmake
    DEPENDS ${wxs} ${inputs} ${PROJECT_SOURCE_DIR}/cmake/RunWixl.cmake
            ${PROJECT_SOURCE_DIR}/cmake/msi-package-code.py ${ARG_DEPENDS}
    COMMENT "Windows Installer package ${name}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_OUTPUT})
endfunction()

# The three fixed ids of the plug-in, BC_WMP_CLSID, IBC_WMP_IID and BC_WMPLIB_LIBID, read from the
# header that the C++ code and the IDL share.
function(bc_read_plugin_ids)
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/plugin/PluginIds.h lines REGEX "^#define [A-Z_]+_TEXT \"")
  foreach(id BC_WMP_CLSID IBC_WMP_IID BC_WMPLIB_LIBID)
    if(NOT lines MATCHES "#define ${id}_TEXT \"([0-9A-F-]+)\"")
      message(FATAL_ERROR "${id}_TEXT not found in src/plugin/PluginIds.h")
    endif()
    set(${id} ${CMAKE_MATCH_1} PARENT_SCOPE)
  endforeach()
endfunction()

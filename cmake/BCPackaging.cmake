# Windows Installer packages built with wixl from a configured .wxs template.

find_program(BC_WIXL wixl)
# With BC_SIGN_TOOL (scripts/sign.sh), each package signs its listed files before it takes them in,
# and then itself; scripts/package.sh sets it when it is given a certificate.
set(BC_SIGN_TOOL "" CACHE FILEPATH "Signing script run on each file to sign; empty: unsigned")

# bc_add_msi(<target> TEMPLATE <file.wxs.in> OUTPUT <file.msi> ARCH <x64|x86> VERSION <x.y.z>
#            UPGRADE_CODE <guid> SOURCE_DIR <folder> FILES <file>... [SIGN <file>...]
#            [DEPENDS <file or target>...])
# The template sees @BC_MSI_VERSION@, @BC_MSI_UPGRADE_CODE@, @BC_MSI_PRODUCT_CODE@ and the caller's
# variables. FILES are what the package holds: each relative to SOURCE_DIR, staged under that
# relative path, or absolute, staged under its name (a file of another build tree). wixl takes a
# File's Source only relative to its working folder, a copy of them. SIGN names those signed
# before packing, as staged.
# The recipe <name>.pack.cmake beside the configured template builds the package; run as
# cmake [-DOUTPUT=<msi>] [-DSTAGE=<folder>] [-DSIGN_TOOL=<script>] -P <recipe> it packs the same
# files elsewhere or signed.
function(bc_add_msi target)
  cmake_parse_arguments(ARG "" "TEMPLATE;OUTPUT;ARCH;VERSION;UPGRADE_CODE;SOURCE_DIR" "FILES;SIGN;DEPENDS" ${ARGN})
  if(NOT ARG_ARCH MATCHES "^(x64|x86)$")
    message(FATAL_ERROR "bc_add_msi(${target}): ARCH x64 or x86, not \"${ARG_ARCH}\"")
  endif()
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
    if(IS_ABSOLUTE ${file})
      list(APPEND inputs ${file})
    else()
      list(APPEND inputs ${ARG_SOURCE_DIR}/${file})
    endif()
  endforeach()
  set(recipe ${CMAKE_CURRENT_BINARY_DIR}/${name}.pack.cmake)
  file(GENERATE OUTPUT ${recipe} CONTENT "\
cmake_policy(VERSION 3.25)
set(WIXL [[${BC_WIXL}]])
set(WXS [[${wxs}]])
set(ARCH ${ARG_ARCH})
set(SOURCE_DIR [[${ARG_SOURCE_DIR}]])
set(FILES [[${ARG_FILES}]])
set(SIGN_FILES [[${ARG_SIGN}]])
set(UPGRADE_CODE ${ARG_UPGRADE_CODE})
set(SOURCE_TREE [[${PROJECT_SOURCE_DIR}]])
if(NOT DEFINED OUTPUT)
  set(OUTPUT [[${ARG_OUTPUT}]])
endif()
if(NOT DEFINED STAGE)
  set(STAGE [[${CMAKE_CURRENT_BINARY_DIR}/${name}.stage]])
endif()
if(NOT DEFINED SIGN_TOOL)
  set(SIGN_TOOL [[${BC_SIGN_TOOL}]])
endif()
include([[${PROJECT_SOURCE_DIR}/cmake/RunWixl.cmake]])
")
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -P ${recipe}
    DEPENDS ${recipe} ${wxs} ${inputs} ${PROJECT_SOURCE_DIR}/cmake/RunWixl.cmake
            ${PROJECT_SOURCE_DIR}/cmake/msi-package-code.py ${ARG_DEPENDS}
    COMMENT "Windows Installer package ${name}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${ARG_OUTPUT})
  set_target_properties(${target} PROPERTIES BC_MSI_RECIPE ${recipe})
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

# A family's folder holds files of several layers: each is built with the
# layer whose code it uses, so that the layers hold. The first pattern that
# matches a file's path under families/ names its layer; every other file
# (the handlers, the single-camera job steps, the registry of handlers) is
# built with single/.
set(BURNBOX_FAMILY_LAYER_PATTERNS
  "camera:facts_registry\\.(h|cpp)$|/facts\\.(h|cpp)$|^flash_codes\\.h$"
  "flash:^flash_loader/after_download_settings\\.(h|cpp)$"
  "image:^image_rules\\.(h|cpp)$|/image_rules\\.(h|cpp)$|^flash_loader/configuration_area\\.(h|cpp)$"
  "download:^dfu_stream/download_dfu\\.(h|cpp)$|^flash_loader/loader_restart\\.(h|cpp)$|^loader_image/download_loader_stream\\.(h|cpp)$|^parallel_flash/download_staged_parallel_flash\\.(h|cpp)$")
set(BURNBOX_FAMILY_TOP_LAYER single)

# Sets BURNBOX_FAMILY_SOURCES_LAYER and BURNBOX_FAMILY_HEADERS_LAYER for
# every layer that builds family files.
file(GLOB_RECURSE family_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
foreach(file ${family_files})
  file(RELATIVE_PATH relative ${CMAKE_CURRENT_LIST_DIR} ${file})
  set(layer ${BURNBOX_FAMILY_TOP_LAYER})
  foreach(rule ${BURNBOX_FAMILY_LAYER_PATTERNS})
    string(FIND "${rule}" ":" colon)
    string(SUBSTRING "${rule}" 0 ${colon} rule_layer)
    math(EXPR start "${colon} + 1")
    string(SUBSTRING "${rule}" ${start} -1 pattern)
    if(relative MATCHES "${pattern}")
      set(layer ${rule_layer})
      break()
    endif()
  endforeach()
  if(file MATCHES "\\.cpp$")
    list(APPEND BURNBOX_FAMILY_SOURCES_${layer} ${file})
  else()
    list(APPEND BURNBOX_FAMILY_HEADERS_${layer} ${file})
  endif()
endforeach()

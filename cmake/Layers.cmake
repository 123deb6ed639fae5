# The build's layers: one static library per folder of src/, made from the
# sources of that folder alone, whose include path holds only its own headers
# and those of the layers it links. A layer may link only layers defined
# before it (the order of the README's Layout table): a link to a later one
# stops the configuration, and an include of a folder the layer does not link
# fails its compile, for the folder's headers are not on its path.
#
# Each layer's headers are staged as links in build/layers/LAYER/, so that
# its path reaches no other folder of src/.

set(BURNBOX_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

# Stages `headers` (absolute paths under src/) into the include folder of `layer`.
function(burnbox_stage_headers layer)
  set(dir ${BURNBOX_LAYERS_DIR}/${layer})
  foreach(header ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${header})
    get_filename_component(folder ${dir}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${dir}/${relative} SYMBOLIC)
  endforeach()
endfunction()

# burnbox_layer(NAME FOLDER folder [EXTRA_SOURCES ...] [EXTRA_HEADERS ...]
#               [PUBLIC layer...] [PRIVATE layer...] [LIBRARIES_PUBLIC ...] [LIBRARIES_PRIVATE ...])
# Defines the target burnbox_NAME from src/FOLDER/*.cpp. PUBLIC layers are
# those its headers include, PRIVATE those only its sources include.
function(burnbox_layer name)
  cmake_parse_arguments(LAYER "" "FOLDER"
                        "EXTRA_SOURCES;EXTRA_HEADERS;PUBLIC;PRIVATE;LIBRARIES_PUBLIC;LIBRARIES_PRIVATE" ${ARGN})
  foreach(used ${LAYER_PUBLIC} ${LAYER_PRIVATE})
    if(NOT TARGET burnbox_${used})
      message(FATAL_ERROR "The layer ${name} uses ${used}, which is not below it: a layer may use only "
                          "those before it in the Layout table (README.md).")
    endif()
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${LAYER_FOLDER}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${LAYER_FOLDER}/*.h)
  file(REMOVE_RECURSE ${BURNBOX_LAYERS_DIR}/${name})
  burnbox_stage_headers(${name} ${headers} ${LAYER_EXTRA_HEADERS})
  add_library(burnbox_${name} STATIC ${sources} ${LAYER_EXTRA_SOURCES})
  target_include_directories(burnbox_${name} PUBLIC ${BURNBOX_LAYERS_DIR}/${name})
  list(TRANSFORM LAYER_PUBLIC PREPEND burnbox_)
  list(TRANSFORM LAYER_PRIVATE PREPEND burnbox_)
  target_link_libraries(burnbox_${name} PUBLIC ${LAYER_PUBLIC} ${LAYER_LIBRARIES_PUBLIC}
                        PRIVATE ${LAYER_PRIVATE} ${LAYER_LIBRARIES_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY BURNBOX_LAYER_ORDER ${name})
endfunction()

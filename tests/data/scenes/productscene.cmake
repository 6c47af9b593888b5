# The 100,000-triangle product scene file, written into the build tree at
# build time (it is some 8 MB, too big to keep in the repository). Include
# it wherever a target needs the file; it sets VYR_PRODUCT_SCENE to the
# file's path and defines the target vyr_product_scene that writes it.
set(VYR_PRODUCT_SCENE ${PROJECT_BINARY_DIR}/bin/scenes/product.qsn)
if(NOT TARGET vyr_product_scene)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(OUTPUT ${VYR_PRODUCT_SCENE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/bin/scenes
    # No bytecode cache written into the source tree.
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1
            $<TARGET_FILE:Python3::Interpreter> ${CMAKE_CURRENT_LIST_DIR}/make_product.py ${VYR_PRODUCT_SCENE}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_product.py ${CMAKE_CURRENT_LIST_DIR}/scenetext.py
    COMMENT "Writing the product scene file"
    VERBATIM)
  add_custom_target(vyr_product_scene DEPENDS ${VYR_PRODUCT_SCENE})
endif()

# The front end: built with Vite (or taken from VELORA_WEB_DIST), then compressed into a
# generated asset table that both hosts link. Sets VELORA_ASSET_TABLE.
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

set(VELORA_WEB_DIST "" CACHE PATH "An already built front end to embed instead of building web/")
set(VELORA_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(VELORA_ASSET_TABLE ${CMAKE_BINARY_DIR}/generated/asset_table.cpp)
set(VELORA_ASSET_MANIFEST ${CMAKE_BINARY_DIR}/generated/assets_manifest.json)

add_executable(velora_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_compile_options(velora_embed_assets PRIVATE ${VELORA_WARNINGS})
target_link_libraries(velora_embed_assets PRIVATE PkgConfig::BROTLIENC OpenSSL::Crypto)

find_program(VELORA_NODE node)
if(VELORA_WEB_DIST)
  set(dist ${VELORA_WEB_DIST})
  file(GLOB_RECURSE dist_files CONFIGURE_DEPENDS ${dist}/*)
  set(dist_stamp ${dist_files})
elseif(VELORA_NODE AND EXISTS ${VELORA_WEB_DIR}/node_modules/vite/bin/vite.js)
  set(dist ${CMAKE_BINARY_DIR}/web-dist)
  set(dist_stamp ${CMAKE_BINARY_DIR}/web-dist.stamp)
  set(web_globs)
  foreach(d ipc shell board views team-server registry ui images portability documents scrum share update)
    list(APPEND web_globs ${VELORA_WEB_DIR}/${d}/*)
  endforeach()
  file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS ${web_globs})
  list(FILTER web_sources EXCLUDE REGEX "\\.test\\.tsx?$")
  add_custom_command(OUTPUT ${dist_stamp}
    COMMAND ${VELORA_NODE} ${VELORA_WEB_DIR}/node_modules/vite/bin/vite.js build
            --outDir ${dist} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${dist_stamp}
    WORKING_DIRECTORY ${VELORA_WEB_DIR}
    DEPENDS ${web_sources} ${VELORA_WEB_DIR}/index.html ${VELORA_WEB_DIR}/vite.config.ts
            ${VELORA_WEB_DIR}/package-lock.json
    COMMENT "Building the front end"
    VERBATIM)
elseif(EXISTS ${VELORA_WEB_DIR}/dist/index.html)
  set(dist ${VELORA_WEB_DIR}/dist)
  file(GLOB_RECURSE dist_stamp CONFIGURE_DEPENDS ${dist}/*)
else()
  message(FATAL_ERROR "No front end to embed: run `npm ci` in web/ or set VELORA_WEB_DIST")
endif()

add_custom_command(OUTPUT ${VELORA_ASSET_TABLE} ${VELORA_ASSET_MANIFEST}
  COMMAND velora_embed_assets ${dist} ${VELORA_ASSET_TABLE} ${VELORA_ASSET_MANIFEST}
  DEPENDS ${dist_stamp} velora_embed_assets
  COMMENT "Embedding the front end"
  VERBATIM)
set(VELORA_ASSET_DIST ${dist})

# The host adapter and page scripts.
velora_embed_text(${CMAKE_BINARY_DIR}/generated/page_scripts.cpp velora::page_scripts
  adapter ${CMAKE_SOURCE_DIR}/src/assets/page/adapter.js
  desktop_transport ${CMAKE_SOURCE_DIR}/src/assets/page/desktop_transport.js
  serve_transport ${CMAKE_SOURCE_DIR}/src/assets/page/serve_transport.js
  serve_files ${CMAKE_SOURCE_DIR}/src/assets/page/serve_files.js)
set(VELORA_ASSET_SOURCES ${VELORA_ASSET_TABLE} ${CMAKE_BINARY_DIR}/generated/page_scripts.cpp)

# The programs as WebAssembly modules (emcmake): each a factory that a
# worker or node calls once per run, given the run's volume and streams
# (common/web/run_program.js). No file system of the run-time's own: every
# name goes to the volume as bytes, through common/web/volume_imports.js.
set(WEB_IMPORTS ${CMAKE_SOURCE_DIR}/common/web/volume_imports.js)
set(WEB_LINK_OPTIONS
  -sFILESYSTEM=0
  -sMODULARIZE=1
  -sINVOKE_RUN=0
  -sEXPORTED_RUNTIME_METHODS=callMain
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=2GB
  -sENVIRONMENT=web,worker,node
  # A run's failures are its own: the module installs no handlers in node's process.
  -sNODEJS_CATCH_EXIT=0
  -sNODEJS_CATCH_REJECTION=0
  --js-library ${WEB_IMPORTS})
foreach(program bundra spillet gob)
  target_link_options(${program} PRIVATE ${WEB_LINK_OPTIONS} -sEXPORT_NAME=${program}Module)
  set_target_properties(${program} PROPERTIES SUFFIX .js LINK_DEPENDS ${WEB_IMPORTS})
endforeach()

# The page over the modules: gob.html, one file that works opened from disk,
# and gob-page/, the same as separate files for a static host
# (page/assemble.js).
find_program(NODE_PROGRAM NAMES node nodejs REQUIRED)
file(GLOB PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/page/*.js ${CMAKE_SOURCE_DIR}/page/*.html)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/gob.html ${CMAKE_BINARY_DIR}/gob-page/index.html
  COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/page/assemble.js ${CMAKE_BINARY_DIR}
  DEPENDS bundra spillet gob ${PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/common/web/run_program.js
          ${CMAKE_SOURCE_DIR}/common/web/browser_volume.js
  COMMENT "Assembling gob.html")
add_custom_target(page ALL DEPENDS ${CMAKE_BINARY_DIR}/gob.html)

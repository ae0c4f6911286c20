# Cross build for the web page with Debian's emscripten: the player library
# and the XM converter as one WebAssembly module of its own (no emscripten
# JavaScript: tools/web/page/engine.js loads it, in the page and in its audio
# worklet alike). Its linker scripts need NODE_PATH=/usr/share/nodejs.
find_program(web_emcc emcc REQUIRED)
get_filename_component(web_emcc_dir "${web_emcc}" REALPATH)
get_filename_component(web_emcc_dir "${web_emcc_dir}" DIRECTORY)
include(${web_emcc_dir}/cmake/Modules/Platform/Emscripten.cmake)
# emcc's linker scripts find their node modules (acorn) through NODE_PATH,
# at configure time and in every compile and link step.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
# Libraries linked whole ($<LINK_LIBRARY:WHOLE_ARCHIVE,...>), which CMake's
# Emscripten platform leaves undefined: wasm-ld takes GNU ld's flags.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# llama.cpp, mtmd and ggml are built by scripts/setup into a cache folder outside the
# repository; scripts/setup records that folder in <cache>/llama-prefix.
set(_quillark_cache "$ENV{XDG_CACHE_HOME}")
if(NOT _quillark_cache)
  set(_quillark_cache "$ENV{HOME}/.cache")
endif()
if(DEFINED ENV{QUILLARK_CACHE})
  set(_quillark_cache_root "$ENV{QUILLARK_CACHE}")
else()
  set(_quillark_cache_root "${_quillark_cache}/quillark")
endif()
if(NOT LLAMA_PREFIX AND EXISTS "${_quillark_cache_root}/llama-prefix")
  file(STRINGS "${_quillark_cache_root}/llama-prefix" _prefix LIMIT_COUNT 1)
  set(LLAMA_PREFIX "${_prefix}" CACHE PATH "Install prefix of the llama.cpp build")
endif()
if(NOT LLAMA_PREFIX OR NOT EXISTS "${LLAMA_PREFIX}/.complete")
  message(FATAL_ERROR "llama.cpp is not built: run scripts/setup (or set LLAMA_PREFIX)")
endif()

set(LLAMA_LIBDIR "${LLAMA_PREFIX}/lib")
if(EXISTS "${LLAMA_PREFIX}/lib64")
  set(LLAMA_LIBDIR "${LLAMA_PREFIX}/lib64")
endif()

function(_quillark_import target lib)
  find_library(_path_${lib} NAMES ${lib} PATHS "${LLAMA_LIBDIR}" NO_DEFAULT_PATH REQUIRED)
  add_library(${target} SHARED IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_path_${lib}}"
    INTERFACE_INCLUDE_DIRECTORIES "${LLAMA_PREFIX}/include")
endfunction()

_quillark_import(llama::ggml ggml)
_quillark_import(llama::ggml_base ggml-base)
_quillark_import(llama::llama llama)
_quillark_import(llama::mtmd mtmd)
set_property(TARGET llama::llama APPEND PROPERTY INTERFACE_LINK_LIBRARIES llama::ggml llama::ggml_base)
set_property(TARGET llama::mtmd APPEND PROPERTY INTERFACE_LINK_LIBRARIES llama::llama)

# libllama finds libggml through the executable's RPATH (RUNPATH is not searched for
# transitive dependencies), so every program links with DT_RPATH to the cache prefix.
set(CMAKE_BUILD_RPATH "${LLAMA_LIBDIR}")
set(CMAKE_INSTALL_RPATH "${LLAMA_LIBDIR}")
add_link_options("LINKER:--disable-new-dtags")

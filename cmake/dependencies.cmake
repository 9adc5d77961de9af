# Libraries from Debian's packages; scripts/setup installs them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
find_package(nlohmann_json 3.11 REQUIRED)
find_library(CMARK_GFM_EXTENSIONS_LIB cmark-gfm-extensions REQUIRED)
find_package(Threads REQUIRED)
if(VELMORA_TESTS AND NOT VELMORA_FUZZ)
  find_package(GTest REQUIRED)
endif()
if(VELMORA_BENCH AND NOT VELMORA_FUZZ)
  find_package(benchmark REQUIRED)
endif()

# Packages from the npm registry are unpacked by scripts/setup into this folder.
set(VELMORA_NPM_DIR ${CMAKE_BINARY_DIR}/npm/node_modules CACHE PATH "Unpacked npm packages")

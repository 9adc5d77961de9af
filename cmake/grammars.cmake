find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The tree-sitter runtime and the grammars of the syntax highlighter's language registry, compiled
# from the unpacked npm packages into two static libraries, and their query files embedded into a
# generated source. The packages are third-party generated C: their warnings are silenced and they
# carry no debug information, which keeps the once-per-cache compile short.
set(ts_runtime ${VELMORA_NPM_DIR}/tree-sitter/vendor/tree-sitter/lib)
add_library(tree_sitter STATIC ${ts_runtime}/src/lib.c)
target_include_directories(tree_sitter SYSTEM PUBLIC ${ts_runtime}/include)
target_include_directories(tree_sitter PRIVATE ${ts_runtime}/src ${ts_runtime}/src/wasm)
target_compile_definitions(tree_sitter PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
# The fuzz build never reaches the parsers: compile them there unsanitised and unoptimised, the
# quickest way through.
if(VELMORA_FUZZ)
  set(grammar_options -w -g0 -O0 -fno-sanitize=all)
else()
  set(grammar_options -w -g0 -O2)
endif()
target_compile_options(tree_sitter PRIVATE ${grammar_options})

# name;folder holding src/ (and, for most, queries/)
set(velmora_grammar_dirs
    bash tree-sitter-bash
    c tree-sitter-c
    cpp tree-sitter-cpp
    csharp tree-sitter-c-sharp
    css tree-sitter-css
    embedded_template tree-sitter-embedded-template
    elixir tree-sitter-elixir
    go tree-sitter-go
    html tree-sitter-html
    java tree-sitter-java
    javascript tree-sitter-javascript
    jsdoc tree-sitter-jsdoc
    json tree-sitter-json
    make tree-sitter-make
    markdown @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown
    markdown_inline @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown-inline
    python tree-sitter-python
    ruby tree-sitter-ruby
    rust tree-sitter-rust
    scala tree-sitter-scala
    sql @derekstride/tree-sitter-sql
    swift tree-sitter-swift
    toml @tree-sitter-grammars/tree-sitter-toml
    tsx tree-sitter-typescript/tsx
    typescript tree-sitter-typescript/typescript
    yaml @tree-sitter-grammars/tree-sitter-yaml
    zig @tree-sitter-grammars/tree-sitter-zig)

set(grammar_sources)
set(grammar_includes)
list(LENGTH velmora_grammar_dirs count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET velmora_grammar_dirs ${j} dir)
  set(src ${VELMORA_NPM_DIR}/${dir}/src)
  list(APPEND grammar_sources ${src}/parser.c)
  if(EXISTS ${src}/scanner.c)
    list(APPEND grammar_sources ${src}/scanner.c)
  endif()
  # Each grammar includes its own tree_sitter/parser.h; compile each pair with its own folder.
  set_source_files_properties(${src}/parser.c ${src}/scanner.c PROPERTIES INCLUDE_DIRECTORIES ${src})
endforeach()
add_library(velmora_grammars STATIC ${grammar_sources})
target_compile_options(velmora_grammars PRIVATE ${grammar_options})
target_link_libraries(velmora_grammars PUBLIC tree_sitter)

# The query files of each language and kind, stacked in the order given.
# TypeScript stacks the JavaScript queries of the grammar version it was built on.
set(ts_ts_js tree-sitter-typescript/node_modules/tree-sitter-javascript/queries)
if(NOT EXISTS ${VELMORA_NPM_DIR}/${ts_ts_js})
  set(ts_ts_js tree-sitter-javascript/queries)
endif()
macro(q lang kind)
  set(files)
  foreach(f ${ARGN})
    list(APPEND files ${VELMORA_NPM_DIR}/${f})
  endforeach()
  list(JOIN files "|" joined)
  list(APPEND query_args "${lang}:${kind}:${joined}")
  list(APPEND query_files ${files})
endmacro()
set(query_args)
set(query_files)
q(bash highlights tree-sitter-bash/queries/highlights.scm)
q(c highlights tree-sitter-c/queries/highlights.scm)
q(cpp highlights tree-sitter-cpp/queries/highlights.scm)
q(cpp injections tree-sitter-cpp/queries/injections.scm)
q(csharp highlights tree-sitter-c-sharp/queries/highlights.scm)
q(css highlights tree-sitter-css/queries/highlights.scm)
q(ejs highlights tree-sitter-embedded-template/queries/highlights.scm)
q(ejs injections tree-sitter-embedded-template/queries/injections-ejs.scm)
q(erb highlights tree-sitter-embedded-template/queries/highlights.scm)
q(erb injections tree-sitter-embedded-template/queries/injections-erb.scm)
q(elixir highlights tree-sitter-elixir/queries/highlights.scm)
q(elixir injections tree-sitter-elixir/queries/injections.scm)
q(go highlights tree-sitter-go/queries/highlights.scm)
q(html highlights tree-sitter-html/queries/highlights.scm)
q(html injections tree-sitter-html/queries/injections.scm)
q(java highlights tree-sitter-java/queries/highlights.scm)
q(javascript highlights tree-sitter-javascript/queries/highlights.scm)
q(javascript injections tree-sitter-javascript/queries/injections.scm)
q(javascript locals tree-sitter-javascript/queries/locals.scm)
q(jsdoc highlights tree-sitter-jsdoc/queries/highlights.scm)
q(json highlights tree-sitter-json/queries/highlights.scm)
q(make highlights tree-sitter-make/queries/highlights.scm)
q(markdown highlights @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown/queries/highlights.scm)
q(markdown injections @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown/queries/injections.scm)
q(markdown_inline highlights @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown-inline/queries/highlights.scm)
q(markdown_inline injections @tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown-inline/queries/injections.scm)
q(python highlights tree-sitter-python/queries/highlights.scm)
q(ruby highlights tree-sitter-ruby/queries/highlights.scm)
q(ruby locals tree-sitter-ruby/queries/locals.scm)
q(rust highlights tree-sitter-rust/queries/highlights.scm)
q(rust injections tree-sitter-rust/queries/injections.scm)
q(scala highlights tree-sitter-scala/queries/highlights.scm)
q(scala locals tree-sitter-scala/queries/locals.scm)
q(sql highlights @derekstride/tree-sitter-sql/queries/highlights.scm)
q(swift highlights tree-sitter-swift/queries/highlights.scm)
q(swift injections tree-sitter-swift/queries/injections.scm)
q(swift locals tree-sitter-swift/queries/locals.scm)
q(toml highlights @tree-sitter-grammars/tree-sitter-toml/queries/highlights.scm)
q(typescript highlights tree-sitter-typescript/queries/highlights.scm ${ts_ts_js}/highlights.scm)
q(typescript injections ${ts_ts_js}/injections.scm)
q(typescript locals tree-sitter-typescript/queries/locals.scm ${ts_ts_js}/locals.scm)
q(tsx highlights tree-sitter-typescript/queries/highlights.scm ${ts_ts_js}/highlights.scm)
q(tsx injections ${ts_ts_js}/injections.scm)
q(tsx locals tree-sitter-typescript/queries/locals.scm ${ts_ts_js}/locals.scm)
q(yaml highlights @tree-sitter-grammars/tree-sitter-yaml/queries/highlights.scm)
q(zig highlights @tree-sitter-grammars/tree-sitter-zig/queries/highlights.scm)
q(zig injections @tree-sitter-grammars/tree-sitter-zig/queries/injections.scm)

set(query_source ${CMAKE_CURRENT_BINARY_DIR}/generated/grammar_queries.cpp)
add_custom_command(
  OUTPUT ${query_source}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/embed_queries.py --output ${query_source}
          ${query_args}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed_queries.py ${query_files}
  COMMENT "Embedding the grammars' query files"
  VERBATIM)

# Files compiled into a target as byte arrays. `velmora_embed_file(target symbol path)` defines
#   extern "C" const unsigned char <symbol>[];  extern "C" const unsigned long <symbol>_size;
# Run as a script (cmake -P) it writes one such source file.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${INPUT} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE ${OUTPUT}
       "// Generated from ${INPUT}.\nextern \"C\" const unsigned char ${SYMBOL}[] = {${bytes}0x00};\n"
       "extern \"C\" const unsigned long ${SYMBOL}_size = ${size};\n")
  return()
endif()

function(velmora_embed_file target symbol path)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${path} -DOUTPUT=${output} -DSYMBOL=${symbol} -P
            ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${path} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding ${path}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

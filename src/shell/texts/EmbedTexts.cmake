# Compiles the program's texts into it: every file below src/shell/texts that
# ends in .txt (the string tables and the licence agreements) becomes a byte
# array of a generated source, listed by its path relative to that folder.
# The files are read when CMake configures; a changed, added or removed file
# makes the next build configure again.
function(ridor_embed_texts out_var)
  set(root ${CMAKE_CURRENT_SOURCE_DIR}/texts)
  file(GLOB_RECURSE text_files CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.txt)
  list(SORT text_files)
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(name IN LISTS text_files)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${root}/${name})
    file(READ ${root}/${name} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Line breaks every 32 bytes keep the generated source readable.
    string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "// ${name}\nconst unsigned char kText${index}[] = {\n    ${bytes}0x00};\n")
    string(APPEND entries "    {\"${name}\", kText${index}, sizeof kText${index} - 1},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(index EQUAL 0)
    message(FATAL_ERROR "No texts found below ${root}")
  endif()
  set(output ${CMAKE_BINARY_DIR}/generated/shell/EmbeddedTexts.cpp)
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Generated from src/shell/texts by EmbedTexts.cmake; edit the texts there.
#include \"shell/EmbeddedTexts.h\"

namespace ridor {
namespace {

@arrays@
const EmbeddedText kTexts[] = {
@entries@};

}  // namespace

std::span<const EmbeddedText> EmbeddedTexts() { return kTexts; }

}  // namespace ridor
")
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

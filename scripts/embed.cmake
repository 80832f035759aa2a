# Turns every file under WEB_DIR into a byte array of generated C++ (OUT_CC),
# and writes the joined core script to OUT_CORE as well, so the JS tests load
# exactly the text that the pages get.
#
# The core script joins these files in this order, one line feed between each
# two and none at the end: a later part may use the objects of earlier ones
# while it loads.
set(CORE_PARTS model/common.js editor/edit.js play/play.js editor/uikit.js model/core.js)
set(SITE_MARKER "%%PELORIN_SITE_URL%%")

# A line "%%FILE name%%" in a page stands for the text of web/name without
# its closing line feeds, so a page's own script can live in a file of its
# own and still reach the browser inside the page.
set(FILE_MARKER "%%FILE ([^%\r\n]+)%%")

function(read_text path out)
  file(READ "${path}" text)
  string(REGEX MATCHALL "${FILE_MARKER}" markers "${text}")
  foreach(marker IN LISTS markers)
    string(REGEX REPLACE "${FILE_MARKER}" "\\1" part "${marker}")
    file(READ "${WEB_DIR}/${part}" body)
    string(REGEX REPLACE "[\r\n]+$" "" body "${body}")
    string(REPLACE "${marker}" "${body}" text "${text}")
  endforeach()
  string(REPLACE "${SITE_MARKER}" "${SITE_URL}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(append_asset name hex)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(MAKE_C_IDENTIFIER "asset_${name}" ident)
  file(APPEND "${OUT_CC}.tmp" "static const unsigned char ${ident}[] = {${bytes}0};\n")
  set_property(GLOBAL APPEND_STRING PROPERTY ASSET_TABLE
    "  {\"${name}\", std::string_view(reinterpret_cast<const char*>(${ident}), ${size})},\n")
endfunction()

file(WRITE "${OUT_CC}.tmp" "// Generated from web/ by scripts/embed.cmake. Do not edit.\n#include \"service/assets.h\"\n#include <array>\nnamespace pelorin {\nnamespace {\n")
set_property(GLOBAL PROPERTY ASSET_TABLE "")

file(GLOB_RECURSE files RELATIVE "${WEB_DIR}" "${WEB_DIR}/*")
list(SORT files)
foreach(rel IN LISTS files)
  if(rel MATCHES "\\.(html|js|css|svg|txt|json)$")
    read_text("${WEB_DIR}/${rel}" text)
    file(WRITE "${OUT_CC}.one" "${text}")
    file(READ "${OUT_CC}.one" hex HEX)
  else()
    file(READ "${WEB_DIR}/${rel}" hex HEX)
  endif()
  append_asset("${rel}" "${hex}")
endforeach()

# The joined core script.
set(core "")
set(first TRUE)
foreach(part IN LISTS CORE_PARTS)
  set(text "")
  if(EXISTS "${WEB_DIR}/${part}")
    read_text("${WEB_DIR}/${part}" text)
  endif()
  string(REGEX REPLACE "[\r\n]+$" "" text "${text}")
  if(first)
    set(core "${text}")
    set(first FALSE)
  else()
    string(APPEND core "\n${text}")
  endif()
endforeach()
file(WRITE "${OUT_CORE}" "${core}")
file(READ "${OUT_CORE}" hex HEX)
append_asset("core.js" "${hex}")
file(REMOVE "${OUT_CC}.one")

get_property(table GLOBAL PROPERTY ASSET_TABLE)
file(APPEND "${OUT_CC}.tmp" "struct Entry { std::string_view name; std::string_view bytes; };\nconst Entry kAssets[] = {\n${table}};\n}  // namespace\n\nstd::string_view asset(std::string_view name) {\n  for (const auto& e : kAssets)\n    if (e.name == name) return e.bytes;\n  return {};\n}\n\n}  // namespace pelorin\n")
file(RENAME "${OUT_CC}.tmp" "${OUT_CC}")

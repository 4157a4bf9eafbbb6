# Writes Hashwick's check list: "MD5X", the dialog's title line and one
# "<pack>" = "<digest>" pair per pack, names relative to the game folder
# with "/" (a "\" would escape the next character inside quotes), CR LF.
#   cmake -D game=<folder> -D packs=<pack|...> -D out=<Check.mdx> -P checklist.cmake
string(REPLACE "|" ";" packs "${packs}")
set(crlf "\r\n")
set(text "MD5X${crlf}[Property]${crlf}Title = \"Yuunagi Station (Sorvane sample game)\"${crlf}[CheckCode]${crlf}")
foreach(pack IN LISTS packs)
  file(RELATIVE_PATH name ${game} ${pack})
  file(MD5 ${pack} digest)
  string(TOLOWER "${digest}" digest)
  string(APPEND text "\"${name}\" = \"${digest}\"${crlf}")
endforeach()
file(WRITE ${out}.tmp "${text}")
file(RENAME ${out}.tmp ${out})

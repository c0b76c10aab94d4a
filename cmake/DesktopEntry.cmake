# Writes Tessary's desktop entry (the "tsy:" link handler and the opener of
# note shortcut files) with the command that starts it, as absolute paths:
# a desktop finds the entry's program whether or not its folder is on PATH.
#
#   cmake -DTEMPLATE=<resources/app/tessary.desktop> -DOUTPUT=<file>
#         "-DCOMMAND=<word>;<word>;..." [-DNAME=<shown name>] -P DesktopEntry.cmake
#
# COMMAND is the program and its first arguments, one list item a word; "%U"
# (the links) is added. The words go into Exec unquoted, so that every
# launcher reads them alike (xdg-open's generic launcher keeps quotes as part
# of a word): a word holding a space or another character the desktop entry
# format reserves stops the script instead.
cmake_minimum_required(VERSION 3.25)
foreach(required TEMPLATE OUTPUT COMMAND)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "DesktopEntry.cmake needs -D${required}=...")
  endif()
endforeach()

set(exec "")
foreach(word IN LISTS COMMAND)
  # Reserved in Exec (space, tab, newline, " ' \ > < ~ | & ; $ * ? # ( ) `)
  # and "%", which would start a field code.
  if(word MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`%]")
    message(FATAL_ERROR "\"${word}\" holds a character a desktop entry's Exec cannot carry unquoted; "
                        "use a path without spaces or shell characters")
  endif()
  string(APPEND exec " ${word}")
endforeach()
string(STRIP "${exec}" exec)

file(READ "${TEMPLATE}" text)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${exec} %U" text "${text}")
if(DEFINED NAME)
  string(REGEX REPLACE "\nName=[^\n]*" "\nName=${NAME}" text "${text}")
endif()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${OUTPUT}" "${text}")

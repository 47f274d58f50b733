# Run by `cmake --install` (and by CPack, which installs the same way): writes the application's
# desktop entry for the prefix of this installation and installs it. The entry names the program by
# its full installed path, because the prefix is known only now (`--prefix` may differ from the one
# configured) and a launcher refuses an entry whose bare program name is not on its PATH, as
# ~/.local/bin often is not.
#
# Expects: QUOR_ENTRY_IDENTIFIER, QUOR_ENTRY_PRODUCT (escaped for a desktop entry value),
# QUOR_ENTRY_BINARY, QUOR_ENTRY_BINDIR, QUOR_ENTRY_DATADIR, QUOR_ENTRY_WORKDIR.
if(IS_ABSOLUTE "${QUOR_ENTRY_BINDIR}")
    set(program "${QUOR_ENTRY_BINDIR}/${QUOR_ENTRY_BINARY}")
else()
    set(program "${CMAKE_INSTALL_PREFIX}/${QUOR_ENTRY_BINDIR}/${QUOR_ENTRY_BINARY}")
endif()
if(IS_ABSOLUTE "${QUOR_ENTRY_DATADIR}")
    set(applications "${QUOR_ENTRY_DATADIR}/applications")
else()
    set(applications "${CMAKE_INSTALL_PREFIX}/${QUOR_ENTRY_DATADIR}/applications")
endif()

# The Exec key's own quoting: a path with a space or another reserved character is put in double
# quotes, where ", `, $ and \ take a backslash; then, as every string value, backslashes are
# doubled; a field code's % is doubled either way.
set(exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[\n\r]")
    message(FATAL_ERROR "The installation prefix \"${CMAKE_INSTALL_PREFIX}\" holds a line break: no desktop entry can name it")
endif()

# One file per prefix, so installs into two prefixes at once do not write over each other's.
string(MD5 prefix_hash "${CMAKE_INSTALL_PREFIX}")
set(entry "${QUOR_ENTRY_WORKDIR}/${prefix_hash}/${QUOR_ENTRY_IDENTIFIER}.desktop")
file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=${QUOR_ENTRY_PRODUCT}
Exec=${exec}
Icon=${QUOR_ENTRY_IDENTIFIER}
StartupWMClass=${QUOR_ENTRY_IDENTIFIER}
StartupNotify=true
Terminal=false
Categories=Network;
")
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${entry}")

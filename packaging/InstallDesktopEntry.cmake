# Installs one desktop entry with its Exec= naming the installed program by its whole path, so
# that the menu and auto-launch start this install whatever PATH the session has. Run by
# include() after TOVARIS_ENTRY (the source file), TOVARIS_ENTRY_COPIES (a folder for the
# filled-in copy, which file(INSTALL) then installs) and TOVARIS_APP_DIR are set.
file(READ "${TOVARIS_ENTRY}" _text)
set(_program "${CMAKE_INSTALL_PREFIX}/${TOVARIS_APP_DIR}/")
# A path with characters that the desktop-entry rules reserve is quoted, with \ " ` $ escaped.
if(_program MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" _program "${_program}")
  string(REGEX REPLACE "\nExec=([^ \n]+)" "\nExec=\"${_program}\\1\"" _text "${_text}")
else()
  string(REGEX REPLACE "\nExec=" "\nExec=${_program}" _text "${_text}")
endif()
# One folder of copies per destination: installs into other places may run at the same time.
string(MD5 _destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
get_filename_component(_leaf "${TOVARIS_ENTRY}" NAME)
set(_copy "${TOVARIS_ENTRY_COPIES}/${_destination}/${_leaf}")
file(WRITE "${_copy}" "${_text}")
file(INSTALL "${_copy}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")

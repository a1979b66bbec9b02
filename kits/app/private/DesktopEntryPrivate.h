// The desktop entries that launch programs by signature, and their Exec lines.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace BPrivate {

// The desktop entry that launches `signature`: the first installed default of the mimeapps.list
// files, else the first entry whose MimeType= lists it, by data folder precedence and then by
// file name. Only valid application entries count (Type=Application, an Exec, not Hidden).
// B_ENTRY_NOT_FOUND when there is none. `terminal`, when given, says whether the entry asks to be
// run in a terminal (Terminal=true).
status_t find_desktop_entry(const char* signature, std::string* path, std::string* exec,
	bool* terminal = nullptr);
// Splits an Exec value into arguments by the desktop-entry rules: string escapes first, then
// words split at spaces, double quotes with \", \`, \$ and \\ inside, "%%" for a percent sign,
// and every field code dropped (an argument that was only a field code goes). B_BAD_VALUE for an
// unterminated quote or an empty command.
status_t split_exec(const std::string& exec, std::vector<std::string>* arguments);
// The folders searched for entries, most important first: the user's data folder, then the
// system's (XDG_DATA_DIRS), each with "/applications".
std::vector<std::string> desktop_application_folders();

} // namespace BPrivate

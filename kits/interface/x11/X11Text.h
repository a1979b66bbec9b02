// Text as the X server's older properties and targets carry it: STRING is Latin-1, the rest of
// the kit speaks UTF-8.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// `code` (a Unicode code point) appended as UTF-8; nothing beyond U+10FFFF.
void AppendUTF8(std::string* out, uint32 code);
// The UTF-8 text as Latin-1; false, with `latin1` incomplete, for a text with any character
// outside it: such a text is not offered as STRING rather than offered with characters lost.
bool ToLatin1(const std::string& utf8, std::string* latin1);
std::string FromLatin1(const std::string& latin1);

} // namespace BPrivate

// How gob shows names as text: decoded from their stored bytes, and never
// with a control character that a terminal would obey.
#pragma once

#include <string>
#include <string_view>

namespace gobtools {

// One part of a stored name as UTF-8 text: as it is when valid UTF-8,
// otherwise read as Windows-1252.
std::string DecodedPart(std::string_view stored);
// A stored name as UTF-8 text, decoded part by part ("\\" and "/" between
// parts stay), so that each part valid as UTF-8 shows as stored.
std::string DecodedName(std::string_view stored);
// A name as a terminal is shown it: decoded (utf8) or its bytes as stored,
// each control character a '?' (below 0x20 and 0x7F; decoded, U+0080 to
// U+009F too).
std::string ShownName(std::string_view stored, bool utf8);
// The run's choice for Shown: decoded where the user reads UTF-8.
void ShowNamesDecoded(bool utf8);
// ShownName in the run's choice; for every name, file name or argument that
// gob writes as text.
std::string Shown(std::string_view name);
// A JSON string literal of UTF-8 text, quotes included; DEL and the C1
// controls escaped too.
std::string JsonString(std::string_view utf8);
std::string HexBytes(std::string_view bytes);

}  // namespace gobtools

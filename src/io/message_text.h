// Text from outside (a file's line, a player's answer, a request) quoted in a message for a
// terminal: nothing in it can move the cursor, clear the screen or set the title.
#pragma once

#include <string>
#include <string_view>

namespace mill::io {

// `text` in double quotes: printable ASCII and well-formed UTF-8 as they are; a double quote
// and a backslash behind a backslash; tab, newline and return as \t, \n, \r; every other
// control byte, DEL, an invalid byte and a UTF-8 byte-order mark as \xNN.
std::string quotedText(std::string_view text);

// The same without the quotes, for text shown inside a message of its own.
std::string escapedText(std::string_view text);

// A whole message as it is, lines and tabs and quotes kept, but with every other control
// byte, DEL, an invalid byte and a byte-order mark as \xNN: the last step before a message
// that may hold outside text is written to a terminal.
std::string terminalText(std::string_view text);

}  // namespace mill::io

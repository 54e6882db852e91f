#include "io/message_text.h"

#include <cstdint>
#include <cstdio>

namespace mill::io {

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    low = lead == 0xe0 ? 0xa0 : 0x80;
    high = lead == 0xed ? 0x9f : 0xbf;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xbf) {
      return 0;
    }
  }
  // The C1 controls (U+0080 to U+009F), which some terminals obey, and the byte-order mark.
  if ((lead == 0xc2 && byte(1) <= 0x9f) || (lead == 0xef && byte(1) == 0xbb && byte(2) == 0xbf)) {
    return 0;
  }
  return length;
}

void appendByte(std::string& out, std::uint8_t byte) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", byte);
  out += hex;
}

// Quoting escapes the quote, the backslash, tab, newline and return besides; a whole message
// keeps them as they are, but for the return, which could make a line overwrite itself.
std::string escaped(std::string_view text, bool quoting) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7f) {
      if (quoting && (byte == '"' || byte == '\\')) {
        out += '\\';
      }
      out += static_cast<char>(byte);
      ++at;
    } else if (!quoting && (byte == '\t' || byte == '\n')) {
      out += static_cast<char>(byte);
      ++at;
    } else if (byte == '\t' || byte == '\n' || byte == '\r') {
      out += byte == '\t' ? "\\t" : byte == '\n' ? "\\n" : "\\r";
      ++at;
    } else if (const std::size_t length = byte >= 0x80 ? sequenceLength(text, at) : 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      appendByte(out, byte);
      ++at;
    }
  }
  return out;
}

}  // namespace

std::string escapedText(std::string_view text) {
  return escaped(text, true);
}

std::string terminalText(std::string_view text) {
  return escaped(text, false);
}

std::string quotedText(std::string_view text) {
  return '"' + escapedText(text) + '"';
}

}  // namespace mill::io

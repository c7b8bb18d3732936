#pragma once
// Windows-1251, the single-byte code page of the settings file and of the bytes on the wire.
#include <string>

// Decodes Windows-1251 bytes to UTF-8. The one unassigned byte (0x98) maps to U+0098.
std::string Cp1251ToUtf8(const std::string& bytes);

// Encodes UTF-8 text as Windows-1251. False when the text is no valid UTF-8 or holds a character
// the code page lacks; `out` is then unspecified.
bool Utf8ToCp1251(const std::string& text, std::string& out);

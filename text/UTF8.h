// UTF-8 decoding, encoding and stepping over engine text.
//
// Engine text is a length-counted byte string (std::string / std::string_view) that may hold
// 0x00 bytes. Positions are 1-based byte positions; length + 1 lies just past the end.
//
// One lenient character rule is shared by every function here: a lead byte followed by the
// right number of continuation bytes (0x80-0xBF) inside the string forms a character of 1 to 6
// bytes (overlong forms, surrogates and values up to 0x7FFFFFFF are accepted); any other byte
// is a one-byte character U+FFFD. None of these functions fails: positions outside the string
// are ignored as documented per function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glidra {

// Length in bytes (1-6) of the character that starts at 0-based byte offset `at` of s, and its
// value in *cp. REQUIRES: at < s.size().
int32_t UTF8DecodeAt(std::string_view s, size_t at, uint32_t* cp);

// Moves pos past the character at pos; unchanged when pos < 1 or pos > length.
void UTF8NextPos(std::string_view s, int32_t& pos);
// Moves pos back to the nearest earlier byte that is not a continuation byte (0 from position
// 1); unchanged when pos < 1 or pos > length + 1. Need not undo UTF8NextPos on malformed text.
void UTF8PrevPos(std::string_view s, int32_t& pos);
// The character's value at pos, or 0 when pos < 1 or pos > length.
uint32_t UTF8GetCodePoint(std::string_view s, int32_t pos);
// As UTF8GetCodePoint, and moves pos past the character (pos unchanged when outside).
uint32_t UTF8ReadCodePoint(std::string_view s, int32_t& pos);
// Number of characters by the character rule.
int32_t UTF8Length(std::string_view s);
// Deletes the byte at pos and the continuation bytes that follow it; pos then addresses the
// next character. Nothing happens when pos < 1 or pos > length.
void UTF8DeleteChar(std::string& s, int32_t pos);

// 1 to 6 bytes; values of 0x80000000 and above give EF BF BD (U+FFFD).
std::string CodePointToUTF8(uint32_t cp);
// Appends CodePointToUTF8(cp) to out without a temporary string.
void AppendCodePointUTF8(std::string& out, uint32_t cp);
// One or two UTF-16 units; surrogates, U+FFFE, U+FFFF and values above U+10FFFF give U+FFFD.
std::u16string CodePointToUTF16(uint32_t cp);
// Decodes s by the character rule and converts every value as CodePointToUTF16 does. The
// result is sized once from a counting pass.
std::u16string UTF8ToUTF16(std::string_view s);

} // namespace glidra

// Unicode 2.0 character properties and simple case mappings for U+0000-U+FFFF, from the
// engine's own tables (generated from the Unicode Character Database by
// tools/gen_unicode_tables.cpp into text/UnicodeTables.inc).
//
// A property word: bits 0-4 general category, 16-18 character class, 19 title flag,
// 20 has-upper, 21 has-lower, 22-31 signed case delta. Code points above U+FFFF have the word 0.
// No function here fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glidra {

extern const uint8_t UnicodeBlockIndex[1024];
extern const uint8_t UnicodeBlockData[];
extern const uint32_t UnicodePropertyTable[];

uint32_t UnicodeGetProperties(uint32_t c);
uint32_t UnicodeGetCategory(uint32_t c);
// Categories Lu, Ll, Lt, Lm, Lo and Nl.
bool UnicodeIsLetter(uint32_t c);
// Character class 4: U+0009-U+000D and categories Zs, Zl, Zp.
bool UnicodeIsWhiteSpace(uint32_t c);
uint32_t UnicodeToUpper(uint32_t c);
uint32_t UnicodeToLower(uint32_t c);
// Every character of s upper-cased by the simple mapping; undecodable bytes become U+FFFD
// (EF BF BD) and overlong forms come out in their shortest form.
std::string UTF8UpperCase(std::string_view s);

} // namespace glidra

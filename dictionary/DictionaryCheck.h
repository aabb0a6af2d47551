// A structural check of a compiled dictionary file: everything the compiler promises about the
// byte layout, so that glidra-dict check, a fuzzer or a test can tell a well-formed file from a
// damaged one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glidra {

// The longest word the compiler writes: a line of 4096 bytes (MaxWordListLine), upper-cased,
// each undecodable byte becoming the 3 bytes of U+FFFD.
inline constexpr size_t MaxWordBytes = 3 * 4096;

struct TDictionaryEntry {
  std::string Shape;
  std::string Word;
};

// Checks file against the layout the compiler writes and returns its entries in file order.
// Checked: every offset and record lies inside the file; the word index is a permutation of
// the entries sorted by word; the entries are sorted by shape; the string records lie back to
// back in entry order (shape, then word) from the end of the entry table; no word is longer than
// MaxWordBytes (checked before any distance is computed); TreeOffset is the end
// of the strings; node records follow each other in pre-order up to the end of the file; the
// root holds entry 0's word and every node the word record of the first entry with its word;
// no two nodes hold equal words; a child in slot k is at Levenshtein distance k + 1 from its
// parent; empty slots are 0; a node with children has 16 slots more than the slot whose child
// last grew its array; every entry's word is found by walking the tree. The empty dictionary
// is exactly 16 bytes.
//
// Throws TDamagedError "Dictionary offset N: <what>" naming the first violation and its offset.
// Time and memory grow with the file's size, never with the square of a word's length beyond
// MaxWordBytes.
std::vector<TDictionaryEntry> CheckDictionaryFile(std::string_view file);

} // namespace glidra

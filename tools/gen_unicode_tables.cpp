// Writes text/UnicodeTables.inc from a UnicodeData.txt of the Unicode Character Database:
//   gen_unicode_tables <UnicodeData.txt> <UnicodeTables.inc>
// Exits with 1 and a message on stderr when the data is malformed or does not fit the
// table layout documented in text/Unicode.h.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CodePointCount = 0x10000;
constexpr uint32_t BlockSize = 64;

struct TRecord {
  uint32_t CodePoint;
  std::string Name, Category, Upper, Lower, Title;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ';')) fields.push_back(field);
  if (!line.empty() && line.back() == ';') fields.emplace_back();
  return fields;
}

uint32_t ParseHex(const std::string& text, size_t lineNumber) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
    throw std::runtime_error("line " + std::to_string(lineNumber) + ": bad code point \"" + text +
                             "\"");
  return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

uint32_t CategoryNumber(const std::string& name, size_t lineNumber) {
  // Initial and final quotation marks count as opening and closing punctuation.
  static const std::map<std::string, uint32_t> numbers = {
      {"Lu", 1},  {"Ll", 2},  {"Lt", 3},  {"Lm", 4},  {"Lo", 5},  {"Mn", 6},
      {"Me", 7},  {"Mc", 8},  {"Nd", 9},  {"Nl", 10}, {"No", 11}, {"Zs", 12},
      {"Zl", 13}, {"Zp", 14}, {"Cc", 15}, {"Cf", 16}, {"Co", 18}, {"Cs", 19},
      {"Pd", 20}, {"Ps", 21}, {"Pi", 21}, {"Pe", 22}, {"Pf", 22}, {"Pc", 23},
      {"Po", 24}, {"Sm", 25}, {"Sc", 26}, {"Sk", 27}, {"So", 28}};
  const auto it = numbers.find(name);
  if (it == numbers.end())
    throw std::runtime_error("line " + std::to_string(lineNumber) + ": unknown category \"" + name +
                             "\"");
  return it->second;
}

uint32_t CharacterClass(uint32_t cp, uint32_t category) {
  switch (category) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 10:
    return 7;
  case 26:
    return 6;
  case 23:
    return 5;
  case 12:
  case 13:
  case 14:
    return 4;
  case 6:
  case 8:
  case 9:
    return 3;
  case 15:
    return cp >= 0x09 && cp <= 0x0D ? 4 : 1;
  case 16:
    return 1;
  default:
    return 0;
  }
}

uint32_t PropertyWord(const TRecord& r, size_t lineNumber) {
  const uint32_t cp = r.CodePoint;
  const uint32_t category = CategoryNumber(r.Category, lineNumber);
  uint32_t word = category | CharacterClass(cp, category) << 16;
  const uint32_t upper = r.Upper.empty() ? cp : ParseHex(r.Upper, lineNumber);
  const uint32_t lower = r.Lower.empty() ? cp : ParseHex(r.Lower, lineNumber);
  const uint32_t title = r.Title.empty() ? upper : ParseHex(r.Title, lineNumber);
  if (category == 3 || title != upper) word |= 1u << 19;
  const bool hasUpper = upper != cp, hasLower = lower != cp;
  const int64_t upperDelta = int64_t{cp} - upper, lowerDelta = int64_t{lower} - cp;
  if (hasUpper && hasLower && upperDelta != lowerDelta)
    throw std::runtime_error("line " + std::to_string(lineNumber) +
                             ": upper and lower mapping have different distances");
  const int64_t delta = hasUpper ? upperDelta : hasLower ? lowerDelta : 0;
  if (delta < -512 || delta > 511)
    throw std::runtime_error("line " + std::to_string(lineNumber) +
                             ": case mapping too far for a 10-bit delta");
  if (hasUpper) word |= 1u << 20;
  if (hasLower) word |= 1u << 21;
  return word | (static_cast<uint32_t>(delta) & 0x3FF) << 22;
}

std::vector<uint32_t> ReadProperties(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open \"" + path + "\"");
  std::vector<uint32_t> words(CodePointCount, 0);
  std::string line;
  size_t lineNumber = 0;
  int64_t previous = -1;
  bool inRange = false;
  TRecord rangeStart;
  size_t rangeLine = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto f = Split(line);
    if (f.size() < 15)
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": expected 15 fields");
    const TRecord r{ParseHex(f[0], lineNumber), f[1], f[2], f[12], f[13], f[14]};
    if (int64_t{r.CodePoint} <= previous)
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": code points out of order");
    previous = r.CodePoint;
    const bool first = r.Name.ends_with(", First>"), last = r.Name.ends_with(", Last>");
    if (inRange != last)
      throw std::runtime_error("line " + std::to_string(lineNumber) + ": unmatched range entry");
    if (first) {
      inRange = true;
      rangeStart = r;
      rangeLine = lineNumber;
      continue;
    }
    if (last) {
      inRange = false;
      const uint32_t word = PropertyWord(rangeStart, rangeLine);
      for (uint32_t cp = rangeStart.CodePoint; cp <= r.CodePoint && cp < CodePointCount; ++cp)
        words[cp] = word;
    } else if (r.CodePoint < CodePointCount) {
      words[r.CodePoint] = PropertyWord(r, lineNumber);
    }
  }
  if (inRange) throw std::runtime_error("range entry without its last line");
  return words;
}

void WriteBytes(std::ostream& out, const std::vector<uint8_t>& bytes) {
  for (size_t k = 0; k < bytes.size(); ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%u,", k % 16 == 0 ? "    " : " ", unsigned{bytes[k]});
    out << text << (k % 16 == 15 || k + 1 == bytes.size() ? "\n" : "");
  }
}

void WriteTables(const std::vector<uint32_t>& words, const std::string& inputName,
                 const std::string& path) {
  // Property index 0 is the word 0 of unassigned code points; the rest in order of first use.
  std::vector<uint32_t> properties{0};
  std::map<uint32_t, uint8_t> propertyIndex{{0, 0}};
  std::vector<uint8_t> blockIndex, blockData;
  // Keyed by the block's bytes as a string: GCC 12 at -O3 misreads vector comparisons as overreads.
  std::map<std::string, uint8_t> blockSlot;
  for (uint32_t block = 0; block < CodePointCount / BlockSize; ++block) {
    std::string entries;
    for (uint32_t cp = block * BlockSize; cp < (block + 1) * BlockSize; ++cp) {
      auto [it, added] = propertyIndex.try_emplace(words[cp], 0);
      if (added) {
        if (properties.size() > 255) throw std::runtime_error("more than 256 property words");
        it->second = static_cast<uint8_t>(properties.size());
        properties.push_back(words[cp]);
      }
      entries.push_back(static_cast<char>(it->second));
    }
    auto [it, added] = blockSlot.try_emplace(entries, 0);
    if (added) {
      if (blockSlot.size() > 256) throw std::runtime_error("more than 256 distinct blocks");
      it->second = static_cast<uint8_t>(blockSlot.size() - 1);
      blockData.insert(blockData.end(), entries.begin(), entries.end());
    }
    blockIndex.push_back(it->second);
  }

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create \"" + path + "\"");
  out << "// Generated by tools/gen_unicode_tables.cpp from " << inputName << "; do not edit.\n"
      << "// " << blockSlot.size() << " distinct blocks of 64 code points, " << properties.size()
      << " distinct property words.\n\n"
      << "const uint8_t UnicodeBlockIndex[1024] = {\n";
  WriteBytes(out, blockIndex);
  out << "};\n\nconst uint8_t UnicodeBlockData[" << blockData.size() << "] = {\n";
  WriteBytes(out, blockData);
  out << "};\n\nconst uint32_t UnicodePropertyTable[" << properties.size() << "] = {\n";
  for (size_t k = 0; k < properties.size(); ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X,", properties[k]);
    out << (k % 8 == 0 ? "    " : " ") << text
        << (k % 8 == 7 || k + 1 == properties.size() ? "\n" : "");
  }
  out << "};\n";
  out.close();
  if (!out) throw std::runtime_error("cannot write \"" + path + "\"");
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_unicode_tables <UnicodeData.txt> <UnicodeTables.inc>\n";
    return 2;
  }
  try {
    const std::string input = argv[1];
    const size_t slash = input.find_last_of("/\\");
    WriteTables(ReadProperties(input), slash == std::string::npos ? input : input.substr(slash + 1),
                argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "gen_unicode_tables: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

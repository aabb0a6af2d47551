/*
 * Tests a file's layout from a few integers only: the header, the first and last entry records,
 * the last word's length and the root record. Each is read through a lambda that gives -1 for any
 * offset without 4 bytes behind it. The first disagreement is returned as a phrase, or "" when
 * none is found.
 */
#include "dictionary/DictionaryFormat.h"

namespace glidra::worddict {

std::string LayoutProblem(std::string_view file) {
  const int64_t size = static_cast<int64_t>(file.size());
  // The integer at offset, or -1 outside the file.
  const auto at = [&](int64_t offset) -> int64_t {
    if (offset < 0 || offset > size - 4) return -1;
    return DecodeInt32(file.data() + offset);
  };
  const int64_t n = at(EntryCountAt), treeOffset = at(TreeOffsetAt);
  // With n = 2 the string area starts at 8 + 4·2 + 12·2 = 40, so a file of under 40 bytes fails
  // here.
  if (n < 0 || StringAreaAt(n) > size) return "its entry count does not fit its size";
  if (n == 0) return file == EmptyDictionary ? "" : "it is not the empty dictionary";
  const int64_t lastWord = at(EntryRecordAt(n, n - 1) + 4);
  const int64_t lastLength = at(lastWord);
  if (at(EntryRecordAt(n, 0)) != StringAreaAt(n) || lastLength < 0 ||
      lastWord + 4 + lastLength != treeOffset)
    return "its strings do not lie between the entry table and the tree";
  const int64_t slots = at(treeOffset + 4);
  if (at(treeOffset) != at(EntryRecordAt(n, 0) + 4) || slots < 0 ||
      ChildSlotAt(treeOffset, slots) > size)
    return "it has no root record";
  return "";
}

} // namespace glidra::worddict

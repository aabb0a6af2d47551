/*
 * Turns the grid positions that SetLayout gives the keys into pixel rectangles and centres, with
 * each row centred horizontally in the drawing area.
 */
#include "keyboard/Keyboard.h"

namespace glidra {

void TGlidraKeyboard::LayOutKeys(int32_t width, int32_t height) {
  if (RowCount <= 0 || ColumnCount <= 0) {
    KeyWidth = 0;
    KeyHeight = 0;
    return;
  }
  KeyWidth = static_cast<double>(width) / ColumnCount;
  KeyHeight = static_cast<double>(height) / RowCount;
  double y = 0;
  for (const std::vector<int32_t>& row : LayoutData.Rows) {
    // Shorter rows are centred. With 905 pixels and 13 columns a key is about 69.6 wide, so a
    // 10-key row starts about 104.4 pixels in.
    double x = (width - static_cast<double>(row.size()) * KeyWidth) * 0.5;
    for (const int32_t index : row) {
      TGlidraKey& key = LayoutData.Keys[static_cast<size_t>(index)];
      key.X = x + KeyWidth * 0.5;
      key.Y = y + KeyHeight * 0.5;
      key.Left = x;
      key.Top = y;
      key.Right = x + KeyWidth - 1;
      key.Bottom = y + KeyHeight - 1;
      x = x + KeyWidth;
    }
    y = y + KeyHeight;
  }
}

} // namespace glidra

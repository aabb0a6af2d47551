#include "keyboard/Glidra.h"

namespace glidra {

void TGlidra::LayOutKeys(int32_t W, int32_t H) {
  KeyWidth = static_cast<double>(W) / ColumnCount;
  KeyHeight = static_cast<double>(H) / RowCount;
  double y = 0;
  for (const std::vector<int32_t>& row : LayoutData.Rows) {
    double x = (W - static_cast<double>(row.size()) * KeyWidth) * 0.5;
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

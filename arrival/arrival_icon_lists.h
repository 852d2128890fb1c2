// The icon lists of the arrived-mail list: which base icons its two image
// lists hold, each with the overlays added after it, and which of the two
// sizes the mail icons take. wx-free.
#pragma once

#include <vector>

struct CIconListBase {
  int baseId;
  std::vector<int> overlayIds;  // in the order they are added
};
// The mail icons: one base per list tab, each with its overlays.
const std::vector<CIconListBase>& GetMailIconListPlan();
// The tree items: account and mail bases of both tabs with their overlays.
const std::vector<CIconListBase>& GetTreeIconListPlan();
// Which of the two icon sizes the mail icons take at this DPI.
int SelectMailIconSizeIndex(int dpi);

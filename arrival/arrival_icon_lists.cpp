/*
 * Hands out fixed tables, built on the first call and kept until the program ends, so the
 * references stay valid.
 */
#include "arrival/arrival_icon_lists.h"

const std::vector<CIconListBase>& GetMailIconListPlan() {
  static const std::vector<int> overlays = {607, 608, 606, 610, 611, 612, 609, 614, 613};
  static const std::vector<CIconListBase> plan = {{604, overlays}, {605, overlays}};
  return plan;
}

const std::vector<CIconListBase>& GetTreeIconListPlan() {
  static const std::vector<int> account = {220, 219};
  static const std::vector<int> mail = {287, 464, 224, 236, 245, 291, 249, 301, 302, 288};
  // Order is position: counting from 0, each base followed by its overlays, 223 comes at 6 and 293
  // at 17, so an inserted ID shifts those after it.
  static const std::vector<CIconListBase> plan = {{222, account}, {294, account}, {223, mail}, {293, mail}};
  return plan;
}

int SelectMailIconSizeIndex(int dpi) { return dpi >= 168 ? 1 : 0; }

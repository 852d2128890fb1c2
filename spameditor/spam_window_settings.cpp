/*
 * Moves the window's state out of the settings and back again. Both directions use the same column
 * mapping, so a width returns to the slot it was read from, and storing compares each value first
 * to learn whether a save is needed.
 */
#include "spameditor/spam_window_settings.h"

#include <algorithm>

namespace {

// Indexed by shown column minus one: column 3 is stored at index 2, column 4 at 4 and column 6 at
// 3.
constexpr int kColumnSetting[6] = {0, 1, 2, 4, 5, 3};

template <typename T, typename V>
void Store(T& field, V value, bool& changed) {
  // Converted before the comparison, so that the field is compared with exactly what would be
  // stored in it.
  const T v = static_cast<T>(value);
  if (field != v) {
    field = v;
    changed = true;
  }
}

}  // namespace

int SpamColumnSettingIndex(int column) { return column >= 1 && column <= 6 ? kColumnSetting[column - 1] : -1; }

CSpamWindowState SpamWindowStateFrom(const CSpamSettings& s) {
  CSpamWindowState w;
  w.posX = s.m_nPosX;
  w.posY = s.m_nPosY;
  w.width = s.m_nPosWidth;
  w.height = s.m_nPosHeight;
  w.treeWidth = s.m_nPosTreeWidth;
  for (int c = 1; c <= 6; ++c) w.columnTwips[static_cast<size_t>(c - 1)] = s.m_nColumnWidth[SpamColumnSettingIndex(c)];
  w.sort.column = s.m_nSortSubItem;
  w.sort.direction = s.m_bSortSwitch != FALSE;
  w.visibleSameness = s.m_bVisibleSameness != FALSE;
  w.insertTop = s.m_bInsertTop != FALSE;
  w.keyword = s.m_strSpamFilterKeyword;
  for (const CString& k : s.m_strFilterKeywordList) {
    // Gaps close up here: slots "a", "", "b" load as "a", "b", and the next store writes them to
    // the first two slots and reports a change.
    if (!k.IsEmpty()) w.history.push_back(k);
  }
  return w;
}

void MarkSpamWindowDefaults(CSpamWindowState& w, const CSpamSettings& defaults) {
  const CSpamWindowState d = SpamWindowStateFrom(defaults);
  w.treeWidthDefault = d.treeWidth;
  w.columnTwipsDefault = d.columnTwips;
}

bool StoreSpamWindowState(CSpamSettings& s, const CSpamWindowState& w) {
  bool changed = false;
  Store(s.m_nPosX, w.posX, changed);
  Store(s.m_nPosY, w.posY, changed);
  Store(s.m_nPosWidth, w.width, changed);
  Store(s.m_nPosHeight, w.height, changed);
  Store(s.m_nPosTreeWidth, w.treeWidth, changed);
  for (int c = 1; c <= 6; ++c) {
    Store(s.m_nColumnWidth[SpamColumnSettingIndex(c)], w.columnTwips[static_cast<size_t>(c - 1)], changed);
  }
  Store(s.m_nSortSubItem, w.sort.column, changed);
  Store(s.m_bSortSwitch, w.sort.direction ? TRUE : FALSE, changed);
  Store(s.m_bVisibleSameness, w.visibleSameness ? TRUE : FALSE, changed);
  if (s.m_strSpamFilterKeyword != w.keyword) {
    s.m_strSpamFilterKeyword = w.keyword;
    changed = true;
  }
  const size_t n = std::size(s.m_strFilterKeywordList);
  for (size_t i = 0; i < n; ++i) {
    // Slots beyond the history are emptied, so old keywords do not come back; history entries
    // beyond the last slot are not stored.
    const CString k = i < w.history.size() ? w.history[i] : CString();
    if (s.m_strFilterKeywordList[i] != k) {
      s.m_strFilterKeywordList[i] = k;
      changed = true;
    }
  }
  return changed;
}

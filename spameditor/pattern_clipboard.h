// The pattern clipboard of the spam list window: the patterns cut or
// copied in an entry property dialog, for a paste into the same or a later
// dialog. The entry list view owns it. wx-free; GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "mailmodel/spam_pattern.h"

class CPatternClipboard {
 public:
  bool IsEmpty() const { return m_patterns.empty(); }
  int GetSize() const { return static_cast<int>(m_patterns.size()); }
  const CSpamPattern& GetAt(int i) const { return *m_patterns[static_cast<size_t>(i)]; }
  // The patterns were cut: a paste moves them, and empties the clipboard.
  bool IsCut() const { return m_bCut; }

  void Clear() {
    m_patterns.clear();
    m_bCut = false;
  }
  // Copies of the patterns, in order.
  void SetCopies(const std::vector<const CSpamPattern*>& patterns) {
    Clear();
    for (const CSpamPattern* p : patterns) m_patterns.push_back(std::make_unique<CSpamPattern>(*p));
  }
  // The patterns themselves, taken out of their list.
  void SetCut(std::vector<std::unique_ptr<CSpamPattern>> patterns) {
    m_patterns = std::move(patterns);
    m_bCut = true;
  }
  // What a paste inserts: copies, or the cut patterns themselves (which
  // leaves the clipboard empty).
  std::vector<std::unique_ptr<CSpamPattern>> TakeForPaste() {
    std::vector<std::unique_ptr<CSpamPattern>> out;
    if (m_bCut) {
      out = std::move(m_patterns);
      Clear();
      return out;
    }
    for (const auto& p : m_patterns) out.push_back(std::make_unique<CSpamPattern>(*p));
    return out;
  }

 private:
  std::vector<std::unique_ptr<CSpamPattern>> m_patterns;
  bool m_bCut = false;
};

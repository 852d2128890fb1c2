/*
 * Keeps the listed notices in a deque in order of arrival, so the front is the next one to be
 * pushed out. Add hands out a key, TakeForShow trades that key for the content once, and Remove
 * drops the entry. Each operation holds the one lock for its whole search or change.
 */
#include "controls/countdown_box_list.h"

CCountdownMsgBoxList::Added CCountdownMsgBoxList::Add(const CCountdownBoxContent& content, bool dropSameText) {
  // The content is copied before the lock is taken, so other threads do not wait for the copy.
  auto listed = std::make_shared<const CCountdownBoxContent>(content);
  std::lock_guard<std::mutex> lock(m_mutex);
  Added added;
  if (dropSameText)
    for (const Entry& e : m_boxes)
      if (e.content->text == content.text) return added;
  if (m_boxes.size() >= kMaxListedBoxes) {
    added.pushedOut = m_boxes.front().key;
    added.pushedOutShown = m_boxes.front().shown;
    m_boxes.pop_front();
  }
  added.box = m_nextKey++;
  // Zero means "none" in Added, so the counter steps over it when it wraps: after the largest UINT
  // comes 1.
  if (m_nextKey == 0) m_nextKey = 1;
  m_boxes.push_back({added.box, std::move(listed), false});
  return added;
}

bool CCountdownMsgBoxList::ContainsText(const CString& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Entry& e : m_boxes)
    if (e.content->text == text) return true;
  return false;
}

std::shared_ptr<const CCountdownBoxContent> CCountdownMsgBoxList::TakeForShow(UINT box) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Entry& e : m_boxes)
    if (e.key == box) {
      // A key brought twice gets its content the first time only, so no second window is made for
      // one notice.
      if (e.shown) return nullptr;
      e.shown = true;
      return e.content;
    }
  return nullptr;
}

void CCountdownMsgBoxList::Remove(UINT box) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
    if (it->key == box) {
      m_boxes.erase(it);
      return;
    }
}

int CCountdownMsgBoxList::IndexOf(UINT box) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (size_t i = 0; i < m_boxes.size(); ++i)
    if (m_boxes[i].key == box) return static_cast<int>(i);
  return -1;
}

size_t CCountdownMsgBoxList::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes.size();
}

#include "app/error_box_list.h"

#include "platform/format.h"

CString ErrorTextForLog(const CString& text) {
  CString out = text;
  out.Replace(L"\r\n", L" ");
  out.Replace(L"\n", L" ");
  out.Replace(L"\r", L" ");
  return out;
}

CString FormatExceptionMessage(const CStringA& text, DWORD code) {
  CString wide(text);
  CString out = code ? CString(FormatW(L"%s - SEH Exception Code=%X", wide.GetString(), code)) : wide;
  if (out.GetLength() > kExceptionMessageChars - 1) out = out.Left(kExceptionMessageChars - 1);
  return out;
}

CErrorBoxList::Added CErrorBoxList::Add(const CString& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Added added;
  for (const Box& b : m_boxes)
    if (b.text == text) return added;
  if (m_boxes.size() >= kMaxErrorBoxes) {
    added.closed = m_boxes.front().id;
    m_boxes.pop_front();
  }
  added.box = m_nextId++;
  if (m_nextId == 0) m_nextId = 1;
  m_boxes.push_back({added.box, text});
  return added;
}

void CErrorBoxList::Remove(UINT box) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
    if (it->id == box) {
      m_boxes.erase(it);
      return;
    }
}

bool CErrorBoxList::ContainsText(const CString& text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Box& b : m_boxes)
    if (b.text == text) return true;
  return false;
}

size_t CErrorBoxList::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes.size();
}

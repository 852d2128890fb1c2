// The error messages any thread may raise: the log form of the text, the
// exception form, and the list of error boxes open at the moment, which
// shows a text only once and never more than five boxes (a sixth closes
// the oldest). The list is thread-safe; the boxes themselves are made on
// the GUI thread.
#pragma once

#include <deque>
#include <mutex>

#include "platform/cstring.h"
#include "platform/types.h"

constexpr size_t kMaxErrorBoxes = 5;
// The exception text's room, terminator included.
constexpr int kExceptionMessageChars = 256;

// The text as a log line: every line break becomes a blank.
CString ErrorTextForLog(const CString& text);
// "%s - SEH Exception Code=%X", or the text alone for code 0; cut to the
// room of its buffer on a character boundary.
CString FormatExceptionMessage(const CStringA& text, DWORD code);

class CErrorBoxList {
 public:
  struct Added {
    UINT box = 0;     // the new box's id; 0: the text is shown already
    UINT closed = 0;  // a box pushed out to make room, 0 none
  };
  Added Add(const CString& text);
  // The user closed it (ids not listed are ignored).
  void Remove(UINT box);
  bool ContainsText(const CString& text) const;
  size_t GetCount() const;

 private:
  struct Box {
    UINT id;
    CString text;
  };
  mutable std::mutex m_mutex;
  std::deque<Box> m_boxes;
  UINT m_nextId = 1;
};

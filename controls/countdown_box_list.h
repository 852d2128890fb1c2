// CCountdownMsgBoxList: the program's open notices, oldest first, at most
// five. A notice is listed on any thread (an access thread's error, the
// spam engine's pattern report) as plain content under a key; only the
// GUI thread makes its window, when command 608 brings the key. A sixth
// notice pushes the oldest out: one whose window is up is handed back to
// be closed (as by Cancel), one that never got a window is simply gone, so
// a late 608 for it finds nothing and touches nothing.
//
// Every operation takes the list's lock, so a search never meets a list
// that another thread is changing. The windows are the caller's: the list
// holds keys and contents, never a window.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "controls/countdown_box.h"

constexpr size_t kMaxListedBoxes = 5;

class CCountdownMsgBoxList {
 public:
  struct Added {
    UINT box = 0;          // the new notice's key; 0: not listed (its text is shown already)
    UINT pushedOut = 0;    // the oldest, taken off to make room; 0 none
    bool pushedOutShown = false;  // its window is up: close it
  };
  // Any thread. dropSameText: nothing is listed when a listed notice has
  // the same text (checked and added under one hold of the lock).
  Added Add(const CCountdownBoxContent& content, bool dropSameText = true);
  // Any thread: a listed notice has exactly this text.
  bool ContainsText(const CString& text) const;
  // GUI thread, on command 608: the content of a listed notice whose
  // window is not made yet, now marked as shown; null for a key that is no
  // longer listed or is shown already.
  std::shared_ptr<const CCountdownBoxContent> TakeForShow(UINT box);
  // Its window is gone (or will never be made).
  void Remove(UINT box);
  // Its place in the list, -1 when not listed.
  int IndexOf(UINT box) const;
  size_t GetCount() const;

 private:
  struct Entry {
    UINT key;
    std::shared_ptr<const CCountdownBoxContent> content;
    bool shown;
  };
  mutable std::mutex m_mutex;
  std::deque<Entry> m_boxes;
  UINT m_nextKey = 1;
};

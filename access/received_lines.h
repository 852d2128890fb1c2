// CReceivedLines: the socket's queue of received lines (without their line
// ends), oldest first. The lines' bytes sit back to back in one buffer that
// is reused once the queue has emptied, so a received line costs no
// allocation of its own: a fetch queues every line of every message.
//
// The reading side takes a line as a view (FrontView) that stays valid
// until the next change of the queue; front(), back(), operator[] and the
// iterators give copies as CStringA for callers that keep a line.
//
// Threads: one, the socket's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"

class CReceivedLines {
 public:
  // The buffer keeps at most this much capacity once the queue empties: one
  // long pass must not hold its size for the rest of the access.
  static constexpr size_t kKeptBytes = 4u << 20;

  bool empty() const { return m_nHead == m_spans.size(); }
  size_t size() const { return m_spans.size() - m_nHead; }

  // Line i (0 is the oldest) as a view into the queue's buffer; valid until
  // the queue changes.
  std::string_view View(size_t i) const {
    const Span& s = m_spans[m_nHead + i];
    return std::string_view(m_bytes).substr(s.at, s.size);
  }
  std::string_view FrontView() const { return View(0); }
  CStringA front() const { return Copy(FrontView()); }
  CStringA back() const { return Copy(View(size() - 1)); }
  CStringA operator[](size_t i) const { return Copy(View(i)); }

  void push_back(std::string_view line) {
    m_spans.push_back(Span{m_bytes.size(), line.size()});
    m_bytes.append(line);
  }
  void push_back(const CStringA& line) { push_back(line.view()); }
  void push_back(const char* line) { push_back(std::string_view(line)); }
  void push_back(const std::string& line) { push_back(std::string_view(line)); }
  void pop_front() {
    if (++m_nHead == m_spans.size()) {
      clear();
    } else if (m_nHead >= kCompactAfter && m_nHead * 2 >= m_spans.size()) {
      Compact();
    }
  }
  void pop_back() {
    m_bytes.resize(m_spans.back().at);
    m_spans.pop_back();
    if (empty()) clear();
  }
  void clear() {
    m_spans.clear();
    m_nHead = 0;
    m_bytes.clear();
    if (m_bytes.capacity() > kKeptBytes) std::string().swap(m_bytes);
  }

  class const_iterator {
   public:
    const_iterator(const CReceivedLines& lines, size_t i) : m_lines(&lines), m_i(i) {}
    CStringA operator*() const { return (*m_lines)[m_i]; }
    const_iterator& operator++() {
      ++m_i;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return m_i == other.m_i; }
    bool operator!=(const const_iterator& other) const { return m_i != other.m_i; }

   private:
    const CReceivedLines* m_lines;
    size_t m_i;
  };
  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, size()); }

  bool operator==(const CReceivedLines& other) const {
    if (size() != other.size()) return false;
    for (size_t i = 0; i < size(); ++i) {
      if (View(i) != other.View(i)) return false;
    }
    return true;
  }
  bool operator!=(const CReceivedLines& other) const { return !(*this == other); }

 private:
  struct Span {
    size_t at;
    size_t size;
  };
  // A queue that never empties (a server that keeps sending while lines
  // are left for later) drops its taken lines now and then, so that its
  // memory follows what waits, not what passed.
  static constexpr size_t kCompactAfter = 1024;

  static CStringA Copy(std::string_view line) { return CStringA(std::string(line)); }
  void Compact() {
    const size_t from = m_spans[m_nHead].at;
    m_bytes.erase(0, from);
    m_spans.erase(m_spans.begin(), m_spans.begin() + static_cast<std::ptrdiff_t>(m_nHead));
    for (Span& s : m_spans) s.at -= from;
    m_nHead = 0;
  }

  std::string m_bytes;
  std::vector<Span> m_spans;
  size_t m_nHead = 0;
};

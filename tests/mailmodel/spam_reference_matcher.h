// A literal backtracking implementation of the pattern matcher's rules,
// step by step, used only to check the PCRE2 expressions the product builds
// (tests compare the two on tables and on many generated cases). Small
// inputs only: it recurses once per attempt and has no limits.
#pragma once

#include <string>
#include <string_view>

namespace spam_reference {

inline bool IsInvisibleUnit(wchar_t c) {
  return c == 0xAD || c == 0x34F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}
// In code points these are U+E0000 to U+E007F, U+E0100 to U+E01EF and U+1D173 to U+1D17A. For
// example, DB40 DC00 gives 0x10000 + (0x340 << 10) + 0 = 0xE0000.
inline bool IsInvisiblePair(wchar_t h, wchar_t l) {
  if (h == 0xDB40) return (l >= 0xDC00 && l <= 0xDC7F) || (l >= 0xDD00 && l <= 0xDDEF);
  if (h == 0xD834) return l >= 0xDD73 && l <= 0xDD7A;
  return false;
}
// A carriage return (13) and a no-break space (0xA0) are no blanks here, although % refuses both
// in ClassAt.
inline bool IsBlankUnit(wchar_t c) {
  return c == 9 || c == 10 || c == 32 || c == 0x3000 || IsInvisibleUnit(c);
}
// The last range begins with the lead surrogate of U+20000 and takes in every low surrogate. A
// pair with a lower lead, such as D83D DE00, is outside with its first unit and inside with its
// second.
inline bool InCjk(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xD840 && c <= 0xDFFF);
}
inline bool IsPrintable(wchar_t c) { return c >= 0x21 && c <= 0x7E; }

// Walks both strings from the left. A class that can still grow is kept pending, and the rest of
// the pattern is tried by recursion at each place where the class may end. The strings are held as
// views, so they must outlive the matcher.
class Matcher {
 public:
  Matcher(std::wstring_view pattern, std::wstring_view text, int spaceMode)
      : m_p(pattern), m_t(text), m_mode(spaceMode) {}

  // The whole text must match, not a part of it. At the end of the text, the only pattern rest
  // that may be left over is * or one that begins with \0.
  bool Run() { return Attempt(0, 0); }

 private:
  // Gives 0 past the end, which a pattern could also contain, so the escape tests ask PEnd as
  // well.
  wchar_t P(size_t i) const { return i < m_p.size() ? m_p[i] : 0; }
  bool PEnd(size_t i) const { return i >= m_p.size(); }
  bool TEnd(size_t i) const { return i >= m_t.size(); }

  // Length of the invisible character at t, 0 when none.
  size_t InvisibleAt(size_t t) const {
    if (TEnd(t)) return 0;
    if (IsInvisibleUnit(m_t[t])) return 1;
    if (t + 1 < m_t.size() && IsInvisiblePair(m_t[t], m_t[t + 1])) return 2;
    return 0;
  }
  // Takes the string as an argument because mode 1 measures blank runs in the pattern as well as
  // in the text.
  size_t BlankAt(std::wstring_view s, size_t i) const {
    if (i >= s.size()) return 0;
    if (IsBlankUnit(s[i])) return 1;
    if (i + 1 < s.size() && IsInvisiblePair(s[i], s[i + 1])) return 2;
    return 0;
  }
  // Length of one character of class k at t (0 when it does not belong).
  // wild: the class is followed by a wildcard in the pattern.
  size_t ClassAt(wchar_t k, size_t t, bool wild, bool first) const {
    if (TEnd(t)) return 0;
    wchar_t c = m_t[t];
    switch (k) {
      case L'A':
        return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? 1 : 0;
      case L'a':
        return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) ? 1 : 0;
      case L'd':
        return (c >= '0' && c <= '9') ? 1 : 0;
      case L'h':
        return ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) ? 1 : 0;
      case L'H':
        return (c >= 0x3040 && c <= 0x309F) ? 1 : 0;
      case L'K':
        return (c >= 0x30A0 && c <= 0x30FF) ? 1 : 0;
      case L'e': {
        if (t + 1 < m_t.size() && c >= 0xD800 && c <= 0xDBFF && m_t[t + 1] >= 0xDC00 && m_t[t + 1] <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, so both units are taken as
          // one character.
          char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (m_t[t + 1] - 0xDC00);
          if ((cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x1D400 && cp <= 0x1D7FF)) return 2;
        }
        // Outside the two ranges the single unit decides: a Latin letter passes, a pair from
        // U+20000 up fails at its lead.
        return InCjk(c) ? 0 : 1;
      }
      case L'%':
        // Narrow at the start and before another wildcard, wider elsewhere: % alone matches a
        // followed by U+00E9, but cannot start on U+00E9.
        if (first || wild) return IsPrintable(c) ? 1 : 0;
        if (c == 0x20 || c == 0xA0 || c == 9 || c == 0x3000 || c == 13 || c == 10 || InCjk(c)) return 0;
        return 1;
      case L'*':
        return 1;
    }
    return 0;
  }

  bool Attempt(size_t p, size_t t) {
    // In mode 3 a match needs at least one invisible character, which f records. It starts afresh
    // in each recursive call, so what the caller skipped does not count there.
    bool f = m_mode != 3;
    wchar_t k = 0;
    bool forced = false;
    for (;;) {
      if (m_mode == 3) {
        while (size_t n = InvisibleAt(t)) {
          t += n;
          f = true;
        }
      }
      if (k == 0) {
        if (PEnd(p)) return TEnd(t) && f;
        wchar_t c = P(p);
        if (TEnd(t)) {
          std::wstring_view rest = m_p.substr(p);
          return (rest == L"*" || (rest.size() >= 2 && rest[0] == L'\\' && rest[1] == L'0')) && f;
        }
        // The character after an unknown escape is compared as it stands, so a space or line break
        // there starts no run in mode 1.
        if (forced) {
          forced = false;
          if (m_t[t] != c) return false;
          ++p;
          ++t;
          continue;
        }
        // The text needs at least as many blanks as the pattern, of whatever kind, and its whole
        // run is taken: two spaces match a tab and two line breaks, but not one space.
        if (c == L' ' && m_mode == 1) {
          size_t pp = p, pn = 0, tt = t, tn = 0;
          while (size_t n = BlankAt(m_p, pp)) {
            pp += n;
            ++pn;
          }
          while (size_t n = BlankAt(m_t, tt)) {
            tt += n;
            ++tn;
          }
          if (tn < pn) return false;
          p = pp;
          t = tt;
          continue;
        }
        if (c == L'\n' && m_mode == 1) {
          size_t pp = p, tt = t;
          while (pp < m_p.size() && m_p[pp] == L'\n') ++pp;
          while (tt < m_t.size() && m_t[tt] == L'\n') ++tt;
          if (tt - t < pp - p) return false;
          p = pp;
          t = tt;
          continue;
        }
        if (c == L'\\') {
          wchar_t e = P(p + 1);
          if (!PEnd(p + 1) && (e == L'%' || e == L'*' || e == L'?')) {
            if (m_t[t] != e) return false;
            p += 2;
            ++t;
            continue;
          }
          if (!PEnd(p + 1) && e == L'\\') {
            if (m_t[t] != L'\\') return false;
            p += 2;
            ++t;
            continue;
          }
          if (!PEnd(p + 1) && (e == L'A' || e == L'a' || e == L'd' || e == L'h' || e == L'H' || e == L'K' ||
                               e == L'e')) {
            // One character is compulsory and the pending class takes more: \d matches 7 and 742,
            // but not an empty text.
            size_t n = ClassAt(e, t, false, true);
            if (!n) return false;
            t += n;
            p += 2;
            k = e;
            continue;
          }
          if (m_t[t] != L'\\') return false;
          ++t;
          ++p;
          if (!PEnd(p)) forced = true;
          continue;
        }
        if (c == L'%') {
          if (!IsPrintable(m_t[t])) return false;
          ++t;
          ++p;
          k = L'%';
          continue;
        }
        // Unlike % and the letter classes, * takes nothing at first, so it may stay empty.
        if (c == L'*') {
          ++p;
          k = L'*';
          continue;
        }
        if (c == L'?' || c == m_t[t]) {
          ++p;
          ++t;
          continue;
        }
        return false;
      }
      // a class is pending
      if (PEnd(p)) {
        while (!TEnd(t)) {
          size_t n = ClassAt(k, t, false, false);
          if (!n) return false;
          t += n;
        }
        return f;
      }
      wchar_t c = P(p);
      if (c == L'\\' || c == L'*' || c == L'%' || c == L'?') {
        // Shortest first: the rest is tried before the class takes one more character. A class
        // that grows to the end of the text gets no further attempt, so %\0 matches a but not ab.
        if (Attempt(p, t)) return true;
        if (TEnd(t)) return false;
        size_t n = ClassAt(k, t, true, false);
        if (!n) return false;
        t += n;
        if (TEnd(t)) return false;
        continue;
      }
      // A literal follows, so recursion is needed only where that unit is found. A space is
      // compared here as one unit, even in mode 1.
      while (!TEnd(t)) {
        if (m_t[t] == c && Attempt(p + 1, t + 1)) return true;
        size_t n = ClassAt(k, t, false, false);
        if (!n) return false;
        t += n;
      }
      return false;
    }
  }

  std::wstring_view m_p;
  std::wstring_view m_t;
  int m_mode;
};

inline bool Match(std::wstring_view pattern, std::wstring_view text, int spaceMode) {
  return Matcher(pattern, text, spaceMode).Run();
}

}  // namespace spam_reference

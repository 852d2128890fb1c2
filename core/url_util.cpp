/*
 * Scans mail text and addresses by hand to find where an address starts, split it, match it
 * against exclusion items and sort lists. The templates at the top serve UTF-16 units and code
 * points alike, so FindUrlStart can run the same backward walk over either form. SplitUrlHostPath
 * builds on ParseUrl, and SortUniqueStrings on CompareUrlsIgnoringScheme. No state outlives a
 * call.
 */
#include "core/url_util.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

bool IsLineTerminator(wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029; }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The exceptions come first because the ranges below would swallow them: U+2044, U+2215,
// U+2460-U+24FF and U+29F8 lie inside 0x2000-0x30FF, and the units 0xDD30-0xDD49 inside
// 0xD840-0xDFFF.
bool IsDelimiterUnit(wchar_t c) {
  if ((c >= 0xDD30 && c <= 0xDD49) || (c >= 0x2460 && c <= 0x24FF) || c == 0x2044 || c == 0x2215 || c == 0x29F8) {
    return false;
  }
  if (c <= 0x20 || c == 0xA0 || c == 0x3000) return true;
  if ((c >= 0xFF01 && c <= 0xFF60) || (c >= 0x2000 && c <= 0x30FF) || (c >= 0x2E80 && c <= 0x9FFF) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xD840 && c <= 0xDFFF)) {
    return true;
  }
  switch (c) {
    case L'"':
    case L'\'':
    case L'<':
    case L'>':
    case L'{':
    case L'}':
    case L'[':
    case L']':
    case L'(':
    case L')':
      return true;
    default:
      return false;
  }
}

bool IsDelimiterCodePoint(char32_t cp) {
  if ((cp >= 0x1D400 && cp <= 0x1D7FF) || (cp >= 0x1F100 && cp <= 0x1F1FF)) return false;
  if (cp >= 0x10000) return cp >= 0x20000 && cp <= 0x3FFFF;
  return IsDelimiterUnit(static_cast<wchar_t>(cp));
}

// Text that ends inside the literal is a mismatch, so i may lie at or past the end and callers
// need no length check of their own.
template <typename View>
bool MatchesAt(View s, size_t i, const char* literal) {
  for (size_t k = 0; literal[k]; ++k) {
    if (i + k >= s.size() || s[i + k] != static_cast<typename View::value_type>(literal[k])) return false;
  }
  return true;
}

template <typename View>
bool ReadsHttpAt(View s, size_t i) {
  return MatchesAt(s, i, "http") && (MatchesAt(s, i + 4, "://") || MatchesAt(s, i + 4, "s://"));
}

template <typename View>
bool AfterSrcOrHref(View s, size_t pos) {
  if (pos >= s.size() || s[pos] != '=') return false;
  // The length tests keep pos - 3 and pos - 4 from wrapping below zero. Only the letters directly
  // before "=" are compared, so "data-src=" counts as well.
  return (pos >= 3 && MatchesAt(s, pos - 3, "src")) || (pos >= 4 && MatchesAt(s, pos - 4, "href"));
}

// The backward walk of FindUrlStart over units or code points.
template <typename View, typename IsDelimiter>
long long WalkToUrlStart(View s, size_t pos, IsDelimiter isDelimiter) {
  if (s.empty()) return kUrlStartNotFound;
  size_t i = pos < s.size() ? pos : s.size() - 1;
  for (;;) {
    if (ReadsHttpAt(s, i)) {
      if (i == 0 || s[i - 1] == ':' || isDelimiter(s[i - 1]) || AfterSrcOrHref(s, i - 1)) {
        return static_cast<long long>(i);
      }
    }
    if (isDelimiter(s[i])) return kUrlStartNone;
    if (i == 0) return kUrlStartNotFound;
    --i;
  }
}

std::wstring_view AfterScheme(const CString& s) {
  const size_t p = s.view().find(L"://");
  return p == std::wstring_view::npos ? std::wstring_view() : s.view().substr(p + 3);
}

bool IsStartBoundary(wchar_t c) { return c == L'"' || c == L'.' || c == L'/' || c == L':' || c == L'@'; }
bool IsItemEndPunctuation(wchar_t c) {
  return c == L'"' || c == L'&' || c == L'.' || c == L'/' || c == L'=' || c == L'?';
}

// A "/" in the item other than those of its first "//".
bool HasPathSlash(std::wstring_view item) {
  const size_t first = item.find(L'/');
  if (first == std::wstring_view::npos) return false;
  if (first + 1 < item.size() && item[first + 1] == L'/') return item.find(L'/', first + 2) != std::wstring_view::npos;
  return true;
}

// item must not be empty, since front() and back() are read; IsUrlExcluded sees to that.
bool ItemMatches(std::wstring_view url, std::wstring_view item) {
  const size_t pos = url.find(item);
  if (pos == std::wstring_view::npos) return false;
  const size_t query = url.find(L'?');
  if (query != std::wstring_view::npos && pos > query) return false;
  const size_t scheme = url.find(L"://");
  if (scheme != std::wstring_view::npos) {
    const size_t slash = url.find(L'/', scheme + 3);
    if (slash != std::wstring_view::npos && pos > slash + 1) return false;
  }
  const bool start = IsStartBoundary(item.front()) || pos == 0 || IsStartBoundary(url[pos - 1]);
  if (!start) return false;
  const size_t end = pos + item.size();
  return IsItemEndPunctuation(item.back()) || end == url.size() || url[end] == L'"' || url[end] == L'/' ||
         HasPathSlash(item);
}

// Merge sort that keeps equal items in order and needs nothing of the
// comparison but an answer, so an inconsistent order cannot hurt it.
void StableSortUrls(std::vector<CString>& items) {
  const size_t n = items.size();
  std::vector<CString> buffer(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t a = lo;
      size_t b = mid;
      size_t k = lo;
      while (a < mid && b < hi) {
        // Taking from the right run only when strictly less keeps equal items in their order.
        if (CompareUrlsIgnoringScheme(items[b], items[a]) < 0) {
          buffer[k++] = std::move(items[b++]);
        } else {
          buffer[k++] = std::move(items[a++]);
        }
      }
      while (a < mid) buffer[k++] = std::move(items[a++]);
      while (b < hi) buffer[k++] = std::move(items[b++]);
    }
    items.swap(buffer);
  }
}

}  // namespace

CUrlPart ParseUrl(const CString& text) {
  const std::wstring_view s = text.view();
  CUrlPart part;

  // Web address.
  if (MatchesAt(s, 0, "http")) {
    size_t i = 4;
    if (i < s.size() && s[i] == L's') ++i;
    if (MatchesAt(s, i, "://")) {
      i += 3;
      if (i < s.size() && s[i] == L'/') ++i;
      size_t j = i;
      while (j < s.size() && s[j] != L'/') ++j;
      if (j > i) {
        if (j < s.size()) ++j;  // the host's slash
        const std::wstring_view rest = s.substr(j);
        bool ok = rest.empty() || rest[0] != L'/';
        for (size_t k = 1; ok && k < rest.size(); ++k) {
          if (IsLineTerminator(rest[k])) ok = false;
        }
        if (ok) {
          part.kind = kUrlKindWeb;
          part.site = CString(std::wstring(s.substr(0, j)));
          part.path = CString(std::wstring(rest));
          return part;
        }
      }
    }
  }

  // Mail address: exactly one "@" with text on both sides.
  const size_t at = s.find(L'@');
  if (at != std::wstring_view::npos && s.find(L'@', at + 1) == std::wstring_view::npos && at + 1 < s.size()) {
    std::wstring_view address;
    if (MatchesAt(s, 0, "mailto:") && at > 7) {
      address = s.substr(7);
    } else if (at > 0) {
      address = s;
    }
    if (!address.empty()) {
      part.kind = kUrlKindMailOrTel;
      part.path = CString(std::wstring(address));
      return part;
    }
  }

  // Telephone number.
  if (MatchesAt(s, 0, "tel:") && s.size() > 4) {
    bool ok = true;
    for (size_t k = 4; k < s.size() && ok; ++k) ok = (s[k] >= L'0' && s[k] <= L'9') || s[k] == L'-';
    if (ok) {
      part.kind = kUrlKindMailOrTel;
      part.path = text;
      return part;
    }
  }

  part.kind = kUrlKindWeb;
  part.site = text;
  return part;
}

CUrlHostPath SplitUrlHostPath(const CString& text) {
  const CUrlPart part = ParseUrl(text);
  CUrlHostPath result;
  result.kind = part.kind;
  result.site = part.site;
  result.path = part.path;
  // Mail and telephone texts leave before the split, so a "?" in them stays in path, and query and
  // fileName stay empty.
  if (part.kind == kUrlKindMailOrTel) return result;
  // The query is cut off before the last slash is sought, so a slash inside it cannot start the
  // file name: "a/b?c=d/e" gives path "a/b", fileName "b" and query "?c=d/e".
  const int q = result.path.Find(L'?');
  if (q >= 0) {
    result.query = result.path.Mid(q);
    result.path = result.path.Left(q);
  }
  const int slash = result.path.ReverseFind(L'/');
  result.fileName = slash >= 0 ? result.path.Mid(slash + 1) : result.path;
  return result;
}

int CompareUrlsIgnoringScheme(const CString& a, const CString& b) {
  const std::wstring_view ra = AfterScheme(a);
  const std::wstring_view rb = AfterScheme(b);
  const bool both = a.view().find(L"://") != std::wstring_view::npos && b.view().find(L"://") != std::wstring_view::npos;
  const int r = both ? ra.compare(rb) : a.view().compare(b.view());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IsUrlExcluded(const CString& url, const CStringArray& items) {
  for (const CString& item : items) {
    if (!item.IsEmpty() && ItemMatches(url.view(), item.view())) return true;
  }
  return false;
}

int FindUrlStart(std::wstring_view text, size_t pos) {
  const size_t limit = pos < text.size() ? pos : text.size();
  bool pairBefore = false;
  // A low surrogate read alone can look like a delimiter: U+1D400 is 0xD835 0xDC00, and 0xDC00
  // would stop the walk although the code point does not. So a pair beginning before pos forces
  // the code point path; pairs further right cannot affect a walk to the left.
  for (size_t i = 0; i < limit && i + 1 < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) {
      pairBefore = true;
      break;
    }
  }
  if (!pairBefore) {
    const long long r = WalkToUrlStart(text, pos, IsDelimiterUnit);
    return static_cast<int>(r);
  }
  // Code points, with the UTF-16 offset of each.
  std::u32string points;
  std::vector<size_t> offsets;
  points.reserve(text.size());
  offsets.reserve(text.size());
  size_t target = 0;
  bool targetSet = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!targetSet && i >= pos) {
      target = points.size();
      targetSet = true;
    }
    offsets.push_back(i);
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      points.push_back(0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) +
                       (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      // Without this, a pos on the low half would be taken for the next code point, as i skips
      // that half.
      if (!targetSet && i + 1 == pos) {  // pos inside the pair: the pair itself
        target = points.size() - 1;
        targetSet = true;
      }
      ++i;
    } else {
      points.push_back(static_cast<char32_t>(text[i]));
    }
  }
  if (!targetSet) target = points.size();
  const long long r = WalkToUrlStart(std::u32string_view(points), target, IsDelimiterCodePoint);
  if (r < 0) return static_cast<int>(r);
  return static_cast<int>(offsets[static_cast<size_t>(r)]);
}

size_t FindHttpUrlU32(std::u32string_view text) {
  const size_t p = text.find(U"http");
  if (p == std::u32string_view::npos) return std::u32string_view::npos;
  return ReadsHttpAt(text, p) ? p : std::u32string_view::npos;
}

wchar_t IsUrlDelimiterChar(wchar_t c) { return IsDelimiterUnit(c) ? c : 0; }

char32_t IsUrlDelimiterCodePoint(char32_t cp) { return IsDelimiterCodePoint(cp) ? cp : 0; }

char32_t IsUrlDelimiterCodePointW(char32_t cp) { return IsUrlDelimiterCodePoint(cp); }

bool IsAfterSrcOrHref(std::wstring_view text, size_t pos) { return AfterSrcOrHref(text, pos); }

bool IsAfterSrcOrHrefU32(std::u32string_view text, size_t index) { return AfterSrcOrHref(text, index); }

void SortUniqueStrings(CStringArray& items, bool sort) {
  std::vector<CString> list;
  list.reserve(static_cast<size_t>(items.GetSize()));
  for (const CString& s : items) {
    if (!s.IsEmpty()) list.push_back(s);
  }
  if (sort) StableSortUrls(list);
  std::unordered_set<std::wstring> seen;
  seen.reserve(list.size());
  items.RemoveAll();
  for (const CString& s : list) {
    if (seen.insert(s.str()).second) items.Add(s);
  }
}

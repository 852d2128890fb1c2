#include "htmltext/html_to_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/app_services.h"
#include "core/charset.h"
#include "core/charset_guess.h"
#include "core/log_file.h"
#include "core/transfer_decoding.h"
#include "htmltext/html_document.h"
#include "htmltext/html_text_scanner.h"
#include "mailbase/kept_mappings.h"
#include "mailbase/mail_lines.h"
#include "mailbase/wide_scan.h"
#include "platform/codepage.h"
#include "platform/compact_text.h"
#include "platform/stored_units.h"
#include "platform/text_scan.h"

namespace {

using wide_scan::IsScriptSpace;

// The markup steps work on UTF-8: every marker they look for is ASCII
// (which no byte of a longer UTF-8 sequence can be), and a text a quarter
// the size of its wide form is copied by each step.

char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// needle is lower-case ASCII.
bool MarkerAt(std::string_view text, size_t pos, std::string_view needle) {
  if (pos > text.size() || needle.size() > text.size() - pos) return false;
  for (size_t k = 0; k < needle.size(); ++k) {
    if (LowerByte(text[pos + k]) != needle[k]) return false;
  }
  return true;
}

size_t FindMarker(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty()) return from;
  const char first = needle[0];
  if (first < 'a' || first > 'z') {
    // A first byte without case: the library's byte search finds it.
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
      i = text.find(first, i);
      if (i == std::string_view::npos || i + needle.size() > text.size()) break;
      if (MarkerAt(text, i, needle)) return i;
    }
    return std::string_view::npos;
  }
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (LowerByte(text[i]) == first && MarkerAt(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

// The code point at pos of valid UTF-8 and its length in bytes.
size_t DecodeAt(std::string_view t, size_t pos, char32_t& cp) {
  const auto b = static_cast<unsigned char>(t[pos]);
  size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (pos + len > t.size()) len = t.size() - pos;
  cp = len == 1 ? b : (b & (0xFF >> (len + 1)));
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(t[pos + k]) & 0x3F);
  return len;
}

// The length of the white-space character at pos (as "\s" reads it), 0
// when there is none.
size_t ScriptSpaceAt(std::string_view t, size_t pos) {
  if (pos >= t.size()) return 0;
  char32_t cp = 0;
  const size_t len = DecodeAt(t, pos, cp);
  return cp <= 0xFFFF && IsScriptSpace(static_cast<wchar_t>(cp)) ? len : 0;
}

// One optional white-space character after a match.
size_t SkipOneSpace(std::string_view text, size_t pos) { return pos + ScriptSpaceAt(text, pos); }

// Each step reads one buffer and writes the other, and the two swap; a
// step that only removes (inPlace) writes over what it has read in the
// same buffer, so that a large mail is not held twice.
struct Buffers {
  std::string text;
  std::string out;
  bool inPlace = false;
  size_t written = 0;
  // Keeps text[from, from + length), after what was kept before.
  void Keep(size_t from, size_t length) {
    if (!inPlace) {
      out.append(text, from, length);
      return;
    }
    if (length > 0 && written != from) std::memmove(text.data() + written, text.data() + from, length);
    written += length;
  }
  void Next() {
    if (inPlace) {
      text.resize(written);
      written = 0;
      return;
    }
    text.swap(out);
    out.clear();
  }
};

// The places of the '<' that may open a comment, an img or link tag or a
// removed block (a '<' followed by '!', 'i', 'l', 's' or 'n', any case),
// found once for the removal passes that look for them: each pass walks
// these instead of every '<' of the markup, and hands the next pass their
// places in its own output. A removal can give the '<' before it a new
// neighbour, so that one joins the list there. False where the markup has
// so many that the list would take more than an eighth of its size (the
// passes then look at every '<').
bool FindOpenCandidates(std::string_view text, std::vector<uint32_t>& at) {
  at.clear();
  if (text.size() >= UINT32_MAX) return false;
  const size_t limit = text.size() / 32 + 64;
  const size_t n = text.size();
  // The bytes that may follow such a '<', in either case.
  static constexpr std::array<bool, 256> kOpens = [] {
    std::array<bool, 256> opens{};
    for (const unsigned char c : std::string_view("!iIlLsSnN")) opens[c] = true;
    return opens;
  }();
  // Most '<' open other tags: that is told before anything is called.
  auto opens = [&](size_t i) { return i + 1 < n && kOpens[static_cast<unsigned char>(text[i + 1])]; };
  auto add = [&](size_t i) {
    if (at.size() >= limit) return false;
    at.push_back(static_cast<uint32_t>(i));
    return true;
  };
  size_t i = 0;
#if defined(__x86_64__)
  // Markup has a '<' every few dozen bytes, and few of them open one of
  // these: sixteen places at a time, a '<' and the byte after it are told
  // together (that byte with bit 5 set, which makes the letters small and
  // also lets 0x01 pass as '!': the table has the last word).
  {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (; i + 17 <= n; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const unsigned opening = ByteMask(x, '<');
      if (opening == 0) continue;
      const __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), _mm_set1_epi8(0x20));
      const unsigned next = ByteMask(y, '!') | ByteMask(y, 'i') | ByteMask(y, 'l') | ByteMask(y, 's') | ByteMask(y, 'n');
      for (unsigned flags = opening & next; flags != 0; flags &= flags - 1) {
        const size_t lt = i + static_cast<size_t>(std::countr_zero(flags));
        if (opens(lt) && !add(lt)) return false;
      }
    }
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time, each '<' by its flag in the word.
    for (uint64_t word = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, text.data() + i, sizeof word);
      for (uint64_t flags = BytesEqualFlags(word, '<'); flags != 0; flags &= flags - 1) {
        const size_t lt = i + static_cast<size_t>(std::countr_zero(flags)) / 8;
        if (opens(lt) && !add(lt)) return false;
      }
    }
  }
#endif
  for (; i < n; ++i) {
    if (text[i] == '<' && opens(i) && !add(i)) return false;
  }
  return true;
}

// The next "</td>" or "</th>" (any case) at or after from, or npos: where
// a table cell's end tag stands. Markup has an end tag every few dozen
// bytes and few of them close a cell (rows and tables end with "</t"
// too), so sixteen places at a time all five bytes are told together,
// the letters with bit 5 set (only 'T' and 't' become 't', and so for 'd'
// and 'h': every flag is a match).
size_t FindCellClose(std::string_view text, size_t from) {
  const size_t n = text.size();
  size_t i = from;
#if defined(__x86_64__)
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const __m128i caseBit = _mm_set1_epi8(0x20);
  for (; i + 20 <= n; i += 16) {
    auto load = [p, i](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k)); };
    const __m128i opening = _mm_cmpeq_epi8(load(0), _mm_set1_epi8('<'));
    if (_mm_movemask_epi8(opening) == 0) continue;
    const __m128i name = _mm_or_si128(load(3), caseBit);
    const __m128i cell = _mm_or_si128(_mm_cmpeq_epi8(name, _mm_set1_epi8('d')), _mm_cmpeq_epi8(name, _mm_set1_epi8('h')));
    __m128i match = _mm_and_si128(opening, _mm_cmpeq_epi8(load(1), _mm_set1_epi8('/')));
    match = _mm_and_si128(match, _mm_cmpeq_epi8(_mm_or_si128(load(2), caseBit), _mm_set1_epi8('t')));
    match = _mm_and_si128(match, _mm_and_si128(cell, _mm_cmpeq_epi8(load(4), _mm_set1_epi8('>'))));
    if (const unsigned flags = static_cast<unsigned>(_mm_movemask_epi8(match)); flags != 0) {
      return i + static_cast<size_t>(std::countr_zero(flags));
    }
  }
#endif
  for (; i + 5 <= n; ++i) {
    if (text[i] == '<' && text[i + 1] == '/' && LowerByte(text[i + 2]) == 't' &&
        (LowerByte(text[i + 3]) == 'd' || LowerByte(text[i + 3]) == 'h') && text[i + 4] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The candidates of one pass in place: read in order, and written again at
// their places in what the pass writes, over the same list (a removal takes
// at least the candidate that opened it, so the list never grows).
struct CandidateWalk {
  std::vector<uint32_t>& at;
  size_t read = 0;
  size_t write = 0;
  size_t removed = 0;  // bytes removed before the read position
  // The next candidate at or after pos in the pass's input (npos: none).
  size_t Next(size_t pos) {
    while (read < at.size() && at[read] < pos) ++read;
    return read < at.size() ? at[read] : std::string_view::npos;
  }
  // The candidate at the read position was not removed.
  void KeepCurrent() {
    at[write++] = static_cast<uint32_t>(at[read] - removed);
    ++read;
  }
  // text[from, to) was removed (the candidates in it go); written is what
  // the pass has written so far, whose last byte now stands before what
  // follows the span.
  void Removed(size_t from, size_t to, std::string_view written) {
    while (read < at.size() && at[read] < to) ++read;
    removed += to - from;
    if (!written.empty() && written.back() == '<' && (write == 0 || at[write - 1] != written.size() - 1)) {
      at[write++] = static_cast<uint32_t>(written.size() - 1);
    }
  }
  // The pass ended: the rest stay.
  void Finish() {
    while (read < at.size()) KeepCurrent();
    at.resize(write);
  }
};

// Removes every "<open ... close>" span: the first close after each open,
// matches not overlapping. With no close after an open, no later open can
// find one either, so the pass ends there. open starts with '<'; with
// candidates (in place only) it is looked for at those alone.
void RemoveSpans(Buffers& b, std::string_view open, std::string_view close, bool noCase,
                 std::vector<uint32_t>* candidates) {
  const std::string_view text = b.text;
  auto opensAt = [&](size_t at) {
    return noCase ? MarkerAt(text, at, open) : text.compare(at, open.size(), open) == 0;
  };
  auto closeAfter = [&](size_t at) {
    return noCase ? FindMarker(text, close, at + open.size()) : text.find(close, at + open.size());
  };
  size_t pos = 0;
  if (candidates) {
    CandidateWalk walk{*candidates};
    for (size_t at = walk.Next(pos); at != std::string_view::npos; at = walk.Next(pos)) {
      if (!opensAt(at)) {
        walk.KeepCurrent();
        continue;
      }
      const size_t end = closeAfter(at);
      if (end == std::string_view::npos) break;
      b.Keep(pos, at - pos);
      pos = end + close.size();
      walk.Removed(at, pos, std::string_view(b.text.data(), b.written));
    }
    walk.Finish();
  } else {
    while (pos < text.size()) {
      const size_t at = noCase ? FindMarker(text, open, pos) : text.find(open, pos);
      if (at == std::string_view::npos) break;
      const size_t end = closeAfter(at);
      if (end == std::string_view::npos) break;
      b.Keep(pos, at - pos);
      pos = end + close.size();
    }
  }
  b.Keep(pos, text.size() - pos);
  b.Next();
}

// Removes style, script, noscript and iframe blocks: from "<name" to the
// first "</name>" after it, any case. A name without a closing tag after
// some start cannot match later either and is no longer looked for. With
// candidates, only those '<' are tried.
void RemoveBlocks(Buffers& b, const std::vector<uint32_t>* candidates) {
  static constexpr std::array<std::string_view, 4> kNames = {"style", "script", "noscript", "iframe"};
  const std::string_view text = b.text;
  std::array<bool, 4> dead{};
  std::array<size_t, 4> closeAt{};
  std::array<bool, 4> closeKnown{};
  size_t copied = 0;
  size_t pos = 0;
  size_t next = 0;  // the next candidate to try
  while (pos < text.size()) {
    size_t lt = std::string_view::npos;
    if (candidates) {
      while (next < candidates->size() && (*candidates)[next] < pos) ++next;
      if (next < candidates->size()) lt = (*candidates)[next];
    } else {
      lt = text.find('<', pos);
    }
    if (lt == std::string_view::npos) break;
    size_t end = std::string_view::npos;
    for (size_t k = 0; k < kNames.size() && end == std::string_view::npos; ++k) {
      if (dead[k] || !MarkerAt(text, lt + 1, kNames[k])) continue;
      const size_t from = lt + 1 + kNames[k].size();
      if (!closeKnown[k] || closeAt[k] < from) {
        const std::string closeTag = "</" + std::string(kNames[k]) + ">";
        closeAt[k] = FindMarker(text, closeTag, from);
        closeKnown[k] = true;
      }
      if (closeAt[k] == std::string_view::npos) {
        dead[k] = true;
        continue;
      }
      end = closeAt[k] + kNames[k].size() + 3;
    }
    if (end == std::string_view::npos) {
      pos = lt + 1;
      continue;
    }
    b.Keep(copied, lt - copied);
    copied = pos = end;
  }
  b.Keep(copied, text.size() - copied);
  b.Next();
}

// A pass that replaces, at each position where one of the trigger bytes
// stands, what match() recognises there: it returns the length matched
// (0: none) and appends the replacement (nothing in place). Runs between
// triggers are copied whole, and found by the library's byte search.
// Returns whether anything was replaced.
template <typename Match>
bool ReplacePass(Buffers& b, std::string_view triggers, Match match) {
  const std::string_view text = b.text;
  std::string replacement;
  size_t copied = 0;
  bool replaced = false;
  // The next place of each trigger byte at or after the search position.
  std::array<size_t, 2> next{};
  const size_t kinds = std::min<size_t>(triggers.size(), next.size());
  for (size_t k = 0; k < kinds; ++k) next[k] = text.find(triggers[k]);
  for (;;) {
    size_t i = std::string_view::npos;
    for (size_t k = 0; k < kinds; ++k) i = std::min(i, next[k]);
    if (i == std::string_view::npos) break;
    replacement.clear();
    const size_t n = match(text, i, replacement);
    size_t from = i + 1;
    if (n > 0) {
      b.Keep(copied, i - copied);
      if (!b.inPlace) b.out += replacement;
      copied = from = i + n;
      replaced = true;
    }
    for (size_t k = 0; k < kinds; ++k) {
      if (next[k] != std::string_view::npos && next[k] < from) next[k] = text.find(triggers[k], from);
    }
  }
  b.Keep(copied, text.size() - copied);
  b.Next();
  return replaced;
}

// The number of UTF-16 units of a UTF-8 character by its lead byte.
size_t UnitsOfLead(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

// The start of the character that ends at byte end (end > 0).
size_t CharStartBefore(std::string_view t, size_t end) {
  size_t s = end - 1;
  while (s > 0 && (static_cast<unsigned char>(t[s]) & 0xC0) == 0x80) --s;
  return s;
}

// A closing tag for documents that lost theirs. Counted in UTF-16 units
// as the reader's text is: from the last unit, walk back over blanks,
// tabs, no-break and ideographic spaces (not line ends, never to the
// first unit); unless "</html>" starts at or after ten units before
// that, one is added.
void AppendMissingClosingTag(std::string& html) {
  if (html.empty()) return;
  // Only the units near the end count, so the text is not counted whole.
  size_t end = html.size();
  for (;;) {
    const size_t s = CharStartBefore(html, end);
    if (s == 0) break;  // the first unit is never walked back over
    const std::string_view c(html.data() + s, end - s);
    if (c != " " && c != "\t" && c != "\xC2\xA0" && c != "\xE3\x80\x80") break;
    end = s;  // each of these is one unit
  }
  // i, the index of the last unit before end, must pass ten.
  size_t units = 0;
  for (size_t k = 0; k < end && units <= 11; ++k) {
    const auto c = static_cast<unsigned char>(html[k]);
    if ((c & 0xC0) != 0x80) units += UnitsOfLead(c);
  }
  if (units <= 11) return;
  // The character that holds unit i - 10 (a pair cut in two is searched
  // from its lead, which is no '<' either).
  size_t at = CharStartBefore(html, end);
  size_t back = UnitsOfLead(static_cast<unsigned char>(html[at]));  // units from at to end
  while (back < 11) {
    at = CharStartBefore(html, at);
    back += UnitsOfLead(static_cast<unsigned char>(html[at]));
  }
  if (FindMarker(html, "</html>", at) == std::string::npos) html += "</html>";
}

}  // namespace

void CHtmlToText::PrepareMarkupUtf8(std::string& html, BOOL mainHtml) {
  Buffers b;
  b.text = std::move(html);
  if (mainHtml && FindMarker(b.text, "<html", 0) == std::string::npos) {
    b.out.reserve(b.text.size() + 64);
    b.out = "<html><head></head><body>";
    b.out += b.text;
    b.out += "</body></html>";
    b.Next();
    b.out.shrink_to_fit();
  }
  // Everything up to the cell gaps only removes.
  b.inPlace = true;
  {
    std::vector<uint32_t> candidates;
    std::vector<uint32_t>* list = FindOpenCandidates(b.text, candidates) ? &candidates : nullptr;
    RemoveSpans(b, "<!--", "-->", false, list);
    RemoveSpans(b, "<img", ">", true, list);
    RemoveSpans(b, "<link", ">", true, list);
    RemoveBlocks(b, list);
  }
  // Filler characters and references spammers put between letters
  // (U+034F and U+2007), each removal with one white-space character after
  // it, in this order: a removal can bring the pieces of a later one
  // together.
  auto filler = [](std::string_view t, size_t i, std::string&) -> size_t {
    if (t.compare(i, 2, "\xCD\x8F") == 0) return SkipOneSpace(t, i + 2) - i;
    if (t.compare(i, 3, "\xE2\x80\x87") == 0) return SkipOneSpace(t, i + 3) - i;
    return 0;
  };
  auto softHyphen = [](std::string_view t, size_t i, std::string&) -> size_t {
    if (MarkerAt(t, i, "&shy;")) return SkipOneSpace(t, i + 5) - i;
    return 0;
  };
  auto fillerReference = [](std::string_view t, size_t i, std::string&) -> size_t {
    for (std::string_view ref : {std::string_view("&#847;"), std::string_view("&#8199;"), std::string_view("&#8203;")}) {
      if (t.substr(i, ref.size()) == ref) return SkipOneSpace(t, i + ref.size()) - i;
    }
    return 0;
  };
  auto pairRemover = [](std::string_view first, std::string_view second) {
    return [first, second](std::string_view t, size_t i, std::string&) -> size_t {
      if (!MarkerAt(t, i, first)) return 0;
      const size_t mid = SkipOneSpace(t, i + first.size());
      if (!MarkerAt(t, mid, second)) return 0;
      return SkipOneSpace(t, mid + second.size()) - i;
    };
  };
  auto zwnjNbsp = pairRemover("&zwnj;", "&nbsp;");
  auto nbspZwnj = pairRemover("&nbsp;", "&zwnj;");
  // Each removal looks only where its first byte stands, so one walk over
  // those bytes tells which of them find anything in the markup as it is.
  // A removal that finds nothing leaves the markup as it was and is not
  // run; once one has changed it, every later one runs over its result.
  std::array<bool, 5> finds{};
  {
    const std::string_view t = b.text;
    std::string unused;
    ForEachByteOf(t, "&\xCD\xE2", [&](size_t i) {
      if (t[i] != '&') {
        finds[0] = finds[0] || filler(t, i, unused) > 0;
        return;
      }
      finds[1] = finds[1] || softHyphen(t, i, unused) > 0;
      finds[2] = finds[2] || fillerReference(t, i, unused) > 0;
      finds[3] = finds[3] || zwnjNbsp(t, i, unused) > 0;
      finds[4] = finds[4] || nbspZwnj(t, i, unused) > 0;
    });
  }
  bool changed = false;
  auto run = [&](bool found, std::string_view triggers, auto& match) {
    if (changed || found) changed = ReplacePass(b, triggers, match) || changed;
  };
  run(finds[0], "\xCD\xE2", filler);
  run(finds[1], "&", softHyphen);
  run(finds[2], "&", fillerReference);
  run(finds[3], "&", zwnjNbsp);
  run(finds[4], "&", nbspZwnj);
  // Adjacent table cells keep a blank between their texts (which may add
  // one: a buffer of its own, only made where a pair of cells is there).
  // i stands at a cell's end tag, as FindCellClose found it.
  auto cellGap = [](std::string_view t, size_t i, std::string& out) -> size_t {
    const char first = t[i + 3];
    size_t p = i + 5;
    while (const size_t n = ScriptSpaceAt(t, p)) p += n;
    if (!MarkerAt(t, p, "<t")) return 0;
    const char second = p + 2 < t.size() ? t[p + 2] : 0;
    if (LowerByte(second) != 'd' && LowerByte(second) != 'h') return 0;
    out += "</t";
    out += first;
    out += "> <t";
    out += second;
    return p + 3 - i;
  };
  // In place, so that the markup is not held twice: a pair whose cells
  // stand apart by white space takes no more room than it had, and the
  // blanks of pairs that touch go in afterwards, from the end back.
  {
    std::string& t = b.text;
    const std::string_view view(t.data(), t.size());
    std::vector<size_t> blanks;  // where a blank goes, in the written text
    std::string replacement;
    size_t w = 0;
    size_t r = 0;
    for (size_t i = FindCellClose(view, 0); i != std::string_view::npos;) {
      replacement.clear();
      const size_t n = cellGap(view, i, replacement);
      if (n == 0) {
        i = FindCellClose(view, i + 5);
        continue;
      }
      if (w != r) std::memmove(t.data() + w, t.data() + r, i - r);
      w += i - r;
      if (replacement.size() <= n) {
        std::memcpy(t.data() + w, replacement.data(), replacement.size());
        w += replacement.size();
      } else {
        // "</tX>" and "<tY" with nothing between: the blank comes later.
        std::memcpy(t.data() + w, replacement.data(), 5);
        std::memcpy(t.data() + w + 5, replacement.data() + 6, 3);
        blanks.push_back(w + 5);
        w += 8;
      }
      r = i + n;
      i = FindCellClose(view, r);
    }
    if (r > 0) {
      if (w != r) std::memmove(t.data() + w, t.data() + r, t.size() - r);
      w += t.size() - r;
      t.resize(w);
    }
    if (!blanks.empty()) {
      size_t from = t.size();
      t.resize(t.size() + blanks.size());
      size_t to = t.size();
      for (size_t k = blanks.size(); k-- > 0;) {
        const size_t at = blanks[k];
        const size_t length = from - at;
        to -= length;
        std::memmove(t.data() + to, t.data() + at, length);
        t[--to] = ' ';
        from = at;
      }
    }
  }
  html = std::move(b.text);
  AppendMissingClosingTag(html);
}

std::wstring CHtmlToText::PrepareMarkup(std::wstring html, BOOL mainHtml) {
  std::string markup = WideToUtf8(html);
  html.clear();
  html.shrink_to_fit();
  PrepareMarkupUtf8(markup, mainHtml);
  return Utf8ToWide(markup);
}

void CHtmlToText::TidyStoredText(std::string& text) {
  // Each step writes over what it has read: nothing grows. CR, LF and the
  // blank are single bytes of the stored form; any other unit is read
  // whole where it matters.
  // The rendered text rarely holds a CR: the library's search tells first.
  if (std::memchr(text.data(), '\r', text.size()) != nullptr) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  }
  char* const data = text.data();
  const auto* base = reinterpret_cast<const unsigned char*>(data);
  const size_t n = text.size();
  auto unitAt = [base, n](size_t at, size_t& length) {
    const unsigned char* p = base + at;
    const uint32_t c = NextStoredUnit(p, base + n);
    length = static_cast<size_t>(p - (base + at));
    return c;
  };
  // Runs of two or more blank lines (white space only) become one blank
  // line; a single blank line stays. No blanks stand before a line end:
  // what is written before a line end is final, so they are taken back
  // as it is written.
  size_t w = 0;
  size_t pos = 0;
  bool lineStart = true;
  auto writeLineEnd = [data, &w]() {
    while (w > 0 && data[w - 1] == ' ') --w;
    data[w++] = '\n';
  };
  while (pos < n) {
    // Most lines start with a printable ASCII byte, which no white space
    // is: such a line is no blank line, and the run is not looked for.
    if (lineStart && (static_cast<unsigned char>(data[pos]) <= ' ' || static_cast<unsigned char>(data[pos]) >= 0x7F)) {
      size_t runEnd = pos;  // after the last LF of the blank lines from pos
      int blankLines = 0;
      size_t p = pos;
      while (p < n) {
        size_t q = p;
        while (q < n && text[q] != '\n') {
          size_t length = 0;
          const uint32_t c = unitAt(q, length);
          if (!IsScriptSpace(static_cast<wchar_t>(c))) break;
          q += length;
        }
        if (q >= n || text[q] != '\n') break;
        ++blankLines;
        p = runEnd = q + 1;
      }
      if (blankLines >= 2) {
        writeLineEnd();
        pos = runEnd;
        lineStart = true;
        continue;
      }
    }
    // Up to the next byte that may start a line end (LF, or the lead of
    // U+2028 and U+2029), the units are moved as they stand.
    const size_t stop = FindFirstByteOf(text, pos, "\n\xE2");
    if (stop > pos) {
      if (w != pos) std::memmove(data + w, data + pos, stop - pos);
      w += stop - pos;
      pos = stop;
      lineStart = false;
      if (pos >= n) break;
    }
    size_t length = 0;
    const uint32_t c = unitAt(pos, length);
    if (c == '\n') {
      writeLineEnd();
    } else {
      if (w != pos) std::memmove(data + w, data + pos, length);
      w += length;
    }
    pos += length;
    lineStart = c == '\n' || c == 0x2028 || c == 0x2029;
  }
  text.resize(w);
}

std::wstring CHtmlToText::TidyText(std::wstring text) {
  std::string stored;
  AppendStoredUnits(stored, text);
  text.clear();
  TidyStoredText(stored);
  return WideOfStoredUnits(stored);
}

CString CHtmlToText::ConvertHtmlToText(const CString& html, BOOL mainHtml) {
  return ConvertHtmlToTextUtf8(WideToUtf8(html.view()), mainHtml);
}

CString CHtmlToText::ConvertHtmlToTextUtf8(std::string html, BOOL mainHtml) {
  CCompactText text;
  ConvertHtmlToTextInto(std::move(html), mainHtml, text);
  return text.ToString();
}

void CHtmlToText::ConvertHtmlToTextInto(std::string markup, BOOL mainHtml, CCompactText& result) {
  PrepareMarkupUtf8(markup, mainHtml);
  CHtmlDocument document;
  std::string inner;
  bool hasBody = false;
  if (document.GetBodyTextInPlace(markup, inner, &hasBody)) {
    if (document.GetDroppedTags() > 0 && App().IsSysLogOn()) {
      LogPrintf(SysLog(), "CHtmlToText::ConvertHtmlToText() - nesting too deep, %d start tags left out",
                document.GetDroppedTags());
    }
    if (!hasBody) {
      result.Empty();
      return;
    }
  } else {
    if (App().IsSysLogOn()) {
      LogPrintf(SysLog(), "CHtmlToText::ConvertHtmlToText() - %s, the text is taken from the markup",
                document.GetFailure().c_str());
    }
    inner.clear();
    AppendStoredUnits(inner, StripHtmlMarkup(Utf8ToWide(markup)));
  }
  markup.clear();
  markup.shrink_to_fit();
  TidyStoredText(inner);
  result.AssignStoredForm(inner, CountStoredUnits(inner));
}

void CHtmlSource::AddLine(std::string_view line, UINT encoding) {
  if (!m_bStarted) {
    m_bStarted = true;
    m_uEncoding = encoding;
    m_decoder.ResetBase64();
  }
  if (m_uEncoding == static_cast<UINT>(kEncodingQuotedPrintable)) {
    DecodeQuotedPrintableAppend(line, false, m_bytes);
    if (line.empty() || line.back() != '=') m_bytes += '\n';
  } else if (m_uEncoding == static_cast<UINT>(kEncodingBase64)) {
    m_decoder.DecodeBase64Append(line, false, m_bytes);
  } else {
    m_bytes.append(line);
    m_bytes += '\n';
  }
}

void CHtmlSource::Reserve(size_t bytes) {
  // A hint from sizes a server states: bounded, and no failure of its own.
  constexpr size_t kMaxReservedBytes = size_t{64} << 20;
  bytes = std::min(bytes, kMaxReservedBytes);
  if (bytes <= m_bytes.capacity()) return;
  try {
    m_bytes.reserve(bytes);
    AdviseLargePages(m_bytes.data(), m_bytes.capacity());
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

void CHtmlSource::Clear() {
  m_bytes.clear();
  m_bytes.shrink_to_fit();
  m_decoder.ResetBase64();
  m_uEncoding = 0;
  m_bStarted = false;
}

std::string CHtmlSource::TakeBytes() {
  std::string bytes = std::move(m_bytes);
  Clear();
  return bytes;
}

namespace {

// The UTF-8 that the wide conversion of UTF-8 bytes, written back as
// UTF-8, gives, without the wide text: well-formed sequences as they are,
// each ill-formed one as U+FFFD by the same rule as the conversion (a bad
// lead byte alone, else the lead with its continuation bytes), and a NUL
// at the very end dropped.
// Whether every sequence of bytes is well-formed UTF-8 by the rule below
// and the last byte no NUL: the rewrite would then give the bytes back.
bool IsCleanUtf8(std::string_view bytes) {
  const size_t n = bytes.size();
  if (n > 0 && bytes[n - 1] == '\0') return false;
  size_t i = 0;
  char32_t cp = 0;
  while (i < n) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      // ASCII is passed over sixteen bytes at a time (eight where the
      // target lacks the instructions), up to the stretch that holds a
      // byte past it.
      ++i;
#if defined(__x86_64__)
      for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        if (_mm_movemask_epi8(x) != 0) break;
      }
#else
      for (uint64_t word = 0; i + 8 <= n; i += 8) {
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) break;
      }
#endif
      continue;
    }
    // A lead byte of E1 to EF but ED (kana, ideographs) with two
    // continuation bytes is always well-formed.
    if (const auto c = static_cast<unsigned char>(bytes[i]); c >= 0xE1 && c != 0xED && c <= 0xEF && i + 2 < n &&
                                                             (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80 &&
                                                             (static_cast<unsigned char>(bytes[i + 2]) & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    const size_t len = DecodeUtf8Sequence(bytes, i, &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string RewriteUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  char32_t cp = 0;
  while (i < n) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      const size_t from = i;
      while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
      out.append(bytes, from, i - from);
      continue;
    }
    if (const size_t len = DecodeUtf8Sequence(bytes, i, &cp)) {
      out.append(bytes, i, len);
      i += len;
    } else {
      out += kReplacement;
      i += Utf8InvalidSkip(bytes, i);
    }
  }
  if (!out.empty() && out.back() == '\0' && n > 0 && bytes[n - 1] == '\0') out.pop_back();
  return out;
}

}  // namespace

namespace {

// The decoded bytes as UTF-8 markup, by the part's code page (0: guessed).
std::string MarkupOf(std::string bytes, UINT codePage) {
  const UINT cp = codePage != 0 ? codePage : GuessCharsetCodePage(bytes);
  if (cp == kCodePageUtf8 && IsCleanUtf8(bytes)) return bytes;
  if (cp == kCodePageUtf8) return RewriteUtf8(bytes);
  CString wide;
  CMailDecoder::CharsetToWide(wide, bytes, cp);
  bytes.clear();
  bytes.shrink_to_fit();
  return WideToUtf8(wide.view());
}

}  // namespace

CString CHtmlToText::GetInnerText(const CStringA* const* lines, size_t count, UINT encoding, UINT codePage,
                                  BOOL mainHtml) {
  CHtmlSource source;
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += static_cast<size_t>(lines[i]->GetLength()) + 1;
  source.Reserve(total);
  for (size_t i = 0; i < count; ++i) source.AddLine(lines[i]->view(), encoding);
  return ConvertHtmlToTextUtf8(MarkupOf(source.TakeBytes(), codePage), mainHtml);
}

void CHtmlToText::GetInnerText(CHtmlSource& source, UINT codePage, BOOL mainHtml, CCompactText& text) {
  ConvertHtmlToTextInto(MarkupOf(source.TakeBytes(), codePage), mainHtml, text);
}

CString CHtmlToText::GetInnerText(const std::vector<CStringA>& lines, UINT encoding, UINT codePage, BOOL mainHtml) {
  std::vector<const CStringA*> pointers;
  pointers.reserve(lines.size());
  for (const CStringA& line : lines) pointers.push_back(&line);
  return GetInnerText(pointers.data(), pointers.size(), encoding, codePage, mainHtml);
}

CString CHtmlToText::GetInnerText(const CStringArrayA& lines, UINT encoding, UINT codePage, BOOL mainHtml) {
  std::vector<const CStringA*> pointers;
  pointers.reserve(static_cast<size_t>(lines.GetSize()));
  for (const CStringA& line : lines) pointers.push_back(&line);
  return GetInnerText(pointers.data(), pointers.size(), encoding, codePage, mainHtml);
}

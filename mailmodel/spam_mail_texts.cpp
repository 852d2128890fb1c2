#include "mailmodel/spam_mail_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mailmodel/mail_info.h"
#include "mailbase/mail_lines.h"
#include "mailmodel/multi_part_info.h"
#include "mailmodel/spam_pattern.h"
#include "mailmodel/mail_model_host.h"
#include "platform/stored_units.h"

static_assert(CSpamMailTexts::kTargetSlots == kSpamTargetCount);

namespace {

// How a pattern folds the mail text (the only fields FoldText reads).
int FoldingKey(const CSpamPattern& pattern) {
  return (pattern.m_nWidth ? 1 : 0) | (pattern.m_nCase ? 2 : 0) | (pattern.m_nSpace == kSpamSpaceIgnore ? 4 : 0);
}

bool IsContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

// The byte offset of unit `units` (the end when the text is shorter).
size_t StoredOffsetOfUnit(std::string_view bytes, size_t units) {
  size_t i = 0;
  for (; i < bytes.size(); ++i) {
    if (IsContinuationByte(static_cast<unsigned char>(bytes[i]))) continue;
    if (units == 0) return i;
    --units;
  }
  return i;
}

}  // namespace

void CSpamMailTexts::BuildBody() {
  m_bBody = true;
  // The same join as the mail's LF body view (CMailTextViews::GetBodyTextLf)
  // without writing the record's display fields: the judgement of stored
  // mail runs beside the windows that read them. Only the lines the cut
  // keeps are widened (the last one whole; GetLengthLimit cuts it).
  if (!m_bBodyLines) BuildBodyLines();
  const auto n = static_cast<INT_PTR>(m_bodyLineEnds.size());
  std::wstring& body = m_strBody.str();
  body.clear();
  // No more units than bytes; the last line is taken whole.
  if (n > 0) body.reserve(m_bodyLineEnds.back() + static_cast<size_t>(n) + m_mail.m_strBodyLines.GetUtf8(n - 1).size());
  for (INT_PTR i = 0; i < n; ++i) {
    if (i > 0) body += L'\n';
    m_mail.m_strBodyLines.AppendTo(i, body);
  }
}

void CSpamMailTexts::BuildBodyLines() {
  m_bBodyLines = true;
  const CMailModelSettings settings = MailModelHost().GetSettings();
  const INT_PTR limit = std::max(0, settings.nLimitBodyLines);
  const INT_PTR n = std::min(m_mail.m_strBodyLines.GetSize(), limit);
  const bool stop = settings.bMatchStopInAttach != FALSE;
  // With the cut at a line, the lines from there on (an attachment's
  // encoded text, mostly) are not needed at all.
  const bool charCut = stop && m_mail.m_nAttachmentCharIdx >= 0;
  const INT_PTR lineCut = m_mail.m_nAttachmentLineIdx;
  const INT_PTR end = (stop && !charCut && lineCut >= 0 && lineCut < n) ? lineCut : n;
  m_bBodyCut = end < n;
  // A cut at a character keeps the lines before the attachment section
  // only: room for all of them would be mostly unused.
  m_bodyLines.clear();
  m_bBodyViews = false;
  m_bodyLineEnds.clear();
  if (!charCut) m_bodyLineEnds.reserve(static_cast<size_t>(end));
  // The units before a cut at a character, through the lines and the line
  // feed before each line but the first.
  size_t left = charCut ? static_cast<size_t>(m_mail.m_nAttachmentCharIdx) : 0;
  // Lines the record keeps one after another are searched where they lie,
  // and are known by where each ends; only lines kept apart need a view
  // each.
  m_bBodyBlock = true;
  const char* first = nullptr;
  const char* next = nullptr;
  size_t total = 0;
  for (size_t kept = 0; kept < static_cast<size_t>(end); ++kept) {
    std::string_view line = m_mail.m_strBodyLines.GetUtf8(static_cast<INT_PTR>(kept));
    bool last = false;
    if (charCut) {
      if (kept > 0) {
        if (left == 0) {
          m_bBodyCut = true;
          break;
        }
        --left;
      }
      const size_t units = CountStoredUnits(line);
      if (units > left) {
        line = line.substr(0, StoredOffsetOfUnit(line, left));
        m_bBodyCut = true;
        last = true;
      } else {
        left -= units;
      }
    }
    if (kept == 0) {
      first = line.data();
    } else if (line.data() != next) {
      m_bBodyBlock = false;
    }
    next = line.data() + line.size();
    total += line.size();
    m_bodyLineEnds.push_back(total);
    if (last) break;
  }
  m_bodyBlock = m_bBodyBlock && first ? std::string_view(first, total) : std::string_view();
  if (!m_bBodyBlock) {
    m_bBodyViews = true;
    m_bodyLines.reserve(m_bodyLineEnds.size());
    size_t start = 0;
    for (size_t k = 0; k < m_bodyLineEnds.size(); ++k) {
      const size_t size = m_bodyLineEnds[k] - start;
      m_bodyLines.push_back(m_mail.m_strBodyLines.GetUtf8(static_cast<INT_PTR>(k)).substr(0, size));
      start = m_bodyLineEnds[k];
    }
  }
}

std::span<const std::string_view> CSpamMailTexts::BodyLineViews() {
  if (!m_bBodyLines) BuildBodyLines();
  if (!m_bBodyViews) {
    m_bBodyViews = true;
    m_bodyLines.reserve(m_bodyLineEnds.size());
    size_t start = 0;
    for (const size_t lineEnd : m_bodyLineEnds) {
      m_bodyLines.push_back(m_bodyBlock.substr(start, lineEnd - start));
      start = lineEnd;
    }
  }
  return m_bodyLines;
}

int CSpamMailTexts::StoredBodyContains(std::string_view needle) {
  if (!m_bBodyLines) BuildBodyLines();
  if (!m_bBodyBlock) return -1;
  if (needle.empty()) return 1;
  // The block has no line feeds between its lines: a place that runs
  // over the end of a line is not one in the joined text.
  const std::string_view block = m_bodyBlock;
  size_t from = 0;
  while (from + needle.size() <= block.size()) {
    const void* hit = memmem(block.data() + from, block.size() - from, needle.data(), needle.size());
    if (!hit) return 0;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - block.data());
    const auto line = std::upper_bound(m_bodyLineEnds.begin(), m_bodyLineEnds.end(), at);
    if (at + needle.size() <= *line) return 1;
    from = at + 1;
  }
  return 0;
}

const CString* CSpamMailTexts::Cached(CachedText& cache, const CCompactText& field) {
  if (!cache.made) {
    cache.made = true;
    cache.text = field;
  }
  return &cache.text;
}

const CString& CSpamMailTexts::GetFromAddress() { return *Cached(m_fromAddress, m_mail.m_strFromAddress); }

const CString* CSpamMailTexts::GetTargetText(int target) {
  switch (target) {
    case kSpamTargetSubject:
      return Cached(m_subject, m_mail.m_strSubject);
    case kSpamTargetBody:
      if (!m_bBody) BuildBody();
      return &m_strBody;
    case kSpamTargetHost:
      return Cached(m_host, m_mail.m_strReceivedHost);
    case kSpamTargetHeader:
      if (!m_bHeader) {
        m_bHeader = true;
        std::wstring& header = m_strHeader.str();
        for (INT_PTR i = 0; i < m_mail.m_strHeaderLines.GetSize(); ++i) {
          if (i > 0) header += L'\n';
          m_mail.m_strHeaderLines.AppendTo(i, header);
        }
      }
      return &m_strHeader;
    case kSpamTargetHtml:
      return m_mail.m_bTextHtml ? Cached(m_html, m_mail.Extras().m_strHtmlText) : nullptr;
    case kSpamTargetSenderName:
      if (!m_senderName.made) {
        m_senderName.made = true;
        m_senderName.text = m_mail.GetSenderName();
      }
      return &m_senderName.text;
    default:
      return nullptr;
  }
}

int CSpamMailTexts::GetLengthLimit(int target) {
  if (target != kSpamTargetBody) return -1;
  if (!m_bBodyLines) BuildBodyLines();
  if (!m_bBodyCut) return -1;
  if (m_nBodyLimit < 0) {
    // The line feeds between the lines, then the lines' units.
    size_t units = m_bodyLineEnds.empty() ? 0 : m_bodyLineEnds.size() - 1;
    if (m_bBodyBlock) {
      units += CountStoredUnits(m_bodyBlock);
    } else {
      for (const std::string_view line : m_bodyLines) units += CountStoredUnits(line);
    }
    m_nBodyLimit = static_cast<int>(units);
  }
  return m_nBodyLimit;
}

const std::wstring* CSpamMailTexts::GetPrepared(int target, const CSpamPattern& pattern) {
  const CString* text = GetTargetText(target);
  if (!text) return nullptr;
  // Nothing to fold and nothing to cut: the text is its own prepared
  // form, and a copy of a long body would be the judgement's largest cost.
  const int folding = FoldingKey(pattern);
  const int limit = GetLengthLimit(target);
  if (folding == 0 && (limit < 0 || static_cast<size_t>(limit) >= text->str().size())) return &text->str();
  auto key = std::make_pair(target, folding);
  auto it = m_prepared.find(key);
  if (it == m_prepared.end()) it = m_prepared.emplace(key, pattern.FoldText(*text, limit)).first;
  return &it->second;
}

bool CSpamMailTexts::HasTargetText(int target) const {
  switch (target) {
    case kSpamTargetSubject:
    case kSpamTargetBody:
    case kSpamTargetHost:
    case kSpamTargetHeader:
    case kSpamTargetSenderName:
      return true;
    case kSpamTargetHtml:
      return m_mail.m_bTextHtml != FALSE;
    default:
      return false;
  }
}

const std::string_view* CSpamMailTexts::Stored(int target) {
  if (!HasTargetText(target)) return nullptr;
  StoredText& stored = m_stored[target];
  if (!stored.made) {
    stored.made = true;
    stored.usable = true;
    switch (target) {
      case kSpamTargetSubject:
        stored.view = m_mail.m_strSubject.GetUtf8();
        break;
      case kSpamTargetBody: {
        const std::span<const std::string_view> lines = BodyLineViews();
        size_t total = lines.size();
        for (const std::string_view line : lines) total += line.size();
        m_bodyBytes.reserve(total);
        for (size_t k = 0; k < lines.size(); ++k) {
          if (k > 0) m_bodyBytes += '\n';
          m_bodyBytes += lines[k];
        }
        stored.view = m_bodyBytes;
        break;
      }
      case kSpamTargetHost:
        stored.view = m_mail.m_strReceivedHost.GetUtf8();
        break;
      case kSpamTargetHeader:
        for (INT_PTR i = 0; i < m_mail.m_strHeaderLines.GetSize(); ++i) {
          if (i > 0) m_headerBytes += '\n';
          m_headerBytes += m_mail.m_strHeaderLines.GetUtf8(i);
        }
        stored.view = m_headerBytes;
        break;
      case kSpamTargetHtml:
        stored.view = m_mail.Extras().m_strHtmlText.GetUtf8();
        break;
      default: {  // kSpamTargetSenderName: made from the sender field, not kept
        const CString* name = GetTargetText(target);
        for (const wchar_t c : name->view()) {
          // The stored form writes these as U+FFFD, which the wide text
          // does not: such a name is compared in its wide form only.
          if (static_cast<uint32_t>(c) >= 0x80000000u) stored.usable = false;
          char unit[6];
          m_senderNameBytes.append(unit, EncodeStoredUnit(static_cast<uint32_t>(c), unit));
        }
        stored.view = m_senderNameBytes;
        break;
      }
    }
  }
  return stored.usable ? &stored.view : nullptr;
}

std::span<const std::string_view> CSpamMailTexts::StoredPieces(int target, std::string_view& one) {
  // The body as its lines (the line feeds between them are implied), so
  // that a look at it needs no join; any other text as one piece.
  if (target == kSpamTargetBody) return BodyLineViews();
  const std::string_view* stored = Stored(target);
  if (!stored) return {};
  one = *stored;
  return {&one, 1};
}

bool CSpamMailTexts::GetStoredLines(int target, std::string_view& block, std::span<const size_t>& ends,
                                    std::span<const std::string_view>& lines) {
  block = {};
  ends = {};
  lines = {};
  if (target != kSpamTargetBody) {
    const std::string_view* stored = Stored(target);
    if (!stored) return false;
    block = *stored;
    return true;
  }
  if (!m_bBodyLines) BuildBodyLines();
  if (m_bBodyBlock) {
    block = m_bodyBlock;
    ends = m_bodyLineEnds;
  } else {
    lines = m_bodyLines;
  }
  return true;
}

const std::string_view* CSpamMailTexts::GetStored(int target, bool lower, bool noSpace) {
  if (!lower && !noSpace) return Stored(target);
  if (!HasTargetText(target)) return nullptr;
  const auto key = std::make_pair(target, (lower ? 1 : 0) | (noSpace ? 2 : 0));
  auto it = m_folded.find(key);
  if (it == m_folded.end()) {
    std::string_view one;
    const std::span<const std::string_view> pieces = StoredPieces(target, one);
    if (pieces.empty() && target != kSpamTargetBody) return nullptr;
    Folded folded;
    std::string& out = folded.bytes;
    size_t total = pieces.size();
    for (const std::string_view piece : pieces) total += piece.size();
    out.resize(total);
    char* w = out.data();
    for (size_t k = 0; k < pieces.size(); ++k) {
      // The blanks of space mode 2: space, tab, line feed, U+3000.
      if (k > 0 && !noSpace) *w++ = '\n';
      const std::string_view in = pieces[k];
      if (!noSpace) {
        for (const char c : in) *w++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
        continue;
      }
      for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == ' ' || c == '\t' || c == '\n') continue;
        if (c == '\xE3' && i + 2 < in.size() && in[i + 1] == '\x80' && in[i + 2] == '\x80') {
          i += 2;
          continue;
        }
        *w++ = (lower && c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
      }
    }
    out.resize(static_cast<size_t>(w - out.data()));
    it = m_folded.emplace(key, std::move(folded)).first;
    it->second.view = it->second.bytes;
  }
  return &it->second.view;
}

bool CSpamMailTexts::MayHoldInvisible(int target) {
  if (target < 0 || target >= kTargetSlots || !HasTargetText(target)) return false;
  int& known = m_invisible[target];
  if (known < 0) {
    bool found = false;
    std::string_view one;
    const std::span<const std::string_view> pieces = StoredPieces(target, one);
    if (target == kSpamTargetBody || !pieces.empty()) {
      // Every such character is past ASCII: only the sequences are read.
      for (const std::string_view piece : pieces) {
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const auto* const end = p + piece.size();
        while (p < end && !found) {
          if (*p < 0x80) {
            ++p;
            continue;
          }
          found = CSpamPattern::IsInvisibleUnit(NextStoredUnit(p, end));
        }
        if (found) break;
      }
    } else {
      const CString* text = GetTargetText(target);
      std::wstring_view v = text->view();
      const int limit = GetLengthLimit(target);
      if (limit >= 0 && static_cast<size_t>(limit) < v.size()) v = v.substr(0, static_cast<size_t>(limit));
      found = CSpamPattern::MayHoldInvisible(v);
    }
    known = found ? 1 : 0;
  }
  return known != 0;
}

int CSpamMailTexts::GetKnownResult(const CSpamPattern& pattern) const {
  if (m_results.empty()) return -1;
  const auto it = m_results.find(ResultKeyView{pattern.GetKindCode(), pattern.GetText().view()});
  if (it == m_results.end()) return -1;
  // The derived forms too: they are what is compared, and a field set
  // after the text would leave them apart.
  const KnownResult& known = it->second;
  const std::wstring_view forms = known.forms;
  if (forms.substr(0, known.preparedLength) != pattern.GetPreparedText().view() ||
      forms.substr(known.preparedLength) != pattern.GetWildcardForm().view() ||
      known.hasWildcards != (pattern.GetHasWildcards() != FALSE)) {
    return -1;
  }
  return known.matched ? 1 : 0;
}

void CSpamMailTexts::SetKnownResult(const CSpamPattern& pattern, bool matched) {
  const std::wstring_view prepared = pattern.GetPreparedText().view();
  std::wstring forms;
  forms.reserve(prepared.size() + pattern.GetWildcardForm().GetLength());
  forms += prepared;
  forms += pattern.GetWildcardForm().view();
  m_results.try_emplace(ResultKey{pattern.GetKindCode(), std::wstring(pattern.GetText().view())},
                        KnownResult{std::move(forms), prepared.size(), pattern.GetHasWildcards() != FALSE, matched});
}

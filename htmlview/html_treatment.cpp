#include "htmlview/html_treatment.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>

#include "htmlview/css_color_names.h"
#include "htmlview/html_regex.h"

namespace {

// Patterns of the text phase, compiled once per process.
const CHtmlRegex& Re(int which) {
  static const CHtmlRegex* const all[] = {
      /*0*/ new CHtmlRegex(LR"re(<meta http-equiv="Content-Type")re", true),
      /*1*/ new CHtmlRegex(LR"re(<!--.*?-->)re", true),
      /*2*/ new CHtmlRegex(LR"re(#(fff|ffff|FFF|FFFF)("|;))re", false),
      /*3*/ new CHtmlRegex(LR"re(<html[^>]*>)re", true),
      /*4*/ new CHtmlRegex(LR"re(<iframe[^>]*>([\S\s]*?)</iframe(?:[\s/][^>]*)?>)re", true),
      /*5*/ new CHtmlRegex(LR"re(<script[^>]*>([\S\s]*?)</script(?:[\s/][^>]*)?>)re", true),
      /*6*/ new CHtmlRegex(LR"re(@import[\s]+url\(([^\)']+|'[^']+')\)[^;]*?;?)re", true),
      /*7*/ new CHtmlRegex(LR"re(@import[\s]*["'][^"']+["'][^;]*?;?)re", true),
      /*8*/ new CHtmlRegex(LR"re(<link(?=[\s/])[^>]*?[\s/"']href\s*=\s*(?:"[^"]+"|'[^']+'|[^\s"'>]+)[^>]*>)re", true),
      /*9*/ new CHtmlRegex(LR"re(@font-face[\s]*\{[^\}]*?url\(([^\)']+|'[^']+')\)[^\}]*?\})re", true),
      /*10*/ new CHtmlRegex(LR"re(background(-image)?[\s]*:[^;]*?url\(([^\)']+|'[^']+')\)[^;]*?;?)re", true),
      /*11*/ new CHtmlRegex(LR"re(content[\s]*:[^;]*?url\(([^\)']+|'[^']+')\)[^;]*?;?)re", true),
      /*12*/ new CHtmlRegex(LR"re(background:\s*linear-gradient\(([^\)]+)\))re", false),
      /*13*/ new CHtmlRegex(LR"re(\s*,\s*)re", false),
      /*14*/ new CHtmlRegex(LR"re(#([0-9a-f]{6}|[0-9a-f]{3})(\s|$))re", false),
      /*15*/ new CHtmlRegex(LR"re(([a-z]+)(\s|$))re", false),
      /*16*/ new CHtmlRegex(LR"re(rgba?\s*\(\s*([0-9]+)\s*,\s*([0-9]+)\s*,\s*([0-9]+)[\s\),])re", false),
      /*17*/ new CHtmlRegex(LR"re(@import[\s]*["']([^"']+)["'][^;]*?;?)re", true),
      /*18*/ new CHtmlRegex(LR"re(<link(?=[\s/])[^>]*?[\s/"']href\s*=\s*("[^"]+"|'[^']+'|[^\s"'>]+)[^>]*>)re", true),
      /*19*/ new CHtmlRegex(LR"re(<script[^>]*?src="([^"]+)">[\S\s]*?</script>)re", true),
      /*20*/ new CHtmlRegex(LR"re(<script>.*?</script>)re", true),
  };
  return *all[which];
}

bool IsAsciiSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v'; }
wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

std::wstring LowerAsciiCopy(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = LowerAscii(c);
  return out;
}

bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(s[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

size_t FindNoCase(std::wstring_view s, std::wstring_view needle, size_t from = 0) {
  if (needle.size() > s.size()) return std::wstring_view::npos;
  for (size_t i = from; i + needle.size() <= s.size(); ++i) {
    if (StartsWithNoCase(s.substr(i), needle)) return i;
  }
  return std::wstring_view::npos;
}

std::wstring_view TrimSpace(std::wstring_view s) {
  while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal colour component, saturated at 255.
int Component(std::wstring_view digits) {
  int v = 0;
  for (wchar_t c : digits) {
    v = v * 10 + (c - L'0');
    if (v > 255) return 255;
  }
  return v;
}

// Deleting a match joins the text on its two sides, which may make a new
// match ("<scr<script></script>ipt>"): deleted again until nothing
// changes. The rounds are bounded; the removal on the tree catches what a
// deeper nesting leaves.
constexpr int kMaxDeleteRounds = 16;

bool DeleteUntilSettled(std::initializer_list<int> patterns, std::wstring& text) {
  bool changed = false;
  for (int round = 0; round < kMaxDeleteRounds; ++round) {
    bool again = false;
    for (int p : patterns) again |= Re(p).DeleteAll(text);
    if (!again) break;
    changed = true;
  }
  return changed;
}

// The five blockers share their shape: in mode 0 whether one pattern
// occurs, in mode 1 every match deleted.
int RunBlocker(std::initializer_list<int> patterns, const std::wstring& source, std::wstring& out, int mode) {
  if (mode == 0) {
    for (int p : patterns) {
      if (Re(p).Contains(source)) return 1;
    }
    return 0;
  }
  // The view passes one string as source and output: then the matches
  // are deleted in place, without a copy of the whole text.
  if (&out == &source) return DeleteUntilSettled(patterns, out) ? 1 : 0;
  std::wstring copy = source;
  const bool changed = DeleteUntilSettled(patterns, copy);
  if (changed) out = std::move(copy);
  return changed ? 1 : 0;
}

int CollectPatternMatches(const std::wstring& html, const CHtmlRegex& re, int group, size_t maxLength,
                          std::vector<std::wstring>& list) {
  int added = 0;
  re.ForEach(html, [&](const CHtmlMatch& m) {
    std::wstring_view v = m.Group(html, group);
    while (!v.empty() && IsAsciiSpace(v.front())) v.remove_prefix(1);
    if (!v.empty() && (v.front() == L'"' || v.front() == L'\'')) v.remove_prefix(1);
    if (!v.empty() && (v.back() == L'"' || v.back() == L'\'')) v.remove_suffix(1);
    std::wstring item(v);
    if (maxLength && item.size() > maxLength) item = item.substr(0, maxLength) + L"...";
    list.push_back(std::move(item));
    ++added;
    return true;
  });
  return added;
}

bool IsTagSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }
bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool IsReservedAttribute(std::wstring_view name) {
  for (const wchar_t* r : {L"srcbak", L"srcflag", L"srccid", L"srcsetbak", L"quillonattribute", L"quillonindex"}) {
    if (name.size() == std::wcslen(r) && StartsWithNoCase(name, r)) return true;
  }
  return false;
}

bool OpensHead(std::wstring_view s) {
  size_t i = 0;
  while (i < s.size() && IsTagSpace(s[i])) ++i;
  if (!StartsWithNoCase(s.substr(i), L"<head")) return false;
  i += 5;
  return i < s.size() && (IsTagSpace(s[i]) || s[i] == L'>' || s[i] == L'/');
}

std::wstring FormatFontSize(int tenths) {
  wchar_t buf[32];
  std::swprintf(buf, 32, L"%.1f", tenths / 10.0);
  return buf;
}

void AppendEscapedPlainText(std::wstring& out, std::wstring_view text) {
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      default: out += c;
    }
  }
}

// The too-small font patterns, compiled once per process for each
// setting: a view builds its treatment again with every settings change,
// and each compile (with its JIT) costs more than treating a small mail.
// Compiled patterns are immutable, so the views of all threads share them.
std::shared_ptr<const CHtmlRegex> SmallFontRegex(const std::wstring& pattern) {
  static std::mutex lock;
  static std::map<std::wstring, std::shared_ptr<const CHtmlRegex>> compiled;
  std::lock_guard<std::mutex> guard(lock);
  std::shared_ptr<const CHtmlRegex>& entry = compiled[pattern];
  if (!entry) entry = std::make_shared<const CHtmlRegex>(pattern, true);
  return entry;
}

}  // namespace

CHtmlTreatment::CHtmlTreatment(const CHtmlTreatmentSettings& settings, IHtmlTreatmentLog* log)
    : m_settings(settings), m_pLog(log) {
  PreparePatterns();
}

CHtmlTreatment::~CHtmlTreatment() = default;

void CHtmlTreatment::Trace(const std::string& line) const {
  if (m_pLog) m_pLog->Trace(line);
}

void CHtmlTreatment::Failure(const std::string& line) const {
  if (m_pLog) m_pLog->Failure(line);
}

void CHtmlTreatment::LogLimitHits(unsigned long before, const char* where) const {
  const unsigned long hits = HtmlRegexLimitHits() - before;
  if (hits) {
    Failure(std::string("! CHtmlTreatment::") + where + "() - " + std::to_string(hits) +
            " pattern searches stopped at their limit; the rest is left to the view's block");
  }
}

void CHtmlTreatment::PreparePatterns() {
  // The settings sheet keeps the size between 1 and 5 points; a value from
  // an edited file outside that range would build a pattern that reads
  // another size than the one set (or none).
  const int p = std::clamp(m_settings.detectHideTooSmallFontSize, 1, 5);
  const int dpi = m_settings.dpi > 0 ? m_settings.dpi : 96;
  // The pixel part covers sizes up to 19 px.
  const int n = std::clamp((p * dpi + 71) / 72, 1, 19);
  const std::wstring mm = LR"(2mm|[0-1]\.[0-9][1-9]?mm)";
  const std::wstring points = p == 1 ? L"1pt|" + mm : L"[1-" + std::to_wstring(p) + L"]pt|" + mm;
  std::wstring pattern;
  if (n >= 11) {
    pattern = L"([1-9]px|1[0-" + std::to_wstring(n % 10) + L"]px|" + points + LR"(|[0-8]\.\d+px))";
  } else if (n == 10) {
    pattern = L"([1-9]px|10px|" + points + LR"(|[0-8]\.\d+px))";
  } else if (n >= 2) {
    pattern = L"([1-" + std::to_wstring(n) + L"]px|" + points + L"|[0-" + std::to_wstring(n - 1) + LR"(]\.\d+px))";
  } else {
    pattern = L"(1px|" + points + LR"(|0\.\d+px))";
  }
  m_strSmallFontPattern = pattern;
  m_smallFont = SmallFontRegex(pattern);
}

void CHtmlTreatment::ResetCounters() {
  m_nHiddenExempt = m_nHiddenMarked = m_nFakeLinks = m_nHiddenImages = m_nBlockedImages = m_nImages = 0;
  m_nHiddenTotal = m_nDocImages = 0;
  m_bPreviewText = m_bMadeVisible = m_bTargetCleared = false;
  m_nPreviewState = 0;
  std::fill(std::begin(m_nBlockResult), std::end(m_nBlockResult), 0);
}

// --- normalisation -----------------------------------------------------------

void CHtmlTreatment::NormalizeHtml(const std::wstring& sourceIn, std::wstring& out, bool maybePlainText) {
  // With one string as source and output the text is taken over, not
  // copied; the source's length is kept for the tests below.
  std::wstring text;
  if (&out == &sourceIn) {
    text = std::move(out);
  } else {
    text = sourceIn;
  }
  const size_t sourceSize = text.size();
  const std::wstring sourceHead = text.substr(0, 20);
  // Comments in front of an early content-type declaration go: some mail
  // programs write a comment there that keeps the declaration from being
  // read.
  if (text.size() >= 100) {
    CHtmlMatch m;
    const std::wstring_view head(text.data(), 100);
    if (Re(0).Search(head, 0, m)) {
      std::wstring front = text.substr(0, m.Begin());
      if (Re(1).DeleteAll(front)) text = front + text.substr(m.Begin());
    }
  }
  std::wstring whitened;
  if (Re(2).Replace(text, whitened, [&](const CHtmlMatch& m) { return L"#ffffff" + std::wstring(m.Group(text, 2)); })) {
    text = std::move(whitened);
  }

  size_t tagBegin = std::wstring::npos, tagEnd = 0;
  if (text.size() >= 200) {
    CHtmlMatch m;
    if (Re(3).Search(std::wstring_view(text.data(), 200), 0, m)) {
      tagBegin = m.Begin();
      tagEnd = m.End();
    }
  }
  const bool hasTag = tagBegin != std::wstring::npos;
  if (!hasTag && maybePlainText) {
    // A plain-text body: shown as written (escaped) with its line breaks.
    std::wstring font;
    for (wchar_t c : m_settings.fontNameMailContents) {
      if (c != L'"' && c != L'\'' && c != L'<' && c != L'>' && c != L'&' && c != L';') font += c;
    }
    std::wstring page = L"<html><head></head><body style = 'font-family: \"" + font + L"\"; font-size: " +
                        FormatFontSize(m_settings.fontSizeMailContents) + L"pt; white-space: pre-wrap;'>\n";
    AppendEscapedPlainText(page, text);
    page += L"\n</body></html>";
    out = std::move(page);
    return;
  }
  // A page that opens its own head right away keeps it: a second head
  // in front would send what the mail put there (a noscript, say) into
  // the body, so that a page treated twice would differ.
  if (hasTag && !OpensHead(std::wstring_view(text).substr(tagEnd))) text.insert(tagEnd, L"<head></head>");

  size_t last = text.size();
  while (last > 0) {
    const wchar_t c = text[last - 1];
    if (c != L' ' && c != 0xA0 && c != L'\t' && c != 0x3000) break;
    --last;
  }
  if (last > 0) {
    const size_t pos = last - 1;
    if (pos >= 11 && sourceSize >= 20 && FindNoCase(std::wstring_view(text).substr(pos - 10), L"</html>") ==
                                                 std::wstring_view::npos) {
      text += L"</html>";
    }
  }
  if (hasTag && tagEnd - tagBegin == 6 && sourceSize >= 20 &&
      FindNoCase(sourceHead, L"<!DOCTYPE ") == std::wstring_view::npos) {
    text.insert(0, L"<!DOCTYPE html>\r\n");
  }
  out = std::move(text);
}

// --- reference blockers --------------------------------------------------------

int CHtmlTreatment::BlockScripts(const std::wstring& source, std::wstring& out, int mode) {
  const unsigned long hits = HtmlRegexLimitHits();
  int result = 0;
  if (mode == 0) {
    result = Re(5).Contains(source) ? 1 : 0;
  } else {
    // The output takes the copy in either case (when nothing was deleted
    // it equals the source); with one string for both, in place.
    if (&out != &source) out = source;
    result = DeleteUntilSettled({4, 5}, out) ? 1 : 0;
  }
  LogLimitHits(hits, "BlockScripts");
  return result;
}

// The CSS blockers act on style sheets and style attributes only: text
// outside them is what the reader sees, and is never theirs to change.
int CHtmlTreatment::RunStyleBlocker(std::initializer_list<const CHtmlRegex*> patterns, const std::wstring& source,
                                    std::wstring& out, int mode, const char* where) const {
  const unsigned long hits = HtmlRegexLimitHits();
  int r = 0;
  if (mode == 0) {
    r = ContainsWithinStyles(source, patterns) ? 1 : 0;
  } else if (&out == &source) {
    r = DeleteWithinStyles(out, patterns) ? 1 : 0;
  } else {
    std::wstring text = source;
    r = DeleteWithinStyles(text, patterns) ? 1 : 0;
    if (r) out = std::move(text);
  }
  LogLimitHits(hits, where);
  return r;
}

int CHtmlTreatment::BlockImports(const std::wstring& source, std::wstring& out, int mode) {
  return RunStyleBlocker({&Re(6), &Re(7)}, source, out, mode, "BlockImports");
}

int CHtmlTreatment::BlockLinks(const std::wstring& source, std::wstring& out, int mode) {
  const unsigned long hits = HtmlRegexLimitHits();
  const int r = RunBlocker({8}, source, out, mode);
  LogLimitHits(hits, "BlockLinks");
  return r;
}

int CHtmlTreatment::BlockFontFaces(const std::wstring& source, std::wstring& out, int mode) {
  return RunStyleBlocker({&Re(9)}, source, out, mode, "BlockFontFaces");
}

int CHtmlTreatment::BlockBackgroundImages(const std::wstring& source, std::wstring& out, int mode) {
  return RunStyleBlocker({&Re(10), &Re(11)}, source, out, mode, "BlockBackgroundImages");
}

bool CHtmlTreatment::StripFormatCharsFromTags(std::wstring& html) {
  const auto isFormat = &IsTagFormatChar;
  bool any = false;
  size_t out = 0;
  bool inTag = false;
  size_t tagStart = 0;
  // A tag is "<" up to the next ">"; a "<" never closed is no tag, and its
  // characters stay.
  std::wstring& s = html;
  for (size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (!inTag && c == L'<') {
      const size_t close = s.find(L'>', i);
      if (close == std::wstring::npos) {
        // Nothing after this is a tag: copy the rest.
        if (any) {
          for (size_t k = i; k < s.size(); ++k) s[out++] = s[k];
          s.resize(out);
        }
        return any;
      }
      inTag = true;
      tagStart = close;
    } else if (inTag && i == tagStart) {
      inTag = false;
    } else if (inTag && isFormat(c)) {
      any = true;
      continue;
    }
    s[out++] = c;
  }
  s.resize(out);
  return any;
}

bool CHtmlTreatment::RemoveReservedMarks(std::wstring& html) {
  // A tokenizer's view of start tags: a mail must not carry the marks the
  // treatment uses to exempt, flag or restore.
  std::wstring out;
  size_t copied = 0;
  const size_t n = html.size();
  size_t pos = 0;
  bool any = false;
  while ((pos = html.find(L'<', pos)) != std::wstring::npos) {
    ++pos;
    if (pos >= n || !IsAsciiAlpha(html[pos])) continue;
    while (pos < n && !IsTagSpace(html[pos]) && html[pos] != L'/' && html[pos] != L'>') ++pos;
    while (pos < n && html[pos] != L'>') {
      const wchar_t c = html[pos];
      if (IsTagSpace(c) || c == L'/') {
        ++pos;
        continue;
      }
      const size_t attrStart = pos;
      while (pos < n && !IsTagSpace(html[pos]) && html[pos] != L'/' && html[pos] != L'>' &&
             (html[pos] != L'=' || pos == attrStart)) {
        ++pos;
      }
      const std::wstring_view name(html.data() + attrStart, pos - attrStart);
      size_t after = pos;
      while (after < n && IsTagSpace(html[after])) ++after;
      if (after < n && html[after] == L'=') {
        ++after;
        while (after < n && IsTagSpace(html[after])) ++after;
        if (after < n && (html[after] == L'"' || html[after] == L'\'')) {
          const size_t close = html.find(html[after], after + 1);
          after = close == std::wstring::npos ? n : close + 1;
        } else {
          while (after < n && !IsTagSpace(html[after]) && html[after] != L'>') ++after;
        }
        pos = after;
      }
      if (IsReservedAttribute(name)) {
        if (!any) out.reserve(n);
        any = true;
        out.append(html, copied, attrStart - copied);
        copied = pos;
      }
    }
  }
  if (!any) return false;
  out.append(html, copied, std::wstring::npos);
  html = std::move(out);
  return true;
}

// --- gradients and colours ---------------------------------------------------------

bool CHtmlTreatment::ParseHexColor(std::wstring_view text, int& color) {
  if (!text.empty() && text.front() == L'#') text.remove_prefix(1);
  auto hexValue = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  if (text.empty() || hexValue(text.front()) < 0) return false;
  if (text.size() == 3 && hexValue(text[1]) >= 0 && hexValue(text[2]) >= 0) {
    color = (hexValue(text[0]) * 17 << 16) | (hexValue(text[1]) * 17 << 8) | (hexValue(text[2]) * 17);
    return true;
  }
  // As strtol reads it: the leading hexadecimal digits.
  unsigned long v = 0;
  for (wchar_t c : text) {
    const int h = hexValue(c);
    if (h < 0) break;
    v = ((v << 4) | static_cast<unsigned long>(h)) & 0xFFFFFFFFul;
  }
  color = static_cast<int>(v & 0xFFFFFF);
  return true;
}

int CHtmlTreatment::ParseCssColorToken(std::wstring_view piece) {
  const std::wstring p = LowerAsciiCopy(piece);
  CHtmlMatch m;
  if (!p.empty() && p.front() == L'#') {
    int color = 0;
    if (Re(14).Search(p, 0, m) && ParseHexColor(m.Group(p, 1), color)) return color;
    return -1;
  }
  if (!p.starts_with(L"rgb")) {
    if (!Re(15).Search(p, 0, m)) return -1;
    return LookUpCssColorName(std::wstring(m.Group(p, 1)));
  }
  if (!Re(16).Search(p, 0, m)) return -1;
  return (Component(m.Group(p, 1)) << 16) | (Component(m.Group(p, 2)) << 8) | Component(m.Group(p, 3));
}

bool CHtmlTreatment::FixLinearGradients(const std::wstring& source, std::wstring& out) {
  // Within style sheets and style attributes only: a gradient written in
  // the text is what the reader sees.
  auto flatten = [](std::wstring_view css, const CHtmlMatch& m) {
    const std::wstring args(m.Group(css, 1));
    std::vector<int> colors;
    size_t start = 0;
    auto take = [&](std::wstring_view piece) {
      const int c = ParseCssColorToken(piece);
      if (c >= 0) colors.push_back(c);
    };
    Re(13).ForEach(args, [&](const CHtmlMatch& sep) {
      take(std::wstring_view(args).substr(start, sep.Begin() - start));
      start = sep.End();
      return true;
    });
    take(std::wstring_view(args).substr(start));
    if (colors.size() < 2) return std::wstring(m.Group(css, 0));
    const int a = colors.front(), b = colors.back();
    const int r = (((a >> 16) & 0xFF) + ((b >> 16) & 0xFF)) >> 1;
    const int g = (((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) >> 1;
    const int bl = ((a & 0xFF) + (b & 0xFF)) >> 1;
    wchar_t buf[40];
    std::swprintf(buf, 40, L"background:#%02x%02x%02x;", r, g, bl);
    return std::wstring(buf);
  };
  std::wstring result;
  size_t copied = 0;
  bool changed = false;
  const std::wstring_view text(source);
  for (const auto& [from, to] : FindStyleRanges(text)) {
    const std::wstring_view css = text.substr(from, to - from);
    if (css.find(L"linear-gradient") == std::wstring_view::npos) continue;
    std::wstring fixed;
    if (!Re(12).Replace(css, fixed, [&](const CHtmlMatch& m) { return flatten(css, m); }) || fixed == css) continue;
    if (!changed) result.reserve(source.size());
    changed = true;
    result.append(text.substr(copied, from - copied));
    result += fixed;
    copied = to;
  }
  if (!changed) return false;
  result.append(text.substr(copied));
  out = std::move(result);
  return true;
}

// --- exclusion lists ------------------------------------------------------------------

namespace {

// host equals domain, or ends with "." + domain (case-insensitive).
bool IsHostInDomain(std::wstring_view host, std::wstring_view domain) {
  if (domain.empty() || host.size() < domain.size()) return false;
  const std::wstring_view tail = host.substr(host.size() - domain.size());
  if (LowerAsciiCopy(tail) != LowerAsciiCopy(domain)) return false;
  return host.size() == domain.size() || host[host.size() - domain.size() - 1] == L'.';
}

// The host of "scheme://[user@]host[:port]/...", or "" when there is none.
std::wstring_view UrlHost(std::wstring_view url) {
  const size_t scheme = url.find(L"://");
  if (scheme == std::wstring_view::npos) return {};
  std::wstring_view rest = url.substr(scheme + 3);
  const size_t end = rest.find_first_of(L"/?#\\");
  rest = rest.substr(0, end);
  const size_t at = rest.rfind(L'@');
  if (at != std::wstring_view::npos) rest.remove_prefix(at + 1);
  const size_t colon = rest.find(L':');
  return rest.substr(0, colon);
}

}  // namespace

bool CHtmlTreatment::IsSenderExcluded(std::wstring_view sender, const std::vector<std::wstring>& list) {
  const std::wstring address = LowerAsciiCopy(TrimSpace(sender));
  if (address.empty()) return false;
  const size_t at = address.rfind(L'@');
  const std::wstring_view domain = at == std::wstring::npos ? std::wstring_view() : std::wstring_view(address).substr(at + 1);
  for (const std::wstring& raw : list) {
    std::wstring entry = LowerAsciiCopy(TrimSpace(raw));
    if (entry.empty()) continue;
    if (entry == address) return true;
    if (entry.front() == L'@') entry.erase(0, 1);
    if (entry.find(L'@') != std::wstring::npos) continue;  // another whole address
    if (IsHostInDomain(domain, entry)) return true;
  }
  return false;
}

bool CHtmlTreatment::IsUrlListed(std::wstring_view url, const std::vector<std::wstring>& list) {
  const std::wstring_view u = TrimSpace(url);
  const std::wstring_view host = UrlHost(u);
  for (const std::wstring& raw : list) {
    const std::wstring_view entry = TrimSpace(raw);
    if (entry.empty()) continue;
    if (entry.find(L"://") != std::wstring_view::npos) {
      // An address prefix: it must end at a boundary of the URL, so that
      // "http://example.com" does not cover "http://example.com.evil.net".
      if (!StartsWithNoCase(u, entry)) continue;
      if (u.size() == entry.size() || entry.back() == L'/') return true;
      const wchar_t next = u[entry.size()];
      if (next == L'/' || next == L'?' || next == L'#' || next == L':') return true;
      continue;
    }
    if (!host.empty() && IsHostInDomain(host, entry)) return true;
  }
  return false;
}

// --- pattern queries ------------------------------------------------------------------

int CHtmlTreatment::CollectBackgroundImageUrls(const std::wstring& html, std::vector<std::wstring>& list) {
  return CollectPatternMatches(html, Re(10), 2, 0, list) + CollectPatternMatches(html, Re(11), 1, 0, list);
}

int CHtmlTreatment::CollectImportUrls(const std::wstring& html, std::vector<std::wstring>& list) {
  return CollectPatternMatches(html, Re(17), 1, 0, list) + CollectPatternMatches(html, Re(6), 1, 0, list);
}

int CHtmlTreatment::CollectFontFaceUrls(const std::wstring& html, std::vector<std::wstring>& list) {
  return CollectPatternMatches(html, Re(9), 1, 0, list);
}

int CHtmlTreatment::CollectLinkUrls(const std::wstring& html, std::vector<std::wstring>& list) {
  return CollectPatternMatches(html, Re(18), 1, 0, list);
}

int CHtmlTreatment::CollectScriptUrls(const std::wstring& html, std::vector<std::wstring>& list) {
  return CollectPatternMatches(html, Re(19), 1, 0, list);
}

int CHtmlTreatment::CollectEmbeddedScripts(const std::wstring& html, std::vector<std::wstring>& list) {
  return CollectPatternMatches(html, Re(20), 0, 300, list);
}

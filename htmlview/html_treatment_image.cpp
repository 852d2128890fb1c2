// Image handling of the treatment: image sources put aside in the text
// phase (placeholders, hiding conditions, content-id images inlined as
// data: URLs) and the image pass on the document.
#include <algorithm>
#include <iterator>
#include <vector>

#include "htmlview/html_regex.h"
#include "htmlview/html_treatment.h"

namespace {

bool IsTagSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool EqualsNoCase(std::wstring_view text, std::wstring_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

size_t FindNoCase(std::wstring_view text, std::wstring_view lower, size_t from) {
  for (size_t i = from; i + lower.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, lower.size()), lower)) return i;
  }
  return std::wstring_view::npos;
}

// Where a text element's end tag ("</style", lower case) is at or after
// from, as the tokenizer ends the element: its name followed by a blank, a
// "/" or a ">" ("</stylex" or "</style<" is text of the element); npos.
size_t FindEndTag(std::wstring_view text, std::wstring_view endTag, size_t from) {
  for (size_t at = FindNoCase(text, endTag, from); at != std::wstring_view::npos;
       at = FindNoCase(text, endTag, at + 1)) {
    const size_t after = at + endTag.size();
    if (after < text.size() && (IsTagSpace(text[after]) || text[after] == L'/' || text[after] == L'>')) return at;
  }
  return std::wstring_view::npos;
}

// One attribute of a start tag, as offsets into the markup: its name, its
// value as written (inside the quotes) and where the whole attribute ends.
struct TagAttribute {
  size_t nameStart = 0, nameEnd = 0;
  size_t valueStart = 0, valueEnd = 0;
  size_t end = 0;
  bool hasValue = false;
};

// Walks the start tags of markup as the HTML tokenizer reads them, so that
// an edit never lands inside an attribute value, a comment or the text of
// a script or style: onTag(name, attributes, end of the tag) for each
// start tag. Text elements whose content is no markup are passed over to
// their end tag.
template <typename OnTag>
void ForEachStartTag(std::wstring_view html, OnTag onTag) {
  const size_t n = html.size();
  std::vector<TagAttribute> attrs;
  // Where each text element's end tag was last found: a search is only
  // made again once the scan has passed it, so that a mail of end-less
  // text elements costs one search per name.
  static constexpr const wchar_t* kRawText[] = {L"script", L"style",   L"textarea", L"title",
                                                L"xmp",    L"iframe",  L"noembed",  L"noframes"};
  size_t endTagAt[std::size(kRawText)];
  bool searched[std::size(kRawText)] = {};
  size_t pos = 0;
  while ((pos = html.find(L'<', pos)) != std::wstring_view::npos) {
    if (html.compare(pos, 4, L"<!--") == 0) {
      // As the parser reads it: a style behind "<!-->" or "--!>" is live.
      pos = CHtmlTreatment::CommentEnd(html, pos);
      continue;
    }
    ++pos;
    if (pos >= n || !IsAsciiLetter(html[pos])) continue;
    const size_t nameStart = pos;
    while (pos < n && !IsTagSpace(html[pos]) && html[pos] != L'/' && html[pos] != L'>') ++pos;
    const std::wstring_view name = html.substr(nameStart, pos - nameStart);
    attrs.clear();
    while (pos < n && html[pos] != L'>') {
      if (IsTagSpace(html[pos]) || html[pos] == L'/') {
        ++pos;
        continue;
      }
      TagAttribute a;
      a.nameStart = pos;
      while (pos < n && !IsTagSpace(html[pos]) && html[pos] != L'/' && html[pos] != L'>' &&
             (html[pos] != L'=' || pos == a.nameStart)) {
        ++pos;
      }
      a.nameEnd = a.end = pos;
      size_t after = pos;
      while (after < n && IsTagSpace(html[after])) ++after;
      if (after < n && html[after] == L'=') {
        ++after;
        while (after < n && IsTagSpace(html[after])) ++after;
        a.hasValue = true;
        if (after < n && (html[after] == L'"' || html[after] == L'\'')) {
          const size_t close = html.find(html[after], after + 1);
          a.valueStart = after + 1;
          a.valueEnd = close == std::wstring_view::npos ? n : close;
          a.end = close == std::wstring_view::npos ? n : close + 1;
        } else {
          a.valueStart = after;
          while (after < n && !IsTagSpace(html[after]) && html[after] != L'>') ++after;
          a.valueEnd = a.end = after;
        }
        pos = a.end;
      }
      attrs.push_back(a);
    }
    onTag(name, attrs, pos < n ? pos + 1 : n);
    for (size_t k = 0; k < std::size(kRawText); ++k) {
      if (!EqualsNoCase(name, kRawText[k])) continue;
      if (!searched[k] || (endTagAt[k] != std::wstring_view::npos && endTagAt[k] < pos)) {
        endTagAt[k] = FindEndTag(html, std::wstring(L"</") + kRawText[k], pos);
        searched[k] = true;
      }
      // Without its end tag the rest is still read as markup: an image
      // that a page shown without the treatment would load is not missed.
      if (endTagAt[k] != std::wstring_view::npos) pos = endTagAt[k];
      break;
    }
  }
}

// An edit of the markup: the bytes from..to replaced by text.
struct MarkupEdit {
  size_t from, to;
  std::wstring text;
};

void ApplyEdits(const std::wstring& source, std::vector<MarkupEdit>& edits, std::wstring& out) {
  std::wstring result;
  result.reserve(source.size() + source.size() / 10);
  size_t copied = 0;
  for (const MarkupEdit& e : edits) {
    result.append(source, copied, e.from - copied);
    result += e.text;
    copied = e.to;
  }
  result.append(source, copied, std::wstring::npos);
  out = std::move(result);
}

// The first src attribute of an image's start tag that has a value.
const TagAttribute* ImageSource(std::wstring_view html, std::wstring_view tag,
                                const std::vector<TagAttribute>& attrs) {
  // The parser reads an "image" start tag as an img.
  if (!EqualsNoCase(tag, L"img") && !EqualsNoCase(tag, L"image")) return nullptr;
  for (const TagAttribute& a : attrs) {
    if (!EqualsNoCase(html.substr(a.nameStart, a.nameEnd - a.nameStart), L"src")) continue;
    // The first one counts: a later one is ignored by the parser.
    if (!a.hasValue) return nullptr;
    const std::wstring_view v = html.substr(a.valueStart, a.valueEnd - a.valueStart);
    return v.find_first_not_of(L" \t\r\n\f") == std::wstring_view::npos ? nullptr : &a;
  }
  return nullptr;
}

std::wstring TrimLeftSpace(std::wstring_view s) {
  while (!s.empty() && (s.front() == L' ' || s.front() == L'\t' || s.front() == L'\r' || s.front() == L'\n')) {
    s.remove_prefix(1);
  }
  return std::wstring(s);
}

void AppendAttribute(std::wstring& out, const wchar_t* name, std::wstring_view value) {
  out += L' ';
  out += name;
  out += L"=\"";
  for (wchar_t c : value) {
    if (c == L'"') {
      out += L"&quot;";
    } else {
      out += c;
    }
  }
  out += L'"';
}

// A MIME type or subtype token (RFC 2045): what a data: URL can carry
// without changing its meaning.
bool IsMimeToken(std::wstring_view s) {
  if (s.empty() || s.size() > 127) return false;
  for (wchar_t c : s) {
    if (c <= 0x20 || c >= 0x7F) return false;
    if (std::wstring_view(L"()<>@,;:\\\"/[]?=").find(c) != std::wstring_view::npos) return false;
  }
  return true;
}

int ParseFlagNumber(const std::wstring* text) {
  if (!text) return 0;
  long long v = 0;
  for (wchar_t c : *text) {
    if (c < L'0' || c > L'9') break;
    v = v * 10 + (c - L'0');
    if (v > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(v);
}

// A rendered size read from the page: the width or height attribute as a
// number of pixels, else the inline style's value in px; -1 when neither
// says (our tree is not laid out).
int RenderedSize(const CHtmlNode& img, const CInlineStyle& style, std::string_view name) {
  std::wstring v;
  if (const std::wstring* a = img.GetAttribute(name)) v = *a;
  if (v.empty()) v = style.Get(name);
  if (v.empty() || v[0] < L'0' || v[0] > L'9') return -1;
  int n = 0;
  size_t i = 0;
  for (; i < v.size() && v[i] >= L'0' && v[i] <= L'9'; ++i) {
    n = std::min(n * 10 + (v[i] - L'0'), 100000);
  }
  const std::wstring_view unit = std::wstring_view(v).substr(i);
  if (!unit.empty() && unit != L"px") return -1;
  return n;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> CHtmlTreatment::FindStyleRanges(std::wstring_view text) {
  std::vector<std::pair<size_t, size_t>> places;
  size_t styleEnd = std::wstring_view::npos;
  bool styleSearched = false;
  // A style sheet without its end tag runs to the end of the page, as the
  // page's reader takes it (and as it is written back, closed): the tags
  // the scan still finds in it are inside that one place.
  size_t openSheetFrom = std::wstring_view::npos;
  ForEachStartTag(text, [&](std::wstring_view tag, const std::vector<TagAttribute>& attrs, size_t end) {
    if (openSheetFrom != std::wstring_view::npos) return;
    for (const TagAttribute& a : attrs) {
      if (a.hasValue && EqualsNoCase(text.substr(a.nameStart, a.nameEnd - a.nameStart), L"style")) {
        places.emplace_back(a.valueStart, a.valueEnd);
      }
    }
    if (EqualsNoCase(tag, L"style")) {
      if (!styleSearched || (styleEnd != std::wstring_view::npos && styleEnd < end)) {
        styleEnd = FindEndTag(text, L"</style", end);
        styleSearched = true;
      }
      if (styleEnd != std::wstring_view::npos) {
        places.emplace_back(end, styleEnd);
      } else {
        openSheetFrom = end;
      }
    }
  });
  if (openSheetFrom != std::wstring_view::npos) places.emplace_back(openSheetFrom, text.size());
  return places;
}

namespace {

// Every pattern of the CSS blockers needs "url(" or an at-rule.
bool MayHoldPattern(std::wstring_view css) { return css.find_first_of(L"(@") != std::wstring_view::npos; }

}  // namespace

bool CHtmlTreatment::ContainsWithinStyles(std::wstring_view html, std::initializer_list<const CHtmlRegex*> patterns) {
  for (const auto& [from, to] : FindStyleRanges(html)) {
    const std::wstring_view css = html.substr(from, to - from);
    if (!MayHoldPattern(css)) continue;
    for (const CHtmlRegex* re : patterns) {
      if (re->Contains(css)) return true;
    }
  }
  return false;
}

bool CHtmlTreatment::DeleteWithinStyles(std::wstring& html, std::initializer_list<const CHtmlRegex*> patterns) {
  // Deleting a match joins the text on its two sides, which may make a
  // new match ("backgroun" + a deleted declaration + "d:url(x)"): deleted
  // again until nothing changes, within bounded rounds.
  constexpr int kMaxRounds = 16;
  bool changed = false;
  for (int round = 0; round < kMaxRounds; ++round) {
    bool again = false;
    for (const CHtmlRegex* re : patterns) {
      std::vector<MarkupEdit> edits;
      const std::wstring_view text(html);
      // Each place is searched on its own, so that no match reaches
      // across quotes or tags, and one that starts in text outside does
      // not hide one inside.
      for (const auto& range : FindStyleRanges(text)) {
        const size_t from = range.first;
        const std::wstring_view css = text.substr(from, range.second - from);
        if (!MayHoldPattern(css)) continue;
        re->ForEach(css, [&](const CHtmlMatch& m) {
          if (m.End() > m.Begin()) edits.push_back({from + m.Begin(), from + m.End(), {}});
          return true;
        });
      }
      if (edits.empty()) continue;
      ApplyEdits(html, edits, html);
      again = true;
    }
    if (!again) break;
    changed = true;
  }
  return changed;
}

std::wstring CHtmlTreatment::SenderAddress() { return m_pMailInfo ? m_pMailInfo->GetSenderAddress() : std::wstring(); }

bool CHtmlTreatment::InlineContentId(std::wstring& url) {
  if (!m_pMailInfo || url.size() < 4) return false;
  std::wstring type, subType;
  std::string base64;
  if (!m_pMailInfo->FindContentIdPart(url.substr(4), type, subType, base64)) return false;
  if (!IsMimeToken(type) || !IsMimeToken(subType)) {
    Failure("! CHtmlTreatment: a content-id part with an unusable content type is not inlined");
    return false;
  }
  std::wstring data = L"data:" + type + L"/" + subType + L";base64,";
  data.reserve(data.size() + base64.size());
  for (char c : base64) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' ||
        u == '=') {
      data += static_cast<wchar_t>(u);
    }
  }
  url = std::move(data);
  return true;
}

bool CHtmlTreatment::HasSuspiciousRun(std::wstring_view text, int set) const {
  const CHtmlTreatmentSettings& s = m_settings;
  const bool hex = set == 1 ? s.imgHideCondHex1 : s.imgHideCondHex2;
  const bool alpha = set == 1 ? s.imgHideCondAlpha1 : s.imgHideCondAlpha2;
  const bool numeric = set == 1 ? s.imgHideCondNumeric1 : s.imgHideCondNumeric2;
  const bool useChars = set == 1 ? s.imgHideCondChar1 : s.imgHideCondChar2;
  const std::wstring& chars = set == 1 ? s.imgHideCondChars1 : s.imgHideCondChars2;
  const int length = set == 1 ? s.imgHideCondFnameLen1 : s.imgHideCondFnameLen2;
  int run = 0;
  for (wchar_t c : text) {
    const bool digit = c >= L'0' && c <= L'9';
    const bool hexLetter = (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    const bool counts = (digit && (hex || numeric)) || (hexLetter && hex) || (letter && alpha) ||
                        (useChars && chars.find(c) != std::wstring::npos);
    run = counts ? run + 1 : 0;
    if (run >= length) return true;
  }
  return false;
}

int CHtmlTreatment::EvaluateHidingConditions(const std::wstring& url) const {
  if (url.starts_with(L"cid") || IsUrlListed(url, m_settings.imgHideUrlExc)) return 0;
  const size_t slash = url.rfind(L'/');
  if (slash == std::wstring::npos) return 0;
  const size_t query = url.find(L'?', slash);
  int reasons = 0;
  const std::wstring_view fileName =
      std::wstring_view(url).substr(slash + 1, query == std::wstring::npos ? std::wstring::npos : query - slash - 1);
  if (m_settings.imgHideCond1 && HasSuspiciousRun(fileName, 1)) reasons |= kImgFileName;
  if (query != std::wstring::npos && m_settings.imgHideCond2 &&
      HasSuspiciousRun(std::wstring_view(url).substr(query + 1), 2)) {
    reasons |= kImgQuery;
  }
  if (reasons) reasons |= kImgHeldBack;
  return reasons;
}

// The image sources are rewritten where the tokenizer sees an attribute,
// so that no attribute value is cut: the attributes written in place of
// the source stand where it stood, and whatever else the tag holds is
// copied as it came. Background attributes go, whatever their quoting.
void CHtmlTreatment::RemoveImgFromString(const std::wstring& source, std::wstring& out, bool evaluateConditions) {
  Trace("> CHtmlTreatment::RemoveImgFromString()...");
  bool evaluate = evaluateConditions;
  if (evaluate && IsSenderExcluded(SenderAddress(), m_settings.imgHideAddrExc)) evaluate = false;
  std::vector<MarkupEdit> edits;
  const std::wstring_view html(source);
  ForEachStartTag(html, [&](std::wstring_view tag, const std::vector<TagAttribute>& attrs, size_t) {
    if (const TagAttribute* a = ImageSource(html, tag, attrs)) {
      const std::wstring written = TrimLeftSpace(html.substr(a->valueStart, a->valueEnd - a->valueStart));
      std::wstring url = written;
      ++m_nImages;
      int reasons = 0;
      if (evaluate && !url.starts_with(L"data:image/")) reasons = EvaluateHidingConditions(url);
      const bool inlined = url.starts_with(L"cid") && InlineContentId(url);
      std::wstring text;
      AppendAttribute(text, L"src", (reasons & kImgHeldBack) ? kImgHeldBackPlaceholder : kImgPlaceholder);
      AppendAttribute(text, L"srcbak", url);
      if (reasons) AppendAttribute(text, L"srcflag", std::to_wstring(reasons));
      if (inlined) AppendAttribute(text, L"srccid", written);
      // The blank before the attribute stays; the one written leads.
      edits.push_back({a->nameStart, a->end, std::move(text)});
      ++m_nBlockedImages;
      if (reasons & kImgHeldBack) ++m_nHiddenImages;
    }
    for (const TagAttribute& a : attrs) {
      if (EqualsNoCase(html.substr(a.nameStart, a.nameEnd - a.nameStart), L"background")) {
        edits.push_back({a.nameStart, a.end, std::wstring()});
      }
    }
  });
  std::sort(edits.begin(), edits.end(), [](const MarkupEdit& a, const MarkupEdit& b) { return a.from < b.from; });
  ApplyEdits(source, edits, out);
  Trace("< CHtmlTreatment::RemoveImgFromString()...return");
}

void CHtmlTreatment::ReplaceCidImgFromString(const std::wstring& source, std::wstring& out) {
  Trace("> CHtmlTreatment::ReplaceCidImgFromString()...");
  std::vector<MarkupEdit> edits;
  const std::wstring_view html(source);
  ForEachStartTag(html, [&](std::wstring_view tag, const std::vector<TagAttribute>& attrs, size_t) {
    const TagAttribute* a = ImageSource(html, tag, attrs);
    if (!a) return;
    const std::wstring written = TrimLeftSpace(html.substr(a->valueStart, a->valueEnd - a->valueStart));
    std::wstring url = written;
    ++m_nImages;
    const bool inlined = url.starts_with(L"cid") && InlineContentId(url);
    std::wstring text;
    AppendAttribute(text, L"src", url);
    if (inlined) AppendAttribute(text, L"srccid", written);
    // White space after the attribute goes with it.
    size_t end = a->end;
    while (end < html.size() && IsTagSpace(html[end])) ++end;
    edits.push_back({a->nameStart, end, std::move(text)});
  });
  ApplyEdits(source, edits, out);
  Trace("< CHtmlTreatment::ReplaceCidImgFromString()...return");
}

void CHtmlTreatment::ProcessTinyImages(int mode) {
  if (!m_pDocument || !m_pDocument->GetRoot()) return;
  std::vector<CHtmlNode*> images;
  CollectElements(*m_pDocument->GetRoot(), "img", images);
  m_nDocImages = static_cast<int>(images.size());
  const bool onePixel = m_settings.imgHideCondOnePixel;
  int senderListed = -1;
  auto excluded = [&](const CHtmlNode& img) {
    if (senderListed < 0) senderListed = IsSenderExcluded(SenderAddress(), m_settings.imgHideAddrExc) ? 1 : 0;
    if (senderListed) return true;
    const std::wstring* bak = img.GetAttribute("srcbak");
    return bak && IsUrlListed(*bak, m_settings.imgHideUrlExc);
  };
  for (CHtmlNode* img : images) {
    const std::wstring* srcAttr = img->GetAttribute("src");
    const std::wstring src = srcAttr ? *srcAttr : std::wstring();
    int reasons = ParseFlagNumber(img->GetAttribute("srcflag"));
    // The text phase counted the images it held back already.
    const bool countedHeldBack = (reasons & kImgHeldBack) != 0;
    CInlineStyle style(*img);
    if ((reasons || onePixel) && RenderedSize(*img, style, "width") == 1 && RenderedSize(*img, style, "height") == 1 &&
        !excluded(*img)) {
      reasons |= kImgHeldBack | kImgOnePixel;
    }
    if (mode == 0 || reasons) SetAttribute(*img, "src", L"");
    if ((reasons || onePixel) && style.Get("width") == L"1px" && style.Get("height") == L"1px" && !excluded(*img)) {
      reasons |= kImgHeldBack | kImgOnePixel;
    }
    if (style.Get("width") == L"1px") style.Set("width", L"");
    if (style.Get("height") == L"1px") style.Set("height", L"");
    if (style.Get("border-width") == L"0px") style.Set("border-width", L"");
    if (reasons & kImgHeldBack) {
      style.Set("border", L"dotted 2px #f00");
      style.Set("background", L"#fff0f0");
    } else if (mode == 0) {
      style.Set("border", L"dotted 2px #888");
      style.Set("background", L"#f0f0f0");
    }
    style.Store(*img);
    if (reasons) {
      if (!img->GetAttribute("srcbak")) SetAttribute(*img, "srcbak", src);
      if ((reasons & kImgHeldBack) && !countedHeldBack) ++m_nHiddenImages;
      SetAttribute(*img, "srcflag", std::to_wstring(reasons));
    } else if (!m_bHideImages) {
      // Only an image whose source the text phase put aside is restored;
      // one it did not see stays blank.
      const std::wstring* bak = img->GetAttribute("srcbak");
      SetAttribute(*img, "src", bak ? *bak : std::wstring());
      if (bak) --m_nBlockedImages;
      if (const std::wstring* set = img->GetAttribute("srcsetbak")) SetAttribute(*img, "srcset", *set);
    }
  }
}

void CHtmlTreatment::GetImageSource(const CHtmlNode& image, std::wstring& url, bool& blocked, int* reasons) const {
  if (!image.IsElement("img")) return;
  if (reasons) *reasons = ParseFlagNumber(image.GetAttribute("srcflag"));
  const std::wstring* srcAttr = image.GetAttribute("src");
  const std::wstring src = srcAttr ? *srcAttr : std::wstring();
  blocked = src.empty() || src == L"about:blank" || src == kImgPlaceholder || src == kImgHeldBackPlaceholder;
  if (const std::wstring* cid = image.GetAttribute("srccid"); cid && !cid->empty()) {
    url = *cid;
  } else if (blocked) {
    const std::wstring* bak = image.GetAttribute("srcbak");
    url = bak ? *bak : std::wstring();
  } else {
    url = src;
  }
}

void CHtmlTreatment::GetImageHideReasonText(int reasons, std::wstring& text) {
  std::wstring names;
  auto add = [&](int bit, const wchar_t* name) {
    if (!(reasons & bit)) return;
    if (!names.empty()) names += L",";
    names += name;
  };
  add(kImgFileName, L"ファイル名");
  add(kImgQuery, L"URLパラメータ");
  add(kImgOnePixel, L"1ピクセル画像");
  text = names.empty() ? std::wstring() : L"（非表示条件: " + names + L"）";
}

void CHtmlTreatment::ShowHiddenImage(CHtmlNode& image) {
  const std::wstring* bak = image.GetAttribute("srcbak");
  SetAttribute(image, "src", bak ? *bak : std::wstring());
  if (const std::wstring* set = image.GetAttribute("srcsetbak")) SetAttribute(image, "srcset", *set);
  CInlineStyle style(image);
  style.Set("border", L"");
  style.Set("background", L"");
  style.Store(image);
}

int CHtmlTreatment::GetDocumentImageCount() const {
  if (!m_pDocument || !m_pDocument->GetRoot()) return 0;
  std::vector<CHtmlNode*> images;
  CollectElements(*const_cast<CHtmlDocument*>(m_pDocument)->GetRoot(), "img", images);
  return static_cast<int>(images.size());
}

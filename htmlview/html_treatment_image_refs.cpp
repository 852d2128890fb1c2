// The image references of a page other than an image's own source, held
// back on the tree: there every attribute value is already decoded as the
// view will read it (entities included), and a value written back is
// quoted afresh by the serialiser. Style sheets and inline styles are read
// with a CSS tokenizer of their own, escapes and comments as the view's
// engine reads them, so that no spelling of an image function slips by.
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "htmlview/html_treatment.h"

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHexDigit(wchar_t c) { return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }
bool IsCssNewline(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\f'; }
bool IsCssSpace(wchar_t c) { return c == L' ' || c == L'\t' || IsCssNewline(c); }
bool IsNameStart(wchar_t c) { return IsAsciiLetter(c) || c == L'_' || c >= 0x80 || c == 0; }
bool IsNameChar(wchar_t c) { return IsNameStart(c) || IsDigit(c) || c == L'-'; }

bool StartsWithNoCase(std::wstring_view text, std::wstring_view lower) {
  if (text.size() < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i) {
    if (LowerAscii(text[i]) != lower[i]) return false;
  }
  return true;
}

// A reference that loads nothing from outside: an inline data: URL, a
// fragment of the page itself, a part of the mail, or nothing at all.
bool IsRemoteReference(std::wstring_view url) {
  while (!url.empty() && IsCssSpace(url.front())) url.remove_prefix(1);
  if (url.empty() || url.front() == L'#') return false;
  return !StartsWithNoCase(url, L"data:") && !StartsWithNoCase(url, L"cid:");
}

// --- CSS tokens -----------------------------------------------------------------

enum class CssToken { Space, Comment, String, Ident, Function, Url, AtKeyword, Delim };

struct CssTok {
  CssToken type = CssToken::Delim;
  size_t start = 0, end = 0;
  std::wstring value;  // name (lower case) or decoded text of a string or url
};

class CssTokenizer {
 public:
  explicit CssTokenizer(std::wstring_view css) : m_css(css) {}
  bool AtEnd() const { return m_pos >= m_css.size(); }
  size_t Pos() const { return m_pos; }

  CssTok Next() {
    CssTok t;
    t.start = m_pos;
    const wchar_t c = m_css[m_pos];
    if (c == L'/' && At(m_pos + 1) == L'*') {
      const size_t close = m_css.find(L"*/", m_pos + 2);
      m_pos = close == std::wstring_view::npos ? m_css.size() : close + 2;
      t.type = CssToken::Comment;
    } else if (IsCssSpace(c)) {
      while (!AtEnd() && IsCssSpace(m_css[m_pos])) ++m_pos;
      t.type = CssToken::Space;
    } else if (c == L'"' || c == L'\'') {
      ReadString(c, t.value);
      t.type = CssToken::String;
    } else if (c == L'@' && StartsIdent(m_pos + 1)) {
      ++m_pos;
      ReadName(t.value);
      t.type = CssToken::AtKeyword;
    } else if (StartsIdent(m_pos)) {
      ReadName(t.value);
      t.type = CssToken::Ident;
      if (At(m_pos) == L'(') {
        ++m_pos;
        t.type = CssToken::Function;
        if (t.value == L"url") {
          size_t p = m_pos;
          while (p < m_css.size() && IsCssSpace(m_css[p])) ++p;
          if (At(p) != L'"' && At(p) != L'\'') {
            ReadUrl(t.value);
            t.type = CssToken::Url;
          }
        }
      }
    } else if (c >= L'0' && c <= L'9') {
      // A number and its unit are one token: "5url(" is no function,
      // while "5.url(" is a number, a full stop and one.
      while (IsDigit(At(m_pos))) ++m_pos;
      if (At(m_pos) == L'.' && IsDigit(At(m_pos + 1))) {
        ++m_pos;
        while (IsDigit(At(m_pos))) ++m_pos;
      }
      if ((At(m_pos) == L'e' || At(m_pos) == L'E') &&
          (IsDigit(At(m_pos + 1)) || ((At(m_pos + 1) == L'+' || At(m_pos + 1) == L'-') && IsDigit(At(m_pos + 2))))) {
        m_pos += 2;
        while (IsDigit(At(m_pos))) ++m_pos;
      }
      if (StartsIdent(m_pos)) {
        std::wstring unit;
        ReadName(unit);
      }
      t.type = CssToken::Delim;
    } else {
      ++m_pos;
      t.type = CssToken::Delim;
    }
    t.end = m_pos;
    return t;
  }

 private:
  wchar_t At(size_t i) const { return i < m_css.size() ? m_css[i] : L'\0'; }
  bool StartsEscape(size_t i) const { return At(i) == L'\\' && i + 1 < m_css.size() && !IsCssNewline(m_css[i + 1]); }
  bool StartsIdent(size_t i) const {
    if (i >= m_css.size()) return false;
    if (m_css[i] == L'-') {
      return i + 1 < m_css.size() && (IsNameStart(m_css[i + 1]) || m_css[i + 1] == L'-' || StartsEscape(i + 1));
    }
    return IsNameStart(m_css[i]) || StartsEscape(i);
  }
  // At a backslash that starts an escape: the character it stands for.
  void ReadEscape(std::wstring& out) {
    ++m_pos;
    if (IsHexDigit(m_css[m_pos])) {
      unsigned long v = 0;
      for (int k = 0; k < 6 && !AtEnd() && IsHexDigit(m_css[m_pos]); ++k, ++m_pos) {
        const wchar_t h = m_css[m_pos];
        v = v * 16 + (IsDigit(h) ? h - L'0' : LowerAscii(h) - L'a' + 10);
      }
      if (At(m_pos) == L'\r' && At(m_pos + 1) == L'\n') {
        m_pos += 2;
      } else if (!AtEnd() && IsCssSpace(m_css[m_pos])) {
        ++m_pos;
      }
      if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
      out += static_cast<wchar_t>(v);
      return;
    }
    out += m_css[m_pos++];
  }
  void ReadName(std::wstring& name) {
    name.clear();
    while (!AtEnd()) {
      const wchar_t c = m_css[m_pos];
      if (IsNameChar(c)) {
        name += LowerAscii(c);
        ++m_pos;
      } else if (StartsEscape(m_pos)) {
        std::wstring one;
        ReadEscape(one);
        for (wchar_t e : one) name += LowerAscii(e);
      } else {
        break;
      }
    }
  }
  void ReadString(wchar_t quote, std::wstring& text) {
    ++m_pos;
    while (!AtEnd()) {
      const wchar_t c = m_css[m_pos];
      if (c == quote) {
        ++m_pos;
        return;
      }
      if (IsCssNewline(c)) return;  // a bad string ends before the line break
      if (c == L'\\') {
        if (m_pos + 1 >= m_css.size()) {
          ++m_pos;
        } else if (IsCssNewline(m_css[m_pos + 1])) {
          m_pos += (m_css[m_pos + 1] == L'\r' && At(m_pos + 2) == L'\n') ? 3 : 2;
        } else {
          ReadEscape(text);
        }
        continue;
      }
      text += c;
      ++m_pos;
    }
  }
  // After "url(" without a quote: the address up to its ")"; a bad one is
  // passed over to its ")" as the engine does.
  void ReadUrl(std::wstring& url) {
    url.clear();
    while (!AtEnd() && IsCssSpace(m_css[m_pos])) ++m_pos;
    bool bad = false;
    while (!AtEnd()) {
      const wchar_t c = m_css[m_pos];
      if (c == L')') {
        ++m_pos;
        return;
      }
      if (StartsEscape(m_pos)) {
        ReadEscape(url);
        continue;
      }
      if (IsCssSpace(c)) {
        while (!AtEnd() && IsCssSpace(m_css[m_pos])) ++m_pos;
        if (At(m_pos) != L')') bad = true;
        continue;
      }
      if (c == L'"' || c == L'\'' || c == L'(' || c == L'\\') bad = true;
      if (!bad) url += c;
      ++m_pos;
    }
  }

  std::wstring_view m_css;
  size_t m_pos = 0;
};

bool IsImageFunction(std::wstring_view name) {
  for (std::wstring_view f : {L"url", L"src", L"image-set", L"-webkit-image-set", L"image", L"-webkit-image",
                              L"cross-fade", L"-webkit-cross-fade"}) {
    if (name == f) return true;
  }
  return false;
}

// Rewrites CSS so that it loads no image from outside: every url(), src()
// and image function that names one becomes "none". A style sheet's
// @import rules and @font-face blocks are left to the blockers of their
// own kinds. Returns the number of references replaced (out then holds the
// CSS; it is untouched when none was).
int NeutralizeCssImages(std::wstring_view css, bool sheet, std::wstring& out) {
  struct Span {
    size_t from, to;
  };
  std::vector<Span> spans;
  CssTokenizer tok(css);
  // Skips what follows an at-rule's name up to its ";" or through its
  // block, strings, comments and url tokens taken whole.
  auto skipAtRule = [&](bool block) {
    int depth = 0;
    while (!tok.AtEnd()) {
      const CssTok t = tok.Next();
      if (t.type != CssToken::Delim) continue;
      const wchar_t c = css[t.start];
      if (depth == 0 && c == L';') return;
      if (c == L'{') {
        if (!block) return;  // an import's prelude ends at a block, which is read as usual
        ++depth;
      } else if (c == L'}' && depth > 0 && --depth == 0) {
        return;
      }
    }
  };
  while (!tok.AtEnd()) {
    const CssTok t = tok.Next();
    if (sheet && t.type == CssToken::AtKeyword) {
      if (t.value == L"import") skipAtRule(false);
      if (t.value == L"font-face") skipAtRule(true);
      continue;
    }
    if (t.type == CssToken::Url) {
      if (IsRemoteReference(t.value)) spans.push_back({t.start, t.end});
      continue;
    }
    if (t.type != CssToken::Function || !IsImageFunction(t.value)) continue;
    // The function's arguments to its ")": any address in them that loads
    // takes the whole function.
    bool remote = false;
    int depth = 1;
    size_t end = css.size();
    while (!tok.AtEnd()) {
      const CssTok a = tok.Next();
      if ((a.type == CssToken::String || a.type == CssToken::Url) && IsRemoteReference(a.value)) remote = true;
      if (a.type == CssToken::Function) ++depth;
      if (a.type == CssToken::Delim && css[a.start] == L'(') ++depth;
      if (a.type == CssToken::Delim && css[a.start] == L')' && --depth == 0) {
        end = a.end;
        break;
      }
    }
    if (remote) spans.push_back({t.start, end});
  }
  if (spans.empty()) return 0;
  std::wstring result;
  result.reserve(css.size());
  size_t copied = 0;
  for (const Span& s : spans) {
    result.append(css.substr(copied, s.from - copied));
    if (s.from > 0 && IsNameChar(css[s.from - 1])) result += L' ';
    result += L"none";
    if (s.to < css.size() && (IsNameChar(css[s.to]) || css[s.to] == L'\\')) result += L' ';
    copied = s.to;
  }
  result.append(css.substr(copied));
  out = std::move(result);
  return static_cast<int>(spans.size());
}

bool ContainsNoCase(std::wstring_view text, std::wstring_view lower) {
  for (size_t i = 0; i + lower.size() <= text.size(); ++i) {
    if (StartsWithNoCase(text.substr(i), lower)) return true;
  }
  return false;
}

// The addresses of a source set ("a.png 1x, b.png 2x"): each candidate's
// address up to white space, descriptors up to the next comma.
std::vector<std::wstring> SourceSetUrls(std::wstring_view set) {
  std::vector<std::wstring> urls;
  size_t i = 0;
  const size_t n = set.size();
  while (i < n) {
    while (i < n && (IsCssSpace(set[i]) || set[i] == L',')) ++i;
    const size_t start = i;
    while (i < n && !IsCssSpace(set[i])) ++i;
    std::wstring_view url = set.substr(start, i - start);
    const bool ended = !url.empty() && url.back() == L',';
    while (!url.empty() && url.back() == L',') url.remove_suffix(1);
    if (!url.empty()) urls.emplace_back(url);
    if (ended) continue;
    int parens = 0;
    while (i < n && (parens > 0 || set[i] != L',')) {
      if (set[i] == L'(') ++parens;
      if (set[i] == L')' && parens > 0) --parens;
      ++i;
    }
  }
  return urls;
}

bool IsHrefName(std::string_view name) {
  return name == "href" || (name.size() > 5 && name.substr(name.size() - 5) == ":href");
}

}  // namespace

void CHtmlTreatment::HoldBackImageReferences(int mode) {
  if (!m_pDocument || !m_pDocument->GetRoot()) return;
  const bool evaluate = mode == 1 && !IsSenderExcluded(SenderAddress(), m_settings.imgHideAddrExc);
  // Whether an address is to be held back: in mode 0 any that loads, in
  // mode 1 those the hiding conditions hold back (their reasons).
  auto reasonsOf = [&](const std::wstring& url) -> int {
    if (!IsRemoteReference(url)) return 0;
    if (mode == 0) return kImgHeldBack;
    return evaluate ? EvaluateHidingConditions(url) : 0;
  };
  auto holdBack = [&](CHtmlNode& e, std::string_view name) {
    const std::wstring* v = e.GetAttribute(name);
    if (!v || !reasonsOf(*v)) return;
    RemoveAttribute(e, name);
    ++m_nBlockedImages;
    if (mode == 1) ++m_nHiddenImages;
  };
  struct Item {
    CHtmlNode* node;
    bool foreign;  // inside svg or math
  };
  std::vector<Item> work{{m_pDocument->GetRoot(), false}};
  std::wstring css;
  std::vector<std::string> names;
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    CHtmlNode& e = *item.node;
    const bool foreign = item.foreign || e.IsElement("svg") || e.IsElement("math");
    for (auto& c : e.children) work.push_back({c.get(), foreign});
    if (e.kind != CHtmlNode::Kind::Element) continue;
    const std::string& tag = e.tag;

    // Background attributes go whenever images are put aside, as in the
    // text phase (which sees only the markup's spelling of them).
    RemoveAttribute(e, "background");

    // Images of CSS go with the mail's images, unless the user let this
    // mail's external backgrounds through.
    if (mode == 0 && !m_bEnableKind[4]) {
      if (const std::wstring* style = e.GetAttribute("style")) {
        if (const int n = NeutralizeCssImages(*style, false, css)) {
          SetAttribute(e, "style", css);
          m_nBlockedImages += n;
        }
      }
      if (tag == "style") {
        for (auto& c : e.children) {
          if (c->kind != CHtmlNode::Kind::Text) continue;
          if (const int n = NeutralizeCssImages(c->text, true, css)) {
            c->text = css;
            m_nBlockedImages += n;
          }
        }
      }
      // SVG's presentation attributes (fill, filter, mask...) take url().
      if (foreign) {
        for (auto& [name, value] : e.attributes) {
          if (name == "style" || !ContainsNoCase(value, L"url")) continue;
          if (const int n = NeutralizeCssImages(value, false, css)) {
            value = css;
            m_nBlockedImages += n;
          }
        }
      }
    }

    if (tag == "img") {
      if (const std::wstring* set = e.GetAttribute("srcset")) {
        int reasons = 0;
        for (const std::wstring& url : SourceSetUrls(*set)) reasons |= reasonsOf(url);
        if (mode == 0 || reasons) {
          const std::wstring kept = *set;
          RemoveAttribute(e, "srcset");
          SetAttribute(e, "srcsetbak", kept);
          // One whose source the text phase did not put aside is counted here.
          if (!e.GetAttribute("srcbak")) ++m_nBlockedImages;
        }
        if (mode == 1 && reasons) {
          // The image goes with its source set.
          const int before = [&] {
            const std::wstring* f = e.GetAttribute("srcflag");
            return f ? std::wcstol(f->c_str(), nullptr, 10) : 0L;
          }();
          if (!(before & kImgHeldBack)) ++m_nHiddenImages;
          SetAttribute(e, "srcflag", std::to_wstring(before | reasons));
          if (!e.GetAttribute("srcbak")) {
            const std::wstring* src = e.GetAttribute("src");
            SetAttribute(e, "srcbak", src ? *src : std::wstring());
          }
        }
      }
      if (mode == 0) {
        holdBack(e, "lowsrc");
        holdBack(e, "dynsrc");
      }
    } else if (tag == "source") {
      if (const std::wstring* set = e.GetAttribute("srcset")) {
        int reasons = 0;
        for (const std::wstring& url : SourceSetUrls(*set)) reasons |= reasonsOf(url);
        if (reasons) {
          RemoveAttribute(e, "srcset");
          ++m_nBlockedImages;
        }
      }
      holdBack(e, "src");
    } else if (tag == "video" || tag == "audio" || tag == "track" || tag == "input") {
      holdBack(e, "src");
      holdBack(e, "poster");
    } else if (foreign && tag != "a") {
      // An SVG image, filter image or use of another document.
      names.clear();
      for (const auto& [name, value] : e.attributes) {
        if (IsHrefName(name)) names.push_back(name);
      }
      for (const std::string& name : names) holdBack(e, name);
    }
  }
}

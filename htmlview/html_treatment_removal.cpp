// The removal of active content on our tree of the page: what a browser
// would load or run that the text phase's patterns cannot be trusted to
// catch (an element rebuilt when an inner tag was cut out, attribute
// quoting, character references and CSS escapes), removed where the page's
// meaning is plain. The tree is what the page is written from, so what goes
// here cannot come back through the text.
#include <algorithm>

#include "htmlview/html_treatment.h"

// A namespace of its own: this file may share a unity batch with others
// that keep helpers of the same names.
namespace treatment_removal {

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Attributes whose value a browser reads as an address.
bool IsUrlAttribute(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "href",     "src",      "action", "formaction", "xlink:href", "data",   "codebase", "background",
      "poster",   "lowsrc",   "dynsrc", "cite",       "longdesc",   "usemap", "manifest", "profile",
      "classid",  "archive",  "code",   "icon",       "srcdoc",     "ping",   "itemid",   "srcbak"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The scheme as a browser reads it: leading C0 controls and blanks
// skipped, tabs and line breaks inside ignored, any case.
std::wstring UrlScheme(std::wstring_view url) {
  size_t i = 0;
  while (i < url.size() && url[i] <= 0x20) ++i;
  std::wstring scheme;
  for (; i < url.size(); ++i) {
    const wchar_t c = url[i];
    if (c == L'\t' || c == L'\n' || c == L'\r') continue;
    if (c == L':') return scheme;
    if (!IsAsciiAlpha(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.') return {};
    scheme += LowerAscii(c);
    if (scheme.size() > 32) return {};
  }
  return {};
}

bool IsScriptUrl(std::wstring_view url) {
  const std::wstring s = UrlScheme(url);
  return s == L"javascript" || s == L"vbscript" || s == L"livescript" || s == L"mocha";
}

// Values of SVG animation that set an attribute, possibly to an address.
bool IsAnimationValue(std::string_view name) { return name == "to" || name == "from" || name == "values" || name == "by"; }

// --- CSS -----------------------------------------------------------------

// A style sheet read as a browser tokenizes it: escapes decoded and
// comments made one blank, each decoded character with the offset of its
// source. Escaped characters never count as syntax.
struct CCssText {
  std::wstring text;
  std::vector<size_t> at;  // at[i]: where character i begins; at[size]: the source's end
  std::vector<bool> escaped;
};

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
int HexValue(wchar_t c) { return c <= L'9' ? c - L'0' : (LowerAscii(c) - L'a' + 10); }

CCssText DecodeCss(std::wstring_view css) {
  CCssText out;
  out.text.reserve(css.size());
  const size_t n = css.size();
  size_t i = 0;
  wchar_t quote = 0;
  auto put = [&](wchar_t c, size_t from, bool esc) {
    out.text += c;
    out.at.push_back(from);
    out.escaped.push_back(esc);
  };
  while (i < n) {
    const wchar_t c = css[i];
    if (!quote && c == L'/' && i + 1 < n && css[i + 1] == L'*') {
      const size_t end = css.find(L"*/", i + 2);
      put(L' ', i, false);
      i = end == std::wstring_view::npos ? n : end + 2;
      continue;
    }
    if (c == L'\\') {
      const size_t from = i++;
      if (i >= n) {
        put(0xFFFD, from, true);
        break;
      }
      if (css[i] == L'\n' || css[i] == L'\r' || css[i] == L'\f') {
        // A line continuation inside a string; outside one the backslash
        // stands for itself.
        if (quote) {
          if (css[i] == L'\r' && i + 1 < n && css[i + 1] == L'\n') ++i;
          ++i;
        } else {
          put(L'\\', from, false);
        }
        continue;
      }
      if (IsHexDigit(css[i])) {
        unsigned long v = 0;
        size_t k = 0;
        for (; k < 6 && i < n && IsHexDigit(css[i]); ++k, ++i) v = v * 16 + static_cast<unsigned long>(HexValue(css[i]));
        if (i < n && (css[i] == L' ' || css[i] == L'\t' || css[i] == L'\n' || css[i] == L'\f')) {
          ++i;
        } else if (i < n && css[i] == L'\r') {
          ++i;
          if (i < n && css[i] == L'\n') ++i;
        }
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
        put(static_cast<wchar_t>(v), from, true);
        continue;
      }
      put(css[i], from, true);
      ++i;
      continue;
    }
    if (quote) {
      if (c == quote || c == L'\n') quote = 0;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
    }
    put(c, i, false);
    ++i;
  }
  out.at.push_back(n);
  return out;
}

bool IsIdentChar(wchar_t c) {
  return IsAsciiAlpha(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' || c >= 0x80;
}

// The end (exclusive, in decoded characters) of the construct that begins
// at pos: up to and with the first ";" outside strings and brackets, or a
// whole "{...}" block, or the "}" that closes the enclosing block (not
// included), or the end.
size_t RuleEnd(const CCssText& css, size_t pos, bool* pHasBlock) {
  const std::wstring& t = css.text;
  int depth = 0;
  int braces = 0;
  wchar_t quote = 0;
  if (pHasBlock) *pHasBlock = false;
  for (size_t i = pos; i < t.size(); ++i) {
    const wchar_t c = t[i];
    if (css.escaped[i]) continue;
    if (quote) {
      if (c == quote || c == L'\n') quote = 0;
      continue;
    }
    switch (c) {
      case L'"':
      case L'\'':
        quote = c;
        break;
      case L'(':
      case L'[':
        ++depth;
        break;
      case L')':
      case L']':
        if (depth > 0) --depth;
        break;
      case L'{':
        ++braces;
        if (pHasBlock) *pHasBlock = true;
        break;
      case L'}':
        if (braces == 0) return i;
        if (--braces == 0) return i + 1;
        break;
      case L';':
        if (depth == 0 && braces == 0) return i + 1;
        break;
      default:
        break;
    }
  }
  return t.size();
}

// Removes the at-rules a style sheet would load through: every @import,
// when asked, and every @font-face that names an address, when asked.
// found: bit 1 an import, bit 2 a web font (also when not removed).
bool CleanStyleSheet(std::wstring& css, bool removeImports, bool removeFonts, int& found) {
  const CCssText d = DecodeCss(css);
  std::vector<std::pair<size_t, size_t>> cuts;  // source offsets
  wchar_t quote = 0;
  for (size_t i = 0; i < d.text.size(); ++i) {
    const wchar_t c = d.text[i];
    if (d.escaped[i]) continue;
    if (quote) {
      if (c == quote || c == L'\n') quote = 0;
      continue;
    }
    if (c == L'"' || c == L'\'') {
      quote = c;
      continue;
    }
    if (c != L'@') continue;
    size_t e = i + 1;
    std::wstring name;
    while (e < d.text.size() && IsIdentChar(d.text[e])) name += LowerAscii(d.text[e++]);
    const bool import = name == L"import";
    const bool font = name == L"font-face";
    if (!import && !font) continue;
    bool block = false;
    const size_t end = RuleEnd(d, e, &block);
    bool remove = false;
    if (import) {
      found |= 1;
      remove = removeImports;
    } else {
      std::wstring body;
      for (size_t k = e; k < end; ++k) body += LowerAscii(d.text[k]);
      if (body.find(L"url(") != std::wstring::npos) {
        found |= 2;
        remove = removeFonts;
      }
    }
    if (remove) {
      cuts.emplace_back(d.at[i], d.at[end]);
      i = end - 1;
    }
  }
  if (cuts.empty()) return false;
  std::wstring kept;
  kept.reserve(css.size());
  size_t from = 0;
  for (const auto& [b, e] : cuts) {
    kept.append(css, from, b - from);
    from = e;
  }
  kept.append(css, from, std::wstring::npos);
  css = std::move(kept);
  return true;
}

// --- addresses -----------------------------------------------------------

// A reference resolved against an absolute http(s) base, as a browser
// resolves it; dot segments are left for the server.
std::wstring ResolveAgainst(std::wstring_view base, std::wstring_view ref) {
  std::wstring r;
  for (wchar_t c : ref) {
    if (c != L'\t' && c != L'\n' && c != L'\r') r += c;
  }
  size_t b = 0;
  while (b < r.size() && r[b] <= 0x20) ++b;
  size_t e = r.size();
  while (e > b && r[e - 1] <= 0x20) --e;
  r = r.substr(b, e - b);
  if (!UrlScheme(r).empty()) return r;
  // http and https read a backslash as a slash.
  for (wchar_t& c : r) {
    if (c == L'?' || c == L'#') break;
    if (c == L'\\') c = L'/';
  }
  const size_t schemeEnd = base.find(L"://");
  const std::wstring_view scheme = base.substr(0, schemeEnd + 1);  // "http:"
  const size_t authStart = schemeEnd + 3;
  size_t authEnd = base.find_first_of(L"/?#", authStart);
  if (authEnd == std::wstring_view::npos) authEnd = base.size();
  const std::wstring_view origin = base.substr(0, authEnd);
  std::wstring_view rest = base.substr(authEnd);
  const std::wstring_view noFragment = base.substr(0, base.find(L'#'));
  const size_t q = rest.find_first_of(L"?#");
  const std::wstring_view path = rest.substr(0, q);
  if (r.starts_with(L"//")) return std::wstring(scheme) + r;
  if (r.starts_with(L"/")) return std::wstring(origin) + r;
  if (r.empty()) return std::wstring(noFragment);
  if (r.front() == L'#') return std::wstring(noFragment) + r;
  if (r.front() == L'?') return std::wstring(origin) + std::wstring(path.empty() ? L"/" : path) + r;
  const size_t slash = path.rfind(L'/');
  const std::wstring dir = slash == std::wstring_view::npos ? std::wstring(L"/") : std::wstring(path.substr(0, slash + 1));
  return std::wstring(origin) + dir + r;
}

bool IsHttpBase(std::wstring_view base) {
  const std::wstring s = UrlScheme(base);
  if (s != L"http" && s != L"https") return false;
  const size_t p = base.find(L"://");
  return p != std::wstring_view::npos && p + 3 < base.size();
}

template <typename Fn>
void ForEachElementBelow(CHtmlNode& root, Fn&& fn) {
  std::vector<CHtmlNode*> work{&root};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Element) fn(*n);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
  }
}

bool IsFrameOrPlugin(std::string_view tag) {
  return tag == "iframe" || tag == "frame" || tag == "object" || tag == "embed" || tag == "applet" ||
         tag == "portal" || tag == "fencedframe";
}

bool IsTagSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

// Elements whose content the tokenizer reads as text up to their end tag.
bool IsRawTextTag(std::wstring_view name) {
  for (const wchar_t* t : {L"script", L"style", L"xmp", L"iframe", L"noembed", L"noframes", L"textarea", L"title"}) {
    if (EqualsNoCase(name, t)) return true;
  }
  return false;
}

// Where the raw text that begins at pos ends: at "</name" followed by a
// blank, "/" or ">", or at the end.
size_t RawTextEnd(std::wstring_view html, size_t pos, std::wstring_view name) {
  for (size_t p = html.find(L"</", pos); p != std::wstring_view::npos; p = html.find(L"</", p + 2)) {
    const size_t e = p + 2 + name.size();
    if (e > html.size() || !EqualsNoCase(html.substr(p + 2, name.size()), name)) continue;
    if (e == html.size() || IsTagSpace(html[e]) || html[e] == L'/' || html[e] == L'>') return p;
  }
  return html.size();
}

}  // namespace treatment_removal

namespace tr = treatment_removal;

int CHtmlTreatment::RemoveActiveContent(const bool remove[5]) {
  CHtmlNode* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
  if (!root) return 0;
  int found = 0;

  // A base of the mail's own would send every relative link elsewhere
  // once the page is shown from our own address: the links take the
  // addresses the base gave them, and the base goes.
  std::wstring base;
  tr::ForEachElementBelow(*root, [&](CHtmlNode& e) {
    if (!base.empty() || e.tag != "base") return;
    if (const std::wstring* href = e.GetAttribute("href")) base = *href;
  });
  if (!base.empty() && tr::IsHttpBase(base)) {
    tr::ForEachElementBelow(*root, [&](CHtmlNode& e) {
      const bool link = e.tag == "a" || e.tag == "area";
      const bool image = e.tag == "img";
      if (!link && !image && e.tag != "form") return;
      for (auto& [name, value] : e.attributes) {
        const bool resolve = (link && (name == "href" || name == "xlink:href")) ||
                             (image && (name == "src" || name == "srcbak")) || (e.tag == "form" && name == "action");
        if (resolve && !value.empty()) value = tr::ResolveAgainst(base, value);
      }
    });
  }

  std::vector<CHtmlNode*> work{root};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    auto& kids = n->children;
    for (size_t i = 0; i < kids.size();) {
      CHtmlNode& c = *kids[i];
      if (c.kind != CHtmlNode::Kind::Element) {
        ++i;
        continue;
      }
      bool drop = false;
      const std::string& tag = c.tag;
      if (tag == "base") {
        drop = true;
      } else if (tag == "meta") {
        // The mail's own refresh, policy or cookie: the view sets the
        // page's policy itself, and nothing of the mail may steer it.
        const std::wstring* equiv = c.GetAttribute("http-equiv");
        drop = equiv && !tr::EqualsNoCase(*equiv, L"content-type");
      } else if (tag == "script") {
        found |= 1 << 0;
        drop = remove[0];
      } else if (tr::IsFrameOrPlugin(tag) || tag == "frameset") {
        found |= 1 << 0;
        drop = remove[0] || (tag != "iframe" && tag != "frame" && tag != "frameset" && remove[2]);
      } else if (tag == "link") {
        const std::wstring* href = c.GetAttribute("href");
        if ((href && !href->empty()) || c.GetAttribute("imagesrcset")) {
          found |= 1 << 2;
          drop = remove[2];
        }
      } else if (tag == "bgsound") {
        found |= 1 << 2;
        drop = remove[2];
      } else if (tag == "font-face-uri") {
        found |= 1 << 3;
        drop = remove[3];
      } else if (tag == "set" || tag == "animate") {
        // An animation of an address attribute makes a link of any value.
        const std::wstring* target = c.GetAttribute("attributename");
        bool scripted = target && (tr::EqualsNoCase(*target, L"href") || tr::EqualsNoCase(*target, L"xlink:href"));
        for (const auto& [name, value] : c.attributes) scripted |= tr::IsAnimationValue(name) && tr::IsScriptUrl(value);
        if (scripted) {
          found |= 1 << 0;
          drop = remove[0];
        }
      }
      if (drop) {
        kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }

      auto& attrs = c.attributes;
      for (size_t a = 0; a < attrs.size();) {
        const std::string& name = attrs[a].first;
        const std::wstring& value = attrs[a].second;
        bool cut = false;
        if (name == "ping") {
          cut = true;  // a request of its own on every click
        } else if (name.size() > 2 && name[0] == 'o' && name[1] == 'n') {
          found |= 1 << 0;
          cut = remove[0];
        } else if ((tr::IsUrlAttribute(name) || (tr::IsAnimationValue(name) && (tag == "set" || tag == "animate"))) &&
                   tr::IsScriptUrl(value)) {
          found |= 1 << 0;
          cut = remove[0];
        } else if (tag == "use" && (name == "href" || name == "xlink:href")) {
          // Only a reference into the page itself loads nothing.
          size_t k = 0;
          while (k < value.size() && value[k] <= 0x20) ++k;
          if (k < value.size() && value[k] != L'#') {
            found |= 1 << 2;
            cut = remove[2];
          }
        }
        if (cut) {
          attrs.erase(attrs.begin() + static_cast<std::ptrdiff_t>(a));
        } else {
          ++a;
        }
      }

      if (tag == "plaintext") {
        // Read to the end of the page, it cannot be written back as it
        // was; as "pre" it shows the same text and ends where it ended.
        c.tag = "pre";
      } else if (tag == "style") {
        for (auto& t : c.children) {
          if (t->kind != CHtmlNode::Kind::Text) continue;
          int sheet = 0;
          tr::CleanStyleSheet(t->text, remove[1], remove[3], sheet);
          if (sheet & 1) found |= 1 << 1;
          if (sheet & 2) found |= 1 << 3;
        }
      }
      work.push_back(&c);
      ++i;
    }
  }
  // A page whose frameset went has no body, which the next reading of the
  // written page makes (and the treatment then styles), putting there what
  // followed the frameset (a noframes): it gets it now.
  for (auto& html : root->children) {
    if (!html->IsElement("html")) continue;
    auto& kids = html->children;
    if (std::any_of(kids.begin(), kids.end(),
                    [](const auto& c) { return c->IsElement("body") || c->IsElement("frameset"); })) {
      break;
    }
    auto body = std::make_unique<CHtmlNode>();
    body->tag = "body";
    body->parent = html.get();
    auto after = std::find_if(kids.begin(), kids.end(), [](const auto& c) { return c->IsElement("head"); });
    after = after == kids.end() ? kids.begin() : after + 1;
    for (auto it = after; it != kids.end(); ++it) {
      (*it)->parent = body.get();
      body->children.push_back(std::move(*it));
    }
    kids.erase(after, kids.end());
    kids.push_back(std::move(body));
    break;
  }
  return found;
}

size_t CHtmlTreatment::CommentEnd(std::wstring_view html, size_t pos) {
  const size_t body = pos + 4;
  if (html.compare(body, 1, L">") == 0) return body + 1;
  if (html.compare(body, 2, L"->") == 0) return body + 2;
  for (size_t end = html.find(L"--", body); end != std::wstring_view::npos; end = html.find(L"--", end + 1)) {
    if (html.compare(end, 3, L"-->") == 0) return end + 3;
    if (html.compare(end, 4, L"--!>") == 0) return end + 4;
  }
  return html.size();
}

bool CHtmlTreatment::SealAttributeValues(std::wstring& html) {
  // A tokenizer's reading of the markup: tags, their attributes, comments
  // and raw text. "&lt;" and "&gt;" give the value the same characters,
  // so the tree does not change.
  const size_t n = html.size();
  std::wstring out;
  size_t copied = 0;
  bool any = false;
  auto sealWith = [&](size_t k, const wchar_t* with) {
    if (!any) out.reserve(n + n / 16);
    any = true;
    out.append(html, copied, k - copied);
    out += with;
    copied = k + 1;
  };
  auto seal = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const wchar_t c = html[k];
      if (c != L'<' && c != L'>') continue;
      if (!any) out.reserve(n + n / 16);
      any = true;
      out.append(html, copied, k - copied);
      out += c == L'<' ? L"&lt;" : L"&gt;";
      copied = k + 1;
    }
  };
  // Comments and the text of textarea and title get the same for "<":
  // no step may rewrite a tag that is only text there. (In a comment the
  // reference stays as written; nothing shows a comment.)
  auto sealOpen = [&](size_t from, size_t to) {
    for (size_t k = html.find(L'<', from); k < to; k = html.find(L'<', k + 1)) seal(k, k + 1);
  };
  size_t pos = 0;
  while ((pos = html.find(L'<', pos)) != std::wstring::npos) {
    if (html.compare(pos, 4, L"<!--") == 0) {
      size_t body = pos + 4;
      size_t end;
      if (html.compare(body, 1, L">") == 0 || html.compare(body, 2, L"->") == 0) {
        end = html.find(L'>', body);  // an abruptly closed empty comment
      } else {
        end = html.find(L"--", body);
        while (end != std::wstring::npos && html.compare(end, 3, L"-->") != 0 && html.compare(end, 4, L"--!>") != 0) {
          end = html.find(L"--", end + 1);
        }
        if (end != std::wstring::npos) {
          sealOpen(body, end);
          end = html.find(L'>', end);
        } else {
          sealOpen(body, n);
        }
      }
      pos = end == std::wstring::npos ? n : end + 1;
      continue;
    }
    const bool endTag = pos + 1 < n && html[pos + 1] == L'/';
    size_t p = pos + (endTag ? 2 : 1);
    if (p >= n || !tr::IsAsciiAlpha(html[p])) {
      if (p < n && (html[p] == L'!' || html[p] == L'?' || (endTag && html[p] != L'>'))) {
        // A bogus comment, to the next ">".
        const size_t end = html.find(L'>', p);
        pos = end == std::wstring::npos ? n : end + 1;
      } else {
        pos = p;
      }
      continue;
    }
    const size_t nameStart = p;
    while (p < n && !tr::IsTagSpace(html[p]) && html[p] != L'/' && html[p] != L'>') ++p;
    const std::wstring name = html.substr(nameStart, p - nameStart);
    while (p < n && html[p] != L'>') {
      if (tr::IsTagSpace(html[p]) || html[p] == L'/') {
        ++p;
        continue;
      }
      const size_t attrStart = p;
      while (p < n && !tr::IsTagSpace(html[p]) && html[p] != L'/' && html[p] != L'>' &&
             (html[p] != L'=' || p == attrStart)) {
        ++p;
      }
      size_t q = p;
      while (q < n && tr::IsTagSpace(html[q])) ++q;
      if (q >= n || html[q] != L'=') continue;
      ++q;
      while (q < n && tr::IsTagSpace(html[q])) ++q;
      if (q < n && (html[q] == L'"' || html[q] == L'\'')) {
        const size_t close = html.find(html[q], q + 1);
        const size_t end = close == std::wstring::npos ? n : close;
        seal(q + 1, end);
        p = close == std::wstring::npos ? n : close + 1;
      } else {
        const size_t start = q;
        while (q < n && !tr::IsTagSpace(html[q]) && html[q] != L'>') ++q;
        seal(start, q);
        p = q;
      }
    }
    pos = p < n ? p + 1 : n;
    if (!endTag && pos < n) {
      if (tr::EqualsNoCase(name, L"plaintext")) break;
      if (tr::IsRawTextTag(name)) {
        const size_t end = tr::RawTextEnd(html, pos, name);
        if (tr::EqualsNoCase(name, L"textarea") || tr::EqualsNoCase(name, L"title")) {
          sealOpen(pos, end);
        } else if (tr::EqualsNoCase(name, L"style")) {
          // A "<" before a letter means nothing to CSS outside a string,
          // and inside one its escape is the same character ("<!--"
          // stays: style sheets open with it).
          for (size_t k = html.find(L'<', pos); k < end; k = html.find(L'<', k + 1)) {
            if (k + 1 < end && tr::IsAsciiAlpha(html[k + 1])) sealWith(k, L"\\3c ");
          }
        }
        pos = end;
      }
    }
  }
  if (!any) return false;
  out.append(html, copied, std::wstring::npos);
  html = std::move(out);
  return true;
}

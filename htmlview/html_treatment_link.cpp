// Link analysis of the treatment: which address an element leads to,
// whether a link's visible text names another address, look-alike
// characters and second addresses in a query, and the real destination of
// a disguised address.
#include <algorithm>

#include "core/transfer_decoding.h"
#include "core/unicode_text.h"
#include "core/url_char_warning.h"
#include "htmlview/html_regex.h"
#include "htmlview/html_treatment.h"

namespace {

// Finds the address an element leads to and judges whether a link's visible text claims a
// different one. CheckFakeLink gets the address from GetLink and passes it with the anchor's text
// to CompareLinkText, which tries the character flags of GetUrlWarningFlags before it compares
// hosts or whole addresses. FindSplitUrlAnchors marks anchors that continue an address begun in an
// earlier sibling. DecodeDisguisedUrl and ExtractUrlFromText work on text alone, while GetLink and
// ResolveRelativeLinks also change the tree, blanking targets and rewriting hrefs.
const CHtmlRegex& SplitUrlPattern() {
  static const CHtmlRegex re(LR"re(https?://[\w!\?/\+\-_~=;\.,\*&@#\$%\(\)'\[\]]+)re", false);
  return re;
}

// Group 1 keeps the "://" with the scheme, so it can be put in front of a bare host as it is.
const CHtmlRegex& SchemePattern() {
  static const CHtmlRegex re(LR"re(^([a-z]*://).*)re", false);
  return re;
}

bool IsLeftSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v' || c == 0xA0 || c == 0x3000;
}

std::wstring_view TrimLeft(std::wstring_view s) {
  while (!s.empty() && IsLeftSpace(s.front())) s.remove_prefix(1);
  return s;
}

bool IsLinkTextBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == 0xA0; }

// Fraction slash, division slash and big solidus: they look like "/" but do not end the host of an
// address.
bool IsSlashLookalike(char32_t c) { return c == 0x2044 || c == 0x2215 || c == 0x29F8; }

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The host of an address for the comparison: after "://" (and one more
// "/" when it follows directly) up to the next "/".
std::wstring_view ComparedHost(std::wstring_view url) {
  size_t start = url.find(L"://") + 3;
  if (start < url.size() && url[start] == L'/') ++start;
  const size_t end = url.find(L'/', start);
  return url.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
}

// Domain mode: a host with two or more dots is compared without its first
// label; the dots are looked for inside the host only, and a host with one
// dot or none compares as a whole.
std::wstring_view DomainPart(std::wstring_view host) {
  const size_t first = host.find(L'.');
  if (first == std::wstring_view::npos) return host;
  if (host.find(L'.', first + 1) == std::wstring_view::npos) return host;
  return host.substr(first + 1);
}

// Counts the elements that come before this one in document order; text and other nodes take no
// number. Under a non-element root holding html with head and body, body gets 2.
int PreOrderIndex(const CHtmlNode& element) {
  const CHtmlNode* root = &element;
  while (root->parent) root = root->parent;
  int index = 0;
  std::vector<const CHtmlNode*> work{root};
  while (!work.empty()) {
    const CHtmlNode* n = work.back();
    work.pop_back();
    if (n == &element) return index;
    if (n->kind == CHtmlNode::Kind::Element) ++index;
    // Pushed in reverse, so that the stack gives back the first child first and the count follows
    // document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
  }
  return -1;
}

}  // namespace

// Climbs from the element to the nearest non-empty href, passing over img elements even if they
// carry one. With none found, link is empty and sourceIndex keeps the caller's value.
void CHtmlTreatment::GetLink(CHtmlNode& element, std::wstring& link, int* sourceIndex) {
  m_bTargetCleared = false;
  link.clear();
  for (CHtmlNode* e = &element; e && e->kind == CHtmlNode::Kind::Element; e = e->parent) {
    if (e->tag == "img") continue;
    const std::wstring* href = e->GetAttribute("href");
    if (!href || href->empty()) continue;
    link = *href;
    if (sourceIndex) *sourceIndex = PreOrderIndex(*e);
    // The view opens links itself; a target would open a browser window.
    if (e->GetAttribute("target")) {
      SetAttribute(*e, "target", L"");
      m_bTargetCleared = true;
    }
    return;
  }
}

void CHtmlTreatment::FindSplitUrlAnchors(const CHtmlNode& parent, std::vector<int>& marks) {
  const size_t count = parent.children.size();
  marks.assign(count, 0);
  long first = -1, last = -1;
  std::wstring joined;
  // Does nothing until a run has both ends, so calling it after every child is harmless. A
  // finished run is reset whether or not its joined text matched.
  auto judge = [&] {
    if (first == -1 || last == -1) return;
    if (last >= first + 1 && SplitUrlPattern().MatchesWhole(joined)) {
      for (long i = first + 1; i <= last; ++i) marks[static_cast<size_t>(i)] = 1;
    }
    first = last = -1;
  };
  for (size_t i = 0; i < count; ++i) {
    const CHtmlNode& n = *parent.children[i];
    if (n.kind == CHtmlNode::Kind::Element) {
      const std::wstring* href = n.tag == "a" ? n.GetAttribute("href") : nullptr;
      const std::wstring text = href ? CHtmlDocument::GetInnerText(n) : std::wstring();
      if (href && !text.empty()) {
        if (first != -1) {
          const size_t blank = std::find_if(text.begin(), text.end(), IsLinkTextBlank) - text.begin();
          joined += text.substr(0, blank);
          if (blank < text.size()) last = static_cast<long>(i);
        } else if (text.starts_with(L"http")) {
          first = static_cast<long>(i);
          joined = text;
        }
      } else if (n.tag != "a" && first != -1) {
        last = static_cast<long>(i) - 1;
      }
    }
    judge();
  }
  judge();
}

DWORD CHtmlTreatment::CheckFakeLink(CHtmlNode& anchor, int splitMark) {
  const std::wstring* href = anchor.GetAttribute("href");
  if (!href) return 0;
  std::wstring address;
  // Besides reading the address, this blanks the target of the element that supplied it.
  GetLink(anchor, address);
  if (address.empty()) address = *href;
  if (IsUrlListed(address, m_settings.detectFakeUrlExc)) return 0;
  const std::wstring text = CHtmlDocument::GetInnerText(anchor);
  if (text.empty()) return 0;
  DWORD bits = 0;
  return CompareLinkText(text, address, splitMark, bits);
}

// Returns the reasons found and adds them to bits, keeping those already there. Character and
// redirect findings come first and end the check, so kFakeLinkText is never combined with them.
DWORD CHtmlTreatment::CompareLinkText(std::wstring_view textIn, std::wstring_view addressIn, int splitMark,
                                      DWORD& bits) const {
  std::wstring text(TrimLeft(textIn));
  std::wstring address(TrimLeft(addressIn));
  DWORD result = 0;
  if (m_settings.detectFakeByTrickChar || m_settings.detectFakeByUrlRedirect) {
    const DWORD flags = GetUrlWarningFlags(address);
    // Each kind found is named by its own bit, so the reason text says
    // which characters the address borrows.
    if (m_settings.detectFakeByTrickChar) result |= flags & (kFakeEnclosed | kFakeSlash | kFakeMath);
    if (m_settings.detectFakeByUrlRedirect) result |= flags & kFakeRedirect;
    if (result) {
      bits |= result;
      return result;
    }
  }
  CString folded(text);
  FoldMathematicalLetters(folded);
  text = folded.str();
  bool fake = false;
  if (!text.starts_with(L"http")) {
    // Text that does not start with "http" names no address to compare, so only its split mark can
    // make it fake.
    fake = splitMark != 0;
  } else {
    if (address.size() == text.size() + 1 && address.ends_with(L'/') && !text.ends_with(L'/')) {
      address.pop_back();
    } else if (text.size() == address.size() + 1 && text.ends_with(L'/') && !address.ends_with(L'/')) {
      text.pop_back();
    }
    if (m_settings.detectFakePart == 2) {
      fake = text != address;
    } else if (text.find(L"://") == std::wstring::npos || address.find(L"://") == std::wstring::npos) {
      fake = true;
    } else {
      // Host names compare without case, as the document reports them.
      std::wstring_view a = ComparedHost(text), b = ComparedHost(address);
      if (m_settings.detectFakePart == 0) {
        a = DomainPart(a);
        b = DomainPart(b);
      }
      fake = !EqualNoCase(a, b);
    }
  }
  if (fake) result = kFakeLinkText;
  bits |= result;
  return result;
}

DWORD CHtmlTreatment::GetUrlWarningFlags(std::wstring_view text, DWORD* bits) {
  std::u32string cps;
  DWORD flags = 0;
  if (WStringToU32(text, cps)) {
    flags = GetUrlCharWarningFlags(cps);
  } else {
    // Used when the text cannot be turned into code points: the units are examined one by one, and
    // kFakeMath is not reported on this path.
    static const CHtmlRegex redirect(LR"re(https?://)re", false);
    for (size_t i = 0; i < text.size(); ++i) {
      const wchar_t c = text[i];
      if (IsSlashLookalike(static_cast<char32_t>(c))) flags |= kFakeSlash;
      if (c >= 0x2460 && c <= 0x24FF) flags |= kFakeEnclosed;
      if (c == L'?' && !(flags & kFakeRedirect) && redirect.Contains(text.substr(i + 1))) flags |= kFakeRedirect;
    }
  }
  if (bits) *bits |= flags;
  return flags;
}

bool CHtmlTreatment::DecodeDisguisedUrl(std::wstring_view address, std::wstring& decoded) {
  std::u32string cps;
  if (!WStringToU32(address, cps)) return false;
  bool found = false;
  std::u32string dest;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (!IsSlashLookalike(cps[i])) continue;
    const size_t at = cps.find(U'@', i + 1);
    if (at == std::u32string::npos) continue;
    dest = cps.substr(at + 1);
    found = true;
    break;
  }
  if (found) {
    CHtmlMatch m;
    if (SchemePattern().MatchesWhole(address) && SchemePattern().Search(address, 0, m)) {
      const std::wstring_view scheme = m.Group(address, 1);
      dest.insert(dest.begin(), scheme.begin(), scheme.end());
    }
  } else {
    dest = cps;
  }
  bool letters = false;
  for (char32_t& c : dest) {
    // Each base starts a run of 26 enclosed capitals, mapped by offset to plain lower case:
    // U+1F132 is base plus 2 and becomes "c".
    for (char32_t base : {U'\U0001F130', U'\U0001F150', U'\U0001F170'}) {
      if (c >= base && c < base + 26) {
        c = U'a' + (c - base);
        letters = true;
        break;
      }
    }
  }
  if (!found && !letters) return false;
  std::wstring wide;
  U32ToWString(dest, wide);
  decoded = PercentDecodeW(wide).str();
  return true;
}

void CHtmlTreatment::ExtractUrlFromText(std::wstring_view text, std::wstring& address) {
  const size_t start = text.find(L"http");
  if (start == std::wstring_view::npos) return;
  static constexpr std::wstring_view kEnds = L" \t\x200C\"'<>{}[]()";
  const size_t end = text.find_first_of(kEnds, start);
  address.assign(text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
}

// Visits the descendants, not the element itself, and does not look inside anchors. The join is
// purely textual, with one "/" at the seam.
void CHtmlTreatment::ResolveRelativeLinks(CHtmlNode& element, std::wstring_view base) {
  std::vector<CHtmlNode*> work;
  for (auto it = element.children.rbegin(); it != element.children.rend(); ++it) work.push_back(it->get());
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind != CHtmlNode::Kind::Element) continue;
    if (n->tag == "a") {
      const std::wstring* href = n->GetAttribute("href");
      if (href && !href->starts_with(L"http") && !href->starts_with(L"mailto:")) {
        std::wstring rest = *href;
        if (rest.starts_with(L"about:blank")) rest.erase(0, 11);
        std::wstring url(base);
        if (!rest.empty()) {
          const bool baseSlash = !url.empty() && url.back() == L'/';
          if (baseSlash && rest.front() == L'/') {
            rest.erase(0, 1);
          } else if (!baseSlash && rest.front() != L'/') {
            url += L'/';
          }
          url += rest;
        }
        SetAttribute(*n, "href", url);
      }
      continue;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
  }
}

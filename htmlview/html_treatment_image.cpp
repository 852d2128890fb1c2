// Image handling of the treatment: image sources put aside in the text
// phase (placeholders, hiding conditions, content-id images inlined as
// data: URLs) and the image pass on the document.
#include <algorithm>

#include "htmlview/html_regex.h"
#include "htmlview/html_treatment.h"

namespace {

const CHtmlRegex& ImgSrcPattern() {
  static const CHtmlRegex re(LR"re((<img[^>]*?[\s"])src\s*=\s*["']?\s*([^>\s"']+)["']?)re", true);
  return re;
}

const CHtmlRegex& ImgSrcPatternWithSpace() {
  static const CHtmlRegex re(LR"re((<img[^>]*?[\s"])src\s*=\s*["']?\s*([^>\s"']+)["']?\s*)re", true);
  return re;
}

const CHtmlRegex& BackgroundAttributePattern() {
  static const CHtmlRegex re(LR"re(background[\s]*=[\s]*"[^"]+")re", true);
  return re;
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

void CHtmlTreatment::RemoveImgFromString(const std::wstring& source, std::wstring& out, bool evaluateConditions) {
  Trace("> CHtmlTreatment::RemoveImgFromString()...");
  const unsigned long hits = HtmlRegexLimitHits();
  std::wstring result;
  result.reserve(source.size() + source.size() / 10);
  bool evaluate = evaluateConditions;
  if (evaluate && IsSenderExcluded(SenderAddress(), m_settings.imgHideAddrExc)) evaluate = false;
  size_t copied = 0;
  ImgSrcPattern().ForEach(source, [&](const CHtmlMatch& m) {
    const std::wstring written = TrimLeftSpace(m.Group(source, 2));
    std::wstring url = written;
    ++m_nImages;
    int reasons = 0;
    if (evaluate && !url.starts_with(L"data:image/")) reasons = EvaluateHidingConditions(url);
    const bool inlined = url.starts_with(L"cid") && InlineContentId(url);
    result.append(source, copied, m.End(1) - copied);
    AppendAttribute(result, L"src", (reasons & kImgHeldBack) ? kImgHeldBackPlaceholder : kImgPlaceholder);
    AppendAttribute(result, L"srcbak", url);
    if (reasons) AppendAttribute(result, L"srcflag", std::to_wstring(reasons));
    if (inlined) AppendAttribute(result, L"srccid", written);
    ++m_nBlockedImages;
    if (reasons & kImgHeldBack) ++m_nHiddenImages;
    copied = m.End();
    return true;
  });
  result.append(source, copied, std::wstring::npos);
  BackgroundAttributePattern().DeleteAll(result);
  out = std::move(result);
  LogLimitHits(hits, "RemoveImgFromString");
  Trace("< CHtmlTreatment::RemoveImgFromString()...return");
}

void CHtmlTreatment::ReplaceCidImgFromString(const std::wstring& source, std::wstring& out) {
  Trace("> CHtmlTreatment::ReplaceCidImgFromString()...");
  const unsigned long hits = HtmlRegexLimitHits();
  std::wstring result;
  result.reserve(source.size() + source.size() / 10);
  size_t copied = 0;
  ImgSrcPatternWithSpace().ForEach(source, [&](const CHtmlMatch& m) {
    const std::wstring written = TrimLeftSpace(m.Group(source, 2));
    std::wstring url = written;
    ++m_nImages;
    const bool inlined = url.starts_with(L"cid") && InlineContentId(url);
    result.append(source, copied, m.End(1) - copied);
    AppendAttribute(result, L"src", url);
    if (inlined) AppendAttribute(result, L"srccid", written);
    copied = m.End();
    return true;
  });
  result.append(source, copied, std::wstring::npos);
  out = std::move(result);
  LogLimitHits(hits, "ReplaceCidImgFromString");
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

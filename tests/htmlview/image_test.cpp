/*
 * Checks how the treatment takes image addresses out of a mail and gives them back.
 * RemoveImgFromString works on the raw markup: it puts a placeholder in src, keeps the address in
 * srcbak and notes in srcflag why an image is held back. The string is then parsed with
 * LoadDocument, and ProcessTinyImages, GetImageSource and ShowHiddenImage work on the tree from
 * those attributes, so the string step has to come first. The tests share a fixture whose settings
 * and mail source they change between calls.
 */
#include <gtest/gtest.h>

#include "htmlview/html_treatment.h"

namespace {

// A mail with one inline part, logo@x. Its base64 body has a line break in the middle, and the
// expected data URLs show iVBORw0= in one piece, so the break has to be dropped on the way.
class FakeMail : public IHtmlMailSource {
 public:
  std::wstring GetSenderAddress() override { return sender; }
  bool FindContentIdPart(const std::wstring& id, std::wstring& t, std::wstring& s, std::string& b) override {
    if (id != L"logo@x") return false;
    t = type;
    s = subType;
    b = "iVBO\r\nRw0=";
    return true;
  }
  std::wstring sender = L"news@shop.example";
  std::wstring type = L"image", subType = L"png";
};

// The treatment holds a pointer to mail and is built from settings, so both are declared before it
// and outlive it. Tests change settings after t exists and count on the next call seeing the
// change.
class Images : public testing::Test {
 protected:
  Images() { t.m_pMailInfo = &mail; }
  // Each call gets an empty output string, but the counters in t go on adding up over the calls of
  // one test.
  std::wstring Remove(const std::wstring& html, bool evaluate = true) {
    std::wstring out;
    t.RemoveImgFromString(html, out, evaluate);
    return out;
  }
  CHtmlTreatmentSettings settings;
  FakeMail mail;
  CHtmlTreatment t{settings};
};

TEST_F(Images, RemovalReasonsTable) {
  const struct {
    std::wstring in, out;
  } rows[] = {
      {L"<IMG SRC=http://e.com/a.png ALT=x>", L"<IMG  src=\"http://+/\" srcbak=\"http://e.com/a.png\" ALT=x>"},
      {L"<img alt=\"\" src='http://e.com/0123456789abcdef.gif'>",
       L"<img alt=\"\"  src=\"http://*/\" srcbak=\"http://e.com/0123456789abcdef.gif\" srcflag=\"5\">"},
      {L"<img src=\"http://e.com/o.gif?u=abcde12345\">",
       L"<img  src=\"http://*/\" srcbak=\"http://e.com/o.gif?u=abcde12345\" srcflag=\"3\">"},
      {L"<img src=\"0123456789abcdef0123.gif\">",
       L"<img  src=\"http://+/\" srcbak=\"0123456789abcdef0123.gif\">"},  // no "/": no condition
      {L"<img src=\"data:image/png;base64,0123456789abcdef0123456789\">",
       L"<img  src=\"http://+/\" srcbak=\"data:image/png;base64,0123456789abcdef0123456789\">"},
      {L"<img src=\"cid:logo@x\">", L"<img  src=\"http://+/\" srcbak=\"data:image/png;base64,iVBORw0=\" srccid=\"cid:logo@x\">"},
      {L"<img src=\"cid:missing@x\">", L"<img  src=\"http://+/\" srcbak=\"cid:missing@x\">"},
      {L"<td background=\"http://e.com/bg.gif\">x</td>", L"<td >x</td>"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.out, Remove(r.in)) << testing::PrintToString(r.in);
  // Totals over the eight rows: the table cell's background is removed but is not counted as an
  // image, which leaves 7. Two of them, those with srcflag 5 and 3, count as hidden.
  EXPECT_EQ(7, t.m_nImages);
  EXPECT_EQ(7, t.m_nBlockedImages);
  EXPECT_EQ(2, t.m_nHiddenImages);
}

// The file name in this address would normally give srcflag 5. A listed sender domain or a listed
// host lifts that; the sender list is emptied first so that the second check rests on the URL list
// alone.
TEST_F(Images, AListedSenderOrUrlIsNotHeldBack) {
  const std::wstring img = L"<img src=\"http://e.com/0123456789abcdef.gif\">";
  settings.imgHideAddrExc = {L"shop.example"};
  EXPECT_EQ(std::wstring::npos, Remove(img).find(L"srcflag"));
  settings.imgHideAddrExc.clear();
  settings.imgHideUrlExc = {L"e.com"};
  EXPECT_EQ(std::wstring::npos, Remove(img).find(L"srcflag"));
  // An entry for x.e.com does not cover its parent e.com, so the image is held back again.
  settings.imgHideUrlExc = {L"x.e.com"};
  EXPECT_NE(std::wstring::npos, Remove(img).find(L"srcflag=\"5\""));
}

// The part's type and subtype are written into a quoted attribute, so a quote in them would end it
// and start another. A type that is empty or holds a quote or a slash is refused, and srcbak keeps
// the cid address; the "+" in svg+xml is accepted.
TEST_F(Images, DataUrlTypeMustBeTwoTokens) {
  for (const wchar_t* bad : {L"image\" onerror=\"x", L"", L"image/svg"}) {
    mail.type = bad;
    EXPECT_EQ(L"<img  src=\"http://+/\" srcbak=\"cid:logo@x\">", Remove(L"<img src=\"cid:logo@x\">")) << bad;
  }
  mail.type = L"image";
  mail.subType = L"svg+xml";
  EXPECT_NE(std::wstring::npos, Remove(L"<img src=\"cid:logo@x\">").find(L"data:image/svg+xml;base64,"));
}

// Inlining by itself puts the data URL straight into src and sets no placeholder. The second image
// is no cid image, yet it is counted too and its bare address comes back in quotes.
TEST_F(Images, CidInliningAloneKeepsBackgrounds) {
  std::wstring out;
  t.ReplaceCidImgFromString(L"<td background=\"b.gif\"><img src=\"cid:logo@x\" alt=a><img src=http://e/x.png>", out);
  EXPECT_EQ(L"<td background=\"b.gif\"><img  src=\"data:image/png;base64,iVBORw0=\" srccid=\"cid:logo@x\"alt=a>"
            L"<img  src=\"http://e/x.png\">",
            out);
  EXPECT_EQ(2, t.m_nImages);
}

// One image with the settings it is treated under and the attributes expected after the tree pass.
// An empty flag or style also stands for a missing attribute.
struct PassRow {
  int mode;
  bool onePixel;
  bool hideImages;
  std::wstring img;
  std::wstring src;  // after the pass
  std::wstring flag;
  std::wstring style;
};

// A one-pixel image needs both sides tiny: 1 by 1 gets flag 9 (1 + 8), while 100 by 1 is restored.
// Size is read from attributes or from the style. The last row is held back by its file name, so
// flag 5 from the string step survives the pass. Red borders mark held-back images, grey ones
// images hidden by the general switch.
TEST_F(Images, ProcessTinyImagesTable) {
  const PassRow rows[] = {
      {1, false, false, L"<img width=1 height=1 src=\"http://e/p.gif\">", L"http://e/p.gif", L"", L""},
      {1, true, false, L"<img width=1 height=1 src=\"http://e/p.gif\">", L"", L"9",
       L"border: dotted 2px #f00; background: #fff0f0;"},
      {1, true, false, L"<img style=\"width:1px;height:1px;border-width:0px\" src=\"http://e/p.gif\">", L"", L"9",
       L"border: dotted 2px #f00; background: #fff0f0;"},
      {1, true, false, L"<img width=100 height=1 src=\"http://e/p.gif\">", L"http://e/p.gif", L"", L""},
      {0, true, true, L"<img src=\"http://e/p.gif\">", L"", L"", L"border: dotted 2px #888; background: #f0f0f0;"},
      {1, true, false, L"<img src=\"http://e/0123456789abcdef.gif\">", L"", L"5",
       L"border: dotted 2px #f00; background: #fff0f0;"},
  };
  for (const auto& r : rows) {
    settings.imgHideCondOnePixel = r.onePixel;
    t.m_bHideImages = r.hideImages;
    t.ResetCounters();
    std::wstring text;
    t.RemoveImgFromString(L"<html><body>" + r.img + L"</body></html>", text, true);
    ASSERT_TRUE(t.LoadDocument(text));
    t.ProcessTinyImages(r.mode);
    std::vector<CHtmlNode*> imgs;
    CollectElements(*t.GetDocument()->GetRoot(), "img", imgs);
    ASSERT_EQ(1u, imgs.size());
    const CHtmlNode& img = *imgs[0];
    // The pass empties src but does not remove it, so the attribute can be dereferenced in hidden
    // rows as well.
    EXPECT_EQ(r.src, *img.GetAttribute("src")) << testing::PrintToString(r.img);
    EXPECT_EQ(r.flag, img.GetAttribute("srcflag") ? *img.GetAttribute("srcflag") : L"") << testing::PrintToString(r.img);
    EXPECT_EQ(r.style, img.GetAttribute("style") ? *img.GetAttribute("style") : L"") << testing::PrintToString(r.img);
    EXPECT_EQ(1, t.m_nDocImages);
  }
}

TEST_F(Images, AMailCannotChooseTheImageThatIsRestored) {
  // The mail's own srcbak would otherwise be what the pass restores.
  std::wstring text = L"<html><body><img srcbak=\"http://evil/track.gif\" srcflag=\"0\" src=\"http://e/a.png\">";
  // This has to run before RemoveImgFromString, which writes srcbak and srcflag itself; afterwards
  // the mail's marks and the treatment's own could not be told apart.
  CHtmlTreatment::RemoveReservedMarks(text);
  t.m_bHideImages = false;
  t.RemoveImgFromString(text, text, true);
  ASSERT_TRUE(t.LoadDocument(text));
  t.ProcessTinyImages(1);
  std::vector<CHtmlNode*> imgs;
  CollectElements(*t.GetDocument()->GetRoot(), "img", imgs);
  EXPECT_EQ(L"http://e/a.png", *imgs[0]->GetAttribute("src"));
}

TEST_F(Images, ServicesAndReasonTexts) {
  std::wstring text;
  // The text lists the reasons in a fixed order, file name before query, whatever the order of the
  // bits here. The held-back bit adds no word of its own.
  CHtmlTreatment::GetImageHideReasonText(kImgHeldBack | kImgQuery | kImgFileName | kImgOnePixel, text);
  EXPECT_EQ(L"（非表示条件: ファイル名,URLパラメータ,1ピクセル画像）", text);
  CHtmlTreatment::GetImageHideReasonText(kImgHeldBack | kImgQuery, text);
  EXPECT_EQ(L"（非表示条件: URLパラメータ）", text);

  std::wstring html;
  t.RemoveImgFromString(L"<html><body><img src=\"http://e/o.gif?u=abcde12345\"><img src=\"cid:logo@x\"></body></html>",
                        html, true);
  ASSERT_TRUE(t.LoadDocument(html));
  std::vector<CHtmlNode*> imgs;
  CollectElements(*t.GetDocument()->GetRoot(), "img", imgs);
  std::wstring url;
  bool blocked = false;
  int reasons = 0;
  t.GetImageSource(*imgs[0], url, blocked, &reasons);
  EXPECT_EQ(L"http://e/o.gif?u=abcde12345", url);
  EXPECT_TRUE(blocked);
  // 3 is the held-back bit 1 plus the query bit 2, read back from srcflag.
  EXPECT_EQ(3, reasons);
  // The reasons pointer may be null. For an inlined part the caller gets the cid address the mail
  // wrote, not the long data URL.
  t.GetImageSource(*imgs[1], url, blocked, nullptr);
  EXPECT_EQ(L"cid:logo@x", url);
  t.ShowHiddenImage(*imgs[0]);
  EXPECT_EQ(L"http://e/o.gif?u=abcde12345", *imgs[0]->GetAttribute("src"));
  EXPECT_EQ(2, t.GetDocumentImageCount());
}

}  // namespace

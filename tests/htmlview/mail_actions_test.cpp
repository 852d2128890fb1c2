// The per-mail actions run the whole treatment again with their switches.
#include <gtest/gtest.h>

#include "htmlview/html_treatment.h"

namespace {

class From : public IHtmlMailSource {
 public:
  std::wstring GetSenderAddress() override { return L"friend@known.example"; }
  bool FindContentIdPart(const std::wstring&, std::wstring&, std::wstring&, std::string&) override { return false; }
};

const std::wstring kMail =
    L"<html><head><style>.pre{display:none;}</style></head><body>"
    L"<span id=p style=\"display:none\">Preview</span>Visible text"
    L"<img src=\"http://e.example/photo.png\"><img src=\"http://e.example/0123456789abcdef.gif\">"
    L"<script>alert(1)</script><div style=\"background-image:url(http://e.example/b.png)\">x</div>"
    L"</body></html>";

TEST(MailActions, ShowAllRevealAllAndEnabledKinds) {
  CHtmlTreatmentSettings settings;
  From from;
  CHtmlTreatment t(settings);
  t.m_pMailInfo = &from;

  std::wstring page = t.TreatMail(kMail, false);
  EXPECT_EQ(std::wstring::npos, page.find(L"src=\"http://e.example/photo.png\""));
  EXPECT_EQ(std::wstring::npos, page.find(L"<script>"));
  EXPECT_EQ(2, t.m_nBlockedImages);
  EXPECT_EQ(1, t.m_nHiddenImages);

  // All images of this mail shown, the held-back one included.
  t.m_bShowImages = true;
  page = t.TreatMail(kMail, false);
  EXPECT_NE(std::wstring::npos, page.find(L"src=\"http://e.example/photo.png\""));
  EXPECT_NE(std::wstring::npos, page.find(L"src=\"http://e.example/0123456789abcdef.gif\""));

  // Images no longer hidden by default: the plain one loads, the
  // suspicious one stays held back.
  t.m_bShowImages = false;
  t.m_bHideImages = false;
  page = t.TreatMail(kMail, false);
  EXPECT_NE(std::wstring::npos, page.find(L"src=\"http://e.example/photo.png\""));
  EXPECT_EQ(std::wstring::npos, page.find(L"src=\"http://e.example/0123456789abcdef.gif\""));
  EXPECT_EQ(1, t.m_nBlockedImages);

  // Reveal all: the exempt preview text is shown and marked, and the
  // style sheet's display-none rule is gone.
  t.m_bRevealAll = true;
  page = t.TreatMail(kMail, false);
  EXPECT_NE(std::wstring::npos, page.find(L".pre{}"));
  EXPECT_EQ(1, t.m_nHiddenMarked);
  EXPECT_TRUE(t.m_bMadeVisible);

  // Scripts enabled for this mail: detected, not removed.
  t.m_bEnableKind[0] = true;
  page = t.TreatMail(kMail, false);
  EXPECT_NE(std::wstring::npos, page.find(L"<script>alert(1)</script>"));
  EXPECT_EQ(1, t.m_nBlockResult[5]);
  EXPECT_EQ(std::wstring::npos, page.find(L"url(http://e.example/b.png)"));

  // A sender on the protection list gets no blocking at all.
  t.m_bEnableKind[0] = false;
  settings.protectAddrExc = {L"known.example"};
  page = t.TreatMail(kMail, false);
  EXPECT_NE(std::wstring::npos, page.find(L"<script>"));
  EXPECT_NE(std::wstring::npos, page.find(L"url(http://e.example/b.png)"));
}

}  // namespace

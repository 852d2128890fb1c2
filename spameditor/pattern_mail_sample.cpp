/*
 * Copies one mail's texts into a sample, one slot per pattern target. Both name lists pass through
 * one helper, which cleans the names and returns them joined as well as one by one.
 */
#include "spameditor/pattern_mail_sample.h"

#include "mailmodel/mail_info.h"
#include "mailmodel/mail_text_views.h"

namespace {

CString WithoutOverride(const CString& name) {
  CString out = name;
  out.Remove(static_cast<wchar_t>(0x202E));
  return out;
}

CString JoinNames(const CStringArray& in, CStringArray& out) {
  CString joined;
  out.RemoveAll();
  for (const CString& name : in) {
    CString clean = WithoutOverride(name);
    // The test is on the text so far, so no comma comes before the first name: a.txt and b.zip
    // give "a.txt,b.zip".
    if (!joined.IsEmpty()) joined += L",";
    joined += clean;
    out.Add(clean);
  }
  return joined;
}

}  // namespace

void FillPatternMailSample(CMailInfo& mail, bool matchStopInAttach, CPatternMailSample& out) {
  CMailTextViews views(mail);
  out.address = mail.m_strFromAddress;
  out.texts[kSpamTargetSubject] = mail.m_strSubject;
  views.GetBodyTextCrLf(out.texts[kSpamTargetBody], matchStopInAttach ? TRUE : FALSE);
  out.texts[kSpamTargetHost] = CString(mail.m_strReceivedHost);
  out.texts[kSpamTargetAttachment] = JoinNames(mail.Extras().m_strAttachmentFileNames, out.attachmentNames);
  out.texts[kSpamTargetHeader] = views.GetHeaderText();
  out.texts[kSpamTargetArchive] = JoinNames(mail.Extras().m_strArchiveFileNames, out.archiveNames);
  out.hasHtml = mail.m_bTextHtml != FALSE;
  // Without HTML the slot is set to an empty text, so a reused out keeps nothing from the mail
  // before.
  out.texts[kSpamTargetHtml] = out.hasHtml ? views.GetHtmlInnerTextCrLf() : CString();
  out.texts[kSpamTargetSenderName] = mail.GetSenderName();
}

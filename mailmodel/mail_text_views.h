// The text views of a mail record: the texts the windows show and the spam
// patterns match against (the body with a chosen separator, the header,
// the text part, the HTML part and its inner text, the preview, the search
// forms), the report of the links and images in the HTML, the HTML
// warning, the display preparation and the detail text.
//
// CMailTextViews holds the caches of one record: each view is built from
// the stored lines on first use and kept until ReleaseCache (the two header
// texts are rebuilt on every call). It reads and writes the record's own
// display members (m_bBodyCut, m_nBodyLength, m_nAttachmentCharIdx,
// m_bTextPartBlank, m_bNotHtmlStart, m_nHtmlWarning, the HTML part's
// encoding and charset). It shares the record's thread rules: one thread at
// a time, under the main window's lock once the record is in a list. The
// returned references stay valid until the next call that rebuilds the
// same view or ReleaseCache.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CMailInfo;
class CMultiPartInfo;
class CMultiPartInfoArray;

// The links and images found in a mail's HTML.
class CHtmlLinkReport {
 public:
  void Clear();

  CStringArray m_strLinks;   // distinct link targets, sorted
  CStringArray m_strImages;  // distinct image sources, sorted
  int m_nLinkCount = -1;     // matches, duplicates included; -1 before the report is built
  int m_nImageCount = -1;
};

class CMailTextViews {
 public:
  explicit CMailTextViews(CMailInfo& mail) : m_mail(mail) {}
  CMailTextViews(const CMailTextViews&) = delete;
  CMailTextViews& operator=(const CMailTextViews&) = delete;
  CMailInfo& GetMail() const { return m_mail; }

  // Empties every cache and the report.
  void ReleaseCache();

  // The part records of a multipart record that has none (one loaded from
  // the data file, whose parts are never stored, or one whose caches were
  // released) are built again from its stored lines, with its text and
  // HTML flags; once per set of views. The views that read parts or those
  // flags (the text and HTML parts, the body, the preview, the detail
  // text) call it first. The record's thread.
  void BuildParts();

  // The body lines (at most "LimitBodyLines" of them; m_bBodyCut tells
  // when more stood) joined with separator (null: LF), stopping before the
  // attachment section when asked. Sets m_nBodyLength and, with the
  // default separator, m_nAttachmentCharIdx.
  void JoinBodyLines(CString& out, LPCTSTR separator, BOOL stopAtAttachment);
  const CString& GetBodyTextAll();
  void GetBodyTextCrLf(CString& out, BOOL stopAtAttachment);
  const CString& GetBodyTextLf();
  // The mail's text/plain text (empty without one); pCut and pPart, when
  // given, receive the cut flag and the part record (null for a
  // single-part mail).
  const CString& GetTextPartText(BOOL* pCut = nullptr, CMultiPartInfo** pPart = nullptr);
  const CString& GetHtmlPartText();
  // What the mail-information window shows.
  const CString& GetBodyText(BOOL* pCut);
  const CString& GetBodyTextOnly();
  const CString& GetPreviewText();
  const CString& GetHeaderText();
  const CString& GetHeaderFieldsText();
  const CString& GetHeaderFieldsTextCached();
  const CString& GetHtmlInnerTextCrLf();
  // The body before the attachment section, LF-joined, in the half-width
  // upper-case comparison form.
  void GetTextBeforeLine(CString& out) const;
  const CString& GetNormalizedBodyText();
  const CString& GetNormalizedFromText();
  const CString& GetNormalizedSubjectText();
  int GetBodyLength() const;

  // The HTML lines joined with CR LF and with blanks, and the report, built
  // once from the record's HTML line range.
  void PrepareHtmlText();
  const CString& GetHtmlTextCrLf() const { return m_strHtmlTextCrLf; }
  const CString& GetHtmlTextBlank() const { return m_strHtmlTextBlank; }
  const CHtmlLinkReport& GetHtmlReport();

  // m_nHtmlWarning, once: 1 when the body's first web address holds
  // look-alike characters or a second address, as the settings ask.
  void UpdateHtmlWarning();
  // After a parse or a load: the record's display flags, the LF body and
  // the header-fields text.
  void PrepareDisplayData();
  // Only what PrepareDisplayData leaves in the record (the display flags,
  // m_bBodyCut, m_nBodyLength, m_nAttachmentCharIdx), for a caller that
  // keeps no views: the fetch, whose texts are joined when a view asks.
  void PrepareRecordDisplayData();
  // The detail text of the arrival list and the notifications; labelled
  // gives the form with field names.
  void GetDetailText(CString& out, BOOL labelled);

  // --- helpers -----------------------------------------------------------------
  static void ReportHtml(const CString& html, CHtmlLinkReport& report);
  static BOOL IsHtmlDocument(const CString& text);
  // Every run of blank lines (blanks, ideographic spaces, U+200C) between
  // two LF becomes one LF; a leading CR LF is dropped.
  static void CollapseBlankLines(CString& out, const CString& text);
  static int CountLeadingBlankLines(const CString& text);
  // 1,234,567.
  static CString FormatSize(DWORD size);

 private:
  // The body-line fields JoinBodyLines sets; the number of lines it joins.
  INT_PTR MeasureBodyLines(LPCTSTR separator, BOOL stopAtAttachment);
  CMailInfo& m_mail;
  bool m_bPartsTried = false;
  CString m_strHeaderText;
  CString m_strHeaderFieldsText;
  CString m_strBodyAll;
  bool m_bBodyAll = false;
  CString m_strBodyLf;
  bool m_bBodyLf = false;
  CString m_strTextPart;
  bool m_bTextPart = false;
  CMultiPartInfo* m_pTextPart = nullptr;
  BOOL m_bTextPartCut = FALSE;
  CString m_strHtmlPart;
  bool m_bHtmlPart = false;
  CString m_strHtmlInnerCrLf;
  bool m_bHtmlInnerCrLf = false;
  CString m_strHtmlTextCrLf;
  CString m_strHtmlTextBlank;
  bool m_bHtmlText = false;
  CString m_strNormalizedBody;
  bool m_bNormalizedBody = false;
  CString m_strNormalizedFrom;
  bool m_bNormalizedFrom = false;
  CString m_strNormalizedSubject;
  bool m_bNormalizedSubject = false;
  CHtmlLinkReport m_report;
  bool m_bReport = false;
};

// The body line count of the mail's text part; 0 without a valid one.
int GetTextPartLineCount(const CMultiPartInfoArray& parts);

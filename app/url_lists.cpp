/*
 * Loads, saves and extends the exclusion lists, each held by the caller as a string array and
 * passed in together with the path of its file. Loading replaces the array only after a full read.
 * The two add functions check an entry, append it to the array and then rewrite the whole file
 * from that array, so the array must already hold the file's entries before an add, or the save
 * drops them.
 */
#include "app/url_lists.h"

#include "app/app_log.h"
#include "core/exception_message.h"
#include "core/safe_file.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace {

constexpr UINT kUrlFileOpenRead = CFile::typeText | CFile::typeUnicode;  // 0x4400
constexpr UINT kUrlFileOpenWrite =
    CFile::modeCreate | CFile::typeUnicode | CFile::shareDenyWrite | CFile::modeWrite;  // 0x1421

}  // namespace

// There is no default case: a value outside the enum falls through to the empty string, so the
// result is never a null pointer.
const wchar_t* GetUrlListName(UrlList list) {
  switch (list) {
    case UrlList::BodyUrlExclude:
      return L"BodyUrlExclude";
    case UrlList::HtmlImgHideUrlExclude:
      return L"HtmlImgHideUrlExclude";
    case UrlList::HtmlImgHideAddrExclude:
      return L"HtmlImgHideAddrExclude";
    case UrlList::HtmlDetectFakeUrlExclude:
      return L"HtmlDetectFakeUrlExclude";
    case UrlList::HtmlDetectFakeAddrExclude:
      return L"HtmlDetectFakeAddrExclude";
    case UrlList::HtmlDetectHideAddrExclude:
      return L"HtmlDetectHideAddrExclude";
    case UrlList::HtmlDisableAddrExclude:
      return L"HtmlDisableAddrExclude";
  }
  return L"";
}

BOOL LoadUrlFile(const CString& path, CStringArray& list) {
  AppLogLine("> CQuillonApp::LoadUrlFile()... - Loading %s", CStringA(path));
  CSafeFile file(path);
  CFileException fe;
  if (!file.Open(kUrlFileOpenRead, &fe)) {
    // A missing file is logged but not reported as a failure. FALSE lets the caller tell it from a
    // file that is there but empty, and start with built-in entries instead.
    if (fe.m_cause == CFileException::fileNotFound) {
      AppLogLine("< CQuillonApp::LoadUrlFile()...return - fileNotFound");
      return FALSE;
    }
    AppReportFailure("! CQuillonApp::LoadUrlFile() - CFileException: %s", GetExceptionMessage(fe, path));
  } else {
    // Read aside: a read that fails half-way must not leave the list cut.
    CStringArray read;
    bool complete = false;
    try {
      CString line;
      while (file.ReadString(line)) read.Add(line);
      complete = true;
    } catch (const CArchiveException& e) {
      // The end of the file can also arrive as an exception; the lines read before it still count
      // as the whole file.
      if (e.m_cause == CArchiveException::endOfFile)
        complete = true;
      else
        AppReportFailure("! CQuillonApp::LoadUrlFile() - CArchiveException: %s", GetExceptionMessage(e, path));
    } catch (const CException& e) {
      AppReportFailure("! CQuillonApp::LoadUrlFile() - CException: %s", GetExceptionMessage(e, path));
    }
    file.Close(FALSE);
    if (complete) list.Copy(read);
  }
  AppLogLine("< CQuillonApp::LoadUrlFile()...return - Loaded %d url", static_cast<int>(list.GetCount()));
  return TRUE;
}

BOOL SaveUrlFile(const CString& path, const CStringArray& list) {
  AppLogLine("> CQuillonApp::SaveUrlFile()... - Saving %s", CStringA(path));
  CSafeFile file(path);
  CFileException fe;
  int saved = 0;
  BOOL ok = FALSE;
  if (!file.Open(kUrlFileOpenWrite, &fe)) {
    AppReportFailure("! CQuillonApp::SaveUrlFile() - CFileException: %s", GetExceptionMessage(fe, path));
  } else {
    BOOL written = FALSE;
    try {
      // The file is built as one string: entries a and b give the mark, a, CR LF, b, CR LF, and an
      // empty list gives the mark alone.
      CString text(L"\xFEFF");
      for (INT_PTR i = 0; i < list.GetCount(); ++i) {
        text += list[i];
        text += L"\r\n";
        ++saved;
      }
      file.WriteString(text);
      written = TRUE;
    } catch (const CException& e) {
      AppReportFailure("! CQuillonApp::SaveUrlFile() - CException: %s", GetExceptionMessage(e, path));
    }
    try {
      // After a failed write, written is still FALSE, which tells Close to leave the old file in
      // place. Close can throw as well, so it has its own try.
      ok = file.Close(written) && written;
    } catch (const CException& e) {
      AppReportFailure("! CQuillonApp::SaveUrlFile() - CException: %s", GetExceptionMessage(e, path));
      ok = FALSE;
    }
  }
  AppLogLine("< CQuillonApp::SaveUrlFile()...return - Saved %d url", saved);
  return ok;
}

BOOL AddUrlToList(const CString& entry, CStringArray& list, const CString& path) {
  CString trimmed(entry);
  trimmed.Trim();
  for (INT_PTR i = 0; i < list.GetCount(); ++i) {
    if (list[i] == trimmed) return FALSE;
  }
  list.Add(trimmed);
  SaveUrlFile(path, list);
  return TRUE;
}

BOOL AddAddressToList(const CString& entry, CStringArray& list, const CString& path) {
  CString trimmed(entry);
  trimmed.Trim();
  if (trimmed.IsEmpty()) return FALSE;
  // An entry is one line of the file, so a line break inside it would be read back as two entries.
  // Trimming came first, so a line break at the end of pasted text is dropped, not refused.
  for (int i = 0; i < trimmed.GetLength(); ++i) {
    const wchar_t c = trimmed[i];
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) return FALSE;
  }
  for (INT_PTR i = 0; i < list.GetCount(); ++i) {
    if (list[i].CompareNoCase(trimmed) == 0) return FALSE;
  }
  list.Add(trimmed);
  SaveUrlFile(path, list);
  return TRUE;
}

// Only appends: a second call would double the four entries, and nothing reaches the file until a
// later save.
void AddBuiltInBodyUrlExcludes(CStringArray& list) {
  list.Add(L"http://www.w3.org/");
  list.Add(L"http://purl.org/");
  list.Add(L".amazon.co.jp/");
  list.Add(L".google.co.jp/");
}

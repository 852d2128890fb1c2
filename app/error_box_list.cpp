/*
 * Turns error text into a single log line, and builds exception text cut to a fixed room.
 */
#include "app/error_box_list.h"

#include "platform/format.h"

CString ErrorTextForLog(const CString& text) {
  CString out = text;
  // The pair goes first, so that a CRLF becomes one blank, not two.
  out.Replace(L"\r\n", L" ");
  out.Replace(L"\n", L" ");
  out.Replace(L"\r", L" ");
  return out;
}

CString FormatExceptionMessage(const CStringA& text, DWORD code) {
  CString wide(text);
  CString out = code ? CString(FormatW(L"%s - SEH Exception Code=%X", wide.GetString(), code)) : wide;
  if (out.GetLength() > kExceptionMessageChars - 1) out = out.Left(kExceptionMessageChars - 1);
  return out;
}

/*
 * Joins the parts a mail row is asked to show, adding a separator only when some text stands
 * before it.
 */
#include "app/mail_item_text.h"

#include "core/unicode_text.h"

CString GetMailItemText(const CMailItemTextFlags& flags, const CTime& date, const CString& dateFormat,
                        const CString& from, const CString& subject) {
  CString text;
  if (flags.date) {
    wchar_t buffer[kTimeTextChars] = {};
    // If formatting yields nothing, the date is left out and no separator follows.
    if (FormatTime(buffer, dateFormat.GetString(), static_cast<std::time_t>(date.GetTime())) > 0) text = buffer;
  }
  if (flags.from) {
    if (!text.IsEmpty()) text += L" ";
    text += from;
  }
  if (flags.subject) {
    if (!text.IsEmpty()) text += flags.from ? L" : " : L" ";
    text += subject.IsEmpty() ? CString(L"(無題)") : subject;
  }
  return text;
}

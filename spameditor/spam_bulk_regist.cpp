/*
 * Turns typed text into addresses to register, and carries changed spam options into the settings
 * and the spam list. SplitBulkAddresses sorts the items into new and refused ones, and the refused
 * ones feed the warning text. For the options, the old values are read, the new ones stored, and
 * the difference between the two decides which effects follow.
 */
#include "spameditor/spam_bulk_regist.h"

#include <algorithm>
#include <set>
#include <string>

#include "app/app_settings.h"
#include "mailmodel/spam_mail_array.h"
#include "mailmodel/spam_source.h"

void SplitBulkAddresses(const CString& text, int type, const CSpamMailArray& list, CBulkRegistResult& out) {
  out.addresses.RemoveAll();
  out.refused.RemoveAll();
  std::set<std::wstring> seen;
  const std::wstring_view s = text.view();
  size_t start = 0;
  // Handles the item from start up to end. Blank items, as between two separators, vanish here.
  auto take = [&](size_t end) {
    CString item(s.substr(start, end - start));
    // A full-width blank around an address is no part of it either.
    item.Trim(L" \t\u3000");
    if (item.IsEmpty()) return;
    CString lower = item;
    lower.MakeLower();
    if (IsDangerousWildcardAddress(lower)) {
      // Refused before the duplicate test, so an item typed twice is named twice.
      out.refused.Add(item);
      return;
    }
    if (!seen.insert(lower.str()).second) return;
    if (list.FindIndex(lower, type, true, nullptr) >= 0) return;
    out.addresses.Add(lower);
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (c == L'\r' || c == L'\n' || c == L',' || c == L';') {
      take(i);
      if (c == L'\r' && i + 1 < s.size() && s[i + 1] == L'\n') ++i;
      start = i + 1;
    }
  }
  // The last item has no separator after it.
  take(s.size());
}

CString FormatBulkRefusedMessage(const CStringArray& refused) {
  if (refused.IsEmpty()) return CString();
  CString message = L"次のアドレスはパターンなしではすべてのメールに一致するため，登録しませんでした：";
  for (const CString& item : refused) message += L"\r\n" + item;
  return message;
}

CSpamOptionEffects ApplySpamOptionEffects(const CSpamOptionValues& before, const CSpamOptionValues& after,
                                          CSpamMailArray& list, ISpamOptionHost& host) {
  CSpamOptionEffects effects;
  if (after.patternMatchLimitTime > before.patternMatchLimitTime) {
    // Counted before the release, so that it tells whether there was anything to release.
    effects.released = list.CountPendingPatternEntries() > 0;
    list.ReleasePendingPatterns();
  }
  if (after.matchStopInAttach != before.matchStopInAttach) {
    list.NoteBodyPatternEntriesForRejudge();
    host.StartSpamUpdateThread();
    effects.rejudged = true;
  }
  return effects;
}

CSpamOptionValues ReadSpamOptions(const CAppSettings& settings) {
  const CSpamSettings& s = settings.spam;
  CSpamOptionValues v;
  v.logging = settings.data.m_bSpamLogging != FALSE;
  v.commentUpdateSubject = s.m_bCommentUpdateSubject != FALSE;
  v.clean = s.m_bClean != FALSE;
  v.cleanPeriod = s.m_nCleanPeriod;
  v.verify = s.m_bVerify != FALSE;
  v.autoOpen = s.m_bAutoOpen != FALSE;
  v.insertTop = s.m_bInsertTop != FALSE;
  v.autoClose = s.m_bAutoClose != FALSE;
  v.matchStopInAttach = s.m_bMatchStopInAttach != FALSE;
  v.patternMatchLimitTime = s.m_nPatternMatchLimitTime;
  return v;
}

void WriteSpamOptions(const CSpamOptionValues& v, CAppSettings& settings) {
  CSpamSettings& s = settings.spam;
  settings.data.m_bSpamLogging = v.logging ? TRUE : FALSE;
  s.m_bCommentUpdateSubject = v.commentUpdateSubject ? TRUE : FALSE;
  s.m_bClean = v.clean ? TRUE : FALSE;
  // Limits apply on writing only, as ReadSpamOptions takes the stored numbers as they are: 0
  // becomes 1 and 2000 becomes 1825.
  s.m_nCleanPeriod = std::clamp(v.cleanPeriod, 1, kCleanPeriodMax);
  s.m_bVerify = v.verify ? TRUE : FALSE;
  s.m_bAutoOpen = v.autoOpen ? TRUE : FALSE;
  s.m_bInsertTop = v.insertTop ? TRUE : FALSE;
  s.m_bAutoClose = v.autoClose ? TRUE : FALSE;
  s.m_bMatchStopInAttach = v.matchStopInAttach ? TRUE : FALSE;
  s.m_nPatternMatchLimitTime = std::clamp(v.patternMatchLimitTime, 1, kMatchLimitMax);
}

CSpamOptionEffects ApplySpamOptions(const CSpamOptionValues& after, CSpamMailArray& list, ISpamOptionHost& host) {
  // Must be read before the store, or old and new would be equal and no effect would follow.
  const CSpamOptionValues before = host.GetSpamOptions();
  host.StoreSpamOptions(after);
  // Compares with what the host gives back, not with after, so a value adjusted on storing counts
  // as stored.
  return ApplySpamOptionEffects(before, host.GetSpamOptions(), list, host);
}

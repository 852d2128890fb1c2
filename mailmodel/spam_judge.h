// The judgement of mail against the spam list: which entries match a mail,
// and the six first-of-kind slots the verdicts are read from (black, white
// and action, each exact address before wildcard; a mail is spam when a
// black entry and no white entry match). The judgement state lives in the
// mail record (m_SpamMails, m_pFirstSpamMail, m_nSpamIndices,
// m_bSpamLinked); these operations fill it.
//
// Threads: a new mail is judged on its access thread (JudgeSpam, under the
// list's lock); stored mail on the task pool, one task per mail, so no two
// threads change the state of one mail. The list must not change while a
// judgement reads it (see spam_mail_array.h).
#pragma once

#include <span>
#include <unordered_set>
#include <vector>

#include "platform/types.h"

class CMailInfo;
class CMailInfoList;
class CSpamMail;
class CSpamEntryIndex;
class CSpamEntryIndexCache;
class CSpamMailArray;
class CSpamMailTexts;

class CSpamJudge {
 public:
  // The entry's address matches the mail's sender address and, when the
  // entry uses patterns, its pattern set matches the mail. Records nothing.
  // texts: the mail's prepared texts when the caller keeps them.
  static bool MatchesEntry(CMailInfo& mail, CSpamMail* entry, CSpamMailTexts* texts = nullptr);
  // Puts the entry into its slot (2 x type + wildcard) when that is empty.
  static void SetSpamSlot(CMailInfo& mail, CSpamMail* entry);
  // The slots again from the matched-entry array, in its order.
  static void RebuildSpamSlots(CMailInfo& mail);
  // Appends every given entry that matches, filling empty slots.
  static void MatchEntries(CMailInfo& mail, std::span<CSpamMail* const> entries);
  // The same for the entries of an index built from them.
  static void MatchEntries(CMailInfo& mail, const CSpamEntryIndex& entries);
  // A fresh judgement against the whole list (the array keeps its
  // storage): every entry tried in turn.
  static void MatchSpamList(CMailInfo& mail, const CSpamMailArray& list);
  // The same judgement through an index of the list, for many mails
  // against one list: the same entries in the same order.
  static void MatchSpamList(CMailInfo& mail, const CSpamEntryIndex& list);
  // A new mail against the main window's spam list, under the list's lock.
  static void JudgeSpam(CMailInfo& mail);
  // The same through an index the cache keeps while the list is unchanged.
  static void JudgeSpam(CMailInfo& mail, CSpamEntryIndexCache& cache);
  // Removes every occurrence of the entries from the matched-entry array,
  // then rebuilds the slots.
  static void UnmatchEntries(CMailInfo& mail, std::span<CSpamMail* const> entries);
  static void UnmatchEntries(CMailInfo& mail, const std::unordered_set<const CSpamMail*>& entries);
  // List order again (by list position) for two or more matched entries.
  static void SortMatchedSpamEntries(CMailInfo& mail);
  // Restores the links of a loaded mail from its stored list positions;
  // judges it anew when they no longer hold (m_bSpamLinked then 0).
  // index: an index of the list for the fresh judgement, or null.
  static void LinkSpamEntries(CMailInfo& mail, const CSpamMailArray& list, const CSpamEntryIndex* index = nullptr);
  static void LinkSpamEntries(CMailInfo& mail);

  // Every record of the list, in order, against the main window's list.
  static void MatchSpamList(CMailInfoList& list);
  // Restores the links of every record of the list on the task pool; TRUE
  // when every record's stored links held (TRUE for an empty list). The
  // spam list must not change meanwhile.
  static BOOL SetSpamMailPointer(CMailInfoList& list, const CSpamMailArray& spamList);
  static BOOL SetSpamMailPointer(CMailInfoList& list);
  // The account-wide form: the tray tip ("迷惑メールリストと受信メールとの
  // 関係構築中..." or "...削除メール..." by kind), then every list given;
  // the AND of the results.
  static BOOL SetSpamMailPointer(int kind, const std::vector<CMailInfoList*>& lists);
};

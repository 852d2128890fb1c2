// The exclusion lists of the HTML protections and of the spam registration:
// plain lists of text, one entry per line, each in its own UTF-16LE file
// in the data folder (FF FE first, every entry followed by CR LF). Reading
// keeps every line as it stands (empty lines and duplicates too); writing
// goes through a safe file, so a failed save leaves the old file.
//
// GUI thread.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The seven lists, in the order start-up loads them.
enum class UrlList {
  BodyUrlExclude,
  HtmlImgHideUrlExclude,
  HtmlImgHideAddrExclude,
  HtmlDetectFakeUrlExclude,
  HtmlDetectFakeAddrExclude,
  HtmlDetectHideAddrExclude,
  HtmlDisableAddrExclude,
};
constexpr int kUrlListCount = 7;

// The name under which the editing dialogs name a list ("BodyUrlExclude"...).
const wchar_t* GetUrlListName(UrlList list);

// Replaces list by the file's entries. FALSE only when the file does not
// exist (the list stays as it was). Any other failure is logged and shown,
// and the list stays as it was: the entries are read aside and taken only
// once the whole file was read. TRUE then too.
BOOL LoadUrlFile(const CString& path, CStringArray& list);
// Writes the whole list (the mark, then each entry and CR LF). FALSE when
// it failed (logged and shown; the old file stays).
BOOL SaveUrlFile(const CString& path, const CStringArray& list);
// Trims blanks off both ends of entry; FALSE when an equal entry (exact
// comparison) is in the list already.
// Otherwise appends it and saves the list; TRUE.
BOOL AddUrlToList(const CString& entry, CStringArray& list, const CString& path);
// The same for a list of mail addresses or domains (the senders exempt
// from image hiding): FALSE, and nothing saved, for an entry that is empty
// once trimmed or holds a control character (an empty entry would match
// every sender), or that an entry equals ignoring case.
BOOL AddAddressToList(const CString& entry, CStringArray& list, const CString& path);
// The entries the body-URL list starts with when its file does not exist:
// two namespace hosts and two domains whose links are no sign of spam.
void AddBuiltInBodyUrlExcludes(CStringArray& list);

// The whole entry as text, for the entry property dialog's data text
// editor: "データ編集" (mode 1: the entry line and one pattern line per
// pattern, in the list file's form) and "文字編集" (mode 0: one pattern
// text per line, every pattern then a body pattern that contains it).
// wx-free.
#pragma once

#include <functional>

#include "platform/cstring.h"

class CSpamMail;

constexpr int kDataEditModeText = 0;  // 文字編集
constexpr int kDataEditModeData = 1;  // データ編集

// The editor's line that failed: string 497 with the line, and the field
// to select (offsets in the editor's text).
struct CEntryTextError {
  int line = 0;  // 1-based, as the editor counts lines
  CString message;
  int selStart = 0;
  int selLength = 0;
};

// Every pattern is a body pattern that contains its text, compared
// exactly (target 1, method 2, width, case and space 0).
bool IsPlainBodyPatterns(const CSpamMail& entry);

// The editor text of the entry in mode (each line ends with CR LF).
CString FormatEditText(int mode, const CSpamMail& entry);

// Reads the editor text in mode into the entry: its patterns replaced,
// in mode 1 an entry line (the first non-empty line that is neither a
// version line nor a pattern line) read into its fields. False, with the
// first line that failed, when a line cannot be read; the entry may then
// hold part of the text, and the caller keeps its own copy.
bool ParseEditText(CSpamMail& entry, int mode, const CString& text, CEntryTextError& error);

// The message of a failed line: "エラー: %d行目: %s".
CString FormatEntryTextError(int line, const CString& text);

// The question before mode 1 -> mode 0 with a pattern that is not plain.
inline constexpr const wchar_t* kTextModeQuestion =
    L"「本文」「含む」以外の照合方法等を含んでいます．文字編集モードにすると，すべて「本文」「含む」になります．\r\n\r\nよろしいですか？";
inline constexpr const wchar_t* kTextModeQuestionCaption = L"文字編集モードへの移行確認";

// A switch of the editor's mode: the text parsed in the old mode into
// scratch and written anew in the new one. ask answers the question above
// (asked only for mode 1 -> 0 with a pattern that is not plain); false
// from it, or a failed parse, keeps the mode and the text.
enum class CEditModeSwitch { kSwitched, kRefused, kFailed };
CEditModeSwitch SwitchEditMode(CSpamMail& scratch, int from, int to, CString& text, CEntryTextError& error,
                               const std::function<bool()>& ask);

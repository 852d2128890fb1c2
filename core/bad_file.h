// Setting aside a file the program cannot read (a damaged data file or
// settings file): the user is told with message 507, which names the copy,
// and the file is copied to its name plus ".bad" (".bad2", ".bad3"... when
// that is taken; an existing copy is never overwritten) and removed only
// once the copy is complete. When no copy can be made the file stays where
// it is, and its owner must not save over it.
//
// Any thread; two callers must not set aside the same path at once.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// Copies of unreadable files: path".bad", then path".bad2" ... up to this
// number, each created only when its name is free.
constexpr int kMaxBadFileCopies = 100;

// Message 507: the reason, then the name of the copy.
extern const wchar_t* const kBadFileMessage;

// The first free copy name of path; empty when every one is taken.
CString FindFreeBadFileName(const CString& path);

// Copies source to a new file target (created with O_EXCL, readable by the
// user only). True only when the whole file was copied and made durable;
// a partial copy is removed.
bool CopyToNewFile(const CString& source, const CString& target);

// Reports the file (message 507 with reason, one line in the system log,
// shown through the error report), copies it to a free copy name and
// removes it when the copy is complete. The file must not be open. TRUE
// when the copy was made; *pCopy (optional) receives the name made or
// tried, empty when every name was taken. context names the caller in the
// failure lines of the log ("CIniFile::Load1()").
BOOL SetAsideUnreadableFile(const CString& path, const CStringA& reason, const char* context,
                            CString* pCopy = nullptr);

// The same report and copy for a file whose readable part was taken: the
// file itself stays in place (its owner replaces it with the next save).
BOOL CopyAsideDamagedFile(const CString& path, const CStringA& reason, const char* context,
                          CString* pCopy = nullptr);

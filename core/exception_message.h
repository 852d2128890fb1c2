// The program's text for a caught exception, as 8-bit text for the logs:
// for file and archive exceptions the Japanese text of the cause with
// "ファイル [path]" inserted ("(NULL)" without a path; an empty text for a
// cause beyond the table); for any other exception its own message (at most
// 255 characters). Never throws; no shared state, so any thread may call it.
#pragma once

#include "platform/cstring.h"
#include "platform/exceptions.h"

CStringA GetExceptionMessage(const CException& e, LPCTSTR fileName = nullptr);

// The icons of the spam editor's pattern rows. wx-free.
#pragma once

class CSpamPattern;

// The icon of a pattern's row: 578 on hold, 310 empty text, 269 wildcards
// or a method other than equals, else 267; the overlay is 265 unless on
// hold (0).
int SpamPatternRowIconId(const CSpamPattern& pattern);
int SpamPatternRowOverlayId(const CSpamPattern& pattern);

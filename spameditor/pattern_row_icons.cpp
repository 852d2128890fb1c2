/*
 * Maps a pattern's state to its row's icon and overlay; the hold state is tested first and so
 * outranks the others.
 */
#include "spameditor/pattern_row_icons.h"

#include "mailmodel/spam_pattern.h"

int SpamPatternRowIconId(const CSpamPattern& pattern) {
  if (pattern.IsOnHold()) return 578;
  if (pattern.GetText().IsEmpty()) return 310;
  if (pattern.GetHasWildcards() || pattern.m_nMethod != kSpamMethodEquals) return 269;
  return 267;
}

int SpamPatternRowOverlayId(const CSpamPattern& pattern) { return pattern.IsOnHold() ? 0 : 265; }

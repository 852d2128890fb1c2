// What the spam list window keeps of itself between openings ([Spam] and
// [SpamFilterKeywordList]): its place, the tree pane's width, the list's
// column widths and sort, the similar-host colouring, the filter keyword
// and its history; and the one option it reads (new rows at the top).
// wx-free; the frame reads it on opening and stores it on closing.
#pragma once

#include <array>
#include <vector>

#include "app/app_settings.h"
#include "platform/cstring.h"
#include "spameditor/mail_address_list_model.h"

struct CSpamWindowState {
  int posX = -1;
  int posY = -1;
  int width = 0;
  int height = 0;
  int treeWidth = 0;
  // Twips of the list's columns 1 to 6 in their shown order (-1 flexible).
  std::array<int, 6> columnTwips{};
  // The settings' defaults of the two above: a width equal to its default
  // was never chosen by the user, and gives way to what this font needs.
  int treeWidthDefault = 0;
  std::array<int, 6> columnTwipsDefault{};
  CSpamSortState sort;
  bool visibleSameness = true;
  bool insertTop = true;
  CString keyword;
  std::vector<CString> history;  // newest first, no empty ones
};

// The key ColumnWidthN that stores shown column c (1 to 6): the comment,
// shown last, is ColumnWidth3.
int SpamColumnSettingIndex(int column);
// Sets the state's defaults from the settings as their defaults made them.
void MarkSpamWindowDefaults(CSpamWindowState& w, const CSpamSettings& defaults);
CSpamWindowState SpamWindowStateFrom(const CSpamSettings& settings);
// Writes the window's keys back (the option InsertTop is not the window's);
// true when any of them changed, which asks for a settings save.
bool StoreSpamWindowState(CSpamSettings& settings, const CSpamWindowState& state);

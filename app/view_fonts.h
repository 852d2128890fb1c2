// The seven text fonts of the windows as the view page "表示" sets them:
// which setting each pane is, which window and which of its fonts shows
// it, and the point font a window makes of the stored face and size.
// Every window takes its fonts from here when it opens and when the page
// changes one, so the page and the windows read one table. wx-free; GUI
// thread.
#pragma once

#include "app/app_settings.h"
#include "platform/cstring.h"

// The view page's panes, in the page's order.
enum EViewFontPane {
  kViewFontListTree = 0,     // the arrived-mail list's trees
  kViewFontListInfo = 1,     // its detail pane's header
  kViewFontListBody = 2,     // its detail pane's text
  kViewFontMailHeader = 3,   // the mail window's header pane
  kViewFontMailText = 4,     // the mail window's text panes
  kViewFontSpam = 5,         // both views of the spam list window
  kViewFontTextEdit = 6,     // the text editor
};
constexpr int kViewFontPaneCount = 7;

// The window families that show the fonts.
enum class EViewFontWindow { ArrivalList, MailWindow, SpamEditor, TextEditor, None };

// The window a pane's font goes to, and the number that window knows the
// font by (its ApplyFont's argument: the list's 0 to 2, the mail
// window's 3 and 4, 0 for the spam list and the editor). A pane outside
// the page's seven goes nowhere.
struct CViewFontTarget {
  EViewFontWindow window = EViewFontWindow::None;
  int font = -1;
};
CViewFontTarget ViewFontTarget(int pane);

// The sizes a window makes a font of (tenths of a point): a size outside
// them cannot be made, and the window keeps the font it has.
constexpr int kViewFontMinTenths = 10;
constexpr int kViewFontMaxTenths = 720;

// A point font as a window makes it: a face (empty: the desktop's own
// face) at a size in tenths of a point.
struct CViewFontSpec {
  CString face;
  int tenths = 0;
  bool IsCreatable() const { return tenths >= kViewFontMinTenths && tenths <= kViewFontMaxTenths; }
  double Points() const { return tenths / 10.0; }
  // "IPAGothic 10.5pt", for the logs.
  CString Describe() const;
};

// The pane's stored face and size (the settings, as they are now). A
// pane outside the seven: an empty spec, which cannot be made.
CViewFontSpec ViewPaneFontSpec(const CDisplaySettings& display, int pane);

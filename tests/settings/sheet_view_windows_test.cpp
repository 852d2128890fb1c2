// The view page's windows as the sheet hands them on: a font reaches the
// family that shows its pane, each other change every family that is
// built, none that is not; the list's being open is the arrived-mail
// list's answer alone.
#include "settings/sheet_view_windows.h"

#include <gtest/gtest.h>

#include <string>


namespace {

class FamilyWindows : public IViewPageWindows {
 public:
  explicit FamilyWindows(std::string& log, char name) : m_log(log), m_name(name) {}
  bool IsArrivalListOpen() override { return open; }
  void ApplyFont(int pane) override { Note("font" + std::to_string(pane)); }
  void RefreshMailItemTexts() override { Note("texts"); }
  void RepaintMailColors() override { Note("colors"); }
  void SetHtmlZoom(int percent) override { Note("zoom" + std::to_string(percent)); }
  void ApplyViewMetrics() override { Note("metrics"); }
  bool open = true;

 private:
  void Note(const std::string& what) { m_log += std::string(1, m_name) + ":" + what + " "; }
  std::string& m_log;
  char m_name;
};

void Drive(IViewPageWindows& w) {
  w.ApplyFont(5);
  w.RefreshMailItemTexts();
  w.RepaintMailColors();
  w.SetHtmlZoom(150);
  w.ApplyViewMetrics();
}

TEST(SheetViewWindows, EachChangeReachesTheFamiliesThatAreBuilt) {
  std::string log;
  FamilyWindows list(log, 'a'), mail(log, 'm'), spam(log, 's'), text(log, 't');
  struct Case {
    const char* name;
    CViewPageWindowLinks links;
    bool listOpen;
    const char* calls;
  };
  const Case cases[] = {
      {"none built", {}, false, ""},
      {"the list alone", {&list, nullptr, nullptr, nullptr}, true, "a:texts a:colors a:zoom150 a:metrics "},
      {"the mail window and the text editor", {nullptr, &mail, nullptr, &text}, false,
       "m:texts t:texts m:colors t:colors m:zoom150 t:zoom150 m:metrics t:metrics "},
      {"every family", {&list, &mail, &spam, &text}, true,
       "s:font5 a:texts m:texts s:texts t:texts a:colors m:colors s:colors t:colors "
       "a:zoom150 m:zoom150 s:zoom150 t:zoom150 a:metrics m:metrics s:metrics t:metrics "},
  };
  for (const Case& c : cases) {
    log.clear();
    CSheetViewWindows windows(c.links);
    EXPECT_EQ(windows.IsArrivalListOpen(), c.listOpen) << c.name;
    Drive(windows);
    EXPECT_EQ(log, c.calls) << c.name;
  }
  // Each pane's font reaches its own family alone; a pane outside the
  // page's seven reaches none.
  {
    const CViewPageWindowLinks all{&list, &mail, &spam, &text};
    CSheetViewWindows windows(all);
    log.clear();
    for (int pane = -1; pane <= 7; ++pane) windows.ApplyFont(pane);
    EXPECT_EQ(log, "a:font0 a:font1 a:font2 m:font3 m:font4 s:font5 t:font6 ");
  }
  // The links are read at each call: a family built later is told too.
  CViewPageWindowLinks links;
  CSheetViewWindows windows(links);
  links.arrivalList = &list;
  list.open = false;
  EXPECT_FALSE(windows.IsArrivalListOpen());
  log.clear();
  windows.ApplyViewMetrics();
  EXPECT_EQ(log, "a:metrics ");
}

}  // namespace

// A wx handler that throws: the system log has the line, and the program
// goes on handling events.
#include "controls/wx_guarded_app.h"

#include <wx/button.h>
#include <wx/frame.h>

#include <cerrno>

#include "platform/exceptions.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/wx_test.h"

namespace {

TEST(WxGuardedApp, AnExceptionFromAHandlerIsLoggedAndTheProgramGoesOn) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  RecordingAppServices services;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "guarded");
  auto* save = new wxButton(frame, wxID_ANY, "save");
  int clicks = 0;
  save->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    // The count goes up before the throw, so the failed click counts as well: 2 at the end means
    // the second click still reached the handler.
    if (++clicks == 1) throw CFileException(CFileException::diskFull, ENOSPC, L"/data/Arrived.dat");
  });
  bool later = false;
  // Pending calls run in the order they were queued, so later can turn true only if the loop
  // outlives the exception thrown by the call before it.
  frame->CallAfter([] { throw std::runtime_error("a late call failed"); });
  frame->CallAfter([&] { later = true; });
  frame->Show();
  ClickButton(save);
  ClickButton(save);
  EXPECT_TRUE(RunWxLoopUntil([&] { return later; }));
  frame->Destroy();
  EXPECT_EQ(clicks, 2);
  const std::string log = services.LogBytes(AppLog::System);
  EXPECT_NE(log.find("uncaught exception in the wx handler of event type"), std::string::npos) << log;
  EXPECT_NE(log.find("CFileException: "), std::string::npos) << log;
  EXPECT_NE(log.find("/data/Arrived.dat"), std::string::npos) << log;
  // This one came from a queued call, not from a button event, and its text has to reach the same
  // log.
  EXPECT_NE(log.find("a late call failed"), std::string::npos) << log;
}

}  // namespace

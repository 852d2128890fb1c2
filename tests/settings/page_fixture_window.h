// The settings pages' window tests: one page on a sheet of its own, on the
// fake program (fake_page_context.h), shown on the test display. The sheet
// goes with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <string>

#include "controls/ex_property_sheet_window.h"
#include "tests/settings/fake_page_context.h"
#include "tests/support/wx_test.h"

class PageWindowTest : public testing::Test {
 protected:
  void SetUp() override { QUILLON_SKIP_WITHOUT_WX_DISPLAY(); }
  void TearDown() override {
    if (sheet) sheet->Destroy();
    RunWxLoopUntil([this] { return !sheet; }, 500);
  }

  // Puts page on a new sheet and shows it; false when the sheet did not
  // show or the page was not initialised.
  bool ShowOnSheet(CExPropertyPage* page, const wchar_t* caption = L"設定", UINT iconId = 0) {
    sheet = new CExPropertySheet(caption, nullptr);
    sheet->AddExPage(page, iconId);
    if (!sheet->CreateModeless()) return false;
    sheet->Show();
    return WaitUntilShown(sheet) && page->IsInitialised();
  }
  // The sheet as the screen shows it, once every control has drawn.
  std::string Screenshot(const std::string& name) {
    WaitUntilPainted(sheet);
    return SaveWindowScreenshot(sheet, name);
  }
  // OK pressed as a click does; true once the sheet has gone.
  bool PressOk() {
    ClickButton(sheet->FindWindow(wxID_OK));
    return RunWxLoopUntil([this] { return !sheet; });
  }

  CFakeSettingsPageContext context;
  wxWeakRef<CExPropertySheet> sheet;
};

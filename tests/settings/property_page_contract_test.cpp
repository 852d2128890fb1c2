// Every settings page's model keeps the one page contract: before Load a
// Save writes nothing; a page loaded and saved untouched asks for no save;
// and the enable states it reports name each control once and agree with
// its own per-control rule. Every dialog's model keeps the dialog
// contract the same way: opened on a value and OK'd untouched, it finds
// no problem and reports no change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/dialup_port.h"
#include "app/process_runner.h"
#include "mailmodel/mail_account.h"
#include "settings/ip_address_dlg.h"
#include "settings/mail_account_dlg.h"
#include "settings/prop_page_access.h"
#include "settings/prop_page_data.h"
#include "settings/prop_page_dialup.h"
#include "settings/prop_page_lan.h"
#include "settings/prop_page_mail.h"
#include "settings/prop_page_new_arrival.h"
#include "settings/prop_page_option.h"
#include "settings/prop_page_view.h"
#include "settings/schedule_dlg.h"
#include "tests/settings/fake_page_context.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// The tests run one contract over models that differ in type. Each page case builds a fresh
// Fixture, wraps one of its models in a set of closures, and drives them in a fixed order: save,
// load, save, then enable states. The closures refer back into the Fixture, so it has to outlive
// them. Dialog models go through a second table, whose rows make their own model and value and
// hand both to one shared check. The runner given to the page models refuses every request.
class NoRunner : public IProcessRunner {
 public:
  bool IsExecutableFile(const CString&) override { return false; }
  bool Start(const std::vector<CString>&) override { return false; }
  bool Open(const CString&) override { return false; }
};

// One page as the contract sees it, on the fake program's settings.
struct PageUnderTest {
  std::function<bool()> isLoaded;
  std::function<void()> load;
  std::function<PageChanges()> save;
  std::function<CPageEnables()> enables;
  // The page's own rule for one control; empty where it has none.
  std::function<bool(int)> isEnabled;
};

// A template because Load and Save take a different slice type on each page. Model and slice are
// captured by reference, so both must live as long as the returned closures. isEnabled stays empty
// here; a case fills it in when its model has a per-control rule.
template <class TModel, class TSlice>
PageUnderTest Wrap(TModel& model, TSlice& slice) {
  PageUnderTest p;
  p.isLoaded = [&model] { return model.IsLoaded(); };
  p.load = [&model, &slice] { model.Load(slice); };
  p.save = [&model, &slice] { return model.Save(slice); };
  p.enables = [&model] { return model.Enables(); };
  return p;
}

// Member order matters: members are initialised in the order declared, and the models and slices
// below are built from context, fs and runner. The dial-up and LAN slices are both built from the
// same autoConnect settings.
struct Fixture {
  CFakeSettingsPageContext context;
  NoRunner runner;
  CSystemDataFolderFileSystem fs;
  CPropPageAccessModel access{FALSE, TRUE};
  CPropPageDataModel data{context, fs, runner};
  CPropPageDialupModel dialup{DialupPort(), false};
  CDialupPageSlice dialupSlice{context.settings.autoConnect, context.rasEntries};
  CPropPageLanModel lan;
  CLanPageSlice lanSlice{context.settings.autoConnect, context.networkAddresses};
  CPropPageMailModel mail;
  CMailPageTarget mailTarget;
  CPropPageNewArrivalModel arrival{context.sound, runner, [](const CString&) { return false; }};
  CPropPageOptionModel option;
  CPropPageViewModel view;

  // These pointers aim into this object's own context, so a copied Fixture would still point at
  // the original's settings. They must be set before the mail case saves, because its save reads
  // through two of them.
  Fixture() {
    mailTarget.accounts = &context.accounts;
    mailTarget.deleteSpamMail = &context.settings.spam.m_bDeleteSpamMail;
    mailTarget.passPhrase = &context.passPhrase;
  }
};

// Holds a maker rather than a finished page, since the table is built before any Fixture exists.
struct Case {
  const char* name;
  std::function<PageUnderTest(Fixture&)> make;
};

// A new page joins the contract by adding a row. The data, mail and view rows leave isEnabled
// empty, so their enable states are checked only for repeated ids.
const Case kCases[] = {
    {"access",
     [](Fixture& f) {
       PageUnderTest p = Wrap(f.access, f.context.settings);
       p.isEnabled = [&f](int id) {
         // The two panel ids are answered by panel index through IsPanelEnabled; other ids go to
         // IsEnabled.
         if (id == kIdcAccessAutoPanel) return f.access.IsPanelEnabled(0);
         if (id == kIdcAccessSensePanel) return f.access.IsPanelEnabled(1);
         return f.access.IsEnabled(id);
       };
       return p;
     }},
    {"data", [](Fixture& f) { return Wrap(f.data, f.context.settings.data); }},
    {"dialup",
     [](Fixture& f) {
       PageUnderTest p = Wrap(f.dialup, f.dialupSlice);
       p.isEnabled = [&f](int id) { return f.dialup.IsEnabled(id); };
       return p;
     }},
    {"lan",
     [](Fixture& f) {
       PageUnderTest p = Wrap(f.lan, f.lanSlice);
       p.isEnabled = [&f](int id) { return f.lan.IsEnabled(id); };
       return p;
     }},
    {"mail",
     [](Fixture& f) {
       PageUnderTest p = Wrap(f.mail, f.mailTarget);
       // The controls as they show what was loaded.
       p.save = [&f] {
         // Comparing with FALSE turns any nonzero BOOL into true, so a stored 2 would count as
         // checked too.
         f.mail.m_bSpamRemovalChecked = *f.mailTarget.deleteSpamMail != FALSE;
         f.mail.m_strPassPhraseText = *f.mailTarget.passPhrase;
         return f.mail.Save(f.mailTarget);
       };
       return p;
     }},
    {"new arrival",
     [](Fixture& f) {
       PageUnderTest p = Wrap(f.arrival, f.context.settings.action);
       p.isEnabled = [&f](int id) { return f.arrival.IsEnabled(id); };
       return p;
     }},
    {"option",
     [](Fixture& f) {
       PageUnderTest p = Wrap(f.option, f.context.settings.option);
       p.isEnabled = [&f](int id) { return f.option.IsEnabled(id); };
       return p;
     }},
    {"view", [](Fixture& f) {
       PageUnderTest p = Wrap(f.view, f.context.settings.display);
       p.save = [&f] {
         f.view.m_strDateFormatText = f.context.settings.display.m_strDateFormat;
         // assign replaces the old history, so the second of the contract's two saves does not
         // pile a second copy of the list onto the first.
         f.view.m_arrDateFormatHistory.assign(std::begin(f.context.settings.display.m_strDateFormatList),
                                              std::end(f.context.settings.display.m_strDateFormatList));
         return f.view.Save(f.context.settings.display);
       };
       return p;
     }},
};

TEST(PropertyPageContract, EveryPageKeepsIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so no page sees what another loaded or saved. Declared before page,
    // it is also destroyed after the closures that refer to it.
    Fixture f;
    PageUnderTest page = c.make(f);
    EXPECT_FALSE(page.isLoaded());
    // This save has to come before load; afterwards the not-loaded state can no longer be tested.
    EXPECT_EQ(0u, page.save()) << "saved before it was loaded";
    page.load();
    EXPECT_TRUE(page.isLoaded());
    EXPECT_EQ(0u, page.save()) << "an untouched page asked for a save";
    std::set<int> seen;
    for (const CPageEnable& e : page.enables()) {
      // insert reports false in second when the id is already in the set, which is how a repeated
      // control shows up.
      EXPECT_TRUE(seen.insert(e.controlId).second) << "control " << e.controlId << " twice";
      // Calling an empty std::function throws, so pages without a rule skip the comparison.
      if (page.isEnabled) {
        EXPECT_EQ(page.isEnabled(e.controlId), e.enabled) << "control " << e.controlId;
      }
    }
  }
}

// The enable states follow the working copy, as the windows show them.
TEST(PropertyPageContract, EnablesFollowTheWorkingCopy) {
  Fixture f;
  f.context.settings.autoConnect.m_bSenseConnect = TRUE;
  f.context.settings.timing.m_bRandom = FALSE;
  f.access.Load(f.context.settings);
  // The last argument is the answer for a control missing from the list. It is set opposite to the
  // expected result, so a missing control fails the check instead of passing by luck.
  EXPECT_TRUE(IsEnabledIn(f.access.Enables(), kIdcAccessStart1, false));
  EXPECT_FALSE(IsEnabledIn(f.access.Enables(), kIdcAccessStart2, true));
  EXPECT_FALSE(IsEnabledIn(f.access.Enables(), kIdcAccessUseDialup, true));  // no dial-up here
  // Changed on the model itself, with no second Load: Start2 turns from disabled to enabled only
  // if Enables reads the working copy.
  f.access.m_bRandom = TRUE;
  EXPECT_TRUE(IsEnabledIn(f.access.Enables(), kIdcAccessStart2, false));

  f.option.Load(f.context.settings.option);
  // Both values are set explicitly, so the result does not depend on what the loaded settings
  // held.
  f.option.m_values.m_bAutoDisconnectWait = FALSE;
  EXPECT_FALSE(IsEnabledIn(f.option.Enables(), kIdcOptionDisconnectTime, true));
  f.option.m_values.m_bAutoDisconnectWait = TRUE;
  EXPECT_TRUE(IsEnabledIn(f.option.Enables(), kIdcOptionDisconnectTime, false));
  // A control the rules do not decide takes the fallback.
  EXPECT_TRUE(IsEnabledIn(f.option.Enables(), kIdcOptionScreenSaver));
}

// Every dialog's model, opened on a value and OK'd untouched.
TEST(DialogModelContract, AnUntouchedDialogFindsNoProblemAndChangesNothing) {
  TestMailModelHost host;
  RecordingAppServices app;
  struct Row {
    const char* name;
    std::function<void()> check;
  };
  // Generic, as the models and values have different types. Both are taken by non-const reference,
  // so a row must pass named objects, not temporaries.
  const auto keeps = [](auto& model, auto& value) {
    EXPECT_EQ(std::nullopt, model.Validate());
    std::set<int> seen;
    for (const CPageEnable& e : model.Enables())
      EXPECT_TRUE(seen.insert(e.controlId).second) << "control " << e.controlId << " twice";
    EXPECT_FALSE(model.Save(value)) << "an untouched dialog reported a change";
  };
  const Row rows[] = {
      {"IP address",
       [&] {
         CNetworkAddress filter(0xC0A80100, 0xFFFFFF00, TRUE, 110, 1);
         CIPAddressDlgModel model(filter);
         keeps(model, filter);
       }},
      {"mail account",
       [&] {
         CMailAccount account;
         account.m_strServer = L"pop.example.com";
         account.m_strMailAddress = L"taro@example.com";
         account.m_strAccount = L"taro";
         account.m_nPort = 995;
         account.m_bSSL = TRUE;
         CMailAccountDlgModel model(account, L"gmail.com");
         keeps(model, account);
       }},
      {"schedule",
       [&] {
         CScheduleArray list;
         // The times are ascending and distinct. The model sorts added times and merges equal ones
         // on Save, so an unsorted or doubled list could count as a change.
         list.Add(new CSchedule(8, 0, TRUE));
         list.Add(new CSchedule(12, 30, FALSE));
         BOOL accessOnTime = TRUE;
         CScheduleDlgModel model(kAccessPanelSense, list, accessOnTime);
         // Checked here and not in keeps, which therefore asks no IsEnabled of the other models.
         for (const CPageEnable& e : model.Enables()) EXPECT_EQ(model.IsEnabled(e.controlId), e.enabled);
         // Save through this value writes to the list and flag it was made from, so both must
         // outlive it.
         CScheduleDlgValue value{list, accessOnTime};
         keeps(model, value);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The row's model and value live only inside this call. A failed EXPECT does not stop the
    // loop, so the later rows still run.
    r.check();
  }
}

}  // namespace

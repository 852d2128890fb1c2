// CWindowRegistry: the program's windows that the main window asks about as
// a whole: which one is active (its help follows it) and which exit closes,
// in what order. Each window part registers its windows when it is made
// and takes them out before it goes; an empty registry (no window at all)
// is the default. GUI thread only.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/cstring.h"

// One registered window (or a family of them, such as a sheet and the
// dialogs it owns).
class IRegisteredWindow {
 public:
  virtual ~IRegisteredWindow() = default;
  virtual bool IsOpen() = 0;
  // It, or a window it owns, is the program's active window.
  virtual bool IsActive() = 0;
  // The help asked for while it is active: true with the page of the help
  // folder to open, false when the window shows its own help (it has been
  // asked to, by its own help command).
  virtual bool Help(CString& page) = 0;
  // Closes it synchronously for exit, so that its own closing (position
  // and state saved) has run when this returns; false when it stays open
  // (a dialog of its own refused).
  virtual bool CloseForExit() = 0;
};

// The toolkit's modal loops: a dialog or box shown modally runs a loop of
// its own inside the handler that opened it, so the window under it (its
// owner, or whatever that handler works on) must outlive that loop.
class IModalLoops {
 public:
  virtual ~IModalLoops() = default;
  // Ends every modal dialog and box that is up, each as by its cautious
  // answer (Cancel); true while a modal loop still runs (each ended one
  // returns once the handler that runs this has). A window that is not a
  // modal dialog's is closed by nobody here.
  virtual bool EndModalLoops() = 0;
};

// The places in exit's order of closing. A window that another one opened
// closes before its opener, so the opener's own closing finds it gone.
constexpr int kExitRankQuestionBox = 5;       // a question waiting for its answer
constexpr int kExitRankTextEditor = 6;        // the zoomed text editors, over the spam entry dialog or a page
constexpr int kExitRankSpamEntryDialog = 8;   // the spam editor's entry-property dialog
// From here on the places are owners: none of them closes while a modal
// loop runs, as one of them may be what that loop's handler works on.
constexpr int kExitRankFirstOwner = 10;
constexpr int kExitRankSpamEditor = 10;
constexpr int kExitRankMessageWindow = 20;
constexpr int kExitRankHtmlSettings = 25;     // over the settings sheet's view page or the mail window
constexpr int kExitRankSettingsSheet = 30;
constexpr int kExitRankMailWindow = 40;
constexpr int kExitRankArrivalList = 50;
constexpr int kExitRankAboutBox = 60;
constexpr int kExitRankBalloon = 70;          // goes with the main window, after every other

class CWindowRegistry {
 public:
  struct Entry {
    IRegisteredWindow* window;
    const char* name;  // as the exit's log names it
    int exitRank;
  };

  // window: not owned; it stays registered until Remove. A part registers
  // adapters of its own that live as long as the part, not the windows.
  void Add(IRegisteredWindow& window, const char* name, int exitRank) {
    Remove(window);
    m_entries.push_back({&window, name, exitRank});
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.exitRank < b.exitRank; });
  }
  void Remove(IRegisteredWindow& window) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.window == &window; }),
                    m_entries.end());
  }
  // Every registered window, in exit's order.
  const std::vector<Entry>& InExitOrder() const { return m_entries; }
  // The registered window that is active, or null.
  IRegisteredWindow* GetActiveWindow() const {
    for (const Entry& e : m_entries)
      if (e.window->IsOpen() && e.window->IsActive()) return e.window;
    return nullptr;
  }
  // When none of the registered windows is active, the hidden main window
  // counts as active (as after a click on the tray icon) if the program
  // says so; without a display nothing is.
  void SetMainWindowStandsIn(bool on) { m_bMainWindowStandsIn = on; }
  bool MainWindowStandsIn() const { return m_bMainWindowStandsIn; }

  // loops: not owned, set until it is set to null; none (the default): no
  // window is ever shown modally.
  void SetModalLoops(IModalLoops* loops) { m_pModalLoops = loops; }
  // Ends the modal dialogs and boxes that are up; true while a modal loop
  // still runs.
  bool EndModalLoops() { return m_pModalLoops && m_pModalLoops->EndModalLoops(); }

 private:
  std::vector<Entry> m_entries;
  IModalLoops* m_pModalLoops = nullptr;
  bool m_bMainWindowStandsIn = false;
};

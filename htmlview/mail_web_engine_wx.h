// The web engine under the mail HTML view: the one piece that calls the
// browser engine (wxWebView on WebKit2GTK). It is a module of its own,
// kMailWebEngineModule, opened when the first view is made, so that a
// program that shows no mail never maps the engine's libraries (WebKit,
// JavaScriptCore and what they pull in, some 40 MB of file pages) nor
// pays for their relocation at start.
//
// The engine only displays and reports: the page, the rules and what a
// click or a key means stay with the view (mail_html_view_window.*), which
// talks to the engine through the two interfaces below and nothing else.
// Both sides are built from this header in the same build; the module
// refuses a caller of another kMailWebEngineInterface. GUI thread only.
#pragma once

#include <memory>
#include <string>

class wxWindow;

// Where a navigation the page asks for comes from.
enum class EWebNavigation {
  OurLoad,  // the page handed to LoadPage
  Link,     // a link followed
  Form,     // a form submitted
  Reload,   // a refresh, a reload or a script's change of location
  Other,    // anything else (frames, redirects, history)
};

// What the engine reports to its view.
class IMailWebEngineSink {
 public:
  // true lets the navigation go (the view's own load), false stops it.
  virtual bool OnNavigation(EWebNavigation kind, const std::string& uri) = 0;
  // A new window the page asked for (always refused); uri may be empty.
  virtual void OnNewWindow(const std::string& uri) = 0;
  // A line our own script posted from the isolated world.
  virtual void OnScriptMessage(const std::string& message) = 0;
  // The end of our page's load.
  virtual void OnLoadEnded(bool failed) = 0;
  // F<number> pressed in the page; true when the view took it.
  virtual bool OnFunctionKey(int number) = 0;

 protected:
  ~IMailWebEngineSink() = default;
};

// The engine of one view. Its window is a child of the parent it was made
// in; the engine goes before that window does (the view destroys it first).
class IMailWebEngine {
 public:
  virtual ~IMailWebEngine() = default;
  virtual wxWindow* Window() = 0;
  // The page (UTF-8) from memory under the view's private origin; scripts:
  // whether the page's own scripts may run.
  virtual void LoadPage(const std::string& page, bool scripts) = 0;
  virtual void StopLoading() = 0;
  virtual void SetZoomPercent(int percent) = 0;
  virtual void SelectAll() = 0;
  virtual void Copy() = 0;
  // Finds text (UTF-8): a new search when newText or the text differs from
  // the last, else the next or previous match.
  virtual void Find(const std::string& text, bool newText, bool backwards) = 0;
  // Runs a script of ours (UTF-8) in the isolated world.
  virtual void RunScript(const std::string& script) = 0;
  // Requests the page's web process made to our origin since start (every
  // one refused).
  virtual int GetRefusedRequestCount() const = 0;
};

// The module's file name, and the version of the interfaces above: raised
// whenever they change.
constexpr const char* kMailWebEngineModule = "quillon-webkit.so";
constexpr int kMailWebEngineInterface = 1;

// The module's one entry, an extern "C" function of this name and type:
// the engine made in parent, reporting to sink (which outlives it), with
// viewScript (UTF-8) injected at the start of every page in the isolated
// world; nullptr when interfaceVersion is not the module's.
constexpr const char* kMailWebEngineFactory = "QuillonMakeMailWebEngine";
using MailWebEngineFactory = IMailWebEngine* (*)(int interfaceVersion, wxWindow* parent, IMailWebEngineSink& sink,
                                                 const char* viewScript);

// The engine for a new view, the module opened on the first call (from an
// absolute path beside the program, never one the environment or the
// working folder chooses). nullptr when it cannot be had, with the reason
// in error; the first failure is logged, and later calls give the same
// reason without trying again.
std::unique_ptr<IMailWebEngine> MakeMailWebEngine(wxWindow* parent, IMailWebEngineSink& sink,
                                                  const char* viewScript, std::string& error);

// Opens the module file at path (once for the process: it stays to the
// end) and finds the extern "C" entry of that name in it; nullptr with why
// in error. Through GLib's module loader, never dlopen alone: a library
// the module pulls in may open a module from its constructor, under the
// loader's lock (libsoup does), while another thread opens one through
// GLib (GStreamer loading a plugin for the arrival sound), which takes
// GLib's module lock and then the loader's; opened with dlopen, the two
// threads would wait on each other for ever.
void* OpenModuleEntry(const std::string& path, const char* entry, std::string& error);

// The mail HTML view in WebKit against a loopback HTTP server that logs
// every request: a mail with every kind of remote reference we know makes
// no request at all; showing all images lets only images come; each
// per-mail enable of the protection menu lets only its own kind through;
// a click opens the link outside and navigates nothing.
#include "htmlview/mail_html_view_window.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_mail_html_view.h"
#include "controls/find_dlg_window.h"
#include "controls/ex_edit_window.h"
#include "controls/owner_draw_edit_window.h"
#include "htmlview/owner_draw_link_tip_window.h"
#include "controls/history_combo_box_window.h"
#include "htmlview/element_tooltip_window.h"
#include "htmlview/mail_html_show_img_dlg_window.h"
#include "htmlview/mail_html_view.h"
#include "tests/support/wx_test.h"

namespace {

// Answers every request with an empty 200 and records its path.
class CLoopbackHttpServer {
 public:
  // The zeroed address leaves the port at 0, so bind takes any free one and getsockname reads back
  // which. The thread starts last: by then the socket listens, m_port is set and every member Run
  // uses is constructed.
  CLoopbackHttpServer() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    listen(m_listen, 64);
    m_thread = std::thread([this] { Run(); });
  }
  // The join has to come before the close, or Run could poll a closed descriptor. An idle Run sees
  // m_stop within about 50 ms, one that waits on a silent connection within about 500 ms.
  ~CLoopbackHttpServer() {
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  int Port() const { return m_port; }
  // Gives back a copy made under the lock, since the server's thread may append while the test
  // walks through the list.
  std::vector<std::string> Paths() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths;
  }
  // A request that Run is still reading at this moment is recorded after the clearing and so
  // counts for the next round.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths.clear();
  }

 private:
  // Serves one connection at a time on the server's own thread. The short poll timeout is what
  // lets the loop look at m_stop when nobody connects.
  void Run() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      for (;;) {
        pollfd q{c, POLLIN, 0};
        // A client may open a connection and send nothing on it. After 500 ms without data it is
        // given up, so that it cannot hold back the requests waiting behind it.
        if (poll(&q, 1, 500) <= 0) break;
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
        // The blank line ends the headers. A body, such as the beacon's, is not waited for,
        // because only the request line counts.
        if (request.find("\r\n\r\n") != std::string::npos) break;
      }
      const size_t sp = request.find(' ');
      // For "GET /fetch HTTP/1.1" sp is 3 and sp2 is 10, so substr(4, 6) records "/fetch". Without
      // a second space nothing is recorded, though the client still gets its answer.
      const size_t sp2 = sp == std::string::npos ? std::string::npos : request.find(' ', sp + 1);
      if (sp2 != std::string::npos) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths.push_back(request.substr(sp + 1, sp2 - sp - 1));
      }
      // The zero length completes the answer at once, and "Connection: close" tells the client to
      // use a new connection for its next request, as this one is closed right after.
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!write(c, answer.data(), answer.size());
      close(c);
    }
  }

  int m_listen = -1;
  int m_port = 0;
  // Atomic because the destructor sets it on the test's thread while Run reads it on the server's.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_paths;
};

// Every kind of remote reference, each with a path of its own.
std::wstring EveryReference(int port) {
  // Only relative.png depends on the base element and arrives as /base/relative.png. The
  // zero-width spaces near the end split the tag and attribute names img, src and script; the
  // tests expect zw-img.png and zw-script.js to be treated like their plainly written
  // counterparts.
  const std::wstring h = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
  return L"<html><head>"
         L"<meta http-equiv=refresh content=\"0;url=" + h + L"refresh\">"
         L"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src *\">"
         L"<base href=\"" + h + L"base/\">"
         L"<link rel=stylesheet href=\"" + h + L"link-dq.css\">"
         L"<link rel=stylesheet href='" + h + L"link-sq.css'>"
         L"<link rel=stylesheet href=" + h + L"link-uq.css>"
         L"<link rel=prefetch href=\"" + h + L"prefetch\">"
         L"<link rel=preload as=style href=\"" + h + L"preload\">"
         L"<link rel=dns-prefetch href=\"" + h + L"dns-prefetch\">"
         L"<style>@import url(" + h + L"import-url.css); @import \"" + h + L"import-string.css\";"
         L"@font-face { font-family: q; src: url(" + h + L"font.woff) } p.f { font-family: q }</style>"
         L"</head><body background=\"" + h + L"body-bg.png\" onload=\"document.forms[0].submit()\">"
         L"<p class=f>text in the web font</p>"
         L"<img src=\"" + h + L"img-quoted.png\"><img src=" + h + L"img-unquoted.png>"
         L"<img/src=\"" + h + L"img-slash.png\"><image src=\"" + h + L"image-tag.png\">"
         L"<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" srcset=\"" + h + L"srcset.png 2x\">"
         L"<picture><source srcset=\"" + h + L"picture.png\"><img src=\"" + h + L"picture-img.png\"></picture>"
         L"<video poster=\"" + h + L"poster.png\"></video><input type=image src=\"" + h + L"input.png\">"
         L"<div style=\"width:50px;height:50px;background:url(" + h + L"css-bg.png)\">b</div>"
         L"<ul style=\"list-style-image:url(" + h + L"css-list.png)\"><li>l</li></ul>"
         L"<div style=\"border:5px solid;border-image:url(" + h + L"css-border.png) 30\">d</div>"
         L"<div style=\"cursor:url(" + h + L"css-cursor.png),auto\">c</div>"
         L"<table><tr><td background=\"" + h + L"td-bg.png\">t</td></tr></table>"
         L"<script src=\"" + h + L"script.js\"></script>"
         L"<script>fetch('" + h + L"fetch'); var x = new XMLHttpRequest(); x.open('GET', '" + h + L"xhr'); x.send();"
         L"try { new WebSocket('ws://127.0.0.1:" + std::to_wstring(port) + L"/ws'); } catch (e) {}"
         L"navigator.sendBeacon('" + h + L"beacon', 'x');</script>"
         L"<iframe src=\"" + h + L"iframe.html\"></iframe><frame src=\"" + h + L"frame.html\">"
         L"<object data=\"" + h + L"object.bin\"></object><embed src=\"" + h + L"embed.bin\">"
         L"<svg width=10 height=10><image href=\"" + h + L"svg-image.png\" width=10 height=10/>"
         L"<use href=\"" + h + L"svg-use.svg#a\"/></svg>"
         L"<form action=\"" + h + L"form\" method=post><input name=a value=b></form>"
         L"<a id=lnk href=\"" + h + L"ping-target\" ping=\"" + h + L"ping\">a link</a>"
         L"<img src=\"relative.png\">"
         L"<im\u200Bg s\u200Brc=\"" + h + L"zw-img.png\"><scr\u200Bipt src=\"" + h + L"zw-script.js\"></scr\u200Bipt>"
         L"<img src=\"file:///etc/hosts\">"
         L"</body></html>";
}

// Turns a request path into the name used in the sets below: "/base/relative.png" becomes
// "relative.png", and a query or fragment is cut off. The path needs at least its leading slash,
// as substr(1) throws on an empty string.
std::string NameOf(const std::string& path) {
  std::string name = path.substr(1);
  if (name.starts_with("base/")) name = name.substr(5);
  const size_t q = name.find_first_of("?#");
  if (q != std::string::npos) name = name.substr(0, q);
  return name;
}

// The requests a kind may make.
const std::set<std::string> kImages = {"img-quoted.png", "img-unquoted.png", "img-slash.png", "image-tag.png",
                                       "srcset.png",     "picture.png",      "picture-img.png", "poster.png",
                                       "input.png",      "td-bg.png",        "body-bg.png",    "relative.png",
                                       "zw-img.png",     "svg-image.png"};
// The index is the one of m_bEnableKind. A set is an upper bound, not a list of what must come.
// td-bg.png and body-bg.png stand both here under kind 4 and in kImages, because a background
// attribute may load under either permission.
const std::set<std::string> kKinds[5] = {
    {"script.js", "zw-script.js", "fetch", "xhr", "ws", "beacon", "iframe.html", "frame.html", "object.bin",
     "embed.bin"},
    {"import-url.css", "import-string.css"},
    {"link-dq.css", "link-sq.css", "link-uq.css", "prefetch", "preload", "dns-prefetch"},
    {"font.woff"},
    {"css-bg.png", "css-list.png", "css-border.png", "css-cursor.png", "td-bg.png", "body-bg.png"},
};
// What each kind must at least let through.
const char* const kKindProof[5] = {"script.js", "import-url.css", "link-dq.css", "font.woff", "css-bg.png"};

// One view in a frame of its own, wired to a fake host that records what the view asks of it. The
// two pointers own nothing: wx owns the frame, and the window is created as its child.
struct ViewFrame {
  CFakeViewHost host;
  wxFrame* frame = nullptr;
  CMailHtmlViewWindow* window = nullptr;

  ViewFrame() {
    frame = new wxFrame(nullptr, wxID_ANY, L"mail html view", wxPoint(40, 40), wxSize(720, 560));
    window = CreateMailHtmlView(frame, host);
    frame->Show();
    frame->Layout();
    // Sets the size directly, so that the page has its full area before the first load without
    // waiting for a size event.
    window->SetSize(frame->GetClientSize());
  }
  // A wx top-level window is ended through Destroy, which takes its children, the view's window
  // among them, along.
  ~ViewFrame() { frame->Destroy(); }

  CMailHtmlView& View() { return window->View(); }

  // A display of the host's mail, waited for until the view says our
  // load ended.
  bool Display(bool keepOverrides) {
    // The count is taken before the start, so an end reported during StartDisplay itself is not
    // missed. The result is false when no load ended within 15 seconds.
    const int before = host.enabled;
    View().StartDisplay(keepOverrides);
    return RunWxLoopUntil([&] { return host.enabled > before; }, 15000);
  }

  // Looks among the direct children only and returns null when none is a wxWebView. The cast of
  // the backend pointer holds for wx built on WebKitGTK.
  WebKitWebView* Native() {
    for (wxWindow* child : window->GetChildren()) {
      if (auto* web = dynamic_cast<wxWebView*>(child)) return static_cast<WebKitWebView*>(web->GetNativeBackend());
    }
    return nullptr;
  }
};

// The fixed time the page has to reach the network after its load: what
// has not come by then does not come from a page without timers.
constexpr int kObservationMs = 3000;

// The condition never holds, so this runs the event loop for the whole time. A plain sleep would
// stop the GTK events that the view needs to carry on, and a missing request would then prove
// nothing.
void Observe() { RunWxLoopUntil([] { return false; }, kObservationMs); }

// A set, so a reference fetched twice counts once and the order of arrival does not matter.
std::set<std::string> NamesOf(const std::vector<std::string>& paths) {
  std::set<std::string> names;
  for (const std::string& p : paths) names.insert(NameOf(p));
  return names;
}

// No names give an empty string. Comparing with "" therefore checks for no requests, and a failure
// prints which ones came.
std::string Join(const std::set<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += n + " ";
  return s;
}

// The three steps share one view and one server, and the log is not cleared between them: each
// check for an empty log covers everything since the first display.
TEST(MailHtmlViewWindow, NoReferenceOfAnyKindLoadsAndOnlyImagesComeWhenShown) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CLoopbackHttpServer server;
  ViewFrame f;
  f.host.SetMail(EveryReference(server.Port()));
  ASSERT_TRUE(f.Display(false));
  // Our load came through the view's own decision.
  EXPECT_TRUE(f.View().m_bNavigated);
  Observe();
  EXPECT_EQ(Join(NamesOf(server.Paths())), "");
  // Shows that the view met the images and held them back; a page that came out blank would leave
  // the log empty too.
  EXPECT_GT(f.View().m_nBlockedImages, 0);
  EXPECT_FALSE(SaveWindowScreenshot(f.frame, "mail-html-view-protected").empty());

  // A click on the link opens it outside; the page stays ours.
  WebKitWebView* web = f.Native();
  ASSERT_NE(web, nullptr);
  // The script runs in a named world, apart from the page's own scripts. The call only queues it,
  // so the effect has to be waited for.
  webkit_web_view_evaluate_javascript(web, "document.getElementById('lnk').click();", -1, "quillonview", nullptr,
                                      nullptr, nullptr, nullptr);
  ASSERT_TRUE(RunWxLoopUntil([&] { return !f.host.opened.empty(); }));
  EXPECT_EQ(f.host.opened[0].first, 1);
  EXPECT_NE(f.host.opened[0].second.find(L"/ping-target"), std::wstring::npos);
  // The link also carries a ping attribute, which would send a request of its own on a click, so
  // the log is watched once more.
  Observe();
  EXPECT_EQ(Join(NamesOf(server.Paths())), "");
  EXPECT_STREQ(webkit_web_view_get_uri(web), "quillon-mail://view/");

  // All images of this mail: images only.
  f.View().RunMenuCommand(32920);
  // The menu command only asks the host for a reload, and the fake host just notes it. The test
  // therefore starts the display itself, with the overrides kept so that the choice just made
  // applies.
  ASSERT_EQ(f.host.reloads, std::vector<bool>{true});
  ASSERT_TRUE(f.Display(true));
  Observe();
  const std::set<std::string> names = NamesOf(server.Paths());
  std::set<std::string> others;
  for (const std::string& n : names) {
    // Not every image has to come: srcset.png, for one, is offered for a density of 2x and has a
    // data: image beside it. So names outside the set are failures, while only the three checked
    // below are required.
    if (!kImages.count(n)) others.insert(n);
  }
  EXPECT_EQ(Join(others), "") << "all: " << Join(names);
  EXPECT_TRUE(names.count("img-quoted.png")) << Join(names);
  EXPECT_TRUE(names.count("img-unquoted.png")) << Join(names);
  EXPECT_TRUE(names.count("zw-img.png")) << Join(names);
  EXPECT_FALSE(SaveWindowScreenshot(f.frame, "mail-html-view-images").empty());
}

TEST(MailHtmlViewWindow, EachEnabledKindLetsOnlyItselfThrough) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  CLoopbackHttpServer server;
  ViewFrame f;
  f.host.SetMail(EveryReference(server.Port()));
  ASSERT_TRUE(f.Display(false));
  for (int kind = 0; kind < 5; ++kind) {
    server.Clear();
    // The view is reused for all five rounds, so the flag of the round before must go; otherwise
    // round 1 would still let the scripts of round 0 through.
    std::fill(std::begin(f.View().m_bEnableKind), std::end(f.View().m_bEnableKind), false);
    f.View().m_bEnableKind[kind] = true;
    ASSERT_TRUE(f.Display(true)) << kind;
    Observe();
    const std::set<std::string> names = NamesOf(server.Paths());
    std::set<std::string> others;
    for (const std::string& n : names) {
      // In round 1, for example, import-url.css is allowed while link-dq.css would land in others.
      if (!kKinds[kind].count(n)) others.insert(n);
    }
    EXPECT_EQ(Join(others), "") << "kind " << kind << ", all: " << Join(names);
    // Without a name that must come, a round in which nothing loaded at all would pass.
    EXPECT_TRUE(names.count(kKindProof[kind])) << "kind " << kind << ": " << Join(names);
  }
}

TEST(MailHtmlViewWindow, PointingAtAHiddenLinkShowsItsBalloon) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  ViewFrame f;
  f.host.SetMail(
      L"<html><body><p style=\"font-size:28px\"><a href=\"http://link.example/お知らせ\" "
      L"style=\"color:#fefefe;background:#ffffff\">お知らせのリンク</a></p><p>本文の日本語テキスト</p></body></html>");
  ASSERT_TRUE(f.Display(false));
  // The link is #fefefe on #ffffff, nearly white on white, which is what makes it count as hidden.
  EXPECT_GT(f.View().m_nHiddenTotal, 0);
  wxWindow* web = f.window->GetChildren().front();
  // The cast works on the address, so a tooltip of another type gives null and a failed check
  // instead of an exception.
  auto* tip = dynamic_cast<CElementToolTipCtrl*>(&f.View().GetWindow()->ToolTip());
  ASSERT_NE(tip, nullptr);
  // The pointer over the link: the page's script reports it, the balloon
  // follows after its delay.
  for (int x = 30; x < 60 && !tip->IsShown(); x += 5) {
    // Each pass moves the pointer 5 pixels, from x 30 to at most 55, to give the page a fresh
    // motion event, and then allows 1.5 seconds for the balloon. The outcome is checked after the
    // loop.
    web->WarpPointer(x, 22);
    RunWxLoopUntil([&] { return tip->IsShown(); }, 1500);
  }
  ASSERT_TRUE(tip->IsShown());
  EXPECT_EQ(tip->Rules().GetDescription().title, L"隠し要素, リンク");
  EXPECT_TRUE(f.host.HasNote(kNoteKindText, L"http://link.example/お知らせ"));
  EXPECT_FALSE(SaveWindowScreenshot(tip->GetTipWindow(), "mail-html-view-tooltip").empty());
  // Away from the view: it goes.
  web->WarpPointer(-30, -30);
  ASSERT_TRUE(RunWxLoopUntil([&] { return !tip->IsShown(); }, 3000));
}

TEST(MailHtmlViewWindow, TheShowImagesDialogAsksForAnAddressOnlyWhenChecked) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  // The owner stays unshown: under a window manager a shown one may come
  // up over the dialog's picture.
  wxFrame* owner = new wxFrame(nullptr, wxID_ANY, L"owner", wxPoint(60, 60), wxSize(400, 300));
  CMailHtmlShowImgDlg dlg(owner, L"sender@mail.example");
  ASSERT_TRUE(dlg.IsLoaded());
  // ShowModal blocks until the dialog closes, so the second function does the driving meanwhile. A
  // failed ASSERT inside it leaves only that function, not the test.
  const int result = DriveModal(dlg, [&] { return dlg.ShowModal(); }, [&] {
    ASSERT_TRUE(WaitUntilShown(&dlg));
    EXPECT_EQ(dlg.GetTitle().ToStdWstring(), L"画像をすべて表示");
    auto* box = dynamic_cast<wxCheckBox*>(dlg.FindWindow(kIdcShowImgExclude));
    auto* address = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kIdcShowImgAddress));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->GetValue().ToStdWstring(), L"sender@mail.example");
    EXPECT_FALSE(address->IsEnabled());
    EXPECT_FALSE(dlg.FindWindow(kIdcShowImgAddressLabel)->IsEnabled());
    box->SetValue(true);
    // SetValue changes the box without sending an event, so the click is sent by hand for the
    // dialog to react and enable the address.
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    click.SetInt(1);
    box->ProcessWindowEvent(click);
    EXPECT_TRUE(address->IsEnabled());
    EXPECT_FALSE(SaveWindowScreenshot(&dlg, "mail-html-show-img-dlg").empty());
    ClickButton(dlg.FindWindow(wxID_OK));
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dlg.Logic().AddressToAdd(), L"sender@mail.example");
  owner->Destroy();
}

TEST(MailHtmlViewWindow, FindSearchesThePageAndFunctionKeysStayOurs) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  ViewFrame f;
  f.host.SetMail(L"<html><body><p>請求書のお知らせ</p><p>二通目の請求書</p></body></html>");
  ASSERT_TRUE(f.Display(false));
  EXPECT_TRUE(f.View().OnCommand(57636));
  CFindDlg* find = nullptr;
  ASSERT_TRUE(RunWxLoopUntil([&] {
    // OnCommand returns no window, so the dialog is looked for among the top-level windows, and
    // only a shown one counts.
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<CFindDlg*>(w); d && d->IsShown()) find = d;
    }
    return find != nullptr;
  }));
  ASSERT_TRUE(WaitUntilShown(find));
  EXPECT_TRUE(find->GetCombo()->IsShown());
  find->GetCombo()->GetEdit()->SetTextUnrecorded(L"請求書");
  WaitUntilPainted(find);
  ClickButton(find->FindWindow(CFindDlg::kIdNext));
  WebKitFindController* controller = webkit_web_view_get_find_controller(f.Native());
  ASSERT_TRUE(RunWxLoopUntil([&] {
    // Asks WebKit's own controller, which shows that the search got as far as the engine. The text
    // is null while there has been no search.
    const char* text = webkit_find_controller_get_search_text(controller);
    return text && std::string(text) == "請求書";
  }));
  EXPECT_FALSE(SaveWindowScreenshot(find, "mail-html-view-find").empty());
  find->Destroy();
  // F1 asks for the window's help; F5 and F12 reach nothing in WebKit.
  f.frame->Raise();
  // The simulated keys go to whatever has the focus. With the web view focused, WebKit would be
  // the one to act on them if the window did not step in.
  f.window->GetChildren().front()->SetFocus();
  RunWxLoopUntil([] { return false; }, 300);
  // A reload through F5 would end another load and raise this count.
  const int loads = f.host.enabled;
  wxUIActionSimulator keys;
  keys.Char(WXK_F1);
  ASSERT_TRUE(RunWxLoopUntil([&] { return f.host.help == 1; }));
  keys.Char(WXK_F5);
  keys.Char(WXK_F12);
  // That nothing happens cannot be waited for, so the loop runs for a fixed second.
  RunWxLoopUntil([] { return false; }, 1000);
  EXPECT_EQ(f.host.enabled, loads);
  EXPECT_STREQ(webkit_web_view_get_uri(f.Native()), "quillon-mail://view/");
}

TEST(MailHtmlViewWindow, AnOwnerDrawnEditWarnsOfADisguisedLinkInTheElementBalloon) {
  QUILLON_SKIP_WITHOUT_WX_DISPLAY();
  std::vector<CString> opened;
  // The callback refers to the local list, so it is taken out again at the end of the test, before
  // that list goes.
  InstallOwnerDrawEditLinks([&](const CString& url) { opened.push_back(url); });
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"edit", wxPoint(40, 40), wxSize(600, 200));
  auto* edit = new COwnerDrawEdit(frame, wxID_ANY, true);
  frame->Show();
  ASSERT_TRUE(WaitUntilShown(frame));
  // The link leads to a.example but carries a second address, of b.example, in its query; this is
  // the disguise the edit has to warn of.
  const CString text = L"次のリンク http://a.example/go?to=http://b.example/ を確認";
  edit->SetEditText(text);
  edit->SetLinkTracking(true);
  // The pointer over the link (its motion tracks the link too).
  edit->WarpPointer(150, 7);
  // "http" starts at index 6, so this is index 9, well inside the link. The direct call makes the
  // checks below independent of when the pointer's motion arrives.
  edit->TrackLinkAt(text.Find(L"http") + 3);
  // The treatment's reasons, then the link.
  EXPECT_EQ(edit->GetLinkTip().Left(1), CString(L"（"));
  EXPECT_NE(edit->GetLinkTip().Find(L"http://a.example/go?to=http://b.example/"), -1);
  ASSERT_NE(edit->GetLinkTipBalloon(), nullptr);
  EXPECT_EQ(edit->GetToolTip(), nullptr);  // not the toolkit's tooltip
  // Gives the balloon time to come up before the pictures are taken.
  RunWxLoopUntil([] { return false; }, 800);
  const std::string shot = SaveWindowScreenshot(frame, "owner-draw-edit-link-warning");
  EXPECT_FALSE(shot.empty());
  EXPECT_TRUE(SaveScreen("owner-draw-edit-link-warning-screen", shot));
  // A plain link has no warning.
  const CString plain = L"http://plain.example/";
  edit->SetEditText(plain);
  edit->TrackLinkAt(3);
  EXPECT_TRUE(edit->GetLinkTip().IsEmpty());
  frame->Destroy();
  UninstallOwnerDrawEditLinks();
}

}  // namespace

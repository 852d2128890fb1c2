#include "app/main_wnd.h"

#include "app/startup_shell.h"

const wchar_t* const kMainWndClassName = L"QuillonWindowClass";
const wchar_t* const kMainWndTitle = L"QuillonWindow";

CMainWnd::CMainWnd() = default;

CMainWnd::~CMainWnd() {
  // The accounts' threads were waited for by the exit; the lists go with
  // the arrays.
  DestroyWindow();
}

void CMainWnd::QueueErrorMessage(const CString& text) {
  bool first;
  {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    first = m_arrErrors.empty();
    m_arrErrors.push_back(text);
  }
  if (first) PostMessage(kMsgShowErrorMessages, 0, 0);
}

void CMainWnd::ShowQueuedErrorMessages() {
  std::vector<CString> texts;
  {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    texts.swap(m_arrErrors);
  }
  if (!m_pShell) return;
  for (const CString& t : texts) m_pShell->ShowNotice(t);
}

BOOL CMainWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

LRESULT CMainWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgShowErrorMessages) {
    ShowQueuedErrorMessages();
    return 0;
  }
  return CWnd::OnMessage(message, wParam, lParam);
}

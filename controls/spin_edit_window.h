// The spin edits on wx: a text field with a spin button at its right edge,
// as one window for the owner's layout. The rules (spin_edit.h) make the
// texts, read them back and step; these windows show them and forward the
// button, the Up and Down keys, typing and focus loss. The inner text
// field carries the edit's own id, so the owner's wxEVT_TEXT handlers see
// the edit's changes as they see any text field's. GUI thread.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

#include "controls/spin_edit.h"

class wxSpinButton;
class wxTextCtrl;
class wxKeyEvent;
class wxCommandEvent;
class wxFocusEvent;

// What both families share: the field, the button, the quiet delay and the
// owner's notification.
class CSpinEditFrame : public wxPanel {
 public:
  // Enables or disables the field and its button together.
  bool Enable(bool enable = true) override;
  void EnableWindow(BOOL enable) { Enable(enable != FALSE); }
  void SetUpdateDelay(int ms) { m_report.SetDelay(ms); }

  wxTextCtrl* GetTextCtrl() const { return m_pText; }
  wxSpinButton* GetSpinButton() const { return m_pSpin; }
  // The field's text as the system's string.
  CString GetText() const;

  // Steps as the button's up (towards larger values) or down arrow does.
  void Step(bool up);
  // Fires the quiet delay's end now (its timer calls this).
  void OnDelayEnd();
  bool IsDelayRunning() const { return m_delay.IsRunning(); }

 protected:
  CSpinEditFrame(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
  // Writes the text of the value the field now reads (focus loss).
  virtual void Rewrite() = 0;
  // One step of the family's value, or the owner's handler in its place.
  virtual void ApplyStep(bool up) = 0;
  virtual void Notify() = 0;
  virtual bool HasNotify() const = 0;
  virtual void AfterStep() {}
  // Writes the field's text as a spin step does.
  void WriteSpinText(const CString& text);
  void WriteText(const CString& text);

 private:
  void OnText(wxCommandEvent& event);
  void OnKey(wxKeyEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void RestartDelay();

  wxTextCtrl* m_pText = nullptr;
  wxSpinButton* m_pSpin = nullptr;
  CSpinChangeReport m_report;
  bool m_bSpinning = false;
  wxTimer m_delay;
};

class CIntSpinEditBase : public CSpinEditFrame {
 public:
  using NotifyFn = void (*)(CIntSpinEditBase* edit, void* data);
  using DeltaHandlerFn = void (*)(wxSpinButton* spin, CIntSpinEditBase* edit, int delta, void* data);

  // A new list (empty keeps the one set before), the upper limit and the
  // display mode (DurationMode for a duration).
  virtual void CreateSpin(const std::vector<int>& values, int upperLimit = 0, int mode = 0);
  virtual void CreateSpinNoValues() { CreateSpin({}, 0, 0); }
  void SetSuffix(const CString& unit) { m_pRules->SetSuffix(unit); }
  void SetSpecialValueText(int value, const CString& text) { m_pRules->SetSpecialValueText(value, text); }
  void SetNotify(NotifyFn fn, void* data) {
    m_pfnNotify = fn;
    m_pNotifyData = data;
  }
  // Replaces the stepping: delta -1 is the up arrow, +1 the down arrow.
  void SetDeltaHandler(DeltaHandlerFn fn, void* data) {
    m_pfnDeltaHandler = fn;
    m_pNotifyData = data;
  }
  // Called after every spin step.
  void SetChangeCallback(std::function<void()> fn) { m_fnChanged = std::move(fn); }

  virtual void SetValue(int v) { WriteText(m_pRules->FormatValue(v)); }
  virtual int GetValue() const { return m_pRules->ParseValue(GetText()); }
  virtual bool IsValidChar(wchar_t c) const { return m_pRules->IsValidChar(c); }
  const CIntSpinRules& GetRules() const { return *m_pRules; }

 protected:
  CIntSpinEditBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   std::unique_ptr<CIntSpinRules> rules);
  void Rewrite() override { SetValue(GetValue()); }
  void ApplyStep(bool up) override;
  void Notify() override {
    if (m_pfnNotify) m_pfnNotify(this, m_pNotifyData);
  }
  bool HasNotify() const override { return m_pfnNotify != nullptr; }
  void AfterStep() override {
    if (m_fnChanged) m_fnChanged();
  }

  std::unique_ptr<CIntSpinRules> m_pRules;
  void* m_pNotifyData = nullptr;
  NotifyFn m_pfnNotify = nullptr;
  DeltaHandlerFn m_pfnDeltaHandler = nullptr;
  std::function<void()> m_fnChanged;
};

class CIntSpinEdit : public CIntSpinEditBase {
 public:
  CIntSpinEdit(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize)
      : CIntSpinEditBase(parent, id, pos, size, std::make_unique<CIntSpinRules>()) {}

 protected:
  CIntSpinEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
               std::unique_ptr<CIntSpinRules> rules)
      : CIntSpinEditBase(parent, id, pos, size, std::move(rules)) {}
};

// A duration: the mode (CreateSpin's fourth argument) picks the units.
class CDurationEdit : public CIntSpinEdit {
 public:
  CDurationEdit(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize)
      : CIntSpinEdit(parent, id, pos, size, std::make_unique<CDurationRules>()) {}
};

class CRealSpinEditBase : public CSpinEditFrame {
 public:
  using NotifyFn = void (*)(CRealSpinEditBase* edit, void* data);

  virtual void CreateSpin(const std::vector<double>& values, int upperLimit = 0, int mode = 0);
  virtual void CreateSpinNoValues() { CreateSpin({}, 0, 0); }
  void SetSuffix(const CString& unit) { m_rules.SetSuffix(unit); }

  virtual void SetValue(double v) = 0;
  virtual double GetValue() const = 0;
  virtual bool IsValidChar(wchar_t c) const = 0;

 protected:
  CRealSpinEditBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
  void Rewrite() override { SetValue(GetValue()); }
  void ApplyStep(bool up) override;
  void Notify() override {
    if (m_pfnNotify) m_pfnNotify(this, m_pNotifyData);
  }
  bool HasNotify() const override { return m_pfnNotify != nullptr; }

  CRealSpinRules m_rules;
  void* m_pNotifyData = nullptr;
  NotifyFn m_pfnNotify = nullptr;
};

class CRealSpinEdit : public CRealSpinEditBase {
 public:
  CRealSpinEdit(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize)
      : CRealSpinEditBase(parent, id, pos, size) {}
  void SetNotify(NotifyFn fn, void* data) {
    m_pfnNotify = fn;
    m_pNotifyData = data;
  }
  void SetValue(double v) override { WriteText(m_rules.FormatValue(v)); }
  double GetValue() const override { return m_rules.ParseValue(GetText()); }
  bool IsValidChar(wchar_t c) const override { return m_rules.IsValidChar(c); }
};

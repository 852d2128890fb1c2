// CShellPorts: the ports of the visible side handed to the application
// object and its main window, one per window family, and the registry of
// windows. A member left null stands for its null port (no such window);
// none is owned. The program's composition root fills them.
#pragma once

#include "app/shell/arrival_list_port.h"
#include "app/shell/balloon_port.h"
#include "app/shell/boxes_port.h"
#include "app/shell/mail_window_port.h"
#include "app/shell/message_window_port.h"
#include "app/shell/settings_sheet_port.h"
#include "app/shell/spam_editor_port.h"
#include "app/shell/tray_port.h"
#include "app/shell/window_registry.h"

class ISoundPlayer;

struct CShellPorts {
  ITrayPort* tray = nullptr;
  IArrivalListPort* arrival = nullptr;
  IMailWindowPort* mailWindow = nullptr;
  ISettingsSheetPort* settings = nullptr;
  ISpamEditorPort* spamEditor = nullptr;
  IBalloonPort* balloon = nullptr;
  IMessageWindowPort* message = nullptr;
  IBoxesPort* boxes = nullptr;
  CWindowRegistry* windows = nullptr;
  // The new-mail sound (app/sound_player.h); null: no sound.
  ISoundPlayer* sound = nullptr;

  ITrayPort& Tray() const { return tray ? *tray : Null<CNullTrayPort>(); }
  IArrivalListPort& Arrival() const { return arrival ? *arrival : Null<CNullArrivalListPort>(); }
  IMailWindowPort& MailWindow() const { return mailWindow ? *mailWindow : Null<CNullMailWindowPort>(); }
  ISettingsSheetPort& SettingsSheet() const { return settings ? *settings : Null<CNullSettingsSheetPort>(); }
  ISpamEditorPort& SpamEditor() const { return spamEditor ? *spamEditor : Null<CNullSpamEditorPort>(); }
  IBalloonPort& Balloon() const { return balloon ? *balloon : Null<CNullBalloonPort>(); }
  IMessageWindowPort& Message() const { return message ? *message : Null<CNullMessageWindowPort>(); }
  IBoxesPort& Boxes() const { return boxes ? *boxes : Null<CNullBoxesPort>(); }
  CWindowRegistry& Windows() const { return windows ? *windows : Null<CWindowRegistry>(); }

 private:
  // One shared null port of each kind: they hold no state. The empty
  // registry is never added to (a registration needs the program's).
  template <typename T>
  static T& Null() {
    static T port;
    return port;
  }
};

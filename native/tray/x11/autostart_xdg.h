#pragma once
// Start at login on Linux desktops: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), as the XDG autostart rules describe.

#include <QString>

#include "native/tray/autostart.h"

namespace kv {

class XdgAutostart final : public Autostart {
 public:
  // `file`: the entry's full path; `program`: what it starts.
  XdgAutostart(QString file, QString program);
  AutostartState read() override;
  QString write(bool enabled) override;

  // The entry we write for `program`.
  static QByteArray entryFor(const QString& program);
  // The Exec value for one program path, quoted and escaped for the desktop-entry format.
  static QString execValue(const QString& program);
  // A plain string value of the file format: backslash, newline, tab and return escaped.
  static QString stringValue(const QString& text);
  // Whether the text of an entry starts its program: a [Desktop Entry] group that is not
  // Hidden=true and not X-GNOME-Autostart-enabled=false.
  static bool entryEnabled(const QByteArray& text);

 private:
  QString file_;
  QString program_;
};

}  // namespace kv
